/*
 * Collects vertices in a CPU staging block and draws them as late as possible, so runs of alike
 * primitives share one draw call. A request that cannot join the open batch passes through
 * AllocVertsNew, which first sends the old batch through FlushBatch: a pool buffer is chosen, the
 * vertices are copied in, and DrawBuffer issues the draw with the game's shader or a built-in
 * program. The open batch, the pool's ring and the frame number are shared state. EndFrameBatch
 * must follow the frame's last flush, because the frame number it raises is what lets filled pool
 * buffers be rewound.
 */
#include "Files/Graphics/Graphics_Batch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"

using namespace host::gpu;

VertexBatch g_Batch;
// Starting above 0 makes a record whose lastFrameUsed is 0 count as free in the very first frame.
uint64_t g_BatchFrameNumber = 1;

namespace {
// Head of a singly linked list in creation order; the search treats it as a ring by going back to
// the head after the last record.
D3DVertexBuffer* s_PoolHead = nullptr;
D3DVertexBuffer* s_PoolCurrent = nullptr;
Handle s_QuadIndices = 0;
// The quads one index buffer reaches with 16-bit indices; longer runs draw
// in parts, each from its own base vertex.
constexpr uint32_t kQuadsPerIndexBuffer = 16384;
constexpr int32_t kMaxBatchBase = 16384;
constexpr uint32_t kStagingMinBytes = 65536;

// Smallest power of two not below v: 65536 stays 65536, 66240 becomes 131072, and 0 gives 1.
uint64_t NextPowerOfTwo(uint64_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// The frame test is strict: a buffer filled during this frame holds vertices of draws already
// issued, so it may not be rewound until the number moves on.
bool Usable(const D3DVertexBuffer* r, uint32_t bytes) {
  return r->size >= bytes && r->lastFrameUsed < g_BatchFrameNumber;
}

// Appends to the current buffer while there is room, then looks for one idle since an earlier
// frame, and only then adds a record to the pool. The caller advances writePosition itself, once
// the copy has succeeded.
D3DVertexBuffer* ChoosePoolBuffer(uint32_t bytes, uint32_t stride) {
  if (s_PoolCurrent != nullptr) {
    D3DVertexBuffer* r = s_PoolCurrent;
    // Batches of different strides share a buffer, so the start is rounded up to a whole vertex:
    // position 100 with stride 24 becomes 120.
    r->writePosition = (r->writePosition + stride - 1) / stride * stride;
    if (r->writePosition + bytes <= r->size) return r;
    // Round the ring from the record after the current one.
    D3DVertexBuffer* start = r;
    for (D3DVertexBuffer* p = r->next != nullptr ? r->next : s_PoolHead; p != start;
         p = p->next != nullptr ? p->next : s_PoolHead) {
      s_PoolCurrent = p;
      if (Usable(p, bytes)) {
        // Position 0 also makes FlushBatch map the buffer with discard instead of no-overwrite.
        p->writePosition = 0;
        return p;
      }
    }
    s_PoolCurrent = nullptr;
  }
  auto* r = static_cast<D3DVertexBuffer*>(MemoryManager::Alloc(sizeof(D3DVertexBuffer), __FILE__, __LINE__, true));
  // The size ends up a whole number of vertices. With stride 24 the minimum gives 589824 / 24 =
  // 24576 vertices; a larger request gets exactly its own size.
  D3DVertexBuffer::Init(r, g_Batch.format, static_cast<int32_t>(std::max(bytes, kPoolBufferMinBytes) / stride), 2);
  D3DVertexBuffer** tail = &s_PoolHead;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = r;
  s_PoolCurrent = r;
  return r;
}
Topology TopologyFor(int32_t type) {
  if (type == kPrimQuadList) return Topology::TriangleList;
  // The values 1 to 5 are passed on by number. Fans from the batch never get here as fans, since
  // FlushBatch rewrites them as triangle lists.
  return type >= 1 && type <= 5 ? static_cast<Topology>(type) : Topology::PointList;
}

// Made once for the device: 0, 1, 2, 2, 3, 0, then the same four on.
Handle QuadIndices() {
  if (s_QuadIndices != 0) return s_QuadIndices;
  std::vector<uint16_t> indices(size_t{kQuadsPerIndexBuffer} * 6);
  for (uint32_t q = 0; q < kQuadsPerIndexBuffer; ++q) {
    // The highest index is 16383 * 4 + 3 = 65535, the last value 16 bits can hold. Quad 1 yields
    // 4, 5, 6, 6, 7, 4.
    const auto v = static_cast<uint16_t>(q * 4);
    const uint16_t quad[6] = {v,
                              static_cast<uint16_t>(v + 1),
                              static_cast<uint16_t>(v + 2),
                              static_cast<uint16_t>(v + 2),
                              static_cast<uint16_t>(v + 3),
                              v};
    memcpy(&indices[size_t{q} * 6], quad, sizeof(quad));
  }
  BufferDesc desc;
  desc.byteWidth = static_cast<uint32_t>(indices.size() * sizeof(uint16_t));
  desc.usage = Usage::Immutable;
  desc.bind = kBindIndexBuffer;
  // On failure the handle stays 0, so quads are skipped for now and the next quad draw tries to
  // create the buffer again.
  if (Failed(Graphics::Dev()->CreateBuffer(desc, indices.data(), &s_QuadIndices))) s_QuadIndices = 0;
  return s_QuadIndices;
}

// The draw of count vertices of the bound buffer as the batch kind says.
void IssueDraw(Device* dev, int32_t type, int32_t count) {
  if (type != kPrimQuadList) {
    dev->Draw(static_cast<uint32_t>(count), 0);
    return;
  }
  const Handle indices = QuadIndices();
  if (indices == 0) return;
  dev->SetIndexBuffer(indices);
  // Vertices beyond a multiple of four are ignored. A run of 20000 quads becomes two draws: 16384
  // quads from base vertex 0, then 3616 from base vertex 65536.
  const auto quads = static_cast<uint32_t>(count / 4);
  for (uint32_t q = 0; q < quads; q += kQuadsPerIndexBuffer)
    dev->DrawIndexed(std::min(quads - q, kQuadsPerIndexBuffer) * 6, 0, static_cast<int32_t>(q * 4));
}

// With a current game shader that the device made, its programs, buffers and
// layout draw; the built-in constant buffers wait for the next built-in draw.
bool DrawWithGameShader(int32_t type, int32_t count, uint32_t offset, int32_t format, Handle buffer, uint32_t stride) {
  D3DShader* s = g_CurrentShaderView.shader;
  if (s == nullptr || s->vertexShader == 0 || s->pixelShader == 0) return false;
  const Handle layout = Graphics::GetInputLayout(static_cast<uint32_t>(format), &s->lastLayout, &s->layouts,
                                                 &s->layoutCount, s->attributes, s->attributeCount, s->vertexShader);
  if (layout == 0) {
    ErrorConsole->Output("Draw failed due to invalid input layout\n");
    return true;
  }
  Graphics::ApplyShaderConstantBuffers(s);
  Device* dev = Graphics::Dev();
  dev->SetVertexBuffer(buffer, stride, offset);
  dev->SetTopology(TopologyFor(type));
  dev->SetInputLayout(layout);
  dev->SetShaders(s->vertexShader, s->pixelShader);
  g_D3DDirty |= DIRTY_MATRICES | DIRTY_PIXEL_MATERIAL | DIRTY_VERTEX_MATERIAL | DIRTY_LIGHTING;
  Graphics::ApplyDirtyStates(false);
  IssueDraw(dev, type, count);
  return true;
}
}  // namespace

// Sets neither next, writePosition nor lastFrameUsed, so the record must arrive with those already
// valid. Without a device it still fills in the sizes and returns true, leaving the buffer handle
// as it was.
bool D3DVertexBuffer::Init(D3DVertexBuffer* r, int32_t format, int32_t count, uint32_t flags) {
  r->format = format;
  r->stride = Graphics::GetVertexStride(format);
  r->flags = flags;
  r->size = r->stride * static_cast<uint32_t>(count);
  BufferDesc desc;
  desc.byteWidth = r->size;
  desc.bind = kBindVertexBuffer;
  if ((flags & 2) != 0) {
    desc.usage = Usage::Dynamic;
    desc.cpuWrite = true;
  }
  if (Graphics::HasDevice())
    GR_CHECK(Graphics::Dev()->CreateBuffer(desc, nullptr, &r->buffer), "GR_D3D_Device->CreateBuffer");
  return true;
}

// Writes from the start of the buffer and cuts the data off at its size.
void D3DVertexBuffer::Update(D3DVertexBuffer* r, const void* data, uint32_t bytes) {
  if (r->buffer == 0 || !Graphics::HasDevice()) return;
  Graphics::Dev()->UpdateSubresource(r->buffer, data, std::min(bytes, r->size));
}

// Clears the handle even when there is no device, so a second call does nothing. The record itself
// stays allocated.
void D3DVertexBuffer::Release(D3DVertexBuffer* r) {
  if (r->buffer != 0 && Graphics::HasDevice()) Graphics::Dev()->Release(r->buffer);
  r->buffer = 0;
}

// Does not unlink the record; whoever holds it in a list must read next beforehand, as
// FreeBatchPool does.
void D3DVertexBuffer::Delete(D3DVertexBuffer* r) {
  Release(r);
  MemoryManager::Free(r);
}

namespace Graphics {

// Without the user bit the format value is itself the stride in bytes, so format 24 means 24. An
// unknown user format is reported and yields 1, which keeps it usable as a divisor.
uint32_t GetVertexStride(int32_t format) {
  if ((static_cast<uint32_t>(format) & kVertexFormatUserBit) == 0) return static_cast<uint32_t>(format);
  if (const VertexFormat* f = VertexFormat_Get(format)) return f->stride;
  ErrorConsole->Output("Invalid vertex format: 0x%x\n", static_cast<uint32_t>(format));
  return 1;
}

void* AllocVertsNew(int32_t type, DeviceTexture* texture, int32_t format, int32_t n) {
  VertexBatch& b = g_Batch;
  // Read before the flush, which sets the count to zero; the growth rule below needs to know how
  // full the old batch was.
  const int32_t old = b.count;
  FlushBatch();
  // A request past the largest block is refused whole: drawing that big
  // goes in parts, and nothing can wrap the block's size.
  const uint32_t stride = std::max<uint32_t>(GetVertexStride(format), 1);
  if (n < 0 || static_cast<uint64_t>(n) * stride > kStagingMaxBytes) return nullptr;
  b.texture = texture;
  b.format = format;
  b.type = type;
  b.stride = stride;
  // Strips and fans connect each vertex to earlier ones, so appending a second shape would join it
  // to the first.
  b.noAppend = type == kPrimLineStrip || type == kPrimTriangleStrip || type == kPrimTriangleFan ? 1 : 0;
  // The device may want fewer vertices a draw than the block holds.
  const uint32_t limit = HasDevice() ? Dev()->BatchVertexLimit() : 0;
  const uint32_t most = limit != 0 ? limit : UINT32_MAX;
  b.capacityVerts = std::min(b.capacityBytes / b.stride, most);
  // A batch that overflowed grows the block to hold it and this request, so
  // the same drawing fits one batch from the next frame on.
  int64_t base = static_cast<int64_t>(old) + n <= b.capacityVerts ? 0 : old;
  // Stops overflow from growing the block endlessly: past 16384 vertices together, only the new
  // request has to fit.
  if (base + n > kMaxBatchBase) base = 0;
  const uint64_t needed = static_cast<uint64_t>(base + n) * b.stride;
  if (needed > b.capacityBytes) {
    // Never smaller than 64 KiB, so the requests after the first one append.
    const auto grown = static_cast<uint32_t>(
        std::min<uint64_t>(NextPowerOfTwo(std::max<uint64_t>(needed, kStagingMinBytes)), kStagingMaxBytes));
    void* block = MemoryManager::Realloc(b.staging, grown, __FILE__, __LINE__, false);
    if (block == nullptr) {
      // Reported by the allocator; the old block stays for the next request.
      b.type = -1;
      return nullptr;
    }
    b.staging = static_cast<uint8_t*>(block);
    b.capacityBytes = grown;
    b.capacityVerts = std::min(grown / b.stride, most);
  }
  b.count = n;
  // The pointer holds only until the next request, since growing may move the block.
  return b.staging;
}

// The batch stays open, so later vertices overwrite the returned ones: reserving 60 and returning
// 12 leaves 48. Returning more than the batch holds empties it.
void ReturnUnusedVerts(int32_t n) {
  if (n > 0) g_Batch.count = n < g_Batch.count ? g_Batch.count - n : 0;
}

void* AllocVertsAlone(int32_t type, DeviceTexture* texture, int32_t format, int32_t n) {
  FlushBatch();
  g_Batch.noAppend = 1;
  void* at = AllocVerts(type, texture, format, n);
  // Set again because AllocVertsNew clears the mark for lists and quads.
  g_Batch.noAppend = 1;
  return at;
}

// The batch is drawn before the pending render states are applied, because its vertices were
// queued under the old ones. With no batch open, the states are still applied.
void FlushBatch() {
  VertexBatch& b = g_Batch;
  if (b.type < 0) {
    RenderStateManager::Flush();
    return;
  }
  int32_t type = b.type, count = b.count;
  const bool fan = type == kPrimTriangleFan;
  if (fan) {
    type = kPrimTriangleList;
    // A fan of 6 vertices becomes (6 - 2) * 3 = 12 list vertices: 0 1 2, 0 2 3, 0 3 4, 0 4 5.
    // Fewer than 3 draw nothing.
    count = b.count >= 3 ? (b.count - 2) * 3 : 0;
  }
  const uint32_t bytes = b.stride * static_cast<uint32_t>(count);
  D3DVertexBuffer* r = nullptr;
  void* mapped = nullptr;
  if (count > 0 && HasDevice()) {
    r = ChoosePoolBuffer(bytes, b.stride);
    // Discard lets the driver supply fresh storage; no-overwrite promises to leave alone the
    // earlier part of the buffer, which the GPU may still be reading.
    if (r->buffer != 0 &&
        !Failed(Dev()->Map(r->buffer, r->writePosition == 0 ? MapMode::WriteDiscard : MapMode::WriteNoOverwrite,
                           &mapped)) &&
        mapped != nullptr) {
      r->lastFrameUsed = g_BatchFrameNumber;
      uint8_t* to = static_cast<uint8_t*>(mapped) + r->writePosition;
      if (fan) {
        for (int32_t i = 1; i + 1 < b.count; ++i) {
          for (int32_t k : {0, i, i + 1}) {
            memcpy(to, b.staging + static_cast<size_t>(k) * b.stride, b.stride);
            to += b.stride;
          }
        }
      } else {
        memcpy(to, b.staging, bytes);
      }
      Dev()->Unmap(r->buffer);
      const int32_t stage = BaseTextureStage();
      if (stage < 8) RenderStateManager::SetStageTexture(stage, b.texture);
      SetTexture(stage, b.texture);
      DrawBuffer(type, count, r->writePosition, b.format, r->buffer);
    } else {
      // Nothing was written, so the write position below must not advance; the batch is dropped.
      r = nullptr;
    }
  }
  b.count = 0;
  // Uses the expanded count, so a fan takes up its full list size.
  if (r != nullptr) r->writePosition += b.stride * static_cast<uint32_t>(count);
  b.type = -1;
  b.noAppend = 1;
  ++g_Frame.batchesThisFrame;
  RenderStateManager::Flush();
}

// The buffer must already hold the vertices, and the texture must be set beforehand; offset is in
// bytes.
void DrawBuffer(int32_t type, int32_t count, uint32_t offset, int32_t format, Handle buffer) {
  if (!HasDevice()) return;
  const uint32_t stride = GetVertexStride(format);
  if (DrawWithGameShader(type, count, offset, format, buffer, stride)) return;
  // The last argument is true only when fog and alpha test are both off.
  const BuiltinProgram p =
      BuiltinProgramFor(format, g_LightingOn, g_D3DStates.fogEnable == 0 && g_D3DStates.alphaTestEnable == 0);
  if (p.layout == 0) {
    ErrorConsole->Output("Draw failed due to invalid input layout\n");
    return;
  }
  Device* dev = Dev();
  dev->SetVertexBuffer(buffer, stride, offset);
  dev->SetTopology(TopologyFor(type));
  dev->SetInputLayout(p.layout);
  dev->SetShaders(p.vs, p.ps);
  ApplyDirtyStates(true);
  IssueDraw(dev, type, count);
}

void SubmitVertexBuffer(int32_t type, int32_t count, uint32_t offset, int32_t format, DeviceTexture* texture,
                        D3DVertexBuffer* record) {
  if (record == nullptr) return;
  // Keeps drawing order, and must precede the texture calls because the flush sets the batch's own
  // texture.
  FlushBatch();
  const int32_t stage = BaseTextureStage();
  if (stage < 8) RenderStateManager::SetStageTexture(stage, texture);
  SetTexture(stage, texture);
  DrawBuffer(type, count, offset, format, record->buffer);
  ++g_Frame.batchesThisFrame;
}

void DropTextureFromBatch(DeviceTexture* texture) {
  if (texture != nullptr && g_Batch.texture == texture) {
    if (g_Batch.type >= 0) FlushBatch();
    // A flush leaves the texture pointer in the batch, so it is cleared here even when no batch
    // was open.
    g_Batch.texture = nullptr;
  }
}

// Vertices still pending are discarded, not drawn.
void EndFrameBatch() {
  g_Batch.type = -1;
  g_Batch.count = 0;
  ++g_BatchFrameNumber;
}

void FreeBatchPool() {
  for (D3DVertexBuffer* r = s_PoolHead; r != nullptr;) {
    D3DVertexBuffer* next = r->next;
    D3DVertexBuffer::Delete(r);
    r = next;
  }
  s_PoolHead = s_PoolCurrent = nullptr;
  if (s_QuadIndices != 0 && HasDevice()) Dev()->Release(s_QuadIndices);
  // The next quad draw builds the index buffer anew.
  s_QuadIndices = 0;
}

D3DVertexBuffer* BatchPool() { return s_PoolHead; }

}  // namespace Graphics
