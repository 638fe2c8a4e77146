/*
 * Copies a surface's colour pixels and depth between its device textures and memory, for buffer
 * code that calls in through a table of function pointers. The surface functions take an id and
 * look the textures up afresh on each call, so no texture pointer is held between calls. A missing
 * surface or texture gives false or null where there is a result.
 */
#include "Files/Graphics/Graphics_SurfaceBuffer.h"

#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr float kDepthScale = 16777215.0f;

// Null also while the surface has no textures (id -1) or its record holds a borrowed placeholder,
// so a placeholder's pixels are not taken for the surface's.
DeviceTexture* Colour(int32_t id) {
  const CSurface* s = GR_Surface_FindRecord(id);
  return s != nullptr ? GR_Texture_GetDeviceTexture(s->colourTexture) : nullptr;
}
DeviceTexture* Depth(int32_t id) {
  const CSurface* s = GR_Surface_FindRecord(id);
  return s != nullptr ? GR_Texture_GetDeviceTexture(s->depthTexture) : nullptr;
}

bool Surface(int32_t id, BufferSurfaceInfo* out) {
  const CSurface* s = GR_Surface_FindRecord(id);
  DeviceTexture* t = Colour(id);
  if (s == nullptr || t == nullptr) return false;
  out->width = GR_Surface_GetWidth(id);
  out->height = GR_Surface_GetHeight(id);
  out->textureWidth = t->width;
  out->textureHeight = t->height;
  out->format = t->format;
  out->samples = t->samples;
  out->usable = Graphics::HasDevice();
  return true;
}

void Prepare(int32_t id) {
  // Queued draws go out first, so that those aimed at the surface are in its pixels before they
  // are copied.
  Graphics::FlushBatch();
  if (DeviceTexture* t = Colour(id)) Graphics::PrefetchTexture(t, true, -1);
}

uint8_t* ReadPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  DeviceTexture* t = Colour(id);
  if (t == nullptr || t->format != kTextureFormatRGBA8) return nullptr;
  // The texture's own bytes, as the buffer keeps them.
  return reinterpret_cast<uint8_t*>(Graphics::ReadPixels(t, x, y, w, h));
}

void WritePixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* source, int32_t rowPitch) {
  DeviceTexture* t = Colour(id);
  // Only whole-texture uploads from the top-left corner reach the device.
  if (t == nullptr || t->format != kTextureFormatRGBA8 || x != 0 || y != 0 || rowPitch != w * 4) return;
  Graphics::UploadTexturePixels(source, t, w, h);
}

bool ReadDepth(int32_t id, uint32_t* words) {
  DeviceTexture* d = Depth(id);
  if (d == nullptr) return false;
  float* depth = Graphics::ReadDepthPixels(d);
  if (depth == nullptr) return false;
  const size_t n = static_cast<size_t>(d->width) * d->height;
  // Depth from 0 to 1 becomes a 24-bit integer, cut off rather than rounded: 1.0 gives 0xFFFFFF,
  // 0.5 gives 8388607. The top byte stays zero. The caller's array needs one word per texel of the
  // depth texture.
  for (size_t i = 0; i < n; ++i) words[i] = static_cast<uint32_t>(depth[i] * kDepthScale) & 0xFFFFFFu;
  MemoryManager::Free(depth);
  return true;
}

bool WriteDepth(int32_t id, const uint32_t* words) {
  DeviceTexture* d = Depth(id);
  if (d == nullptr) return false;
  const size_t n = static_cast<size_t>(d->width) * d->height;
  std::vector<float> depth(n);
  // The top byte is dropped, so 0xFFFFFFFF and 0x00FFFFFF both give 1.0.
  for (size_t i = 0; i < n; ++i) depth[i] = static_cast<float>(words[i] & 0xFFFFFFu) / kDepthScale;
  return Graphics::WriteDepthPixels(depth.data(), d);
}

int32_t FeatureLevel() { return static_cast<int32_t>(g_Display.featureLevel); }

void MarkUploaded(int32_t id) {
  // Only this flag is cleared; the other residency bits stay.
  if (DeviceTexture* t = Colour(id)) t->residentFlags &= ~TEXRES_DRAWN;
}

}  // namespace

void GR_Surface_FillBufferServices(BufferGpuServices* s) {
  s->surface = &Surface;
  s->prepare = &Prepare;
  s->readPixels = &ReadPixels;
  s->writePixels = &WritePixels;
  s->readDepth = &ReadDepth;
  s->writeDepth = &WriteDepth;
  s->featureLevel = &FeatureLevel;
  s->markUploaded = &MarkUploaded;
}
