#pragma once
// The graphics device as the buffer surface and vertex operations see it,
// for tests: surfaces with pixel bytes and depth-stencil words in memory,
// vertex buffers and formats, and a count of every call.
#include <cstring>
#include <map>
#include <vector>

#include "Files/Buffer/Buffer_Surface.h"
#include "Platform/MemoryManager.h"

namespace test {

class GpuServicesStandIn {
 public:
  // pixels holds textureWidth * textureHeight pixels of the format's size, and the services
  // compute offsets from info, so a test that changes one must keep the other in step.
  struct Surface {
    BufferSurfaceInfo info{};
    std::vector<uint8_t> pixels;  // texture rows, no padding
    std::vector<uint32_t> depth;  // empty: no depth texture
    bool changedByDrawing = true;
  };
  struct Vertices {
    std::vector<uint8_t> bytes;
    int32_t count = 0;
    bool frozen = false;
    int32_t format = -1;
  };

  GpuServicesStandIn() {
    // Set before the services are installed, so no service can run while Self() is null; the
    // destructor undoes the two in the opposite order.
    Self() = this;
    static const BufferGpuServices services = {&GetSurface, &Prepare,      &ReadPixels,   &WritePixels,  &ReadDepth,
                                               &WriteDepth, &FeatureLevel, &MarkUploaded, &VertexBuffer, &VertexSize};
    Buffer_SetGpuServices(&services);
  }
  ~GpuServicesStandIn() {
    Buffer_SetGpuServices(nullptr);
    Self() = nullptr;
  }
  GpuServicesStandIn(const GpuServicesStandIn&) = delete;
  GpuServicesStandIn& operator=(const GpuServicesStandIn&) = delete;

  // A surface of w x h in the format, its texture the same size, one sample.
  Surface& AddSurface(int32_t id, int32_t w, int32_t h, int32_t format, bool withDepth = true) {
    Surface& s = surfaces[id];
    s.info = {w, h, w, h, format, 1, true};
    // The cast makes the product size_t from the start; 4 x 2 at four bytes a pixel gives 32 zero
    // bytes. The reference returned stays valid as more surfaces are added, since map entries
    // don't move.
    s.pixels.assign(static_cast<size_t>(w) * h * Buffer_SurfaceBytesPerPixel(format), 0);
    if (withDepth) s.depth.assign(static_cast<size_t>(w) * h, 0);
    return s;
  }

  std::map<int32_t, Surface> surfaces;
  std::map<int32_t, Vertices> vertexBuffers;
  std::map<int32_t, int32_t> vertexSizes;  // format -> bytes
  int32_t featureLevel = 0xB000;
  int prepares = 0;
  int uploads = 0;  // writePixels calls

 private:
  static GpuServicesStandIn*& Self() {
    static GpuServicesStandIn* self = nullptr;
    return self;
  }
  // Answers null for an unknown id, which GetSurface turns into false. The pixel and depth
  // services use the pointer directly, so their id must have been added.
  static Surface* Find(int32_t id) {
    auto it = Self()->surfaces.find(id);
    return it == Self()->surfaces.end() ? nullptr : &it->second;
  }
  static bool GetSurface(int32_t id, BufferSurfaceInfo* out) {
    Surface* s = Find(id);
    if (s == nullptr) return false;
    *out = s->info;
    return true;
  }
  static void Prepare(int32_t) { ++Self()->prepares; }
  static uint8_t* ReadPixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
    Surface* s = Find(id);
    const int32_t bpp = Buffer_SurfaceBytesPerPixel(s->info.format);
    auto* out =
        static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(w) * h * bpp + 1, __FILE__, __LINE__, true));
    for (int32_t row = 0; row < h && y + row < s->info.textureHeight; ++row) {
      // Clips to the right edge while output rows stay w pixels apart: x = 6, w = 4 in a texture 8
      // wide copies 2 pixels a row. x must not exceed the texture width.
      const int32_t n = (w < s->info.textureWidth - x ? w : s->info.textureWidth - x) * bpp;
      memcpy(out + static_cast<size_t>(row) * w * bpp,
             s->pixels.data() + (static_cast<size_t>(y + row) * s->info.textureWidth + x) * bpp,
             static_cast<size_t>(n));
    }
    return out;
  }
  static void WritePixels(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* source,
                          int32_t pitch) {
    Surface* s = Find(id);
    ++Self()->uploads;
    const int32_t bpp = Buffer_SurfaceBytesPerPixel(s->info.format);
    for (int32_t row = 0; row < h; ++row) {
      // No clipping here: the rectangle must lie inside the texture. pitch is in bytes and may be
      // larger than a row of w pixels.
      memcpy(s->pixels.data() + (static_cast<size_t>(y + row) * s->info.textureWidth + x) * bpp,
             source + static_cast<size_t>(row) * pitch, static_cast<size_t>(w) * bpp);
    }
  }
  static bool ReadDepth(int32_t id, uint32_t* words) {
    Surface* s = Find(id);
    if (s->depth.empty()) return false;
    // Copies the whole depth texture, so words needs room for every entry of depth.
    memcpy(words, s->depth.data(), s->depth.size() * 4);
    return true;
  }
  static bool WriteDepth(int32_t id, const uint32_t* words) {
    Surface* s = Find(id);
    if (s->depth.empty()) return false;
    memcpy(s->depth.data(), words, s->depth.size() * 4);
    return true;
  }
  static int32_t FeatureLevel() { return Self()->featureLevel; }
  static void MarkUploaded(int32_t id) { Find(id)->changedByDrawing = false; }
  static bool VertexBuffer(int32_t index, BufferVertexInfo* out) {
    auto it = Self()->vertexBuffers.find(index);
    if (it == Self()->vertexBuffers.end()) return false;
    *out = {it->second.bytes.data(), it->second.count, it->second.frozen, it->second.format};
    return true;
  }
  static int32_t VertexSize(int32_t format) {
    auto it = Self()->vertexSizes.find(format);
    return it == Self()->vertexSizes.end() ? -1 : it->second;
  }
};

}  // namespace test
