#pragma once
// The mouse's share of the update, and the legacy joysticks.
#include <cstdint>

// The global mouse events of the step's buttons and wheel.
void HandleMouse();

// Legacy joysticks 0 and 1: which are present, and polling them once a step
// (both only when legacy joysticks are enabled).
extern bool g_LegacyJoysticksEnabled;
extern uint32_t g_LegacyJoystickPresent;  // bit n: joystick n
void Joystick_Probe();
void Joystick_Update();
