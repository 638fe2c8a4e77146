#include "Files/Run/Run_Animation.h"

#include <cmath>
#include <cstdint>

#include "Files/Code/Code_Runner.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/FrameClock.h"

namespace {

constexpr float kTolerance = 1e-5f;

// The sequence a sprite plays its frames through, or null for a plain one.
const CSequence* SpriteSequence(int32_t spriteIndex) {
  const CSprite* sprite = Sprite_Get(spriteIndex);
  return sprite != nullptr ? sprite->m_sequence : nullptr;
}

// Where the playhead goes so that it shows the instance's image index: the
// same share of the keys as the index is of the frames.
bool PlayheadForImageIndex(CInstance* instance, const CSequence& sequence, float* position) {
  const int32_t keys = GetTrackKeyframeCount(sequence);
  const auto frames = static_cast<int32_t>(instance->GetImageNumber());
  // Without keys or frames there is no place to move to.
  if (keys < 1 || frames <= 0) return false;
  float q = instance->i_imageindex / static_cast<float>(frames);
  q -= std::trunc(q);
  if (q < 0.0f) q += 1.0f;
  const float k = q * static_cast<float>(keys);
  auto i = static_cast<int32_t>(std::trunc(k));
  float r = k - static_cast<float>(i);
  if (r + kTolerance >= 1.0f) {
    ++i;
    r = 0.0f;
  }
  if (i < 0) i = 0;
  if (i > keys - 1) i = keys - 1;
  const SpriteFramesKey& key = sequence.m_spriteFrames[static_cast<size_t>(i)];
  *position = key.start + key.length * r;
  return true;
}

void AdvanceSequenceImage(CInstance* instance, const CSequence& sequence) {
  if (sequence.m_hasSpriteFrames) {
    const float shown = SpriteFramesTrack_EvaluateImageIndex(sequence, instance->i_sequenceFrameTime);
    float position = 0.0f;
    // A script set image_index since the last step.
    if (std::fabs(instance->i_imageindex - shown) > kTolerance && PlayheadForImageIndex(instance, sequence, &position))
      UpdateAnimation(instance, true, position);
  }
  float rate = sequence.m_playbackSpeed;
  if (sequence.m_playbackSpeedType == 0) {
    const double gameSpeed = Timing_GetGameSpeed();
    rate = gameSpeed != 0.0 ? static_cast<float>(rate / gameSpeed) : 0.0f;
  }
  UpdateAnimation(instance, false,
                  instance->i_sequenceFrameTime + instance->i_imagespeed * instance->i_sequenceSpeedFactor * rate);
}

// The next moment to run, by time: forwards the first at or after `from`
// (after it once one has run), backwards the last at or before it (before
// it once one has run); -1 when none lies before `end`.
int32_t NextMoment(const CTimeLine& timeline, float from, bool ran, float end, bool forwards) {
  if (forwards) {
    for (int32_t i = 0; i < timeline.momentCount; ++i) {
      const auto t = static_cast<float>(timeline.times[i]);
      if (t > from || (!ran && t == from)) return t < end ? i : -1;
    }
    return -1;
  }
  for (int32_t i = timeline.momentCount - 1; i >= 0; --i) {
    const auto t = static_cast<float>(timeline.times[i]);
    if (t < from || (!ran && t == from)) return t > end ? i : -1;
  }
  return -1;
}

// A moment may edit the timeline: it is looked up afresh by index.
void PerformTimelineMoment(CInstance* instance, int32_t timelineIndex, int32_t moment) {
  const CTimeLine* timeline = TimeLine_Get(timelineIndex);
  if (timeline == nullptr || moment < 0 || moment >= timeline->momentCount) return;
  TimeLine_RunMoment(instance, instance, timelineIndex, timeline->times[moment],
                     static_cast<uintptr_t>(timeline->Entry(moment)));
}

// The moments whose times the step passes, from `from` towards `end`
// (forwards [from, end), backwards (end, from]), each once and in time
// order. A moment may edit, clear or swap the timeline, move the position
// or end the instance, so the walk goes by the time of the last moment run
// and finds the next in the timeline as it is then; it stops when the
// instance or its timeline no longer runs as it did when the step began.
void RunPassedMoments(CInstance* instance, int32_t index, float pos, float from, float end, bool forwards) {
  bool ran = false;
  for (;;) {
    if (PendingRoomChange != kRoomChangeNone) return;
    const PathTimelineState* record = instance->i_pathTimeline;
    if (record == nullptr || record->timelineIndex != index || record->timelinePosition != pos ||
        (instance->i_flags & INSTANCE_TIMELINE_RUNNING) == 0 ||
        (instance->i_flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED)) != 0)
      return;
    const CTimeLine* timeline = TimeLine_Get(index);
    if (timeline == nullptr) return;
    const int32_t m = NextMoment(*timeline, from, ran, end, forwards);
    if (m < 0) return;
    from = static_cast<float>(timeline->times[m]);
    ran = true;
    PerformTimelineMoment(instance, index, m);
  }
}

}  // namespace

void AdvanceInstanceImage(CInstance* instance) {
  const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
  if (sprite != nullptr) {
    if (const CSequence* sequence = sprite->m_sequence) {
      AdvanceSequenceImage(instance, *sequence);
      return;
    }
    if (sprite->m_playbackSpeedType == 1) {
      instance->i_imageindex += instance->i_imagespeed * sprite->m_playbackSpeed;
    } else {
      const double gameSpeed = Timing_GetGameSpeed();
      if (gameSpeed != 0.0)
        instance->i_imageindex += static_cast<float>(sprite->m_playbackSpeed / gameSpeed) * instance->i_imagespeed;
    }
  } else {
    instance->i_imageindex += instance->i_imagespeed;
  }
  const float frames = instance->GetImageNumber();
  const auto whole = static_cast<int32_t>(frames);
  // A skeleton's carry keeps its frame position continuous across the wrap.
  const bool skeleton = instance->i_skeletonCache != nullptr;
  if (instance->i_imageindex >= frames) {
    instance->i_imageindexExtra += whole;
    instance->i_imageindex -= frames;
    if (skeleton) instance->i_pendingFrameAdvance += frames;
    RunInstanceEventIfAny(instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
  } else if (instance->i_imageindex < 0.0f) {
    instance->i_imageindexExtra -= whole;
    instance->i_imageindex += frames;
    if (skeleton) instance->i_pendingFrameAdvance -= frames;
    RunInstanceEventIfAny(instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
  }
}

void UpdateAnimation(CInstance* instance, bool fromImageIndex, float p) {
  const CSequence* sequence = SpriteSequence(instance->i_spriteindex);
  if (sequence == nullptr || Sprite_Get(instance->i_spriteindex) == nullptr) return;
  instance->i_sequenceFrameTime = p;
  float direction = instance->i_imagespeed * instance->i_sequenceSpeedFactor;
  const float length = sequence->m_length;
  bool ended = false;
  // An empty sequence has nothing to wrap by: the playhead rests at 0.
  switch (sequence->m_loopmode) {
    case 0:
      if (p <= 0.0f) {
        instance->i_sequenceFrameTime = 0.0f;
        ended = direction < 0.0f;
      } else if (p >= length) {
        instance->i_sequenceFrameTime = length;
        ended = direction > 0.0f;
      }
      break;
    case 1:
      if (p < 0.0f || p >= length) {
        ended = true;
        instance->i_sequenceFrameTime = length > 0.0f ? std::fmod(std::fmod(p, length) + length, length) : 0.0f;
      }
      break;
    case 2:
      if (p < 0.0f || p >= length) {
        direction = -1.0f;
        p = std::fabs(p);
        if (length > 0.0f) {
          const auto reflections = static_cast<int64_t>(std::trunc(p / length));
          p = std::fmod(std::fmod(p, length) + length, length);
          if (reflections % 2 != 0) {
            instance->i_sequenceFrameTime = length - p;
          } else {
            instance->i_sequenceFrameTime = p;
            direction = 1.0f;
          }
        } else {
          instance->i_sequenceFrameTime = 0.0f;
        }
        ended = true;
      }
      break;
    default: break;
  }
  if (sequence->m_hasSpriteFrames) {
    const float image = SpriteFramesTrack_EvaluateImageIndex(*sequence, instance->i_sequenceFrameTime);
    if (image >= 0.0f) instance->i_imageindex = image;
  }
  // Message keys are collected here once sequences carry message tracks;
  // none does yet, so none is passed.
  (void)fromImageIndex;
  (void)direction;
  if (ended) RunInstanceEventIfAny(instance, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
}

void UpdateTimelines() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  const int64_t stamp = EventPass_Begin();
  for (CInstance* instance = room->activeInstances; instance != nullptr;) {
    CInstance* next = instance->i_nextInRoom;
    PathTimelineState* record = instance->i_pathTimeline;
    const CTimeLine* timeline = nullptr;
    if (EventPass_Takes(instance, stamp) && (instance->i_flags & INSTANCE_TIMELINE_RUNNING) != 0 && record != nullptr &&
        record->timelineIndex >= 0)
      timeline = TimeLine_Get(record->timelineIndex);
    if (timeline == nullptr || timeline->momentCount == 0) {
      instance = next;
      continue;
    }
    const int32_t index = record->timelineIndex;
    const float pos = record->timelinePosition;
    const float speed = record->timelineSpeed;
    const float end = pos + speed;
    RunPassedMoments(instance, index, pos, speed >= 0.0f ? (speed == 0.0f ? record->timelinePositionPrevious : pos) : pos,
                     end, speed >= 0.0f);
    // The moments may have freed the record's owner state; the record itself
    // lives as long as the instance.
    record = instance->i_pathTimeline;
    if (record != nullptr) {
      if (record->timelinePosition == pos) record->timelinePosition = end;
      record->timelinePositionPrevious = pos;
      if ((instance->i_flags & INSTANCE_TIMELINE_LOOPS) != 0) {
        const CTimeLine* now = TimeLine_Get(record->timelineIndex);
        if (now != nullptr && now->momentCount > 0) {
          const auto last = static_cast<float>(now->times[now->momentCount - 1]);
          if (speed >= 0.0f && record->timelinePosition > last) record->timelinePosition = 0.0f;
          if (speed < 0.0f && record->timelinePosition < 0.0f) record->timelinePosition = last;
        }
      }
    }
    instance = next;
  }
}
