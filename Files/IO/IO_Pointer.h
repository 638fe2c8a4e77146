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
extern TouchPointerSlot g_TouchPointerSnapshot[kTouchPointerSlots];

void IO_ClearTouchPointers();
void IO_SnapshotTouchPointers();
