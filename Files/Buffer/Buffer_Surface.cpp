#include "Files/Buffer/Buffer_Surface.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Args.h"
#include "Files/Base/PixelFormat.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Platform/MemoryManager.h"

using buffer_args::BufferArg;
using buffer_args::BufferIndexArg;
using buffer_args::SetBufferRef;

namespace {

std::atomic<const BufferGpuServices*> s_Gpu{nullptr};

constexpr float kDepthScale = 16777215.0f;

// The surface and its texture, ready to use; false ends the operation.
bool Lookup(int32_t surfaceId, BufferSurfaceInfo* info, const BufferGpuServices** gpu) {
  *gpu = s_Gpu.load(std::memory_order_acquire);
  return *gpu != nullptr && (*gpu)->surface(surfaceId, info) && info->usable;
}

// Appends rows with WriteArray; a row that does not fit is left out and the
// next ones are still tried.
void AppendRows(IBuffer* buffer, const uint8_t* rows, int32_t rowBytes, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    buffer->WriteArray(BUFFER_U8, rows + static_cast<int64_t>(y) * rowBytes, rowBytes);
  }
}

// The buffer holds `needed` bytes from a non-negative offset (sizes in 64 bits).
bool Holds(const IBuffer* buffer, int32_t offset, int64_t needed) {
  return offset >= 0 && static_cast<int64_t>(offset) + needed <= buffer->size;
}

}  // namespace

void Buffer_SetGpuServices(const BufferGpuServices* services) { s_Gpu.store(services, std::memory_order_release); }

int32_t Buffer_SurfaceBytesPerPixel(int32_t format) { return PixelFormat_BytesPerPixel(format); }

void IBuffer::GetSurface(int32_t surfaceId) {
  BufferSurfaceInfo info{};
  const BufferGpuServices* gpu = nullptr;
  if (!Lookup(surfaceId, &info, &gpu)) return;
  uint8_t* pixels = gpu->readPixels(surfaceId, 0, 0, info.width, info.height);
  if (pixels == nullptr) return;
  const int64_t rowBytes = static_cast<int64_t>(info.width) * Buffer_SurfaceBytesPerPixel(info.format);
  if (rowBytes <= INT32_MAX) AppendRows(this, pixels, static_cast<int32_t>(rowBytes), info.height);
  MemoryManager::Free(pixels);
}

bool IBuffer::GetSurfaceDepth(int32_t surfaceId) {
  BufferSurfaceInfo info{};
  const BufferGpuServices* gpu = nullptr;
  if (!Lookup(surfaceId, &info, &gpu) || info.samples > 1) return false;
  gpu->prepare(surfaceId);
  const int64_t count = static_cast<int64_t>(info.textureWidth) * info.textureHeight;
  if (count <= 0 || count * 4 > INT32_MAX) return false;
  std::vector<uint32_t> words(static_cast<size_t>(count), 0);
  if (!gpu->readDepth(surfaceId, words.data())) return false;
  std::vector<float> depth(static_cast<size_t>(count), 0.0f);
  for (size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<float>(words[i] & 0xFFFFFFu) / kDepthScale;
  AppendRows(this, reinterpret_cast<const uint8_t*>(depth.data()), info.textureWidth * 4, info.textureHeight);
  return true;
}

void IBuffer::SetSurface(int32_t surfaceId, int32_t offset) {
  BufferSurfaceInfo info{};
  const BufferGpuServices* gpu = nullptr;
  if (!Lookup(surfaceId, &info, &gpu)) return;
  const int64_t bpp = Buffer_SurfaceBytesPerPixel(info.format);
  const int64_t rowBytes = bpp * info.width;
  if (!Holds(this, offset, rowBytes * info.height)) return;
  gpu->prepare(surfaceId);
  const int32_t w = info.textureWidth < info.width ? info.textureWidth : info.width;
  const int32_t h = info.textureHeight < info.height ? info.textureHeight : info.height;
  if (w <= 0 || h <= 0) return;
  const uint8_t* source = data + offset;
  if (w == info.width && h == info.height) {
    gpu->writePixels(surfaceId, 0, 0, w, h, source, static_cast<int32_t>(rowBytes));
  } else {
    for (int32_t y = 0; y < h; ++y) {
      gpu->writePixels(surfaceId, 0, y, w, 1, source + y * rowBytes, static_cast<int32_t>(rowBytes));
    }
  }
  gpu->markUploaded(surfaceId);
}

bool IBuffer::SetSurfaceDepth(int32_t surfaceId, int32_t offset) {
  BufferSurfaceInfo info{};
  const BufferGpuServices* gpu = nullptr;
  if (!Lookup(surfaceId, &info, &gpu)) return false;
  const int64_t count = static_cast<int64_t>(info.textureWidth) * info.textureHeight;
  if (count <= 0 || !Holds(this, offset, count * 4) || gpu->featureLevel() < kDeviceFeatureLevel10_1 ||
      info.samples != 1) {
    return false;
  }
  gpu->prepare(surfaceId);
  // The stencil bits are those of a fresh staging texture: zero.
  std::vector<uint32_t> words(static_cast<size_t>(count), 0);
  const uint8_t* source = data + offset;
  for (size_t i = 0; i < words.size(); ++i) {
    float f;
    memcpy(&f, source + i * 4, 4);
    if (!(f > 0.0f)) f = 0.0f;  // NaN too
    if (f > 1.0f) f = 1.0f;
    words[i] = (words[i] & 0xFF000000u) | (static_cast<uint32_t>(f * kDepthScale) & 0xFFFFFFu);
  }
  if (!gpu->writeDepth(surfaceId, words.data())) return false;
  gpu->markUploaded(surfaceId);
  return true;
}

namespace buffer_surface {

namespace {

// The surface argument, or -1 after "surface does not exist %d".
int32_t SurfaceArg(RValue* args, int i) {
  const int32_t id = QVGRef(args, i, RefKind::Surface);
  const BufferGpuServices* gpu = s_Gpu.load(std::memory_order_acquire);
  BufferSurfaceInfo info{};
  if (gpu == nullptr || !gpu->surface(id, &info)) {
    QVError("surface does not exist %d", id);
    return -1;
  }
  return id;
}

struct VertexSource {
  BufferVertexInfo info{};
  int32_t vertexSize = -1;
};

// The checks of the vertex-buffer copies, reported with the builtin's own
// prefix; false after a report.
bool CheckVertexBuffer(const char* prefix, int32_t index, const char* missing, const char* frozen, const char* empty,
                       VertexSource* out) {
  const BufferGpuServices* gpu = s_Gpu.load(std::memory_order_acquire);
  if (gpu == nullptr || !gpu->vertexBuffer(index, &out->info)) {
    QVError("%s: %s", prefix, missing);
    return false;
  }
  if (out->info.frozen) {
    QVError("%s: %s", prefix, frozen);
    return false;
  }
  if (out->info.count == 0 || out->info.format == -1) {
    QVError("%s: %s", prefix, empty);
    return false;
  }
  out->vertexSize = gpu->vertexSize(out->info.format);
  return true;
}

// Start vertex and count checked against the vertex buffer (c cut to the
// vertices left), then the format.
bool CheckRange(const char* prefix, const VertexSource& v, int32_t start, int32_t* count) {
  if (*count < 1) {
    QVError("%s: Specified number of verts invalid.", prefix);
    return false;
  }
  if (start < 0 || start >= v.info.count) {
    QVError("%s: Specified start vertex out of range.", prefix);
    return false;
  }
  if (*count > v.info.count - start) *count = v.info.count - start;
  if (v.vertexSize < 0) {
    QVError("%s: vertex format is invalid.", prefix);
    return false;
  }
  return true;
}

void CreateFromVertexBuffer(RValue* result, RValue* args, bool ext) {
  const char* prefix = ext ? "buffer_create_from_vertex_buffer_ext" : "buffer_create_from_vertex_buffer";
  SetBufferRef(result, -1);
  const int32_t vb = QVGRef(args, 0, RefKind::VertexBuffer);
  VertexSource v;
  if (!CheckVertexBuffer(prefix, vb, "Specified vertex buffer doesn't exist.",
                         "Can't create buffer from frozen vertex buffer.",
                         "Can't create buffer from empty vertex buffer.", &v)) {
    return;
  }
  const int32_t type = QVGI32(args, 1);
  const int32_t alignment = QVGI32(args, 2);
  if (alignment < 1 || alignment > 1024) {
    QVError("%s: Illegal alignment size", prefix);
    return;
  }
  int32_t start = 0;
  int32_t count = v.info.count;
  if (ext) {
    start = QVGI32(args, 3);
    count = QVGI32(args, 4);
    if (!CheckRange(prefix, v, start, &count)) return;
  } else if (v.vertexSize < 0) {
    QVError("%s: vertex format is invalid.", prefix);
    return;
  }
  const int64_t bytes = static_cast<int64_t>(v.vertexSize) * count;
  if (bytes > INT32_MAX) {
    QVError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return;
  }
  const int32_t index = Buffer_Create(static_cast<int32_t>(bytes), type, alignment);
  SetBufferRef(result, index);
  IBuffer* buffer = Buffer_GetByIndex(index);
  if (buffer == nullptr) {
    QVError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    return;
  }
  buffer->CopyFromMemory(v.info.bytes + static_cast<int64_t>(start) * v.vertexSize, static_cast<int32_t>(bytes), 0,
                         static_cast<int32_t>(bytes), 0, false, false, false);
}

}  // namespace

void F_BufferGetSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t surface = SurfaceArg(args, 1);
  if (surface < 0) return;
  buffer->Seek(BUFFER_SEEK_START, QVGI32(args, 2));
  buffer->GetSurface(surface);
}

void F_BufferGetSurfaceDepth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t surface = SurfaceArg(args, 1);
  if (surface < 0) return;
  buffer->Seek(BUFFER_SEEK_START, QVGI32(args, 2));
  buffer->GetSurfaceDepth(surface);
}

void F_BufferSetSurface(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t surface = SurfaceArg(args, 1);
  if (surface >= 0) buffer->SetSurface(surface, QVGI32(args, 2));
}

void F_BufferSetSurfaceDepth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer == nullptr) return;
  const int32_t surface = SurfaceArg(args, 1);
  if (surface >= 0) buffer->SetSurfaceDepth(surface, QVGI32(args, 2));
}

void F_BufferCreateFromVertexBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CreateFromVertexBuffer(result, args, false);
}

void F_BufferCreateFromVertexBufferExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CreateFromVertexBuffer(result, args, true);
}

void F_BufferCopyFromVertexBuffer(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  constexpr const char* kPrefix = "buffer_copy_from_vertex_buffer";
  const int32_t vb = QVGRef(args, 0, RefKind::VertexBuffer);
  const int32_t start = QVGI32(args, 1);
  int32_t count = QVGI32(args, 2);
  const int32_t destinationIndex = BufferIndexArg(args, 3);
  const int32_t destinationOffset = QVGI32(args, 4);
  VertexSource v;
  if (!CheckVertexBuffer(kPrefix, vb, "Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                         "Can't copy from empty vertex buffer.", &v) ||
      !CheckRange(kPrefix, v, start, &count)) {
    return;
  }
  IBuffer* destination = Buffer_GetByIndex(destinationIndex);
  if (destination == nullptr) {
    QVError("%s: Illegal Destination Buffer Index", kPrefix);
    return;
  }
  const int64_t total = static_cast<int64_t>(v.info.count) * v.vertexSize;
  if (total > INT32_MAX) return;
  destination->CopyFromMemory(v.info.bytes, static_cast<int32_t>(total), start * v.vertexSize, count * v.vertexSize,
                              destinationOffset, destination->type == BUFFER_GROW || destination->size == 0,
                              destination->type == BUFFER_WRAP, false);
}

}  // namespace buffer_surface
