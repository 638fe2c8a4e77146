/*
 * Implements the variables a script uses without naming an instance, as getter and setter
 * functions that share one signature: the instance, an array index, and an RValue to fill or to
 * read. A getter writes into a fresh RValue; a setter converts the script's value and stores it in
 * engine state such as CurrentEvent, the current room, FrameStats or LegacyGameValues.
 * BuiltinVariable_RegisterGlobals enters these pairs in the built-in table and first records where
 * they begin, so it has to run after the instance variables are entered. Without a current room,
 * writes to the room's size and views are dropped.
 */
#include "Files/Variable/Variable_Global.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Base/PackageState.h"
#include "Files/Base/Utf8.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Extension/Extension_Platform.h"
#include "Files/Function/Function_Time_Calendar.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/IO/IO_Main.h"
#include "Files/Networking/Networking_Wallpaper.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Stream.h"
#include "Files/Support/Support_Various.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"
#include "multiplayer/rollback_variables.h"

namespace {

// Shared by the reads of argument[i] and by the writes of argument[i] and argumentN; a read of a
// missing argumentN gives undefined instead of this error.
constexpr const char* kArgumentError = "illegal access of argument, argument is not provided to script";
// Instances that take no events: destroyed, deactivated or excluded.
constexpr uint32_t kEventSkipMask = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;

// ---- value helpers ----

using getter::Real;
using getter::Ref;
using getter::Undefined;

// Fills a fresh value: flags are cleared here and nothing the value held before is released. A
// null text becomes "", so callers can pass optional engine strings such as a room caption
// straight through.
bool String(RValue* out, const char* text) {
  out->flags = 0;
  CreateRValueString(out, text != nullptr ? text : "");
  return true;
}

// A plain real is read directly from the value; other kinds go through the general conversion.
double ToReal(const RValue* v) { return GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v); }

// Truncated toward zero; NaN and reals outside 32 bits give INT32_MIN.
int32_t Truncate(double real) {
  // The bounds lie one outside the 32-bit range on the low side because truncation moves toward
  // zero: -2147483648.9 still becomes -2147483648. The test is written as a negated "inside" check
  // so that NaN, which fails both comparisons, takes the early return instead of reaching a cast
  // that would be undefined for it.
  if (!(real > -2147483649.0 && real < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(real);
}

// Goes through a double, so fractions are cut rather than rounded: 2.9 gives 2 and -2.9 gives -2.
int32_t ToInt(const RValue* v) { return Truncate(ToReal(v)); }

// The value is truncated before the comparison, so the real threshold is 1: 0.7 becomes 0 and
// reads as false, 1.2 becomes 1 and reads as true. Negative values and NaN are false.
bool ToFlag(const RValue* v) { return ToInt(v) > 0.5; }

// Folds an index outside 0 to 7 onto view 0 instead of failing. The unsigned cast covers negatives
// with the same test: -1 becomes a huge number and gives 0, 7 stays 7, 8 gives 0.
int32_t ViewIndex(int32_t arrayIndex) { return static_cast<uint32_t>(arrayIndex) > 7u ? 0 : arrayIndex; }

// Encodes one code point; returns the bytes written (at most 4).
int EncodeUtf8(uint32_t c, char* out) {
  // Utf8PutChar moves the cursor past what it wrote, so the distance from the start of the buffer
  // is the byte count. Callers provide the terminator themselves.
  char* cursor = out;
  Utf8PutChar(&cursor, c);
  return static_cast<int>(cursor - out);
}

// Returns a pointer into the value's own string record, not a copy, so it is usable only while
// that record lives. Null stands for a value that is not a string or has no record, and callers
// must handle it.
const char* StringText(const RValue* v) {
  if (GetRValueKind(v) != VALUE_STRING || v->pRefString == nullptr) return nullptr;
  return v->pRefString->Text();
}

// Replaces a held counted string with the value's record (null for a value
// that is not a string), taking a reference to the new one first.
void KeepString(RefCountedString** held, const RValue* v) {
  RefCountedString* record = GetRValueKind(v) == VALUE_STRING ? v->pRefString : nullptr;
  if (record != nullptr) record->refCount.fetch_add(1);
  // The old string goes last. When a variable is assigned the record it already holds with a count
  // of 1, the count runs 1, 2, 1; releasing first would take it to 0 and leave the new pointer
  // dangling.
  ReleaseRefStringSafe(*held);
  *held = record;
}

// ---- script arguments ----

bool GetArgumentRelative(CInstance*, int32_t, RValue* out) { return Real(out, CurrentEvent.relative ? 1 : 0); }

// The running function's arguments (VM_CurrentArguments).
bool GetArgument(CInstance*, int32_t index, RValue* out) {
  // An index outside the running call's argument count is an error here, not a fallback to
  // argument 0 as in SetArgument.
  RValue* const args = VM_CurrentArguments();
  if (index >= 0 && index < VM_CurrentArgumentCount() && args != nullptr) {
    AssignRValue(out, &args[index]);  // out is unset: nothing to release
    return true;
  }
  // The false return tells the caller the read failed; out has not been written at this point.
  QVError("%s", kArgumentError);
  return false;
}

// Only slots below the argument count exist: a write past them is refused
// instead of landing beyond the running call's arguments.
bool SetArgument(CInstance*, int32_t index, RValue* value) {
  // Negative indices and those above 15 are redirected to slot 0 before the count is checked. With
  // two arguments, a write to index 20 lands in argument 0, a write to index 5 is an error, and
  // with no arguments even slot 0 is refused.
  const int32_t slot = static_cast<uint32_t>(index) > 15u ? 0 : index;
  RValue* const args = VM_CurrentArguments();
  if (slot >= VM_CurrentArgumentCount() || args == nullptr) {
    QVError("%s", kArgumentError);
    return false;
  }
  // The target slot already holds a live value, unlike the fresh out of the getter, so it has to
  // be overwritten through AssignRValue and not by a raw copy.
  AssignRValue(&args[slot], value);
  return true;
}

// One instantiation serves each of argument0 to argument15: N picks the argument slot, while index
// is the array index the script wrote after the name. A slot the caller did not supply reads as
// undefined, so a script can test for optional arguments without raising an error.
template <int N>
bool GetArgumentN(CInstance* self, int32_t index, RValue* out) {
  RValue* const args = VM_CurrentArguments();
  if (VM_CurrentArgumentCount() <= N || args == nullptr) return Undefined(out);
  return GetVariableArrayElement(out, &args[N], static_cast<QVObjectBase*>(self), index, false, false);
}

// Counterpart of GetArgumentN, but strict: with two arguments passed, argument1 can be written
// (count 2 is above N = 1) and argument2 is refused (2 <= 2), because no slot exists to hold the
// value.
template <int N>
bool SetArgumentN(CInstance* self, int32_t index, RValue* value) {
  RValue* const args = VM_CurrentArguments();
  if (VM_CurrentArgumentCount() <= N || args == nullptr) {
    QVError("%s", kArgumentError);
    return false;
  }
  SetVariableArrayElement(&args[N], value, static_cast<QVObjectBase*>(self), index);
  return true;
}

// Reports the count for the running call, the same bound the argument getters and setters check
// against.
bool GetArgumentCount(CInstance*, int32_t, RValue* out) { return Real(out, VM_CurrentArgumentCount()); }

// ---- constants and build information ----

bool GetDebugMode(CInstance*, int32_t, RValue* out) { return Real(out, Game_DebugMode() ? 1 : 0); }
// Built by hand because the getter helpers used here cover reals, references and undefined, not
// pointers. The -1 sets all 64 bits, which keeps this pointer distinct from pointer_null.
bool GetPointerInvalid(CInstance*, int32_t, RValue* out) {
  out->flags = 0;
  out->kind = VALUE_PTR;
  out->v64 = -1;
  return true;
}
// Kind VALUE_PTR with a zero payload, so the result is a pointer value and not the real number 0
// or undefined.
bool GetPointerNull(CInstance*, int32_t, RValue* out) {
  out->flags = 0;
  out->kind = VALUE_PTR;
  out->v64 = 0;
  return true;
}
bool GetUndefined(CInstance*, int32_t, RValue* out) { return Undefined(out); }
bool GetNaN(CInstance*, int32_t, RValue* out) { return Real(out, std::numeric_limits<double>::quiet_NaN()); }
bool GetInfinity(CInstance*, int32_t, RValue* out) { return Real(out, std::numeric_limits<double>::infinity()); }
bool GetGameId(CInstance*, int32_t, RValue* out) { return Real(out, GeneralInfo.gameId); }
bool GetGameDisplayName(CInstance*, int32_t, RValue* out) { return String(out, GeneralInfo.displayName); }
bool GetGameProjectName(CInstance*, int32_t, RValue* out) { return String(out, GeneralInfo.projectName); }

// ---- rooms and transitions ----

bool GetRoom(CInstance*, int32_t, RValue* out) { return Ref(out, RefKind::Room, CurrentEvent.room); }
// The assignment issues a room command and leaves CurrentEvent.room alone, so the getter's value
// does not change through a store in this function.
bool SetRoom(CInstance*, int32_t, RValue* value) {
  Command_RoomGoto(QVGI32(value, 0));
  return true;
}
// An empty room order gives the reference to room -1.
bool GetRoomFirst(CInstance*, int32_t, RValue* out) {
  return Ref(out, RefKind::Room, RoomOrder.count > 0 && RoomOrder.rooms != nullptr ? RoomOrder.rooms[0] : -1);
}
// Takes the entry at count - 1, which is why the count is tested first: an empty order would
// otherwise index at -1.
bool GetRoomLast(CInstance*, int32_t, RValue* out) {
  return Ref(out, RefKind::Room,
             RoomOrder.count > 0 && RoomOrder.rooms != nullptr ? RoomOrder.rooms[RoomOrder.count - 1] : -1);
}
bool GetTransitionKind(CInstance*, int32_t, RValue* out) { return Real(out, g_TransitionKind); }
// The assigned value never survives: the kind is back at 0 when the setter returns, and a message
// on the error console tells the developer so. The setter still returns true, so the script
// carries on.
bool SetTransitionKind(CInstance*, int32_t, RValue* value) {
  g_TransitionKind = Truncate(value->val);
  ErrorConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  g_TransitionKind = 0;
  return true;
}
// Transition steps have no storage behind them: reads give 0, and writes are accepted and dropped
// so that scripts which assign the variable keep running.
bool GetTransitionSteps(CInstance*, int32_t, RValue* out) { return Real(out, 0); }
bool SetTransitionSteps(CInstance*, int32_t, RValue*) { return true; }

// Without a current room the size reads as -1, a value that tells "no room" apart from an empty
// one.
bool GetRoomWidth(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_GetCurrent();
  return Real(out, room != nullptr ? room->width : -1);
}
// Truncates to a whole number and stores it as it comes; no range is enforced, and without a room
// the write is dropped but still reported as handled.
bool SetRoomWidth(CInstance*, int32_t, RValue* value) {
  if (CRoom* room = Room_GetCurrent()) room->width = ToInt(value);
  return true;
}
bool GetRoomHeight(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_GetCurrent();
  return Real(out, room != nullptr ? room->height : -1);
}
bool SetRoomHeight(CInstance*, int32_t, RValue* value) {
  if (CRoom* room = Room_GetCurrent()) room->height = ToInt(value);
  return true;
}
bool GetRoomCaption(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_GetCurrent();
  return String(out, room != nullptr ? room->caption : "");
}
// StringText gives null when the value is not a string, and that null is passed on to
// Room_SetCaption, which therefore has to accept it.
bool SetRoomCaption(CInstance*, int32_t, RValue* value) {
  Room_SetCaption(StringText(value));
  return true;
}
bool GetRoomSpeed(CInstance*, int32_t, RValue* out) { return Real(out, Timing_GetGameSpeed()); }
bool SetRoomSpeed(CInstance*, int32_t, RValue* value) {
  // The check uses the truncated value and the store uses the full one: 0.9 truncates to 0 and is
  // refused, while 1.5 passes and is stored as 1.5. NaN and values beyond 32 bits truncate to
  // INT32_MIN, so they are refused too.
  if (ToInt(value) < 1) {
    QVError("Trying to set the room speed to a value <= 0.");
    return false;
  }
  g_GameSpeed.store(ToReal(value), std::memory_order_seq_cst);
  // The speed is stored before the timing is reset so that the reset starts from the new value.
  Timing_Reset();
  return true;
}
// The result has three cases: the room's stored flag when there is a room, or -1 when there is
// none, which a script that tests for "true" should keep in mind.
bool GetRoomPersistent(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_GetCurrent();
  return Real(out, room != nullptr ? room->persistent : -1);
}
bool SetRoomPersistent(CInstance*, int32_t, RValue* value) {
  if (CRoom* room = Room_GetCurrent()) room->persistent = ToFlag(value) ? 1 : 0;
  return true;
}
// The count of the room's active list, which is also the upper bound GetInstanceId uses for its
// index.
bool GetInstanceCount(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_GetCurrent();
  return Real(out, room != nullptr ? room->activeCount : -1);
}
// Finds the instance by walking the active list from its head, so index 2 follows i_nextInRoom
// twice. The cost grows with the index, and positions shift when instances enter or leave the list
// during a loop over it. An index outside 0 to activeCount - 1, or a missing room, gives a
// reference to -4.
bool GetInstanceId(CInstance*, int32_t index, RValue* out) {
  const CRoom* room = Room_GetCurrent();
  int32_t id = -4;
  if (room != nullptr && index >= 0 && index < room->activeCount) {
    const CInstance* instance = room->activeInstances;
    // The null test guards against a list shorter than activeCount; the id then stays -4.
    for (int32_t i = 0; i < index && instance != nullptr; ++i) instance = instance->i_nextInRoom;
    if (instance != nullptr) id = instance->i_id;
  }
  return Ref(out, RefKind::Instance, id);
}

// ---- views ----

RoomView* CurrentView(int32_t arrayIndex) {
  CRoom* room = Room_GetCurrent();
  return room != nullptr ? room->views[ViewIndex(arrayIndex)] : nullptr;
}

// Field is a pointer to a RoomView member, so one body serves many view variables. The value is
// widened to double whatever the member's type, and -1 is given when there is no room or no view
// record.
template <auto Field>
bool GetViewField(CInstance*, int32_t index, RValue* out) {
  const RoomView* view = CurrentView(index);
  return Real(out, view != nullptr ? static_cast<double>(view->*Field) : -1.0);
}

// For members kept as whole numbers: 12.9 is stored as 12. The choice between this setter and
// SetViewFloat is made at registration and has to match the member.
template <auto Field>
bool SetViewInt(CInstance*, int32_t index, RValue* value) {
  if (RoomView* view = CurrentView(index)) view->*Field = ToInt(value);
  return true;
}

// For members kept as floats: the fraction is kept, but precision drops from double to float.
template <auto Field>
bool SetViewFloat(CInstance*, int32_t index, RValue* value) {
  if (RoomView* view = CurrentView(index)) view->*Field = static_cast<float>(ToReal(value));
  return true;
}

// Has its own setter because the member is a flag: the value is normalised to 0 or 1 instead of
// being stored as a number.
bool SetViewVisible(CInstance*, int32_t index, RValue* value) {
  if (RoomView* view = CurrentView(index)) view->visible = ToFlag(value) ? 1 : 0;
  return true;
}

bool GetViewEnabled(CInstance*, int32_t, RValue* out) {
  const CRoom* room = Room_GetCurrent();
  return Real(out, room != nullptr ? room->viewsEnabled : -1);
}
bool SetViewEnabled(CInstance*, int32_t, RValue* value) {
  if (CRoom* room = Room_GetCurrent()) room->viewsEnabled = ToFlag(value) ? 1 : 0;
  return true;
}
// The current view index lives in FrameStats and not in the room, so the room is looked up just to
// give -1 when there is none.
bool GetViewCurrent(CInstance*, int32_t, RValue* out) {
  return Real(out, Room_GetCurrent() != nullptr ? FrameStats.view_current : -1);
}
// Without a room (or view record) the surface reads as surface -1 and writes
// are dropped, like the other view variables.
bool GetViewSurfaceId(CInstance*, int32_t index, RValue* out) {
  const RoomView* view = CurrentView(index);
  return Ref(out, RefKind::Surface, view != nullptr ? view->surfaceId : -1);
}
bool SetViewSurfaceId(CInstance*, int32_t index, RValue* value) {
  // The value is converted before the view is looked up, so the conversion takes place even when
  // the write is then dropped.
  const int32_t surface = QVGRef(value, 0, RefKind::Surface);
  if (RoomView* view = CurrentView(index)) view->surfaceId = surface;
  return true;
}
// Falls back to 0 instead of the -1 that GetViewField would give, which is why view_camera has a
// getter of its own while sharing SetViewInt.
bool GetViewCamera(CInstance*, int32_t index, RValue* out) {
  const RoomView* view = CurrentView(index);
  return Real(out, view != nullptr ? view->cameraId : 0);
}

// ---- input ----

bool GetMousePosition(CInstance* self, bool wantY, RValue* out) {
  // Starts from the window position of mouse device 0 and converts it to the space the asking
  // instance lives in, so mouse_x can differ between two instances in the same frame.
  const int32_t mx = MouseWindowX[0];
  const int32_t my = MouseWindowY[0];
  const QVObjectBase* base = static_cast<const QVObjectBase*>(self);
  // self may be null or an object that is not an instance, so the kind is checked before i_flags
  // is read as an instance field.
  if (self != nullptr && base->m_kind == OBJECT_KIND_INSTANCE && (self->i_flags & INSTANCE_ON_LAYER_KIND4) != 0) {
    const float(&m)[4][4] = g_WindowToGUIMatrix;
    // Row-vector transform with the translation in row 3. With m[0][0] = 0.5, m[1][0] = 0 and
    // m[3][0] = 10, a window x of 100 becomes 100 * 0.5 + 10 = 60.
    const double x = mx * static_cast<double>(m[0][0]) + my * static_cast<double>(m[1][0]) + m[3][0];
    const double y = mx * static_cast<double>(m[0][1]) + my * static_cast<double>(m[1][1]) + m[3][1];
    return Real(out, wantY ? y : x);
  }
  if (Room_GetCurrent() != nullptr) {
    int32_t rx = 0;
    int32_t ry = 0;
    Window_GetDeviceMousePos(mx, my, &rx, &ry, 1);
    return Real(out, wantY ? ry : rx);
  }
  // With no room there is no view to map through, so the raw window position is given.
  return Real(out, wantY ? my : mx);
}
bool GetMouseX(CInstance* self, int32_t, RValue* out) { return GetMousePosition(self, false, out); }
bool GetMouseY(CInstance* self, int32_t, RValue* out) { return GetMousePosition(self, true, out); }

bool GetMouseButton(CInstance*, int32_t, RValue* out) { return Real(out, MouseState.button); }
bool SetMouseButton(CInstance*, int32_t, RValue* value) {
  const int32_t button = ToInt(value);
  // Values outside 1 to 5 are ignored without an error and the earlier button stays in place; that
  // includes 0, so a script cannot reset the button by assigning 0.
  if (button >= 1 && button <= 5) MouseState.button = button;
  return true;
}
bool GetMouseLastButton(CInstance*, int32_t, RValue* out) { return Real(out, MouseState.lastButton); }
bool SetMouseLastButton(CInstance*, int32_t, RValue* value) {
  const int32_t button = ToInt(value);
  if (button >= 1 && button <= 5) MouseState.lastButton = button;
  return true;
}
bool GetKeyboardKey(CInstance*, int32_t, RValue* out) { return Real(out, KeyboardState.key); }
bool SetKeyboardKey(CInstance*, int32_t, RValue* value) {
  const int32_t key = ToInt(value);
  // Keys outside 0 to 255 are ignored and the previous key is kept.
  if (key >= 0 && key <= 255) KeyboardState.key = key;
  return true;
}
bool GetKeyboardLastKey(CInstance*, int32_t, RValue* out) { return Real(out, KeyboardState.lastKey); }
bool SetKeyboardLastKey(CInstance*, int32_t, RValue* value) {
  const int32_t key = ToInt(value);
  // The last key is held twice, in lastKey and in inputLastKey, and both are written so that they
  // agree. No range check is made here, unlike for keyboard_key.
  KeyboardState.lastKey = key;
  KeyboardState.inputLastKey = key;
  KeyboardState.inputKey = 0;
  return true;
}
bool GetKeyboardLastChar(CInstance*, int32_t, RValue* out) {
  // Room for the four bytes a code point can take plus a terminator; the zero initialisation
  // supplies that terminator.
  char text[5] = {};
  EncodeUtf8(static_cast<uint32_t>(KeyboardState.lastChar), text);
  return String(out, text);
}
bool SetKeyboardLastChar(CInstance*, int32_t, RValue* value) {
  const char* text = StringText(value);
  // An empty string has no code point to take, so it leaves the last character unchanged, as does
  // a value that is not a string.
  if (text == nullptr || *text == '\0') return true;
  // Decodes just the first code point; text is a local pointer, so advancing it does not affect
  // the script's string. Assigning "éa" stores 233, the code point of "é".
  const int32_t c = static_cast<int32_t>(Utf8GetChar(&text));
  KeyboardState.lastChar = c;
  KeyboardState.inputLastChar = c;
  return true;
}
bool GetKeyboardString(CInstance*, int32_t, RValue* out) {
  // Four bytes at most per code point.
  char* text = static_cast<char*>(MemoryManager::Alloc(IO_TEXT_LENGTH * 4, __FILE__, __LINE__, true));
  // When the buffer cannot be had, the variable reads as "" and the script continues.
  if (text == nullptr) return String(out, "");
  int32_t length = 0;
  // Converts the stored code points to UTF-8, stopping at the zero terminator or at the limit.
  // Each write starts at the running byte length: "A" followed by U+20AC takes 1 + 3 bytes, so
  // length ends at 4 and the terminator goes to text[4].
  for (int32_t i = 0; i < kKeyboardStringLimit && KeyboardState.text[i] != 0; ++i)
    length += EncodeUtf8(static_cast<uint32_t>(KeyboardState.text[i]), text + length);
  text[length] = '\0';
  String(out, text);
  // The buffer is freed right after String has made the value, so the value must not refer to it.
  MemoryManager::Free(text);
  return true;
}
bool SetKeyboardString(CInstance*, int32_t, RValue* value) {
  IO_SetKeyboardString(StringText(value));
  return true;
}
bool GetCursorSprite(CInstance*, int32_t, RValue* out) { return Real(out, FrameStats.cursor_sprite); }
bool SetCursorSprite(CInstance*, int32_t, RValue* value) {
  FrameStats.cursor_sprite = ToInt(value);
  return true;
}

// ---- score, lives and health ----

// Runs the out-of-lives or out-of-health event for the room's instances.
void DispatchOtherEvent(int32_t number) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  CInstance* instance = room->activeInstances;
  while (instance != nullptr) {
    // The next link is read before the event runs, because the event's code may destroy the
    // instance or move it out of the list.
    CInstance* next = instance->i_nextInRoom;
    // An entry of the wrong kind is reported and skipped; the walk goes on with the rest of the
    // list.
    if (static_cast<QVObjectBase*>(instance)->m_kind != OBJECT_KIND_INSTANCE) {
      QVError("Attempt to dispatch event on non-instance object");
    } else if ((instance->i_flags & kEventSkipMask) == 0) {
      // An earlier event of this walk may have asked for a room change: only
      // what survives it (persistent, or off the room layers) still runs.
      const bool runs = (instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 || PendingRoomChange == kRoomChangeNone ||
                        (instance->i_flags & INSTANCE_PERSISTENT) != 0 || room->persistent != 0;
      if (runs) PerformEvent(instance, instance, instance->i_objindex, EVENT_OTHER, number);
    }
    instance = next;
  }
}

bool GetScore(CInstance*, int32_t, RValue* out) { return Real(out, LegacyGameValues.score); }
bool SetScore(CInstance*, int32_t, RValue* value) {
  LegacyGameValues.score = ToInt(value);
  return true;
}
bool GetLives(CInstance*, int32_t, RValue* out) { return Real(out, LegacyGameValues.lives); }
bool SetLives(CInstance*, int32_t, RValue* value) {
  // The event is tied to crossing zero and not to being at or below it: going from 1 to 0 raises
  // it, going from 0 to -1 does not. The new value is stored first so that the event's code reads
  // it, and nothing is raised while a room change is already pending.
  const int32_t before = LegacyGameValues.lives;
  LegacyGameValues.lives = ToInt(value);
  if (before > 0 && LegacyGameValues.lives <= 0 && PendingRoomChange == kRoomChangeNone)
    DispatchOtherEvent(EVENT_OTHER_NO_MORE_LIVES);
  return true;
}
bool GetHealth(CInstance*, int32_t, RValue* out) { return Real(out, LegacyGameValues.health); }
// Same crossing rule as for lives, but the fraction is kept: health going from 1 to 0.4 raises
// nothing, whereas lives assigned 0.4 truncates to 0 and does.
bool SetHealth(CInstance*, int32_t, RValue* value) {
  const double before = LegacyGameValues.health;
  LegacyGameValues.health = ToReal(value);
  if (before > 0 && LegacyGameValues.health <= 0 && PendingRoomChange == kRoomChangeNone)
    DispatchOtherEvent(EVENT_OTHER_NO_MORE_HEALTH);
  return true;
}
bool GetShowScore(CInstance*, int32_t, RValue* out) { return Real(out, LegacyGameValues.showScore); }
bool SetShowScore(CInstance*, int32_t, RValue* value) {
  LegacyGameValues.showScore = ToFlag(value) ? 1 : 0;
  // Records that the script has set show_score itself; the setters for lives and health keep no
  // such mark.
  LegacyGameValues.showScoreSet = 1;
  return true;
}
bool GetShowLives(CInstance*, int32_t, RValue* out) { return Real(out, LegacyGameValues.showLives); }
bool SetShowLives(CInstance*, int32_t, RValue* value) {
  LegacyGameValues.showLives = ToFlag(value) ? 1 : 0;
  return true;
}
bool GetShowHealth(CInstance*, int32_t, RValue* out) { return Real(out, LegacyGameValues.showHealth); }
bool SetShowHealth(CInstance*, int32_t, RValue* value) {
  LegacyGameValues.showHealth = ToFlag(value) ? 1 : 0;
  return true;
}

// The template argument selects which caption of LegacyGameValues is read, and the value is built
// from the held record instead of from a fresh text.
template <RefCountedString* LegacyGameValuesRecord::*Caption>
bool GetCaption(CInstance*, int32_t, RValue* out) {
  CreateRValueStringFromRecord(out, LegacyGameValues.*Caption);
  return true;
}
// A value that is not a string clears the caption; the old one is released.
template <RefCountedString* LegacyGameValuesRecord::*Caption>
bool SetCaption(CInstance*, int32_t, RValue* value) {
  KeepString(&(LegacyGameValues.*Caption), value);
  return true;
}

// ---- clocks and date ----

bool GetFps(CInstance*, int32_t, RValue* out) { return Real(out, FrameStats.fps); }
bool GetFpsReal(CInstance*, int32_t, RValue* out) { return Real(out, FrameStats.fps_real); }
bool GetCurrentTime(CInstance*, int32_t, RValue* out) {
  return Real(out, static_cast<double>(Timing_GetTime() / 1000));
}

// Field chooses the part at compile time: 0 year, 1 month, 2 day, 3 weekday, 4 hour, 5 minute, and
// 6 falls to the default case for seconds. Registration relies on this numbering.
template <int Field>
bool GetDatePart(CInstance*, int32_t, RValue* out) {
  const tm* now = Date_CurrentTm();
  // Without a calendar time the parts read as 0, including month and day, which otherwise start at
  // 1.
  if (now == nullptr) return Real(out, 0);
  int32_t part = 0;
  switch (Field) {
    // The C library counts years from 1900 and months from 0, so tm_year 100 gives 2000 and tm_mon
    // 0 gives 1. The weekday is passed on as it is, with 0 for Sunday.
    case 0: part = 1900 + now->tm_year; break;
    case 1: part = now->tm_mon + 1; break;
    case 2: part = now->tm_mday; break;
    case 3: part = now->tm_wday; break;
    case 4: part = now->tm_hour; break;
    case 5: part = now->tm_min; break;
    default: part = now->tm_sec; break;
  }
  return Real(out, part);
}

// ---- folders ----

bool GetGameSaveId(CInstance*, int32_t, RValue* out) {
  SetRValueDirectory(out, GetSavePrePend());
  return true;
}
bool GetWorkingDirectory(CInstance*, int32_t, RValue* out) {
  SetRValueDirectory(out, g_WorkingDirectory);
  return true;
}
bool GetTempDirectory(CInstance*, int32_t, RValue* out) {
  // Undefined until the temporary folder has been made, so a script can tell "not there yet" from
  // a path.
  if (!g_TempDirectoryMade) return Undefined(out);
  SetRValueDirectory(out, g_TempDirectory);
  return true;
}
// Goes through String and not SetRValueDirectory, so no separator is appended here; the text is
// given exactly as GetCacheDirectory returns it.
bool GetCacheDirectoryVariable(CInstance*, int32_t, RValue* out) {
  const char* folder = GetCacheDirectory();
  return folder != nullptr ? String(out, folder) : Undefined(out);
}
bool GetProgramDirectory(CInstance*, int32_t, RValue* out) {
  const char* program = GetProgramPath();
  // GetFilePathPart hands over a buffer that this function owns. It is freed after the value has
  // been made from it, and a null result gives "".
  char* folder = GetFilePathPart(program != nullptr ? program : "", true);
  SetRValueDirectory(out, folder != nullptr ? folder : "");
  if (folder != nullptr) MemoryManager::Free(folder);
  return true;
}

// ---- events, errors and handles ----

bool GetEventType(CInstance*, int32_t, RValue* out) { return Real(out, CurrentEvent.type); }
bool GetEventNumber(CInstance*, int32_t, RValue* out) { return Real(out, CurrentEvent.number); }
bool GetEventObject(CInstance*, int32_t, RValue* out) { return Ref(out, RefKind::Object, CurrentEvent.object); }
bool GetEventAction(CInstance*, int32_t, RValue* out) { return Real(out, CurrentEvent.action); }
bool GetErrorOccurred(CInstance*, int32_t, RValue* out) { return Real(out, g_ErrorOccurred ? 1 : 0); }
bool SetErrorOccurred(CInstance*, int32_t, RValue* value) {
  // Compares the real itself without truncating, so 0.5 counts as true here, while ToFlag would
  // make it false.
  g_ErrorOccurred = value->val >= 0.5;
  return true;
}
// Before any error text is stored it reads "".
bool GetErrorLast(CInstance*, int32_t, RValue* out) {
  CreateRValueStringFromRecord(out, g_ErrorLast);
  return true;
}
bool SetErrorLast(CInstance*, int32_t, RValue* value) {
  KeepString(&g_ErrorLast, value);
  return true;
}
bool GetApplicationSurface(CInstance*, int32_t, RValue* out) {
  return Ref(out, RefKind::Surface, ApplicationSurfaceId);
}
// Given as a 64-bit integer value and not as a real, unlike the other numeric variables in this
// part.
bool GetFontTexturePageSize(CInstance*, int32_t, RValue* out) {
  out->flags = 0;
  out->kind = VALUE_INT64;
  out->v64 = FontTexturePageSize;
  return true;
}
bool SetFontTexturePageSize(CInstance*, int32_t, RValue* value) {
  FontTexturePageSize = QVGI32(value, 0);
  return true;
}
// Hands out the shared bus object itself, so changes a script makes through it reach the main bus.
// Before the bus exists the variable is undefined.
bool GetAudioBusMain(CInstance*, int32_t, RValue* out) {
  if (g_MainAudioBus == nullptr) return Undefined(out);
  out->flags = 0;
  out->kind = VALUE_OBJECT;
  out->pObj = g_MainAudioBus;
  return true;
}

// Leaving out the setter registers the variable with a null setter, which is how variables without
// write access are marked in the list below.
void Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter = nullptr) {
  BuiltinVariable_Add(name, getter, setter);
}

// The comma fold expands left to right, so argument0 to argument15 are registered in numeric
// order. N indexes the name table and picks the template instantiation at once, so the sequence
// must not be longer than the 16 names.
template <int... N>
void AddArguments(std::integer_sequence<int, N...>) {
  static const char* const kNames[] = {
      "argument0", "argument1", "argument2",  "argument3",  "argument4",  "argument5",  "argument6",  "argument7",
      "argument8", "argument9", "argument10", "argument11", "argument12", "argument13", "argument14", "argument15"};
  (Add(kNames[N], GetArgumentN<N>, SetArgumentN<N>), ...);
}

}  // namespace

void SetRValueDirectory(RValue* v, const char* folder) {
  if (folder == nullptr) folder = "";
  const size_t length = strlen(folder);
  if (length == 0 || folder[length - 1] == '/' || folder[length - 1] == '\\') {
    String(v, folder);
    return;
  }
  // Two extra bytes: one for the separator and one for the terminator. A folder of 7 characters
  // takes 9 bytes, with "\" at index 7 and zero at index 8.
  char* text = static_cast<char*>(MemoryManager::Alloc(length + 2, __FILE__, __LINE__, true));
  if (text == nullptr) {
    // If memory runs out the folder is still given, just without the trailing separator.
    String(v, folder);
    return;
  }
  memcpy(text, folder, length);
  text[length] = '\\';
  text[length + 1] = '\0';
  String(v, text);
  MemoryManager::Free(text);
}

void InitWorkingDirectory(const char* packagePath) {
  const char* path = packagePath != nullptr ? packagePath : "";
  const char* cut = strrchr(path, '/');
  // The backslash is tried only when the path has no "/" at all, so "a/b\c.win" is cut after "a/".
  if (cut == nullptr) cut = strrchr(path, '\\');
  // The + 1 keeps the separator: in "data/game.win" it sits at index 4, so length is 5 and the
  // folder is "data/". With no separator length is 0 and the folder becomes "".
  const size_t length = cut != nullptr ? static_cast<size_t>(cut - path) + 1 : 0;
  char* folder = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
  // On a failed allocation the earlier working directory stays in force and nothing is printed.
  if (folder == nullptr) return;
  memcpy(folder, path, length);
  folder[length] = '\0';
  SetWorkingDirectory(folder);
  MemoryManager::Free(folder);
  const char* line = "#########################################################################\n";
  DebugConsole->Output("%s", line);
  DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingDirectory);
  DebugConsole->Output("%s", line);
}

void BuiltinVariable_RegisterGlobals() {
  // Has to come before the first Add: it stores the table size at that moment, which is the id of
  // the first global variable. With the 93 instance variables entered first, that id is 93.
  g_BuiltinVariableFirstGlobal = g_BuiltinVariableCount;
  Add("argument_relative", GetArgumentRelative);
  Add("argument", GetArgument, SetArgument);
  AddArguments(std::make_integer_sequence<int, 16>{});
  Add("argument_count", GetArgumentCount);
  Add("debug_mode", GetDebugMode);
  Add("pointer_invalid", GetPointerInvalid);
  Add("pointer_null", GetPointerNull);
  Add("undefined", GetUndefined);
  Add("NaN", GetNaN);
  Add("infinity", GetInfinity);
  Add("room", GetRoom, SetRoom);
  Add("room_first", GetRoomFirst);
  Add("room_last", GetRoomLast);
  Add("transition_kind", GetTransitionKind, SetTransitionKind);
  Add("transition_steps", GetTransitionSteps, SetTransitionSteps);
  Add("score", GetScore, SetScore);
  Add("lives", GetLives, SetLives);
  Add("health", GetHealth, SetHealth);
  Add("game_id", GetGameId);
  Add("game_display_name", GetGameDisplayName);
  Add("game_project_name", GetGameProjectName);
  Add("game_save_id", GetGameSaveId);
  Add("working_directory", GetWorkingDirectory);
  Add("temp_directory", GetTempDirectory);
  Add("cache_directory", GetCacheDirectoryVariable);
  Add("program_directory", GetProgramDirectory);
  Add("instance_count", GetInstanceCount);
  Add("instance_id", GetInstanceId);
  Add("room_width", GetRoomWidth, SetRoomWidth);
  Add("room_height", GetRoomHeight, SetRoomHeight);
  Add("room_caption", GetRoomCaption, SetRoomCaption);
  Add("room_speed", GetRoomSpeed, SetRoomSpeed);
  Add("room_persistent", GetRoomPersistent, SetRoomPersistent);
  Add("view_enabled", GetViewEnabled, SetViewEnabled);
  Add("view_current", GetViewCurrent);
  // From here the member pointer is given twice, once for reading and once for writing; both must
  // name the same RoomView member, and the setter template must suit its type.
  Add("view_visible", GetViewField<&RoomView::visible>, SetViewVisible);
  Add("view_xview", GetViewField<&RoomView::viewX>, SetViewFloat<&RoomView::viewX>);
  Add("view_yview", GetViewField<&RoomView::viewY>, SetViewFloat<&RoomView::viewY>);
  Add("view_wview", GetViewField<&RoomView::viewWidth>, SetViewFloat<&RoomView::viewWidth>);
  Add("view_hview", GetViewField<&RoomView::viewHeight>, SetViewFloat<&RoomView::viewHeight>);
  Add("view_xport", GetViewField<&RoomView::portX>, SetViewInt<&RoomView::portX>);
  Add("view_yport", GetViewField<&RoomView::portY>, SetViewInt<&RoomView::portY>);
  Add("view_wport", GetViewField<&RoomView::portWidth>, SetViewInt<&RoomView::portWidth>);
  Add("view_hport", GetViewField<&RoomView::portHeight>, SetViewInt<&RoomView::portHeight>);
  Add("view_angle", GetViewField<&RoomView::angle>, SetViewFloat<&RoomView::angle>);
  Add("view_hborder", GetViewField<&RoomView::hborder>, SetViewInt<&RoomView::hborder>);
  Add("view_vborder", GetViewField<&RoomView::vborder>, SetViewInt<&RoomView::vborder>);
  Add("view_hspeed", GetViewField<&RoomView::hspeed>, SetViewInt<&RoomView::hspeed>);
  Add("view_vspeed", GetViewField<&RoomView::vspeed>, SetViewInt<&RoomView::vspeed>);
  Add("view_object", GetViewField<&RoomView::followObject>, SetViewInt<&RoomView::followObject>);
  Add("view_surface_id", GetViewSurfaceId, SetViewSurfaceId);
  Add("view_camera", GetViewCamera, SetViewInt<&RoomView::cameraId>);
  Add("mouse_x", GetMouseX);
  Add("mouse_y", GetMouseY);
  Add("mouse_button", GetMouseButton, SetMouseButton);
  Add("mouse_lastbutton", GetMouseLastButton, SetMouseLastButton);
  Add("keyboard_key", GetKeyboardKey, SetKeyboardKey);
  Add("keyboard_lastkey", GetKeyboardLastKey, SetKeyboardLastKey);
  Add("keyboard_lastchar", GetKeyboardLastChar, SetKeyboardLastChar);
  Add("keyboard_string", GetKeyboardString, SetKeyboardString);
  Add("cursor_sprite", GetCursorSprite, SetCursorSprite);
  Add("show_score", GetShowScore, SetShowScore);
  Add("show_lives", GetShowLives, SetShowLives);
  Add("show_health", GetShowHealth, SetShowHealth);
  Add("caption_score", GetCaption<&LegacyGameValuesRecord::captionScore>,
      SetCaption<&LegacyGameValuesRecord::captionScore>);
  Add("caption_lives", GetCaption<&LegacyGameValuesRecord::captionLives>,
      SetCaption<&LegacyGameValuesRecord::captionLives>);
  Add("caption_health", GetCaption<&LegacyGameValuesRecord::captionHealth>,
      SetCaption<&LegacyGameValuesRecord::captionHealth>);
  Add("fps", GetFps);
  Add("fps_real", GetFpsReal);
  Add("current_time", GetCurrentTime);
  // The numbers 0 to 6 are the cases of GetDatePart, so a change in its switch has to be repeated
  // here.
  Add("current_year", GetDatePart<0>);
  Add("current_month", GetDatePart<1>);
  Add("current_day", GetDatePart<2>);
  Add("current_weekday", GetDatePart<3>);
  Add("current_hour", GetDatePart<4>);
  Add("current_minute", GetDatePart<5>);
  Add("current_second", GetDatePart<6>);
  Add("event_type", GetEventType);
  Add("event_number", GetEventNumber);
  Add("event_object", GetEventObject);
  Add("event_action", GetEventAction);
  Add("error_occurred", GetErrorOccurred, SetErrorOccurred);
  Add("error_last", GetErrorLast, SetErrorLast);
  Add("application_surface", GetApplicationSurface);
  Add("font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize);
  Add("audio_bus_main", GetAudioBusMain);
  // These registrars run last, so the ids of the variables entered above do not depend on how many
  // they add.
  Platform_RegisterVariables();
  Rollback_RegisterVariables();
  Wallpaper_RegisterVariables();
}
