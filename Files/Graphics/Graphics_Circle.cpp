#include "Files/Graphics/Graphics_Circle.h"

#include <cmath>

int32_t g_CirclePrecision = 24;
float g_CircleCos[kMaxCirclePrecision + 1];
float g_CircleSin[kMaxCirclePrecision + 1];

void GR_InitCircleTables() {
  constexpr int32_t kPrecision = 24;
  // Single-precision pi (0x40490FDB), so the tables match the 32-bit maths.
  constexpr float kPi = 3.14159274101257324f;
  g_CirclePrecision = kPrecision;
  for (int32_t i = 0; i <= 2 * kPrecision; i += 2) {
    const float angle = static_cast<float>(i) * kPi / static_cast<float>(kPrecision);
    g_CircleSin[i / 2] = std::sin(angle);
    g_CircleCos[i / 2] = std::cos(angle);
  }
}
