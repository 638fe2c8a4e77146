#include "Files/Run/Run_Animation.h"

#include <cstdint>

#include "Files/Code/Code_Runner.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"
#include "Platform/FrameClock.h"

namespace {

constexpr int32_t kOtherAnimationEnd = 7;

// First moment whose time is at least t; the count when there is none.
int32_t FirstAtOrAfter(const CTimeLine& timeline, float t) {
  for (int32_t i = 0; i < timeline.momentCount; ++i)
    if (static_cast<float>(timeline.times[i]) >= t) return i;
  return timeline.momentCount;
}

// Last moment whose time is at most t; -1 when t lies before the first.
int32_t LastAtOrBefore(const CTimeLine& timeline, float t) {
  int32_t found = -1;
  for (int32_t i = 0; i < timeline.momentCount && static_cast<float>(timeline.times[i]) <= t; ++i) found = i;
  return found;
}

// A moment may edit the timeline: it is looked up afresh by index.
void PerformTimelineMoment(CInstance* instance, int32_t timelineIndex, int32_t moment) {
  const CTimeLine* timeline = TimeLine_Get(timelineIndex);
  if (timeline == nullptr || moment < 0 || moment >= timeline->momentCount) return;
  TimeLine_RunMoment(instance, instance, timelineIndex, timeline->times[moment],
                     static_cast<uintptr_t>(timeline->Entry(moment)));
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
    float end = pos;
    if (speed >= 0.0f) {
      const int32_t a = FirstAtOrAfter(*timeline, speed == 0.0f ? record->timelinePositionPrevious : pos);
      end = pos + speed;
      const int32_t b = FirstAtOrAfter(*timeline, end);
      for (int32_t m = a; m < b; ++m) {
        if (PendingRoomChange != kRoomChangeNone) break;
        PerformTimelineMoment(instance, index, m);
      }
    } else {
      const int32_t a = LastAtOrBefore(*timeline, pos);
      end = pos + speed;
      const int32_t b = FirstAtOrAfter(*timeline, end);
      for (int32_t m = a; m > b; --m) {
        if (PendingRoomChange != kRoomChangeNone) break;
        PerformTimelineMoment(instance, index, m);
      }
    }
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
