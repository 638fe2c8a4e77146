#pragma once
// Skeleton sprites read from a ".json" file and the ".atlas" file beside it,
// the atlas pages from the image files it names. Main thread.
#include <cstdint>
#include <string>

struct SkeletonSpriteData;

// The folder (up to and including the last "\" or "/") and the base name
// (after it, up to the last dot that follows it) of a file name.
struct SkeletonFileName {
  std::string directory, base;
};
SkeletonFileName SkeletonSprite_SplitFileName(const char* fileName);

// The saved file of that path, else the included one; null when neither
// exists. The caller frees the block.
uint8_t* SkeletonSprite_ReadFile(const char* path, int32_t* size);

// Clears data, then reads it from the files next to fileName at once when
// requestId is below 0. Returns data.
SkeletonSpriteData* SkeletonSprite_LoadFromFiles(SkeletonSpriteData* data, const char* fileName, int32_t requestId);
// Reads directory + name + ".atlas" and ".json"; true when skeleton data was read.
bool SkeletonSprite_LoadFilesNow(SkeletonSpriteData* data, const char* name, const char* directory);
