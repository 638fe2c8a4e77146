#pragma once
// Sequence events: the event methods a sequence holds (run with the playing
// instance as self), the message keyframes a head crosses (broadcast to the
// room's sequence instances and to every object instance with a Broadcast
// Message event) and the moments (a method run with the instance as self).
// Main thread only.
#include <cstdint>

#include "Platform/MemoryManager.h"

class CSequence;
class SequenceInstance;
class SequenceKeyframeBase;

// A list whose array is kept from frame to frame: count resets, the
// capacity only grows (doubling, 0 to 1). Walkers read count and entries
// again for every entry, since a fired event may append.
template <typename T>
struct PendingEventList {
  T* entries = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  bool Append(const T& entry) {
    if (count == capacity) {
      const int32_t grown = capacity == 0 ? 1 : capacity * 2;
      void* mem = MemoryManager::Realloc(entries, sizeof(T) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
      if (mem == nullptr) return false;
      entries = static_cast<T*>(mem);
      capacity = grown;
    }
    entries[count++] = entry;
    return true;
  }
  void Free() {
    MemoryManager::Free(entries);
    entries = nullptr;
    count = capacity = 0;
  }
};

struct PendingMessageEvent {
  SequenceKeyframeBase* keyframe;
  int32_t elementId;
};
struct PendingMoment {
  SequenceKeyframeBase* keyframe;
  SequenceInstance* instance;
};
using PendingMessageList = PendingEventList<PendingMessageEvent>;
using PendingMomentList = PendingEventList<PendingMoment>;

extern PendingMessageList g_PendingMessageEvents;
extern PendingMessageList g_PendingSpriteEvents;
extern PendingMomentList g_PendingMoments;

bool PendingMessageList_Append(SequenceKeyframeBase* keyframe, int32_t elementId);
bool PendingSpriteMessageList_Append(SequenceKeyframeBase* keyframe, int32_t elementId);
bool PendingMomentList_Append(SequenceKeyframeBase* keyframe, SequenceInstance* instance);

// Runs the event method of (type, number) on every playing instance of the
// running room: (3, 0) step, (3, 1) begin step, (3, 2) end step, (7, 75)
// the asynchronous System event, (7, 76) a broadcast; other pairs nothing.
void SequenceInstance_PerformEventAll(int32_t type, int32_t number);

// The step's collection of one instance's crossed message keys and moments.
void SequenceInstance_CollectEvents(SequenceInstance* instance, int32_t elementId, double gameSpeed);
// A sprite's sequence's crossed message keys, for the sprite broadcast.
void CollectSpriteMessageEvents(const CSequence* sequence, int32_t id, double gameSpeed, double speedScale,
                                double direction, double lastHead, double head);

// Broadcast every pending message; the count is read again after each.
void FireSequenceMessageEvents();
void FireSpriteMessageEvents();
void FireMomentEvents();
// The three lists' arrays freed (a new game, tests).
void SequenceEvents_Reset();
