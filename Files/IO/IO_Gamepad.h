#pragma once
// The gamepad slots as the rest of the runner sees them: per slot, whether a
// pad is connected, its name and its button and axis values. Slots 0-3 are
// the system pads that the input phase polls.
#include <cstdint>

#include "Host/Pad/Pad.h"

constexpr int32_t kGamepadSlotCount = 12;
constexpr int32_t kGamepadButtons = 16;
constexpr int32_t kGamepadAxes = 4;

struct CGamepad {
  bool connected = false;
  char name[512] = {};
  int32_t buttonCount = kGamepadButtons;
  int32_t axisCount = kGamepadAxes;
  float buttons[kGamepadButtons] = {};
  float previousButtons[kGamepadButtons] = {};
  float axes[kGamepadAxes] = {};
  float previousAxes[kGamepadAxes] = {};
  float vibration[2] = {};  // left and right motor, 0-1
};

struct GamepadSlotsRecord {
  int32_t count = 0;
  bool connected[kGamepadSlotCount] = {};
  CGamepad pads[kGamepadSlotCount];
};
extern GamepadSlotsRecord GamepadSlots;

// A change posts the System event ("gamepad discovered" or "gamepad lost"
// with the slot's index); losing a pad clears its values.
void Gamepad_SetConnected(int32_t slot, bool connected);
void Gamepad_ResetState(int32_t slot);

// Where the system pads are read (null: the platform's pads).
using GamepadReader = bool (*)(int32_t pad, host::pad::PadState* out);
void Gamepad_SetReader(GamepadReader reader);
// Connects the system pads that answer and drops those that no longer do.
void XInput_Rescan();
// The input phase's read of the connected system pads: values, previous
// values, and the vibration sent back.
void XInput_PollPads();
// One read into a pad: 16 buttons (10 and 11 the triggers over 255), four
// axes from -1 to 1; the old values become the previous ones.
void Gamepad_TakeState(CGamepad* pad, const host::pad::PadState& state);
