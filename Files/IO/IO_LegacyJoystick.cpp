/*
 * Polls the legacy joysticks that answer and raises mouse events from their axes and buttons. The
 * work is guarded in stages: listeners are counted first, then a due probe finds which joysticks
 * answer, and only those are read. The mask in g_LegacyJoysticks carries both the answers and the
 * due bit from one step to the next.
 */
#include "Files/IO/IO_LegacyJoystick.h"

#include "Files/Code/Code_Runner.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Host/Pad/Pad.h"

LegacyJoystickState g_LegacyJoysticks;

namespace {

// A joystick's events are numbers of the mouse event, raised in every listener.
void DispatchMouseEvent(int32_t number) { Object_RunEventPass(EVENT_MOUSE, number, EventPass_Begin()); }

constexpr uint32_t kProbeDue = 0x00010000u;
// Both limits are exclusive: 20000 and 44000 themselves still count as centred.
constexpr int32_t kAxisLow = 20000, kAxisHigh = 44000;
constexpr int32_t kLegacyButtons = 8;
// Event numbers of joystick 1; joystick 2's are 15 higher.
constexpr int32_t kJoystickLeft = 16, kJoystickRight = 17, kJoystickUp = 18, kJoystickDown = 19;
constexpr int32_t kJoystickButton1 = 21, kSecondJoystick = 15;

bool AnyJoystickListener() {
  uint32_t total = 0;
  for (int32_t j = 0; j < host::pad::kLegacyCount; ++j) {
    const int32_t base = j * kSecondJoystick;
    for (int32_t n = kJoystickLeft; n <= kJoystickDown; ++n)
      total += ObjectEventLists.lists[EVENT_MOUSE][base + n].count;
    // Joystick 2's button 3 (b = 2) is event 15 + 21 + 2 = 38.
    for (int32_t b = 0; b < kLegacyButtons; ++b)
      total += ObjectEventLists.lists[EVENT_MOUSE][base + kJoystickButton1 + b].count;
  }
  return total > 0;
}

}  // namespace

// Rewrites only the joysticks' own bits; clearing the due bit is left to Joystick_Update.
void Joystick_Probe() {
  LegacyJoystickState& s = g_LegacyJoysticks;
  if (!s.listeners) return;
  for (int32_t j = 0; j < host::pad::kLegacyCount; ++j) {
    if (host::pad::LegacyPresent(j)) s.mask |= 1u << j;
    else s.mask &= ~(1u << j);
  }
}

void Joystick_Update() {
  if (g_NoDirectInput) return;
  LegacyJoystickState& s = g_LegacyJoysticks;
  if (!s.computed) {
    s.listeners = AnyJoystickListener();
    s.computed = true;
  }
  if (!s.listeners) return;
  if ((s.mask & kProbeDue) != 0) {
    s.mask &= ~kProbeDue;
    Joystick_Probe();
  }
  if (s.mask == 0) return;
  for (int32_t j = 0; j < host::pad::kLegacyCount; ++j) {
    if ((s.mask & (1u << j)) == 0) continue;
    host::pad::LegacyState state;
    // A joystick that fails to read raises nothing and keeps its bit.
    if (!host::pad::ReadLegacy(j, &state)) continue;
    const int32_t base = j * kSecondJoystick;
    const auto x = static_cast<int32_t>(state.x), y = static_cast<int32_t>(state.y);
    // Tested anew each step, so a held direction raises its event again. The axes are independent:
    // x 15000 with y 50000 on joystick 2 raises 31 and then 34.
    if (x < kAxisLow) DispatchMouseEvent(base + kJoystickLeft);
    if (x > kAxisHigh) DispatchMouseEvent(base + kJoystickRight);
    if (y < kAxisLow) DispatchMouseEvent(base + kJoystickUp);
    if (y > kAxisHigh) DispatchMouseEvent(base + kJoystickDown);
    for (int32_t b = 0; b < kLegacyButtons; ++b)
      if ((state.buttons & (1u << b)) != 0) DispatchMouseEvent(base + kJoystickButton1 + b);
  }
}

void Joystick_Reset() { g_LegacyJoysticks = LegacyJoystickState{}; }
