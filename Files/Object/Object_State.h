#pragma once
// The object area's process-wide scalars in one record; the rest of the
// engine uses the names below, which refer to its members. Object_ResetState
// also empties the area's tables and lists.
#include <cstdint>

struct CurrentEventRecord {
  int32_t type = 0;
  // Alarm number, key code, mouse or other subtype, or the timeline moment.
  int32_t number = 0;
  // The object whose event runs; the timeline index for timeline moments.
  int32_t object = -1;
  int32_t room = -1;
  int32_t action = 0;
  uint8_t relative = 0;
  // The layer whose hook or script runs (-1 none).
  int32_t layer = -1;
};

// Raised by every activation change: the cached instance lists are stale.
struct InstanceListsChangedRecord {
  bool active = false;
  bool inactive = false;
};

struct ObjectAreaState {
  CurrentEventRecord currentEvent;
  int32_t eventRecursionDepth = 0;  // open PerformEvent calls
  int64_t eventPassCounter = 0;  // an instance made after a pass began is skipped by it
  InstanceListsChangedRecord listsChanged;
  uint32_t spriteMarker = 0;  // bit 31 of an object's sprite word, for the information overlay
  bool anyObjectManaged = false;
};
extern ObjectAreaState g_ObjectState;

// Written by the event dispatcher, read by error reports and the event_*
// built-in variables.
inline CurrentEventRecord& CurrentEvent = g_ObjectState.currentEvent;
inline int32_t& EventRecursionDepth = g_ObjectState.eventRecursionDepth;
inline int64_t& EventPassCounter = g_ObjectState.eventPassCounter;
inline InstanceListsChangedRecord& InstanceListsChanged = g_ObjectState.listsChanged;
inline uint32_t& g_ObjectSpriteMarker = g_ObjectState.spriteMarker;
inline bool& g_AnyObjectManaged = g_ObjectState.anyObjectManaged;

// Frees the object table and empties the instance-id map, the instance
// array, the activation set and the changed-instance list; the record takes
// its start-up values.
void Object_ResetState();
