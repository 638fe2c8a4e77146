// Image files through sprite_add, without a window: byte 0 picks the frame
// count, byte 1 the remove-background and smooth flags, the rest is the file
// (a PNG's chunk checksums made right), handed over as a "data:" URI. Also the decoder the texture loader picks for
// the same bytes (the decode job of sprite_add_ext and of texture pages). A
// refused add keeps the table as it was; an added sprite's frames lie inside
// the decoded image; a decoder's size is one a texture can have, and the same
// bytes decode to the same pixels.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_SpriteLoad.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/Base64.h"
#include "Platform/MemoryManager.h"
#include "support/Values.h"

namespace {

// Frame counts around the interesting edges: none, a few, more than any
// image has columns.
constexpr int32_t kFrames[] = {0, 1, 2, 3, 4, 7, 16, -1, 100000, 2147483647};

void ResetImageState() { Sprite_FreeAll(); }

std::string DataUri(const uint8_t* data, size_t size) {
  std::vector<char> text(size * 4 / 3 + 8);
  if (!base64_encode(data, static_cast<uint32_t>(size), text.data(), static_cast<int32_t>(text.size()))) return "";
  return std::string("data:image;base64,") + text.data();
}

// Every whole chunk of a PNG gets its right CRC, so that changed bytes reach
// the decoder instead of stopping at the checksum.
void FixPngChecksums(std::vector<uint8_t>* f) {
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

std::vector<uint8_t> Decoded(ImageDecoder decoder, const uint8_t* data, size_t size, int32_t* w, int32_t* h) {
  uint8_t* pixels = decoder(data, static_cast<uint32_t>(size), w, h);
  std::vector<uint8_t> out;
  if (pixels == nullptr) return out;
  FUZZ_CHECK(*w > 0 && *h > 0 && *w <= kMaxTextureDimension && *h <= kMaxTextureDimension);
  out.assign(pixels, pixels + static_cast<size_t>(*w) * static_cast<size_t>(*h) * 4);
  MemoryManager::Free(pixels);
  return out;
}

}  // namespace

KOVRA_FUZZ_TARGET(image) {
  if (size < 3) return;
  const int32_t frames = kFrames[data[0] % (sizeof kFrames / sizeof kFrames[0])];
  const bool removeBack = (data[1] & 1) != 0, smooth = (data[1] & 2) != 0;
  std::vector<uint8_t> bytes(data + 2, data + size);
  FixPngChecksums(&bytes);
  const uint8_t* file = bytes.data();
  const size_t fileSize = bytes.size();

  int32_t w = 0, h = 0;
  std::vector<uint8_t> first;
  if (const ImageDecoder decoder = TextureLoad_DecoderFor(file, static_cast<int32_t>(fileSize))) {
    first = Decoded(decoder, file, fileSize, &w, &h);
    int32_t w2 = 0, h2 = 0;
    FUZZ_CHECK(Decoded(decoder, file, fileSize, &w2, &h2) == first && w2 == w && h2 == h);
  }

  const std::string uri = DataUri(file, fileSize);
  if (uri.empty()) return;
  fuzz::Guarded([&] {
    // The name is freed even when the add raises a runtime error.
    struct Args {
      RValue v[6];
      ~Args() { FreeRValue(&v[0]); }
    } args{{test::StringValue(uri.c_str()), test::Real(frames), test::Real(removeBack ? 1 : 0),
            test::Real(smooth ? 1 : 0), test::Real(3), test::Real(4)}};
    RValue result = test::Undefined();
    F_SpriteAdd(&result, nullptr, nullptr, 6, args.v);
    const int32_t index = RefIndexOf(&result);
    if (index < 0) {
      FUZZ_CHECK(g_SpriteTable.count == 0);
      return;
    }
    FUZZ_CHECK(index == 0 && g_SpriteTable.count == 1);
    const CSprite* s = g_SpriteTable.sprites[0];
    FUZZ_CHECK(s->m_frameCount >= 1 && s->m_width >= 0 && s->m_height >= 0);
    FUZZ_CHECK(s->m_xorigin == 3 && s->m_yorigin == 4);
    if (!first.empty()) {
      // A strip: whole frames side by side inside the decoded image.
      FUZZ_CHECK(s->m_frameCount <= w && static_cast<int64_t>(s->m_width) * s->m_frameCount <= w && s->m_height == h);
      FUZZ_CHECK(s->m_bitmapCount == s->m_frameCount);
      for (int32_t i = 0; i < s->m_bitmapCount; ++i)
        FUZZ_CHECK(s->m_bitmaps[i]->width == s->m_width && s->m_bitmaps[i]->height == s->m_height);
    } else {
      // A block of texture data: one frame of the size it declares.
      FUZZ_CHECK(s->m_frameCount == 1 && s->m_width >= 1 && s->m_width <= kMaxTextureDimension && s->m_height >= 1 &&
                 s->m_height <= kMaxTextureDimension);
    }
  });
  ResetImageState();
}
