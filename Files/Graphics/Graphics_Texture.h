#pragma once
// The texture table: every texture the engine draws with, by id. A record
// is the engine's half of a texture (its size as the game sees it, the
// reciprocals that turn pixels into texture coordinates, its group and its
// loading state); the device texture is the other half. Main thread only.
#include <cstdint>

#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_TextureTable.h"

// An image packed on a texture page, in pixels.
struct TexturePageEntry {
  int16_t sourceX, sourceY, sourceWidth, sourceHeight;
  int16_t targetX, targetY, targetWidth, targetHeight;
  int16_t frameWidth, frameHeight;
  int16_t texturePage;
};

extern TexturePageEntry* g_FallbackTexturePage;

// What the table needs of the texture loader; without one nothing loads.
struct TextureLoaderHooks {
  bool implicitMode = false;
  bool asynchronous = false;
  // The texture id of the default sprite's first frame; -1 none.
  int32_t (*defaultSpriteTexture)() = nullptr;
  // Whether a load request for the texture (or its group) waits already.
  bool (*requestPending)(int32_t textureId, bool wholeGroup) = nullptr;
  // Makes a load request and runs it (to completion when synchronous).
  void (*requestLoad)(int32_t textureId, bool wholeGroup, bool synchronous) = nullptr;
  // Whether the texture's group is a dynamic group, and whether it is loaded.
  bool (*dynamicGroup)(int32_t group, bool* loaded) = nullptr;
};
extern TextureLoaderHooks g_TextureLoader;

void GR_Texture_ResetTable();
int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, int32_t format);
int32_t GR_Texture_CreateFromImage(const void* image, int32_t size);
int32_t GR_Texture_CreateFromPackageImage(const void* image, int32_t size, bool keepReader);
int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const void* data, int32_t size, int32_t format,
                                  uint32_t createFlags);
int32_t GR_Texture_CreateFromBitmap(int32_t width, int32_t height, const uint32_t* pixels);
int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha);
int32_t GR_Texture_WrapDeviceTexture(DeviceTexture* texture, int32_t width, int32_t height);
bool GR_Texture_CopyPixels(int32_t id, const void* data, int32_t size);
bool GR_Texture_EnsureLoaded(int32_t id, bool answerTrue, bool force, bool synchronous, bool wholeGroup);
CTexture* GR_Texture_GetForDraw(int32_t id, bool answerTrue, bool force, bool synchronous, bool wholeGroup);
CTexture* GR_Texture_GetIfReady(int32_t id);
// GR_Texture_GetForDraw(id, false, false, false, true), as every page entry's
// draw asks for it: a resident texture whose group wants no load comes
// straight from the table; anything else takes the full way.
// A texture of its own on the device: not one lent while its own loads.
inline bool GR_Texture_Ready(const CTexture* t) { return t->gpuObject != nullptr && t->borrowed == 0; }
inline CTexture* GR_Texture_GetPageForDraw(int32_t id) {
  if (id >= 0 && id < g_Textures.count()) {
    CTexture* t = &g_Textures.entries[static_cast<size_t>(id)];
    const TextureLoaderHooks& l = g_TextureLoader;
    bool loaded = true;
    if (t->inUse != 0 && GR_Texture_Ready(t) &&
        (!(t->internalGroup || l.implicitMode) || l.requestLoad == nullptr || l.dynamicGroup == nullptr ||
         !l.dynamicGroup(t->textureGroup, &loaded) || loaded))
      return t;
  }
  return GR_Texture_GetForDraw(id, false, false, false, true);
}
DeviceTexture* GR_Texture_GetDeviceTexture(int32_t id);
// A texture id or the address of a TexturePageEntry.
float GR_Texture_GetUVWidth(intptr_t handle);
float GR_Texture_GetUVHeight(intptr_t handle);
void GR_Texture_BindToCurrentStage(int32_t id);
void GR_Texture_Free(int32_t id);
void GR_Texture_FreeAll();
