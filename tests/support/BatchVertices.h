#pragma once
// The pending batch's vertices as the triangles they draw: a quad list's
// four corners a quad come out as its triangles (0, 1, 2) and (2, 3, 0), so
// a test reads every kind of batch as a list of triangles.
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Batch.h"

namespace test {

template <typename V>
std::vector<V> BatchTriangles() {
  std::vector<V> raw(g_Batch.count > 0 ? static_cast<size_t>(g_Batch.count) : 0);
  if (!raw.empty()) memcpy(raw.data(), g_Batch.staging, raw.size() * sizeof(V));
  if (g_Batch.type != kPrimQuadList) return raw;
  std::vector<V> out;
  for (size_t q = 0; q + 4 <= raw.size(); q += 4) {
    for (const size_t k : {0u, 1u, 2u, 2u, 3u, 0u}) out.push_back(raw[q + k]);
  }
  return out;
}

}  // namespace test
