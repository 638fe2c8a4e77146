#pragma once
// Whole numbers from floating-point values that may lie outside their range.
#include <cstdint>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

// The C library's truncation on this hardware: out of range (and NaN) gives
// the smallest integer instead of undefined behaviour. The processor's own
// truncation gives just that, in one instruction.
inline int32_t TruncToInt32(double d) {
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvttsd_si32(_mm_set_sd(d));
#else
  if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
  return INT32_MIN;
#endif
}
inline int64_t TruncToInt64(double d) {
#if defined(__SSE2__) && defined(__x86_64__)
  return _mm_cvttsd_si64(_mm_set_sd(d));
#else
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return INT64_MIN;
#endif
}
