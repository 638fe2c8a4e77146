#pragma once
// The one pseudo-random generator of the game: WELL512a, seeded through the
// 16-bit outputs of a linear congruential step so that a seed gives the same
// sequence on every machine. Main thread only; the state is not locked.
// Input recording and rollback save and restore the state directly.
#include <cstdint>

struct RandomState {
  uint32_t state[16];
  uint32_t index;  // 0 .. 15
  uint32_t seed;  // the last seed given
};
extern RandomState g_Random;

void Random_SetSeed(uint32_t seed);
uint32_t Random_GetSeed();
uint32_t Random_NextU32();
uint32_t Random_Next31();
// A value in [0, range) for a positive range.
double Random_Next(double range);
// The next value modulo |n|. n = 0 answers 0 without a step.
uint32_t Random_NextInt(int32_t n);
// Two outputs (low half first) as a 63-bit value modulo |n|, with the sign
// of n. n = 0 answers 0 after the draw.
int64_t Random_NextInt64(int64_t n);

// Set by a rollback session: the seed stays as the session made it.
extern bool RandomSeedReadOnly;
