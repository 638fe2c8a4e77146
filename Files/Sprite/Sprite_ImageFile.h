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
