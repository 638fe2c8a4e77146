#include "Files/Run/Run_Animation.h"

#include <cstdint>

#include "Files/Code/Code_Runner.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Object/Object_Timeline.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/FrameClock.h"

namespace {

constexpr int32_t kOtherAnimationEnd = 7;

// First moment whose time is at least t; the count when there is none.
int32_t FirstAtOrAfter(const CTimeline& timeline, float t) {
  const int32_t n = static_cast<int32_t>(timeline.moments.size());
  for (int32_t i = 0; i < n; ++i)
    if (static_cast<float>(timeline.moments[static_cast<size_t>(i)].time) >= t) return i;
  return n;
}

// Last moment whose time is at most t; -1 when t lies before the first.
int32_t LastAtOrBefore(const CTimeline& timeline, float t) {
  int32_t found = -1;
  const int32_t n = static_cast<int32_t>(timeline.moments.size());
  for (int32_t i = 0; i < n && static_cast<float>(timeline.moments[static_cast<size_t>(i)].time) <= t; ++i) found = i;
  return found;
}

void PerformTimelineMoment(CInstance* instance, int32_t timelineIndex, const TimelineMoment& moment) {
  const uintptr_t entry = moment.functionId >= 0 ? (static_cast<uintptr_t>(moment.functionId) << 1) | 1u
                          : moment.code != nullptr ? reinterpret_cast<uintptr_t>(&moment.code)
                                                   : 0;
  TimeLine_RunMoment(instance, instance, timelineIndex, moment.time, entry);
}

}  // namespace

void AdvanceInstanceImage(CInstance* instance) {
  const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
  if (sprite != nullptr) {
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
  if (instance->i_imageindex >= frames) {
    instance->i_imageindexExtra += whole;
    instance->i_imageindex -= frames;
    RunInstanceEvent(instance, instance, EVENT_OTHER, kOtherAnimationEnd);
  } else if (instance->i_imageindex < 0.0f) {
    instance->i_imageindexExtra -= whole;
    instance->i_imageindex += frames;
    RunInstanceEvent(instance, instance, EVENT_OTHER, kOtherAnimationEnd);
  }
}

void UpdateTimelines() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  const int64_t stamp = EventPass_Begin();
  for (CInstance* instance = room->activeInstances; instance != nullptr;) {
    CInstance* next = instance->i_nextInRoom;
    PathTimelineState* record = instance->i_pathTimeline;
    const CTimeline* timeline = nullptr;
    if (EventPass_Takes(instance, stamp) && (instance->i_flags & INSTANCE_TIMELINE_RUNNING) != 0 && record != nullptr &&
        record->timelineIndex >= 0)
      timeline = Timeline_Get(record->timelineIndex);
    if (timeline == nullptr || timeline->moments.empty()) {
      instance = next;
      continue;
    }
    const int32_t index = record->timelineIndex;
    const float pos = record->timelinePosition;
    const float speed = record->timelineSpeed;
    float end = pos;
    if (speed >= 0.0f) {
      const int32_t a = FirstAtOrAfter(*timeline, speed == 0.0f ? record->timelinePositionPrevious : pos);
      end = pos + speed;
      const int32_t b = FirstAtOrAfter(*timeline, end);
      // A moment may edit the timeline: index into it afresh each time.
      for (int32_t m = a; m < b && m < static_cast<int32_t>(timeline->moments.size()); ++m) {
        if (PendingRoomChange != kRoomChangeNone) break;
        PerformTimelineMoment(instance, index, timeline->moments[static_cast<size_t>(m)]);
      }
    } else {
      const int32_t a = LastAtOrBefore(*timeline, pos);
      end = pos + speed;
      const int32_t b = FirstAtOrAfter(*timeline, end);
      for (int32_t m = a; m > b && m < static_cast<int32_t>(timeline->moments.size()); --m) {
        if (PendingRoomChange != kRoomChangeNone) break;
        PerformTimelineMoment(instance, index, timeline->moments[static_cast<size_t>(m)]);
      }
    }
    // The moments may have freed the record's owner state; the record itself
    // lives as long as the instance.
    record = instance->i_pathTimeline;
    if (record != nullptr) {
      if (record->timelinePosition == pos) record->timelinePosition = end;
      record->timelinePositionPrevious = pos;
      if ((instance->i_flags & INSTANCE_TIMELINE_LOOPS) != 0) {
        const CTimeline* now = Timeline_Get(record->timelineIndex);
        if (now != nullptr && !now->moments.empty()) {
          const auto last = static_cast<float>(now->moments.back().time);
          if (speed >= 0.0f && record->timelinePosition > last) record->timelinePosition = 0.0f;
          if (speed < 0.0f && record->timelinePosition < 0.0f) record->timelinePosition = last;
        }
      }
    }
    instance = next;
  }
}
