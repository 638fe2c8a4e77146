#pragma once
// Figures over a bench's rounds: the median with its range, and the largest
// count a run still manages.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

// The median of one figure over the rounds (the mean of the middle two for
// an even count), with its lowest and highest; all 0 without rounds.
struct Spread {
  double median, low, high;
};
inline Spread SpreadOf(std::vector<double> v) {
  if (v.empty()) return {0, 0, 0};
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {median, v.front(), v.back()};
}
inline double Median(std::vector<double> v) { return SpreadOf(std::move(v)).median; }

// One round of a side-by-side bench: each side runs first in every other
// round, so neither always meets the machine as the other left it.
inline void InTurn(int32_t round, const std::function<void()>& ours, const std::function<void()>& theirs) {
  if (round % 2 == 0) {
    ours();
    theirs();
  } else {
    theirs();
    ours();
  }
}

// The largest count for which holds answers true, by doubling from start
// and then bisection to within 2 %.
inline int32_t Largest(const std::function<bool(int32_t)>& holds, int32_t start) {
  int32_t lo = 0, hi = start;
  while (hi < (1 << 24) && holds(hi)) {
    lo = hi;
    hi *= 2;
  }
  while (hi - lo > std::max(lo / 50, 10)) {
    const int32_t mid = (lo + hi) / 2;
    (holds(mid) ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace bench
