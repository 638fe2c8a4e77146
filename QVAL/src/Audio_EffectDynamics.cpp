/*
 * Implements gain, compressor, delay and reverb, working in place on interleaved blocks. Setters
 * clamp a value and publish it; Process takes it up at its next block and then works frame by
 * frame. Delay and reverb own sample memory sized by rate and channel count, which OnDeviceChanged
 * resizes. Process uses that memory without a lock, so the two must not overlap. Under bypass the
 * delay, the reverb and the compressor's envelope keep running, so their state is current when it
 * ends.
 */
#include "QVAL/src/Audio_EffectDynamics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kMaxChannels = 8;

// Freeverb's tunings in samples at 44.1 kHz; odd channels are spread by 23.
constexpr int32_t kCombTunings[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int32_t kAllPassTunings[4] = {556, 441, 341, 225};
constexpr int32_t kStereoSpread = 23;

// Size 0 to 1 becomes a comb feedback of 0.7 to 0.98, below 1 so that the tail dies away; the
// default 0.7 gives 0.896. Damp 0 to 1 becomes 0 to 0.4.
constexpr double kRoomScale = 0.2800000011920929, kRoomOffset = 0.699999988079071, kDampScale = 0.4000000059604645;

// Zero or denormal floats become 0, so a decaying tail does not slow down.
inline float Flush(float x) {
  uint32_t bits;
  memcpy(&bits, &x, sizeof bits);
  // An exponent field of all zeros means zero or denormal, of either sign; infinities and NaN pass
  // through.
  return (bits & 0x7F800000u) == 0 ? 0.0f : x;
}

// Cleared because the combs and all-passes read a slot before they first write it. Null when the
// allocation fails; Process skips such a line.
float* NewLine(int32_t size) {
  auto* line = static_cast<float*>(Audio_AllocSamples(static_cast<uint64_t>(size) * sizeof(float)));
  if (line != nullptr) memset(line, 0, static_cast<size_t>(size) * sizeof(float));
  return line;
}

// The longest delay time, 5 s, plus one frame: 240001 at 48 kHz. Without the extra frame a delay
// of 240000 would wrap round onto the newest sample.
int32_t DelayFrames(uint32_t rate) { return 1 + static_cast<int32_t>(static_cast<float>(rate) * 5.0f); }

}  // namespace

GainEffect::GainEffect(const double* values, const DeviceFormat&) {
  SetBypass(values[0]);
  // The smoother starts at 0. Jump puts it on the gain at once, where SetTarget would fade in from
  // silence.
  gain_.Jump(Audio_EffectClamp(kEffectGain, 1, values[1]));
  gain_.Begin();
}

void GainEffect::SetGain(double value) { gain_.Jump(Audio_EffectClamp(kEffectGain, 1, value)); }

void GainEffect::SetParameter(int32_t index, double value) {
  if (index == 0) SetBypass(value);
  else if (index == 1) SetGain(value);
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames) {
  gain_.Begin();
  const bool bypassed = Bypassed();
  for (int32_t f = 0; f < frames; ++f) {
    const double g = gain_.Next();
    if (bypassed) continue;
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < channels; ++c) frame[c] = static_cast<float>(static_cast<double>(frame[c]) * g);
  }
}

CompressorEffect::CompressorEffect(const double* values, const DeviceFormat& format)
    : follower_(static_cast<int32_t>(Audio_EffectRate(format)), 0.05, 0.25) {
  SetBypass(values[0]);
  threshold_.store(Audio_EffectClamp(kEffectCompressor, 2, values[2]));
  ratio_.store(Audio_EffectClamp(kEffectCompressor, 3, values[3]));
  attack_.store(Audio_EffectClamp(kEffectCompressor, 4, values[4]));
  release_.store(Audio_EffectClamp(kEffectCompressor, 5, values[5]));
  inGain_.Jump(Audio_EffectClamp(kEffectCompressor, 1, values[1]));
  outGain_.Jump(Audio_EffectClamp(kEffectCompressor, 6, values[6]));
  inGain_.Begin();
  outGain_.Begin();
}

// The two gains fade to a new value. Attack and release wait in atomics because the follower's
// coefficients are plain doubles that Process reads and updates.
void CompressorEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: inGain_.SetTarget(Audio_EffectClamp(kEffectCompressor, 1, value)); break;
    case 2: threshold_.store(Audio_EffectClamp(kEffectCompressor, 2, value)); break;
    case 3: ratio_.store(Audio_EffectClamp(kEffectCompressor, 3, value)); break;
    case 4: attack_.store(Audio_EffectClamp(kEffectCompressor, 4, value)); break;
    case 5: release_.store(Audio_EffectClamp(kEffectCompressor, 5, value)); break;
    case 6: outGain_.SetTarget(Audio_EffectClamp(kEffectCompressor, 6, value)); break;
    default: break;
  }
}

// One envelope drives the channels together, so the balance between them holds. With threshold
// 0.125 (-18.06 dB), ratio 4 and both gains at 1, a steady peak of 1.0 settles at an envelope of
// 18.06 dB. The reduction is then 10 to the power (4.52 - 18.06) / 20, about 0.21, which leaves
// the peak 4.52 dB over the threshold.
void CompressorEffect::Process(float* samples, int32_t channels, int32_t frames) {
  // x holds eight channels, so channels past the eighth pass through unchanged and do not count
  // towards the level.
  const int32_t n = std::min(channels, kMaxChannels);
  inGain_.Begin();
  outGain_.Begin();
  const bool bypassed = Bypassed();
  const double thresholdDb = 20.0 * std::log10(threshold_.load());
  const double ratio = ratio_.load();
  follower_.SetAttack(attack_.load());
  follower_.SetRelease(release_.load());
  double x[kMaxChannels];
  for (int32_t f = 0; f < frames; ++f) {
    float* frame = samples + static_cast<size_t>(f) * channels;
    const double gi = inGain_.Next();
    double level = 0.0;
    for (int32_t c = 0; c < n; ++c) {
      x[c] = static_cast<double>(frame[c]) * gi;
      level = std::max(level, std::fabs(x[c]));
    }
    // Silence gives minus infinity here, which the max below turns into 0, so the envelope just
    // releases.
    const double over = 20.0 * std::log10(level) - thresholdDb;
    envelope_ = follower_.Next(std::max(over, 0.0), envelope_);
    if (bypassed) continue;
    const double reduction = std::pow(10.0, (envelope_ / ratio - envelope_) / 20.0);
    const double go = outGain_.Next();
    for (int32_t c = 0; c < n; ++c) frame[c] = static_cast<float>(x[c] * reduction * go);
  }
}

DelayLine::~DelayLine() { Audio_FreeSamples(positions_); }

// The position array grows but does not shrink. The old one is freed after its contents are
// copied; if the allocation fails it stays in use, and Process limits itself to the channels it
// covers.
void DelayLine::Resize(int32_t channels, int32_t frames) {
  const int32_t c = std::max(channels, 1), f = std::max(frames, 1);
  if (positions_ == nullptr || positionCount_ < static_cast<uint32_t>(c)) {
    auto* grown = static_cast<int32_t*>(Audio_AllocSamples(static_cast<uint64_t>(c) * sizeof(int32_t)));
    if (grown != nullptr) {
      memset(grown, 0, static_cast<size_t>(c) * sizeof(int32_t));
      if (positions_ != nullptr) memcpy(grown, positions_, positionCount_ * sizeof(int32_t));
      Audio_FreeSamples(positions_);
      positions_ = grown;
      positionCount_ = static_cast<uint32_t>(c);
    }
  }
  AudioBuffer::Resize(c, f);
  // A shorter line than before: positions past its end start over.
  for (uint32_t i = 0; i < positionCount_; ++i)
    if (positions_[i] >= f) positions_[i] = 0;
}

DelayEffect::DelayEffect(const double* values, const DeviceFormat& format)
    : time_(static_cast<float>(Audio_EffectClamp(kEffectDelay, 1, values[1]))),
      feedback_(static_cast<float>(Audio_EffectClamp(kEffectDelay, 2, values[2]))),
      mix_(static_cast<float>(Audio_EffectClamp(kEffectDelay, 3, values[3]))) {
  SetBypass(values[0]);
  OnDeviceChanged(format);
}

void DelayEffect::OnDeviceChanged(const DeviceFormat& format) {
  const uint32_t rate = Audio_EffectRate(format);
  line_.Resize(static_cast<int32_t>(format.channels), DelayFrames(rate));
  // Process turns seconds into frames with this rate, so it has to match the length set above.
  line_.rate = rate;
}

void DelayEffect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1: time_.SetTarget(static_cast<float>(Audio_EffectClamp(kEffectDelay, 1, value))); break;
    case 2: feedback_.SetTarget(static_cast<float>(Audio_EffectClamp(kEffectDelay, 2, value))); break;
    case 3: mix_.SetTarget(static_cast<float>(Audio_EffectClamp(kEffectDelay, 3, value))); break;
    default: break;
  }
}

void DelayEffect::Process(float* samples, int32_t channels, int32_t frames) {
  time_.Begin();
  feedback_.Begin();
  mix_.Begin();
  const bool bypassed = Bypassed();
  float* line = line_.Data();
  int32_t* positions = line_.Positions();
  const int32_t length = static_cast<int32_t>(line_.Frames());
  const int32_t lineChannels = static_cast<int32_t>(std::min(line_.Channels(), line_.PositionCount()));
  const double rate = line_.rate;
  const size_t stride = line_.Channels();
  for (int32_t f = 0; f < frames; ++f) {
    const float t = time_.Next(), fb = feedback_.Next(), m = mix_.Next();
    const float wet = bypassed ? 0.0f : m;
    float* frame = samples + static_cast<size_t>(f) * channels;
    const double d = rate * t;
    const int64_t di = static_cast<int64_t>(d);
    for (int32_t c = 0; c < channels; ++c) {
      const float x = frame[c];
      float delayed = 0.0f;
      // Channels the line was not sized for get no echo.
      if (line != nullptr && c < lineChannels) {
        const int32_t w = positions[c];
        // w is the newest sample, and the read point lies di frames before it, wrapped into the
        // line: w = 100 and a delay of 9600 give -9500, then 230501 in a line of 240001.
        int64_t i0 = w - di;
        while (i0 < 0) i0 += length;
        int64_t i1 = i0 - 1;
        while (i1 < 0) i1 += length;
        const float y0 = line[c + stride * static_cast<size_t>(i0)];
        const float y1 = line[c + stride * static_cast<size_t>(i1)];
        // Linear interpolation towards the older neighbour: a delay of 2.25 frames takes 0.75 of
        // y0 and 0.25 of y1.
        delayed = static_cast<float>(y0 + (y1 - y0) * (d - static_cast<double>(di)));
        const int32_t next = (w + 1) % length;
        positions[c] = next;
        // Must follow the read: at the longest delay the slot overwritten here is the one y0 came
        // from.
        line[c + stride * static_cast<size_t>(next)] = delayed * fb + x;
      }
      frame[c] = x * (1.0f - wet) + delayed * wet;
    }
  }
}

// mix_ starts on its value without a ramp. OnDeviceChanged finds channelCount_ at 0 and so builds
// each channel in use.
Reverb1Effect::Reverb1Effect(const double* values, const DeviceFormat& format)
    : mix_(static_cast<float>(Audio_EffectClamp(kEffectReverb1, 3, values[3]))) {
  SetBypass(values[0]);
  SetParameter(1, values[1]);
  SetParameter(2, values[2]);
  OnDeviceChanged(format);
}

Reverb1Effect::~Reverb1Effect() {
  for (int32_t c = 0; c < kMaxChannels; ++c) FreeChannel(c);
}

float Reverb1Effect::CombFeedback() const {
  return static_cast<float>(Audio_ClampParam(roomFeedback_.load(std::memory_order_relaxed), 0.0, 1.0));
}

float Reverb1Effect::CombDamp1() const {
  return static_cast<float>(Audio_ClampParam(damping_.load(std::memory_order_relaxed), 0.0, 1.0));
}

void Reverb1Effect::SetParameter(int32_t index, double value) {
  switch (index) {
    case 0: SetBypass(value); break;
    case 1:
      roomFeedback_.store(static_cast<float>(Audio_EffectClamp(kEffectReverb1, 1, value) * kRoomScale + kRoomOffset),
                          std::memory_order_relaxed);
      break;
    case 2:
      damping_.store(static_cast<float>(Audio_EffectClamp(kEffectReverb1, 2, value) * kDampScale),
                     std::memory_order_relaxed);
      break;
    case 3: mix_.SetTarget(static_cast<float>(Audio_EffectClamp(kEffectReverb1, 3, value))); break;
    default: break;
  }
}

// Assigning a fresh Comb or AllPass also resets the index and the filter memory, and leaves a null
// line, which Process skips.
void Reverb1Effect::FreeChannel(int32_t channel) {
  for (int32_t k = 0; k < 8; ++k) {
    Comb& comb = combs_[8 * channel + k];
    Audio_FreeSamples(comb.line);
    comb = Comb{};
  }
  for (int32_t j = 0; j < 4; ++j) {
    AllPass& pass = allPasses_[4 * channel + j];
    Audio_FreeSamples(pass.line);
    pass = AllPass{};
  }
}

// Freeing first releases the old lines and returns each index to 0, since it could lie past the
// end of a shorter line. At 48 kHz comb 0 gets 1116 * 48000 / 44100, rounded to 1215 samples, and
// 1240 on an odd channel, so the two sides of a stereo pair ring differently.
void Reverb1Effect::BuildChannel(int32_t channel, double scale) {
  FreeChannel(channel);
  const int32_t spread = channel % 2 == 1 ? kStereoSpread : 0;
  for (int32_t k = 0; k < 8; ++k) {
    Comb& comb = combs_[8 * channel + k];
    // At least one sample, so the index has a slot to use even at a very low rate.
    comb.size = std::max(static_cast<int32_t>(std::lround((kCombTunings[k] + spread) * scale)), 1);
    comb.line = NewLine(comb.size);
  }
  for (int32_t j = 0; j < 4; ++j) {
    AllPass& pass = allPasses_[4 * channel + j];
    pass.size = std::max(static_cast<int32_t>(std::lround((kAllPassTunings[j] + spread) * scale)), 1);
    pass.line = NewLine(pass.size);
    pass.feedback = 0.5f;
  }
}

void Reverb1Effect::OnDeviceChanged(const DeviceFormat& format) {
  const int32_t rate = static_cast<int32_t>(Audio_EffectRate(format));
  const int32_t count = std::min(static_cast<int32_t>(format.channels), kMaxChannels);
  const double scale = rate / 44100.0;
  // A new rate rebuilds (and clears) every line; a new channel count keeps
  // the channels that stay.
  if (rate != sampleRate_)
    for (int32_t c = 0; c < channelCount_; ++c) BuildChannel(c, scale);
  // Going from 2 to 4 channels builds 2 and 3; going back frees them. The loops compare with the
  // old count and rate, so both fields are updated last.
  for (int32_t c = channelCount_; c < count; ++c) BuildChannel(c, scale);
  for (int32_t c = count; c < channelCount_; ++c) FreeChannel(c);
  sampleRate_ = rate;
  channelCount_ = count;
}

void Reverb1Effect::Process(float* samples, int32_t channels, int32_t frames) {
  mix_.Begin();
  const bool bypassed = Bypassed();
  const float feedback = CombFeedback(), damp1 = CombDamp1(), damp2 = 1.0f - damp1;
  // Channels without lines stay dry.
  const int32_t n = std::min(channelCount_, channels);
  for (int32_t f = 0; f < frames; ++f) {
    const float m = mix_.Next();
    const float wet = bypassed ? 0.0f : m;
    float* frame = samples + static_cast<size_t>(f) * channels;
    for (int32_t c = 0; c < n; ++c) {
      const float x = frame[c];
      // Scaled down because eight combs, each with feedback up to 0.98, are summed.
      const float in = x * 0.015f;
      float sum = 0.0f;
      for (int32_t k = 0; k < 8; ++k) {
        Comb& comb = combs_[8 * c + k];
        if (comb.line == nullptr) continue;
        // The slot at index holds what was written size frames ago; it is read here, then
        // overwritten with the new input.
        const float out = Flush(comb.line[comb.index]);
        // A one-pole low-pass inside the feedback loop: a higher damp keeps more of the old store,
        // so high frequencies die away sooner.
        comb.store = Flush(out * damp2 + comb.store * damp1);
        comb.line[comb.index] = in + comb.store * feedback;
        if (++comb.index >= comb.size) comb.index = 0;
        sum += out;
      }
      float v = sum;
      for (int32_t j = 0; j < 4; ++j) {
        AllPass& pass = allPasses_[4 * c + j];
        if (pass.line == nullptr) continue;
        const float b = Flush(pass.line[pass.index]);
        // Must come before v is replaced below, since the line stores the stage's input plus half
        // of b.
        pass.line[pass.index] = v + b * pass.feedback;
        if (++pass.index >= pass.size) pass.index = 0;
        v = b - v;
      }
      frame[c] = (1.0f - wet) * x + v * wet;
    }
  }
}
