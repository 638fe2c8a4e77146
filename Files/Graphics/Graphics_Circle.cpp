#include "Files/Graphics/Graphics_Circle.h"

#include <cmath>

#include "Platform/MathConstants.h"

int32_t g_CirclePrecision = 24;
float g_CircleCos[kMaxCirclePrecision + 1];
float g_CircleSin[kMaxCirclePrecision + 1];

namespace {
void BuildTables(int32_t precision) {
  g_CirclePrecision = precision;
  for (int32_t i = 0; i <= 2 * precision; i += 2) {
    const float angle = static_cast<float>(i) * kPiF / static_cast<float>(precision);
    g_CircleSin[i / 2] = std::sin(angle);
    g_CircleCos[i / 2] = std::cos(angle);
  }
}
}  // namespace

void GR_InitCircleTables() { BuildTables(24); }

void GR_SetCirclePrecision(int32_t n) {
  n = n < 4 ? 4 : n > kMaxCirclePrecision ? kMaxCirclePrecision : n;
  BuildTables(n / 4 * 4);
}
