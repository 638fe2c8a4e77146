#pragma once
// Time sources: a tree under two roots, one counting game time and one real
// time. The frame loop advances both roots once per frame by the elapsed
// microseconds; a source passes the time on to its children. The
// time-source and call-later builtins hang their sources under the roots.
// Main thread only.
#include <cstdint>

class TimeSource {
 public:
  TimeSource() = default;
  virtual ~TimeSource();
  TimeSource(const TimeSource&) = delete;
  TimeSource& operator=(const TimeSource&) = delete;

  // Takes the time that passed and hands it to the children.
  virtual void Advance(int64_t microseconds);
  // The child is owned from then on and freed with this source.
  void AddChild(TimeSource* child);
  int32_t ChildCount() const { return childCount_; }
  int64_t Elapsed() const { return elapsed_; }

 private:
  int64_t elapsed_ = 0;
  TimeSource** children_ = nullptr;
  int32_t childCount_ = 0;
  int32_t childCapacity_ = 0;
};

enum TimeSourceRoot : int32_t { kTimeSourceGame = 0, kTimeSourceReal = 1 };

struct TimeSourceManager {
  TimeSource* roots[2] = {nullptr, nullptr};
};
extern TimeSourceManager* g_TimeSourceManager;  // null outside a run

// Early initialisation makes the manager and its roots (a manager left from
// before is deleted first); shutdown deletes them.
void TimeSourceManager_Create();
void TimeSourceManager_Delete();
// Advances both roots; nothing without a manager.
void TimeSources_Advance(int64_t microseconds);
