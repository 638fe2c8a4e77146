/*
 * Keeps the moments of each timeline sorted by time, and the timelines in a table of two parallel
 * arrays, one for names and one for objects. An index is valid below the shared count, and a
 * deleted timeline leaves null in both arrays, so other indices never shift. Lookups go through
 * Timeline_Get, which turns a bad index or an empty slot into null.
 */
#include "Files/Object/Object_Timeline.h"

#include <algorithm>
#include <cstdio>

#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

void CTimeline::AddMoment(int32_t time, int32_t functionId) {
  // Finds the first moment not earlier than time, which keeps the list sorted: 30 added to 10, 20,
  // 40 goes in before 40. A time already present keeps its first function.
  auto at = std::lower_bound(moments.begin(), moments.end(), time,
                             [](const TimelineMoment& m, int32_t t) { return m.time < t; });
  if (at != moments.end() && at->time == time) return;
  moments.insert(at, TimelineMoment{time, nullptr, functionId});
}

void CTimeline::DeleteMoment(int32_t time) {
  auto at = std::find_if(moments.begin(), moments.end(), [time](const TimelineMoment& m) { return m.time == time; });
  if (at != moments.end()) moments.erase(at);
}

int32_t Timeline_Add() {
  TimelineTableRecord& t = TimelineTable;
  const int32_t n = t.count;
  char text[32];
  snprintf(text, sizeof text, "__newtimeline%d", n);
  char* name = MemoryManager::StrDup(text);
  auto* names = static_cast<const char**>(
      MemoryManager::Realloc(t.names, sizeof(char*) * static_cast<uint64_t>(n + 1), __FILE__, __LINE__, false));
  if (name == nullptr || names == nullptr) {
    MemoryManager::Free(name);
    return -1;
  }
  // Stored at once, since growing may have released the old block. If the next allocation fails,
  // the unchanged count still hides the extra slot.
  t.names = names;
  auto* timelines = static_cast<CTimeline**>(
      MemoryManager::Realloc(t.timelines, sizeof(CTimeline*) * static_cast<uint64_t>(n + 1), __FILE__, __LINE__, false));
  if (timelines == nullptr) {
    MemoryManager::Free(name);
    return -1;
  }
  t.timelines = timelines;
  t.names[n] = name;
  t.timelines[n] = new CTimeline();
  t.count = n + 1;
  return n;
}

CTimeline* Timeline_Get(int32_t index) {
  if (index < 0 || index >= TimelineTable.count || TimelineTable.timelines == nullptr) return nullptr;
  return TimelineTable.timelines[index];
}

// The emptied slot is not used again, as Timeline_Add appends at the count.
bool Timeline_Delete(int32_t index) {
  CTimeline* timeline = Timeline_Get(index);
  if (timeline == nullptr) return false;
  delete timeline;
  TimelineTable.timelines[index] = nullptr;
  MemoryManager::Free(const_cast<char*>(TimelineTable.names[index]));
  TimelineTable.names[index] = nullptr;
  return true;
}

void Timeline_FreeAll() {
  TimelineTableRecord& t = TimelineTable;
  for (int32_t i = 0; i < t.count; ++i) {
    // Slots emptied by Timeline_Delete hold null, which delete ignores.
    if (t.timelines != nullptr) delete t.timelines[i];
    if (t.names != nullptr) MemoryManager::Free(const_cast<char*>(t.names[i]));
  }
  MemoryManager::Free(t.timelines);
  MemoryManager::Free(t.names);
  t = TimelineTableRecord{};
}
