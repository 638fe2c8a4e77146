/*
 * Script functions for the keyboard, the mouse devices and the virtual keys. Simulated key presses
 * go to the window's input handler and are noted in s_RunnerPressed, so that
 * DeviceInput_ReleasePressedKeys can let go of those still down. Position queries read
 * g_TouchDevices and map the raw coordinates through the room views or the GUI matrix. Virtual
 * keys are records in VirtualKeyTable, which scripts name by a handle one above the index. The
 * platform rows are handed out through kRows; the handlers outside the unnamed namespace are
 * registered by name.
 */
#include "Files/Run/Run_DeviceInput.h"

#include <cmath>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Window.h"
#include "Files/Run/Run_WindowProc.h"
#include "Host/Window/WindowInput.h"

namespace {

// The accepted range of simulated keys. s_RunnerPressed has 255 slots, 0 to 254, so a key that
// passes the range test indexes it directly; slot 0 stays unused.
constexpr int32_t kFirstKey = 1, kLastKey = 254;
bool s_RunnerPressed[kLastKey + 1] = {};
// Remembers the last show or hide call; the platform is not asked.
bool s_VirtualKeyboardShown = false;

void SendKey(host::window::InputKind kind, int32_t key) {
  host::window::InputEvent e;
  e.kind = kind;
  e.virtualKey = key;
  RunnerWindowInput(e);
}

// Device numbers come straight from scripts, so this test has to precede every index into
// g_TouchDevices.
bool IsDevice(int32_t device) { return device >= 0 && device < kTouchDeviceCount; }

// The record a handle names (1 to the table's count), or null after the report.
VirtualKeyRecord* HandleRecord(RValue* args) {
  const int32_t handle = QVGI32(args, 0);
  // With 128 records, handle 1 is index 0 and handle 128 is index 127. 0 is refused, and so is -1,
  // the failure result of virtual_key_add.
  if (handle < 1 || handle > static_cast<int32_t>(VirtualKeyTable.size())) {
    QVError("Illegal virtual key handle");
    return nullptr;
  }
  return &VirtualKeyTable[static_cast<size_t>(handle - 1)];
}

void F_DeviceMouseCheckButton(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  SetRValueReal(r, IO_MouseButtonDown(QVGI32(a, 0), QVGI32(a, 1)));
}
void F_DeviceMouseCheckButtonPressed(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  SetRValueReal(r, IO_MouseButtonPressed(QVGI32(a, 0), QVGI32(a, 1)));
}
void F_DeviceMouseCheckButtonReleased(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  SetRValueReal(r, IO_MouseButtonReleased(QVGI32(a, 0), QVGI32(a, 1)));
}

// The device's position in the room through the views; the raw position
// while no room is current.
double RoomPosition(RValue* args, bool vertical) {
  const int32_t device = QVGI32(args, 0);
  if (!IsDevice(device)) return 0.0;
  const TouchDevice& d = g_TouchDevices[device];
  if (Room_GetCurrent() == nullptr) return vertical ? d.y : d.x;
  int32_t x = 0, y = 0;
  Window_GetDeviceMousePos(d.x, d.y, &x, &y, 1);
  return vertical ? y : x;
}
void F_DeviceMouseX(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { SetRValueReal(r, RoomPosition(a, false)); }
void F_DeviceMouseY(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { SetRValueReal(r, RoomPosition(a, true)); }

void F_DeviceMouseRawX(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t device = QVGI32(a, 0);
  SetRValueReal(r, IsDevice(device) ? g_TouchDevices[device].x : 0.0);
}
void F_DeviceMouseRawY(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t device = QVGI32(a, 0);
  SetRValueReal(r, IsDevice(device) ? g_TouchDevices[device].y : 0.0);
}

// Through the window-to-GUI matrix, in single precision; other devices
// leave the result undefined.
void GuiPosition(RValue* r, RValue* a, bool vertical) {
  const int32_t device = QVGI32(a, 0);
  if (!IsDevice(device)) return;
  const float* m = VirtualKeyMatrix;
  const auto x = static_cast<float>(g_TouchDevices[device].x), y = static_cast<float>(g_TouchDevices[device].y);
  // The matrix holds its translation in elements 12 and 13; z counts as 0 and there is no division
  // by w. With m[0] = 0.5, m[4] = 0 and m[12] = 10, x = 101 gives 60.5, which floor turns into 60.
  // Negative results round down as well: -0.5 becomes -1.
  const float v = vertical ? x * m[1] + y * m[5] + m[13] : x * m[0] + y * m[4] + m[12];
  SetRValueReal(r, std::floor(v));
}
void F_DeviceMouseXToGui(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { GuiPosition(r, a, false); }
void F_DeviceMouseYToGui(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { GuiPosition(r, a, true); }

// The first record not in use, from the start; -1 when all 128 are.
void F_VirtualKeyAdd(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // The failure result goes in first, so the early return for a full table needs nothing more.
  SetRValueReal(r, -1.0);
  size_t index = 0;
  while (index < VirtualKeyTable.size() && VirtualKeyTable[index].flags != 0) ++index;
  if (index >= VirtualKeyTable.size()) return;
  const int32_t x = QVGI32(a, 0), y = QVGI32(a, 1), width = QVGI32(a, 2), height = QVGI32(a, 3);
  VirtualKeyRecord& k = VirtualKeyTable[index];
  // Deleting a key only zeroes its flags, so the fields of the slot's last user are wiped here.
  k = VirtualKeyRecord{};
  k.left = x;
  k.top = y;
  // Sums past the 32-bit range wrap as the record's words would.
  k.right = static_cast<int32_t>(int64_t{x} + width);
  k.bottom = static_cast<int32_t>(int64_t{y} + height);
  k.key = QVGI32(a, 4);
  k.index = static_cast<int16_t>(index);
  k.width = width;
  k.height = height;
  // Non-zero flags are what reserve the slot: the search above takes the first record whose flags
  // are 0.
  k.flags = kVirtualKeyInUse;
  SetRValueReal(r, static_cast<double>(index + 1));
}
void F_VirtualKeyDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  // Zero flags free the record, so a later virtual_key_add can give out the same handle for
  // another key.
  if (VirtualKeyRecord* k = HandleRecord(a)) k->flags = 0;
}
void F_VirtualKeyShow(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  if (VirtualKeyRecord* k = HandleRecord(a)) k->flags |= kVirtualKeyShown;
}
void F_VirtualKeyHide(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  // The complement is computed as an int; the cast brings the mask back to 16 bits. The other
  // flags stay, so a hidden key keeps its slot.
  if (VirtualKeyRecord* k = HandleRecord(a)) k->flags &= static_cast<uint16_t>(~kVirtualKeyShown);
}

// The number in each row matches the arguments its handler reads, so the two have to change
// together.
constexpr FunctionEntry kRows[] = {
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyDelete, 1},
    {"virtual_key_show", F_VirtualKeyShow, 1},
    {"virtual_key_hide", F_VirtualKeyHide, 1},
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2},
    {"device_mouse_x", F_DeviceMouseX, 1},
    {"device_mouse_y", F_DeviceMouseY, 1},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1},
};

}  // namespace

void F_KeyboardGetNumlock(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(r, host::window::NumLockOn() ? 1.0 : 0.0);
}
void F_KeyboardSetNumlock(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const bool on = QVGB(a, 0);
  // Set only when the state differs, so asking for the present state does nothing.
  if (host::window::NumLockOn() != on) host::window::SetNumLock(on);
}

// The key goes through the window's own input handling, as a typed one would.
void F_KeyboardKeyPress(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t key = QVGI32(a, 0);
  // Keys outside 1 to 254 are ignored without a report, which also keeps the index below in range.
  if (key < kFirstKey || key > kLastKey) return;
  SendKey(host::window::InputKind::KeyDown, key);
  s_RunnerPressed[key] = true;
}
void F_KeyboardKeyRelease(RValue*, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t key = QVGI32(a, 0);
  if (key < kFirstKey || key > kLastKey) return;
  // The key-up is sent even if no press was simulated, so a script can send one for a key the
  // player is holding.
  SendKey(host::window::InputKind::KeyUp, key);
  s_RunnerPressed[key] = false;
}

// The keyboard as it is now, not as this step's messages left it.
void F_KeyboardCheckDirect(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  const int32_t key = QVGI32(a, 0);
  bool held = false;
  // Key 1 asks for any key: codes 8 to 254 are tried until one is held, and codes below 8 do not
  // count.
  if (key == 1) {
    for (int32_t k = 8; k <= kLastKey && !held; ++k) held = host::window::IsKeyHeld(k);
  } else {
    held = host::window::IsKeyHeld(key);
  }
  SetRValueReal(r, held ? 1.0 : 0.0);
}

void F_MouseCheckButton(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  // The plain mouse functions are the device tests fixed to device 0, so both families agree for
  // that device.
  SetRValueReal(r, IO_MouseButtonDown(0, QVGI32(a, 0)));
}
void F_MouseCheckButtonPressed(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  SetRValueReal(r, IO_MouseButtonPressed(0, QVGI32(a, 0)));
}
void F_MouseCheckButtonReleased(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
  SetRValueReal(r, IO_MouseButtonReleased(0, QVGI32(a, 0)));
}

void F_KeyboardVirtualShow(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  host::window::StartTextInput();
  s_VirtualKeyboardShown = true;
}
void F_KeyboardVirtualHide(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
  host::window::StopTextInput();
  s_VirtualKeyboardShown = false;
}
void F_KeyboardVirtualStatus(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueBool(r, s_VirtualKeyboardShown);
}
// The height is reported as 0 whether or not the keyboard is shown.
void F_KeyboardVirtualHeight(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(r, 0.0); }

std::span<const FunctionEntry> DeviceInput_PlatformRows() { return kRows; }

void DeviceInput_ReleasePressedKeys() {
  for (int32_t key = kFirstKey; key <= kLastKey; ++key) {
    // Only keys still marked get a key-up, and the mark is cleared after it, so a second call
    // sends none.
    if (!s_RunnerPressed[key]) continue;
    SendKey(host::window::InputKind::KeyUp, key);
    s_RunnerPressed[key] = false;
  }
  s_VirtualKeyboardShown = false;
}
