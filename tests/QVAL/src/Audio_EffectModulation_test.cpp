// The bitcrusher's hold and quantisation and the tremolo's oscillators on
// synthetic signals.
#include "QVAL/src/Audio_EffectModulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/AudioLibraryFixture.h"

namespace {

// A type number that does not match T makes the cast give null, and the first use in the test then
// crashes. The values go over as a bare pointer in the effect's parameter order, with bypass
// first.
template <typename T>
std::shared_ptr<T> Make(uint32_t type, std::vector<double> values, DeviceFormat format = {48000, 2}) {
  return std::dynamic_pointer_cast<T>(CreateAudioEffect(type, values.data(), format));
}

class ModulationTest : public ::testing::Test {
 protected:
  void SetUp() override { test::InstallBuiltinAudioTables(); }
};

TEST_F(ModulationTest, ResolutionTwoQuantisesPositivesToWholesAndNegativesToHalves) {
  // bypass, gain, factor, resolution, mix
  auto crusher = Make<BitcrusherEffect>(kEffectBitcrusher, {0, 1.0, 1, 2, 1.0}, {48000, 1});
  // At resolution 2 a positive sample is scaled by 1 and a negative one by 2 before rounding: 0.6
  // rounds to 1, while -0.3 becomes -0.6, rounds to -1 and comes back as -0.5. A result of -0.0
  // compares equal to the 0.0 listed.
  const struct {
    float in, out;
  } cases[] = {{0.9f, 1.0f},   {0.6f, 1.0f},   {0.4f, 0.0f},   {0.1f, 0.0f},  {0.0f, 0.0f},
               {-0.1f, 0.0f},  {-0.3f, -0.5f}, {-0.6f, -0.5f}, {-0.8f, -1.0f}, {-1.0f, -1.0f}};
  std::vector<float> block;
  for (const auto& c : cases) block.push_back(c.in);
  crusher->Process(block.data(), 1, static_cast<int32_t>(block.size()));
  for (size_t i = 0; i < block.size(); ++i) EXPECT_EQ(block[i], cases[i].out) << cases[i].in;
}

TEST_F(ModulationTest, FactorTwentyHoldsEachCapturedValueForTwentyFrames) {
  auto crusher = Make<BitcrusherEffect>(kEffectBitcrusher, {0, 1.0, 20, 16, 1.0});
  std::vector<float> block(2 * 200);
  // The angle runs over samples, not frames, so left and right differ in each frame and a hold
  // that mixed up the channels would show.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(std::sin(0.01 * i)) * 0.9f;
  const std::vector<float> in = block;
  crusher->Process(block.data(), 2, 200);
  for (uint32_t f = 0; f < 200; ++f)
    for (uint32_t c = 0; c < 2; ++c) {
      // Integer division takes a frame back to the start of its hold: frame 47 gives 47 / 20 * 20
      // = 40, and the sample is then in[80 + c].
      const double captured = in[(f / 20 * 20) * 2 + c];
      // Sixteen bits have one step more below zero than above, so the two signs use different
      // scales and both reach full scale exactly.
      const double s = captured > 0 ? 32767.0 : 32768.0;
      ASSERT_EQ(block[f * 2 + c], static_cast<float>(std::round(captured * s) / s)) << f << " " << c;
    }
}

TEST_F(ModulationTest, GainIsClampedToFullScaleBeforeQuantising) {
  auto crusher = Make<BitcrusherEffect>(kEffectBitcrusher, {0, 4.0, 1, 16, 1.0}, {48000, 1});
  // With gain 4, 0.9 becomes 3.6 and is cut to 1.0, while 0.1 becomes 0.4 and stays in range. The
  // grid is 1/32767 wide, so 0.4 is only met to within 1e-4.
  std::vector<float> block = {0.9f, -0.9f, 0.1f, -1.0f};
  crusher->Process(block.data(), 1, 4);
  EXPECT_EQ(block[0], 1.0f);
  EXPECT_EQ(block[1], -1.0f);
  EXPECT_NEAR(block[2], 0.4f, 1e-4);
  EXPECT_EQ(block[3], -1.0f);
}

TEST_F(ModulationTest, ABypassedBitcrusherPassesItsInputAndKeepsHolding) {
  auto crusher = Make<BitcrusherEffect>(kEffectBitcrusher, {1, 1.0, 4, 4, 1.0}, {48000, 1});
  std::vector<float> block = {0.3f, 0.5f, 0.7f, 0.9f, 0.2f, 0.4f};
  const std::vector<float> in = block;
  crusher->Process(block.data(), 1, 2);
  EXPECT_EQ(std::vector<float>(block.begin(), block.begin() + 2), std::vector<float>(in.begin(), in.begin() + 2));
  crusher->SetParameter(0, 0);
  // A new Process call does not restart the hold. With factor 4, two frames went by under bypass,
  // so these first two outputs still carry 0.3: 0.3 * 7 = 2.1 rounds to 2, giving 2/7. The inputs
  // 0.7 and 0.9 are never captured; 0.2 is the next one and gives 1/7.
  crusher->Process(block.data() + 2, 1, 4);
  // The hold that began at 0.3 goes on for two more frames: 0.3 on the 8-level grid.
  EXPECT_EQ(block[2], static_cast<float>(std::round(0.3f * 7.0) / 7.0));
  EXPECT_EQ(block[3], block[2]);
  EXPECT_EQ(block[4], static_cast<float>(std::round(0.2f * 7.0) / 7.0));
}

// Square at 5 Hz: a cycle of 9,600 frames, silent for the first half and
// full for the second, with the table's interpolation over the last
// 1/512 of each half.
TEST_F(ModulationTest, ASquareTremoloIsSilentForHalfEachCycleAndFullForTheOther) {
  auto tremolo = Make<TremoloEffect>(kEffectTremolo, {0, 5.0, 1.0, 0.0, 3}, {48000, 1});
  std::vector<float> block(3 * 9600, 0.5f);
  tremolo->Process(block.data(), 1, static_cast<int32_t>(block.size()));
  const double edge = 9600.0 / 512;  // 18.75 frames
  for (uint32_t f = 0; f < block.size(); ++f) {
    const double at = std::fmod(f, 9600.0);
    // One frame of margin on either side keeps rounding of the phase out of the bounds. The rising
    // edge lies between frames 4781.25 and 4800 and must climb strictly; the falling edge at the
    // end of the cycle is left unchecked.
    if (at < 4800 - edge - 1) ASSERT_NEAR(block[f], 0.0f, 1e-9) << f;
    else if (at > 4800 + 1 && at < 9600 - edge - 1) ASSERT_NEAR(block[f], 0.5f, 1e-6) << f;
    else if (at > 4800 - edge + 1 && at < 4800 - 1) {
      ASSERT_GT(block[f], 0.0f) << f;
      ASSERT_LT(block[f], 0.5f) << f;
      ASSERT_GT(block[f], block[f - 1]) << f;
    }
  }
}

TEST_F(ModulationTest, RateZeroHoldsTheWaveAtItsPhase) {
  auto tremolo = Make<TremoloEffect>(kEffectTremolo, {0, 5.0, 1.0, 0.0, 2}, {48000, 1});
  // 3000 frames are 0.3125 of a 9600-frame cycle, well away from the wave's zero at phase 0. A
  // level above 0.1 therefore shows that rate 0 keeps the phase and does not return to the start.
  std::vector<float> block(3000, 1.0f);
  tremolo->Process(block.data(), 1, 3000);
  tremolo->SetParameter(1, 0.0);
  std::vector<float> held(1000, 0.5f);
  tremolo->Process(held.data(), 1, 1000);
  const float level = held[0];
  EXPECT_GT(level, 0.1f);
  for (float s : held) ASSERT_NEAR(s, level, 1e-7);
}

TEST_F(ModulationTest, RateAndShapeAreClampedToTheirRanges) {
  auto tremolo = Make<TremoloEffect>(kEffectTremolo, {0, 5.0, 1.0, 0.0, 0});
  tremolo->SetParameter(1, 25.0);
  tremolo->SetParameter(4, 7.0);
  std::vector<float> block(2 * 16, 0.5f);
  tremolo->Process(block.data(), 2, 16);
  // All eight oscillators are read although the block has two channels, so the clamped values must
  // also reach those that no channel uses here.
  for (int32_t c = 0; c < 8; ++c) {
    EXPECT_EQ(tremolo->Oscillator(c).Rate(), 20.0) << c;
    EXPECT_EQ(tremolo->Oscillator(c).Shape(), 4) << c;
  }
}

TEST_F(ModulationTest, OffsetHalfPutsTheStereoMaximaHalfACycleApart) {
  auto tremolo = Make<TremoloEffect>(kEffectTremolo, {0, 5.0, 1.0, 0.5, 2});
  std::vector<float> block(2 * 9600, 1.0f);
  tremolo->Process(block.data(), 2, 9600);
  uint32_t peak[2] = {0, 0};
  for (uint32_t f = 0; f < 9600; ++f)
    for (uint32_t c = 0; c < 2; ++c)
      if (block[f * 2 + c] > block[peak[c] * 2 + c]) peak[c] = f;
  // Half of the 9600-frame cycle is 4800 frames. The cast makes the subtraction signed, since
  // either channel may peak first.
  EXPECT_NEAR(std::fabs(static_cast<double>(peak[0]) - peak[1]), 4800.0, 2.0);
  EXPECT_NEAR(block[peak[0] * 2], 1.0f, 1e-4);
}

TEST_F(ModulationTest, IntensityZeroPassesAndHalfMixesTheWaveWithTheDry) {
  auto tremolo = Make<TremoloEffect>(kEffectTremolo, {0, 5.0, 0.0, 0.0, 3}, {48000, 1});
  std::vector<float> block(100, 0.8f);
  tremolo->Process(block.data(), 1, 100);
  for (float s : block) ASSERT_EQ(s, 0.8f);
  auto half = Make<TremoloEffect>(kEffectTremolo, {0, 5.0, 0.5, 0.0, 3}, {48000, 1});
  block.assign(100, 0.8f);
  // At intensity 0.5 half of the dry signal stays and the wave adds nothing: 0.8 * 0.5 = 0.4. The
  // 100 frames lie well inside the 4800 silent ones.
  half->Process(block.data(), 1, 100);  // the square's silent half
  for (float s : block) ASSERT_NEAR(s, 0.4f, 1e-6);
}

TEST_F(ModulationTest, TheWavetablesHoldTheFiveShapes) {
  const struct {
    int32_t shape;
    int32_t index;
    double value;
  } cases[] = {{0, 0, 1.0},  {0, 256, 0.5}, {1, 128, 0.25}, {2, 0, 0.0}, {2, 256, 1.0},
               {3, 255, 0.0}, {3, 256, 1.0}, {4, 128, 0.5},  {4, 256, 1.0}, {4, 384, 0.5}};
  // A cycle spans 512 entries, so index 256 is its middle. Shapes run from 0 to 4, and the first
  // number past them answers null.
  for (const auto& c : cases) EXPECT_NEAR(Audio_LfoTable(c.shape)[c.index], c.value, 1e-12) << c.shape << " " << c.index;
  EXPECT_EQ(Audio_LfoTable(5), nullptr);
}

}  // namespace
