#pragma once
// The on-screen virtual keys (virtual_key_add and the rest): a table of 128
// records, made at input start and freed at its end, each a rectangle in GUI
// coordinates acting as a key or a mouse button while a contact lies inside.
// The frame loop draws the shown ones.
#include <cstdint>
#include <vector>

class IBuffer;

constexpr uint16_t kVirtualKeyInUse = 0x1;
constexpr uint16_t kVirtualKeyShown = 0x2;
constexpr int32_t kVirtualKeyCount = 128;

struct VirtualKeyRecord {
  uint16_t flags = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right = left + width, bottom = top + height
  int32_t key = 0;  // the key code it presses; 0: a mouse button
  int32_t button = 0;  // 1-5, pressed when key is 0
  int16_t index = 0;  // the record's own position; its handle is index + 1
  int32_t width = 0, height = 0;
  int32_t state[2] = {0, 0};  // the two unused words of the saved record
  int32_t last = 0;
};

// Empty until VirtualKeys_Create; then kVirtualKeyCount records.
extern std::vector<VirtualKeyRecord> VirtualKeyTable;
// Window points into the keys' space (column-major 4x4: x' = x m0 + y m4 +
// m12, y' = x m1 + y m5 + m13).
extern float VirtualKeyMatrix[16];

// All records unused, each knowing its index; the touch mask forgotten.
void VirtualKeys_Create();
void VirtualKeys_Free();

// One step: the frame copy of the touch slots against the keys in use (only
// the first 32 can be told apart), the result into the step's key and device
// 0 button bytes; the copy's slots are then marked free.
void IO_ProcessVirtualKeys();

// The saved-game block: 854, the count, then every record.
void IO_SaveVirtualKeys(IBuffer* b);
// False, reading nothing more, unless the block starts with 854; a count
// above the table's or a cut block is refused too. The table changes only
// when the whole block read.
bool IO_LoadVirtualKeys(IBuffer* b);
