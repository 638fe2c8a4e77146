/*
 * Turns the step's touch snapshot into key and mouse button bytes, and saves and restores the
 * table of keys. Each step maps the used touch slots through the matrix, gathers one bit per
 * touched key and compares the result with the previous step's mask, so presses and releases come
 * from the difference. Nothing is processed while the table is empty; creating and freeing it both
 * clear the mask.
 */
#include "Files/Extension/Extension_VirtualKeys.h"

#include <cstddef>

#include "Files/Buffer/Buffer_Record.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"

std::vector<VirtualKeyRecord> VirtualKeyTable;
float VirtualKeyMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

constexpr int32_t kBlockMarker = 854;
constexpr int32_t kRecordInts = 10;
// 2 * 2 + 10 * 4 = 44 bytes; the loader divides the bytes left by this, so an impossible count is
// refused before anything is allocated.
constexpr int32_t kRecordBytes = 2 * 2 + kRecordInts * 4;
constexpr int32_t kMaskedKeys = 32;  // one bit each in the touch mask
uint32_t s_TouchMask = 0;  // keys touched in the last step

}  // namespace

void VirtualKeys_Create() {
  VirtualKeyTable.assign(kVirtualKeyCount, VirtualKeyRecord{});
  for (int32_t i = 0; i < kVirtualKeyCount; ++i) VirtualKeyTable[i].index = static_cast<int16_t>(i);
  s_TouchMask = 0;
}

void VirtualKeys_Free() {
  VirtualKeyTable.clear();
  VirtualKeyTable.shrink_to_fit();
  s_TouchMask = 0;
}

void IO_ProcessVirtualKeys() {
  if (VirtualKeyTable.empty()) return;
  const float* m = VirtualKeyMatrix;
  // Shifting 1u by 32 or more is undefined, so keys from index 32 on are neither tested nor
  // pressed.
  const int32_t keys = static_cast<int32_t>(VirtualKeyTable.size()) < kMaskedKeys
                           ? static_cast<int32_t>(VirtualKeyTable.size())
                           : kMaskedKeys;
  uint32_t mask = 0;
  for (TouchPointerSlot& p : g_TouchPointerSnapshot) {
    if ((p.state & kTouchPointerInUse) == 0) continue;
    const auto x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    // The cast truncates towards zero, so -0.5 becomes 0 and lies inside a key whose left is 0.
    const auto u = static_cast<int32_t>(x * m[0] + y * m[4] + m[12]);
    const auto v = static_cast<int32_t>(x * m[1] + y * m[5] + m[13]);
    for (int32_t j = 0; j < keys; ++j) {
      const VirtualKeyRecord& k = VirtualKeyTable[j];
      // Right and bottom are exclusive: left 10 and width 20 cover 10 to 29. One contact sets the
      // bit of each key it overlaps.
      if ((k.flags & kVirtualKeyInUse) != 0 && u >= k.left && u < k.right && v >= k.top && v < k.bottom)
        mask |= 1u << j;
    }
    p.state = 0;
  }
  // With 0b0011 before and 0b0110 now this is 0b0101: key 0 ends, key 2 starts and key 1 is held.
  const uint32_t changed = mask ^ s_TouchMask;
  for (int32_t j = 0; j < keys; ++j) {
    const VirtualKeyRecord& k = VirtualKeyTable[j];
    if ((k.flags & kVirtualKeyInUse) == 0) continue;
    const uint32_t bit = 1u << j;
    const bool in = (mask & bit) != 0, edge = (changed & bit) != 0;
    if (k.key != 0) {
      if (k.key < 0 || k.key >= IO_KEY_COUNT) continue;
      if (in) {
        KeyboardState.down[k.key] = 1;
        if (edge) KeyboardState.pressed[k.key] = 1;
      } else if (edge) {
        // Written only on the step the touch ends; an untouched key otherwise leaves the byte as
        // other input set it.
        KeyboardState.down[k.key] = 0;
        KeyboardState.released[k.key] = 1;
      }
    } else if (k.button >= 1 && k.button <= IO_MOUSE_BUTTON_COUNT) {
      // A touch that starts is a press only; it holds from the next step.
      const int32_t b = k.button - 1;
      if (in && edge) MouseState.pressed[b] = 1;
      else if (in) MouseState.down[b] = 1;
      else if (edge) MouseState.released[b] = 1;
    }
  }
  s_TouchMask = mask;
}

void IO_SaveVirtualKeys(IBuffer* b) {
  Record_PutS32(b, kBlockMarker);
  Record_PutS32(b, static_cast<int32_t>(VirtualKeyTable.size()));
  for (const VirtualKeyRecord& k : VirtualKeyTable) {
    Record_Put(b, BUFFER_S16, static_cast<int16_t>(k.flags));
    Record_Put(b, BUFFER_S16, k.index);
    const int32_t ints[kRecordInts] = {k.left,   k.top,      k.right,    k.bottom, k.width,
                                       k.height, k.state[0], k.state[1], k.key,    k.button};
    for (int32_t v : ints) Record_PutS32(b, v);
  }
}

bool IO_LoadVirtualKeys(IBuffer* b) {
  RecordReader in{b};
  if (in.S32() != kBlockMarker || !in.ok) return false;
  const int32_t count = in.S32();
  if (!in.ok || count < 0 || count > kVirtualKeyCount || count > in.BytesLeft() / kRecordBytes) return false;
  std::vector<VirtualKeyRecord> keys(static_cast<size_t>(count));
  for (VirtualKeyRecord& k : keys) {
    // A flags value of 0x8000 is saved as -32768; the step through int32_t wraps it back to
    // 0x8000.
    k.flags = static_cast<uint16_t>(static_cast<int32_t>(in.Next(BUFFER_S16)));
    k.index = static_cast<int16_t>(in.Next(BUFFER_S16));
    int32_t* fields[kRecordInts] = {&k.left,   &k.top,      &k.right,    &k.bottom, &k.width,
                                    &k.height, &k.state[0], &k.state[1], &k.key,    &k.button};
    for (int32_t* f : fields) *f = in.S32();
  }
  if (!in.ok) return false;
  // The table keeps its 128 records; a shorter block fills the first ones.
  if (VirtualKeyTable.size() < static_cast<size_t>(kVirtualKeyCount)) VirtualKeys_Create();
  for (size_t i = 0; i < keys.size(); ++i) VirtualKeyTable[i] = keys[i];
  return true;
}
