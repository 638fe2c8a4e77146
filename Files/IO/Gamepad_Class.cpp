/*
 * Holds the table of gamepad slots and answers what scripts ask of them. The device code fills a
 * slot through SetSizes, Sample and SetConnected, and the queries compare the current values with
 * the previous ones to find presses and releases. A script's constant first goes through
 * TranslateGamepadButton or TranslateGamepadAxis, whose result is the code the queries expect.
 * Slots 0 to 3 are created and deleted here, while the later entries only point at slots of the
 * joystick pool.
 */
#include "Files/IO/Gamepad_Class.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Game/Game_Load.h"
#include "Files/IO/Gamepad_DInput.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Files/IO/Gamepad_XInput.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Window/Window.h"

GamepadTable GamepadSlots;

namespace {

constexpr uint64_t kFacilityPads = 1u << 2;

bool (*s_HasFocus)() = host::window::IsActive;

// The slot's raw index for each constant from 32769 to 32810 (-1: none),
// for the system pads and for the other slots.
struct ConstantRow {
  int32_t system;
  int32_t mapped;
};
// Indexed by the constant minus 32769. The first row makes 32769 raw button 12 on a system pad and
// button 0 on another slot.
constexpr ConstantRow kButtonRows[] = {
    {12, 0}, {13, 1}, {14, 2}, {15, 3}, {8, 4},  {9, 5},  {10, 6}, {11, 7},
    {5, 8},  {4, 9},  {6, 10}, {7, 11}, {0, 12}, {1, 13}, {2, 14}, {3, 15},  // 32769-32784
};
constexpr int32_t kFirstButtonConstant = 32769, kLastButtonConstant = 32784;
constexpr int32_t kFirstAxisConstant = 32785, kLastAxisConstant = 32788;
constexpr int32_t kFirstExtraConstant = 32799, kLastExtraConstant = 32810;  // guide .. misc6: 16 .. 27

// A negative count becomes 0. Entries that remain keep their values and added ones start at zero.
template <typename T>
void Resize(std::vector<T>& v, int32_t n) {
  v.resize(static_cast<size_t>(n > 0 ? n : 0), T{});
}

}  // namespace

CGamepad::CGamepad(int32_t buttonsWanted, int32_t axesWanted)
    : buttonCount(buttonsWanted > 0 ? buttonsWanted : 0), axisCount(axesWanted > 0 ? axesWanted : 0) {
  Resize(previousButtons, buttonCount);
  Resize(buttons, buttonCount);
  Resize(axes, axisCount);
  Resize(previousAxes, axisCount);
}

CGamepad::~CGamepad() {
  // Frees a mapping only if the slot owns it; this reads the record, so the mapping list must
  // still exist when a slot is deleted.
  ReleaseMapping();
  for (GamepadOption& o : options) FreeRValue(&o.value);
}

// The previous values are cleared along with the current ones, so a button held when the pad went
// away does not show up as released.
void CGamepad::ClearState() {
  std::fill(previousButtons.begin(), previousButtons.end(), 0.0f);
  std::fill(buttons.begin(), buttons.end(), 0.0f);
  std::fill(axes.begin(), axes.end(), 0.0f);
  std::fill(previousAxes.begin(), previousAxes.end(), 0.0f);
  std::fill(hats.begin(), hats.end(), 0u);
}

void CGamepad::SetConnected(bool now) {
  const bool was = connected;
  connected = now;
  // The device code calls this at every reading, so the event is posted only when the state really
  // changes.
  if (was != now) {
    const int32_t map = CreateDsMap(2, "event_type", 0.0, now ? "gamepad discovered" : "gamepad lost", "pad_index",
                                    static_cast<double>(index), nullptr);
    if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_SYSTEM);
  }
  if (!connected) ClearState();
}

// Current and previous arrays are resized together, because Reading uses one index for either.
void CGamepad::SetSizes(int32_t nb, int32_t na, int32_t nh) {
  if (nb != buttonCount) {
    buttonCount = nb > 0 ? nb : 0;
    Resize(previousButtons, buttonCount);
    Resize(buttons, buttonCount);
  }
  if (na != axisCount) {
    axisCount = na > 0 ? na : 0;
    Resize(axes, axisCount);
    Resize(previousAxes, axisCount);
  }
  if (nh != hatCount) {
    hatCount = nh > 0 ? nh : 0;
    Resize(hats, hatCount);
  }
}

void CGamepad::Sample(const float* newButtons, const float* newAxes, const uint32_t* newHats) {
  // The old values must be saved before the new ones are copied in. Presses exist only as the
  // difference between the two sets, so a second sample in the same step would wipe them out.
  previousButtons = buttons;
  if (axisCount > 0) previousAxes = axes;
  if (newButtons != nullptr) std::copy(newButtons, newButtons + buttonCount, buttons.begin());
  if (newAxes != nullptr && axisCount > 0) std::copy(newAxes, newAxes + axisCount, axes.begin());
  if (newHats != nullptr && hatCount > 0) std::copy(newHats, newHats + hatCount, hats.begin());
}

void CGamepad::SetDescription(const char* text) {
  if (text == nullptr) text = "";
  // Only the first 511 characters are compared, which is as much as the buffer can hold beside its
  // terminator.
  if (std::strncmp(description, text, sizeof description - 1) == 0) return;
  std::strncpy(description, text, sizeof description - 1);
  // strncpy writes no terminator when the text fills the whole length.
  description[sizeof description - 1] = 0;
}

// The pointer leads into the options vector, so it is good only until that vector grows or
// shrinks.
GamepadOption* CGamepad::FindOption(const char* name) {
  if (name == nullptr) return nullptr;
  for (GamepadOption& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

// Changes existing options only; an unknown name returns false and adds nothing. The old value is
// released before the new one is copied over it.
bool CGamepad::SetOption(const char* name, const RValue* value) {
  GamepadOption* o = FindOption(name);
  if (o == nullptr) return false;
  FreeRValue(&o->value);
  CopyRValue(&o->value, value);
  o->changed = true;
  return true;
}

// The reading a button code gives: a plain button's value, or an axis's side
// beyond the dead zone.
float CGamepad::Reading(int32_t code, bool previous) const {
  if (code < 0) return 0.0f;
  if ((code & kGamepadAxisAsButton) != 0) {
    // Removes the flag bits to leave the axis number: 0x3001 is the negative side of axis 1. With
    // a dead zone of 0.2, a value of -0.7 there reads as 0.7, and +0.7 reads as 0. Unlike
    // AxisValue, the result is not rescaled.
    const int32_t axis = code & ~(kGamepadAxisAsButton | kGamepadNegativeSide | kGamepadIgnoredBit);
    if (axis >= axisCount) return 0.0f;
    const float v = (previous ? previousAxes : axes)[static_cast<size_t>(axis)];
    if ((code & kGamepadNegativeSide) != 0) return v < -axisDeadZone ? std::fabs(v) : 0.0f;
    return v > axisDeadZone ? v : 0.0f;
  }
  if (code >= buttonCount) return 0.0f;
  return (previous ? previousButtons : buttons)[static_cast<size_t>(code)];
}

// A code that names nothing is never down, even at threshold 0.
static bool Names(int32_t code, int32_t buttonCount, int32_t axisCount) {
  if (code < 0) return false;
  if ((code & kGamepadAxisAsButton) != 0)
    return (code & ~(kGamepadAxisAsButton | kGamepadNegativeSide | kGamepadIgnoredBit)) < axisCount;
  return code < buttonCount;
}

bool CGamepad::ButtonDown(int32_t code) const {
  return Names(code, buttonCount, axisCount) && Reading(code, false) >= buttonThreshold;
}

// True for the one sample in which the reading crosses the threshold. At the default 0.5, going
// from 0.2 to 0.6 is a press, and staying at 0.6 is not.
bool CGamepad::ButtonPressed(int32_t code) const {
  return Names(code, buttonCount, axisCount) && Reading(code, false) >= buttonThreshold &&
         Reading(code, true) < buttonThreshold;
}

bool CGamepad::ButtonReleased(int32_t code) const {
  return Names(code, buttonCount, axisCount) && Reading(code, false) < buttonThreshold &&
         Reading(code, true) >= buttonThreshold;
}

float CGamepad::ButtonValue(int32_t code) const { return Reading(code, false); }

float CGamepad::AxisValue(int32_t code) const {
  if (code < 0) return 0.0f;
  // This flag has the same value as the axis-as-button flag of button codes, so button and axis
  // codes must not be interchanged.
  if ((code & kGamepadButtonAsAxis) != 0) {
    const int32_t button = code & ~kGamepadButtonAsAxis;
    return button < buttonCount ? buttons[static_cast<size_t>(button)] : 0.0f;
  }
  const float s = (code & kGamepadInvertAxis) != 0 ? -1.0f : 1.0f;
  const int32_t axis = code & ~kGamepadInvertAxis;
  if (axis >= axisCount) return 0.0f;
  const float v = axes[static_cast<size_t>(axis)];
  const float d = axisDeadZone;
  float value = v;
  // Stretches what lies beyond the dead zone over the full range, so the value grows from 0
  // without a jump. With a dead zone of 0.2, 0.6 becomes 0.4 / 0.8 = 0.5 and 1.0 stays 1.0. A dead
  // zone of 1 or more takes the branch that avoids dividing by zero.
  if (d > 0.0f) {
    const float a = std::fabs(v);
    const float sign = v >= 0.0f ? 1.0f : -1.0f;
    if (a < d) value = 0.0f;
    else if (d >= 1.0f) value = sign;
    else value = sign * (a - d) / (1.0f - d);
  }
  return s * value;
}

// A record owned by the list may be in use by other slots, so it is only let go here.
void CGamepad::ReleaseMapping() {
  if (mapping != nullptr && !mapping->listOwned) FreeGamepadMapping(mapping);
  mapping = nullptr;
}

void CGamepad::SetMappingForGUID(const uint8_t guidBytes[16]) {
  ReleaseMapping();
  guid = GamepadGuidText(guidBytes);
  hasGuid = true;
  // Null is a normal outcome: DInput_Update then passes the device's raw values through.
  mapping = FindGamepadMapping(guidBytes);
  if (mapping == nullptr) ErrorConsole->Output("No gamepad mapping found for GUID %s\n", guid.c_str());
}

void CGamepad::TestMapping(const char* text) {
  ReleaseMapping();
  mapping = text != nullptr ? ParseGamepadMapping(text) : nullptr;
}

CGamepad* Gamepad_Slot(int32_t device) {
  if (device < 0 || device >= GamepadSlots.count) return nullptr;
  return GamepadSlots.slots[static_cast<size_t>(device)];
}

// The count is held to 0 to 12. Dropped entries are set to null but not deleted, so their owner
// must free them separately.
void Gamepad_SetCount(int32_t count) {
  if (count < 0) count = 0;
  if (count > kGamepadMostSlots) count = kGamepadMostSlots;
  ReleaseConsole->Output("Attempting to set gamepadcount to %d\n", count);
  // Entries past the count are dropped; new ones start empty.
  for (int32_t i = count; i < kGamepadMostSlots; ++i) GamepadSlots.slots[i] = nullptr;
  GamepadSlots.count = count;
}

// The joysticks have to be listed before the slots are set up, since DInput_AssignSlots hands
// slots to the devices it finds in that list.
void Gamepad_Init() {
  XInput_Load();
  if (!g_NoDirectInput) DInput_Init();
  Gamepad_InitSlots(g_NoDirectInput ? 0 : kGamepadPoolSlots);
}

void Gamepad_InitSlots(int32_t poolSlots) {
  Gamepad_SetCount(poolSlots + kGamepadSystemSlots);
  for (int32_t i = 0; i < kGamepadSystemSlots; ++i) {
    // Lets the slots be set up again without leaking the earlier ones.
    delete GamepadSlots.slots[static_cast<size_t>(i)];
    auto* slot = new CGamepad(kGamepadSystemButtons, kGamepadSystemAxes);
    slot->index = i;
    GamepadSlots.slots[static_cast<size_t>(i)] = slot;
  }
  if (poolSlots > 0) {
    // The pool must exist before slots are assigned, because assigning takes them from its free
    // stack.
    DInput_CreateSlotPool();
    DInput_AssignSlots(poolSlots);
    for (int32_t k = 0; k < poolSlots; ++k)
      GamepadSlots.slots[static_cast<size_t>(kGamepadSystemSlots + k)] = DInput_PoolSlot(k);
  }
  XInput_Discover();
}

void Gamepad_Update() {
  if (!g_NoDirectInput) DInput_Update();
  XInput_Update();
}

void Gamepad_Shutdown() {
  // Gamepads that were never started have no table to give up.
  if (GamepadSlots.count == 0) {
    DInput_Shutdown();
    Gamepad_ResetMappingList();
    return;
  }
  // Deleted before Gamepad_SetCount, which would only forget the pointers.
  for (int32_t i = 0; i < GamepadSlots.count && i < kGamepadSystemSlots; ++i) {
    delete GamepadSlots.slots[static_cast<size_t>(i)];
    GamepadSlots.slots[static_cast<size_t>(i)] = nullptr;
  }
  Gamepad_SetCount(0);
  // The joystick slots belong to the pool, which goes with the devices.
  DInput_Shutdown();
  // Comes last because deleting a slot still looks at its mapping's listOwned flag.
  Gamepad_ResetMappingList();
}

void Gamepad_ResetMappingList() {
  const auto letGo = [](CGamepad* slot) {
    if (slot != nullptr && slot->mapping != nullptr && slot->mapping->listOwned) slot->mapping = nullptr;
  };
  // The table and the pool are both walked, since a pool slot need not be in the table. Meeting a
  // slot twice does no harm, as its mapping is already null. All this has to precede the free,
  // because the test reads the records.
  for (CGamepad* slot : GamepadSlots.slots) letGo(slot);
  for (int32_t k = 0; k < kGamepadPoolSlots; ++k) letGo(DInput_PoolSlot(k));
  GamepadMappings_Free();
}

// Repeats the discovery event for pads that are already connected, for which SetConnected would
// post nothing.
void Gamepad_PostDiscoveredForAll() {
  for (int32_t i = 0; i < GamepadSlots.count; ++i) {
    const CGamepad* slot = GamepadSlots.slots[static_cast<size_t>(i)];
    if (slot == nullptr || !slot->connected) continue;
    const int32_t map =
        CreateDsMap(2, "event_type", 0.0, "gamepad discovered", "pad_index", static_cast<double>(i), nullptr);
    if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_SYSTEM);
  }
}

bool Gamepad_HasFocus() { return s_HasFocus(); }

// Null brings back the window's own test.
void Gamepad_SetFocusTest(bool (*hasFocus)()) { s_HasFocus = hasFocus != nullptr ? hasFocus : host::window::IsActive; }

bool Gamepad_SystemPadsAllowed() { return (GeneralInfo.facilityMask & kFacilityPads) != 0; }

int32_t TranslateGamepadButton(int32_t device, int32_t code) {
  // Codes below the constants may be raw indices with flag bits, so they pass through unchanged.
  if (code < kGamepadConstantBase) return code;
  const bool system = device >= 0 && device < kGamepadSystemSlots;
  if (code >= kFirstButtonConstant && code <= kLastButtonConstant) {
    const ConstantRow& row = kButtonRows[code - kFirstButtonConstant];
    return system ? row.system : row.mapped;
  }
  // System pads have no buttons beyond the 16 in the table. On other slots 32799 becomes 16 and
  // 32810 becomes 27.
  if (system) return -1;
  if (code >= kFirstExtraConstant && code <= kLastExtraConstant) return 16 + (code - kFirstExtraConstant);
  return code;
}

int32_t TranslateGamepadAxis(int32_t device, int32_t code) {
  if (code < kGamepadConstantBase) return code;
  const bool system = device >= 0 && device < kGamepadSystemSlots;
  if (code >= kFirstAxisConstant && code <= kLastAxisConstant) {
    // For a system pad, 32786 becomes axis 1 with the invert bit, 0x8001, and AxisValue then
    // negates the reading.
    const int32_t axis = code - kFirstAxisConstant;
    // The system pads report up as positive; scripts read up as negative.
    if (system && (axis == 1 || axis == 3)) return axis | kGamepadInvertAxis;
    return axis;
  }
  return system ? 0 : code;
}
