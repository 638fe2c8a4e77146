/*
 * Copies the engine's input state into ImGui's IO structure so that the overlay's windows react to
 * it. ImGui_ImplKV_Init comes first and sets the key table; ImGui_ImplKV_NewFrame then refreshes
 * size, time, mouse and keys and ends with FeedGamepad. Typed characters take their own path
 * through DebugOverlay_AddInputCharacter, outside the per-frame copy.
 */
#include "Files/Debug/Overlay/Overlay_Input.h"

#include <imgui.h>

#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/IO_Main.h"

namespace {

struct ImGuiPlatformData {
  int32_t unused = 0;
};

// The key codes ImGui names, as virtual keys.
constexpr struct {
  ImGuiKey key;
  int32_t vk;
} kKeyMap[] = {
    {ImGuiKey_Tab, 9},         {ImGuiKey_LeftArrow, 37}, {ImGuiKey_RightArrow, 39}, {ImGuiKey_UpArrow, 38},
    {ImGuiKey_DownArrow, 40},  {ImGuiKey_PageUp, 33},    {ImGuiKey_PageDown, 34},   {ImGuiKey_Home, 36},
    {ImGuiKey_End, 35},        {ImGuiKey_Insert, 45},    {ImGuiKey_Delete, 46},     {ImGuiKey_Backspace, 8},
    {ImGuiKey_Space, 32},      {ImGuiKey_Enter, 13},     {ImGuiKey_Escape, 27},     {ImGuiKey_A, 65},
    {ImGuiKey_C, 67},          {ImGuiKey_V, 86},         {ImGuiKey_X, 88},          {ImGuiKey_Y, 89},
    {ImGuiKey_Z, 90},
};

// Pad buttons (engine codes) that ImGui navigates by.
constexpr struct {
  ImGuiNavInput input;
  int32_t code;
} kPadMap[] = {
    {ImGuiNavInput_Activate, 32769},  {ImGuiNavInput_Cancel, 32770},    {ImGuiNavInput_Input, 32772},
    {ImGuiNavInput_Menu, 32771},      {ImGuiNavInput_DpadLeft, 32783},  {ImGuiNavInput_DpadRight, 32784},
    {ImGuiNavInput_DpadUp, 32781},    {ImGuiNavInput_DpadDown, 32782},  {ImGuiNavInput_FocusPrev, 32773},
    {ImGuiNavInput_FocusNext, 32774}, {ImGuiNavInput_TweakSlow, 32775}, {ImGuiNavInput_TweakFast, 32776},
};

constexpr float kStickDeadZone = 0.1f;

// With gamepadIndex -1 the first connected pad wins. Another value names one slot, and if that pad
// is not connected the result is null even when a different one is.
const CGamepad* ChosenPad() {
  for (int32_t i = 0; i < GamepadSlots.count; ++i) {
    const CGamepad* pad = GamepadSlots.slots[static_cast<size_t>(i)];
    if (pad == nullptr || !pad->connected) continue;
    if (g_DebugOverlay.gamepadIndex == -1 || g_DebugOverlay.gamepadIndex == i) return pad;
  }
  return nullptr;
}

// The limits belong to the dead zone: 0.1 becomes 0, while 0.11 passes through without being
// rescaled.
float Stick(float v) { return v >= -kStickDeadZone && v <= kStickDeadZone ? 0.0f : v; }

void FeedGamepad(ImGuiIO& io) {
  if (GamepadSlots.count <= 0 || !g_DebugOverlay.gamepadInput) return;
  const CGamepad* pad = ChosenPad();
  if (pad == nullptr) {
    io.BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
    return;
  }
  const int32_t index = pad->index;
  for (const auto& m : kPadMap) {
    io.NavInputs[m.input] = pad->ButtonDown(TranslateGamepadButton(index, m.code)) ? 1.0f : 0.0f;
  }
  const bool system = index >= 0 && index < kGamepadSystemSlots;
  const float x = Stick(pad->AxisValue(0));
  // Axis 1 is read inverted for the system slots, so that from here on a negative y means up
  // whichever kind of slot the pad is in.
  const float y = Stick(pad->AxisValue(system ? (1 | kGamepadInvertAxis) : 1));
  // ImGui takes one non-negative strength per direction, so the signed axis is split: x = -0.5
  // gives left 0.5 and right 0.
  io.NavInputs[ImGuiNavInput_LStickLeft] = x < 0.0f ? -x : 0.0f;
  io.NavInputs[ImGuiNavInput_LStickRight] = x > 0.0f ? x : 0.0f;
  io.NavInputs[ImGuiNavInput_LStickUp] = y < 0.0f ? -y : 0.0f;
  io.NavInputs[ImGuiNavInput_LStickDown] = y > 0.0f ? y : 0.0f;
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
}

}  // namespace

void ImGui_ImplKV_Init() {
  ImGuiIO& io = ImGui::GetIO();
  // IM_ALLOC returns raw memory, so the object is constructed in place; it has to be released with
  // IM_FREE, not delete.
  auto* data = static_cast<ImGuiPlatformData*>(IM_ALLOC(sizeof(ImGuiPlatformData)));
  new (data) ImGuiPlatformData();
  io.BackendPlatformUserData = data;
  io.BackendPlatformName = "imgui_impl_KV";
  io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
  // KeyMap tells ImGui which KeysDown index a named key has. ImGui_ImplKV_NewFrame fills KeysDown
  // by virtual key, so the two must use the same codes.
  for (const auto& k : kKeyMap) io.KeyMap[k.key] = k.vk;
}

void ImGui_ImplKV_NewFrame(int64_t deltaTime) {
  ImGuiIO& io = ImGui::GetIO();
  const float scale = g_DebugOverlay.scale;
  // Size and mouse position are divided by the same scale to stay in one coordinate space: at
  // scale 2 a buffer 1920 wide becomes 960 and a mouse at 1000 becomes 500.
  io.DisplaySize = ImVec2(static_cast<float>(g_Display.backBufferWidth) / scale,
                          static_cast<float>(g_Display.backBufferHeight) / scale);
  // ImGui refuses a frame of no time.
  const float dt = static_cast<float>(deltaTime) / 1000000.0f;
  io.DeltaTime = dt > 0.0f ? dt : 1.0f / 60.0f;
  io.MousePos = ImVec2(static_cast<float>(MouseWindowX[0]) / scale, static_cast<float>(MouseWindowY[0]) / scale);
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = MouseState.down[b] != 0;
  io.MouseWheel = MouseState.wheelDelta;
  io.MouseWheelH = MouseState.wheelSecond;
  for (int vk = 0; vk < IO_KEY_COUNT; ++vk) io.KeysDown[vk] = KeyboardState.down[vk] != 0;
  const uint8_t* down = KeyboardState.down;
  io.KeyCtrl = down[0x11] != 0;
  io.KeyShift = down[0x10] != 0;
  io.KeyAlt = down[0x12] != 0;
  io.KeySuper = down[0x5B] != 0 || down[0x5C] != 0;
  FeedGamepad(io);
}

void DebugOverlay_AddInputCharacter(uint32_t c) {
  // ImGui::GetIO needs a context, so characters that arrive before the overlay is initialised are
  // dropped.
  if (!g_DebugOverlayFrame.initialised) return;
  DebugOverlayContextScope current;
  ImGui::GetIO().AddInputCharacter(c);
}
