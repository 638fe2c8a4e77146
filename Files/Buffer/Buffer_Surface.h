#pragma once
// Buffers and the graphics device: a surface's pixels or depth copied into
// a buffer and back, and vertex buffers copied into buffers. What these
// need of the device comes through one record the device installs; until it
// does, no surface or vertex buffer exists.
#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

constexpr int32_t kDeviceFeatureLevel10_1 = 0xA100;

struct BufferSurfaceInfo {
  int32_t width, height;  // the surface's (the application surface's current size for its id)
  int32_t textureWidth, textureHeight;  // its colour texture's
  int32_t format;  // surface format code of the texture
  int32_t samples;
  bool usable;  // a resident texture with device objects, not flagged unusable
};

struct BufferVertexInfo {
  const uint8_t* bytes;
  int32_t count;
  bool frozen;
  int32_t format;  // -1 for none
};

struct BufferGpuServices {
  // False when the id names no surface with a colour texture.
  bool (*surface)(int32_t surfaceId, BufferSurfaceInfo* out);
  // Draws the pending batch, makes the texture's device objects current and resolves it.
  void (*prepare)(int32_t surfaceId);
  // A new engine block with the rectangle's pixels, rows without padding.
  uint8_t* (*readPixels)(int32_t surfaceId, int32_t x, int32_t y, int32_t w, int32_t h);
  void (*writePixels)(int32_t surfaceId, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* source,
                      int32_t rowPitch);
  // The depth-stencil words (24-bit depth, 8-bit stencil) of the whole
  // texture through a staging copy; false without a depth texture.
  bool (*readDepth)(int32_t surfaceId, uint32_t* words);
  bool (*writeDepth)(int32_t surfaceId, const uint32_t* words);
  int32_t (*featureLevel)();
  // Clears the texture's "changed by drawing" flag after an upload from a buffer.
  void (*markUploaded)(int32_t surfaceId);
  bool (*vertexBuffer)(int32_t index, BufferVertexInfo* out);
  // The vertex size in bytes of a format; -1 for an unknown format.
  int32_t (*vertexSize)(int32_t format);
};
// Null removes the device.
void Buffer_SetGpuServices(const BufferGpuServices* services);

// Bytes per pixel of a surface format code.
int32_t Buffer_SurfaceBytesPerPixel(int32_t format);

namespace buffer_surface {
void F_BufferGetSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferGetSurfaceDepth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSetSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferSetSurfaceDepth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCreateFromVertexBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_BufferCopyFromVertexBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
}  // namespace buffer_surface
