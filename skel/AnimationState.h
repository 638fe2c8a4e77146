#pragma once
// Tracks of animations played on a skeleton, with mixes from one animation
// to the next and notifications for a listener.
#include "skel/Animation.h"

struct spAnimationStateData {
  spSkeletonData* skeletonData;
  float defaultMix;
  struct Mix {
    const spAnimation* from;
    const spAnimation* to;
    float duration;
  }* mixes;
  int mixCount, mixCapacity;
};
spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData);
void spAnimationStateData_dispose(spAnimationStateData* data);
// Replaces the duration of an existing pair.
void spAnimationStateData_setMix(spAnimationStateData* data, const spAnimation* from, const spAnimation* to,
                                 float duration);
// The pair's duration, else the default mix.
float spAnimationStateData_getMix(const spAnimationStateData* data, const spAnimation* from, const spAnimation* to);

// No timelines, duration 0: fading to it fades to the setup pose.
spAnimation* spAnimation_empty();

enum spEventType : uint8_t {
  SP_ANIMATION_STARTED = 0,
  SP_ANIMATION_INTERRUPTED = 1,
  SP_ANIMATION_ENDED = 2,
  SP_ANIMATION_COMPLETED = 3,
  SP_ANIMATION_DISPOSED = 4,
  SP_ANIMATION_EVENT = 5,
};

struct spTrackEntry {
  spAnimation* animation;
  spTrackEntry* mixingFrom;  // the entry being faded out, or null
  int trackIndex;
  bool loop;
  float trackTime, trackEnd, timeScale;
  float mixTime, mixDuration;
  float alpha;
  float lastApplied;  // the track time of the last apply; -1 before the first
};

// Tracks 0 to kMaxTracks - 1. The track table is sized by the highest track
// used and walked whole by every update and pose, so a higher index is
// refused as a negative one is; skeletons layer a handful of tracks.
constexpr int kMaxTracks = 1000;

struct spAnimationState;
// `event` only for SP_ANIMATION_EVENT. An entry is freed right after its
// SP_ANIMATION_DISPOSED notification.
using spAnimationStateListener = void (*)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                          spEvent* event);

struct spAnimationState {
  spAnimationStateData* data;  // not owned
  spTrackEntry** tracks;
  int trackCount;
  float timeScale;
  spAnimationStateListener listener;
  void* rendererObject;  // the host's
  struct Queued {
    spEventType type;
    spTrackEntry* entry;
    spEvent* event;
  }* queue;
  int queueCount, queueCapacity;
  bool draining;  // the queue is being handed out
  bool disposePending;  // disposed while draining: freed when the drain ends
};
spAnimationState* spAnimationState_create(spAnimationStateData* data);
// Ends every track; the listener hears their end and dispose at once. From
// inside a listener the state lives on until the running drain has handed
// out what it holds.
void spAnimationState_dispose(spAnimationState* state);
// Moves every track on by `delta` seconds (times its time scales).
void spAnimationState_update(spAnimationState* state, float delta);
// Poses the skeleton from the tracks, lowest first, then hands the queued
// notifications to the listener in queue order. Called from a listener, it
// poses and queues; the running drain hands the new ones out after its own.
void spAnimationState_apply(spAnimationState* state, spSkeleton* skeleton);
// The new entry mixes from the current one over the state data's mix.
spTrackEntry* spAnimationState_setAnimation(spAnimationState* state, int trackIndex, spAnimation* animation, bool loop);
// The empty animation with mix duration and track end both `mixDuration`:
// the track fades to the setup pose and then ends.
spTrackEntry* spAnimationState_setEmptyAnimation(spAnimationState* state, int trackIndex, float mixDuration);
void spAnimationState_clearTrack(spAnimationState* state, int trackIndex);
