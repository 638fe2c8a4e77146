#pragma once
// The joysticks in slots 4-11: every SDL joystick that is not a game
// controller, read raw (buttons, axes from -1 to 1, hats as direction masks)
// and, when a mapping matches its GUID, in the standard layout. Eight pool
// slots serve them; a device that goes gives its slot back, and the next new
// device takes the most recently freed one.
#include <cstdint>

class CGamepad;

// The pool exists from the window's creation, with or without joysticks.
void DInput_CreateSlotPool();
CGamepad* DInput_PoolSlot(int32_t k);
// Lists and sets up the attached devices; false when the joystick service
// cannot run (the slots then stay disconnected).
bool DInput_Init();
// Gives the first n listed devices their pool slots, mappings and names.
void DInput_AssignSlots(int32_t n);
// The step's read of every device with a slot, while the game has the focus.
void DInput_Update();
// A device change: devices that stay keep their slots, new ones take free
// slots, vanished ones lose theirs.
void DInput_Refresh();
// Frees the device list and the pool.
void DInput_Shutdown();

// A hat direction in hundredths of a degree clockwise from up (the low 16
// bits 0xFFFF: centred) as the mask of 1 up, 2 right, 4 down, 8 left.
uint32_t DInput_HatMask(uint32_t direction);
// The GUID that mappings name a device by, from its vendor and product ids.
void DInput_ProductGuid(uint16_t vendor, uint16_t product, uint8_t out[16]);
