/*
 * Polls the system pads through a replaceable table of functions and copies their state into the
 * first gamepad slots. XInput_Load or Gamepad_SetPadSource must first make the service available,
 * or discovery and updates do nothing. XInput_Discover is what connects slots; XInput_Update reads
 * connected ones, drops those that stop answering, and sends each slot's vibration back.
 */
#include "Files/IO/Gamepad_XInput.h"

#include <cmath>

#include "Files/Base/Console.h"
#include "Files/IO/Gamepad_Class.h"

namespace {

constexpr int32_t kLeftTriggerButton = 10, kRightTriggerButton = 11;

constexpr GamepadPadSource kMachinePads = {host::pad::GetState, host::pad::Kind, host::pad::SetVibration};
// Never null, so calls through it need no check.
const GamepadPadSource* s_Source = &kMachinePads;
bool s_Available = false;
bool s_MissingReported = false;

}  // namespace

// A supplied source counts as available at once and must outlive its use, as only the pointer is
// kept.
void Gamepad_SetPadSource(const GamepadPadSource* source) {
  s_Source = source != nullptr ? source : &kMachinePads;
  s_Available = source != nullptr || host::pad::Started();
}

// Leaves a supplied source alone: the machine's service is not started for it.
void XInput_Load() {
  if (s_Source == &kMachinePads) s_Available = host::pad::Init();
}

bool XInput_Available() { return s_Available; }

const char* XInput_Description(int32_t kind) {
  switch (kind) {
    case host::pad::kKindGamepad: return "XInput STANDARD GAMEPAD";
    case host::pad::kKindWheel: return "XInput WHEEL";
    case host::pad::kKindArcadeStick: return "XInput ARCADE STICK";
    case host::pad::kKindFlightStick: return "XInput FLIGHT STICK";
    case host::pad::kKindDancePad: return "XInput DANCE PAD";
    case host::pad::kKindGuitar:
    case 7:
    case 11: return "XInput GUITAR";
    case host::pad::kKindDrumKit: return "XInput DRUM KIT";
    case host::pad::kKindArcadePad: return "XInput ARCADE PAD";
    default: return "XInput device";
  }
}

void XInput_Discover() {
  if (!s_Available || !Gamepad_SystemPadsAllowed()) return;
  for (int32_t i = 0; i < kGamepadSystemSlots; ++i) {
    CGamepad* slot = Gamepad_Slot(i);
    if (slot == nullptr) continue;
    host::pad::PadState state;
    // The description is cleared while the slot still counts as connected.
    if (!s_Source->state(i, &state)) {
      if (slot->connected) slot->SetDescription("");
      slot->SetConnected(false);
      continue;
    }
    // A pad that was already connected keeps its description; its kind is asked for only on
    // connection.
    if (slot->connected) continue;
    slot->SetConnected(true);
    int32_t kind = 0;
    if (s_Source->kind(i, &kind)) slot->SetDescription(XInput_Description(kind));
  }
}

void XInput_Update() {
  if (!s_Available || !Gamepad_SystemPadsAllowed() || !Gamepad_HasFocus()) return;
  for (int32_t i = 0; i < kGamepadSystemSlots; ++i) {
    CGamepad* slot = Gamepad_Slot(i);
    if (slot == nullptr || !slot->connected) continue;
    host::pad::PadState state;
    if (!s_Source->state(i, &state)) {
      slot->SetDescription("");
      slot->SetConnected(false);
      continue;
    }
    XInput_UpdatePad(i, state);
  }
}

void XInput_UpdatePad(int32_t pad, const host::pad::PadState& state) {
  CGamepad* slot = Gamepad_Slot(pad);
  if (slot == nullptr) return;
  float buttons[kGamepadSystemButtons];
  for (int32_t j = 0; j < kGamepadSystemButtons; ++j) buttons[j] = (state.buttons & (1u << j)) != 0 ? 1.0f : 0.0f;
  // Replaces whatever bits 10 and 11 gave with the analogue pull: 51 becomes 0.2, 255 becomes 1.
  buttons[kLeftTriggerButton] = static_cast<float>(state.leftTrigger) / 255.0f;
  buttons[kRightTriggerButton] = static_cast<float>(state.rightTrigger) / 255.0f;
  // The uneven 16-bit range is mapped so that -32768 gives exactly -1 and 32767 exactly 1. A raw 0
  // therefore lands just above zero, at about 0.000015.
  const int16_t sticks[kGamepadSystemAxes] = {state.thumbLX, state.thumbLY, state.thumbRX, state.thumbRY};
  float axes[kGamepadSystemAxes];
  for (int32_t j = 0; j < kGamepadSystemAxes; ++j)
    axes[j] = static_cast<float>(((sticks[j] + 32768.0) / 65535.0 - 0.5) * 2.0);
  // The slot's counts never change for a system pad; a smaller slot takes
  // only what it holds.
  if (slot->buttonCount <= kGamepadSystemButtons && slot->axisCount <= kGamepadSystemAxes) {
    slot->Sample(buttons, axes);
  }
  // Expects a strength from 0 to 1, where 0.5 becomes 32767.
  const auto motor = [](float strength) { return static_cast<uint16_t>(std::trunc(strength * 65535.0f)); };
  s_Source->vibrate(pad, motor(slot->vibrationLeft), motor(slot->vibrationRight));
}

// Call after XInput_Load, since availability starts out false.
void XInput_ReportMissing() {
  if (s_Available || s_MissingReported) return;
  ErrorConsole->Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
  s_MissingReported = true;
}
