// The process's heap.
#pragma once

namespace quelbo::platform {

// Hands the heap's free pages back to the system, which the C library otherwise keeps for
// the process's next allocations: after a burst of work, so that a program idling for
// minutes does not hold the burst's memory. Costs a few milliseconds.
void ReturnFreeMemory();

}  // namespace quelbo::platform
