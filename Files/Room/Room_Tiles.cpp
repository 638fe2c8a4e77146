/*
 * Expands a run-length packed stream into 32-bit cells, tracking what the packets claim apart from
 * what was stored.
 */
#include "Files/Room/Room_Tiles.h"

#include <cstring>

#include "Files/Base/Console.h"

int32_t Tilemap_UnpackCells(const uint8_t* packed, uint64_t packedBytes, uint32_t* cells, int32_t cellCount) {
  if (cellCount < 0) cellCount = 0;
  int64_t counted = 0;  // what the packets add up to
  int32_t written = 0;
  uint64_t at = 0;
  auto word = [&](uint32_t* w) {
    // The subtraction cannot wrap, because at never passes packedBytes.
    if (packedBytes - at < 4) return false;
    std::memcpy(w, packed + at, 4);
    at += 4;
    return true;
  };
  while (counted < cellCount && packed != nullptr && at < packedBytes) {
    const uint8_t h = packed[at++];
    const int32_t n = h & 0x7F;
    if ((h & 0x80) != 0) {
      uint32_t w;
      if (!word(&w)) break;
      // The whole run is counted even where the cells end, so the mismatch shows: header 0xFF with
      // 10 cells expected writes 10, counts 128 and reports a difference of -118.
      counted += n + 1;
      for (int32_t k = 0; k <= n && written < cellCount; ++k) cells[written++] = w;
      continue;
    }
    for (int32_t k = 0; k < n; ++k) {
      uint32_t w;
      if (!word(&w)) break;
      counted += 1;
      if (written < cellCount) cells[written++] = w;
    }
  }
  if (counted != cellCount) {
    const int32_t total = counted > INT32_MAX ? INT32_MAX : static_cast<int32_t>(counted);
    ReleaseConsole->Output("size mismatch got %d expected %d - sz=%d\n", total, cellCount,
                           static_cast<int32_t>(cellCount - counted));
  }
  return written;
}
