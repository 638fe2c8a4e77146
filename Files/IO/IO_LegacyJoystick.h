#pragma once
// The two legacy joysticks, the first two joysticks of the system's list.
// They raise mouse events (left, right, up, down and buttons 1-8) in objects
// that have them, and have no state scripts can read.
#include <cstdint>

struct LegacyJoystickState {
  uint32_t mask = 0x00010000u;  // bit 0 joystick 1 answers, bit 1 joystick 2, bit 16 a probe is due
  bool listeners = false;  // some object has a joystick event
  bool computed = false;  // listeners was looked at (once per run)
};
extern LegacyJoystickState g_LegacyJoysticks;
// Which of the two answer; only when some object listens.
void Joystick_Probe();
// The step's poll and events; nothing with -nodirectinput.
void Joystick_Update();
// A new run looks for listeners again.
void Joystick_Reset();
