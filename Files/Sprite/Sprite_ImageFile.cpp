/*
 * Turns a path or URI into a block of bytes and recognises image data that can become a texture
 * without decoding. The block test reads only bytes already in memory and allocates nothing, so a
 * caller can try it first and go on to a decoder when it answers false.
 */
#include "Files/Sprite/Sprite_ImageFile.h"

#include <strings.h>

#include <cstring>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/Base64.h"
#include "Platform/MemoryManager.h"

uint8_t* Sprite_ReadImageSource(const char* path, int32_t* size) {
  *size = 0;
  if (path == nullptr) return nullptr;
  if (strncmp(path, "data:", 5) == 0) {
    const char* comma = strchr(path, ',');
    if (comma == nullptr) return nullptr;
    const int32_t length = base64_decoded_length(comma + 1);
    // An empty payload still gets a one-byte block, so the result is non-null with size 0 and
    // differs from a failure.
    auto* bytes = static_cast<uint8_t*>(
        MemoryManager::Alloc(static_cast<size_t>(length > 0 ? length : 1), __FILE__, __LINE__, true));
    if (bytes == nullptr) return nullptr;
    *size = base64_decode(comma + 1, length, bytes, false);
    return bytes;
  }
  char resolved[kLoadSavePathSize];
  // A file in the save area hides one of the same path in the read path; the second resolve
  // overwrites the first.
  if (LoadSave_ResolveSavePath(resolved, path) != 0 || resolved[0] == '\0' || !LoadSave_FileExists(resolved))
    LoadSave_ResolveReadPath(resolved, path);
  if (resolved[0] == '\0') return nullptr;
  uint8_t* bytes = LoadSave_ReadFile(resolved, size);
  if (bytes == nullptr) *size = 0;
  return bytes;
}

bool Sprite_IsSkeletonPath(const char* path) {
  const size_t n = path != nullptr ? strlen(path) : 0;
  return n >= 5 && strcasecmp(path + n - 5, ".json") == 0;
}

namespace {
uint32_t Le32(const uint8_t* p) {
  // The top byte is widened before its shift, as 0x80 or more would reach the sign bit of an int.
  // Bytes 13 AB A1 5C give 0x5CA1AB13.
  return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
int32_t Le24(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16); }
constexpr uint32_t kRawBlockMagic = 0x5CA1AB13u;
}  // namespace

bool Sprite_ReadBlockImage(const uint8_t* d, int32_t size, SpriteBlockImage* out) {
  *out = SpriteBlockImage{};
  if (d == nullptr || size < 4) return false;
  SpriteBlockImage image;
  if (Le32(d) == kRawBlockMagic) {
    if (size < 13) return false;
    image = {false, 17, Le24(d + 7), Le24(d + 10), 0};
  } else {
    if (memcmp(d, "DDS ", 4) != 0 || size < 128) return false;
    if (Le32(d + 4) != 124 || Le32(d + 76) != 32 || Le32(d + 80) != 4) return false;
    image.dds = true;
    // DDS stores height before width. A value of 0x80000000 or more turns negative here and fails
    // the size check below.
    image.height = static_cast<int32_t>(Le32(d + 12));
    image.width = static_cast<int32_t>(Le32(d + 16));
    image.pixelsAt = 128;
    if (memcmp(d + 84, "DXT5", 4) == 0) {
      image.format = 5;
    } else if (Le32(d + 84) == 0xFFFFFFFFu) {
      image.format = 17;
    } else if (memcmp(d + 84, "DX10", 4) == 0 && size >= 148 && Le32(d + 128) == 98) {
      // Other DXGI formats are not known to the frame textures: refused.
      image.format = 16;
      image.pixelsAt = 148;
    } else {
      return false;
    }
  }
  // The pixels are taken as they are: a size a texture cannot have, or
  // more texels than the data holds, is refused before anything is made.
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxTextureDimension ||
      image.height > kMaxTextureDimension)
    return false;
  // Cannot wrap: each branch has checked that size reaches its pixelsAt.
  const size_t held = static_cast<size_t>(size) - image.pixelsAt;
  if (Graphics::StorageBytes(image.format, image.width, image.height) > held) return false;
  *out = image;
  return true;
}
