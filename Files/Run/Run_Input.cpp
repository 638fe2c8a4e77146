#include "Files/Run/Run_Input.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_FrameProfiler.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/IO_DebugInput.h"
#include "Files/IO/IO_Gamepad.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/IO/IO_Record.h"
#include "Host/Window/Window.h"
#include "Host/Window/WindowInput.h"

MouseLockState g_MouseLock;

namespace {

constexpr int32_t kRecordDevices = 10;
constexpr int32_t kMouseLockSettleSteps = 10;
constexpr int32_t kShift = 0x10, kLeftShift = 0xA0, kRightShift = 0xA1;
constexpr uint32_t kMousePointerHeld = 0x80000002u;
constexpr uint64_t kFacilityPads = 1u << 2;
bool s_FirstCall = true;
bool (*s_LiveKeyHeld)(int32_t virtualKey) = host::window::IsKeyHeld;
uint32_t s_VirtualKeyMask = 0;  // bit j: a touch lies inside virtual key j

// Little-endian cursor over a record.
struct Writer {
  uint8_t* p;
  void I32(int32_t v) {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }
  void Bytes(const uint8_t* b, size_t n) {
    if (b != nullptr) std::memcpy(p, b, n);
    else std::memset(p, 0, n);
    p += n;
  }
};
struct Reader {
  const uint8_t* p;
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
    return static_cast<int32_t>(v);
  }
  void Bytes(uint8_t* b, size_t n) {
    if (b != nullptr) std::memcpy(b, p, n);
    p += n;
  }
};

static_assert(IO_BUTTON_DEVICE_COUNT == kRecordDevices, "the record holds every button device");
constexpr size_t kMouseBlock = kRecordDevices * IO_MOUSE_BUTTON_COUNT;

void ClearStepEdges() {
  std::memset(KeyboardState.pressed, 0, sizeof KeyboardState.pressed);
  std::memset(KeyboardState.released, 0, sizeof KeyboardState.released);
  std::memset(MouseState.pressed, 0, sizeof MouseState.pressed);
  std::memset(MouseState.released, 0, sizeof MouseState.released);
  MouseState.wheelUp = MouseState.wheelDown = 0;
}

// The first step starts the raw side from the step side.
void LoadRawFromStep() {
  KeyboardStateRecord& k = KeyboardState;
  k.inputLastChar = k.lastChar;
  k.inputLastKey = k.lastKey;
  k.inputKey = k.key;
  std::memcpy(k.inputText, k.text, sizeof k.text);
  int32_t n = 0;
  while (n < IO_TEXT_LENGTH - 1 && k.text[n] != 0) ++n;
  k.inputTextLength = n;
  std::memcpy(RawInput.down, k.down, sizeof k.down);
  std::memcpy(RawInput.released, k.released, sizeof k.released);
  std::memcpy(RawInput.pressed, k.pressed, sizeof k.pressed);
  RawInput.button = MouseState.button;
  RawInput.lastButton = MouseState.lastButton;
  std::memcpy(RawInput.mouseDown, MouseState.down, sizeof RawInput.mouseDown);
  std::memcpy(RawInput.mouseReleased, MouseState.released, sizeof RawInput.mouseReleased);
  std::memcpy(RawInput.mousePressed, MouseState.pressed, sizeof RawInput.mousePressed);
}

void CopyRawToStep() {
  KeyboardStateRecord& k = KeyboardState;
  k.lastChar = k.inputLastChar;
  std::memcpy(k.text, k.inputText, sizeof k.text);
  k.lastKey = k.inputLastKey;
  k.key = k.inputKey;
  std::memcpy(k.down, RawInput.down, sizeof k.down);
  for (int32_t i = 0; i < IO_KEY_COUNT; ++i) {
    if (RawInput.pressed[i] != 0) k.pressed[i] = 1;
    if (RawInput.released[i] != 0) k.released[i] = 1;
  }
  MouseStateRecord& m = MouseState;
  m.button = RawInput.button;
  m.lastButton = RawInput.lastButton;
  std::memcpy(m.down, RawInput.mouseDown, sizeof RawInput.mouseDown);
  m.wheelUp = RawInput.wheelUp ? 1 : 0;
  m.wheelDown = RawInput.wheelDown ? 1 : 0;
  m.wheelDelta = RawInput.wheelDelta;
  m.wheelSecond = RawInput.wheelSecond;
  host::window::CursorScreenPosition(&m.screenX, &m.screenY);
  MouseWindowX[0] = RawInput.mouseX;
  MouseWindowY[0] = RawInput.mouseY;
}

// The side Shift keys follow the live key state; the shared Shift key
// follows the messages.
void DeriveShiftKeys() {
  for (int32_t key : {kLeftShift, kRightShift}) {
    const bool held = s_LiveKeyHeld != nullptr && s_LiveKeyHeld(key);
    const bool wasDown = KeyboardState.down[key] != 0;
    if (held && RawInput.down[kShift] != 0) {
      RawInput.down[key] = 1;
      RawInput.released[key] = 0;
      RawInput.pressed[key] = wasDown ? 0 : 1;
    } else {
      RawInput.down[key] = 0;
      RawInput.pressed[key] = 0;
      RawInput.released[key] = held != wasDown ? 1 : 0;
    }
  }
}

// The mouse's button edges go to the touch device its pointer entry holds:
// the held left button's entry, else device 0 unless another pointer has it.
void MouseAsTouchDevice() {
  int32_t device = -1;
  for (int32_t i = 0; i < kTouchDeviceCount && device < 0; ++i) {
    TouchPointerSlot& p = g_TouchPointers[i];
    if ((p.state & kTouchPointerInUse) == 0 || p.id != 0) continue;
    p.state = kMousePointerHeld;
    p.x = RawInput.mouseX;
    p.y = RawInput.mouseY;
    device = i;
  }
  if (device < 0) {
    const TouchPointerSlot& first = g_TouchPointers[0];
    if ((first.state & kTouchPointerInUse) != 0 && first.id != 0) return;
    device = 0;
  }
  g_TouchDevices[device].x = RawInput.mouseX;
  g_TouchDevices[device].y = RawInput.mouseY;
  const int32_t base = device * IO_MOUSE_BUTTON_COUNT;
  for (int32_t b = 0; b < IO_MOUSE_BUTTON_COUNT; ++b) {
    if (RawInput.mousePressed[b] != 0) MouseState.pressed[base + b] = 1;
    if (RawInput.mouseReleased[b] != 0) MouseState.released[base + b] = 1;
  }
}

// Each touch device's down word as the first button of that device; a
// release with bit 29 set does not show.
void TouchDevicesToButtons() {
  MouseStateRecord& m = MouseState;
  for (int32_t d = 0; d < kTouchDeviceCount; ++d) {
    TouchDevice& t = g_TouchDevices[d];
    const uint32_t w = t.down, p = t.previous;
    const int32_t first = d * IO_MOUSE_BUTTON_COUNT;
    if ((w & kTouchDeviceDown) != 0) {
      m.down[first] = 1;
      if (((w ^ p) & kTouchDeviceDown) != 0) m.pressed[first] = 1;
    } else {
      m.down[first] = 0;
      if (((p ^ w) & (kTouchDeviceNoRelease | kTouchDeviceDown)) == kTouchDeviceDown) m.released[first] = 1;
    }
    t.down = w & ~kTouchDeviceNoRelease;
    t.previous = t.down;
  }
}

// The system pads, while the game may use them and has the focus. Pads are
// looked for every such step: the platform tells of new ones through the
// controller service, not through window messages.
void PollGamepads() {
  if ((GeneralInfo.facilityMask & kFacilityPads) == 0 || !host::window::IsActive()) return;
  XInput_Rescan();
  XInput_PollPads();
}

// Touches inside virtual keys press their keys or device 0's buttons.
void VirtualKeysToInput() {
  const float* m = VirtualKeyMatrix;
  uint32_t mask = 0;
  const size_t keys = VirtualKeyTable.size() < 32 ? VirtualKeyTable.size() : 32;
  for (TouchPointerSlot& p : g_TouchPointerSnapshot) {
    if ((p.state & kTouchPointerInUse) == 0) continue;
    const auto x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    const float vx = x * m[0] + y * m[4] + m[12], vy = x * m[1] + y * m[5] + m[13];
    for (size_t j = 0; j < keys; ++j) {
      const VirtualKeyRecord& k = VirtualKeyTable[j];
      if ((k.flags & kVirtualKeyInUse) != 0 && vx >= static_cast<float>(k.left) && vx < static_cast<float>(k.right) &&
          vy >= static_cast<float>(k.top) && vy < static_cast<float>(k.bottom))
        mask |= 1u << j;
    }
    p.state = 0;
  }
  const uint32_t changed = mask ^ s_VirtualKeyMask;
  for (size_t j = 0; j < keys; ++j) {
    const VirtualKeyRecord& k = VirtualKeyTable[j];
    if ((k.flags & kVirtualKeyInUse) == 0) continue;
    const uint32_t bit = 1u << j;
    const bool in = (mask & bit) != 0, edge = (changed & bit) != 0;
    if (k.key > 0 && k.key < IO_KEY_COUNT) {
      if (in) {
        KeyboardState.down[k.key] = 1;
        if (edge) KeyboardState.pressed[k.key] = 1;
      } else if (edge) {
        KeyboardState.down[k.key] = 0;
        KeyboardState.released[k.key] = 1;
      }
    } else if (k.key == 0 && k.button >= 1 && k.button <= IO_MOUSE_BUTTON_COUNT) {
      const int32_t b = k.button - 1;
      if (in) {
        MouseState.down[b] = 1;
        if (edge) MouseState.pressed[b] = 1;
      } else if (edge) {
        MouseState.released[b] = 1;
      }
    }
  }
  s_VirtualKeyMask = mask;
}

void ClearRawEdges() {
  std::memset(RawInput.mousePressed, 0, sizeof RawInput.mousePressed);
  std::memset(RawInput.mouseReleased, 0, sizeof RawInput.mouseReleased);
  std::memset(RawInput.pressed, 0, sizeof RawInput.pressed);
  std::memset(RawInput.released, 0, sizeof RawInput.released);
  RawInput.wheelUp = RawInput.wheelDown = false;
  RawInput.wheelDelta = RawInput.wheelSecond = 0.0f;
}

void TrackMouseLock() {
  MouseLockState& lock = g_MouseLock;
  const int32_t x = MouseWindowX[0], y = MouseWindowY[0];
  if (lock.locked) {
    int32_t w = 0, h = 0;
    host::window::GetClientSize(&w, &h);
    if (lock.settle > 0) {
      --lock.settle;
      lock.deltaX = lock.deltaY = 0;
    } else {
      lock.deltaX = x - w / 2;
      lock.deltaY = y - h / 2;
    }
    host::window::WarpMouse(w / 2, h / 2);
  } else {
    lock.deltaX = x - lock.previousX;
    lock.deltaY = y - lock.previousY;
  }
  lock.previousX = x;
  lock.previousY = y;
}

// True while playing back: live input is not used, also after the last
// record (the steps then keep the last played state with cleared edges). A
// short record at the end is not applied.
bool PlaybackStep() {
  InputRecordState& file = g_InputRecord;
  if (!file.playback || file.file == nullptr) return false;
  uint8_t record[kInputRecordSize];
  if (fread(record, 1, sizeof record, file.file) == sizeof record) InputRecord_Read(record);
  return true;
}

void RecordStep() {
  InputRecordState& file = g_InputRecord;
  if (!file.recording || file.file == nullptr) return;
  uint8_t record[kInputRecordSize];
  InputRecord_Write(record);
  if (fwrite(record, 1, sizeof record, file.file) != sizeof record) {
    ErrorConsole->Output("Unable to write the input recording file, recording stopped\n");
    file.recording = false;
    return;
  }
  fflush(file.file);
}


}  // namespace

void IO_SetMouseLocked(bool locked) {
  if (locked && !g_MouseLock.locked) g_MouseLock.settle = kMouseLockSettleSteps;
  g_MouseLock.locked = locked;
}

void UpdateIO_SetLiveKeyReader(bool (*held)(int32_t virtualKey)) {
  s_LiveKeyHeld = held != nullptr ? held : host::window::IsKeyHeld;
}

void UpdateIO_Reset() {
  s_FirstCall = true;
  s_VirtualKeyMask = 0;
  g_MouseLock = MouseLockState{};
  g_PauseEventThisFrame = false;
}

void UpdateIO() {
  FrameProfilerSection section(0xFF00FF00, "IO&Pellum");
  ClearStepEdges();
  if (!PlaybackStep()) {
    if (s_FirstCall) LoadRawFromStep();
    s_FirstCall = false;
    DeriveShiftKeys();
    CopyRawToStep();
    MouseAsTouchDevice();
    TouchDevicesToButtons();
    ClearRawEdges();
    TrackMouseLock();
    PollGamepads();
    VirtualKeysToInput();
  }
  DebugInput_Step();
  RecordStep();
  Pellum_UpdatePauseEvent();
}

void InputRecord_Write(uint8_t* out) {
  const KeyboardStateRecord& k = KeyboardState;
  const MouseStateRecord& m = MouseState;
  Writer w{out};
  w.I32(k.lastChar);
  for (int32_t i = 0; i < IO_TEXT_LENGTH; ++i) w.I32(k.text[i]);
  w.I32(k.lastKey);
  w.I32(k.key);
  w.Bytes(k.down, IO_KEY_COUNT);
  w.Bytes(k.released, IO_KEY_COUNT);
  w.Bytes(k.pressed, IO_KEY_COUNT);
  w.I32(m.lastButton);
  for (int32_t d = 1; d < kRecordDevices; ++d) w.I32(0);
  w.I32(m.button);
  for (int32_t d = 1; d < kRecordDevices; ++d) w.I32(0);
  w.Bytes(m.down, kMouseBlock);
  w.Bytes(m.released, kMouseBlock);
  w.Bytes(m.pressed, kMouseBlock);
  const uint8_t wheelUp = m.wheelUp, wheelDown = m.wheelDown;
  w.Bytes(&wheelUp, 1);
  w.Bytes(nullptr, kRecordDevices - 1);
  w.Bytes(&wheelDown, 1);
  w.Bytes(nullptr, kRecordDevices - 1);
  w.I32(m.screenX);
  w.I32(m.screenY);
  w.I32(MouseWindowX[0]);
  w.I32(MouseWindowY[0]);
}

void InputRecord_Read(const uint8_t* in) {
  KeyboardStateRecord& k = KeyboardState;
  MouseStateRecord& m = MouseState;
  Reader r{in};
  k.lastChar = r.I32();
  for (int32_t i = 0; i < IO_TEXT_LENGTH; ++i) k.text[i] = r.I32();
  k.text[IO_TEXT_LENGTH - 1] = 0;  // a broken file cannot leave the string open
  k.lastKey = r.I32();
  k.key = r.I32();
  r.Bytes(k.down, IO_KEY_COUNT);
  r.Bytes(k.released, IO_KEY_COUNT);
  r.Bytes(k.pressed, IO_KEY_COUNT);
  m.lastButton = r.I32();
  for (int32_t d = 1; d < kRecordDevices; ++d) r.I32();
  m.button = r.I32();
  for (int32_t d = 1; d < kRecordDevices; ++d) r.I32();
  r.Bytes(m.down, kMouseBlock);
  r.Bytes(m.released, kMouseBlock);
  r.Bytes(m.pressed, kMouseBlock);
  uint8_t wheel[kRecordDevices];
  r.Bytes(wheel, kRecordDevices);
  m.wheelUp = wheel[0] != 0;
  r.Bytes(wheel, kRecordDevices);
  m.wheelDown = wheel[0] != 0;
  m.screenX = r.I32();
  m.screenY = r.I32();
  MouseWindowX[0] = r.I32();
  MouseWindowY[0] = r.I32();
}
