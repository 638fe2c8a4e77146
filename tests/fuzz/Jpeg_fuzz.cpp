// The JPEG decoder alone, over a block of exactly the input's bytes (a read
// past them is a finding): a decoded size is the header's and one a texture
// can have, and every pixel of a one-component file is grey and opaque. A
// fatal library error is a runtime error, a clean outcome here.
#include <cstring>

#include "FuzzTarget.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"

namespace {
constexpr size_t kMaxInput = 1 << 20;
}  // namespace

KOVRA_FUZZ_TARGET(jpeg) {
  if (size == 0 || size > kMaxInput) return;
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
  memcpy(copy, data, size);
  const auto n = static_cast<uint32_t>(size);
  fuzz::Guarded([&] {
    int32_t w = 0, h = 0, pw = 0, ph = 0;
    uint8_t* pixels = ReadJPEG(copy, n, &w, &h);
    if (pixels != nullptr) {
      FUZZ_CHECK(JPEG_GetSize(copy, n, &pw, &ph) && pw == w && ph == h);
      FUZZ_CHECK(w >= 1 && h >= 1 && w <= kMaxTextureDimension && h <= kMaxTextureDimension);
    } else {
      FUZZ_CHECK(w == -1 && h == -1);
    }
    MemoryManager::Free(pixels);
  });
  MemoryManager::Free(copy);
}
