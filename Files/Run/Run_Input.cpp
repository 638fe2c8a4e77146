#include "Files/Run/Run_Input.h"

#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_FrameProfiler.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/IO/IO_Record.h"
#include "Host/Window/Window.h"

MouseLockState g_MouseLock;
bool g_PauseEventThisFrame = false;

namespace {

constexpr int32_t kRecordDevices = 10;
constexpr int32_t kMouseLockSettleSteps = 10;
bool s_FirstCall = true;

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

// Device 0's five buttons within the ten devices' block of 50 bytes.
void WriteMouseBlock(Writer& w, const uint8_t* device0) {
  w.Bytes(device0, IO_MOUSE_BUTTON_COUNT);
  w.Bytes(nullptr, (kRecordDevices - 1) * IO_MOUSE_BUTTON_COUNT);
}
void ReadMouseBlock(Reader& r, uint8_t* device0) {
  r.Bytes(device0, IO_MOUSE_BUTTON_COUNT);
  r.Bytes(nullptr, (kRecordDevices - 1) * IO_MOUSE_BUTTON_COUNT);
}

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
  std::memcpy(RawInput.mouseDown, MouseState.down, sizeof MouseState.down);
  std::memcpy(RawInput.mouseReleased, MouseState.released, sizeof MouseState.released);
  std::memcpy(RawInput.mousePressed, MouseState.pressed, sizeof MouseState.pressed);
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
  std::memcpy(m.down, RawInput.mouseDown, sizeof m.down);
  for (int32_t b = 0; b < IO_MOUSE_BUTTON_COUNT; ++b) {
    if (RawInput.mousePressed[b] != 0) m.pressed[b] = 1;
    if (RawInput.mouseReleased[b] != 0) m.released[b] = 1;
  }
  m.wheelUp = RawInput.wheelUp ? 1 : 0;
  m.wheelDown = RawInput.wheelDown ? 1 : 0;
  m.wheelDelta = RawInput.wheelDelta;
  m.wheelSecond = RawInput.wheelSecond;
  host::window::CursorScreenPosition(&m.screenX, &m.screenY);
  MouseWindowX[0] = RawInput.mouseX;
  MouseWindowY[0] = RawInput.mouseY;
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

void PauseEvent() {
  if (RawInput.deactivatedToOtherApplication) {
    ErrorConsole->Output("Pause event has been registered for this frame\n");
    g_PauseEventThisFrame = true;
    RawInput.deactivatedToOtherApplication = false;
  } else if (g_PauseEventThisFrame) {
    ErrorConsole->Output("Pause event has been unregistered\n");
    g_PauseEventThisFrame = false;
  }
}

}  // namespace

void IO_SetMouseLocked(bool locked) {
  if (locked && !g_MouseLock.locked) g_MouseLock.settle = kMouseLockSettleSteps;
  g_MouseLock.locked = locked;
}

void UpdateIO_Reset() {
  s_FirstCall = true;
  g_MouseLock = MouseLockState{};
  g_PauseEventThisFrame = false;
}

void UpdateIO() {
  FrameProfilerSection section(0xFF00FF00, "IO&Pellum");
  ClearStepEdges();
  if (!PlaybackStep()) {
    if (s_FirstCall) LoadRawFromStep();
    s_FirstCall = false;
    CopyRawToStep();
    ClearRawEdges();
    TrackMouseLock();
  }
  RecordStep();
  PauseEvent();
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
  WriteMouseBlock(w, m.down);
  WriteMouseBlock(w, m.released);
  WriteMouseBlock(w, m.pressed);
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
  ReadMouseBlock(r, m.down);
  ReadMouseBlock(r, m.released);
  ReadMouseBlock(r, m.pressed);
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
