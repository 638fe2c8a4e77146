#pragma once
// The gamepad slots as the rest of the runner sees them: per slot, whether a
// pad is connected. The gamepad back ends fill it.
#include <cstdint>

constexpr int32_t kGamepadSlotCount = 12;

struct GamepadSlotsRecord {
  int32_t count = 0;
  bool connected[kGamepadSlotCount] = {};
};
extern GamepadSlotsRecord GamepadSlots;
