#pragma once
// Gamepad mappings: lines of the SDL game-controller mapping format (GUID,
// name, then element:binding pairs) parsed into records that say which raw
// axes, buttons and hats of a joystick form the standard layout of 28
// buttons and 4 stick axes. One list holds every known mapping, newest
// first, so a later line shadows an earlier one with the same GUID.
#include <cstdint>
#include <string>

constexpr int32_t kMappingElementCount = 40;
constexpr int32_t kMappedButtonCount = 28;
constexpr int32_t kMappedAxisCount = 4;

enum GamepadBindingType : uint32_t { kBindNone = 0, kBindAxis = 1, kBindButton = 2, kBindHat = 3 };
constexpr uint32_t kBindPositive = 1, kBindNegative = 2, kBindInverted = 4;

struct GamepadMappingEntry {
  uint32_t type = kBindNone;
  int32_t index = -1;
  int32_t hatMask = -1;
  uint32_t flags = 0;
};

constexpr uint32_t kMappingWindows = 0, kMappingMac = 1, kMappingAndroid = 4, kMappingLinux = 6;

struct GamepadMapping {
  GamepadMapping* next = nullptr;
  std::string guid;
  std::string name;
  uint32_t platform = kMappingWindows;
  bool listOwned = false;
  GamepadMappingEntry bindings[kMappingElementCount];
};

// The element names by id ("a" is 0, "misc6" 39).
extern const char* const kMappingElementNames[kMappingElementCount];
// The elements that fill the standard layout's buttons and axes, in order.
extern const int32_t kMappedButtonElements[kMappedButtonCount];
extern const int32_t kMappedAxisElements[kMappedAxisCount];

// Null when the text has no GUID and name each ended by a comma.
GamepadMapping* ParseGamepadMapping(const char* text);
std::string GamepadMappingToString(const GamepadMapping& mapping);
void FreeGamepadMapping(GamepadMapping* mapping);

// The list. Each addition goes to the head and is marked list-owned.
GamepadMapping* GamepadMappings_Head();
void GamepadMappings_Push(GamepadMapping* mapping);
// Frees every list record (slots holding one must let go first).
void GamepadMappings_Free();
int32_t LoadBuiltinGamepadMappings();
int32_t AddGamepadMappingsFromText(const char* text, int32_t length);
// The save area's file first, else the game folder's; 0 when neither exists.
int32_t AddGamepadMappingsFromFile(const char* name);
// The environment's single line, when set and parseable.
void AddGamepadMappingFromEnvironment();

// 32 lower-case hexadecimal digits of the 16 bytes in stored order.
std::string GamepadGuidText(const uint8_t guid[16]);
// The first Windows-platform list record whose GUID text is the GUID's.
GamepadMapping* FindGamepadMapping(const uint8_t guid[16]);

// One binding read from raw inputs (axes -1 to 1, buttons 0 to 1, hat masks).
struct MappedInput {
  float value;
  bool valid;
};
MappedInput getMappedPadValueForMappingInput(const GamepadMappingEntry& binding, const float* axes, int32_t axisCount,
                                             const float* buttons, int32_t buttonCount, const uint32_t* hats,
                                             int32_t hatCount);
float GetMappedPadValue(const GamepadMapping& mapping, int32_t element, const float* axes, int32_t axisCount,
                        const float* buttons, int32_t buttonCount, const uint32_t* hats, int32_t hatCount);
// Sets flags[i] for every raw axis (button) i below n that a binding names.
void MarkMappedAxes(const GamepadMapping& mapping, uint8_t* flags, int32_t n);
void MarkMappedButtons(const GamepadMapping& mapping, uint8_t* flags, int32_t n);
