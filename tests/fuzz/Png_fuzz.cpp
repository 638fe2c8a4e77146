// The PNG decoder alone (chunk checksums made right first): the cached
// reader and a reader of its own give the same size and pixels, the size
// probe agrees with them, and a size is one a texture can have. Byte 0 sets
// the global texture scale (its low two bits: 1, 2, 3 or 4).
#include <zlib.h>

#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Image/Image_Decode.h"

namespace {

// Larger inputs only repeat what smaller ones reach.
constexpr size_t kMaxInput = 1 << 20;

void FixChecksums(std::vector<uint8_t>* f) {
  if (f->size() < 8 || (*f)[0] != 0x89 || (*f)[1] != 'P') return;
  for (size_t at = 8; at + 12 <= f->size();) {
    const uint32_t length =
        static_cast<uint32_t>((*f)[at]) << 24 | (*f)[at + 1] << 16 | (*f)[at + 2] << 8 | (*f)[at + 3];
    if (length > f->size() - at - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, f->data() + at + 4, length + 4));
    for (int k = 0; k < 4; ++k) (*f)[at + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    at += 12 + length;
  }
}

}  // namespace

KOVRA_FUZZ_TARGET(png) {
  if (size < 2 || size > kMaxInput) return;
  const bool scale = (data[0] & 4) != 0;
  Image_SetTextureGlobalScale((data[0] & 3) + 1);
  std::vector<uint8_t> file(data + 1, data + size);
  FixChecksums(&file);
  const auto n = static_cast<uint32_t>(file.size());
  // Guarded only to drop the decoder's lines while it runs.
  fuzz::Guarded([&] {
    int32_t w = 0, h = 0, pw = 0, ph = 0;
    const bool probed = PNG_GetSize(file.data(), n, &pw, &ph);
    uint8_t* cached = PNG_Decode(file.data(), n, &w, &h, scale);
    PngReader reader{};
    int32_t ow = 0, oh = 0;
    uint8_t* own = PNG_DecodeWithReader(&reader, file.data(), n, &ow, &oh, scale);
    FUZZ_CHECK((cached == nullptr) == (own == nullptr));
    if (cached != nullptr) {
      FUZZ_CHECK(probed && w == ow && h == oh && w >= 1 && h >= 1 && w <= pw && h <= ph);
      FUZZ_CHECK(pw <= kMaxTextureDimension && ph <= kMaxTextureDimension);
      FUZZ_CHECK(memcmp(cached, own, static_cast<size_t>(w) * static_cast<size_t>(h) * 4) == 0);
    } else {
      FUZZ_CHECK(w == -1 && h == -1 && ow == -1 && oh == -1);
    }
    PNG_ReleaseReader(&reader, true);
    PNG_FreeCachedReader();
  });
  Image_SetTextureGlobalScale(1);
}
