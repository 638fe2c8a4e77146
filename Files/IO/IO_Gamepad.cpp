/*
 * Keeps the gamepad slots in step with the system pads and turns raw readings into button and axis
 * values. XInput_Rescan finds pads that appeared or vanished; XInput_PollPads reads the connected
 * ones, shifts current values to previous ones and sends the vibration back. Both report changes
 * through Gamepad_SetConnected, which posts the event. All readings go through one replaceable
 * reader function.
 */
#include "Files/IO/IO_Gamepad.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Files/Base/AsyncRequest.h"
#include "Files/Support/Support_Data_Structures_Map.h"

GamepadSlotsRecord GamepadSlots;

namespace {

constexpr int32_t kAsyncSystemEvent = 75;
constexpr int32_t kLeftTriggerButton = 10, kRightTriggerButton = 11;

GamepadReader s_Reader = host::pad::GetState;

// Maps the 16-bit range onto -1 to 1: -32768 gives -1 and 32767 gives 1. The range has no exact
// middle, so 0 gives about 0.000015 and not zero.
float AxisValue(int16_t v) { return static_cast<float>(((v + 32768.0) / 65535.0 - 0.5) * 2.0); }

void SetName(CGamepad& pad, const std::string& name) {
  // strncpy writes no closing zero when the name fills the space, so the last byte is set
  // separately; longer names are cut to 511 bytes.
  std::strncpy(pad.name, name.c_str(), sizeof pad.name - 1);
  pad.name[sizeof pad.name - 1] = 0;
}

}  // namespace

void Gamepad_ResetState(int32_t slot) {
  if (slot < 0 || slot >= kGamepadSlotCount) return;
  CGamepad& pad = GamepadSlots.pads[slot];
  for (int32_t i = 0; i < kGamepadButtons; ++i) pad.buttons[i] = pad.previousButtons[i] = 0.0f;
  for (int32_t i = 0; i < kGamepadAxes; ++i) pad.axes[i] = pad.previousAxes[i] = 0.0f;
}

void Gamepad_SetConnected(int32_t slot, bool connected) {
  if (slot < 0 || slot >= kGamepadSlotCount) return;
  CGamepad& pad = GamepadSlots.pads[slot];
  // Repeating the current state does nothing, so each change posts one event.
  if (pad.connected == connected) return;
  pad.connected = connected;
  GamepadSlots.connected[slot] = connected;
  // The count is the highest slot ever connected plus one, and it doesn't shrink: a first pad in
  // slot 3 makes it 4.
  if (slot >= GamepadSlots.count) GamepadSlots.count = slot + 1;
  if (!connected) Gamepad_ResetState(slot);
  const int32_t map = CreateDsMap(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost", "pad_index",
                                  static_cast<double>(slot), nullptr);
  if (map >= 0) PostAsyncEvent(map, kAsyncSystemEvent);
}

void Gamepad_SetReader(GamepadReader reader) { s_Reader = reader != nullptr ? reader : host::pad::GetState; }

void XInput_Rescan() {
  // The platform layer has to be ready only when it is the source; another reader works without
  // it.
  if (s_Reader == host::pad::GetState && !host::pad::Init()) return;
  for (int32_t p = 0; p < host::pad::kPadCount; ++p) {
    host::pad::PadState state;
    const bool answers = s_Reader(p, &state);
    CGamepad& pad = GamepadSlots.pads[p];
    if (answers && !pad.connected) {
      SetName(pad, host::pad::Name(p));
      Gamepad_SetConnected(p, true);
    } else if (!answers && pad.connected) {
      Gamepad_SetConnected(p, false);
    }
  }
}

void Gamepad_TakeState(CGamepad* pad, const host::pad::PadState& state) {
  float buttons[kGamepadButtons];
  for (int32_t j = 0; j < kGamepadButtons; ++j) buttons[j] = (state.buttons & (1u << j)) != 0 ? 1.0f : 0.0f;
  // Triggers are analogue, so they replace whatever the bit mask gave for buttons 10 and 11.
  buttons[kLeftTriggerButton] = static_cast<float>(state.leftTrigger / 255.0);
  buttons[kRightTriggerButton] = static_cast<float>(state.rightTrigger / 255.0);
  const float axes[kGamepadAxes] = {AxisValue(state.thumbLX), AxisValue(state.thumbLY), AxisValue(state.thumbRX),
                                    AxisValue(state.thumbRY)};
  const int32_t nb = pad->buttonCount < kGamepadButtons ? pad->buttonCount : kGamepadButtons;
  const int32_t na = pad->axisCount < kGamepadAxes ? pad->axisCount : kGamepadAxes;
  for (int32_t j = 0; j < nb; ++j) {
    pad->previousButtons[j] = pad->buttons[j];
    pad->buttons[j] = buttons[j];
  }
  for (int32_t j = 0; j < na; ++j) {
    pad->previousAxes[j] = pad->axes[j];
    pad->axes[j] = axes[j];
  }
}

void XInput_PollPads() {
  for (int32_t p = 0; p < host::pad::kPadCount; ++p) {
    CGamepad& pad = GamepadSlots.pads[p];
    if (!pad.connected) continue;
    host::pad::PadState state;
    if (!s_Reader(p, &state)) {
      // A failed read counts as a lost pad. The name goes too, and the next rescan sets it again
      // if the pad answers.
      pad.name[0] = 0;
      Gamepad_SetConnected(p, false);
      continue;
    }
    Gamepad_TakeState(&pad, state);
    // The fraction is cut off: a strength of 0.5 gives 32767. Values are not clamped here, so they
    // must lie within 0 to 1.
    host::pad::SetVibration(p, static_cast<uint16_t>(std::trunc(pad.vibration[0] * 65535.0)),
                            static_cast<uint16_t>(std::trunc(pad.vibration[1] * 65535.0)));
  }
}
