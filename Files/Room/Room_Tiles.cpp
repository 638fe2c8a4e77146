#include "Files/Room/Room_Tiles.h"

#include <cstring>

int32_t Room_DecodeTiles(const uint8_t* data, uint32_t length, uint32_t* out, int32_t entries) {
  int32_t filled = 0;
  uint32_t at = 0;
  auto word = [&](uint32_t* w) {
    if (length - at < 4) return false;
    memcpy(w, data + at, 4);
    at += 4;
    return true;
  };
  while (filled < entries && at < length) {
    const uint8_t b = data[at++];
    if ((b & 0x80) != 0) {
      uint32_t w;
      if (!word(&w)) break;
      for (int32_t k = 0; k <= (b & 0x7F) && filled < entries; ++k) out[filled++] = w;
    } else {
      for (int32_t k = 0; k < (b & 0x7F) && filled < entries; ++k) {
        uint32_t w;
        if (!word(&w)) return filled;
        out[filled++] = w;
      }
    }
  }
  return filled;
}
