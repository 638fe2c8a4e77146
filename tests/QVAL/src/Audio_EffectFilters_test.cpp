// The second-order filters against the cookbook coefficients, their
// bounds and bypass, and the equaliser chain.
#include "QVAL/src/Audio_EffectFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "QVAL/src/Audio_Mixer.h"
#include "support/AudioLibraryFixture.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Most filters here share one class, which is therefore the default; the cast yields null for an
// effect of another class.
template <typename T = BiquadEffect>
std::shared_ptr<T> Make(uint32_t type, std::vector<double> values, DeviceFormat format = {48000, 2}) {
  return std::dynamic_pointer_cast<T>(CreateAudioEffect(type, values.data(), format));
}

std::vector<float> Sine(uint32_t channels, uint32_t frames, double hz, double amplitude = 0.5) {
  std::vector<float> s(static_cast<size_t>(channels) * frames);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c)
      s[f * channels + c] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * f / 48000.0 + c));
  return s;
}

// The start index skips the settling of a filter. On interleaved stereo a stride of 2 from an even
// index looks at the left channel alone.
double Peak(const std::vector<float>& s, size_t from, size_t stride = 1) {
  double m = 0.0;
  for (size_t i = from; i < s.size(); i += stride) m = std::max(m, std::fabs(static_cast<double>(s[i])));
  return m;
}

class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override { test::InstallBuiltinAudioTables(); }
};

// The cookbook's coefficients and the direct form, written from the
// formulas, driven by an impulse.
std::vector<float> ReferenceImpulse(uint32_t type, double freq, double q, double gain, size_t n) {
  const double w0 = 6.2831854820251465 * freq / 48000.0, cs = std::cos(w0), sn = std::sin(w0);
  // The gain is a linear factor and A its square root, so a peak filter of gain 4 has A = 2 and
  // reaches A x A = 4 at its centre.
  const double al = sn / (2 * q), A = std::sqrt(gain), be = 2 * std::sqrt(A) * al;
  double b[3], a[3];
  switch (type) {
    case kEffectHPF2: b[0] = (1 + cs) / 2, b[1] = -(1 + cs), b[2] = (1 + cs) / 2, a[0] = 1 + al, a[1] = -2 * cs, a[2] = 1 - al; break;
    case kEffectLPF2: b[0] = (1 - cs) / 2, b[1] = 1 - cs, b[2] = (1 - cs) / 2, a[0] = 1 + al, a[1] = -2 * cs, a[2] = 1 - al; break;
    case kEffectPeakEQ: b[0] = 1 + al * A, b[1] = -2 * cs, b[2] = 1 - al * A, a[0] = 1 + al / A, a[1] = -2 * cs, a[2] = 1 - al / A; break;
    case kEffectHiShelf:
      b[0] = A * ((A + 1) + (A - 1) * cs + be), b[1] = -2 * A * ((A - 1) + (A + 1) * cs), b[2] = A * ((A + 1) + (A - 1) * cs - be);
      a[0] = (A + 1) - (A - 1) * cs + be, a[1] = 2 * ((A - 1) - (A + 1) * cs), a[2] = (A + 1) - (A - 1) * cs - be;
      break;
    // The remaining type is the low shelf, which is the high shelf with the sign of the cosine
    // terms turned.
    default:
      b[0] = A * ((A + 1) - (A - 1) * cs + be), b[1] = 2 * A * ((A - 1) - (A + 1) * cs), b[2] = A * ((A + 1) - (A - 1) * cs - be);
      a[0] = (A + 1) + (A - 1) * cs + be, a[1] = -2 * ((A - 1) + (A + 1) * cs), a[2] = (A + 1) + (A - 1) * cs - be;
  }
  std::vector<float> out;
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const float x = i == 0 ? 1.0f : 0.0f;
    // The coefficients are not normalised beforehand, so the whole sum is divided by a[0] here.
    const double y = (b[0] * x + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2) / a[0];
    // The older values must be shifted first, or both would end up equal. The output is kept as
    // float, so its rounding feeds back into later samples.
    x2 = x1, x1 = x, y2 = y1, y1 = static_cast<float>(y);
    out.push_back(static_cast<float>(y));
  }
  return out;
}

TEST_F(FilterTest, ImpulseResponsesMatchTheCookbookFormulas) {
  // Peak and shelf types appear with gains above and below 1, to cover boost and cut. The two pass
  // filters get a fourth value as well, but their reference formulas do not use it.
  const struct {
    uint32_t type;
    double freq, q, gain;
  } cases[] = {{kEffectHPF2, 1500, 1.5, 1},  {kEffectLPF2, 500, 3, 1},       {kEffectPeakEQ, 1000, 2, 4},
               {kEffectPeakEQ, 3000, 1, 0.1}, {kEffectHiShelf, 5000, 1, 3}, {kEffectLoShelf, 200, 1, 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.freq);
    auto filter = Make(c.type, {0, c.freq, c.q, c.gain}, {48000, 1});
    std::vector<float> block(512, 0.0f);
    block[0] = 1.0f;
    filter->Process(block.data(), 1, 512);
    const std::vector<float> expected = ReferenceImpulse(c.type, c.freq, c.q, c.gain, 512);
    // The tolerance is absolute for small samples and grows with the expected value once that
    // exceeds 1.
    for (size_t i = 0; i < block.size(); ++i)
      ASSERT_NEAR(block[i], expected[i], 1e-5 * std::max(1.0f, std::fabs(expected[i]))) << i;
  }
}

TEST_F(FilterTest, TheCutoffIsBoundedByTheRateAndTen) {
  const struct {
    // At 48,000 Hz the upper bound is 0.45 x 48,000 = 21,600, so 30,000 comes down to it and 5 is
    // raised to 10. Values on or inside the bounds stay as they are.
    double asked, runs;
  } cases[] = {{30000, 21600}, {5, 10}, {21600, 21600}, {440, 440}};
  for (const auto& c : cases) {
    auto hpf = Make(kEffectHPF2, {0, c.asked, 1.5});
    EXPECT_EQ(hpf->Frequency(), c.runs) << c.asked;
  }
  // Bounded by 0.45 x the rate, not by the table: 9,922.5 Hz at 22,050.
  auto low = Make(kEffectLPF2, {0, 15000, 1.5}, {22050, 2});
  EXPECT_DOUBLE_EQ(low->Frequency(), 9922.5);
  // A device change keeps the stored frequency.
  auto hpf = Make(kEffectHPF2, {0, 20000, 1.5});
  hpf->OnDeviceChanged({22050, 2});
  // The value stays above the 9,922.5 Hz that a filter created at this rate would get, so the
  // bound is not applied again to what Frequency() reports.
  EXPECT_EQ(hpf->Frequency(), 20000);
}

TEST_F(FilterTest, PeakAndShelvesOfGainOnePassTheSignal) {
  for (uint32_t type : {kEffectPeakEQ, kEffectHiShelf, kEffectLoShelf}) {
    // At gain 1 the numerator and denominator coefficients are equal, so the filter cancels itself
    // out and only rounding remains.
    auto filter = Make(type, {0, 1200, 2, 1.0});
    std::vector<float> block = Sine(2, 2048, 1000);
    const std::vector<float> in = block;
    filter->Process(block.data(), 2, 2048);
    for (size_t i = 0; i < block.size(); ++i) ASSERT_NEAR(block[i], in[i], 1e-6) << type << " sample " << i;
  }
}

TEST_F(FilterTest, ABypassedFilterPassesItsInputAndGoesOnFromTheStateItKept) {
  auto bypassed = Make(kEffectLPF2, {1, 800, 2});
  auto plain = Make(kEffectLPF2, {0, 800, 2});
  std::vector<float> a = Sine(2, 1000, 3000), b = a;
  const std::vector<float> in = a;
  bypassed->Process(a.data(), 2, 1000);
  plain->Process(b.data(), 2, 1000);
  EXPECT_EQ(a, in);
  bypassed->SetParameter(0, 0.0);
  // Both filters now get the same new input, so any difference could come only from the state left
  // by the first block.
  std::vector<float> next = Sine(2, 300, 500), other = next;
  bypassed->Process(next.data(), 2, 300);
  plain->Process(other.data(), 2, 300);
  EXPECT_EQ(next, other);
}

// The analogue second-order low-pass at w / w0 = 2 and Q 1.5: 1 / sqrt(9 + (2 / 1.5)^2).
TEST_F(FilterTest, ALowPassAt500HzAttenuatesA1kHzSineAsTheAnalogueFilter) {
  auto lpf = Make(kEffectLPF2, {0, 500, 1.5}, {48000, 1});
  std::vector<float> block = Sine(1, 48000, 1000, 1.0);
  lpf->Process(block.data(), 1, 48000);
  // The 9 is (1 - 2 x 2) squared. The sum is 10.78, the gain about 0.305, or -10.3 dB.
  const double analogue = 20 * std::log10(1.0 / std::sqrt(9.0 + (2.0 / 1.5) * (2.0 / 1.5)));
  // Measured over the second half only, after the filter has settled. The half decibel allows for
  // the digital filter differing from the analogue one.
  EXPECT_NEAR(20 * std::log10(Peak(block, 24000)), analogue, 0.5);
}

TEST_F(FilterTest, AParameterChangeReachesTheNextBlock) {
  auto lpf = Make(kEffectLPF2, {0, 20000, 1.5}, {48000, 1});
  std::vector<float> block = Sine(1, 9600, 4000, 1.0);
  lpf->Process(block.data(), 1, 9600);
  // A 4 kHz tone lies far below the 20 kHz cutoff and passes almost whole.
  EXPECT_GT(Peak(block, 4800), 0.9);
  lpf->SetParameter(1, 200.0);
  block = Sine(1, 9600, 4000, 1.0);
  lpf->Process(block.data(), 1, 9600);
  // The tone is now 20 times the cutoff, where a second-order low-pass leaves roughly 1 / 400. The
  // first 4,800 samples are skipped, as they still carry the state of the old setting.
  EXPECT_LT(Peak(block, 4800), 0.01);
}

TEST_F(FilterTest, AnEqWithEmptySlotsOrBypassReturnsItsInput) {
  // Created without any parameter values, the EQ starts with empty slots and must pass its input
  // unchanged.
  auto eq = std::dynamic_pointer_cast<EQEffect>(CreateAudioEffect(kEffectEQ, nullptr, {48000, 2}));
  std::vector<float> block = Sine(2, 512, 700);
  const std::vector<float> in = block;
  eq->Process(block.data(), 2, 512);
  EXPECT_EQ(block, in);
  // Bypassed, the slots still run and keep their state moving.
  auto inSlot = Make(kEffectLPF2, {0, 300, 1.5});
  // The twin has the same settings and gets the same blocks outside the EQ, so it shows what the
  // slot should yield.
  auto twin = Make(kEffectLPF2, {0, 300, 1.5});
  eq->SetSubEffect(3, inSlot);
  eq->SetParameter(0, 1.0);
  std::vector<float> twinBlock = in;
  eq->Process(block.data(), 2, 512);
  twin->Process(twinBlock.data(), 2, 512);
  EXPECT_EQ(block, in);
  eq->SetParameter(0, 0.0);
  block = in;
  twinBlock = in;
  eq->Process(block.data(), 2, 512);
  twin->Process(twinBlock.data(), 2, 512);
  // Matches the twin only if the slot also ran during the bypassed block; a slot that had been
  // skipped would start here from rest.
  EXPECT_EQ(block, twinBlock);
  // Shows that the slot really filters once the bypass is off, so the match above is not between
  // two untouched blocks.
  EXPECT_NE(block, in);
}

// The EQ built as the host builds it: eight sub-effects with their own
// handles in slots 0-7; a sub-effect freed and held by no bus slot drops
// out of the chain.
class EqChainTest : public test::AudioDeviceFixture {
 protected:
  // The base fixture has to be set up before the device is made. Stereo at 48,000 Hz matches the
  // blocks that the tests feed in.
  void SetUp() override {
    AudioDeviceFixture::SetUp();
    MakeDevice(AL_FORMAT_STEREO_FLOAT32, 48000);
  }
  uint32_t Create(uint32_t type, std::vector<double> values) {
    uint32_t id = 0;
    EXPECT_EQ(QVAL_EffectCreate(type, values.data(), &id), QVAL_OK);
    return id;
  }
};

TEST_F(EqChainTest, AFreedSubEffectInNoBusSlotIsSkippedFromTheNextBlock) {
  const uint32_t eq = Create(kEffectEQ, {0});
  // Only slot 2 shapes the 1 kHz tone. The shelves and other peaks have gain 1, and the two cuts
  // sit at 10 Hz and 21,600 Hz, far from it.
  const uint32_t subs[8] = {
      Create(kEffectHPF2, {0, 10, 1}),           // locut
      Create(kEffectLoShelf, {0, 500, 1, 1}),    // loshelf
      Create(kEffectPeakEQ, {0, 1000, 1, 4}),    // eq1, 12 dB at 1 kHz
      Create(kEffectPeakEQ, {0, 1500, 1, 1}),    // eq2
      Create(kEffectPeakEQ, {0, 3000, 1, 1}),    // eq3
      Create(kEffectPeakEQ, {0, 6000, 1, 1}),    // eq4
      Create(kEffectHiShelf, {0, 5000, 1, 1}),   // hishelf
      Create(kEffectLPF2, {0, 21600, 1}),        // hicut
  };
  for (int32_t slot = 0; slot < 8; ++slot) ASSERT_EQ(QVAL_EffectSetSubEffect(eq, slot, subs[slot]), QVAL_OK);
  // The same pointer to the EQ is used before and after the free, so what changes is its chain and
  // not the effect looked up.
  const std::shared_ptr<AudioEffect> chain = Audio_GetMixer()->FindEffect(eq);
  std::vector<float> block = Sine(2, 9600, 1000, 0.1);
  chain->Process(block.data(), 2, 9600);
  // Amplitude 0.1 times the peak gain of 4, read on the left channel after the first 4,800 frames.
  EXPECT_NEAR(Peak(block, 2 * 4800, 2), 0.4, 0.02);
  // The slot in the EQ is not cleared by the test; freeing the handle alone must take the filter
  // out.
  ASSERT_EQ(QVAL_EffectFree(subs[2]), QVAL_OK);
  block = Sine(2, 9600, 1000, 0.1);
  chain->Process(block.data(), 2, 9600);
  EXPECT_NEAR(Peak(block, 2 * 4800, 2), 0.1, 0.005);
}

TEST_F(EqChainTest, SubEffectCallsRefuseWhatIsNoEqAndSlotsOutsideTheEight) {
  const uint32_t eq = Create(kEffectEQ, {0});
  const uint32_t gain = Create(kEffectGain, {0, 0.5});
  // Three different errors: a target that is no EQ is refused, slot 8 is one past the last, and
  // the third call names a handle that does not exist.
  EXPECT_EQ(QVAL_EffectSetSubEffect(gain, 0, eq), QVAL_ERROR_REFUSED);
  EXPECT_EQ(QVAL_EffectSetSubEffect(eq, 8, gain), QVAL_ERROR_BAD_VALUE);
  EXPECT_EQ(QVAL_EffectSetSubEffect(eq + 100, 0, gain), QVAL_ERROR_BAD_INDEX);
  // The EQ in its own chain is not taken: its block would never end.
  EXPECT_EQ(QVAL_EffectSetSubEffect(eq, 0, eq), QVAL_OK);
  EXPECT_EQ(QVAL_EffectSetSubEffect(eq, 1, gain), QVAL_OK);
  std::vector<float> block(2 * 4, 0.5f);
  Audio_GetMixer()->FindEffect(eq)->Process(block.data(), 2, 4);
  // The gain ran exactly once: 0.5 x 0.5 = 0.25. A second run would leave 0.125.
  for (float s : block) EXPECT_EQ(s, 0.25f);
}

}  // namespace
