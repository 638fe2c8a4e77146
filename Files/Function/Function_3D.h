#pragma once
// The "3D.." builtin group: the device matrices and a script matrix stack,
// lights, render and sampler states, state snapshots, the scissor and the
// flushes. The handlers keep no copy of the device state they change.
#include <cstdint>

// 50 levels above a bottom entry; nothing here reaches the device unless a
// script hands the top to matrix_set.
struct MatrixStack {
  static constexpr int32_t kLevels = 50;
  float entries[kLevels + 1][16];
  int32_t top;
};
extern MatrixStack g_MatrixStack;

void Init3DFunctions();
