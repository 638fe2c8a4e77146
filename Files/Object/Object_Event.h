#pragma once
// What the event dispatcher is running right now, and the names of the keys
// that keyboard events are labelled with.
#include <cstdint>

#include "Files/Base/EventNumbers.h"
#include "Files/Object/Object_State.h"

const char* KeyCodeToName(int32_t keyCode);

// Names for reports and the debugger: of the current event (into one
// 512-byte buffer) and of a key code (into one 64-byte buffer). Each text
// stays valid until the next call of the same function; main thread only.
const char* Event_GetName();
const char* Event_GetKeyName(int32_t keyCode);

class CInstance;
struct CEvent;

// More open PerformEvent calls than this are refused.
constexpr int32_t kEventRecursionLimit = 32;

// Stands in for the lookup and the run of PerformEvent, for tests of event
// sources that have no objects with code; null restores the lookup.
using EventRunner = void (*)(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
void Event_SetRunner(EventRunner runner);
// True while a stand-in takes the events.
bool Event_HasRunner();

// Runs the event (type, number) of the object's map on self with other;
// nothing when the object or the event is missing. The current event names
// the object that defines the event while it runs.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// PerformEvent behind the dispatch filter (no room, clean-up without a
// dispatched create or after an error, a pending room change); false when
// filtered out.
bool PerformObjectEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
// PerformObjectEvent with the instance's own object; a script exception that
// leaves the event goes to the unhandled-exception handler.
bool RunInstanceEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number);
// RunInstanceEvent (the instance its own other) for a caller that found the
// event of the instance's object, objectIndex, already (null: none); an
// instance of another object, or the stand-in runner, takes the lookup.
bool RunFoundInstanceEvent(CInstance* instance, const CEvent* event, int32_t objectIndex, int32_t type, int32_t number);
// The same for an event whose code only calls builtin `builtin`
// (Code_SoleBuiltinCall), which is called without entering the interpreter
// where that cannot be told apart (Code_CallSoleBuiltin).
bool RunFoundInstanceEventCall(CInstance* instance, const CEvent* event, int32_t type, int32_t number, int32_t builtin);
// RunInstanceEvent (the instance its own other) for an event few objects
// have: when the instance's object has none, nothing is filtered or
// reported and the answer is false.
bool RunInstanceEventIfAny(CInstance* instance, int32_t type, int32_t number);
// The event on every live instance of the current room, each its own other.
void RunEventOnAllInstances(int32_t type, int32_t number);
// Runs one event record's code.
void RunEventCode(const CEvent* event, CInstance* self, CInstance* other);
// The record PerformEvent would run; owner is the object index, then the
// defining object's index when found.
CEvent* Object_FindEvent(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner);
// Runs one timeline moment entry in event context: an entry with its low bit
// set names a script (entry >> 1), otherwise it points at a holder whose
// first field is the code.
void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t time, uintptr_t entry);
// Registers event_inherited.
void Event_RegisterFunctions();
