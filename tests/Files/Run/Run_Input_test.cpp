#include "Files/Run/Run_Input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/IO/IO_Gesture.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/IO/IO_Record.h"
#include "Files/Run/Run_WindowProc.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Host/Window/WindowInput.h"
#include "support/ObjectChunk.h"
#include "support/RecordingBuiltins.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"
#include "support/StateGuard.h"

namespace {

using host::window::InputEvent;
using host::window::InputKind;

class InputPhase : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    IO_SetLiveKeyReader([](int32_t key) { return Live()[key & 0xFF]; });
  }
  void TearDown() override {
    IO_Shutdown();
    Fresh();
    IO_SetLiveKeyReader(nullptr);
    IO_ClearTouchPointers();
    VirtualKeys_Free();
  }
  // The keys held as the keyboard itself reports them.
  static bool* Live() {
    static bool live[256];
    return live;
  }
  static void Fresh() {
    for (int k = 0; k < 256; ++k) Live()[k] = false;
    IO_ResetRaw();
    IO_Clear();
    UpdateIO_Reset();
    g_WindowResize = WindowResizeState{};
    for (int32_t& c : KeyboardState.text) c = 0;
    KeyboardState.inputTextLength = 0;
    for (int32_t& c : KeyboardState.inputText) c = 0;
  }
  static void Send(InputKind kind, int32_t key = 0, bool repeat = false) {
    InputEvent e;
    e.kind = kind;
    e.virtualKey = key;
    e.repeat = repeat;
    if (kind == InputKind::KeyDown || kind == InputKind::KeyUp) Live()[key & 0xFF] = kind == InputKind::KeyDown;
    RunnerWindowInput(e);
  }
  test::StateGuard guard_;
  test::ConsoleCapture console_;
};

TEST_F(InputPhase, RepeatsNeverPressAndTheCurrentKeyFallsBack) {
  UpdateIO();  // the first call takes the raw state from the step's
  Send(InputKind::KeyDown, 'A');
  UpdateIO();
  EXPECT_EQ(KeyboardState.pressed['A'], 1);
  EXPECT_EQ(KeyboardState.key, 'A');
  Send(InputKind::KeyDown, 'A', true);
  UpdateIO();
  EXPECT_EQ(KeyboardState.pressed['A'], 0);
  EXPECT_EQ(KeyboardState.down['A'], 1);
  // B on top of a held A; releasing B makes A current again, releasing A gives 0.
  Send(InputKind::KeyDown, 'B');
  Send(InputKind::KeyUp, 'B');
  UpdateIO();
  EXPECT_EQ(KeyboardState.key, 'A');
  EXPECT_EQ(KeyboardState.lastKey, 'B');
  EXPECT_EQ(KeyboardState.released['B'], 1);
  Send(InputKind::KeyUp, 'A');
  UpdateIO();
  EXPECT_EQ(KeyboardState.key, 0);
  // A key the map sends outside 0..255 is ignored both ways.
  RawInput.keyMap['C'] = 300;
  Send(InputKind::KeyDown, 'C');
  UpdateIO();
  EXPECT_EQ(KeyboardState.key, 0);
}

// Control and Alt reach the input as their shared key and their side key,
// both ways on every side-key message; Shift as 16 alone, its side keys
// derived by the step. The input-method keys' downs change nothing.
TEST_F(InputPhase, SideKeysAndSwallowedKeys) {
  struct Step {
    InputKind kind;
    int32_t key;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<int32_t> down;  // keys down after one step, every other key up
  };
  const Case cases[] = {
      {"right Ctrl", {{InputKind::KeyDown, 0xA3}}, {0x11, 0xA3}},
      {"left Alt", {{InputKind::KeyDown, 0xA4}}, {0x12, 0xA4}},
      {"left Shift", {{InputKind::KeyDown, 0xA0}}, {0x10, 0xA0}},
      {"both Ctrl keys, the left let go",
       {{InputKind::KeyDown, 0xA2}, {InputKind::KeyDown, 0xA3}, {InputKind::KeyUp, 0xA2}},
       {0xA3}},
      {"both Shift keys, the right let go",
       {{InputKind::KeyDown, 0xA0}, {InputKind::KeyDown, 0xA1}, {InputKind::KeyUp, 0xA1}},
       {}},
      {"input-method keys", {{InputKind::KeyDown, 229}, {InputKind::KeyDown, 242}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    UpdateIO();
    for (const Step& step : c.steps) Send(step.kind, step.key);
    UpdateIO();
    for (int32_t k = 0; k < 256; ++k) {
      const bool want = std::find(c.down.begin(), c.down.end(), k) != c.down.end();
      EXPECT_EQ(KeyboardState.down[k], want ? 1 : 0) << "key " << k;
    }
  }
  // Shift's side keys follow only while the shared key is down.
  Fresh();
  UpdateIO();
  Live()[0xA0] = true;  // held, but no message reached the window
  UpdateIO();
  EXPECT_EQ(KeyboardState.down[0xA0], 0);
  Send(InputKind::KeyDown, 0xA0);
  UpdateIO();
  EXPECT_EQ(KeyboardState.down[0xA0], 1);
  EXPECT_EQ(KeyboardState.pressed[0xA0], 1);
}

TEST_F(InputPhase, SideShiftKeysFollowTheLiveKeyState) {
  UpdateIO();
  Send(InputKind::KeyDown, 0xA0);
  UpdateIO();
  // The right key goes down without its message reaching the window.
  Live()[0xA1] = true;
  UpdateIO();
  EXPECT_EQ(KeyboardState.down[0xA1], 1);
  EXPECT_EQ(KeyboardState.pressed[0xA1], 1);
  EXPECT_EQ(KeyboardState.pressed[0xA0], 0);
  UpdateIO();
  EXPECT_EQ(KeyboardState.pressed[0xA1], 0);
  // Released while the messages still hold Shift: released in one step.
  Live()[0xA1] = false;
  UpdateIO();
  EXPECT_EQ(KeyboardState.down[0xA1], 0);
  EXPECT_EQ(KeyboardState.released[0xA1], 1);
  EXPECT_EQ(KeyboardState.down[0xA0], 1);
  UpdateIO();
  EXPECT_EQ(KeyboardState.released[0xA1], 0);
}

TEST_F(InputPhase, TouchDevicesAndTheMouseAsDeviceZero) {
  IO_ClearTouchPointers();
  UpdateIO();
  IO_OnMouseDown(1, 30, 40);
  EXPECT_EQ(g_TouchPointers[0].state, 0x80000003u);
  EXPECT_EQ(g_TouchPointers[0].id, 0u);
  UpdateIO();
  EXPECT_EQ(g_TouchPointers[0].state, 0x80000002u);
  EXPECT_EQ(MouseState.down[0], 1);
  EXPECT_EQ(MouseState.pressed[0], 1);
  EXPECT_EQ(g_TouchDevices[0].x, 30);
  EXPECT_EQ(g_TouchDevices[0].y, 40);
  IO_OnMouseUp(1, 30, 40);
  EXPECT_EQ(g_TouchPointers[0].state, 0u);
  UpdateIO();
  EXPECT_EQ(MouseState.down[0], 0);
  EXPECT_EQ(MouseState.released[0], 1);
  // Device 3 touched: its first button, pressed once.
  g_TouchDevices[3].down = 1;
  UpdateIO();
  EXPECT_EQ(MouseState.down[15], 1);
  EXPECT_EQ(MouseState.pressed[15], 1);
  UpdateIO();
  EXPECT_EQ(MouseState.pressed[15], 0);
  EXPECT_EQ(MouseState.down[15], 1);
  // A lift with bit 29 set shows no release, and the bit does not stay.
  g_TouchDevices[3].down = 0x20000000u;
  UpdateIO();
  EXPECT_EQ(MouseState.down[15], 0);
  EXPECT_EQ(MouseState.released[15], 0);
  EXPECT_EQ(g_TouchDevices[3].down, 0u);
  g_TouchDevices[3].down = 1;
  UpdateIO();
  g_TouchDevices[3].down = 0;
  UpdateIO();
  EXPECT_EQ(MouseState.released[15], 1);
  // Entry 0 held by a touch: the mouse's edges go to no device.
  g_TouchPointers[0] = TouchPointerSlot{0x80000002u, 1, 1, 0, 77};
  IO_OnMouseDown(2, 5, 5);
  UpdateIO();
  EXPECT_EQ(MouseState.down[1], 1);  // the button is held all the same
  for (uint8_t b : MouseState.pressed) EXPECT_EQ(b, 0);
}

TEST_F(InputPhase, TouchesInsideVirtualKeysPressTheirKeysAndButtons) {
  IO_ClearTouchPointers();
  VirtualKeys_Create();
  VirtualKeyTable[0] = VirtualKeyRecord{kVirtualKeyInUse, 0, 0, 10, 10, 'Q', 0};
  VirtualKeyTable[1] = VirtualKeyRecord{kVirtualKeyInUse, 20, 0, 30, 10, 0, 2};
  VirtualKeyTable[2] = VirtualKeyRecord{0, 0, 0, 100, 100, 'Z', 0};  // not in use
  VirtualKeyTable[40] = VirtualKeyRecord{kVirtualKeyInUse, 0, 0, 100, 100, 'Y', 0};  // past the mask
  UpdateIO();
  auto touch = [](int32_t x, int32_t y) {
    g_TouchPointers[5] = TouchPointerSlot{0x80000002u, x, y, 0, 9};
    IO_SnapshotTouchPointers();
  };
  touch(5, 5);
  UpdateIO();
  EXPECT_EQ(KeyboardState.down['Q'], 1);
  EXPECT_EQ(KeyboardState.pressed['Q'], 1);
  EXPECT_EQ(KeyboardState.down['Z'], 0);
  EXPECT_EQ(KeyboardState.down['Y'], 0);
  EXPECT_EQ(g_TouchPointerSnapshot[5].state, 0u);  // the snapshot's entry is used up
  touch(9, 9);
  UpdateIO();
  EXPECT_EQ(KeyboardState.pressed['Q'], 0);
  EXPECT_EQ(KeyboardState.down['Q'], 1);
  // Right and bottom are outside; moving onto the button key leaves Q. A
  // button key's first step is a press only; it holds from the second.
  touch(25, 5);
  UpdateIO();
  EXPECT_EQ(KeyboardState.down['Q'], 0);
  EXPECT_EQ(KeyboardState.released['Q'], 1);
  EXPECT_EQ(MouseState.down[1], 0);
  EXPECT_EQ(MouseState.pressed[1], 1);
  touch(25, 5);
  UpdateIO();
  EXPECT_EQ(MouseState.down[1], 1);
  EXPECT_EQ(MouseState.pressed[1], 0);
  touch(30, 5);
  UpdateIO();
  EXPECT_EQ(MouseState.released[1], 1);
}

TEST_F(InputPhase, CharactersBuildTheKeyboardString) {
  UpdateIO();
  for (uint32_t c : {uint32_t{'h'}, uint32_t{'i'}, uint32_t{7}, uint32_t{'x'}, uint32_t{8}}) {
    InputEvent e;
    e.kind = InputKind::Character;
    e.character = c;
    RunnerWindowInput(e);
  }
  UpdateIO();
  EXPECT_EQ(KeyboardState.text[0], 'h');
  EXPECT_EQ(KeyboardState.text[1], 'i');
  EXPECT_EQ(KeyboardState.text[2], 0);
  EXPECT_EQ(KeyboardState.lastChar, 8);
}

TEST_F(InputPhase, PrivateMessagesInjectInputAndResizes) {
  UpdateIO();
  HandleInputMessage(kMessageKeyDown, 'K', 0);
  HandleInputMessage(kMessageKeyDown, 'K', 1);  // a repeat
  HandleInputMessage(kMessageMouseDown, 2, (20 << 16) | 10);
  UpdateIO();
  EXPECT_EQ(KeyboardState.pressed['K'], 1);
  EXPECT_EQ(MouseState.pressed[1], 1);
  EXPECT_EQ(MouseWindowX[0], 10);
  EXPECT_EQ(MouseWindowY[0], 20);
  HandleInputMessage(kMessageKeyUp, 'K', 0);
  HandleInputMessage(kMessageMouseUp, 2, 0);
  UpdateIO();
  EXPECT_EQ(KeyboardState.released['K'], 1);
  EXPECT_EQ(MouseState.released[1], 1);
  // No window: an empty client area.
  HandleInputMessage(kMessageResize, 0, 0);
  EXPECT_TRUE(g_WindowResize.resized);
  EXPECT_EQ(g_WindowResize.requestedWidth, -1);
  EXPECT_EQ(g_WindowResize.countdown, 10);
  g_WindowResize.requestedWidth = 5;
  HandleInputMessage(kMessageResize, 0, 0);  // the countdown still runs
  EXPECT_EQ(g_WindowResize.requestedWidth, 5);
  HandleInputMessage(kMessageResizeEnd, 0, 0);
  EXPECT_EQ(g_WindowResize.requestedWidth, 1);  // raised to 1
  EXPECT_EQ(g_WindowResize.requestedHeight, 1);
}

TEST_F(InputPhase, AWindowResizedBySystemOrUserRequestsTheClientSize) {
  Send(InputKind::Resized);
  EXPECT_TRUE(g_WindowResize.resized);
  EXPECT_EQ(g_WindowResize.requestedWidth, -1);  // no window: an empty client area
  EXPECT_EQ(g_WindowResize.countdown, 10);
  g_WindowResize.requestedWidth = 5;
  Send(InputKind::Resized);  // while the countdown runs, as after the runner's own resize
  EXPECT_EQ(g_WindowResize.requestedWidth, 5);
}

TEST_F(InputPhase, ACloseRequestPrintsTheGameEndMarker) {
  Send(InputKind::Close);
  EXPECT_TRUE(console_.Contains("###game_end###254\n"));
}

TEST_F(InputPhase, PointersTakeFreeEntriesAndTheHundredTwentyNinthIsDropped) {
  IO_ClearTouchPointers();
  auto pointer = [](InputKind kind, int32_t id, int32_t x) {
    InputEvent e;
    e.kind = kind;
    e.pointerId = id;
    e.x = x;
    e.y = 2 * x;
    RunnerWindowInput(e);
  };
  for (int32_t id = 1; id <= kTouchPointerSlots + 1; ++id) pointer(InputKind::PointerDown, id, id);
  EXPECT_EQ(g_TouchPointers[0].state, 0x80000003u);
  EXPECT_EQ(g_TouchPointers[kTouchPointerSlots - 1].id, static_cast<uint32_t>(kTouchPointerSlots));
  pointer(InputKind::PointerMove, 2, 50);
  EXPECT_EQ(g_TouchPointers[1].state, 0x80000002u);
  EXPECT_EQ(g_TouchPointers[1].y, 100);
  pointer(InputKind::PointerUp, 2, 60);
  EXPECT_EQ(g_TouchPointers[1].state, 0u);
  EXPECT_EQ(g_TouchPointers[1].id, static_cast<uint32_t>(-1));
  pointer(InputKind::PointerDown, kTouchPointerSlots + 1, 7);  // now it finds the freed entry
  EXPECT_EQ(g_TouchPointers[1].id, static_cast<uint32_t>(kTouchPointerSlots + 1));
  // Losing the focus drops the pressed pointers.
  Send(InputKind::FocusLost);
  EXPECT_EQ(g_TouchPointers[0].state, 0u);
  IO_ClearTouchPointers();
}

TEST_F(InputPhase, ThePauseEventLastsOneStep) {
  UpdateIO();
  Send(InputKind::FocusLost);
  UpdateIO();
  EXPECT_TRUE(g_PauseEventThisFrame);
  EXPECT_TRUE(console_.Contains("Pause event has been registered for this frame\n"));
  UpdateIO();
  EXPECT_FALSE(g_PauseEventThisFrame);
  EXPECT_TRUE(console_.Contains("Pause event has been unregistered\n"));
}

TEST_F(InputPhase, ALockedMouseSettlesForTenSteps) {
  UpdateIO();
  IO_SetMouseLocked(true);
  RawInput.mouseX = 30;
  RawInput.mouseY = 40;
  for (int step = 0; step < 10; ++step) {
    UpdateIO();
    EXPECT_EQ(g_MouseLock.deltaX, 0) << step;
  }
  UpdateIO();  // no window: the centre is (0, 0)
  EXPECT_EQ(g_MouseLock.deltaX, 30);
  EXPECT_EQ(g_MouseLock.deltaY, 40);
  IO_SetMouseLocked(false);
  RawInput.mouseX = 35;
  UpdateIO();
  EXPECT_EQ(g_MouseLock.deltaX, 5);
}

TEST_F(InputPhase, RecordsAreFiveThousandOneHundredFortySixBytesAndPlayBack) {
  test::ScratchFolder folder;
  const std::string path = folder.Path("input.rec");
  IO_Init(path.c_str(), true, false);
  ASSERT_TRUE(g_InputRecord.recording);
  UpdateIO();
  Send(InputKind::KeyDown, 'R');
  UpdateIO();
  Send(InputKind::KeyUp, 'R');
  UpdateIO();
  IO_Shutdown();
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  EXPECT_EQ(ftell(f), static_cast<long>(3 * kInputRecordSize));
  fclose(f);

  Fresh();
  IO_Init(path.c_str(), false, true);
  ASSERT_TRUE(g_InputRecord.playback);
  Send(InputKind::KeyDown, 'Z');  // live input is not used while playing back
  std::vector<int> pressedR, pressedZ;
  for (int step = 0; step < 5; ++step) {
    UpdateIO();
    pressedR.push_back(KeyboardState.pressed['R']);
    pressedZ.push_back(KeyboardState.down['Z']);
  }
  EXPECT_EQ(pressedR, (std::vector<int>{0, 1, 0, 0, 0}));
  EXPECT_EQ(pressedZ, (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(KeyboardState.lastKey, 'R');  // the last played state stays
}

// Any button up leaves no button held and always reports a release, also
// after a press of the same step or without a press at all.
TEST_F(InputPhase, AButtonUpHoldsNothingAndReleases) {
  struct Case {
    const char* what;
    std::vector<std::pair<bool, int32_t>> messages;  // (down, button)
    int32_t held, pressedRight, releasedRight;
  };
  const Case cases[] = {
      {"left and right down, left up", {{true, 1}, {true, 2}, {false, 1}}, 0, 1, 0},
      {"right down and up before the step", {{true, 2}, {false, 2}}, 0, 0, 1},
      {"right up alone", {{false, 2}}, 0, 0, 1},
      {"right down", {{true, 2}}, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    IO_ClearTouchPointers();
    UpdateIO();
    for (const auto& [down, button] : c.messages) {
      if (down) IO_OnMouseDown(button, 0, 0);
      else IO_OnMouseUp(button, 0, 0);
    }
    UpdateIO();
    EXPECT_EQ(MouseState.button, c.held);
    EXPECT_EQ(MouseState.pressed[1], c.pressedRight);
    EXPECT_EQ(MouseState.released[1], c.releasedRight);
  }
}

// A touch contact in a slot below 10 is the device of that number: its
// position and contact word follow the finger; slots from 10 on are no device.
TEST_F(InputPhase, FingersInTheFirstTenSlotsAreDevices) {
  IO_ClearTouchPointers();
  UpdateIO();
  auto finger = [](InputKind kind, int32_t id, int32_t x) {
    InputEvent e;
    e.kind = kind;
    e.pointerId = id;
    e.x = x;
    e.y = x + 1;
    RunnerWindowInput(e);
  };
  finger(InputKind::PointerDown, 7, 30);  // slot 0: device 0, the mouse's device step skipped
  finger(InputKind::PointerDown, 8, 50);  // slot 1: device 1
  UpdateIO();
  EXPECT_EQ(g_TouchDevices[1].x, 50);
  EXPECT_EQ(g_TouchDevices[1].y, 51);
  EXPECT_EQ(MouseState.down[0], 1);
  EXPECT_EQ(MouseState.pressed[IO_MOUSE_BUTTON_COUNT], 1);
  EXPECT_EQ(IO_MouseButtonDown(1, 1), 1.0);
  finger(InputKind::PointerMove, 8, 60);
  EXPECT_EQ(g_TouchDevices[1].x, 60);
  finger(InputKind::PointerUp, 8, 61);
  UpdateIO();
  EXPECT_EQ(g_TouchDevices[1].x, 61);
  EXPECT_EQ(IO_MouseButtonDown(1, 1), 0.0);
  EXPECT_EQ(IO_MouseButtonReleased(1, 1), 1.0);
  EXPECT_EQ(MouseState.down[0], 1) << "device 0's finger is still down";
  IO_ClearTouchPointers();
}

// mouse_clear(1) while the left button is held: the next step has it up
// without a release; letting go later shows a release in the step after.
TEST_F(InputPhase, AClearedHeldButtonIsUpWithoutARelease) {
  IO_ClearTouchPointers();
  UpdateIO();
  IO_OnMouseDown(1, 3, 3);
  UpdateIO();
  ASSERT_EQ(MouseState.down[0], 1);
  IO_ClearMouseButton(1);
  UpdateIO();
  EXPECT_EQ(MouseState.down[0], 0);
  EXPECT_EQ(MouseState.released[0], 0);
  UpdateIO();
  EXPECT_EQ(MouseState.released[0], 0);
  IO_OnMouseUp(1, 3, 3);
  UpdateIO();
  EXPECT_EQ(MouseState.released[0], 1);
  UpdateIO();
  EXPECT_EQ(MouseState.released[0], 0);
  IO_ClearTouchPointers();
}

// Fingers as the window reports them, through the input phase, into the
// gesture recogniser: two contacts spreading apart pinch out.
class FingerGestures : public test::ObjectPackageFixture {
 protected:
  void SetUp() override {
    ObjectPackageFixture::SetUp();
    IO_ResetRaw();
    IO_Clear();
    UpdateIO_Reset();
    IO_ClearTouchPointers();
    Gesture_Reset();
    GestureServices services;
    services.now = [] { return s_now; };
    services.dotsPerInch = [](float* x, float* y) { *x = *y = 100.0f; };
    Gesture_SetServices(services);
    saved_ = g_CodeExecutionEnabled;
    g_CodeExecutionEnabled = true;
    g_CurrentRoom = &room_;
  }
  void TearDown() override {
    Gesture_Reset();
    Gesture_SetServices({});
    IO_ClearTouchPointers();
    IO_Shutdown();
    IO_ResetRaw();
    IO_Clear();
    UpdateIO_Reset();
    if (instance_ != nullptr) GC_FreeObjectSlot(instance_, false);
    g_CurrentRoom = nullptr;
    g_CodeExecutionEnabled = saved_;
    Object_FreeEventLists();
    ObjectPackageFixture::TearDown();
  }
  static void Finger(InputKind kind, int32_t id, int32_t x) {
    InputEvent e;
    e.kind = kind;
    e.pointerId = id;
    e.x = x;
    e.y = 50;
    RunnerWindowInput(e);
  }
  void Step() {
    UpdateIO();
    s_now += 20000;
    Gesture_Update();
  }
  static inline int64_t s_now = 0;
  test::RecordingBuiltins builtins_;
  CRoom room_;
  CInstance* instance_ = nullptr;
  bool saved_ = false;
};

TEST_F(FingerGestures, TwoFingersSpreadingApartPinchOut) {
  std::vector<test::ObjectEventDef> events;
  for (const auto& [number, name] : std::vector<std::pair<int32_t, std::string>>{
           {70, "PinchStart"}, {71, "PinchIn"}, {72, "PinchOut"}, {73, "PinchEnd"}}) {
    const int32_t id = builtins_.add(name, 0);
    events.push_back(
        {13, number, AddCode("krl_" + name, ".func f " + std::to_string(id) + "\ncall.i f 0\npopz.v\nexit.i")});
  }
  ASSERT_TRUE(LoadObjects({Named("listener", -1, events)}));
  Object_BuildEventLists();
  instance_ = CInstance::Create(100001, 0, true, 0, 0);
  instance_->i_flags |= INSTANCE_ALIVE;
  room_.activeInstances = instance_;
  Step();
  Finger(InputKind::PointerDown, 7, 40);  // devices 0 and 1
  Finger(InputKind::PointerDown, 8, 60);
  Step();
  for (int32_t k = 1; k <= 4; ++k) {  // detected at the second move, started at the third
    Finger(InputKind::PointerMove, 7, 40 - 10 * k);
    Finger(InputKind::PointerMove, 8, 60 + 10 * k);
    Step();
  }
  Finger(InputKind::PointerUp, 8, 100);
  Step();
  EXPECT_EQ(builtins_.callNames(), (std::vector<std::string>{"PinchStart", "PinchOut", "PinchEnd"}));
}

}  // namespace
