#include "Platform/Random.h"

// The state Random_SetSeed(0) makes, so the generator is usable before any
// seed is set.
RandomState g_Random = {{0x26, 0xA2, 0x237, 0x762, 0x1842, 0x4F5D, 0x351, 0xAFB, 0x2402, 0x75BC, 0x809F, 0xA42C, 0x1844,
                         0x4F64, 0x368, 0xB46},
                        0,
                        0};

void Random_SetSeed(uint32_t seed) {
  g_Random.seed = seed;
  uint32_t x = seed;
  for (uint32_t& word : g_Random.state) {
    x = (x * 214013u + 2531011u) >> 16;
    word = x;
  }
  g_Random.index = 0;
}

uint32_t Random_GetSeed() { return g_Random.seed; }

uint32_t Random_NextU32() {
  uint32_t* s = g_Random.state;
  uint32_t i = g_Random.index & 15u;
  uint32_t a = s[i];
  uint32_t c = s[(i + 13) & 15u];
  const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
  c = s[(i + 9) & 15u];
  c ^= c >> 11;
  a = b ^ c;
  s[i] = a;
  const uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
  i = (i + 15) & 15u;
  a = s[i];
  s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
  g_Random.index = i;
  return s[i];
}

uint32_t Random_Next31() { return Random_NextU32() & 0x7FFFFFFFu; }

double Random_Next(double range) {
  const double r = static_cast<double>(Random_NextU32()) * (1.0 / 4294967296.0);
  return range == 1.0 ? r : r * range;
}

uint32_t Random_NextInt(int32_t n) {
  // A zero range has no values; answer 0 rather than divide by zero.
  if (n == 0) return 0;
  // |n| taken in unsigned arithmetic so that INT32_MIN does not overflow.
  const uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return Random_NextU32() % m;
}

bool RandomSeedReadOnly = false;

int64_t Random_NextInt64(int64_t n) {
  const uint64_t low = Random_NextU32();
  const uint64_t high = Random_NextU32();
  const uint64_t drawn = ((high << 32) | low) & 0x7FFFFFFFFFFFFFFFull;
  // A span too wide for 64 bits arrives as 0: the draw is the lower bound.
  if (n == 0) return 0;
  // |n| in unsigned arithmetic so that INT64_MIN does not overflow.
  const uint64_t m = n < 0 ? 0ull - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const int64_t r = static_cast<int64_t>(drawn % m);
  return n < 0 ? -r : r;
}
