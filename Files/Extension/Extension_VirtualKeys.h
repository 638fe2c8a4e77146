#pragma once
// The on-screen virtual keys (virtual_key_add and the rest): one record per
// key, its rectangle in GUI coordinates. The frame loop draws the shown ones.
#include <cstdint>
#include <vector>

constexpr uint16_t kVirtualKeyInUse = 0x1;
constexpr uint16_t kVirtualKeyShown = 0x2;

struct VirtualKeyRecord {
  uint16_t flags = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right = left + width, bottom = top + height
  int32_t key = 0;  // the key code it presses; 0: a mouse button
  int32_t button = 0;  // 1-5, pressed when key is 0
  int16_t index = 0;  // the record's own position; its handle is index + 1
  int32_t width = 0, height = 0;
  int32_t state[2] = {0, 0};  // the input layer's pressed state
  int32_t last = 0;
};

// At most 128 records (virtual_key_add reuses the first one not in use).
extern std::vector<VirtualKeyRecord> VirtualKeyTable;
// Window points into the keys' space (column-major 4x4: x' = x m0 + y m4 +
// m12, y' = x m1 + y m5 + m13).
extern float VirtualKeyMatrix[16];

// Game end frees the table.
void VirtualKeys_Free();
