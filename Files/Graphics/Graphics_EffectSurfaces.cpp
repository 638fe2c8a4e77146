/*
 * Lends out surfaces by exact size and takes them back for reuse. AcquireTempSurface marks an
 * entry in use, ReleaseTempSurface stamps it with the frame counter, and TrimTempSurfaces compares
 * that stamp with the counter AdvanceFrame moves on. Surfaces are reached only through the current
 * operations table, which refuses creation until TempSurfaces_SetOps puts in another.
 */
#include "Files/Graphics/Graphics_EffectSurfaces.h"

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Platform/MemoryManager.h"

TempSurfacePool g_TempSurfaces;

namespace {

// Until the device's surfaces are there, no temporary surface can be made.
int32_t NoCreate(int32_t, int32_t) { return -1; }
bool NoSurface(int32_t) { return false; }
void NoFree(int32_t) {}
const TempSurfaceOps kNoSurfaces = {&NoCreate, &NoSurface, &NoFree};
const TempSurfaceOps* s_Ops = &kNoSurfaces;
int32_t s_FrameCounter = 0;

void FreeSurfaceOf(const TempSurfaceEntry* e) {
  // The application surface is never freed from here, nor is a failed entry or a surface that is
  // already gone.
  if (e->surface != -1 && e->surface != ApplicationSurfaceId && s_Ops->exists(e->surface)) s_Ops->free(e->surface);
}

// Entry i leaves: the last one takes its place.
void RemoveAt(int32_t i) {
  TempSurfacePool& pool = g_TempSurfaces;
  MemoryManager::Free(pool.entries[i]);
  // Order is not kept: removing the first of A, B, C leaves C, B, so a loop has to look at the
  // same index again.
  pool.entries[i] = pool.entries[pool.count - 1];
  pool.entries[pool.count - 1] = nullptr;
  --pool.count;
}

}  // namespace

// The pointer is kept, not the table's contents, so the table has to outlive its use.
void TempSurfaces_SetOps(const TempSurfaceOps* ops) { s_Ops = ops != nullptr ? ops : &kNoSurfaces; }

namespace EffectsManager {

int32_t FrameCounter() { return s_FrameCounter; }
void AdvanceFrame() { ++s_FrameCounter; }

int32_t AcquireTempSurface(int32_t width, int32_t height) {
  TempSurfacePool& pool = g_TempSurfaces;
  for (int32_t i = 0; i < pool.count; ++i) {
    TempSurfaceEntry* e = pool.entries[i];
    // An entry whose surface has vanished is passed over here and left for TrimTempSurfaces to
    // drop.
    if (e != nullptr && e->inUse == 0 && e->width == width && e->height == height && s_Ops->exists(e->surface)) {
      e->inUse = 1;
      return e->surface;
    }
  }
  if (static_cast<uint32_t>(pool.count) == pool.capacity) {
    // Capacity doubles from 1: 1, 2, 4, 8.
    const uint32_t grown = pool.capacity == 0 ? 1 : pool.capacity * 2;
    pool.entries = static_cast<TempSurfaceEntry**>(
        MemoryManager::Realloc(pool.entries, sizeof(TempSurfaceEntry*) * grown, __FILE__, __LINE__, false));
    pool.capacity = grown;
  }
  // A failed creation is pooled too, with surface -1, and the caller receives that -1.
  auto* e = static_cast<TempSurfaceEntry*>(MemoryManager::Alloc(sizeof(TempSurfaceEntry), __FILE__, __LINE__, true));
  *e = {width, height, s_Ops->create(width, height), -1, 1};
  pool.entries[pool.count++] = e;
  return e->surface;
}

void ReleaseTempSurface(int32_t surface) {
  TempSurfacePool& pool = g_TempSurfaces;
  for (int32_t i = 0; i < pool.count; ++i) {
    TempSurfaceEntry* e = pool.entries[i];
    if (e == nullptr || e->surface != surface) continue;
    // A second release keeps the first stamp, so it cannot prolong the surface's stay.
    if (e->inUse == 0) {
      ErrorConsole->Output("Releasing temporary surface %d that is not in use\n", surface);
      continue;
    }
    e->inUse = 0;
    e->releasedFrame = FrameCounter();
  }
}

void TrimTempSurfaces() {
  TempSurfacePool& pool = g_TempSurfaces;
  for (int32_t i = 0; i < pool.count;) {
    TempSurfaceEntry* e = pool.entries[i];
    if (e == nullptr) {
      pool.entries[i] = pool.entries[pool.count - 1];
      pool.entries[--pool.count] = nullptr;
      continue;
    }
    // Released at count 10, a surface is kept at 10 and 11 and dropped at 12.
    const bool wanted = e->inUse != 0 || FrameCounter() - e->releasedFrame <= 1;
    // Even an entry in use goes once its surface no longer exists.
    if (wanted && s_Ops->exists(e->surface)) {
      ++i;
      continue;
    }
    // The surface goes first, because RemoveAt frees the record that holds its id.
    FreeSurfaceOf(e);
    RemoveAt(i);
  }
}

void FreeTempSurfaces() {
  TempSurfacePool& pool = g_TempSurfaces;
  for (int32_t i = 0; i < pool.count; ++i) {
    if (pool.entries[i] == nullptr) continue;
    // Entries still in use are freed as well, so ids handed out earlier end here.
    FreeSurfaceOf(pool.entries[i]);
    MemoryManager::Free(pool.entries[i]);
  }
  MemoryManager::Free(pool.entries);
  // Back to zero capacity, so the next acquire allocates a new array.
  pool = TempSurfacePool{};
}

}  // namespace EffectsManager
