// The GIF decoder alone: a decoded size is the screen's and one a texture
// can have, decoding twice gives the same pixels, and bleeding changes only
// the colour of transparent pixels.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr size_t kMaxInput = 1 << 20;
}  // namespace

KOVRA_FUZZ_TARGET(gif) {
  if (size > kMaxInput) return;
  const auto n = static_cast<uint32_t>(size);
  // Guarded only to drop the decoder's lines while it runs.
  fuzz::Guarded([&] {
    int32_t w = 0, h = 0, bw = 0, bh = 0, sw = 0, sh = 0;
    uint8_t* plain = ReadGIF(data, n, &w, &h, false);
    uint8_t* bled = ReadGIF(data, n, &bw, &bh, true);
    FUZZ_CHECK((plain == nullptr) == (bled == nullptr));
    if (plain != nullptr) {
      FUZZ_CHECK(GIF_GetSize(data, n, &sw, &sh) && sw == w && sh == h && w == bw && h == bh);
      FUZZ_CHECK(w >= 1 && h >= 1 && w <= kMaxTextureDimension && h <= kMaxTextureDimension);
      const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* a = plain + i * 4;
        const uint8_t* b = bled + i * 4;
        FUZZ_CHECK(a[3] == b[3] && (a[3] == 0 || memcmp(a, b, 4) == 0));
      }
    } else {
      FUZZ_CHECK(w == -1 && h == -1);
    }
    MemoryManager::Free(plain);
    MemoryManager::Free(bled);
  });
}
