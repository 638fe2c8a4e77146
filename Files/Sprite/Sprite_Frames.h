#pragma once
// The number of frames a sprite animates through.
#include <cstdint>

// 0 for an index that names no sprite; a skeleton sprite without skeleton
// data counts 1.
int32_t Sprite_GetFrameCount(int32_t index);
