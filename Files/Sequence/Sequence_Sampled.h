#pragma once
// Sampled tracks: real, colour and audio-effect tracks turn their keyframes
// into one table of (position, value) samples per channel, cache the tables
// and answer queries by binary search with step or linear interpolation.
// The tables are rebuilt when the keyframe store reports a change after the
// track's serial. Main thread only.
#include <cstdint>
#include <vector>

#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Track.h"

class SampledTrack : public SequenceTrack {
 public:
  static constexpr int32_t kStep = 0;
  static constexpr int32_t kLinear = 1;

  // A channel's table; `built` is false for one made room for but never built.
  struct Channel {
    bool built = false;
    std::vector<CurveSample> samples;
  };

  // Channel c's value at t (L the evaluated sequence's length): false, and
  // nothing written, when the channel has no samples.
  bool EvaluateChannel(int32_t c, float* out, float t, float length);
  // Channel c's table, rebuilt first when the keys changed after it was
  // built; null for a negative channel.
  const std::vector<CurveSample>* Samples(int32_t c, float length);
  // The integral of channel 0 from a to b (0 when b <= a, never negative).
  bool Integrate(float a, float b, float* out);
  CurveSample* AddSample(int32_t c);
  virtual void BuildChannel(int32_t c, float length) = 0;
  // The keyframe store's change and its serial (none: false, -1).
  bool KeyframesNewerThan(int64_t serial);
  int64_t KeyframesStamp();

  int32_t m_interpolation = kStep;
  std::vector<Channel> m_channels;
  // The counter value the tables were last checked against the keys at. Of
  // its own: a refresh of the track's serial elsewhere must not stand for
  // that check.
  int64_t m_samplesChecked = 0;

 protected:
  SampledTrack() = default;
  // Room for channel c (new channels unbuilt), then emptied.
  Channel& ResetChannel(int32_t c);
  // Whether the track holds no keys to evaluate (disabled, no store or no keys).
  bool Silent();

 public:
  // Appends a curve channel's samples as (x * span + start, y * yScale);
  // false when the keyframe names no curve or its curve has no channels.
  bool AppendCurve(int32_t c, const SequenceCurveKeyframeData* data, float start, float span, float yScale);
};

class SequenceRealTrack final : public SampledTrack {
 public:
  SequenceRealTrack();
  void InitPrototype() override;
  SequenceKeyframeStoreBase** GetKeyframeStoreField() override { return &m_store; }
  bool Evaluate(int32_t c, float* out, float t, float length);
  void BuildChannel(int32_t c, float length) override;
  SequenceKeyframeStoreBase* m_store = nullptr;
};

class SequenceColourTrack final : public SampledTrack {
 public:
  SequenceColourTrack();
  void InitPrototype() override;
  SequenceKeyframeStoreBase** GetKeyframeStoreField() override { return &m_store; }
  // The four channels (alpha, red, green, blue) packed 0xAABBGGRR.
  bool Evaluate(uint32_t* out, float t, float length);
  void BuildChannel(int32_t c, float length) override;
  SequenceKeyframeStoreBase* m_store = nullptr;
};

class AudioEffectStruct;
struct EffectParamDesc;
using AudioParamDesc = EffectParamDesc;

// The parameter kind whose track drives its owner's bus.
constexpr int32_t kAudioEffectBusKind = 34;

// Channel i drives parameter i of its owner's bus ("audioEffect_bus") or of
// its own effect struct; channel 0 is always bypass.
class SequenceAudioEffectTrack final : public SampledTrack {
 public:
  SequenceAudioEffectTrack();
  void InitPrototype() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  SequenceKeyframeStoreBase** GetKeyframeStoreField() override { return &m_store; }
  void BuildChannel(int32_t c, float length) override;
  // False when disabled or without keys; else the channel's value, where a
  // position before the first sample starts from the parameter's default.
  bool Evaluate(int32_t c, float* out, float t, float length);
  // The descriptor of parameter c, null when the track has none for it.
  const AudioParamDesc* ParamDesc(int32_t c) const;
  SequenceKeyframeStoreBase* m_store = nullptr;
  AudioEffectStruct* m_effect = nullptr;  // made by the first parameter pass that meets the track
};

// Component c (0 alpha, 1 red, 2 green, 3 blue) of 0xAABBGGRR over 255; 0
// past 3.
float ColourComponent(uint32_t colour, int32_t c);
