/*
 * Keeps keyboard and mouse input on two sides. The message side (RawInput and the input fields of
 * KeyboardState) gathers between steps, and the frame side (the rest of KeyboardState, MouseState,
 * MouseWindowX and MouseWindowY) is what the step reads. IO_Update clears the frame's edges, then
 * takes the step either from the playback file or from the messages, whose edges are emptied once
 * copied. Code that clears or replaces input has to treat both sides, since the next sample copies
 * the message side over the frame. IO_Init prepares a run and IO_Shutdown ends it.
 */
#include "Files/IO/IO_Main.h"

#include <cstring>

#include "Files/Base/Utf8.h"
#include "Files/Code/Code_Error.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/IO_DebugInput.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_LegacyJoystick.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/IO/IO_Record.h"
#include "Host/Window/Window.h"
#include "Host/Window/WindowInput.h"

KeyboardStateRecord KeyboardState;
MouseStateRecord MouseState;
int32_t MouseWindowX[IO_MOUSE_DEVICE_COUNT] = {};
int32_t MouseWindowY[IO_MOUSE_DEVICE_COUNT] = {};
MouseLockState g_MouseLock;

namespace {
// The last of the 1,025 entries is kept for the ending zero.
constexpr int32_t kMaxTextCharacters = IO_TEXT_LENGTH - 1;
}  // namespace

void IO_ClearKeyboard() {
  KeyboardStateRecord& k = KeyboardState;
  std::memset(k.down, 0, sizeof k.down);
  std::memset(k.pressed, 0, sizeof k.pressed);
  std::memset(k.released, 0, sizeof k.released);
  k.key = k.lastKey = k.lastChar = 0;
  k.inputKey = k.inputLastKey = k.inputLastChar = 0;
  k.anyKeyboardSeed = k.anyPressSeed = k.anyReleaseSeed = 0;
  // Without this the next sample would copy the old keys back from the message side.
  std::memset(RawInput.down, 0, sizeof RawInput.down);
  std::memset(RawInput.pressed, 0, sizeof RawInput.pressed);
  std::memset(RawInput.released, 0, sizeof RawInput.released);
  RawInput.previousKey = 0;
}

void IO_ClearMouse() {
  MouseStateRecord& m = MouseState;
  std::memset(m.down, 0, IO_MOUSE_BUTTON_COUNT);
  std::memset(m.pressed, 0, IO_MOUSE_BUTTON_COUNT);
  std::memset(m.released, 0, IO_MOUSE_BUTTON_COUNT);
  m.button = m.lastButton = 0;
  m.wheelUp = m.wheelDown = false;
  std::memset(RawInput.mouseDown, 0, sizeof RawInput.mouseDown);
  std::memset(RawInput.mousePressed, 0, sizeof RawInput.mousePressed);
  std::memset(RawInput.mouseReleased, 0, sizeof RawInput.mouseReleased);
  RawInput.button = RawInput.lastButton = 0;
  RawInput.wheelUp = RawInput.wheelDown = false;
  g_TouchDevices[0].down = 0;
}

void IO_ClearMouseButton(int32_t button) {
  // Buttons count from 1; the codes 0 and -1 of the button tests do nothing here.
  if (button < 1 || button > IO_MOUSE_BUTTON_COUNT) return;
  const int32_t b = button - 1;
  MouseState.down[b] = MouseState.pressed[b] = MouseState.released[b] = 0;
  RawInput.mouseDown[b] = RawInput.mousePressed[b] = RawInput.mouseReleased[b] = 0;
  uint32_t& word = g_TouchDevices[0].down;
  // Button 1 clears bit 0. ContactWordsToButtons takes the added flag out again, so it hides a
  // release for one sample only.
  word = (word & ~(1u << b)) | kTouchDeviceNoRelease;
}

void IO_Clear() {
  IO_ResetKeyboardString();
  IO_ClearKeyboard();
  IO_ClearMouse();
}

// An error that ends the game leaves no input behind; the reporter sits below.
[[maybe_unused]] const bool g_ErrorInputClearInstalled = (Error_SetInputClear(&IO_Clear), true);

void IO_SetKeyboardString(const char* text) {
  KeyboardStateRecord& k = KeyboardState;
  int32_t length = 0;
  if (text != nullptr) {
    int32_t count = Utf8Length(text);
    if (count > kMaxTextCharacters) count = kMaxTextCharacters;
    while (length < count) {
      const uint32_t c = Utf8GetChar(&text);
      if (c == 0) break;
      k.text[length++] = static_cast<int32_t>(c);
    }
  }
  // Zeroes the whole tail, so nothing of a longer old text remains: after "ab" that is entries 2
  // to 1024.
  std::memset(k.text + length, 0, sizeof(k.text) - length * sizeof(k.text[0]));
  k.inputTextLength = length;
  std::memcpy(k.inputText, k.text, sizeof k.inputText);
}

void IO_ResetKeyboardString() { IO_SetKeyboardString(nullptr); }

namespace {

// Looks only at the five bytes of one device: device 2, button 3 is byte 2 x 5 + 2 = 12.
double ButtonTest(const uint8_t* bytes, int32_t device, int32_t button) {
  if (device < 0 || device >= IO_BUTTON_DEVICE_COUNT) return button == 0 ? 1.0 : 0.0;
  const uint8_t* own = bytes + device * IO_MOUSE_BUTTON_COUNT;
  if (button == -1 || button == 0) {
    bool any = false;
    for (int32_t b = 0; b < IO_MOUSE_BUTTON_COUNT; ++b) any = any || own[b] == 1;
    // One comparison serves both codes: with a button set, -1 gives 1 and 0 gives 0; with none
    // set, the results swap.
    return any == (button == -1) ? 1.0 : 0.0;
  }
  if (button < 1 || button > IO_MOUSE_BUTTON_COUNT) return 0.0;
  return own[button - 1] != 0 ? 1.0 : 0.0;
}

}  // namespace

double IO_MouseButtonDown(int32_t device, int32_t button) { return ButtonTest(MouseState.down, device, button); }
double IO_MouseButtonPressed(int32_t device, int32_t button) { return ButtonTest(MouseState.pressed, device, button); }
double IO_MouseButtonReleased(int32_t device, int32_t button) {
  return ButtonTest(MouseState.released, device, button);
}

// ---- the step's sampling ----

namespace {

constexpr int32_t kMouseLockSettleSteps = 10;
constexpr int32_t kShift = 0x10, kLeftShift = 0xA0, kRightShift = 0xA1;
constexpr uint32_t kMousePointerHeld = 0x80000002u;
// Goes false at the first live sample; IO_ResetUpdate sets it again.
bool s_FirstCall = true;
bool (*s_LiveKeyHeld)(int32_t virtualKey) = host::window::IsKeyHeld;

// CopyMessagesToFrame and MouseAsDevice only set edge bytes, so the last step's have to go first.
// The down bytes stay.
void ClearFrameEdges() {
  std::memset(KeyboardState.pressed, 0, sizeof KeyboardState.pressed);
  std::memset(KeyboardState.released, 0, sizeof KeyboardState.released);
  std::memset(MouseState.pressed, 0, sizeof MouseState.pressed);
  std::memset(MouseState.released, 0, sizeof MouseState.released);
  MouseState.wheelUp = MouseState.wheelDown = false;
}

// The first step starts the message side from the frame side.
void LoadMessagesFromFrame() {
  KeyboardStateRecord& k = KeyboardState;
  k.inputLastChar = k.lastChar;
  std::memcpy(k.inputText, k.text, sizeof k.text);
  int32_t n = 0;
  while (n < IO_TEXT_LENGTH - 1 && k.text[n] != 0) ++n;
  k.inputTextLength = n;
  std::memcpy(RawInput.down, k.down, sizeof k.down);
  k.inputLastKey = k.lastKey;
  k.inputKey = k.key;
  // ClearFrameEdges has already run in this step, so these copies empty the message edges: presses
  // gathered before the first sample do not show.
  std::memcpy(RawInput.pressed, k.pressed, sizeof k.pressed);
  std::memcpy(RawInput.released, k.released, sizeof k.released);
  const MouseStateRecord& m = MouseState;
  std::memcpy(RawInput.mouseDown, m.down, sizeof RawInput.mouseDown);
  std::memcpy(RawInput.mousePressed, m.pressed, sizeof RawInput.mousePressed);
  std::memcpy(RawInput.mouseReleased, m.released, sizeof RawInput.mouseReleased);
  RawInput.lastButton = m.lastButton;
  RawInput.button = m.button;
  RawInput.wheelUp = m.wheelUp;
  RawInput.wheelDown = m.wheelDown;
  RawInput.wheelDelta = m.wheelDelta;
}

// The side Shift keys follow the live key state while the shared Shift key
// of the messages is down.
void DeriveShiftKeys() {
  // KeyboardState.down still holds the previous step here, which is what tells a new press from a
  // held key. This therefore has to run before CopyMessagesToFrame replaces it.
  for (int32_t key : {kLeftShift, kRightShift}) {
    const bool held = s_LiveKeyHeld != nullptr && s_LiveKeyHeld(key);
    const bool wasDown = KeyboardState.down[key] != 0;
    if (held && RawInput.down[kShift] != 0) {
      RawInput.down[key] = 1;
      RawInput.released[key] = 0;
      if (!wasDown) RawInput.pressed[key] = 1;
    } else {
      RawInput.down[key] = 0;
      RawInput.pressed[key] = 0;
      if (held != wasDown) RawInput.released[key] = 1;
    }
  }
}

void CopyMessagesToFrame() {
  KeyboardStateRecord& k = KeyboardState;
  k.lastChar = k.inputLastChar;
  std::memcpy(k.text, k.inputText, sizeof k.text);
  std::memcpy(k.down, RawInput.down, sizeof k.down);
  k.lastKey = k.inputLastKey;
  k.key = k.inputKey;
  // Mouse edges are left out of this copy, because MouseAsDevice decides which device gets them.
  for (int32_t i = 0; i < IO_KEY_COUNT; ++i) {
    if (RawInput.pressed[i] != 0) k.pressed[i] = 1;
    if (RawInput.released[i] != 0) k.released[i] = 1;
  }
  MouseStateRecord& m = MouseState;
  m.lastButton = RawInput.lastButton;
  m.button = RawInput.button;
  // Sized by the message array, so the down bytes past it stay as they were.
  std::memcpy(m.down, RawInput.mouseDown, sizeof RawInput.mouseDown);
  m.wheelUp = RawInput.wheelUp;
  m.wheelDown = RawInput.wheelDown;
  m.wheelDelta = RawInput.wheelDelta;
  m.wheelSecond = RawInput.wheelSecond;
  host::window::CursorScreenPosition(&m.screenX, &m.screenY);
  MouseWindowX[0] = RawInput.mouseX;
  MouseWindowY[0] = RawInput.mouseY;
}

// The mouse's button edges go to the device its contact holds: the held
// left button's slot, else device 0 unless a touch contact has slot 0.
void MouseAsDevice() {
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
    // Another contact owns slot 0, so the mouse's edges go to no device in this step, and
    // ClearMessageEdges then drops them.
    if ((g_TouchPointers[0].state & kTouchPointerInUse) != 0) return;
    device = 0;
  }
  g_TouchDevices[device].x = RawInput.mouseX;
  g_TouchDevices[device].y = RawInput.mouseY;
  // A right button edge (b = 1) on device 2 lands in byte 2 x 5 + 1 = 11.
  const int32_t base = device * IO_MOUSE_BUTTON_COUNT;
  for (int32_t b = 0; b < IO_MOUSE_BUTTON_COUNT; ++b) {
    if (RawInput.mousePressed[b] != 0) MouseState.pressed[base + b] = 1;
    if (RawInput.mouseReleased[b] != 0) MouseState.released[base + b] = 1;
  }
}

// Each device's contact word as its first button; a release with bit 29
// set (cleared by script) does not show.
void ContactWordsToButtons() {
  MouseStateRecord& m = MouseState;
  for (int32_t d = 0; d < kTouchDeviceCount; ++d) {
    TouchDevice& t = g_TouchDevices[d];
    const uint32_t w = t.down, p = t.previous;
    const int32_t first = d * IO_MOUSE_BUTTON_COUNT;
    // Replaces what CopyMessagesToFrame wrote: a device's first button, device 0's left included,
    // is held by its contact word alone. This has to run after that copy.
    if ((w & kTouchDeviceDown) != 0) {
      m.down[first] = 1;
      if (((w ^ p) & kTouchDeviceDown) != 0) m.pressed[first] = 1;
    } else {
      m.down[first] = 0;
      // The previous word is stored without the no-release flag, so a flag set since then shows up
      // as a difference and spoils the match. A plain change from down to up leaves just the down
      // bit and counts as a release.
      if (((w ^ p) & (kTouchDeviceNoRelease | kTouchDeviceDown)) == kTouchDeviceDown) m.released[first] = 1;
    }
    t.down = w & ~kTouchDeviceNoRelease;
    t.previous = t.down;
  }
}

// Runs last in the sample, once the copies have read the edges; any earlier and the step would
// miss them. The down bytes stay, so a held key carries over into the next step.
void ClearMessageEdges() {
  std::memset(RawInput.mousePressed, 0, sizeof RawInput.mousePressed);
  std::memset(RawInput.mouseReleased, 0, sizeof RawInput.mouseReleased);
  std::memset(RawInput.pressed, 0, sizeof RawInput.pressed);
  std::memset(RawInput.released, 0, sizeof RawInput.released);
  RawInput.wheelUp = RawInput.wheelDown = false;
  RawInput.wheelDelta = RawInput.wheelSecond = 0.0f;
}

void IO_SampleFrame() {
  if (s_FirstCall) LoadMessagesFromFrame();
  s_FirstCall = false;
  DeriveShiftKeys();
  CopyMessagesToFrame();
  MouseAsDevice();
  ContactWordsToButtons();
  ClearMessageEdges();
}

void IO_UpdateMouseLock() {
  MouseLockState& lock = g_MouseLock;
  const int32_t x = MouseWindowX[0], y = MouseWindowY[0];
  if (lock.locked) {
    int32_t w = 0, h = 0;
    host::window::GetClientSize(&w, &h);
    // For ten locked steps the deltas read 0 while the warps already run, so the first jump to the
    // centre does not count as movement.
    if (lock.settle > 0) {
      --lock.settle;
      lock.deltaX = lock.deltaY = 0;
    } else {
      // Distance from the centre that the mouse is warped to each step: in a 1280 x 720 window,
      // position 650, 350 gives 10, -10.
      lock.deltaX = x - w / 2;
      lock.deltaY = y - h / 2;
    }
    host::window::WarpMouse(w / 2, h / 2);
  } else {
    lock.deltaX = x - lock.previousX;
    lock.deltaY = y - lock.previousY;
  }
  // Kept while locked too, so the first unlocked step measures from the last sampled position and
  // not from one before the lock.
  lock.previousX = x;
  lock.previousY = y;
}

}  // namespace

void IO_SetMouseLocked(bool locked) {
  // Setting the value it already has leaves a running settle count alone.
  if (locked != g_MouseLock.locked) g_MouseLock.settle = kMouseLockSettleSteps;
  g_MouseLock.locked = locked;
}

void IO_SetLiveKeyReader(bool (*held)(int32_t virtualKey)) {
  s_LiveKeyHeld = held != nullptr ? held : host::window::IsKeyHeld;
}

// Also unlocks the mouse and zeroes its settle count and deltas.
void IO_ResetUpdate() {
  s_FirstCall = true;
  g_MouseLock = MouseLockState{};
}

void IO_Init(const char* inputFile, bool record, bool playback) {
  // A file still open from an earlier run is closed before the state is cleared and another is
  // opened.
  IO_CloseInputFile();
  IO_ClearTouchPointers();
  IO_Clear();
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k) RawInput.keyMap[k] = k;
  IO_OpenInputFile(inputFile, record, playback);
  VirtualKeys_Create();
}

void IO_Update() {
  ClearFrameEdges();
  if (g_InputRecord.playback) {
    IO_ReadFileFrame();
  } else {
    // Comes first because it overwrites the frame's down bytes; a key that a later call sets there
    // would be lost in the other order.
    IO_SampleFrame();
    Gamepad_Update();
    IO_ProcessVirtualKeys();
    InputRecorder_Step();
    // After a played frame too, so the delta follows the position played.
    IO_UpdateMouseLock();
  }
  // Comes last on both paths, after the frame has been filled from the file or from live input.
  IO_WriteFileFrame();
}

// Resetting the legacy joysticks makes the next run count its listeners afresh and leaves a probe
// due.
void IO_Shutdown() {
  Gamepad_Shutdown();
  Joystick_Reset();
  IO_CloseInputFile();
  VirtualKeys_Free();
}
