/*
 * Pins the behaviour of the process-wide random generator: its seeding, exact outputs, index
 * movement and derived draws. The tests read and overwrite g_Random directly, so a saved copy can
 * be put back to replay the same step through different functions. Each test seeds first, because
 * a draw depends on all draws made since the last seeding.
 */
#include "Platform/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/FoundationStateGuard.h"

namespace {

// Keeps the process-wide generator as it was around each test.
class RandomTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so this member's lifetime spans exactly one
  // test body.
  test::FoundationStateGuard state_;
};

std::vector<uint32_t> Draw(int n) {
  std::vector<uint32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(Random_NextU32());
  return out;
}

TEST_F(RandomTest, SeedZeroGivesTheStartUpState) {
  const uint32_t expected[16] = {0x26,   0xA2,   0x237,  0x762,  0x1842, 0x4F5D, 0x351, 0xAFB,
                                 0x2402, 0x75BC, 0x809F, 0xA42C, 0x1844, 0x4F64, 0x368, 0xB46};
  // Another seed and three draws move the state and index away first, so the checks cannot pass on
  // untouched start-up values.
  Random_SetSeed(7);
  Draw(3);
  Random_SetSeed(0);
  EXPECT_EQ(g_Random.state[0], 0x26u);
  EXPECT_EQ(g_Random.state[15], 0xB46u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(g_Random.state[i], expected[i]) << i;
  EXPECT_EQ(g_Random.index, 0u);
  EXPECT_EQ(Random_GetSeed(), 0u);
}

TEST_F(RandomTest, SeedingKeepsWordsBelow65536AndRemembersTheSeed) {
  for (uint32_t seed : {1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
    Random_SetSeed(seed);
    EXPECT_EQ(Random_GetSeed(), seed);
    EXPECT_EQ(g_Random.index, 0u);
    for (uint32_t word : g_Random.state) EXPECT_LT(word, 65536u) << seed;
  }
}

// Known outputs pin the exact generator, so recorded input and rollback
// sessions replay alike on every build.
TEST_F(RandomTest, KnownSequences) {
  struct Case {
    uint32_t seed;
    uint32_t first[5];
  };
  const Case cases[] = {
      {0, {0xcf0c5fec, 0xe6e40fce, 0x4d8d590e, 0xee447205, 0x8ca676e8}},
      {12345, {0x9f2e1bc8, 0xea6d9b00, 0x3610b680, 0x57740f7f, 0x855f164b}},
      {0xFFFFFFFF, {0x012963b2, 0xd56008e0, 0xa3ed13c4, 0xc68d1b96, 0x0df8cfa6}},
  };
  for (const Case& c : cases) {
    Random_SetSeed(c.seed);
    const std::vector<uint32_t> got = Draw(5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], c.first[i]) << "seed " << c.seed << " draw " << i;
  }
}

TEST_F(RandomTest, IndexWalksDownwardsAndWraps) {
  Random_SetSeed(3);
  Random_NextU32();
  // The index steps down modulo 16: from 0 the first draw wraps to 15, the second gives 14, and 14
  // more bring it back to 0.
  EXPECT_EQ(g_Random.index, 15u);
  Random_NextU32();
  EXPECT_EQ(g_Random.index, 14u);
  Draw(14);
  EXPECT_EQ(g_Random.index, 0u);
}

TEST_F(RandomTest, SameSeedSameSequenceAndReseedRestarts) {
  Random_SetSeed(99);
  const std::vector<uint32_t> a = Draw(100);
  Random_SetSeed(99);
  EXPECT_EQ(Draw(100), a);
  Random_SetSeed(100);
  EXPECT_NE(Draw(100), a);
}

TEST_F(RandomTest, DerivedDrawsComeFromOneStep) {
  Random_SetSeed(5);
  // Copies the words and the index together, so every draw below starts from the step that
  // produced raw.
  const RandomState start = g_Random;
  const uint32_t raw = Random_NextU32();

  g_Random = start;
  EXPECT_EQ(Random_Next31(), raw & 0x7FFFFFFFu);

  g_Random = start;
  const double one = Random_Next(1.0);
  // Exact comparison works because a double holds any 32-bit integer and dividing by a power of
  // two loses nothing: 0x80000000 gives 0.5.
  EXPECT_EQ(one, raw / 4294967296.0);
  g_Random = start;
  EXPECT_EQ(Random_Next(2.0), 2.0 * one);

  for (int32_t n : {6, -6, 1, 7, INT32_MAX, INT32_MIN}) {
    g_Random = start;
    // Takes the magnitude in unsigned arithmetic: -6 becomes 6, and INT32_MIN becomes 0x80000000,
    // where a signed negation would overflow.
    const uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    EXPECT_EQ(Random_NextInt(n), raw % m) << n;
  }
  g_Random = start;
  const uint32_t pos = Random_NextInt(6);
  g_Random = start;
  EXPECT_EQ(Random_NextInt(-6), pos);
}

TEST_F(RandomTest, RangesHold) {
  Random_SetSeed(42);
  for (int i = 0; i < 2000; ++i) {
    const double r = Random_Next(10.0);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 10.0);
    // A negative bound counts by its magnitude, so -3 yields 0, 1 or 2.
    EXPECT_LT(Random_NextInt(-3), 3u);
    EXPECT_LE(Random_Next31(), 0x7FFFFFFFu);
  }
}

TEST_F(RandomTest, ZeroRangeIsSafe) {
  Random_SetSeed(1);
  const RandomState before = g_Random;
  // Zero cannot serve as a modulus, so the result is 0 and the index stays where it was.
  EXPECT_EQ(Random_NextInt(0), 0u);
  EXPECT_EQ(g_Random.index, before.index);
}

}  // namespace
