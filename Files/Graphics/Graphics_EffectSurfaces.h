#pragma once
// The temporary surfaces that layer filters draw through, pooled by exact
// size: a released one is kept for one more frame so that a filter that
// runs every frame reuses it. Main thread only, inside the draw pass.
#include <cstdint>

struct TempSurfaceEntry {
  int32_t width;
  int32_t height;
  int32_t surface;  // -1 when creation failed
  int32_t releasedFrame;  // -1 for a new entry
  uint8_t inUse;
};

struct TempSurfacePool {
  TempSurfaceEntry** entries = nullptr;
  int32_t count = 0;
  uint32_t capacity = 0;
};
extern TempSurfacePool g_TempSurfaces;

// What the pool needs of the surfaces.
struct TempSurfaceOps {
  int32_t (*create)(int32_t width, int32_t height);  // -1 on failure
  bool (*exists)(int32_t id);
  void (*free)(int32_t id);  // flush, textures and record
};
// Null: the surfaces of the graphics device.
void TempSurfaces_SetOps(const TempSurfaceOps* ops);

namespace EffectsManager {
// The updates counted by the effect layers' step: a released surface is kept
// by this count, and a layer's "step" runs once per count.
int32_t FrameCounter();
void AdvanceFrame();

int32_t AcquireTempSurface(int32_t width, int32_t height);
void ReleaseTempSurface(int32_t surface);
// Drops every entry neither in use nor released in this or the last frame.
void TrimTempSurfaces();
// Every pooled surface freed and the pool emptied.
void FreeTempSurfaces();
}  // namespace EffectsManager
