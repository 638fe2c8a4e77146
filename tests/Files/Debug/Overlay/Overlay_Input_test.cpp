// What the overlay's input back end hands ImGui each frame: the display and
// mouse through the scale, the keys and their modifiers, and the pad chosen
// by the overlay's gamepad settings.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>

#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Overlay/Overlay_Input.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"
#include "OverlayTestKit.h"

namespace {

// Sets raw device state in globals, runs the overlay's input back end for one frame and checks
// what arrives in ImGuiIO. The fixture makes the overlay's own ImGui context current, so Feed and
// the direct ImGui::GetIO calls in the tests read the same object. That context and the keyboard,
// mouse, display and pad globals outlive a test, which is why SetUp and TearDown both put them
// back to known values. Device state has to be written before Feed, since a test sees it only
// through the frame that Feed starts.
class OverlayInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The overlay's context is shared by the tests of this program, so it is created only if no
    // earlier test has done so.
    if (!g_DebugOverlayFrame.initialised) DebugOverlay_Init();
    // Kept so that TearDown can hand back whatever context was current; tests elsewhere may run on
    // their own.
    previous_ = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(g_DebugOverlayFrame.context);
    g_DebugOverlay = DebugOverlayState{};
    KeyboardState = KeyboardStateRecord{};
    MouseState = MouseStateRecord{};
    g_Display.backBufferWidth = 800;
    g_Display.backBufferHeight = 600;
  }
  void TearDown() override {
    Gamepad_Shutdown();
    KeyboardState = KeyboardStateRecord{};
    MouseState = MouseStateRecord{};
    MouseWindowX[0] = MouseWindowY[0] = 0;
    g_Display.backBufferWidth = g_Display.backBufferHeight = 0;
    g_DebugOverlay = DebugOverlayState{};
    ImGui::SetCurrentContext(previous_);
  }
  ImGuiIO& Feed() {
    // The argument is the frame's length in microseconds: 20000 arrives as a DeltaTime of 0.02 s.
    ImGui_ImplKV_NewFrame(20000);
    return ImGui::GetIO();
  }
  // Pads 0 to 3 with pad 0 connected, its left stick at (x, y).
  void PadZero(float x, float y) {
    Gamepad_InitSlots(0);
    CGamepad* pad = GamepadSlots.slots[0];
    pad->connected = true;
    // Buttons and the right stick stay at zero, so whatever shows up in NavInputs comes from the
    // left stick.
    float buttons[kGamepadSystemButtons] = {};
    float axes[kGamepadSystemAxes] = {x, y, 0, 0};
    pad->Sample(buttons, axes);
  }
  ImGuiContext* previous_ = nullptr;
};

TEST_F(OverlayInput, DisplayMouseAndTimeComeThroughTheScale) {
  // Display size and mouse position are divided by the scale: 800x600 becomes 400x300 and the
  // mouse at (100, 50) becomes (50, 25). The wheel values pass through undivided.
  g_DebugOverlay.scale = 2.0f;
  MouseWindowX[0] = 100;
  MouseWindowY[0] = 50;
  // Buttons 0 and 2 are down and 1 is left up, so a back end that mixed up the button order would
  // fail.
  MouseState.down[0] = 1;
  MouseState.down[2] = 1;
  MouseState.wheelDelta = 1.0f;
  MouseState.wheelSecond = -2.0f;
  ImGuiIO& io = Feed();
  EXPECT_EQ(io.DisplaySize.x, 400.0f);
  EXPECT_EQ(io.DisplaySize.y, 300.0f);
  EXPECT_EQ(io.MousePos.x, 50.0f);
  EXPECT_EQ(io.MousePos.y, 25.0f);
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_FALSE(io.MouseDown[1]);
  EXPECT_TRUE(io.MouseDown[2]);
  EXPECT_EQ(io.MouseWheel, 1.0f);
  EXPECT_EQ(io.MouseWheelH, -2.0f);
  EXPECT_FLOAT_EQ(io.DeltaTime, 0.02f);
  EXPECT_STREQ(io.BackendPlatformName, "imgui_impl_KV");
  EXPECT_NE(io.BackendFlags & ImGuiBackendFlags_HasMouseCursors, 0);
  EXPECT_STREQ(io.BackendRendererName, "imgui_impl_kv_gfx");
  EXPECT_NE(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset, 0);
  EXPECT_EQ(io.ConfigFlags, ImGuiConfigFlags_NavEnableGamepad);
}

TEST_F(OverlayInput, KeysAndModifiersFollowTheKeyStateEveryFrame) {
  const struct {
    int vk;
    bool ImGuiIO::*modifier;
  } modifiers[] = {{0x11, &ImGuiIO::KeyCtrl}, {0x10, &ImGuiIO::KeyShift}, {0x12, &ImGuiIO::KeyAlt},
                   {0x5B, &ImGuiIO::KeySuper}, {0x5C, &ImGuiIO::KeySuper}};
  // One key is held at a time and then released, which shows that a modifier is recomputed on each
  // Feed and does not stick. KeySuper appears twice because either of two keys must set it alone.
  for (const auto& m : modifiers) {
    KeyboardState.down[m.vk] = 1;
    EXPECT_TRUE(Feed().*m.modifier) << m.vk;
    EXPECT_TRUE(ImGui::GetIO().KeysDown[m.vk]);
    KeyboardState.down[m.vk] = 0;
    EXPECT_FALSE(Feed().*m.modifier) << m.vk << " released, no other key down";
  }
  const struct {
    ImGuiKey key;
    int vk;
  } named[] = {{ImGuiKey_Tab, 9},      {ImGuiKey_LeftArrow, 37}, {ImGuiKey_UpArrow, 38}, {ImGuiKey_RightArrow, 39},
               {ImGuiKey_DownArrow, 40}, {ImGuiKey_PageUp, 33},  {ImGuiKey_PageDown, 34}, {ImGuiKey_Home, 36},
               {ImGuiKey_End, 35},      {ImGuiKey_Insert, 45},    {ImGuiKey_Delete, 46},  {ImGuiKey_Backspace, 8},
               {ImGuiKey_Space, 32},    {ImGuiKey_Enter, 13},     {ImGuiKey_Escape, 27},  {ImGuiKey_A, 65},
               {ImGuiKey_C, 67},        {ImGuiKey_V, 86},         {ImGuiKey_X, 88},       {ImGuiKey_Y, 89},
               {ImGuiKey_Z, 90}};
  // KeyMap translates ImGui's named keys into indices of KeysDown, which are the same virtual key
  // codes that index KeyboardState.down.
  for (const auto& k : named) EXPECT_EQ(ImGui::GetIO().KeyMap[k.key], k.vk);
  // A code that is neither a modifier nor in the table above still gets through, so KeysDown is
  // filled from the whole key state.
  KeyboardState.down[200] = 1;
  EXPECT_TRUE(Feed().KeysDown[200]);
}

// A stick position and the four navigation inputs expected from it; a push in one direction leaves
// the opposite input at 0.
struct StickCase {
  float x, y;
  float left, right, up, down;
};

class OverlayStick : public OverlayInput, public ::testing::WithParamInterface<StickCase> {};

TEST_P(OverlayStick, TheLeftStickNavigatesPastItsDeadZone) {
  const StickCase& c = GetParam();
  PadZero(c.x, c.y);
  ImGuiIO& io = Feed();
  EXPECT_NE(io.BackendFlags & ImGuiBackendFlags_HasGamepad, 0);
  // The value past the dead zone is passed on unscaled: -0.2 gives 0.2 on the left input, while
  // -0.1 and 0.05 still give 0.
  EXPECT_FLOAT_EQ(io.NavInputs[ImGuiNavInput_LStickLeft], c.left);
  EXPECT_FLOAT_EQ(io.NavInputs[ImGuiNavInput_LStickRight], c.right);
  EXPECT_FLOAT_EQ(io.NavInputs[ImGuiNavInput_LStickUp], c.up);
  EXPECT_FLOAT_EQ(io.NavInputs[ImGuiNavInput_LStickDown], c.down);
}

// A system pad reports up as positive, which the overlay reads as up.
INSTANTIATE_TEST_SUITE_P(Sticks, OverlayStick,
                         ::testing::Values(StickCase{0.05f, -0.1f, 0, 0, 0, 0}, StickCase{-0.2f, 0, 0.2f, 0, 0, 0},
                                           StickCase{0.5f, 0.3f, 0, 0.5f, 0.3f, 0},
                                           StickCase{0, -0.4f, 0, 0, 0, 0.4f}));

TEST_F(OverlayInput, APadOtherThanTheChosenOneReachesNothing) {
  PadZero(-0.9f, 0);
  g_DebugOverlay.gamepadIndex = 1;
  ImGuiIO& io = ImGui::GetIO();
  // The flag is set by hand first, so finding it clear after Feed proves that the back end removes
  // it and does not merely leave it unset.
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  io.NavInputs[ImGuiNavInput_LStickLeft] = 0.0f;
  Feed();
  EXPECT_EQ(io.BackendFlags & ImGuiBackendFlags_HasGamepad, 0);
  EXPECT_EQ(io.NavInputs[ImGuiNavInput_LStickLeft], 0.0f);
  g_DebugOverlay.gamepadIndex = 0;
  EXPECT_FLOAT_EQ(Feed().NavInputs[ImGuiNavInput_LStickLeft], 0.9f);
  g_DebugOverlay.gamepadInput = false;
  // The Feed before this left 0.9 here. Zeroing it means a non-zero value afterwards could only
  // have been written by the next Feed.
  io.NavInputs[ImGuiNavInput_LStickLeft] = 0.0f;
  EXPECT_EQ(Feed().NavInputs[ImGuiNavInput_LStickLeft], 0.0f) << "pad input switched off";
}

}  // namespace
