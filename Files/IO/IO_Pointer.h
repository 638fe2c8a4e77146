#pragma once
// The touch-pointer table: 128 slots that the window's pointer messages and
// the left mouse button open, move and close. Before each frame the main
// loop copies it into the snapshot the input update reads, so one frame sees
// one consistent set of pointers. Main thread only.
#include <cstdint>

constexpr int32_t kTouchPointerSlots = 128;
constexpr uint32_t kTouchPointerInUse = 0x80000000u;

struct TouchPointerSlot {
  uint32_t state;  // top bit: in use
  int32_t x, y;  // client coordinates
  int32_t extra;
  uint32_t id;
};

extern TouchPointerSlot g_TouchPointers[kTouchPointerSlots];

// Touch devices 0-9 (device 0 is the mouse): the point and the down word
// (bit 0 down, bit 29 keeps the release edge from showing), with last step's
// word beside it.
constexpr int32_t kTouchDeviceCount = 10;
constexpr uint32_t kTouchDeviceDown = 0x1u;
constexpr uint32_t kTouchDeviceNoRelease = 0x20000000u;
struct TouchDevice {
  int32_t x = 0, y = 0;
  uint32_t down = 0;
  uint32_t previous = 0;
};
extern TouchDevice g_TouchDevices[kTouchDeviceCount];
extern TouchPointerSlot g_TouchPointerSnapshot[kTouchPointerSlots];

void IO_ClearTouchPointers();
void IO_SnapshotTouchPointers();
