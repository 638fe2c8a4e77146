#pragma once
// The per-step work of the running room's sequence elements: their step and
// asynchronous handlers, their playheads, and the message keyframes passed by
// sprites whose frames are a sequence.
#include <cstdint>
#include <vector>

// Runs the matching handler of every sequence instance of the running room:
// type 3 subtypes 0, 1, 2 (step, begin step, end step), type 7 subtype 75
// (the asynchronous System event); other pairs do nothing.
void SequenceInstance_PerformEventAll(int32_t type, int32_t subtype);
// Advances every sequence element of the running room by one step.
void SequenceInstance_StepAll();

struct PendingSpriteEvent {
  const void* keyframe;  // the message keyframe passed
  int32_t elementId;
};
struct PendingSpriteEventList {
  std::vector<PendingSpriteEvent> entries;
  int32_t count = 0;
};
extern PendingSpriteEventList g_PendingSpriteEvents;

// Fires the pending list's messages; the caller then sets its count to 0.
void FireSpriteMessageEvents();
