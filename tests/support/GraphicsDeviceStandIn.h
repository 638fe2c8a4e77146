#pragma once
// A graphics device for tests: read-backs return the pixels a test set (or
// fail when none are set); it counts every call.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Graphics/Graphics_Device.h"
#include "Platform/MemoryManager.h"

namespace test {

class GraphicsDeviceStandIn {
 public:
  GraphicsDeviceStandIn() {
    Self() = this;
    static const GraphicsDeviceOps ops = {&Flush, &Read, &Shutdown, &Reset};
    Graphics_SetDevice(&ops);
  }
  ~GraphicsDeviceStandIn() {
    Graphics_SetDevice(nullptr);
    Self() = nullptr;
  }
  GraphicsDeviceStandIn(const GraphicsDeviceStandIn&) = delete;
  GraphicsDeviceStandIn& operator=(const GraphicsDeviceStandIn&) = delete;

  std::vector<uint32_t> pixels;  // what a read-back returns; empty: it fails
  int flushes = 0;
  int reads = 0;
  int flushesBeforeRead = -1;
  int shutdowns = 0;
  int resets = 0;
  int32_t lastW = 0, lastH = 0;

 private:
  static GraphicsDeviceStandIn*& Self() {
    static GraphicsDeviceStandIn* self = nullptr;
    return self;
  }
  static void Flush() { ++Self()->flushes; }
  static uint32_t* Read(TextureRecord*, int32_t, int32_t, int32_t w, int32_t h) {
    GraphicsDeviceStandIn* s = Self();
    ++s->reads;
    s->flushesBeforeRead = s->flushes;
    s->lastW = w;
    s->lastH = h;
    if (s->pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return nullptr;
    auto* out = static_cast<uint32_t*>(MemoryManager::Alloc(s->pixels.size() * 4, __FILE__, __LINE__, false));
    memcpy(out, s->pixels.data(), s->pixels.size() * 4);
    return out;
  }
  static void Shutdown() { ++Self()->shutdowns; }
  static void Reset() { ++Self()->resets; }
};

}  // namespace test
