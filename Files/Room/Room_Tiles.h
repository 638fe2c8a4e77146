#pragma once
// The run-length coding of a tilemap's tile data: a control byte b; with its
// top bit set one 32-bit word fills the next (b & 0x7F) + 1 entries, else
// (b & 0x7F) words follow, one per entry.
#include <cstdint>

// Decodes at most `entries` tiles from `length` bytes; the number decoded.
// A run that would pass either end is cut there.
int32_t Room_DecodeTiles(const uint8_t* data, uint32_t length, uint32_t* out, int32_t entries);
