#pragma once
// Timelines: moments sorted by time, each with one action (package code, or
// a script or function id set at run time). The table (TimelineTable, in
// Room_Main.h) never shrinks: a deleted timeline leaves an empty slot and
// ids are never reused. Main thread only.
#include <cstdint>
#include <vector>

struct CCode;

struct TimelineMoment {
  int32_t time;
  CCode* code;         // code from the package, or null
  int32_t functionId;  // a script or function id set at run time, or -1
};

struct CTimeline {
  std::vector<TimelineMoment> moments;  // ascending time, one per time

  // Inserts at the sorted place; nothing when a moment has that time.
  void AddMoment(int32_t time, int32_t functionId);
  void DeleteMoment(int32_t time);
  void Clear() { moments.clear(); }
};

// Appends a new empty timeline named "__newtimeline<n>"; its index, -1 when
// memory ran out.
int32_t Timeline_Add();
CTimeline* Timeline_Get(int32_t index);
// Frees the timeline and its name; false when the slot is empty.
bool Timeline_Delete(int32_t index);
// Frees every timeline, name and the table's arrays.
void Timeline_FreeAll();
