// Gain, compressor, delay and reverb on synthetic signals, against
// references written from their formulas.
#include "QVAL/src/Audio_EffectDynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/AudioLibraryFixture.h"

namespace {

const DeviceFormat kStereo{48000, 2};

// The values arrive as a vector so that tests can write them as a list; index 0 is the bypass. The
// result is null if the created effect is not a T.
template <typename T>
std::shared_ptr<T> Make(uint32_t type, std::vector<double> values, DeviceFormat format = kStereo) {
  return std::dynamic_pointer_cast<T>(CreateAudioEffect(type, values.data(), format));
}

// Each channel is shifted by one radian against the one before, so an effect that mixed up
// channels or their state would not match its reference.
std::vector<float> Sine(uint32_t channels, uint32_t frames, double amplitude, double hz = 440.0) {
  std::vector<float> s(static_cast<size_t>(channels) * frames);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c)
      s[f * channels + c] = static_cast<float>(amplitude * std::sin(6.283185307179586 * hz * f / 48000.0 + c));
  return s;
}

class DynamicsTest : public ::testing::Test {
 protected:
  // Runs before each test, so effects are created with the built-in tables in place.
  void SetUp() override { test::InstallBuiltinAudioTables(); }
};

TEST_F(DynamicsTest, GainHalvesEverySampleOfEveryChannelAboveEightToo) {
  auto gain = Make<GainEffect>(kEffectGain, {0, 0.5});
  std::vector<float> block = Sine(12, 64, 0.9);
  const std::vector<float> in = block;
  gain->Process(block.data(), 12, 64);
  // Exact equality holds because the reference multiplies in double and rounds to float once, as
  // the effect is expected to do.
  for (size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], static_cast<float>(in[i] * 0.5)) << i;
  // A new gain applies from the next block without a fade; bypass passes.
  gain->SetParameter(1, 2.0);
  block = in;
  gain->Process(block.data(), 12, 64);
  EXPECT_EQ(block[0], static_cast<float>(in[0] * 2.0));
  gain->SetParameter(0, 1);
  block = in;
  gain->Process(block.data(), 12, 64);
  EXPECT_EQ(block, in);
}

// Threshold 1 on a signal below full scale: only ingain and outgain act;
// ratio 1: no reduction however loud.
TEST_F(DynamicsTest, TheCompressorActsOnlyAboveItsThresholdAndNotAtRatioOne) {
  // In the first case 0.45 x 2.0 = 0.9 stays under the threshold of 1, leaving 2.0 x 0.25 = 0.5.
  // In the second the signal is far above 0.01, but at ratio 1 the reduction, envelope / 1 -
  // envelope, is zero.
  const struct {
    const char* what;
    std::vector<double> values;  // bypass, ingain, threshold, ratio, attack, release, outgain
    double amplitude, factor;
  } cases[] = {
      {"below a threshold of 1", {0, 2.0, 1.0, 4.0, 0.01, 0.1, 0.25}, 0.45, 0.5},
      {"ratio 1", {0, 1.0, 0.01, 1.0, 0.001, 0.1, 1.0}, 1.0, 1.0},
  };
  for (const auto& c : cases) {
    auto comp = Make<CompressorEffect>(kEffectCompressor, c.values);
    std::vector<float> block = Sine(2, 4800, c.amplitude);
    const std::vector<float> in = block;
    comp->Process(block.data(), 2, 4800);
    for (size_t i = 0; i < block.size(); ++i)
      ASSERT_NEAR(block[i], in[i] * c.factor, 1e-6) << c.what << " sample " << i;
  }
}

TEST_F(DynamicsTest, TheCompressorFollowsItsEnvelopeAndSilenceReleasesIt) {
  const double threshold = 0.125, ratio = 4.0, attack = 0.01, release = 0.1;
  auto comp = Make<CompressorEffect>(kEffectCompressor, {0, 1.0, threshold, ratio, attack, release, 1.0});
  const uint32_t frames = 2400;
  // A constant level keeps the overshoot fixed at 20 log10(0.5 / 0.125), about 12.04 dB, so only
  // the envelope moves.
  std::vector<float> block(frames, 0.5f);
  comp->Process(block.data(), 1, frames);
  // One-pole coefficients per frame: the attack has a time constant of 480 frames, the release one
  // of 4,800.
  const double ac = std::exp(-1.0 / (48000 * attack)), rc = std::exp(-1.0 / (48000 * release));
  double env = 0.0;
  for (uint32_t f = 0; f < frames; ++f) {
    const double over = std::max(20 * std::log10(0.5) - 20 * std::log10(threshold), 0.0);
    // The envelope moves towards the overshoot, with the attack coefficient while rising and the
    // release coefficient while falling.
    env = over > env ? (env - over) * ac + over : (env - over) * rc + over;
    // The envelope is in decibels. Fully risen to 12.04 at ratio 4 it gives 3.01 - 12.04 = -9.03
    // dB, which turns 0.5 into about 0.177.
    const double expected = 0.5 * std::pow(10.0, (env / ratio - env) / 20.0);
    ASSERT_NEAR(block[f], expected, 1e-5 * expected) << f;
  }
  // After 2,400 frames, five attack times, the envelope is near 11.96 dB, so the release below
  // starts from a clear value.
  ASSERT_GT(comp->Envelope(), 10.0);
  const double start = comp->Envelope();
  std::vector<float> silence(480, 0.0f);
  comp->Process(silence.data(), 1, 480);
  // Silence has no overshoot, so each frame only multiplies the envelope by the release
  // coefficient; 480 frames leave exp(-0.1), about 0.905 of it.
  EXPECT_NEAR(comp->Envelope(), start * std::pow(rc, 480), 1e-9 * start);
  for (float s : silence) EXPECT_EQ(s, 0.0f);
}

TEST_F(DynamicsTest, ADelayOfTimeZeroDelaysByExactlyOneFrame) {
  auto delay = Make<DelayEffect>(kEffectDelay, {0, 0.0, 0.0, 1.0});
  std::vector<float> block(2 * 8, 0.0f);
  block[0] = 1.0f;   // left at frame 0
  block[5] = -0.5f;  // right at frame 2
  delay->Process(block.data(), 2, 8);
  for (uint32_t i = 0; i < block.size(); ++i) {
    // Samples are interleaved, so one frame later is two indices on: 0 becomes 2 and 5 becomes 7.
    // With the mix at 1 nothing of the dry input remains at the old places.
    const float expected = i == 2 ? 1.0f : i == 7 ? -0.5f : 0.0f;
    EXPECT_EQ(block[i], expected) << i;
  }
}

// On a ramp input the interpolated echo tells the read point exactly: the
// output at frame f is the input of frame f - 1 - d.
TEST_F(DynamicsTest, ATimeChangeMovesTheReadPointOver720Frames) {
  auto delay = Make<DelayEffect>(kEffectDelay, {0, 0.0, 0.0, 1.0}, {48000, 1});
  delay->SetParameter(1, 0.01);  // 480 frames
  const uint32_t frames = 1600;
  std::vector<float> block(frames);
  // Dividing by a power of two keeps each ramp value exact in float, so the error measured below
  // comes from the delay.
  for (uint32_t f = 0; f < frames; ++f) block[f] = static_cast<float>(f) / 2048.0f;
  delay->Process(block.data(), 1, frames);
  const float step = (0.01f - 0.0f) / 720.0f;
  float t = 0.0f;
  for (uint32_t f = 0; f < frames; ++f) {
    // The time moves before the frame is read, so frame 0 already uses one step and frame 719 is
    // the last to glide.
    t = f < 720 ? t + step : 0.01f;
    const double d = 48000.0 * t;
    if (f < 1 + d + 1) continue;  // before the line holds the input
    // Turns the output back into the input frame it came from. At frame 1000 the delay is 480, so
    // the value should be that of frame 1000 - 1 - 480 = 519.
    ASSERT_NEAR(f - 1 - block[f] * 2048.0, d, 0.02) << f;
  }
}

TEST_F(DynamicsTest, AMixChangeArrivesAfter720Frames) {
  auto delay = Make<DelayEffect>(kEffectDelay, {0, 0.0, 0.0, 0.35}, {48000, 1});
  delay->SetParameter(3, 1.0);
  // Alternating input: the one-frame echo is the negated input, so the
  // output is x (1 - 2 mix).
  const uint32_t frames = 800;
  std::vector<float> block(frames);
  for (uint32_t f = 0; f < frames; ++f) block[f] = f % 2 == 0 ? 0.5f : -0.5f;
  const std::vector<float> in = block;
  delay->Process(block.data(), 1, frames);
  // Frame 0 is left out because no earlier input exists for its echo.
  for (uint32_t f = 1; f < frames; ++f) {
    // Frame f has already taken f + 1 steps. At frame 359 the mix is 0.35 + 0.65 / 2 = 0.675 and
    // the output -0.35 times the input.
    const double mix = f < 720 ? 0.35 + (1.0 - 0.35) * (f + 1) / 720.0 : 1.0;
    ASSERT_NEAR(block[f], in[f] * (1.0 - 2.0 * mix), 1e-5) << f;
  }
  // Exact equality: the mix must end on 1 itself, not on a sum of steps close to it.
  EXPECT_EQ(block[799], -in[799]);
}

TEST_F(DynamicsTest, ABypassedDelayKeepsFeedingItsLine) {
  auto delay = Make<DelayEffect>(kEffectDelay, {1, 0.01, 0.0, 1.0}, {48000, 1});
  // Five seconds at 48,000 Hz plus one frame.
  EXPECT_EQ(delay->Line().Frames(), 240001u);
  std::vector<float> first(256, 0.0f);
  first[0] = 1.0f;
  delay->Process(first.data(), 1, 256);
  EXPECT_EQ(first[0], 1.0f) << "bypassed: the input passes";
  delay->SetParameter(0, 0);
  std::vector<float> second(512, 0.0f);
  delay->Process(second.data(), 1, 512);
  // The impulse entered at frame 0 of the bypassed block and is due 480 + 1 frames later. 256 of
  // those have passed, so it comes out at frame 225 of this block.
  for (uint32_t f = 0; f < 512; ++f) ASSERT_NEAR(second[f], f == 481 - 256 ? 1.0f : 0.0f, 1e-4) << f;
}

TEST_F(DynamicsTest, TheDelayLineFollowsTheDevice) {
  auto delay = Make<DelayEffect>(kEffectDelay, {0, 0.2, 0.5, 0.35});
  EXPECT_EQ(delay->Line().Channels(), 2u);
  delay->OnDeviceChanged({44100, 6});
  // The line is sized again for the new rate: 5 x 44,100 + 1 frames.
  EXPECT_EQ(delay->Line().Frames(), 220501u);
  EXPECT_EQ(delay->Line().Channels(), 6u);
  EXPECT_EQ(delay->Line().rate, 44100u);
}

TEST_F(DynamicsTest, ReverbSizesItsCombsByTheRateAndSetsFeedbackAndDamping) {
  auto reverb = Make<Reverb1Effect>(kEffectReverb1, {0, 1.0, 1.0, 0.35});
  // Combs 0-7 serve the first channel and 8-15 the second. Lengths are scaled from 44,100 Hz and
  // rounded: 1116 x 48000 / 44100 = 1214.7 gives 1215.
  EXPECT_EQ(reverb->CombAt(0).size, 1215);
  EXPECT_EQ(reverb->CombAt(8).size, 1240);
  EXPECT_EQ(reverb->AllPassAt(0).size, 605);   // 556 x 48000 / 44100
  EXPECT_EQ(reverb->AllPassAt(4).size, 630);   // 579 x 48000 / 44100
  // Size 1 gives 0.28 + 0.7 = 0.98, and damping 1 gives 0.4, with the second damping factor its
  // complement to 1.
  EXPECT_NEAR(reverb->CombFeedback(), 0.98f, 1e-7);
  EXPECT_NEAR(reverb->CombDamp1(), 0.4f, 1e-7);
  EXPECT_NEAR(reverb->CombDamp2(), 0.6f, 1e-7);
  EXPECT_EQ(reverb->AllPassAt(3).feedback, 0.5f);
}

TEST_F(DynamicsTest, StereoToMonoDropsTheOddChannelAndBackRebuildsIt) {
  auto reverb = Make<Reverb1Effect>(kEffectReverb1, {0, 0.7, 0.1, 0.35});
  ASSERT_NE(reverb->CombAt(8).line, nullptr);
  reverb->OnDeviceChanged({48000, 1});
  EXPECT_EQ(reverb->ChannelCount(), 1);
  // Going to mono must release the lines of the second channel only; the first channel's combs
  // stay.
  for (int32_t k = 8; k < 16; ++k) EXPECT_EQ(reverb->CombAt(k).line, nullptr) << k;
  for (int32_t j = 4; j < 8; ++j) EXPECT_EQ(reverb->AllPassAt(j).line, nullptr) << j;
  EXPECT_NE(reverb->CombAt(0).line, nullptr);
  reverb->OnDeviceChanged({48000, 2});
  EXPECT_EQ(reverb->ChannelCount(), 2);
  EXPECT_EQ(reverb->CombAt(8).size, 1240);
  // The last all-pass of the second channel is 225 + 23 = 248 samples at 44,100 Hz, which rounds
  // to 270 at 48,000.
  EXPECT_EQ(reverb->AllPassAt(7).size, std::lround(248 * 48000.0 / 44100.0));
}

// Freeverb written out for one channel: eight combs, four all-passes.
std::vector<float> ReferenceReverb(const std::vector<float>& in, float size, float damp, float wet) {
  const int combTunings[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  const int passTunings[4] = {556, 441, 341, 225};
  // A size of 0.7 gives a feedback of about 0.896. The long decimals are the float values of 0.28
  // and 0.7 written as doubles.
  const float fb = static_cast<float>(size * 0.2800000011920929 + 0.699999988079071);
  const float d1 = static_cast<float>(damp * 0.4000000059604645), d2 = 1.0f - d1;
  std::vector<std::vector<float>> combs, passes;
  for (int t : combTunings) combs.emplace_back(std::lround(t * 48000.0 / 44100.0), 0.0f);
  for (int t : passTunings) passes.emplace_back(std::lround(t * 48000.0 / 44100.0), 0.0f);
  std::vector<float> store(8, 0.0f), out;
  for (size_t n = 0; n < in.size(); ++n) {
    float sum = 0.0f;
    for (int k = 0; k < 8; ++k) {
      std::vector<float>& line = combs[k];
      float& cell = line[n % line.size()];
      // The old value is read before the cell is overwritten, which makes the delay exactly the
      // length of the line.
      const float o = cell;
      // The damping is a low-pass inside the loop: the smoothed value is fed back, while the sum
      // below takes the raw output.
      store[k] = o * d2 + store[k] * d1;
      cell = in[n] * 0.015f + store[k] * fb;
      sum += o;
    }
    float v = sum;
    for (int j = 0; j < 4; ++j) {
      float& cell = passes[j][n % passes[j].size()];
      const float b = cell;
      // Must come before v is replaced, since the line stores the all-pass input and not its
      // output.
      cell = v + b * 0.5f;
      v = b - v;
    }
    out.push_back((1.0f - wet) * in[n] + v * wet);
  }
  return out;
}

TEST_F(DynamicsTest, ReverbOfAnImpulseMatchesTheCombAndAllPassNetwork) {
  auto reverb = Make<Reverb1Effect>(kEffectReverb1, {0, 0.7, 0.1, 1.0}, {48000, 1});
  std::vector<float> block(9600, 0.0f);
  block[0] = 1.0f;
  const std::vector<float> expected = ReferenceReverb(block, 0.7f, 0.1f, 1.0f);
  reverb->Process(block.data(), 1, 9600);
  for (size_t i = 0; i < block.size(); ++i) ASSERT_NEAR(block[i], expected[i], 1e-6) << i;
  EXPECT_EQ(block[1214], 0.0f) << "nothing before the shortest comb";
  // The all-passes hand their input on at once, negated, so the first output is set by the
  // shortest comb alone: frame 1215.
  EXPECT_NE(block[1215], 0.0f);
}

// The bypass only drops the wet share: a reverb bypassed for a block
// then goes on exactly as one that never was.
TEST_F(DynamicsTest, ABypassedReverbKeepsFeedingItsLines) {
  auto bypassed = Make<Reverb1Effect>(kEffectReverb1, {1, 0.7, 0.1, 0.5});
  auto plain = Make<Reverb1Effect>(kEffectReverb1, {0, 0.7, 0.1, 0.5});
  std::vector<float> a = Sine(2, 2000, 0.5), b = a;
  const std::vector<float> in = a;
  bypassed->Process(a.data(), 2, 2000);
  plain->Process(b.data(), 2, 2000);
  EXPECT_EQ(a, in);
  bypassed->SetParameter(0, 0);
  std::vector<float> tailA(2 * 4000, 0.0f), tailB = tailA;
  bypassed->Process(tailA.data(), 2, 4000);
  plain->Process(tailB.data(), 2, 4000);
  // Exact equality over silent input: the tails can agree only if the lines, their positions and
  // the damping state all went on during the bypass.
  EXPECT_EQ(tailA, tailB);
  // Guards against comparing two silent tails. This is frame 2,100 since the start, well after the
  // first echo.
  EXPECT_NE(tailA[2 * 100], 0.0f);
}

}  // namespace
