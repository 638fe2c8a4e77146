// Animations put on the tracks of a skeleton instance, mixes, track frames,
// and what the skeleton data says about its animations.
#include <climits>
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"
#include "skel/AnimationState.h"

namespace {

// A speed past the 32-bit range (game_set_speed takes any) saturates.
int32_t WholeFps() { return DoubleToInt32Sat(Timing_GetGameSpeed()); }

// Finds nothing, silently, for a null instance, data or name; FindOrWarn adds the console message
// for callers whose script should hear of it.
spAnimation* FindAnimation(const SkeletonInstance* instance, const char* name) {
  if (instance == nullptr || instance->skeletonData == nullptr || name == nullptr) return nullptr;
  return spSkeletonData_findAnimation(instance->skeletonData, name);
}

spAnimation* FindOrWarn(const SkeletonInstance* instance, const char* name) {
  spAnimation* animation = FindAnimation(instance, name);
  if (animation == nullptr) ErrorConsole->Output("WARNING: Could not find animation \"%s\"\n", name ? name : "");
  return animation;
}

float DurationOf(const spTrackEntry* entry) {
  return entry->animation != nullptr ? entry->animation->duration : 0.0f;
}

}  // namespace

// A track inside the range can still be empty, so callers must check the result for null as well
// as pass a valid number.
spTrackEntry* SkeletonInstance_GetTrack(const SkeletonInstance* instance, int32_t track) {
  if (instance == nullptr || instance->state == nullptr) return nullptr;
  const spAnimationState* state = instance->state;
  if (track < 0 || track >= state->trackCount) return nullptr;
  return state->tracks[track];
}

// The result does not tell success from failure: it is true only when track 0 now blends into the
// new animation over a mix time. An immediate switch, a change on another track and an unknown
// name all return false.
bool SkeletonInstance_SetAnimation(SkeletonInstance* instance, const char* name, int32_t track, bool loop,
                                   CInstance* owner) {
  if (instance == nullptr || instance->skeletonData == nullptr || instance->state == nullptr || track < 0 ||
      track >= kMaxTracks)
    return false;
  const spSkeletonData* data = instance->skeletonData;
  spAnimation* animation = nullptr;
  if (name == nullptr) {
    // Only track 0 has a first animation to fall back on.
    if (track != 0 || data->animationCount < 1) return false;
    animation = spSkeletonData_findAnimation(data, data->animations[0]->name);
  } else {
    animation = spSkeletonData_findAnimation(data, name);
  }
  if (animation == nullptr) return false;
  spAnimationState* state = instance->state;
  const spTrackEntry* current = SkeletonInstance_GetTrack(instance, track);
  // A pair with no mix time has the empty animation put on the track before the new one; a pair
  // with a mix goes straight to the new animation and blends.
  if (current != nullptr && current->animation != nullptr &&
      spAnimationStateData_getMix(instance->stateData, current->animation, animation) == 0.0f) {
    if (spTrackEntry* empty = spAnimationState_setAnimation(state, track, spAnimation_empty(), false)) {
      empty->mixDuration = 0.0f;
      empty->trackEnd = 0.0f;
    }
    if (owner != nullptr && SkeletonOwner.imageSpeed != nullptr && SkeletonOwner.imageSpeed(owner) == 0.0f)
      spAnimationState_update(state, 0.001f);
  }
  spTrackEntry* entry = spAnimationState_setAnimation(state, track, animation, loop);
  // The current animation, frame and dirty mark follow track 0 alone, so other tracks are finished
  // here.
  if (track != 0 || entry == nullptr) return false;
  instance->currentAnimation = animation;
  // Without a blend the new animation starts at frame 0 and the pose must be rebuilt. With one,
  // the frame is left as it is and the caller learns of the blend from the result.
  if (entry->mixDuration == 0.0f) {
    instance->frame = 0.0f;
    instance->dirty = 1;
    return false;
  }
  return true;
}

// A mix holds for one direction only: 0.2 from walk to run leaves run to walk as it was.
// SkeletonInstance_SetAnimation looks it up as current to new, so it affects later switches. An
// unknown name changes nothing.
void SkeletonInstance_SetMix(SkeletonInstance* instance, const char* from, const char* to, float duration) {
  const spAnimation* a = FindAnimation(instance, from);
  const spAnimation* b = FindAnimation(instance, to);
  if (a == nullptr || b == nullptr || instance->stateData == nullptr) return;
  spAnimationStateData_setMix(instance->stateData, a, b, duration);
}

void SkeletonInstance_ClearTrack(SkeletonInstance* instance, int32_t track, bool empty, float mix) {
  if (instance == nullptr || instance->state == nullptr) return;
  // Stops a track never used from gaining an entry, which setting the empty animation would
  // otherwise create.
  if (track < 0 || track >= instance->state->trackCount) return;
  // The empty animation fades the track out over the mix time; a plain clear drops it at once,
  // ignores the mix and leaves the skeleton in its last pose.
  if (empty) spAnimationState_setEmptyAnimation(instance->state, track, mix);
  else spAnimationState_clearTrack(instance->state, track);
}

// Frames here are counted at the game speed, not the sprite's own rate. At 60 a 2 second animation
// is 120 frames long, so frame 130 wraps to 10 and the track time becomes 10 / 60, about 0.167 s.
void SkeletonInstance_SetTrackFrame(SkeletonInstance* instance, int32_t track, float frame) {
  spTrackEntry* entry = SkeletonInstance_GetTrack(instance, track);
  const int32_t fps = WholeFps();
  // A speed of zero or less has no frames to count, and zero would be divided by below.
  if (entry == nullptr || fps <= 0) return;
  const float length = DurationOf(entry) * static_cast<float>(fps);
  // An animation of no length has only its start.
  entry->trackTime = length > 0.0f ? WrapFloat(frame, length) / static_cast<float>(fps) : 0.0f;
  instance->dirty = 1;
}

// The reverse of SkeletonInstance_SetTrackFrame. Track time runs on past the end of a looping
// animation, hence the wrap: at 60, a time of 2.5 s in a 2 second animation is 150, reported as
// 30.
float SkeletonInstance_GetTrackFrame(const SkeletonInstance* instance, int32_t track) {
  const spTrackEntry* entry = SkeletonInstance_GetTrack(instance, track);
  const int32_t fps = WholeFps();
  if (entry == nullptr || fps <= 0) return 0.0f;
  const float length = DurationOf(entry) * static_cast<float>(fps);
  if (length <= 0.0f) return 0.0f;
  return WrapFloat(entry->trackTime * static_cast<float>(fps), length);
}

// Uses the frame time for the sprite rather than the game speed, and is not rounded, so it can
// differ from the length the track frames wrap at.
float SkeletonInstance_GetTrackFrameCount(const SkeletonInstance* instance, const CSprite* sprite, int32_t track) {
  const spTrackEntry* entry = SkeletonInstance_GetTrack(instance, track);
  if (entry == nullptr || entry->animation == nullptr) return 0.0f;
  return entry->animation->duration / SkeletonInstance_GetFrameTime(sprite);
}

double SkeletonInstance_GetAnimationDuration(const SkeletonInstance* instance, const char* name) {
  const spAnimation* animation = FindOrWarn(instance, name);
  return animation != nullptr ? static_cast<double>(animation->duration) : 0.0;
}

// Rounds to the nearest frame: 1.25 s at 30 is 37.5, plus 0.5 gives 38.
int32_t SkeletonInstance_GetAnimationFrames(const SkeletonInstance* instance, const char* name) {
  const spAnimation* animation = FindOrWarn(instance, name);
  if (animation == nullptr) return 0;
  // A length too large for a count saturates rather than wrapping.
  const double frames = static_cast<double>(animation->duration) * WholeFps() + 0.5;
  // The negated test also catches a NaN, which no comparison matches and which must not reach the
  // cast.
  if (!(frames < static_cast<double>(INT32_MAX))) return INT32_MAX;
  if (frames <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(frames);
}

// The array comes from the memory manager and the caller must free it there; it holds count frames
// in key order. Every failure gives null and a count of 0.
float* SkeletonInstance_GetEventFrames(const SkeletonInstance* instance, const char* animationName,
                                       const char* eventName, int32_t* count) {
  *count = 0;
  const spAnimation* animation = FindOrWarn(instance, animationName);
  if (animation == nullptr) return nullptr;
  if (animation->timelineCount < 1) {
    ErrorConsole->Output("WARNING: Animation \"%s\" has no timelines\n", animationName);
    return nullptr;
  }
  const spTimeline* events = nullptr;
  // Stops at the first event timeline; later ones are not searched.
  for (int32_t i = 0; i < animation->timelineCount && events == nullptr; ++i)
    if (animation->timelines[i]->type == SP_TIMELINE_EVENT) events = animation->timelines[i];
  if (events == nullptr) {
    ErrorConsole->Output("WARNING: Could not find any events in animation \"%s\"\n", animationName);
    return nullptr;
  }
  // Keeps the fraction of the game speed, unlike the whole-number speed behind the track frames.
  const float fps = static_cast<float>(Timing_GetGameSpeed());
  // Room for every key, so the fill below needs no bounds check, and for at least one so the
  // request is never for zero bytes.
  auto* frames = static_cast<float*>(QV_CALLOC(sizeof(float) * static_cast<size_t>(events->keyCount > 0 ? events->keyCount : 1)));
  if (frames == nullptr) return nullptr;
  for (int32_t k = 0; k < events->keyCount; ++k) {
    const spEvent* event = events->events[k];
    const char* keyName = event != nullptr && event->data != nullptr ? event->data->name : nullptr;
    // A key without a name, or a null name asked for, matches nothing.
    if (keyName != nullptr && eventName != nullptr && std::strcmp(keyName, eventName) == 0)
      frames[(*count)++] = event->time * fps;
  }
  // No match frees the array, so a caller never receives one with a count of 0.
  if (*count == 0) {
    ErrorConsole->Output("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n",
                         eventName ? eventName : "", animationName);
    MemoryManager::Free(frames);
    return nullptr;
  }
  return frames;
}
