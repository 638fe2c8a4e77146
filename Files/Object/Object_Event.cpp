/*
 * Finds an object's event code and runs it on an instance, with CurrentEvent describing the event
 * meanwhile. Apart from direct PerformEvent calls, instance events pass the filter in Dispatches,
 * then a lookup or an event found earlier, and end in RunFoundEvent, which guards context and
 * depth. RunInstanceEvent and its variants catch script exceptions and report them, while
 * PerformEvent and PerformObjectEvent let them travel outward. A runner set through
 * Event_SetRunner replaces the lookup and the code. Key and event names for messages are made here
 * too.
 */
#include "Files/Object/Object_Event.h"

#include <cstdio>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"

namespace {

struct KeyName {
  int32_t code;
  const char* name;
};

// Virtual-key codes of the keys that have a name of their own.
constexpr KeyName kKeyNames[] = {
    {0, "<no key>"},     {1, "<any key>"},    {8, "<Backspace>"},  {9, "<Tab>"},        {13, "<Enter>"},
    {16, "<Shift>"},     {17, "<Ctrl>"},      {18, "<Alt>"},       {19, "<Pause>"},     {20, "<Caps Lock>"},
    {27, "<Escape>"},    {32, "<Space>"},     {33, "<Page Up>"},   {34, "<Page Down>"}, {35, "<End>"},
    {36, "<Home>"},      {37, "<Left>"},      {38, "<Up>"},        {39, "<Right>"},     {40, "<Down>"},
    {45, "<Insert>"},    {46, "<Delete>"},    {96, "<Keypad 0>"},  {97, "<Keypad 1>"},  {98, "<Keypad 2>"},
    {99, "<Keypad 3>"},  {100, "<Keypad 4>"}, {101, "<Keypad 5>"}, {102, "<Keypad 6>"}, {103, "<Keypad 7>"},
    {104, "<Keypad 8>"}, {105, "<Keypad 9>"}, {106, "<Keypad *>"}, {107, "<Keypad +>"}, {109, "<Keypad ->"},
    {110, "<Keypad .>"}, {111, "<Keypad />"}, {112, "<F1>"},       {113, "<F2>"},       {114, "<F3>"},
    {115, "<F4>"},       {116, "<F5>"},       {117, "<F6>"},       {118, "<F7>"},       {119, "<F8>"},
    {120, "<F9>"},       {121, "<F10>"},      {122, "<F11>"},      {123, "<F12>"},
};

// "0-key" .. "9-key" then "A-key" .. "Z-key", laid out so the text for a code
// can be returned without a shared buffer.
struct CharKeyNames {
  // Six bytes a row: five characters such as "7-key" and the terminator.
  char text[36][6];
  constexpr CharKeyNames() : text{} {
    for (int i = 0; i < 36; ++i) {
      // Rows 0 to 9 are the digits and rows 10 to 35 the letters, so row 12 starts with 'A' + 2 =
      // 'C'. KeyCodeToName indexes by the same layout.
      text[i][0] = static_cast<char>(i < 10 ? '0' + i : 'A' + (i - 10));
      text[i][1] = '-';
      text[i][2] = 'k';
      text[i][3] = 'e';
      text[i][4] = 'y';
      text[i][5] = '\0';
    }
  }
};
constexpr CharKeyNames kCharKeyNames;

}  // namespace

// The returned text is constant and stays valid across calls, unlike that of Event_GetKeyName.
// Code 67 ('C') picks row 10 + 67 - 65 = 12.
const char* KeyCodeToName(int32_t keyCode) {
  if (keyCode >= '0' && keyCode <= '9') return kCharKeyNames.text[keyCode - '0'];
  if (keyCode >= 'A' && keyCode <= 'Z') return kCharKeyNames.text[10 + keyCode - 'A'];
  for (const KeyName& k : kKeyNames)
    if (k.code == keyCode) return k.name;
  return "<unknown>";
}

// The spellings differ from KeyCodeToName and the two are not interchangeable: code 96 is
// "Keypad-0" here and "<Keypad 0>" there, and codes 19 and 20 are unknown here.
const char* Event_GetKeyName(int32_t keyCode) {
  // Shared by all calls that format a name, so a result must be used or copied before the next
  // call.
  static char buffer[64];
  switch (keyCode) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
  }
  if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z'))
    snprintf(buffer, sizeof buffer, "%c-key", static_cast<char>(keyCode));
  else if (keyCode >= 96 && keyCode <= 105) snprintf(buffer, sizeof buffer, "Keypad-%d", keyCode - 96);
  else if (keyCode >= 112 && keyCode <= 123) snprintf(buffer, sizeof buffer, "F%d", keyCode - 111);
  else return "<unknown>";
  return buffer;
}

// Reads CurrentEvent, so it names the event running at the time of the call. The text lives in a
// static buffer that the next call overwrites.
const char* Event_GetName() {
  static char buffer[kEventLabelSize];
  const char* prefix = nullptr;
  switch (CurrentEvent.type) {
    case EVENT_KEYBOARD: prefix = "Keyboard Event for "; break;
    case EVENT_KEYPRESS: prefix = "Key Press Event for "; break;
    case EVENT_KEYRELEASE: prefix = "Key Release Event for "; break;
    default: return Error_EventLabel(CurrentEvent.type, CurrentEvent.number, buffer);
  }
  // The key's name sits in a buffer of its own, so source and target do not overlap. A key press
  // of code 65 reads "Key Press Event for A-key Key".
  snprintf(buffer, sizeof buffer, "%s%s%s", prefix, Event_GetKeyName(CurrentEvent.number), " Key");
  return buffer;
}

namespace {

// Null means that events are looked up and their code executed; otherwise this function is called
// in place of both.
EventRunner g_EventRunner = nullptr;

// Puts the context and the depth back however the event ends: a script
// exception caught further out must not leave the depth raised.
class EventScope {
 public:
  // The old depth is stored before the increment and later assigned back, not decremented:
  // entering at 3 runs at 4 and leaves 3, whatever happened in between.
  EventScope() : saved_(CurrentEvent), depth_(EventRecursionDepth) { ++EventRecursionDepth; }
  ~EventScope() {
    CurrentEvent = saved_;
    EventRecursionDepth = depth_;
  }
  // A copy would restore the same context a second time, at the wrong moment.
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  const CurrentEventRecord saved_;
  const int32_t depth_;
};

// Create, destroy, alarm, other and pre-create: what survives a room change.
constexpr uint32_t kRoomChangeEvents = 0x4087;

}  // namespace

void Event_SetRunner(EventRunner runner) { g_EventRunner = runner; }
bool Event_HasRunner() { return g_EventRunner != nullptr; }

// `owner` may be null. Otherwise it is set even when nothing is found, to the object asked for,
// and on success to the object recorded in the event.
CEvent* Object_FindEvent(int32_t objectIndex, int32_t type, int32_t number, int32_t* owner) {
  if (owner != nullptr) *owner = objectIndex;
  const CObjectType* object = Object_FindByIndex(objectIndex);
  CEvent* event = object != nullptr ? object->GetEvent(type, number) : nullptr;
  if (event != nullptr && owner != nullptr) *owner = event->owner;
  return event;
}

namespace {

// RunEventCode, inline where a pass runs an event on every instance: event
// code nearly always ends with a plain value, which needs no release.
[[gnu::always_inline]] inline void RunEventCodeInline(const CEvent* event, CInstance* self, CInstance* other) {
  // The flag is cleared so that the code starts without it, then put back for the caller. If the
  // code throws, this restore is skipped and the surrounding scope's copy of CurrentEvent brings
  // it back.
  const uint8_t relative = CurrentEvent.relative;
  CurrentEvent.relative = 0;
  if (event != nullptr && event->code != nullptr) {
    RValue result{};
    Code_Execute(self, other, event->code, &result);
    FreeRValueIfHeld(&result);
  }
  CurrentEvent.relative = relative;
}

}  // namespace

void RunEventCode(const CEvent* event, CInstance* self, CInstance* other) { RunEventCodeInline(event, self, other); }

namespace {

// An event whose code only calls a builtin, as RunEventCode runs it.
void RunEventCall(const CEvent* event, int32_t builtin, CInstance* self, CInstance* other) {
  const uint8_t relative = CurrentEvent.relative;
  CurrentEvent.relative = 0;
  const bool called = Code_CallSoleBuiltin(self, other, builtin);
  // Must come before the fallback: RunEventCode saves the flag itself and would otherwise save and
  // restore the 0 set above.
  CurrentEvent.relative = relative;
  if (!called) RunEventCode(event, self, other);
}

// The found event (or the stand-in runner's) in its own event context;
// builtin >= 0: the event's code only calls that builtin.
[[gnu::always_inline]] inline void RunFoundEvent(CInstance* self, CInstance* other, const CEvent* event, int32_t owner,
                                                int32_t objectIndex, int32_t type, int32_t number,
                                                int32_t builtin = -1) {
  // Opened before the depth check, so the early return also gives the raised depth back.
  EventScope scope;
  if (EventRecursionDepth > kEventRecursionLimit) {
    QVError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
    return;
  }
  CurrentEvent.type = type;
  CurrentEvent.number = number;
  // This is the object whose event is running, not necessarily the instance's own. event_inherited
  // climbs from here, which lets a chain of parents move up one step at a time.
  CurrentEvent.object = owner;
  CurrentEvent.action = 0;
  // The runner gets the object index asked for and goes before the builtin shortcut.
  if (g_EventRunner != nullptr) g_EventRunner(self, other, objectIndex, type, number);
  else if (builtin >= 0) RunEventCall(event, builtin, self, other);
  else RunEventCodeInline(event, self, other);
}

// The dispatch filter of PerformObjectEvent.
inline bool Dispatches(CInstance* instance, int32_t type) {
  // Its instance fields do not exist: reported, and nothing runs on it.
  if (static_cast<QVObjectBase*>(instance)->m_kind != OBJECT_KIND_INSTANCE) {
    QVError("Attempt to dispatch event on non-instance object");
    return false;
  }
  const CRoom* room = Room_GetCurrent();
  if (room == nullptr) return false;
  // Clean-up ignores a pending room change, but needs a live instance and no error raised so far.
  if (type == EVENT_CLEAN_UP) return !g_ErrorFlag && (instance->i_flags & INSTANCE_ALIVE) != 0;
  if ((instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 || PendingRoomChange == kRoomChangeNone) return true;
  // During a room change an instance goes on only if it, or the whole current room, is persistent.
  const bool survives = (instance->i_flags & INSTANCE_PERSISTENT) != 0 || room->persistent != 0;
  // The range is checked first because shifting by a negative count is undefined. 0x4087 has bits
  // 0, 1, 2, 7 and 14 set: type 7 shifts it to 0x81, whose low bit lets the event run, while type
  // 3 gives 0x810 and is refused.
  return survives && type >= 0 && type <= EVENT_PRE_CREATE && ((kRoomChangeEvents >> type) & 1) != 0;
}

}  // namespace

// Applies no dispatch filter. An object without the event returns before any scope opens, so
// CurrentEvent is left alone; with a runner set, the runner is called whether or not the event
// exists.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
  int32_t owner = objectIndex;
  const CEvent* event = nullptr;
  if (g_EventRunner == nullptr) {
    event = Object_FindEvent(objectIndex, type, number, &owner);
    if (event == nullptr) return;
  }
  RunFoundEvent(self, other, event, owner, objectIndex, type, number);
}

// True means that the filter let the event through, not that the object had code for it.
bool PerformObjectEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t number) {
  if (instance == nullptr) return false;
  const bool dispatch = Dispatches(instance, type);
  if (dispatch) PerformEvent(instance, other, objectIndex, type, number);
  return dispatch;
}

bool RunInstanceEvent(CInstance* instance, CInstance* other, int32_t type, int32_t number) {
  if (instance == nullptr) return false;
  try {
    return PerformObjectEvent(instance, other, instance->i_objindex, type, number);
  } catch (const QVKRLException& e) {
    ReportUnhandledException(&e.value);
  }
}

// `event` must be the result of a lookup on objectIndex, which spares a second one here. It may be
// null, and then only the filter's answer is returned.
bool RunFoundInstanceEvent(CInstance* instance, const CEvent* event, int32_t objectIndex, int32_t type,
                           int32_t number) {
  // The stand-in runner and an instance of another object take the lookup.
  if (g_EventRunner != nullptr || instance == nullptr || instance->i_objindex != objectIndex)
    return RunInstanceEvent(instance, instance, type, number);
  try {
    if (!Dispatches(instance, type)) return false;
    if (event != nullptr) RunFoundEvent(instance, instance, event, event->owner, objectIndex, type, number);
    return true;
  } catch (const QVKRLException& e) {
    ReportUnhandledException(&e.value);
  }
}

// There is no objectIndex to compare, so the event has to belong to the instance's present object.
// With a null instance the -1 is a mere filler, as the callee turns to RunInstanceEvent, which
// returns false.
bool RunFoundInstanceEventCall(CInstance* instance, const CEvent* event, int32_t type, int32_t number, int32_t builtin) {
  if (g_EventRunner != nullptr || instance == nullptr || event == nullptr)
    return RunFoundInstanceEvent(instance, event, instance != nullptr ? instance->i_objindex : -1, type, number);
  try {
    if (!Dispatches(instance, type)) return false;
    RunFoundEvent(instance, instance, event, event->owner, instance->i_objindex, type, number, builtin);
    return true;
  } catch (const QVKRLException& e) {
    ReportUnhandledException(&e.value);
  }
}

// Unlike RunInstanceEvent, this returns false when the object has no such event, provided no
// runner is set.
bool RunInstanceEventIfAny(CInstance* instance, int32_t type, int32_t number) {
  if (instance == nullptr) return false;
  if (g_EventRunner != nullptr) return RunInstanceEvent(instance, instance, type, number);
  const CObjectType* object = Object_FindByIndex(instance->i_objindex);
  const CEvent* event = object != nullptr ? object->GetEvent(type, number) : nullptr;
  return event != nullptr && RunFoundInstanceEvent(instance, event, instance->i_objindex, type, number);
}

void RunEventOnAllInstances(int32_t type, int32_t number) {
  const CRoom* room = Room_GetCurrent();
  // Checked once, before the pass. If an event asks for a room change midway, the loop carries on
  // and Dispatches decides for each remaining instance.
  if (room == nullptr || PendingRoomChange != kRoomChangeNone) return;
  const int64_t stamp = EventPass_Begin();
  const VMStackHold stack;
  for (CInstance* instance = room->activeInstances; instance != nullptr;) {
    // Read before the event runs, because its code may take the instance out of the room's list.
    CInstance* next = instance->i_nextInRoom;
    // Each event is a native entry into script code, as in RunInstanceEvent:
    // an error nobody catches is reported there.
    if (EventPass_Takes(instance, stamp)) {
      try {
        PerformObjectEvent(instance, instance, instance->i_objindex, type, number);
      } catch (const QVKRLException& e) {
        ReportUnhandledException(&e.value);
      }
    }
    instance = next;
  }
}

void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t time, uintptr_t entry) {
  if (PendingRoomChange != kRoomChangeNone || entry == 0) return;
  const CurrentEventRecord saved = CurrentEvent;
  CurrentEvent.object = timelineIndex;
  CurrentEvent.type = EVENT_TIMELINE;
  CurrentEvent.number = time;
  // Restores on every way out, a script exception included. It only refers to `saved`, which is
  // declared earlier and therefore outlives it.
  struct Restore {
    const CurrentEventRecord& saved;
    ~Restore() { CurrentEvent = saved; }
  } restore{saved};
  // The low bit tells the two kinds of entry apart. An odd entry is a script id shifted left by
  // one, so 11 means id 5; an even one is a CEvent pointer, which works because such an object
  // never sits at an odd address.
  if ((entry & 1) != 0) {
    int32_t id = static_cast<int32_t>(entry >> 1);
    // Ids below the base are moved up to it, while ids already in the script range are used
    // unchanged.
    if (id < FUNCTION_ID_SCRIPT_BASE) id += FUNCTION_ID_SCRIPT_BASE;
    RValue result{};
    Script_Perform(id, self, other, 0, &result, nullptr);
    FreeRValue(&result);
  } else {
    RunEventCode(reinterpret_cast<const CEvent*>(entry), self, other);
  }
}

namespace {

void F_EventInherited(RValue*, CInstance* self, CInstance* other, int32_t, RValue*) {
  // Starts from the object of the running event, not from self's object. Starting from self would
  // find the same parent again at each level and a chain of inherited calls would not climb.
  const CObjectType* object = Object_FindByIndex(CurrentEvent.object);
  if (object == nullptr) {
    QVError("Attempt to dispatch event on non-instance object");
    return;
  }
  // The index counts only when a parent object is linked; otherwise -1 is passed on.
  const int32_t parent = object->m_parent != nullptr ? object->m_parentIndex : -1;
  // Type and number are passed by value, so they survive the nested event overwriting
  // CurrentEvent, and its scope brings this event's context back afterwards.
  PerformObjectEvent(self, other, parent, CurrentEvent.type, CurrentEvent.number);
}

}  // namespace

void Event_RegisterFunctions() { Function_Add("event_inherited", F_EventInherited, 0); }
