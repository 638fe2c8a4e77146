#pragma once
// Gamepad slots: one record per device number that scripts pass to the
// gamepad builtins, holding the pad's current and previous values, its
// settings, description, GUID and mapping. Slots 0-3 are the system pads
// (SDL's game controllers), slots 4-11 the other joysticks, which a mapping
// turns into the standard layout. Everything runs on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"

struct GamepadMapping;

constexpr int32_t kGamepadSystemSlots = 4;
constexpr int32_t kGamepadPoolSlots = 8;
constexpr int32_t kGamepadSystemButtons = 16;
constexpr int32_t kGamepadSystemAxes = 4;
constexpr int32_t kGamepadPoolButtons = 128;
constexpr int32_t kGamepadPoolAxes = 40;

// Code bits of the queries.
constexpr int32_t kGamepadAxisAsButton = 0x1000;  // button code: an axis read as a button
constexpr int32_t kGamepadNegativeSide = 0x2000;  // with it, the axis's negative side
constexpr int32_t kGamepadIgnoredBit = 0x4000;
constexpr int32_t kGamepadButtonAsAxis = 0x1000;  // axis code: a button read as an axis
constexpr int32_t kGamepadInvertAxis = 0x8000;
constexpr int32_t kGamepadConstantBase = 32768;

struct GamepadOption {
  std::string name;
  RValue value;
  bool changed = false;
};

class CGamepad {
 public:
  CGamepad(int32_t buttons, int32_t axes);
  ~CGamepad();
  CGamepad(const CGamepad&) = delete;
  CGamepad& operator=(const CGamepad&) = delete;

  void ClearState();
  // A change posts the System event with this slot's index; a slot that is
  // (still or now) disconnected has its values cleared.
  void SetConnected(bool connected);
  void SetSizes(int32_t buttons, int32_t axes, int32_t hats);
  // The current values become the previous ones, then the given ones (null:
  // kept) become current; arrays hold at least the slot's counts.
  void Sample(const float* buttons, const float* axes, const uint32_t* hats = nullptr);
  void SetDescription(const char* text);
  GamepadOption* FindOption(const char* name);
  bool SetOption(const char* name, const RValue* value);

  // Codes as TranslateGamepadButton and TranslateGamepadAxis give them.
  bool ButtonDown(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;

  // Mappings: a list record is shared, any other belongs to the slot.
  void ReleaseMapping();
  void SetMappingForGUID(const uint8_t guid[16]);
  void TestMapping(const char* text);

  int32_t index = -1;  // the slot's place in the table, as events name it
  bool connected = false;
  int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
  std::vector<float> previousButtons, buttons, axes, previousAxes;
  std::vector<uint32_t> hats;
  GamepadMapping* mapping = nullptr;
  bool hasGuid = false;
  std::string guid;
  float buttonThreshold = 0.5f;
  float axisDeadZone = 0.0f;
  float vibrationLeft = 0.0f, vibrationRight = 0.0f;
  char description[512] = {};
  std::vector<GamepadOption> options;

 private:
  float Reading(int32_t code, bool previous) const;
};

// The slot table: the count and that many slot pointers (null where none).
// A fixed array: it outlives every exit path, so its slots stay reachable.
constexpr int32_t kGamepadMostSlots = kGamepadSystemSlots + kGamepadPoolSlots;
struct GamepadTable {
  int32_t count = 0;
  CGamepad* slots[kGamepadMostSlots] = {};
};
extern GamepadTable GamepadSlots;

// The slot at a device number; null outside the table.
CGamepad* Gamepad_Slot(int32_t device);
// The table's size; prints "Attempting to set gamepadcount to %d\n".
void Gamepad_SetCount(int32_t count);
// Start-up, once per game: the system pads' service, the joysticks unless
// -nodirectinput, then the slots.
void Gamepad_Init();
void Gamepad_InitSlots(int32_t poolSlots);
// The input phase's sampling of every pad that is read this step.
void Gamepad_Update();
// Frees every slot and the mapping list and empties the table.
void Gamepad_Shutdown();
void Gamepad_PostDiscoveredForAll();
// Empties the mapping list; slots holding one of its records let go first.
void Gamepad_ResetMappingList();
// Whether gamepads are read now: the game window has the focus (tests
// stand in for it).
bool Gamepad_HasFocus();
void Gamepad_SetFocusTest(bool (*hasFocus)());
// The game may use the system pads (its header's function flags).
bool Gamepad_SystemPadsAllowed();

// A gamepad constant (from 32769) as the slot's raw index; a code below
// 32768 as it stands. -1 is no button.
int32_t TranslateGamepadButton(int32_t device, int32_t code);
int32_t TranslateGamepadAxis(int32_t device, int32_t code);
