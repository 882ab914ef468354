/*
 * Gives the heap's unused memory back to the system through malloc_trim.
 */
#include "platform/memory.hpp"

#include <malloc.h>

namespace quelbo::platform {

void ReturnFreeMemory() { malloc_trim(0); }

}  // namespace quelbo::platform
