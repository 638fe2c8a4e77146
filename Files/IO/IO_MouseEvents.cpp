#include "Files/IO/IO_MouseEvents.h"

#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"

bool g_LegacyJoysticksEnabled = false;
uint32_t g_LegacyJoystickPresent = 0;

namespace {

constexpr int32_t kGlobalHeld = 50, kGlobalPressed = 53, kGlobalReleased = 56;
constexpr int32_t kWheelUp = 60, kWheelDown = 61;
constexpr int32_t kGlobalButtons = 3;  // left, right, middle

void Run(int32_t number) { Object_RunEventPass(EVENT_MOUSE, number, EventPass_Begin()); }

}  // namespace

void HandleMouse() {
  const MouseStateRecord& m = MouseState;
  for (int32_t b = 0; b < kGlobalButtons; ++b)
    if (m.down[b] != 0) Run(kGlobalHeld + b);
  for (int32_t b = 0; b < kGlobalButtons; ++b)
    if (m.pressed[b] != 0) Run(kGlobalPressed + b);
  for (int32_t b = 0; b < kGlobalButtons; ++b)
    if (m.released[b] != 0) Run(kGlobalReleased + b);
  if (m.wheelUp) Run(kWheelUp);
  if (m.wheelDown) Run(kWheelDown);
}

// No legacy joystick interface exists on this platform: none is ever
// present, and there is nothing to poll.
void Joystick_Probe() {
  if (g_LegacyJoysticksEnabled) g_LegacyJoystickPresent = 0;
}
void Joystick_Update() {}
