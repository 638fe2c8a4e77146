#pragma once
// The bytes of an image a sprite is loaded from: a "data:" URI's base64
// text after its first comma, or a file read from the save area when it is
// there, else from the game's read path. Main thread.
#include <cstdint>

// A new engine block and its size; null (size 0) for a URI without a comma
// or a file found nowhere.
uint8_t* Sprite_ReadImageSource(const char* path, int32_t* size);
// A path of five or more characters ending in ".json" in any letter case.
bool Sprite_IsSkeletonPath(const char* path);

// Image data held whole as one frame texture: the engine's raw texture block
// (magic 0x5CA1AB13, 24-bit sizes at bytes 7 and 10, format 17) or a DDS
// file of a known FourCC ("DXT5" 5, 0xFFFFFFFF 17, "DX10" with DXGI format
// 98: 16), pixels from byte 128 (148 after a "DX10" header).
struct SpriteBlockImage {
  bool dds = false;
  int32_t format = 0;
  int32_t width = 0, height = 0;
  uint32_t pixelsAt = 0;
};
// False for other data, a DDS of another format, a size outside 1 to the
// texture limit on either side, or fewer pixel bytes than the size needs.
bool Sprite_ReadBlockImage(const uint8_t* data, int32_t size, SpriteBlockImage* out);
