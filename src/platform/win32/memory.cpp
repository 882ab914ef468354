/*
 * Hands unused heap memory back to the operating system through the C runtime's _heapmin.
 */
#include "platform/memory.hpp"

#include <malloc.h>

namespace quelbo::platform {

void ReturnFreeMemory() { _heapmin(); }

}  // namespace quelbo::platform
