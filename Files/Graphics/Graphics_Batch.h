#pragma once
// The one pending vertex batch that all two-dimensional drawing appends to,
// the pool of dynamic vertex buffers it is drawn from, and the draw itself.
// Main thread only, between frame begin and frame end.
#include <cstdint>

#include "Files/Graphics/Graphics_RenderState.h"
#include "Host/Gpu/Gpu.h"

struct DeviceTexture;

// Primitive types.
constexpr int32_t kPrimPointList = 1;
constexpr int32_t kPrimLineList = 2;
constexpr int32_t kPrimLineStrip = 3;
constexpr int32_t kPrimTriangleList = 4;
constexpr int32_t kPrimTriangleStrip = 5;
constexpr int32_t kPrimTriangleFan = 6;
// The batch's own kind, never a game's: four vertices a quad (top-left,
// top-right, bottom-right, bottom-left) drawn as the triangles (0, 1, 2) and
// (2, 3, 0) through one shared index buffer.
constexpr int32_t kPrimQuadList = 7;

constexpr uint32_t kVertexFormatUserBit = 0x1000000;
constexpr uint32_t kPoolBufferMinBytes = 589824;

struct VertexBatch {
  int32_t type = -1;
  DeviceTexture* texture = nullptr;
  int32_t format = 0;
  int32_t count = 0;
  uint32_t stride = 0;
  uint8_t noAppend = 0;
  uint8_t* staging = nullptr;
  uint32_t capacityBytes = 0, capacityVerts = 0;
};
extern VertexBatch g_Batch;
extern uint64_t g_BatchFrameNumber;  // starts at 1; frame end adds 1

struct D3DVertexBuffer {
  D3DVertexBuffer* next;
  uint32_t flags;  // 2: dynamic
  host::gpu::Handle buffer;
  int32_t format;
  uint32_t stride;
  uint32_t writePosition;
  uint32_t size;
  uint64_t lastFrameUsed;

  static bool Init(D3DVertexBuffer* record, int32_t format, int32_t count, uint32_t flags);
  static void Update(D3DVertexBuffer* record, const void* data, uint32_t bytes);
  static void Release(D3DVertexBuffer* record);
  static void Delete(D3DVertexBuffer* record);
};

namespace Graphics {
// Quads a long run of quads reserves at a time: 2730 x 6 vertices stay
// within the largest batch base the batch keeps.
constexpr int32_t kQuadsPerReservation = 2730;
// The largest staging block: 64 MiB, far past any one draw the runner makes
// itself (those reserve in parts).
constexpr uint64_t kStagingMaxBytes = uint64_t{1} << 26;
// Room for n vertices of the format in the batch; the caller writes them at
// once. Null when n vertices would not fit the largest block (or the block
// could not grow): the batch is then empty and the caller draws nothing.
// Drawing of one kind mostly appends to the batch already open: that test
// stays inline, so a sprite's quad costs no call; AllocVertsNew draws the
// pending batch and opens the next.
void* AllocVertsNew(int32_t type, DeviceTexture* texture, int32_t format, int32_t n);
inline void* AllocVerts(int32_t type, DeviceTexture* texture, int32_t format, int32_t n) {
  VertexBatch& b = g_Batch;
  if (texture == b.texture && type == b.type && format == b.format && g_RenderStateCache.anyDirty == 0 &&
      b.noAppend == 0 && static_cast<uint32_t>(b.count + n) <= b.capacityVerts) {
    uint8_t* at = b.staging + static_cast<size_t>(b.count) * b.stride;
    b.count += n;
    return at;
  }
  return AllocVertsNew(type, texture, format, n);
}
// Gives back the last n vertices of the latest reservation, left unwritten.
void ReturnUnusedVerts(int32_t n);
// As AllocVerts, in a batch of their own: nothing drawn before joins them
// and nothing drawn after is appended to them.
void* AllocVertsAlone(int32_t type, DeviceTexture* texture, int32_t format, int32_t n);
// Draws the pending batch, then applies the pending render states.
void FlushBatch();
void DrawBuffer(int32_t type, int32_t count, uint32_t offset, int32_t format, host::gpu::Handle buffer);
void SubmitVertexBuffer(int32_t type, int32_t count, uint32_t offset, int32_t format, DeviceTexture* texture,
                        D3DVertexBuffer* record);
uint32_t GetVertexStride(int32_t format);
// A texture about to go: a batch drawing with it is drawn first.
void DropTextureFromBatch(DeviceTexture* texture);
// After the frame's last flush: no batch, and the pool's buffers free again.
void EndFrameBatch();
void FreeBatchPool();
// The pool, for statistics and tests.
D3DVertexBuffer* BatchPool();
}  // namespace Graphics
