/*
 * Keeps the table that maps texture ids to device textures, and loads or substitutes textures on
 * demand. The create functions make a device texture, take a slot and record both sizes, the
 * image's and the texture's, from which the UV extents follow. Lookups for drawing pass through
 * GR_Texture_EnsureLoaded, which may ask the loader hooks for a texture or its whole group; if
 * that fails, GR_Texture_GetForDraw lends the record a placeholder's device texture. The borrowed
 * mark on such a record keeps the lent texture from being written or freed through it.
 */
#include "Files/Graphics/Graphics_Texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Platform/MemoryManager.h"

TexturePageEntry* g_FallbackTexturePage = nullptr;
// The function hooks may be null and are tested before use; without requestLoad nothing is loaded
// on demand.
TextureLoaderHooks g_TextureLoader;

namespace {

// Checks the range only, so a free slot is returned too and callers test inUse themselves. The
// pointer leads into the table and ends with GR_Texture_ResetTable.
CTexture* Slot(int32_t id) {
  if (id < 0 || id >= g_Textures.count()) return nullptr;
  return &g_Textures.entries[static_cast<size_t>(id)];
}

// The id must be a valid slot, and the texture sizes at least 1 because they are divided by;
// callers raise them with std::max. A null device texture is allowed. Image sizes are stored in 16
// bits, so they must not exceed 32767.
CTexture* Fill(int32_t id, DeviceTexture* dt, int32_t width, int32_t height, int32_t texWidth, int32_t texHeight) {
  CTexture* t = Slot(id);
  if (dt != nullptr) dt->textureId = id;
  t->inUse = 1;
  t->borrowed = 0;
  t->width = t->initialWidth = static_cast<int16_t>(width);
  t->height = t->initialHeight = static_cast<int16_t>(height);
  t->textureWidth = static_cast<uint16_t>(texWidth);
  t->textureHeight = static_cast<uint16_t>(texHeight);
  t->reciprocalWidth = 1.0f / static_cast<float>(texWidth);
  t->reciprocalHeight = 1.0f / static_cast<float>(texHeight);
  t->gpuObject = dt;
  return t;
}

int32_t Clamped(int32_t v) { return std::min(v, g_Display.maxTextureSize); }

// Makes a resident texture of the placeholder's id, or gives null.
DeviceTexture* Placeholder(int32_t id) {
  CTexture* p = Slot(id);
  if (p == nullptr || p->inUse == 0) return nullptr;
  // With an asynchronous loader the request may not be finished on return; the answer is then null
  // and a later call can succeed.
  if (!GR_Texture_Ready(p) && g_TextureLoader.requestLoad != nullptr) {
    g_TextureLoader.requestLoad(id, false, !g_TextureLoader.asynchronous);
  }
  return GR_Texture_Ready(p) ? p->gpuObject : nullptr;
}

// A handle is -1, a table id or the address of a texture page entry. Anything outside the table's
// range, other than -1, is dereferenced as an address.
int32_t HandleTexture(intptr_t handle) {
  if (handle == -1) return -1;
  if (handle >= 0 && handle < g_Textures.count()) return static_cast<int32_t>(handle);
  return reinterpret_cast<const TexturePageEntry*>(handle)->texturePage;
}

float UVExtent(intptr_t handle, bool horizontal) {
  if (handle == -1) return 1.0f;
  int32_t id = -1;
  if (handle >= 0 && handle < g_Textures.count()) {
    if (!GR_Texture_EnsureLoaded(static_cast<int32_t>(handle), true, false, false, true)) return 1.0f;
    id = static_cast<int32_t>(handle);
  } else {
    id = HandleTexture(handle);
  }
  const CTexture* t = GR_Texture_GetForDraw(id, true, false, false, true);
  if (t == nullptr) return 1.0f;
  // The share of the texture that the image covers: 100 pixels in a texture 128 wide give 100 /
  // 128 = 0.78125. Where no record is found the answer is 1, the whole texture.
  return horizontal ? static_cast<float>(t->width) * t->reciprocalWidth
                    : static_cast<float>(t->height) * t->reciprocalHeight;
}
}  // namespace

// Drops the records without freeing their device textures; GR_Texture_FreeAll does that first.
void GR_Texture_ResetTable() { g_Textures.entries.clear(); }

int32_t GR_Texture_Create(int32_t width, int32_t height, bool renderTarget, int32_t format) {
  uint32_t flags = renderTarget ? TEXCREATE_TARGET : 0;
  if (format == 7 || format == kTextureFormatDepth) flags |= TEXCREATE_DEPTH;
  DeviceTexture* dt = Graphics::AllocTexture(width, height, 0, flags, format);
  const int32_t id = GR_Texture_AllocSlot();
  // The reciprocals come from the size the device texture really has, which need not be the one
  // asked for.
  Fill(id, dt, width, height, std::max(dt->width, 1), std::max(dt->height, 1));
  return id;
}

int32_t GR_Texture_CreateFromImage(const void* image, int32_t size) {
  TextureInfo info;
  DeviceTexture* dt = Graphics::DecodeTextureImage(image, size, &info, false);
  const int32_t id = GR_Texture_AllocSlot();
  // An image no decoder knows still gets its id, as a 1 x 1 texture with nothing to draw.
  if (dt == nullptr) info = {1, 1, 0, 0, 0};
  Fill(id, dt, info.width, info.height, std::max(info.width, 1), std::max(info.height, 1));
  return id;
}

int32_t GR_Texture_CreateFromPackageImage(const void* image, int32_t size, bool keepReader) {
  TextureInfo info = {1, 1, 0, 0, 0};
  DeviceTexture* dt = image != nullptr ? Graphics::DecodeTextureImage(image, size, &info, keepReader) : nullptr;
  if (dt == nullptr) info = {1, 1, 0, 0, 0};
  const int32_t id = GR_Texture_AllocSlot();
  CTexture* t = Fill(id, dt, info.width, info.height, std::max(info.width, 1), std::max(info.height, 1));
  // This page number lets GR_Texture_Free give the slot back instead of keeping the record in use.
  t->pageNumber = -1;
  return id;
}

int32_t GR_Texture_CreateFromData(int32_t width, int32_t height, const void* data, int32_t size, int32_t format,
                                  uint32_t createFlags) {
  // Widened before multiplying: 65536 x 65536 at 4 bytes is 17179869184, which 32 bits would wrap
  // to 0. A size that matches exactly means raw pixels, as does the raw-copy flag; other data goes
  // to the image decoder.
  const auto expected = static_cast<int64_t>(width) * height * Graphics::BytesPerPixel(format);
  if (expected == size || (createFlags & TEXCREATE_RAW_COPY) != 0) {
    DeviceTexture* dt = Graphics::CreateTextureFromData(data, size, width, height, nullptr, format, createFlags);
    const int32_t id = GR_Texture_AllocSlot();
    Fill(id, dt, width, height, std::max(Clamped(width), 1), std::max(Clamped(height), 1));
    return id;
  }
  TextureInfo info = {1, 1, 0, 0, 0};
  DeviceTexture* dt = Graphics::DecodeTextureImage(data, size, &info, false);
  if (dt == nullptr) info = {1, 1, 0, 0, 0};
  const int32_t id = GR_Texture_AllocSlot();
  // The record keeps the caller's size as the image size, and only the texture size comes from the
  // decoded image.
  Fill(id, dt, width, height, std::max(info.width, 1), std::max(info.height, 1));
  return id;
}

int32_t GR_Texture_CreateFromBitmap(int32_t width, int32_t height, const uint32_t* pixels) {
  if (pixels == nullptr) return -1;
  DeviceTexture* dt = Graphics::AllocTexture(width, height, 0, 0, kTextureFormatRGBA8);
  Graphics::CopySurface(dt, width, height, pixels, width * height * 4, kTextureFormatRGBA8);
  const int32_t id = GR_Texture_AllocSlot();
  Fill(id, dt, width, height, std::max(Clamped(width), 1), std::max(Clamped(height), 1));
  return id;
}

int32_t GR_Texture_CreateFromAlpha(int32_t width, int32_t height, const uint8_t* alpha) {
  if (alpha == nullptr || width <= 0 || height <= 0) return -1;
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> pixels(n);
  // White with the given alpha in the top byte: 128 becomes 0x80FFFFFF.
  for (size_t i = 0; i < n; ++i) pixels[i] = 0x00FFFFFFu | (static_cast<uint32_t>(alpha[i]) << 24);
  const int32_t id = GR_Texture_Create(width, height, false, kTextureFormatRGBA8);
  CTexture* t = GR_Texture_GetForDraw(id, false, true, true, true);
  if (t == nullptr || !Graphics::CopySurface(t->gpuObject, width, height, pixels.data(), static_cast<int32_t>(n * 4),
                                             kTextureFormatRGBA8)) {
    GR_Texture_Free(id);
    return -1;
  }
  return id;
}

// The record takes the device texture over: its textureId is rewritten, and GR_Texture_Free will
// free it.
int32_t GR_Texture_WrapDeviceTexture(DeviceTexture* dt, int32_t width, int32_t height) {
  const int32_t id = GR_Texture_AllocSlot();
  Fill(id, dt, width, height, std::max(width, 1), std::max(height, 1));
  return id;
}

bool GR_Texture_CopyPixels(int32_t id, const void* data, int32_t size) {
  CTexture* t = GR_Texture_GetForDraw(id, false, true, true, true);
  // A borrowed record points at the placeholder's device texture, so writing here would overwrite
  // the placeholder.
  if (t == nullptr || t->borrowed != 0) return false;
  return Graphics::CopySurface(t->gpuObject, t->width, t->height, data, size, kTextureFormatRGBA8);
}

// Returns false for a free slot. Otherwise it requests a load where one is allowed and needed,
// then reports readiness; answerTrue turns "not ready yet" into true, so true alone does not prove
// that there is a device texture.
bool GR_Texture_EnsureLoaded(int32_t id, bool answerTrue, bool force, bool synchronous, bool wholeGroup) {
  CTexture* t = Slot(id);
  if (t == nullptr || t->inUse == 0) return false;
  const TextureLoaderHooks& l = g_TextureLoader;
  // Without force, only internal groups or implicit mode may start a load; other textures just
  // report their state.
  if (!(force || t->internalGroup || l.implicitMode) || l.requestLoad == nullptr)
    return GR_Texture_Ready(t) || answerTrue;
  const bool sync = synchronous || !l.asynchronous;
  bool loaded = false;
  // For a dynamic group the whole group is requested, not the single texture. The pending test
  // keeps repeated draws from queueing the same load again.
  if (wholeGroup && l.dynamicGroup != nullptr && l.dynamicGroup(t->textureGroup, &loaded)) {
    if (!loaded && (l.requestPending == nullptr || !l.requestPending(id, true))) l.requestLoad(id, true, sync);
    return loaded || GR_Texture_Ready(t) || answerTrue;
  }
  if (!GR_Texture_Ready(t) && (l.requestPending == nullptr || !l.requestPending(id, false)))
    l.requestLoad(id, false, sync);
  // Tested again after the request, so that a synchronous load counts at once.
  return GR_Texture_Ready(t) || answerTrue;
}

CTexture* GR_Texture_GetForDraw(int32_t id, bool answerTrue, bool force, bool synchronous, bool wholeGroup) {
  CTexture* t = Slot(id);
  if (t == nullptr || t->inUse == 0) return nullptr;
  if (GR_Texture_EnsureLoaded(id, answerTrue, force, synchronous, wholeGroup)) return t;
  // GR_Texture_EnsureLoaded already counts a ready texture as success, so arriving here means the
  // state changed between the two tests.
  if (GR_Texture_Ready(t)) {
    ErrorConsole->Output("State error for texture %d\n", id);
    return t;
  }
  DeviceTexture* lent = nullptr;
  if (g_TextureLoader.defaultSpriteTexture != nullptr) {
    const int32_t sprite = g_TextureLoader.defaultSpriteTexture();
    // A texture must not borrow from itself. The default sprite's texture is tried first, then the
    // fallback page.
    if (sprite >= 0 && sprite != id) lent = Placeholder(sprite);
  }
  if (lent == nullptr && g_FallbackTexturePage != nullptr && g_FallbackTexturePage->texturePage != id) {
    lent = Placeholder(g_FallbackTexturePage->texturePage);
  }
  if (lent == nullptr) return nullptr;
  t->gpuObject = lent;
  t->borrowed = 1;
  return t;
}

// Gives null, not a placeholder, while the texture is still loading; the first call may have
// requested it, so asking again later can succeed.
CTexture* GR_Texture_GetIfReady(int32_t id) {
  if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return nullptr;
  return GR_Texture_GetForDraw(id, false, true, false, true);
}

// Null for a borrowed record, so callers get the texture's own device object or nothing.
DeviceTexture* GR_Texture_GetDeviceTexture(int32_t id) {
  CTexture* t = GR_Texture_GetForDraw(id, false, false, false, true);
  return t != nullptr && t->borrowed == 0 ? t->gpuObject : nullptr;
}

float GR_Texture_GetUVWidth(intptr_t handle) { return UVExtent(handle, true); }
float GR_Texture_GetUVHeight(intptr_t handle) { return UVExtent(handle, false); }

void GR_Texture_BindToCurrentStage(int32_t id) {
  const int32_t stage = Graphics::BaseTextureStage();
  if (stage > 7) return;
  CTexture* t = Slot(id);
  // Starts no load: a bad id or free slot binds null, which clears the stage, and a borrowed
  // placeholder is bound as it is.
  DeviceTexture* dt = t != nullptr && t->inUse != 0 ? t->gpuObject : nullptr;
  RenderStateManager::SetStageTexture(stage, dt);
  Graphics::SetTexture(stage, dt);
}

void GR_Texture_Free(int32_t id) {
  CTexture* t = Slot(id);
  if (t == nullptr) return;
  // A texture still drawn into keeps its record.
  if (t->gpuObject != nullptr && t->borrowed == 0 && !Graphics::FreeTexture(t->gpuObject)) return;
  // A borrowed device texture is only let go here, since it belongs to the placeholder's record.
  t->gpuObject = nullptr;
  t->borrowed = 0;
  // With one texture gone the group no longer counts as loaded.
  if (TextureGroup* g = TextureGroup_Get(t->textureGroup)) g->loaded = 0;
  // Other records stay in use without a device texture, so that GR_Texture_EnsureLoaded can
  // request them again under the same id.
  if (t->pageNumber == -1) t->inUse = 0;
}

void GR_Texture_FreeAll() {
  // Pending loads point at the records.
  if (g_TextureLoadManager != nullptr) g_TextureLoadManager->Reset();
  for (int32_t i = 0; i < g_Textures.count(); ++i) GR_Texture_Free(i);
  GR_Texture_ResetTable();
}
