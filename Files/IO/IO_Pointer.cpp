/*
 * Defines the pointer table, its snapshot and the touch devices, and clears all three together so
 * that no stale pointer survives in the copy.
 */
#include "Files/IO/IO_Pointer.h"

#include <cstring>

TouchPointerSlot g_TouchPointers[kTouchPointerSlots];
TouchPointerSlot g_TouchPointerSnapshot[kTouchPointerSlots];
TouchDevice g_TouchDevices[kTouchDeviceCount];

void IO_ClearTouchPointers() {
  memset(g_TouchPointers, 0, sizeof g_TouchPointers);
  memset(g_TouchPointerSnapshot, 0, sizeof g_TouchPointerSnapshot);
  for (TouchDevice& d : g_TouchDevices) d = TouchDevice{};
}

void IO_SnapshotTouchPointers() { memcpy(g_TouchPointerSnapshot, g_TouchPointers, sizeof g_TouchPointers); }
