#pragma once
// Sprites made while the game runs: new slots at the end of the sprite
// table, filled from image files (the save area before the game's files),
// "data:" URIs and web addresses, or copied from other sprites. The
// builtins read their arguments and call these. Main thread.
#include <cstdint>

class AsyncRequest;

// What a download into a sprite slot carries: flags bit 0 precise masks,
// bit 1 background removed, bit 2 smoothed edges.
struct SpriteDownload {
  int32_t index, frames, xo, yo, flags;
};

// Told the index of a sprite whose frames changed here, so the instances
// drawn or masked with it redo their bounds. The sprite builtins install it
// before main: the instances sit above the sprites.
using SpriteChangedSink = void (*)(int32_t sprite);
void Sprite_SetChangedSink(SpriteChangedSink sink);
// Tells the installed sink that the sprite's frames changed.
void Sprite_NotifyChanged(int32_t sprite);
// Told the index of a sprite whose skeleton data is about to be freed
// (cleared for a new load, deleted), so the instances drop the skeletons
// made from it while it is still whole. The room code installs it.
void Sprite_SetSkeletonGoingSink(SpriteChangedSink sink);

// A new last slot holding a fresh sprite, its name ("__newsprite" and the
// index when null) copied and entered in the name map; -1 when the table
// could not grow.
int32_t Sprite_AddEmpty(const char* name);
// Gives the sprite a 64 x 64 white filled circle on a clear ground, the
// picture of a player without an avatar of its own; false for no sprite.
bool Sprite_DrawDefaultAvatar(int32_t index);
// Gives the last slot back after a failed load: its sprite, its name block
// and its name-map entry go, and the next add takes the index again.
void Sprite_GiveBack(int32_t index);

// "http://" and "https://" addresses (matched with their case).
bool Sprite_IsAddress(const char* path);
// Whether the path's extension (from its last ".") is ".qvs", any case.
bool Sprite_HasVectorExtension(const char* path);
// The save area's file first, then the game's own, in path (kLoadSavePathSize
// bytes); false when neither exists. fromBundle says which was found.
bool Sprite_LocateFile(const char* fileName, char* path, bool* fromBundle);

// sprite_add: a new index or -1 (the table as it was). An address gives an
// empty slot filled when its download completes.
int32_t Sprite_Add(const char* path, int32_t frames, bool removeBack, bool smooth, int32_t xo, int32_t yo);
// sprite_add_ext: loads in the background and reports by an image-loaded
// event; a missing file posts status -3, a failing one -4; -1 then.
int32_t Sprite_AddExt(const char* path, int32_t frames, int32_t xo, int32_t yo, bool prefetch);
// A located file (not found: -1, nothing changed) in a new slot, its
// background removed from the corner colour; -1 and the slot given back when
// it does not load.
int32_t Sprite_AddFile(const char* path, int32_t frames, bool precise, int32_t xo, int32_t yo);
// A new sprite of frames side by side in width x height 0xAARRGGBB pixels;
// -1 and the slot given back when they do not make frames.
int32_t Sprite_AddFromPixels(const uint32_t* pixels, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool smooth, int32_t xo, int32_t yo);
// A located file into an existing slot (a fresh sprite when it is empty);
// false when the slot is outside the table or the file is missing or bad.
bool Sprite_ReplaceFile(int32_t index, const char* path, int32_t frames, bool precise, int32_t xo, int32_t yo);
// The placeholder of a failed download: a 64 x 64 disc in the draw colour
// as the sprite's one frame; -1 when no surface could be drawn into. The
// surface is freed on every way out.
int32_t Sprite_MakeCircleImage(int32_t index);
// sprite_replace: true when the image was loaded now (false for an address,
// whose image arrives later, and for a missing file).
bool Sprite_Replace(int32_t index, const char* path, int32_t frames, bool removeBack, bool smooth, int32_t xo,
                    int32_t yo);
// A copy with its own frames and textures in a new slot; -1 when the source
// is no sprite. Frames packed at another scale keep their displayed size.
int32_t Sprite_Duplicate(int32_t index);
// Copies the source into the destination slot (a fresh sprite when empty),
// which keeps its own index and name; false for an empty source or a
// destination outside the table.
bool Sprite_Assign(int32_t destination, int32_t source);

// A new empty slot (its index through outIndex) and the record of the
// download that fills it; null when the table could not grow.
SpriteDownload* Sprite_PrepareDownload(int32_t* outIndex, int32_t xo, int32_t yo, int32_t frames, int32_t flags);
// The completions of such downloads, on the main thread: the image decoded
// into the slot and the image-loaded map {"filename", "id", "http_status",
// "status"} through outMap; "status" is 0 for a decoded image, -1 when
// nothing arrived and -4 otherwise. Both return the event kind (60); the
// second draws the placeholder disc, and makes no map, for a status other
// than 200. SpriteDownload_Free frees the record.
int32_t SpriteDownload_Done(AsyncRequest* request, void* record, int32_t* outMap);
int32_t SpriteDownload_DoneOrCircle(AsyncRequest* request, void* record, int32_t* outMap);
void SpriteDownload_Free(AsyncRequest* request);
