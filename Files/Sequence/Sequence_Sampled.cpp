/*
 * Turns the keyframes of real, colour and audio-effect tracks into a table of time and value
 * samples per channel, and answers values by time from those tables. Evaluation goes through
 * Samples, which has BuildChannel fill the tables on first use and again after the keys change.
 * Constants and curves both end up as samples, so lookup is one bisection and a blend between
 * neighbours. Integrate reads channel 0's table as it stands and builds nothing, so an evaluation
 * has to come first.
 */
#include "Files/Sequence/Sequence_Sampled.h"

#include <algorithm>
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Effects.h"

namespace {

QVObjectBase* s_RealPrototype = nullptr;
QVObjectBase* s_ColourPrototype = nullptr;
QVObjectBase* s_AudioEffectPrototype = nullptr;

void MakeStore(SequenceTrack* track, SequenceKeyframeStoreBase** store, int32_t type) {
  *store = SequenceKeyframeStore_New(type);
  // The collector is told of the new reference from track to store, once the store is in place; a
  // null store has nothing to report.
  if (*store != nullptr) GC_WriteBarrier(track, *store);
}

// The datum of channel c of a key, or its first when c is absent; null
// when the key holds none.
SequenceKeyframeData* ChannelOf(const SequenceKeyframeBase* key, int32_t c, bool* exact) {
  *exact = false;
  if (key->channels == nullptr) return nullptr;
  if (auto* slot = key->channels->Find(c)) {
    *exact = true;
    return slot->value;
  }
  const KeyframeChannelMap::Slot* first = Keyframe_GetFirstChannel(key);
  return first != nullptr ? first->value : nullptr;
}

// The constant-or-curve rule shared by real, colour and audio-effect
// channels; they differ in where the constant's second sample lies (`inset`
// before the key's end), whether a substitute channel must have a curve and
// how curve values scale.
struct BuildRule {
  // For an unstretched key at 10 with length 5, an inset of 0 puts the second sample at 15 and an
  // inset of 1 at 14.
  float inset;
  // When set, a key lacking channel c adds nothing to it unless the datum taken instead has a
  // curve, so one channel's constant does not spill into another.
  bool substituteNeedsCurve;
  float yScale;
};

// Appends the samples of each key in store order without sorting. SampleAt bisects the result, so
// the keys must stand in ascending frame order. The target channel must already exist, because
// AppendCurve writes to it by index, into the same vector as `samples`.
template <typename Data, typename Constant>
void BuildFromKeys(SampledTrack* track, std::vector<CurveSample>* samples, int32_t c, float length,
                   const BuildRule& rule, Constant constant) {
  const SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr) return;
  // A stretched last key is held to one past the length: with length 60 and a key at 20, the
  // second sample lies at 61.
  const float end = length + 1.0f;
  for (int32_t k = 0; k < store->count; ++k) {
    const SequenceKeyframeBase* key = store->keys[k];
    if (key == nullptr) continue;
    bool exact = false;
    const auto* data = dynamic_cast<const Data*>(ChannelOf(key, c, &exact));
    // Covers both a key with no datum and a datum of another class, as the cast gives null for
    // either.
    if (data == nullptr) continue;
    if (!exact && rule.substituteNeedsCurve && !data->HasCurve()) continue;
    const float start = key->frame;
    const bool last = k + 1 == store->count;
    const float next = last ? 0.0f : store->keys[k + 1]->frame;
    if (!data->HasCurve()) {
      const float v = constant(data, c);
      samples->push_back({start, v});
      if (!key->stretch) {
        if (key->length > 1.0f) samples->push_back({start + key->length - rule.inset, v});
      } else if (last) {
        if (end - start > 1.0f) samples->push_back({(end - start) + start, v});
      } else if (next > start + 1.0f) {
        // With keys at 10 and 20, inset 0 puts the second sample at 20, where the next key also
        // starts: the value holds, then jumps. Inset 1 puts it at 19, so the change ramps over the
        // last frame. Keys at most one frame apart need no second sample.
        samples->push_back({next - rule.inset, v});
      }
      continue;
    }
    float span = std::trunc(key->length);
    // A stretched curve runs to the next key, or to `end` for the last one; if the next key does
    // not start later, the key's own truncated length stays in use.
    if (key->stretch) {
      if (last) {
        if (end <= 0.0f) continue;
        span = std::trunc(end - start);
      } else if (next > start) {
        span = std::trunc(next - start);
      }
    }
    track->AppendCurve(c, data, start, span, rule.yScale);
  }
}

uint32_t Pack(float v) {
  const float scaled = v * 255.0f;
  // Written as a negation so that NaN also gives 0; converting NaN to an integer is undefined. In
  // between, the fraction is dropped: 0.5 gives 127.5, stored as 127.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

}  // namespace

// Channel order is alpha, red, green, blue. For 0xFF0080FF, channel 2 shifts by 8 and gives 0x80,
// so 128 / 255, about 0.502.
float ColourComponent(uint32_t colour, int32_t c) {
  // 0xAABBGGRR: alpha in the top byte, red in the low one.
  static constexpr int32_t kShift[4] = {24, 0, 8, 16};
  if (c < 0 || c > 3) return 0.0f;
  return static_cast<float>((colour >> kShift[c]) & 0xFFu) / 255.0f;
}

// The returned pointer holds only until this channel gets another sample or the channel list
// grows. `built` is left as it is, and Samples rebuilds existing channels only where that flag is
// set.
CurveSample* SampledTrack::AddSample(int32_t c) {
  if (c < 0) return nullptr;
  if (static_cast<size_t>(c) >= m_channels.size()) m_channels.resize(static_cast<size_t>(c) + 1);
  m_channels[static_cast<size_t>(c)].samples.push_back({0.0f, 0.0f});
  return &m_channels[static_cast<size_t>(c)].samples.back();
}

// Expects c to be 0 or more. Clearing first keeps a rebuild from appending to old samples. The
// reference lasts until the channel list grows, so a build must not add channels while holding it.
SampledTrack::Channel& SampledTrack::ResetChannel(int32_t c) {
  if (static_cast<size_t>(c) >= m_channels.size()) m_channels.resize(static_cast<size_t>(c) + 1);
  Channel& channel = m_channels[static_cast<size_t>(c)];
  channel.samples.clear();
  channel.built = true;
  return channel;
}

bool SampledTrack::KeyframesNewerThan(int64_t serial) {
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(this);
  return store != nullptr && store->HasChangedSince(serial);
}

int64_t SampledTrack::KeyframesStamp() {
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(this);
  // Without a store, -1 loses to the current serial in the maximum Samples takes.
  return store != nullptr ? store->changeSerial : -1;
}

bool SampledTrack::Silent() {
  if (HasAttribute(TrackAttribute::kDisabled)) return true;
  const SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(this);
  return store == nullptr || store->count == 0;
}

bool SampledTrack::AppendCurve(int32_t c, const SequenceCurveKeyframeData* data, float start, float span,
                               float yScale) {
  AnimationCurve* curve = data->Curve();
  if (curve == nullptr) {
    ErrorConsole->Output("Could not find anim curve.\n");
    return false;
  }
  if (curve->m_channels.empty()) return false;
  // A channel beyond the curve's own uses the curve's last one, so a one-channel curve drives all
  // four colour components. The empty check above keeps `size() - 1` from wrapping.
  const size_t which = static_cast<size_t>(c) < curve->m_channels.size() ? static_cast<size_t>(c)
                                                                          : curve->m_channels.size() - 1;
  AnimationCurveChannel* channel = curve->m_channels[which];
  if (channel == nullptr) return false;
  const std::vector<CurveSample>& from = channel->GetSamples();
  std::vector<CurveSample>& to = m_channels[static_cast<size_t>(c)].samples;
  // Curve positions are scaled by the span and moved to the key: x 0.5 with span 20 and start 10
  // lands at 20.
  for (const CurveSample& s : from) to.push_back({s.x * span + start, s.y * yScale});
  return true;
}

const std::vector<CurveSample>* SampledTrack::Samples(int32_t c, float length) {
  if (c < 0) return nullptr;
  const auto tables = static_cast<int32_t>(m_channels.size());
  bool rebuild = c >= tables || m_channels[static_cast<size_t>(c)].samples.empty();
  // The global serial is compared first, so the store is asked only when some sequence data has
  // changed since this track last looked.
  if (!rebuild && m_samplesChecked < g_SequenceChangeSerial) {
    rebuild = KeyframesNewerThan(changeSerial);
    m_samplesChecked = g_SequenceChangeSerial;
  }
  if (rebuild) {
    // Every channel ever built is rebuilt together, and all below c.
    const int32_t upTo = std::max(tables, c + 1);
    // The list size is read afresh each round because BuildChannel extends it. Channels below c
    // that do not exist yet are built on the way.
    for (int32_t i = 0; i < upTo; ++i)
      if (i >= static_cast<int32_t>(m_channels.size()) || m_channels[static_cast<size_t>(i)].built)
        BuildChannel(i, length);
    // Taking over the store's stamp is what stops the same key change from causing another
    // rebuild.
    changeSerial = std::max(changeSerial, KeyframesStamp());
  }
  return &m_channels[static_cast<size_t>(c)].samples;
}

namespace {

// The index of the last sample at or before t (0 when t lies before all).
uint32_t SampleAt(const std::vector<CurveSample>& s, float t) {
  const auto n = static_cast<uint32_t>(s.size());
  uint32_t lo = 0, hi = n, mid = n / 2;
  // With x at 0, 10, 20, 30 and t = 12, mid goes from 2 to 1 and stays, giving index 1. Among
  // equal x the later sample wins, which makes a jump take effect at its own frame. Callers reject
  // empty tables beforehand, since index 0 would not exist.
  if (mid != 0) {
    do {
      if (s[mid].x <= t) lo = mid;
      else hi = mid;
      mid = (lo + hi) / 2;
    } while (mid != lo);
  }
  return mid;
}

}  // namespace

bool SampledTrack::EvaluateChannel(int32_t c, float* out, float t, float length) {
  if (out == nullptr) return false;
  const std::vector<CurveSample>* table = Samples(c, length);
  if (table == nullptr) return false;
  const std::vector<CurveSample>& s = *table;
  const auto n = static_cast<uint32_t>(s.size());
  if (n == 0) return false;
  if (t < s[0].x) {
    *out = s[0].y;
    return true;
  }
  if (t > s[n - 1].x) {
    *out = s[n - 1].y;
    return true;
  }
  const uint32_t mid = SampleAt(s, t);
  // The last sample has no right neighbour to blend with, so it is returned as it is.
  if (m_interpolation == kStep || mid == n - 1) {
    *out = s[mid].y;
    return true;
  }
  const CurveSample& a = s[mid];
  const CurveSample& b = s[mid + 1];
  // Two samples at the same x would divide by zero; the factor then stays 0. From (10, 2) to (20,
  // 4), t = 15 gives 0.5 and a value of 3.
  const float f = b.x - a.x > 0.0f ? (t - a.x) / (b.x - a.x) : 0.0f;
  *out = a.y * (1.0f - f) + b.y * f;
  return true;
}

bool SampledTrack::Integrate(float a, float b, float* out) {
  if (out == nullptr || Silent() || m_channels.empty() || m_channels[0].samples.empty()) return false;
  const std::vector<CurveSample>& s = m_channels[0].samples;
  // An empty or reversed range succeeds with 0, unlike a silent track or an unbuilt table, which
  // return false.
  if (b - a <= 0.0f) {
    *out = 0.0f;
    return true;
  }
  if (s.size() == 1) {
    *out = s[0].y * (b - a);
    return true;
  }
  CurveSample p = s[0];
  // Ahead of the first sample its value is held backwards: a first sample at 5 and a range from 0
  // to 3 count three frames of it.
  const float head = std::min(p.x, b) - a;
  float sum = head > 0.0f ? p.y * head : 0.0f;
  for (size_t i = 1; i < s.size() && p.x < b; ++i) {
    const CurveSample& q = s[i];
    float len = std::min(q.x, b) - p.x;
    // A length above 0 also means q.x lies beyond p.x, so the slope below never divides by zero at
    // a jump.
    if (q.x > a && len > 0.0f) {
      const float d = a - p.x;
      if (m_interpolation == kLinear) {
        const float slope = (q.y - p.y) / (q.x - p.x);
        float v = p.y;
        if (d > 0.0f) {
          v = p.y + slope * d;
          len -= d;
        }
        // Start value times length plus the triangle of the slope. For (0, 1) to (10, 3) and a
        // range of 2 to 6, slope is 0.2, v 1.4 and len 4: 5.6 + 1.6 = 7.2.
        sum += v * len + 0.5f * slope * len * len;
      } else {
        if (d > 0.0f) len -= d;
        sum += p.y * len;
      }
    }
    p = q;
  }
  if (b - p.x > 0.0f) sum += p.y * (b - p.x);
  *out = std::max(sum, 0.0f);
  return true;
}

SequenceRealTrack::SequenceRealTrack() {
  m_type = TRACK_TYPE_REAL;
  // The store type must match the datum class BuildChannel casts to, or its keys would yield no
  // samples. The colour and audio-effect constructors pair 4 and 19 in the same way.
  MakeStore(this, &m_store, 3);
  InitPrototype();
}

void SequenceRealTrack::InitPrototype() {
  AttachPrototype("SequenceRealTrack", "SequenceRealTrackPrototype", SequenceTrack_InterpolationProperty(), 1,
                  &s_RealPrototype);
}

bool SequenceRealTrack::Evaluate(int32_t c, float* out, float t, float length) {
  if (Silent()) return false;
  return EvaluateChannel(c, out, t, length);
}

void SequenceRealTrack::BuildChannel(int32_t c, float length) {
  std::vector<CurveSample>* samples = &ResetChannel(c).samples;
  // Inset 0 makes constants jump at the next key, and curve values are used unscaled.
  BuildFromKeys<SequenceRealKeyframeData>(
      this, samples, c, length, {0.0f, true, 1.0f},
      [](const SequenceRealKeyframeData* d, int32_t) { return d->value; });
}

SequenceColourTrack::SequenceColourTrack() {
  m_type = TRACK_TYPE_COLOUR;
  MakeStore(this, &m_store, 4);
  InitPrototype();
}

void SequenceColourTrack::InitPrototype() {
  AttachPrototype("SequenceColourTrack", "SequenceColourPrototype", SequenceTrack_InterpolationProperty(), 1,
                  &s_ColourPrototype);
}

void SequenceColourTrack::BuildChannel(int32_t c, float length) {
  std::vector<CurveSample>* samples = &ResetChannel(c).samples;
  // Inset 1 lets neighbouring constants blend over one frame. Curve values are divided by 255 to
  // match the 0 to 1 range of ColourComponent.
  BuildFromKeys<SequenceColourKeyframeData>(
      this, samples, c, length, {1.0f, false, 1.0f / 255.0f},
      [](const SequenceColourKeyframeData* d, int32_t channel) { return ColourComponent(d->colour, channel); });
}

bool SequenceColourTrack::Evaluate(uint32_t* out, float t, float length) {
  if (out == nullptr || Silent()) return false;
  float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // All four channels must give a value; if one fails, `out` is left untouched. Components 1, 1,
  // 0.5, 0 (alpha first) pack to 0xFF007FFF.
  for (int32_t c = 0; c < 4; ++c)
    if (!EvaluateChannel(c, &v[c], t, length)) return false;
  *out = Pack(v[1]) | Pack(v[2]) << 8 | Pack(v[3]) << 16 | Pack(v[0]) << 24;
  return true;
}

SequenceAudioEffectTrack::SequenceAudioEffectTrack() {
  m_type = TRACK_TYPE_AUDIO_EFFECT;
  MakeStore(this, &m_store, 19);
  InitPrototype();
}

void SequenceAudioEffectTrack::InitPrototype() {
  AttachPrototype("SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype", SequenceTrack_InterpolationProperty(), 1,
                  &s_AudioEffectPrototype);
}

bool SequenceAudioEffectTrack::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!SampledTrack::Mark(bitmap, bitmapSize)) return false;
  // The track holds a reference to the effect, so the effect is marked with it, but only when the
  // base class reports that marking should go on.
  if (m_effect != nullptr) GC_AddToMarkList(m_effect, false);
  return true;
}

// The parameter index is the channel number. A bus track looks it up in the bus's own table,
// others in their effect's; null sends Evaluate down the plain path.
const AudioParamDesc* SequenceAudioEffectTrack::ParamDesc(int32_t c) const {
  if (c < 0) return nullptr;
  if (m_subType == kAudioEffectBusKind) {
    int32_t count = 0;
    const AudioParamDesc* descs = Audio_BusParamDescs(&count);
    return c < count ? &descs[c] : nullptr;
  }
  if (m_effect == nullptr || c >= m_effect->ParamCount()) return nullptr;
  return &m_effect->GetParamDescs()[c];
}

bool SequenceAudioEffectTrack::Evaluate(int32_t c, float* out, float t, float length) {
  if (out == nullptr || Silent()) return false;
  const AudioParamDesc* desc = ParamDesc(c);
  // A kind with no parameters evaluates as a real track.
  if (desc == nullptr) return EvaluateChannel(c, out, t, length);
  const std::vector<CurveSample>* table = Samples(c, length);
  if (table == nullptr || table->empty()) return false;
  const std::vector<CurveSample>& s = *table;
  const auto n = static_cast<uint32_t>(s.size());
  const auto fallback = static_cast<float>(desc->defaultValue);
  if (t > s[n - 1].x) {
    *out = s[n - 1].y;
    return true;
  }
  const uint32_t mid = SampleAt(s, t);
  const bool before = t < s[0].x;
  // Before the first sample, a step track or one with a single sample gives the parameter's
  // default, where a real track would already give that sample.
  if (m_interpolation == kStep || mid == n - 1) {
    *out = before ? fallback : s[mid].y;
    return true;
  }
  CurveSample a = s[mid];
  CurveSample b = s[mid + 1];
  // The lead-in ramps from the default at time 0 to the first sample: default 0.2, first sample
  // (10, 1.0) and t = 5 give 0.6.
  if (before) {
    a = {0.0f, fallback};
    b = s[0];
  }
  // Bypass switches; it never ramps.
  if (c == 0) {
    *out = a.y;
    return true;
  }
  const float f = b.x - a.x > 0.0f ? (t - a.x) / (b.x - a.x) : 0.0f;
  float v = b.y * f + a.y * (1.0f - f);
  // An integer parameter is floored after blending: three quarters of the way from 1 to 3 is 2.5
  // and gives 2.
  if (desc->integer) v = std::floor(v);
  *out = v;
  return true;
}

void SequenceAudioEffectTrack::BuildChannel(int32_t c, float length) {
  std::vector<CurveSample>* samples = &ResetChannel(c).samples;
  // Same rule as the real track: constants hold until the next key, and only a curve may stand in
  // for a missing channel.
  BuildFromKeys<SequenceAudioEffectKeyframeData>(
      this, samples, c, length, {0.0f, true, 1.0f},
      [](const SequenceAudioEffectKeyframeData* d, int32_t) { return d->value; });
}
