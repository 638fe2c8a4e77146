#pragma once
// The circle precision of the drawing primitives and its tables of
// precision + 1 cosines and sines around the full turn.
#include <cstdint>

constexpr int32_t kMaxCirclePrecision = 64;

extern int32_t g_CirclePrecision;
extern float g_CircleCos[kMaxCirclePrecision + 1];
extern float g_CircleSin[kMaxCirclePrecision + 1];

// Precision 24 and its 25 entries of each table (start-up).
void GR_InitCircleTables();
// Clamped to 4..64 and rounded down to a multiple of 4; the tables follow.
void GR_SetCirclePrecision(int32_t n);
