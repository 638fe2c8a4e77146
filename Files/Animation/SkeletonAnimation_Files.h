#pragma once
// Skeleton sprites read from a ".json" file and the ".atlas" file beside it,
// the atlas pages from the image files it names: at once on the main
// thread, or in the background on a sprite load (sprite_add_ext). The
// background steps reach their load only by its id and hold it while they
// work without the loader's lock.
#include <cstdint>
#include <string>

struct SkeletonSpriteData;
struct spAtlasPage;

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

// The background load of the files into the target of sprite load
// requestId: both texts read (at once from the save area, else on jobs),
// then parsed on a job. False when no load has that id.
bool SkeletonSprite_StartFileLoad(const char* name, const char* directory, int32_t requestId);
// The two text reads' callbacks; they take the bytes over (freed when the
// load is gone).
void SkeletonSprite_OnAtlasFileRead(uint8_t* bytes, int32_t size, int32_t requestId);
void SkeletonSprite_OnJsonFileRead(uint8_t* bytes, int32_t size, int32_t requestId);
// Job: once both reads are in, the atlas (its pages queued on the load)
// and the skeleton data; the load moves to 2, 12 or 13.
void SkeletonSprite_ParseFilesJob(int32_t requestId);

// What a page image's read or decode is handed; the callback frees it.
struct SkeletonPageContext {
  int32_t requestId, pageIndex;
};
// A page image read (bytes taken over); context is a SkeletonPageContext.
void SkeletonSprite_OnPageImageRead(uint8_t* bytes, int32_t size, void* context);
// A page image decoded (pixels taken over).
void SkeletonSprite_OnPageDecoded(uint8_t* pixels, int32_t width, int32_t height, SkeletonPageContext* context);
// Job: once the page reads are in, the load moves to 4 (decode on jobs) or 6.
void SkeletonSprite_PageImagesJob(int32_t requestId);
void SkeletonSprite_PagesDecoded(int32_t requestId);
// Main thread: the page textures made from the read images, keeping the
// sizes the atlas declares; the atlas then stands on its own.
bool SkeletonSprite_FinishPages(int32_t requestId);
// The queued path of the page hook: the page joins its load's page list.
void SkeletonSprite_QueuePage(void* load, spAtlasPage* page, const char* path);
