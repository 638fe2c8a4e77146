#pragma once
// The game pads and joysticks of the machine, one owner of SDL's controller
// and joystick service. Four pads that SDL knows as game controllers come in
// the shape of the system's pad interface: a button word with its bit
// numbers, two 8-bit triggers, four 16-bit thumb axes and two vibration
// motors. Every other SDL joystick is listed raw (buttons, axes, hats, its
// vendor and product ids), and the first two joysticks of the system's list
// can be read in the shape of the old joystick interface.
#include <cstdint>
#include <string>
#include <vector>

namespace host::pad {

constexpr int32_t kPadCount = 4;

// Button bits.
constexpr uint16_t kDpadUp = 0x0001, kDpadDown = 0x0002, kDpadLeft = 0x0004, kDpadRight = 0x0008;
constexpr uint16_t kStart = 0x0010, kBack = 0x0020, kLeftThumb = 0x0040, kRightThumb = 0x0080;
constexpr uint16_t kLeftShoulder = 0x0100, kRightShoulder = 0x0200;
constexpr uint16_t kA = 0x1000, kB = 0x2000, kX = 0x4000, kY = 0x8000;

struct PadState {
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0, rightTrigger = 0;
  int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;  // up positive
};

// Pad kinds in the numbering of the system's capability subtypes.
constexpr int32_t kKindUnknown = 0, kKindGamepad = 1, kKindWheel = 2, kKindArcadeStick = 3, kKindFlightStick = 4,
                  kKindDancePad = 5, kKindGuitar = 6, kKindDrumKit = 8, kKindArcadePad = 19;

// Starts the controller service; false when it cannot run (no pads then).
bool Init();
void Quit();
bool Started();
// The pad's state; false when no pad answers at that index. Newly attached
// controllers take the free indexes in the order the system lists them.
bool GetState(int32_t pad, PadState* out);
// Motor speeds, 0-65535.
void SetVibration(int32_t pad, uint16_t left, uint16_t right);
std::string Name(int32_t pad);
// The kind of the pad at that index; false when none answers there.
bool Kind(int32_t pad, int32_t* kind);

// A joystick that is not a game controller. The id stays the same while the
// device stays attached and is never given to another device.
struct JoystickInfo {
  int32_t id = -1;
  uint16_t vendor = 0, product = 0;
  std::string name;
  int32_t buttons = 0, axes = 0, hats = 0;
};
// The attached joysticks that are not game controllers, in the system's
// order; null when the service is not running.
bool ListJoysticks(std::vector<JoystickInfo>* out);
// Hat directions as points of the compass in hundredths of a degree
// clockwise from up; centred is kHatCentred.
constexpr uint32_t kHatCentred = 0xFFFFFFFFu;
struct JoystickState {
  std::vector<int16_t> axes;
  std::vector<uint8_t> buttons;
  std::vector<uint32_t> hats;
};
// False when the joystick is no longer attached.
bool ReadJoystick(int32_t id, JoystickState* out);

// The first two joysticks of the system's list (any kind), as the old
// joystick interface reads them: two axes from 0 to 65535 and a button mask.
struct LegacyState {
  uint32_t x = 32767, y = 32767;
  uint32_t buttons = 0;
};
constexpr int32_t kLegacyCount = 2;
bool LegacyPresent(int32_t number);
bool ReadLegacy(int32_t number, LegacyState* out);

}  // namespace host::pad
