#include "skel/AnimationState.h"

#include <cmath>

#include "skel/Skeleton.h"
#include "skel/SkelMemory.h"

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData) {
  auto* data = SkelNew<spAnimationStateData>();
  data->skeletonData = skeletonData;
  return data;
}

void spAnimationStateData_dispose(spAnimationStateData* data) {
  if (!data) return;
  MemoryManager::Free(data->mixes);
  MemoryManager::Free(data);
}

void spAnimationStateData_setMix(spAnimationStateData* data, const spAnimation* from, const spAnimation* to,
                                 float duration) {
  for (int i = 0; i < data->mixCount; i++) {
    if (data->mixes[i].from == from && data->mixes[i].to == to) {
      data->mixes[i].duration = duration;
      return;
    }
  }
  if (data->mixCount == data->mixCapacity) {
    data->mixCapacity = data->mixCapacity ? data->mixCapacity * 2 : 4;
    MemoryManager::ReallocPtr(reinterpret_cast<void*&>(data->mixes), sizeof(*data->mixes) * data->mixCapacity,
                              __FILE__, __LINE__);
  }
  data->mixes[data->mixCount++] = {from, to, duration};
}

float spAnimationStateData_getMix(const spAnimationStateData* data, const spAnimation* from, const spAnimation* to) {
  for (int i = 0; i < data->mixCount; i++)
    if (data->mixes[i].from == from && data->mixes[i].to == to) return data->mixes[i].duration;
  return data->defaultMix;
}

spAnimation* spAnimation_empty() {
  static char name[] = "<empty>";
  static spAnimation empty{name, 0, nullptr, 0};
  return &empty;
}

namespace {

// Entries of one track posed at once: the current one and those it fades from.
constexpr int kMaxMixDepth = 64;

void Queue(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event = nullptr) {
  if (state->queueCount == state->queueCapacity) {
    state->queueCapacity = state->queueCapacity ? state->queueCapacity * 2 : 16;
    MemoryManager::ReallocPtr(reinterpret_cast<void*&>(state->queue), sizeof(*state->queue) * state->queueCapacity,
                              __FILE__, __LINE__);
  }
  state->queue[state->queueCount++] = {type, entry, event};
}

// The entry and what it mixes from end: each hears end then dispose.
void Finish(spAnimationState* state, spTrackEntry* entry) {
  while (entry) {
    spTrackEntry* from = entry->mixingFrom;
    entry->mixingFrom = nullptr;
    Queue(state, SP_ANIMATION_ENDED, entry);
    Queue(state, SP_ANIMATION_DISPOSED, entry);
    entry = from;
  }
}

// Hands out the queue; disposed entries are freed after their notification.
// A listener may queue more (by setting animations, or by applying again);
// those are handed out too, by this drain, after what it already holds.
void Drain(spAnimationState* state) {
  if (state->draining) return;
  state->draining = true;
  for (int i = 0; i < state->queueCount; i++) {
    auto q = state->queue[i];
    if (state->listener) state->listener(state, q.type, q.entry, q.event);
    if (q.type == SP_ANIMATION_DISPOSED) MemoryManager::Free(q.entry);
  }
  state->queueCount = 0;
  state->draining = false;
}

// A dispose asked for from a listener during this drain is ignored: the
// state goes now anyway.
void Release(spAnimationState* state) {
  for (int i = 0; i < state->trackCount; i++) {
    Finish(state, state->tracks[i]);
    state->tracks[i] = nullptr;
  }
  Drain(state);
  MemoryManager::Free(state->tracks);
  MemoryManager::Free(state->queue);
  MemoryManager::Free(state);
}

float AnimationTime(const spTrackEntry* entry) {
  float duration = entry->animation->duration;
  if (entry->loop || duration <= 0) return entry->trackTime;
  return entry->trackTime < duration ? entry->trackTime : duration;
}

struct EventContext {
  spAnimationState* state;
  spTrackEntry* entry;
};

void HearEvent(void* context, spEvent* event) {
  auto* c = static_cast<EventContext*>(context);
  Queue(c->state, SP_ANIMATION_EVENT, c->entry, event);
}

void QueueCompleted(spAnimationState* state, spTrackEntry* entry, float last, float now) {
  float duration = entry->animation->duration;
  if (duration <= 0 || last < 0) return;
  bool passed = entry->loop ? std::floor(now / duration) > std::floor(last / duration) : last < duration && now >= duration;
  if (passed) Queue(state, SP_ANIMATION_COMPLETED, entry);
}

}  // namespace

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
  auto* state = SkelNew<spAnimationState>();
  state->data = data;
  state->timeScale = 1;
  return state;
}

void spAnimationState_dispose(spAnimationState* state) {
  if (!state) return;
  if (state->draining) {
    state->disposePending = true;
    return;
  }
  Release(state);
}

void spAnimationState_update(spAnimationState* state, float delta) {
  delta *= state->timeScale;
  for (int i = 0; i < state->trackCount; i++) {
    spTrackEntry* entry = state->tracks[i];
    if (!entry) continue;
    // Every entry of the chain being faded out moves on with the track.
    for (spTrackEntry* e = entry; e; e = e->mixingFrom) {
      e->trackTime += delta * e->timeScale;
      if (e->mixingFrom) e->mixTime += delta;
    }
    // A track given an end (the empty animation) stops there once its mix is over.
    if (entry->trackEnd >= 0 && entry->trackTime >= entry->trackEnd && !entry->mixingFrom &&
        entry->animation == spAnimation_empty())
      spAnimationState_clearTrack(state, i);
  }
}

namespace {

float MixOf(const spTrackEntry* entry) {
  float mix = entry->mixDuration > 0 ? entry->mixTime / entry->mixDuration : 1;
  return mix > 1 ? 1 : mix;
}

// Poses a track's chain of entries, the deepest (oldest) first. Each entry
// weighs its own mix times what the entries above it leave: the top one
// mix, the one it fades from (1 - mix) times its own mix, and so on down.
// On the lowest track everything the chain keys starts from the setup
// pose and each entry adds its change from there; higher tracks lay the
// deepest entry over what lower tracks left. Every entry hands out the
// event keys it passes, the outgoing ones too.
void ApplyChain(spAnimationState* state, spSkeleton* skeleton, int track, spTrackEntry* entry) {
  spTrackEntry* chain[kMaxMixDepth];
  float weight[kMaxMixDepth];
  int depth = 0;
  float remaining = 1;
  for (spTrackEntry* e = entry; e && depth < kMaxMixDepth; e = e->mixingFrom) {
    float mix = e->mixingFrom ? MixOf(e) : 1;
    chain[depth] = e;
    weight[depth++] = remaining * mix * e->alpha;
    remaining *= 1 - mix;
  }
  if (depth > 1 && track == 0)
    for (int k = depth - 1; k >= 0; k--)
      spAnimation_pose(chain[k]->animation, skeleton, -1, AnimationTime(chain[k]), chain[k]->loop, nullptr, nullptr,
                       0, spPoseBlend::FromSetup);
  for (int k = depth - 1; k >= 0; k--) {
    spTrackEntry* e = chain[k];
    float now = AnimationTime(e);
    float last = e->lastApplied;
    EventContext context{state, e};
    spPoseBlend blend = depth == 1 ? (track == 0 ? spPoseBlend::FromSetup : spPoseBlend::FromCurrent)
                        : track == 0 || k < depth - 1 ? spPoseBlend::AddFromSetup
                                                      : spPoseBlend::FromCurrent;
    spAnimation_pose(e->animation, skeleton, last, now, e->loop, HearEvent, &context, weight[k], blend);
    if (k == 0) QueueCompleted(state, e, last, now);
    e->lastApplied = now;
  }
  // An entry fully mixed in ends everything it was fading from.
  for (int k = 0; k < depth; k++) {
    spTrackEntry* e = chain[k];
    if (e->mixingFrom && MixOf(e) >= 1) {
      Finish(state, e->mixingFrom);
      e->mixingFrom = nullptr;
      break;
    }
  }
}

}  // namespace

void spAnimationState_apply(spAnimationState* state, spSkeleton* skeleton) {
  for (int i = 0; i < state->trackCount; i++)
    if (spTrackEntry* entry = state->tracks[i]) ApplyChain(state, skeleton, i, entry);
  if (state->draining) return;
  Drain(state);
  if (state->disposePending) Release(state);
}

namespace {

// The new entry fades in over `mix` seconds (below 0: the state data's mix).
spTrackEntry* SetEntry(spAnimationState* state, int trackIndex, spAnimation* animation, bool loop, float mix) {
  if (trackIndex < 0 || trackIndex >= kMaxTracks || !animation) return nullptr;
  if (trackIndex >= state->trackCount) {
    MemoryManager::ReallocPtr(reinterpret_cast<void*&>(state->tracks), sizeof(spTrackEntry*) * (trackIndex + 1),
                              __FILE__, __LINE__);
    for (int i = state->trackCount; i <= trackIndex; i++) state->tracks[i] = nullptr;
    state->trackCount = trackIndex + 1;
  }
  spTrackEntry* current = state->tracks[trackIndex];
  auto* entry = SkelNew<spTrackEntry>();
  *entry = {animation, nullptr, trackIndex, loop, 0, -1, 1, 0, 0, 1, -1};
  if (current) {
    entry->mixDuration = mix >= 0 ? mix : spAnimationStateData_getMix(state->data, current->animation, animation);
    Queue(state, SP_ANIMATION_INTERRUPTED, current);
    // The current entry fades out with whatever it was still fading from;
    // a chain grown past what apply poses loses its oldest entries.
    if (entry->mixDuration > 0) {
      entry->mixingFrom = current;
      spTrackEntry* e = entry;
      for (int depth = 1; e->mixingFrom && depth < kMaxMixDepth - 1; depth++) e = e->mixingFrom;
      Finish(state, e->mixingFrom);
      e->mixingFrom = nullptr;
    } else {
      Finish(state, current);
    }
  } else if (mix > 0) {
    entry->mixDuration = mix;
  }
  state->tracks[trackIndex] = entry;
  Queue(state, SP_ANIMATION_STARTED, entry);
  return entry;
}

}  // namespace

spTrackEntry* spAnimationState_setAnimation(spAnimationState* state, int trackIndex, spAnimation* animation, bool loop) {
  return SetEntry(state, trackIndex, animation, loop, -1);
}

spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* state, int trackIndex, float mixDuration) {
  if (mixDuration < 0) mixDuration = 0;
  spTrackEntry* entry = SetEntry(state, trackIndex, spAnimation_empty(), false, mixDuration);
  if (entry) entry->trackEnd = mixDuration;
  return entry;
}

void spAnimationState_clearTrack(spAnimationState* state, int trackIndex) {
  if (trackIndex < 0 || trackIndex >= state->trackCount || !state->tracks[trackIndex]) return;
  Finish(state, state->tracks[trackIndex]);
  state->tracks[trackIndex] = nullptr;
}
