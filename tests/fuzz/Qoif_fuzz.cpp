// The QOIF decoder alone, plain and bzip2-packed, over a block of exactly
// the input's bytes: a decoded size is the header's (the inner one of a
// packed image, no larger than the outer), one a texture can have, and the
// same bytes decode to the same pixels. Byte 0 odd packs the rest first.
#include <bzlib.h>

#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

uint32_t U16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }

// The rest as the body of a "2zoq" image whose headers take the inner
// image's size.
std::vector<uint8_t> Packed(const uint8_t* plain, size_t size) {
  std::vector<char> body(size + size / 100 + 600);
  auto length = static_cast<unsigned int>(body.size());
  if (BZ2_bzBuffToBuffCompress(body.data(), &length, reinterpret_cast<char*>(const_cast<uint8_t*>(plain)),
                               static_cast<unsigned int>(size), 1, 0, 0) != BZ_OK)
    return {};
  std::vector<uint8_t> out = {'2', 'z', 'o', 'q', 0, 0, 0, 0};
  if (size >= 8) memcpy(out.data() + 4, plain + 4, 4);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(size >> (8 * k)));
  out.insert(out.end(), body.begin(), body.begin() + length);
  return out;
}

}  // namespace

KOVRA_FUZZ_TARGET(qoif) {
  if (size < 1 || size > kMaxInput) return;
  std::vector<uint8_t> file =
      (data[0] & 1) != 0 ? Packed(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
  if (file.empty()) return;
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(file.size(), __FILE__, __LINE__, false));
  memcpy(copy, file.data(), file.size());
  const auto n = static_cast<uint32_t>(file.size());
  int32_t w = 0, h = 0, w2 = 0, h2 = 0;
  uint8_t* first = QOIF_Decode(copy, n, &w, &h);
  uint8_t* second = QOIF_Decode(copy, n, &w2, &h2);
  FUZZ_CHECK((first == nullptr) == (second == nullptr));
  if (first != nullptr) {
    FUZZ_CHECK(w == w2 && h == h2 && w >= 1 && h >= 1 && w <= kMaxTextureDimension && h <= kMaxTextureDimension);
    if (memcmp(copy, "2zoq", 4) == 0)
      FUZZ_CHECK(static_cast<uint64_t>(w) * h <= uint64_t{U16(copy + 4)} * U16(copy + 6));
    else FUZZ_CHECK(static_cast<uint32_t>(w) == U16(copy + 4) && static_cast<uint32_t>(h) == U16(copy + 6));
    FUZZ_CHECK(memcmp(first, second, static_cast<size_t>(w) * static_cast<size_t>(h) * 4) == 0);
  } else {
    FUZZ_CHECK(w == -1 && h == -1);
  }
  MemoryManager::Free(first);
  MemoryManager::Free(second);
  MemoryManager::Free(copy);
}
