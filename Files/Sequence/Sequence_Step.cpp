#include "Files/Sequence/Sequence_Step.h"

PendingSpriteEventList g_PendingSpriteEvents;

// Rooms place no sequence elements yet and sprites hold no message tracks,
// so there are no handlers to run, playheads to move or messages to fire;
// the update already calls these at their places.
void SequenceInstance_PerformEventAll(int32_t, int32_t) {}
void SequenceInstance_StepAll() {}
void FireSpriteMessageEvents() {}
