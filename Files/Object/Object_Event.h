#pragma once
// What the event dispatcher is running right now, and the names of the keys
// that keyboard events are labelled with.
#include <cstdint>

// Event types as the dispatcher numbers them; the negative ones and the
// timeline value are pseudo-events for code that runs outside object events.
enum EventType : int32_t {
  EVENT_SHADER_COMPILE = -1,
  EVENT_ROOM_CREATION = -2,
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_PRE_CREATE = 14,
  EVENT_TIMELINE = 100000,
};

struct CurrentEventRecord {
  int32_t type = EVENT_CREATE;
  // Alarm number, key code, mouse or other subtype, or the timeline moment.
  int32_t number = 0;
  // The object whose event runs; the timeline index for timeline moments.
  int32_t object = -1;
  int32_t room = -1;
  int32_t action = 0;
  uint8_t relative = 0;
};

// Counts the event passes: an instance made after a pass began is skipped by it.
extern int64_t EventPassCounter;

// Written by the event dispatcher, read by error reports and the event_*
// built-in variables.
extern CurrentEventRecord CurrentEvent;

// "<no key>", "<any key>", "<Backspace>" ..., "A-key" for letters and digits,
// "<unknown>" for anything else. Never null; the text is static.
const char* KeyCodeToName(int32_t keyCode);

class CInstance;
// Runs one event of an object for an instance; installed by the object
// subsystem once events are loaded.
using EventRunner = void (*)(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
void Event_SetRunner(EventRunner runner);

// Runs that event of the instance's object with self and other, recording it
// as the current event for its duration. A nesting deeper than
// kEventNestingLimit is refused, so events that trigger each other cannot
// exhaust the native stack.
constexpr int32_t kEventNestingLimit = 256;
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number);
