#pragma once
// Four game pads in the shape of the system's pad interface: a button word
// with its bit numbers, two 8-bit triggers, four 16-bit thumb axes, and two
// vibration motors. Backed by SDL's game controllers.
#include <cstdint>
#include <string>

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

// Starts the controller service; false when it cannot run (no pads then).
bool Init();
void Quit();
// The pad's state; false when no pad answers at that index. Newly attached
// controllers take the free indexes in the order the system lists them.
bool GetState(int32_t pad, PadState* out);
// Motor speeds, 0-65535.
void SetVibration(int32_t pad, uint16_t left, uint16_t right);
std::string Name(int32_t pad);

}  // namespace host::pad
