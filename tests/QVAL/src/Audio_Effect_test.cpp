// The effect map's public calls, parameter clamping of every type, and the
// sample containers the mixer hands to the effects.
#include "QVAL/src/Audio_Effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "QVAL/src/Audio_EffectDynamics.h"
#include "QVAL/src/Audio_EffectFilters.h"
#include "QVAL/src/Audio_EffectModulation.h"
#include "QVAL/src/Audio_Mixer.h"
#include "support/AudioLibraryFixture.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class EffectCallsTest : public test::AudioDeviceFixture {
 protected:
  // The base fixture must be set up before a device can be made on it.
  void SetUp() override {
    AudioDeviceFixture::SetUp();
    MakeDevice(AL_FORMAT_STEREO_FLOAT32, 48000);
  }
  // An empty list is passed as null, which asks for the type's defaults. EXPECT is used because
  // gtest's ASSERT macros cannot stand in a function that returns a value.
  uint32_t Create(uint32_t type, std::vector<double> values = {}) {
    uint32_t id = 0;
    EXPECT_EQ(QVAL_EffectCreate(type, values.empty() ? nullptr : values.data(), &id), QVAL_OK);
    return id;
  }
};

TEST_F(EffectCallsTest, CreateRefusesANullOutAndAMissingMixerAndCreatesNothing) {
  AudioMixer* mixer = Audio_GetMixer();
  const double values[] = {0, 0.5};
  EXPECT_EQ(QVAL_EffectCreate(kEffectGain, values, nullptr), QVAL_ERROR_INVALID_ARGUMENT);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "A given parameter was nullptr\n");
  EXPECT_EQ(mixer->EffectCount(), 0u);
  // The 77 is a marker: a refused call must leave the caller's variable as it was, here for an
  // unknown type and further down for a missing mixer.
  uint32_t id = 77;
  EXPECT_EQ(QVAL_EffectCreate(12, values, &id), QVAL_ERROR_BAD_VALUE);
  EXPECT_EQ(id, 77u);
  EXPECT_EQ(mixer->EffectCount(), 0u);

  // The pointer in mixer is dead from here on. Creating and setting now report the missing mixer,
  // while freeing still answers OK, so clean-up code may run after the mixer has gone.
  Audio_DestroyMixer();
  EXPECT_EQ(QVAL_EffectCreate(kEffectGain, values, &id), QVAL_ERROR_NOT_INITIALISED);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Audio mixer has not been initialised\n");
  EXPECT_EQ(QVAL_EffectSetParameter(0, 1, 1.0), QVAL_ERROR_NOT_INITIALISED);
  EXPECT_EQ(QVAL_EffectFree(0), QVAL_OK);
  EXPECT_EQ(id, 77u);
}

TEST_F(EffectCallsTest, HandlesAreConsecutiveAndABusTakesOneForItsGainStage) {
  const uint32_t a = Create(kEffectGain);
  const uint32_t b = Create(kEffectReverb1);
  EXPECT_EQ(b, a + 1);
  uint32_t bus = 0;
  ASSERT_EQ(QVAL_BusCreate(&bus), QVAL_OK);
  // Effects and the gain stage of a bus draw on one counter: a, then a + 1 for the reverb, a + 2
  // for the bus and a + 3 for the delay.
  EXPECT_EQ(Create(kEffectDelay), b + 2);
}

// A freed effect can no longer be reached, but a slot that holds it keeps
// running it until the slot is cleared.
TEST_F(EffectCallsTest, AFreedEffectIsUnknownToItsCallsAndKeepsSoundingInItsSlot) {
  const uint32_t half = Create(kEffectGain, {0, 0.5});
  ASSERT_EQ(QVAL_BusSetEffect(0, 0, half), QVAL_OK);
  ASSERT_EQ(QVAL_EffectFree(half), QVAL_OK);
  EXPECT_EQ(QVAL_EffectFree(half), QVAL_OK) << "an unknown handle is no error";
  EXPECT_EQ(QVAL_EffectSetParameter(half, 1, 1.0), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Handle did not map to an existing audio effect\n");
  AudioMixer* mixer = Audio_GetMixer();
  // The buffers are sized before the bus is filled, because a resize clears an AudioBuffer and
  // would wipe the input.
  mixer->ResizeBuffers(2, 2, 4);
  for (uint32_t f = 0; f < 4; ++f) mixer->GetMainBus()->buffer.Set(0, f, 0.8f);
  std::vector<float> out(8, 0.0f);
  mixer->Mix(out.data(), 2, 4);
  // The output is interleaved stereo, so 2 * f is the left sample, the channel filled above. The
  // freed gain of 0.5 still turns 0.8 into 0.4.
  for (uint32_t f = 0; f < 4; ++f) EXPECT_FLOAT_EQ(out[2 * f], 0.4f) << f;
}

TEST_F(EffectCallsTest, AnyPositiveBypassValueSetsItAndZeroOrLessClearsIt) {
  const struct {
    double value;
    bool bypassed;
  } cases[] = {{0.5, true}, {1.0, true}, {7.0, true}, {kInf, true}, {0.0, false}, {-0.5, false}, {-kInf, false},
               {kNaN, false}};
  const std::shared_ptr<AudioEffect> e = CreateAudioEffect(kEffectTremolo, nullptr, {48000, 2});
  for (const auto& c : cases) {
    // Each case starts from a bypassed effect, so zero, negative values and NaN have to clear the
    // flag actively. NaN belongs with them because any comparison with it is false.
    e->SetBypass(1.0);
    e->SetBypass(c.value);
    EXPECT_EQ(e->Bypassed(), c.bypassed) << c.value;
  }
}

// Every parameter of every type takes NaN and both infinities without
// refusal; NaN becomes the minimum, so no NaN reaches the signal.
TEST_F(EffectCallsTest, NaNAndInfiniteValuesAreTakenAndNoNaNReachesTheSignal) {
  for (uint32_t type = 0; type < kEffectTypeCount; ++type) {
    int32_t count = 0;
    ASSERT_NE(Audio_EffectParams(type, &count), nullptr);
    for (int32_t index = 0; index < count; ++index) {
      for (double bad : {kNaN, -kInf}) {
        SCOPED_TRACE(testing::Message() << "type " << type << " index " << index << " value " << bad);
        // A fresh effect for each value keeps the last one's state and parameters out of the
        // result.
        const uint32_t id = Create(type);
        EXPECT_EQ(QVAL_EffectSetParameter(id, index, bad), QVAL_OK);
        const std::shared_ptr<AudioEffect> e = Audio_GetMixer()->FindEffect(id);
        // The sine is fed in as a real signal, so a bad coefficient has input to act on and
        // feedback has 2048 frames in which to spread it.
        std::vector<float> block(2 * 2048);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(0.5 * std::sin(0.05 * i));
        e->Process(block.data(), 2, 2048);
        for (size_t i = 0; i < block.size(); ++i) ASSERT_FALSE(std::isnan(block[i])) << i;
        // Positive infinity is only checked for being accepted; no block is processed after it.
        EXPECT_EQ(QVAL_EffectSetParameter(id, index, kInf), QVAL_OK);
        EXPECT_EQ(QVAL_EffectSetParameter(id, 99, 1.0), QVAL_OK) << "an unknown index is ignored";
        QVAL_EffectFree(id);
      }
    }
  }
}

// Values out of range, infinities and NaN, as the effects keep them.
TEST_F(EffectCallsTest, ParametersAreClampedToTheirRangesAndNaNTakesTheMinimum) {
  const DeviceFormat format{48000, 2};
  auto gain = std::dynamic_pointer_cast<GainEffect>(CreateAudioEffect(kEffectGain, nullptr, format));
  auto hpf = std::dynamic_pointer_cast<BiquadEffect>(CreateAudioEffect(kEffectHPF2, nullptr, format));
  auto peak = std::dynamic_pointer_cast<BiquadEffect>(CreateAudioEffect(kEffectPeakEQ, nullptr, format));
  auto crusher = std::dynamic_pointer_cast<BitcrusherEffect>(CreateAudioEffect(kEffectBitcrusher, nullptr, format));
  auto reverb = std::dynamic_pointer_cast<Reverb1Effect>(CreateAudioEffect(kEffectReverb1, nullptr, format));
  const struct {
    const char* what;
    std::shared_ptr<AudioEffect> effect;
    int32_t index;
    double value;
    // The reader is called after SetParameter, so it sees the value the effect kept. The lambdas
    // hold the effects by reference, and these locals outlive the table.
    std::function<double()> read;
    // Some results need care. A factor of 7.9 is cut to 7, not rounded. The peak gain stops at
    // 0.000001, just above zero. The comb feedback is a float, so its limits are written as
    // widened floats: 0.98f as a double is not 0.98.
    double expected;
  } cases[] = {
      {"gain +inf", gain, 1, kInf, [&] { return gain->GetGain(); }, kEffectMax},
      {"gain -3", gain, 1, -3, [&] { return gain->GetGain(); }, 0.0},
      {"gain NaN", gain, 1, kNaN, [&] { return gain->GetGain(); }, 0.0},
      {"cutoff +inf", hpf, 1, kInf, [&] { return hpf->Frequency(); }, 21600.0},
      {"cutoff 30000", hpf, 1, 30000, [&] { return hpf->Frequency(); }, 21600.0},
      {"cutoff 5", hpf, 1, 5, [&] { return hpf->Frequency(); }, 10.0},
      {"cutoff NaN", hpf, 1, kNaN, [&] { return hpf->Frequency(); }, 10.0},
      {"q +inf", hpf, 2, kInf, [&] { return hpf->Q(); }, 100.0},
      {"q NaN", hpf, 2, kNaN, [&] { return hpf->Q(); }, 1.0},
      {"peak gain 0", peak, 3, 0, [&] { return peak->Gain(); }, 0.000001},
      {"peak gain -inf", peak, 3, -kInf, [&] { return peak->Gain(); }, 0.000001},
      {"factor 1000", crusher, 2, 1000, [&] { return double(crusher->Factor()); }, 100},
      {"factor 7.9", crusher, 2, 7.9, [&] { return double(crusher->Factor()); }, 7},
      {"factor NaN", crusher, 2, kNaN, [&] { return double(crusher->Factor()); }, 1},
      {"resolution +inf", crusher, 3, kInf, [&] { return double(crusher->Resolution()); }, 16},
      {"resolution -inf", crusher, 3, -kInf, [&] { return double(crusher->Resolution()); }, 2},
      {"size 2", reverb, 1, 2, [&] { return double(reverb->CombFeedback()); }, double(0.98f)},
      {"size NaN", reverb, 1, kNaN, [&] { return double(reverb->CombFeedback()); }, double(0.7f)},
      {"damp -inf", reverb, 2, -kInf, [&] { return double(reverb->CombDamp1()); }, 0.0},
  };
  for (const auto& c : cases) {
    // The cases share their effects and run in order, so each one sets its own parameter before
    // reading it back.
    c.effect->SetParameter(c.index, c.value);
    EXPECT_DOUBLE_EQ(c.read(), c.expected) << c.what;
  }
}

TEST_F(EffectCallsTest, ConstructionClampsItsValuesAndStartsNoRamp) {
  const double delay[] = {0, 9.0, 2.0, -1.0};  // time, feedback, mix all out of range
  auto d = std::dynamic_pointer_cast<DelayEffect>(CreateAudioEffect(kEffectDelay, delay, {48000, 1}));
  // Time 5 s, feedback 1, mix 0: the dry signal passes exactly from the first frame.
  std::vector<float> block(1000, 0.25f);
  d->Process(block.data(), 1, 1000);
  // Exact equality from frame 0 is the proof that nothing ramps: a mix gliding down to 0 would
  // scale the first samples away from 0.25. The 5 s delay is far longer than the 1000 frames, so
  // no echo could make up for it.
  for (float s : block) ASSERT_EQ(s, 0.25f);
  const double tremolo[] = {0, 25, 1, 0, 7};
  auto t = std::dynamic_pointer_cast<TremoloEffect>(CreateAudioEffect(kEffectTremolo, tremolo, {48000, 2}));
  // The oscillators are read with no Process call in between, so construction alone must have
  // clamped rate 25 to 20 and shape 7 to 4.
  EXPECT_EQ(t->Oscillator(0).Rate(), 20.0);
  EXPECT_EQ(t->Oscillator(1).Shape(), 4);
}

TEST(AudioBufferTest, AnEmptyResizeGivesOneClearedSampleAndReadsOutsideAreZero) {
  test::InstallBuiltinAudioTables();
  AudioBuffer b;
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Get(0, 0), 0.0f);
  // Zero channels and zero frames are each raised to one, so a resized buffer has storage to point
  // at, unlike the new one above.
  b.Resize(0, 0);
  ASSERT_NE(b.Data(), nullptr);
  EXPECT_EQ(b.Channels(), 1u);
  EXPECT_EQ(b.Frames(), 1u);
  EXPECT_EQ(b.Data()[0], 0.0f);
  EXPECT_EQ(b.Get(1, 0), 0.0f);
  // Channel 1 and frame 1 both lie just past the single sample; neither write may land on it.
  b.Set(1, 0, 3.0f);  // ignored
  b.Set(0, 1, 3.0f);
  EXPECT_EQ(b.Data()[0], 0.0f);
  // A smaller block keeps the storage and is cleared.
  b.Resize(4, 256);
  float* storage = b.Data();
  b.Set(3, 255, 1.0f);
  b.Resize(2, 100);
  // The 200 samples of 2 x 100 fit into the 1024 of 4 x 256, so the pointer must not change.
  EXPECT_EQ(b.Data(), storage);
  for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(b.Data()[i], 0.0f);
}

TEST(SignalCaptureTest, TheLentBlockStaysWhileTheWriterGoesOn) {
  test::InstallBuiltinAudioTables();
  SignalCapture capture;
  // Before the first write a reader gets an empty buffer with null data and no channels, not a
  // failure, and gives it back in the usual way.
  const AudioBuffer& none = capture.Acquire();
  EXPECT_EQ(none.Data(), nullptr);
  EXPECT_EQ(none.Channels(), 0u);
  capture.Release();
  auto block = [](float v) {
    auto b = std::make_unique<AudioBuffer>();
    b->Resize(2, 3);
    for (uint32_t f = 0; f < 3; ++f) b->Set(0, f, v);
    return b;
  };
  // The block made here dies at the end of the statement, so what Acquire lends afterwards has to
  // be the capture's own copy.
  capture.Write(*block(1.0f));
  const AudioBuffer& lent = capture.Acquire();
  EXPECT_EQ(lent.Get(0, 2), 1.0f);
  capture.Write(*block(2.0f));
  // Two writes while one block is lent check that the writer does not come round to the reader's
  // block.
  capture.Write(*block(3.0f));
  EXPECT_EQ(lent.Get(0, 0), 1.0f);
  // Acquiring again without a release lends the same block, still 1.0, and not the newer 3.0. The
  // single Release that follows ends the loan, and the next reader gets 4.0.
  EXPECT_EQ(capture.Acquire().Get(0, 0), 1.0f);
  capture.Release();
  capture.Write(*block(4.0f));
  EXPECT_EQ(capture.Acquire().Get(0, 1), 4.0f);
  capture.Release();
}

}  // namespace
