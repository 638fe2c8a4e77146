#pragma once
// Freeing the object records the collector parks on the per-kind free lists,
// in the main thread's idle time.
#include <cstdint>

// Frees queued records for about budget microseconds (the clock is read after
// every 8th record of a list) and returns the time left, never negative.
int64_t RunDeferredDeletions(int64_t budget);
