// Audio tracks: the voices of their channel entries, kept in step with the
// head, and the bus their audio-effect children fill and animate.
#include <cmath>

#include "Files/Code/Code_Error.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_StoreWalk.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Evaluate.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Effects.h"
#include "Files/Sound/Audio_Wrappers.h"

namespace {

// The effect type is looked up at kind minus 35: kind 37 gives index 2, which holds type 1.
constexpr int32_t kFirstEffectKind = 35;
// Effect types of the kinds 35 to 45, in kind order.
constexpr int32_t kEffectTypeOfKind[11] = {0, 11, 1, 2, 8, 3, 9, 4, 7, 5, 6};

// The cast is covered by the owner's type. A child without an owner, or under a track of another
// type, gives null, and the caller then does nothing.
AudioTrack* AudioOwner(SequenceTrack* child) {
  SequenceTrack* owner = child->m_owner;
  return owner != nullptr && owner->m_type == TRACK_TYPE_AUDIO ? static_cast<AudioTrack*>(owner) : nullptr;
}

// The bus is made on first need. The barrier follows the store because the track now refers to
// another collected object. If creation fails the pointer stays null, and the next call tries
// again.
AudioBus* BusOf(AudioTrack* track) {
  if (track->m_bus == nullptr) {
    track->m_bus = Audio_BusCreate();
    if (track->m_bus != nullptr) GC_WriteBarrier(track, track->m_bus);
  }
  return track->m_bus;
}

// Voice -1 is what Sound reads as nothing playing, so the next active pass starts anew on the
// emitter the record still holds.
void StopVoice(SequenceVoice& record, const AudioTrack* track) {
  Audio_SoundStop(record.voice);
  record.voice = -1;
  if (track->m_bus != nullptr) Audio_BusClearEmitters(track->m_bus);
}

// The effect children in bus slots 7 downwards; the slots below the last
// one used are emptied.
void SyncEffects(AudioTrack* track) {
  int32_t slot = kAudioBusSlots - 1;
  for (SequenceTrack* c = track->m_firstChild; c != nullptr; c = c->m_next) {
    if (c->m_type != TRACK_TYPE_AUDIO_EFFECT) continue;
    AudioEffectStruct* effect = static_cast<SequenceAudioEffectTrack*>(c)->m_effect;
    // An effect track whose struct has not been created yet takes no slot, so the ones after it
    // move up.
    if (effect == nullptr) continue;
    AudioBus* bus = BusOf(track);
    if (bus == nullptr) return;
    // The slot reaches -1 once all are used; one more effect is reported and left out, and the
    // emptying loop below has nothing to do.
    if (slot < 0) {
      QVError("Failed to assign effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
              kAudioBusSlots);
      break;
    }
    // Comparing first leaves the bus alone when the order of the effects has not changed.
    if (bus->effects[slot] != effect) Audio_BusSetEffect(bus, slot, effect);
    --slot;
  }
  // Read directly, not through BusOf, so a track without effects doesn't gain a bus just to have
  // it emptied.
  AudioBus* bus = track->m_bus;
  if (bus == nullptr) return;
  for (; slot >= 0; --slot)
    if (bus->effects[slot] != nullptr) Audio_BusSetEffect(bus, slot, nullptr);
}

struct Voicing {
  float gain, pitch, falloffRef, falloffMax, falloffFactor, x, y;
};

// Starts a voice for the active entry if none plays, then brings its emitter up to date on this
// and later passes.
void Sound(const SequenceEvalStep& step, SequenceEvalNode* node, AudioTrack* track, const Voicing& v,
           const SequenceKeyframeBase* key, const SequenceAudioKeyframeData* data, SequenceVoice& r) {
  // An emitter a script freed has nothing to play on; one it made at the
  // freed index is its own.
  if (!SequenceVoice_OwnsEmitter(r)) return;
  const float heading = static_cast<float>(r.direction) * step.direction;
  // The voice is dropped when playback turns round or the head jumps against it. For a forward
  // voice, a step from 50 to 10 gives -40, so it stops here and restarts below at the new place in
  // the same call.
  if (r.voice != -1 && (heading < 0.0f || (step.t - step.tPrevious) * static_cast<float>(r.direction) < 0.0f))
    StopVoice(r, track);
  bool playing = true;
  if (r.voice == -1) {
    r.direction = static_cast<int32_t>(step.direction);
    if (track->m_bus != nullptr) Audio_EmitterSetBus(r.emitter, track->m_bus);
    // The offset is counted from the end at which the head enters. For a key at 10 with length 20,
    // forward at 15 gives 5, and backward at 25 gives 10 + 20 - 1 - 25 = 4. Backward at 29.5 would
    // give -0.5 and is held at 0.
    double offset = r.direction > 0 ? step.t - key->frame : std::fmax(0.0, key->frame + key->length - 1.0f - step.t);
    const float rate = step.instance->m_speedScale * step.sequence->m_playbackSpeed;
    // Frames are turned into playing time: 30 frames at a rate of 60 give 0.5. The test keeps a
    // rate of zero out of the division.
    if (rate > 0.0f) offset /= rate;
    // The emitter is moved before the voice starts, so the sound doesn't begin where the emitter
    // was last left.
    Audio_EmitterSetPosition(r.emitter, v.x, v.y, 0.0f);
    SoundPlayParams p = SoundPlayParams_Defaults();
    p.kind = 2;
    p.soundId = data->soundIndex;
    p.priority = 1.0;
    p.loop = data->playbackMode == 1 ? 1 : 0;
    // Gain and pitch stay neutral here because the track's own values go on the emitter below,
    // where they can change while the voice plays.
    p.gain = 1.0;
    p.startOffset = offset;
    p.pitch = 1.0;
    p.listenerMask = 1;
    p.x = p.y = p.z = 0.0f;
    p.referenceDistance = 0.0f;
    p.maxDistance = 0.0f;
    p.falloffFactor = 1.0f;
    p.emitterIndex = r.emitter;
    r.voice = Audio_SoundPlay(p);
    // On failure the voice stays -1, so the next pass over this entry tries again.
    playing = r.voice != -1;
  }
  if (playing && Audio_EmitterExists(r.emitter)) {
    Audio_EmitterSetGain(r.emitter, v.gain, 0);
    Audio_EmitterSetPitch(r.emitter, v.pitch);
    Audio_EmitterSetFalloff(r.emitter, v.falloffRef, v.falloffMax, v.falloffFactor);
    Audio_EmitterSetPosition(r.emitter, v.x, v.y, 0.0f);
    // This may create the bus, so it has to come before the bus test below; the emitter is then
    // attached in the same pass.
    SyncEffects(track);
    if (track->m_bus != nullptr && Audio_EmitterGetBus(r.emitter) != track->m_bus)
      Audio_EmitterSetBus(r.emitter, track->m_bus);
  }
  node->kind.audio.emitterIndex = r.emitter;
  node->kind.audio.soundIndex = r.voice;
}

}  // namespace

void Sequence_EvaluateAudioTrack(const SequenceEvalStep& step, SequenceEvalNode* node, const float* worldMatrix,
                                 SequenceTrack* base) {
  // Set first, so that each early return, and a pass with no active entry, reports no emitter and
  // no voice.
  node->kind.audio.emitterIndex = -1;
  node->kind.audio.soundIndex = -1;
  SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(base);
  if (store == nullptr || base->m_type != TRACK_TYPE_AUDIO) return;
  auto* track = static_cast<AudioTrack*>(base);
  const SequenceInstance* instance = step.instance;
  // The three volumes multiply: 0.5 for the instance, 1 for the node and 0.5 for the sequence give
  // 0.25. Elements 12 and 13 of the matrix supply the position.
  const Voicing v{instance->m_volume * node->gain * step.sequence->m_volume,
                  node->pitch,
                  node->falloffRef,
                  node->falloffMax,
                  node->falloffFactor,
                  worldMatrix[12],
                  worldMatrix[13]};
  int32_t active = store->Index(step.t, step.sequence->m_length);
  // With -1 no entry matches, so the walk below stops the voices still playing. On resuming, Sound
  // starts a new voice at the offset of the head.
  if (instance->m_paused || instance->m_finished || track->HasAttribute(TrackAttribute::kHidden)) active = -1;
  EvalPathMap<SequenceVoice>& voices = step.instance->m_voiceMap;
  Sequence_ForEachEntryOnPath(store, [&](int32_t k, SequenceKeyframeBase* key, SequenceKeyframeData* datum) {
    const int32_t at = voices.Find(SequenceEvalPath_View());
    // Records are only looked up here, not made; an entry without one stays silent.
    if (at < 0) return;
    SequenceVoice& r = voices.slots[at].value;
    if (k == active) {
      // Data of another type under the active entry is skipped.
      if (auto* data = dynamic_cast<SequenceAudioKeyframeData*>(datum)) Sound(step, node, track, v, key, data, r);
    } else if (r.voice != -1) {
      StopVoice(r, track);
    }
  });
}

// Handles both the bus parameters and the parameters of a single effect. With evaluate false it
// only makes sure that the bus or the effect struct exists.
void Sequence_EvaluateAudioEffectKind(SequenceTrack* child, int32_t kind, bool evaluate, float t,
                                      float sequenceLength) {
  AudioTrack* owner = AudioOwner(child);
  if (owner == nullptr || child->m_type != TRACK_TYPE_AUDIO_EFFECT) return;
  auto* effectTrack = static_cast<SequenceAudioEffectTrack*>(child);
  if (kind == kAudioEffectBusKind) {
    AudioBus* bus = BusOf(owner);
    // BusOf has already run at this point, so the bus is created even when nothing is to be
    // evaluated.
    if (bus == nullptr || !evaluate) return;
    int32_t count = 0;
    Audio_BusParamDescs(&count);
    for (int32_t i = 0; i < count; ++i) {
      // The current setting is the starting value, so whatever the evaluation leaves alone is
      // written back unchanged.
      auto value = static_cast<float>(bus->values[i]);
      SequenceTrack_EvaluateLinked(child, i, &value, t, sequenceLength);
      bus->SetParameter(i, value);
    }
    return;
  }
  // Keeps the table index within 0 to 10.
  if (kind < kFirstEffectKind || kind > kFirstEffectKind + 10) return;
  if (effectTrack->m_effect == nullptr) {
    effectTrack->m_effect = Audio_EffectStructCreate(kEffectTypeOfKind[kind - kFirstEffectKind], nullptr);
    if (effectTrack->m_effect == nullptr) return;
    GC_WriteBarrier(child, effectTrack->m_effect);
    AudioBus* bus = BusOf(owner);
    // The first free slot from the top is taken: with 7 and 6 in use it is 5. SyncEffects later
    // puts the effects in child order.
    int32_t slot = kAudioBusSlots - 1;
    while (bus != nullptr && slot >= 0 && bus->effects[slot] != nullptr) --slot;
    if (bus != nullptr && slot >= 0) {
      Audio_BusSetEffect(bus, slot, effectTrack->m_effect);
    } else if (bus != nullptr) {
      // The struct stays the track's, animated, without a slot.
      QVError("Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n",
              kAudioBusSlots);
    }
  }
  if (!evaluate) return;
  AudioEffectStruct* effect = effectTrack->m_effect;
  for (int32_t i = 0; i < effect->ParamCount(); ++i) {
    auto value = static_cast<float>(effect->values[static_cast<size_t>(i)]);
    SequenceTrack_EvaluateLinked(child, i, &value, t, sequenceLength);
    effect->SetParameter(i, value);
  }
}
