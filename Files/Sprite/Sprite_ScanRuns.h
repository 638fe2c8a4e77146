#pragma once
// Precise tests walk an overlap one pixel at a time. An instance scaled far
// enough (or placed far enough away) makes that walk longer than any test
// can take, yet what each sample answers depends only on which mask cells it
// falls in. Along a scan where every side's cell number can only grow or only
// shrink, the samples between two changes all answer alike: a long scan
// visits the first and last sample of each such run instead, which answers
// as the whole scan does, and a short one is walked as it always was.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Scans up to this many samples long are walked whole.
constexpr int64_t kDirectScan = 4096;

// The cell a sprite-local coordinate falls in as the mask lookup forms it
// (truncated, after the snap's floor): inside [low, high) its whole part,
// below and above it one cell each, so everything outside falls in two.
inline int64_t ScanCell(float u, bool snap, float low, float high) {
  if (snap) u = std::floor(u);
  if (!(u >= low)) return INT64_MIN;
  if (!(u < high)) return INT64_MAX;
  return static_cast<int64_t>(u);
}

// A whole number of a scan bound from a float, in 64 bits (the 32-bit range
// is no limit of a room), NaN as 0.
inline int64_t ScanTrunc(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(std::clamp(static_cast<double>(v), -4.0e18, 4.0e18));
}

using ScanKey = std::array<int64_t, 4>;

namespace scan_detail {
template <typename KeyOf>
void Split(int64_t a, int64_t b, const ScanKey& ka, const ScanKey& kb, KeyOf& keyOf, std::vector<int64_t>* out) {
  if (ka == kb) return;  // each part only grows or shrinks: nothing changes between
  if (b - a <= 1) {
    out->push_back(a);
    out->push_back(b);
    return;
  }
  const int64_t mid = a + (b - a) / 2;
  const ScanKey km = keyOf(mid);
  Split(a, mid, ka, km, keyOf, out);
  Split(mid, b, km, kb, keyOf, out);
}
}  // namespace scan_detail

// The samples of first..last (inclusive) to visit: all of them for a short
// scan, else both ends of every run of equal keys, in order. keyOf(k) gives
// the cells sample k falls in, each part monotone in k.
template <typename KeyOf>
std::vector<int64_t> ScanSamples(int64_t first, int64_t last, KeyOf keyOf) {
  std::vector<int64_t> out;
  if (last < first) return out;
  if (last - first < kDirectScan) {
    out.reserve(static_cast<size_t>(last - first + 1));
    for (int64_t k = first; k <= last; ++k) out.push_back(k);
    return out;
  }
  out.push_back(first);
  scan_detail::Split(first, last, keyOf(first), keyOf(last), keyOf, &out);
  out.push_back(last);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Evenly spread samples of first..last, at most `count` (both ends among
// them), for a scan whose cells are not monotone along it.
inline std::vector<int64_t> ScanSpread(int64_t first, int64_t last, int64_t count) {
  std::vector<int64_t> out;
  if (last < first) return out;
  if (last - first < count) {
    for (int64_t k = first; k <= last; ++k) out.push_back(k);
    return out;
  }
  const double stride = static_cast<double>(last - first) / static_cast<double>(count - 1);
  for (int64_t n = 0; n < count; ++n) out.push_back(first + static_cast<int64_t>(std::floor(stride * n)));
  out.back() = last;
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Rows a long scan whose cells follow no axis takes, spread over its height.
constexpr int64_t kSpreadRows = 256;

// Whether any sample of i0..i1 x j0..j1 hits. A separable scan (the cells a
// sample falls in depend on its column alone, colKey(i), and on its row
// alone, rowKey(j)) visits the run ends of both axes, and `near` (samples an
// ellipse test wants, as close to its centre as each run comes); any other
// long scan visits spread rows, each along the runs of lineKey(i, j).
template <typename ColKey, typename RowKey, typename LineKey, typename Hit>
bool ScanArea(int64_t i0, int64_t i1, int64_t j0, int64_t j1, bool separable, ColKey colKey, RowKey rowKey,
              LineKey lineKey, Hit hit, const std::array<double, 2>* near = nullptr) {
  if (i1 < i0 || j1 < j0) return false;
  // The common case walks the samples in place, allocating nothing.
  if (i1 - i0 < kDirectScan && j1 - j0 < kDirectScan) {
    for (int64_t j = j0; j <= j1; ++j)
      for (int64_t i = i0; i <= i1; ++i)
        if (hit(i, j)) return true;
    return false;
  }
  if (separable) {
    std::vector<int64_t> columns = ScanSamples(i0, i1, colKey), rows = ScanSamples(j0, j1, rowKey);
    if (near != nullptr) {
      // Within a run the sample nearest the centre is an end or beside the centre.
      auto add = [](std::vector<int64_t>* v, double c, int64_t lo, int64_t hi) {
        if (!(c == c)) return;
        const double f = std::floor(std::clamp(c, static_cast<double>(lo), static_cast<double>(hi)));
        for (double k : {f, f + 1.0})
          if (k >= static_cast<double>(lo) && k <= static_cast<double>(hi)) v->push_back(static_cast<int64_t>(k));
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
      };
      add(&columns, (*near)[0], i0, i1);
      add(&rows, (*near)[1], j0, j1);
    }
    for (int64_t j : rows)
      for (int64_t i : columns)
        if (hit(i, j)) return true;
    return false;
  }
  for (int64_t j : ScanSpread(j0, j1, kSpreadRows))
    for (int64_t i : ScanSamples(i0, i1, [&](int64_t k) { return lineKey(k, j); }))
      if (hit(i, j)) return true;
  return false;
}
