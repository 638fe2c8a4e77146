/*
 * Turns device 0's buttons, the wheel and the mouse position into mouse events. HandleMouse runs
 * presses, held buttons, releases, enter and leave, and then the wheel. Instance button events
 * pass a filter that keeps the instances under the mouse, while global ones carry no filter. A
 * button's event is a base number plus its index, so a right press (index 1) raises 5 on instances
 * and then 54 globally.
 */
#include "Files/IO/IO_MouseEvents.h"

#include <utility>

#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Profiler.h"
#include "Files/IO/IO_Gesture.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"

namespace {

constexpr int32_t kInstanceHeld = 0, kNoButton = 3, kInstancePressed = 4, kInstanceReleased = 7;
constexpr int32_t kEnter = 10, kLeave = 11;
constexpr int32_t kGlobalHeld = 50, kGlobalPressed = 53, kGlobalReleased = 56;
constexpr int32_t kWheelUp = 60, kWheelDown = 61;
constexpr int32_t kButtons = 3;  // left, right, middle: the only ones with events

void DispatchMouseEvent(int32_t number) { Object_RunEventPass(EVENT_MOUSE, number, EventPass_Begin()); }

// The step position that applies to an instance, by its layer's space.
void PositionFor(const CInstance* instance, const MouseStepPositions& at, float* x, float* y) {
  // This flag is tested first and wins when an instance has both.
  if ((instance->i_flags & INSTANCE_ON_LAYER_KIND4) != 0) {
    *x = at.guiX;
    *y = at.guiY;
  } else if ((instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0) {
    *x = at.viewX;
    *y = at.viewY;
  } else {
    *x = at.roomX;
    *y = at.roomY;
  }
}

bool UnderMouse(CInstance* instance, int32_t, void* context) {
  float x = 0.0f, y = 0.0f;
  PositionFor(instance, *static_cast<const MouseStepPositions*>(context), &x, &y);
  return instance->CollisionPoint(x, y, true);
}

void DispatchMouseEventAt(int32_t number, const MouseStepPositions& at) {
  Object_RunEventPass(EVENT_MOUSE, number, EventPass_Begin(), &UnderMouse, const_cast<MouseStepPositions*>(&at));
}

// Tests each instance once per step, even when its object has both events.
bool TestOnce(CInstance* instance, int32_t, void* context) {
  auto* pass = static_cast<std::pair<const MouseStepPositions*, int64_t>*>(context);
  // Both test passes share one stamp. A second test in the same step would find before equal to
  // now and wipe the change bits.
  if (instance->i_mouseTestStamp == pass->second) return false;
  instance->i_mouseTestStamp = pass->second;
  const uint16_t now = UnderMouse(instance, 0, const_cast<MouseStepPositions*>(pass->first)) ? 1 : 2;
  const uint16_t before = instance->i_mouseOver & 3;
  // Bit 0 means over, bit 1 outside, and bits 2-3 hold what changed. Moving in (2 to 1) gives 1 |
  // (3 << 2) = 13, which Entered matches with 0x5; moving out (1 to 2) gives 14, which Left
  // matches with 0xA.
  instance->i_mouseOver = static_cast<uint16_t>(now | ((now ^ before) << 2));
  return false;
}

bool Entered(CInstance* instance, int32_t, void*) { return (instance->i_mouseOver & 0x5) == 0x5; }
bool Left(CInstance* instance, int32_t, void*) { return (instance->i_mouseOver & 0xA) == 0xA; }

void HandleMouseEnterLeave(const MouseStepPositions& at) {
  std::pair<const MouseStepPositions*, int64_t> pass{&at, EventPass_Begin()};
  // These two passes only test. They finish before the first enter event runs, so an event that
  // moves an instance cannot change who entered or left in this step.
  Object_RunEventPass(EVENT_MOUSE, kEnter, pass.second, &TestOnce, &pass);
  Object_RunEventPass(EVENT_MOUSE, kLeave, pass.second, &TestOnce, &pass);
  Object_RunEventPass(EVENT_MOUSE, kEnter, EventPass_Begin(), &Entered);
  Object_RunEventPass(EVENT_MOUSE, kLeave, EventPass_Begin(), &Left);
}

}  // namespace

void HandleMouse(const MouseStepPositions& at) {
  ProfilerScope section(PROFILE_ENGINE, PROFILE_HANDLE_MOUSE);
  if (g_DebugOverlay.wantsMouse) return;
  Gesture_Update();
  // Device 0's left, right and middle buttons only.
  const MouseStateRecord& m = MouseState;
  for (int32_t b = 0; b < kButtons; ++b) {
    if (m.pressed[b] == 0) continue;
    DispatchMouseEventAt(kInstancePressed + b, at);
    DispatchMouseEvent(kGlobalPressed + b);
  }
  bool any = false;
  for (int32_t b = 0; b < kButtons; ++b) {
    // A button pressed and let go within one step still raises its held event once.
    if (m.down[b] == 0 && m.pressed[b] == 0) continue;
    any = true;
    DispatchMouseEventAt(kInstanceHeld + b, at);
    DispatchMouseEvent(kGlobalHeld + b);
  }
  // Only the three buttons with events count, so holding button 4 alone still raises this.
  if (!any) DispatchMouseEventAt(kNoButton, at);
  for (int32_t b = 0; b < kButtons; ++b) {
    if (m.released[b] == 0) continue;
    DispatchMouseEventAt(kInstanceReleased + b, at);
    DispatchMouseEvent(kGlobalReleased + b);
  }
  HandleMouseEnterLeave(at);
  if (m.wheelUp) DispatchMouseEvent(kWheelUp);
  if (m.wheelDown) DispatchMouseEvent(kWheelDown);
}
