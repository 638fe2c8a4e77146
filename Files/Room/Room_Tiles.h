#pragma once
// The run-length packing of a tilemap's cells: a header byte h; with bit 7
// set one 32-bit word fills the next (h & 0x7F) + 1 cells, else (h & 0x7F)
// words follow, one per cell.
#include <cstdint>

// Unpacks from at most `packedBytes` bytes into exactly `cellCount` cells
// while fewer cells than that were counted; a packet that would pass the
// last cell or the end of the stream is cut there. When the packets add up
// to another count the release console prints "size mismatch got %d
// expected %d - sz=%d\n" (their total, cellCount, the difference). The
// number of cells written.
int32_t Tilemap_UnpackCells(const uint8_t* packed, uint64_t packedBytes, uint32_t* cells, int32_t cellCount);
