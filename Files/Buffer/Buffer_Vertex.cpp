/*
 * Keeps the table of vertex buffer records and does the work behind the vertex builtins: growing
 * storage, storing elements and drawing. A buffer is opened by Begin, which resets its counters,
 * filled by writers that move writePosition and vertexCount on, and closed by End, which makes the
 * format known as dataFormatId; FillFromBuffer reaches the same closed state in one step. Submit
 * copies the CPU vertices into the graphics batch or, once Freeze has moved them to a device
 * buffer and freed the CPU copy, draws from that device buffer.
 */
#include "Files/Buffer/Buffer_Vertex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_ShaderObjects.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureArg.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"

// An owned array of g_VertexBufferCount pointers. The count is the size of the table, empty slots
// included, not the number of live buffers.
VertexBuffer** g_VertexBuffers = nullptr;
int32_t g_VertexBufferCount = 0;

namespace {

constexpr int32_t kFirstTableSize = 32;
// The limits of one block copied into the batch, in bytes and in vertices. They meet at a stride
// of 36 (589824 / 36 = 16384): below it the vertex limit decides, above it the byte limit.
constexpr uint64_t kBatchPieceBytes = 589824;
constexpr int32_t kBatchPieceVerts = 16384;

// Leaves capacity as it is, so a frozen buffer keeps its old size while data is null. Code that
// relies on capacity has to test data as well.
void FreeStorage(VertexBuffer* vb) {
  MemoryManager::Free(vb->data);
  vb->data = nullptr;
}

// The pointer is nulled because Submit takes a frozen buffer with a null gpuCopy as having nothing
// to draw.
void DeleteGpuCopy(VertexBuffer* vb) {
  if (vb->gpuCopy == nullptr) return;
  D3DVertexBuffer::Delete(vb->gpuCopy);
  vb->gpuCopy = nullptr;
}

}  // namespace

// Grows by half plus one stride, so that writing vertex after vertex does not reallocate each
// time. With capacity 32768, position 32760 and stride 24, the end is 32784, so the storage
// becomes 32768 + 16384 + 24 = 49176. The sums are made in 64 bits, so they cannot wrap before
// Resize compares them with the ceiling.
bool VertexBuffer_Reserve(VertexBuffer* vb, uint32_t stride, uint32_t need) {
  const uint64_t end = uint64_t{vb->writePosition} + std::max(stride, need);
  if (vb->data != nullptr && vb->capacity >= end) return true;
  uint64_t grown = vb->capacity;
  if (grown < uint64_t{vb->writePosition} + stride) grown += grown / 2 + stride;
  grown = std::max(grown, end);
  return VertexBuffer_Resize(vb, grown);
}

namespace {

// The fast writers' store: the bytes at the write position, then the
// element and vertex counts move on.
void FastWrite(int32_t slot, const void* bytes, uint32_t size) {
  VertexBuffer* vb = VertexBuffer_Get(slot);
  // A missing, frozen or unopened buffer drops the write without a report; the checked writers are
  // the ones that tell the script.
  if (vb == nullptr || vb->frozen != 0 || vb->buildingFormatId == -1) return;
  const VertexFormat* f = VertexFormat_Get(vb->buildingFormatId);
  if (f == nullptr || !VertexBuffer_Reserve(vb, f->stride, size)) return;
  memcpy(vb->data + vb->writePosition, bytes, size);
  vb->writePosition += size;
  // A vertex counts as complete after elementCount calls, whatever their sizes. With a format of
  // three elements the third call adds one to vertexCount.
  if (++vb->elementsWritten >= vb->elementCount) {
    vb->elementsWritten = 0;
    ++vb->vertexCount;
  }
}

// The texture value as every texture argument is read: an id is used as the
// id and a live page entry gives its page; anything else names no texture.
DeviceTexture* SubmitTexture(RValue* texture, bool* ok) {
  *ok = true;
  // Two results come back: ok tells whether to draw at all, the pointer which texture to use. An
  // id of -1 gives null with ok true, which draws without a texture.
  const TextureArg t = Texture_ReadArg(texture, 0);
  if (t.known && t.id == -1) return nullptr;
  if (!t.known || !GR_Texture_EnsureLoaded(t.id, false, false, false, true)) {
    QVError("vertex_submit: trying to use a texture that does not exist");
    *ok = false;
    return nullptr;
  }
  CTexture* record = GR_Texture_GetForDraw(t.id, false, false, false, true);
  return record != nullptr ? record->gpuObject : nullptr;
}

// Vertices of a list type that one piece may hold: a whole number of primitives.
int32_t PieceVertices(int32_t type, uint32_t stride) {
  // The division needs a stride above 0, which Submit has checked. At stride 24 the byte limit
  // allows 24576 vertices and the vertex limit cuts that to 16384; a triangle list then drops one
  // more to 16383, so that no triangle is split between two pieces.
  int32_t m = static_cast<int32_t>(std::min<uint64_t>(kBatchPieceBytes / stride, kBatchPieceVerts));
  if (type == kPrimLineList) m -= m % 2;
  if (type == kPrimTriangleList) m -= m % 3;
  return m;
}

// When the batch gives no room, these vertices are skipped and the caller goes on.
void CopyToBatch(int32_t type, DeviceTexture* texture, const VertexFormat* f, const uint8_t* from, int32_t n) {
  void* to = Graphics::AllocVerts(type, texture, f->id, n);
  if (to != nullptr) memcpy(to, from, static_cast<size_t>(f->stride) * static_cast<size_t>(n));
}

}  // namespace

VertexBuffer* VertexBuffer_Get(int32_t slot) {
  if (slot < 0 || slot >= g_VertexBufferCount || g_VertexBuffers == nullptr) return nullptr;
  return g_VertexBuffers[slot];
}

int32_t VertexBuffer_Create(uint64_t size) {
  if (size > kVertexBufferMaxBytes) return -1;
  if (g_VertexBufferCount > 0 && g_VertexBuffers == nullptr) {
    QVError("g_VertexBufferCount set without g_VertexBuffers\n");
    g_VertexBufferCount = 0;
  }
  int32_t slot = -1;
  // The lowest empty slot is taken first, so the index of a deleted buffer is soon given to a new
  // one.
  for (int32_t i = 0; i < g_VertexBufferCount && slot < 0; ++i)
    if (g_VertexBuffers[i] == nullptr) slot = i;
  if (slot < 0) {
    // Stops the doubling while the count still fits an int32_t.
    if (g_VertexBufferCount >= (1 << 29)) return -1;
    const int32_t grown = g_VertexBufferCount == 0 ? kFirstTableSize : g_VertexBufferCount * 2;
    g_VertexBuffers = static_cast<VertexBuffer**>(MemoryManager::Realloc(
        g_VertexBuffers, sizeof(VertexBuffer*) * static_cast<size_t>(grown), __FILE__, __LINE__, false));
    for (int32_t i = g_VertexBufferCount; i < grown; ++i) g_VertexBuffers[i] = nullptr;
    // The old count is the index of the first slot just added. Records are allocated one by one,
    // so moving the table leaves VertexBuffer pointers valid.
    slot = g_VertexBufferCount;
    g_VertexBufferCount = grown;
  }
  auto* vb = static_cast<VertexBuffer*>(MemoryManager::Alloc(sizeof(VertexBuffer), __FILE__, __LINE__, true));
  vb->data = size > 0 ? static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true)) : nullptr;
  vb->capacity = vb->data != nullptr ? static_cast<uint32_t>(size) : 0;
  vb->buildingFormatId = -1;
  vb->dataFormatId = -1;
  g_VertexBuffers[slot] = vb;
  return slot;
}

// The slot is emptied last, after the storage, the device copy and the record are gone. The table
// does not shrink here.
bool VertexBuffer_Delete(int32_t slot) {
  VertexBuffer* vb = VertexBuffer_Get(slot);
  if (vb == nullptr) return false;
  FreeStorage(vb);
  DeleteGpuCopy(vb);
  MemoryManager::Free(vb);
  g_VertexBuffers[slot] = nullptr;
  return true;
}

bool VertexBuffer_Resize(VertexBuffer* vb, uint64_t bytes) {
  if (bytes > kVertexBufferMaxBytes) return false;
  // Equal sizes need no work only if the storage is there: a frozen buffer still has its capacity
  // but no data.
  if (bytes == vb->capacity && (vb->data != nullptr || bytes == 0)) return true;
  if (bytes == 0) {
    FreeStorage(vb);
    vb->capacity = 0;
    return true;
  }
  // Without data nothing is kept, so the whole new block gets zeroed. When the reallocation fails,
  // the record still has its old data and capacity.
  const uint32_t kept = vb->data != nullptr ? vb->capacity : 0;
  auto* grown = static_cast<uint8_t*>(MemoryManager::Realloc(vb->data, bytes, __FILE__, __LINE__, false));
  if (grown == nullptr) return false;
  if (bytes > kept) memset(grown + kept, 0, bytes - kept);
  vb->data = grown;
  vb->capacity = static_cast<uint32_t>(bytes);
  return true;
}

// Guards readers against a vertexCount that is larger than the storage: a capacity of 100 at
// stride 24 gives at most 4 vertices. A frozen buffer gives 0, since its data is gone.
int32_t VertexBuffer_StoredVertices(const VertexBuffer* vb, uint32_t stride) {
  if (vb->data == nullptr || stride == 0) return 0;
  return static_cast<int32_t>(std::min<int64_t>(vb->vertexCount, vb->capacity / stride));
}

// Callers must turn away a buffer that is already frozen: with data null the count would drop to
// 0, and the pointer to the first device copy would be overwritten.
int32_t VertexBuffer_Freeze(VertexBuffer* vb) {
  // The device copy holds only vertices that lie inside the CPU copy.
  if (const VertexFormat* f = VertexFormat_Get(vb->dataFormatId))
    vb->vertexCount = VertexBuffer_StoredVertices(vb, f->stride);
  auto* gpu = static_cast<D3DVertexBuffer*>(MemoryManager::Alloc(sizeof(D3DVertexBuffer), __FILE__, __LINE__, true));
  vb->gpuCopy = gpu;
  D3DVertexBuffer::Init(gpu, vb->dataFormatId, vb->vertexCount, 0);
  // The copy length is the smallest of the bytes written, the device buffer's size and the CPU
  // storage, so neither side is overrun.
  if (gpu->buffer != 0 && vb->data != nullptr)
    D3DVertexBuffer::Update(gpu, vb->data, std::min(vb->writePosition, std::min(gpu->size, vb->capacity)));
  vb->frozen = 1;
  FreeStorage(vb);
  return 0;
}

void VertexBuffer_Submit(int32_t slot, int32_t type, RValue* texture, int32_t first, int32_t count) {
  if (slot < 0 || slot >= g_VertexBufferCount) {
    QVError("Vertex Submit being passed an invalid buffer index");
    return;
  }
  VertexBuffer* vb = VertexBuffer_Get(slot);
  if (vb == nullptr || first < 0) return;
  // A negative count means all vertices from first on, and the range is then clipped. With 10
  // vertices, first 8 and count 5 leave 2 to draw.
  int64_t n = count < 0 ? vb->vertexCount : count;
  if (first + n > vb->vertexCount) n = int64_t{vb->vertexCount} - first;
  if (n <= 0) return;
  bool ok = false;
  DeviceTexture* device = SubmitTexture(texture, &ok);
  if (!ok) return;
  const VertexFormat* f = VertexFormat_Get(vb->dataFormatId);
  if (f == nullptr) {
    QVError("vertex_submit: vertex format invalid");
    return;
  }
  if (f->stride == 0) return;
  // A triangle fan is not drawn from the device buffer. For a frozen buffer it goes on to the CPU
  // path, where StoredVertices is 0 and nothing is drawn.
  if (vb->frozen != 0 && type != kPrimTriangleFan) {
    if (vb->gpuCopy == nullptr) return;
    // What is already batched has to be drawn before this direct draw, or the drawing order would
    // change.
    Graphics::Flush();
    Graphics::SubmitVertexBuffer(type, static_cast<int32_t>(n), f->stride * static_cast<uint32_t>(first), f->id, device,
                                 vb->gpuCopy);
    return;
  }
  // Without a shader both bits of the mask 6 must be set in the format's usageMask; with a shader
  // any usages are accepted.
  if (g_CurrentShaderView.shader == nullptr && (f->usageMask & 6) != 6) {
    QVError(
        "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and "
        "colour)");
    return;
  }
  // Only the vertices that lie inside the CPU copy are read.
  n = std::min<int64_t>(n, int64_t{VertexBuffer_StoredVertices(vb, f->stride)} - first);
  if (n <= 0) return;
  const uint8_t* from = vb->data + static_cast<size_t>(f->stride) * static_cast<size_t>(first);
  // Below both limits a primitive of any type goes out as one block, which is why strips and fans
  // work here and are refused further down.
  if (uint64_t{f->stride} * static_cast<uint64_t>(n) < kBatchPieceBytes && n < kBatchPieceVerts) {
    CopyToBatch(type, device, f, from, static_cast<int32_t>(n));
    return;
  }
  if (type != kPrimPointList && type != kPrimLineList && type != kPrimTriangleList) {
    ErrorConsole->Output("vertex_submit()::size exceeds maximum allowable size\n");
    return;
  }
  // Lists can be cut between primitives. A triangle list of 40000 vertices at stride 24 goes out
  // as 16383, 16383 and 7234.
  const int32_t m = PieceVertices(type, f->stride);
  while (n > 0 && m > 0) {
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(n, m));
    CopyToBatch(type, device, f, from, piece);
    from += static_cast<size_t>(f->stride) * static_cast<size_t>(piece);
    n -= piece;
  }
}

void VertexBuffer_FillFromBuffer(VertexBuffer* vb, IBuffer* source, const VertexFormat* format, int32_t offset,
                                 int32_t count) {
  const uint32_t stride = format->stride;
  int64_t bytes;
  // The whole-buffer case takes the bytes in use, while the ranged case below measures against the
  // source's full size. In both the storage is resized to the bytes asked for.
  if (offset == 0 && count < 0) {
    bytes = std::max(source->usedSize, 0);
    if (VertexBuffer_Resize(vb, static_cast<uint64_t>(bytes)) && bytes > 0 && source->data != nullptr)
      memcpy(vb->data, source->data, static_cast<size_t>(bytes));
    vb->vertexCount = stride > 0 ? static_cast<int32_t>(bytes / stride) : 0;
  } else {
    // A negative count asks for nothing.
    bytes = count > 0 ? int64_t{stride} * count : 0;
    if (!VertexBuffer_Resize(vb, static_cast<uint64_t>(bytes))) bytes = 0;
    const int64_t size = source->size;
    if (vb->data != nullptr && source->data != nullptr && bytes > 0 && size > 0) {
      if (source->type == BUFFER_WRAP) {
        // Brings the offset into 0 to size - 1, negative ones too: -3 in a source of 10 bytes
        // starts at 7. A request for 24 bytes is then copied in runs of 3, 10, 10 and 1.
        int64_t at = ((offset % size) + size) % size;
        for (int64_t done = 0; done < bytes;) {
          const int64_t run = std::min(bytes - done, size - at);
          memcpy(vb->data + done, source->data + at, static_cast<size_t>(run));
          done += run;
          at = 0;
        }
      } else {
        // Other buffer types do not repeat: the start is clamped into the source and the copy ends
        // with it, though vertexCount is still the count asked for.
        const int64_t at = std::clamp<int64_t>(offset, 0, size - 1);
        memcpy(vb->data, source->data + at, static_cast<size_t>(std::min(bytes, size - at)));
      }
    }
    vb->vertexCount = bytes > 0 ? count : 0;
  }
  // From here on the buffer looks as if it had been written and ended, so it can be submitted or
  // frozen without Begin and End.
  vb->writePosition = static_cast<uint32_t>(std::min<int64_t>(bytes, vb->capacity));
  vb->dataFormatId = format->id;
  vb->elementCount = static_cast<uint32_t>(format->elementCount);
  vb->buildingFormatId = -1;
  vb->buildingFormat = nullptr;
  vb->writtenMask = 0;
  vb->elementsWritten = 0;
}

// A frozen buffer has no CPU copy to rebuild from, so after this its record stays and Submit draws
// nothing for it.
void VertexBuffer_ReleaseAllGPUCopies() {
  for (int32_t i = 0; i < g_VertexBufferCount && g_VertexBuffers != nullptr; ++i)
    if (g_VertexBuffers[i] != nullptr) DeleteGpuCopy(g_VertexBuffers[i]);
}

// With the count back at 0, the next Create starts a new table of 32 slots.
void VertexBuffer_FreeAll() {
  for (int32_t i = 0; i < g_VertexBufferCount && g_VertexBuffers != nullptr; ++i) VertexBuffer_Delete(i);
  MemoryManager::Free(g_VertexBuffers);
  g_VertexBuffers = nullptr;
  g_VertexBufferCount = 0;
}

void VertexBuffer_Begin(int32_t slot, int32_t formatId) {
  VertexBuffer* vb = VertexBuffer_Get(slot);
  if (vb == nullptr || vb->frozen != 0) {
    QVError("Illegal vertex buffer specified");
    return;
  }
  VertexFormat* f = VertexFormat_Get(formatId);
  if (f == nullptr) {
    QVError("Illegal vertex format specified");
    return;
  }
  // Starting again discards the earlier vertices but keeps the storage, so refilling a buffer each
  // frame need not reallocate. dataFormatId stays as it was until End.
  vb->writtenMask = 0;
  vb->writePosition = 0;
  vb->vertexCount = 0;
  vb->elementsWritten = 0;
  vb->buildingFormatId = f->id;
  vb->buildingFormat = f;
  vb->elementCount = static_cast<uint32_t>(f->elementCount);
}

void VertexBuffer_End(int32_t slot) {
  VertexBuffer* vb = VertexBuffer_Get(slot);
  if (vb == nullptr || vb->frozen != 0) {
    QVError("Illegal vertex buffer specified.");
    return;
  }
  // The checked writers set a bit for each element and clear the mask when the vertex is complete,
  // so a mask other than 0 here means a vertex they left half written.
  if (vb->writtenMask != 0) {
    QVError("Must finish writing vertex before end.");
    return;
  }
  vb->dataFormatId = vb->buildingFormatId;
  vb->buildingFormatId = -1;
  vb->buildingFormat = nullptr;
  vb->writtenMask = 0;
}

void VertexBuffer_Position(int32_t slot, float x, float y) {
  const float v[2] = {x, y};
  FastWrite(slot, v, sizeof v);
}
void VertexBuffer_Position3d(int32_t slot, float x, float y, float z) {
  const float v[3] = {x, y, z};
  FastWrite(slot, v, sizeof v);
}
// The fast store looks at neither usage nor type, so a normal is written just like any three
// floats, and a texcoord like any two.
void VertexBuffer_Normal(int32_t slot, float x, float y, float z) { VertexBuffer_Position3d(slot, x, y, z); }
void VertexBuffer_Texcoord(int32_t slot, float u, float v) { VertexBuffer_Position(slot, u, v); }
void VertexBuffer_Colour(int32_t slot, uint32_t colour, float alpha) {
  const uint32_t word = VertexBuffer_ColourWord(colour, alpha);
  FastWrite(slot, &word, 4);
}
void VertexBuffer_Argb(int32_t slot, uint32_t argb) { FastWrite(slot, &argb, 4); }
void VertexBuffer_Floats(int32_t slot, const float* values, int32_t count) {
  // Other counts are ignored, which bounds what is read from values.
  if (count >= 1 && count <= 4) FastWrite(slot, values, 4 * static_cast<uint32_t>(count));
}
void VertexBuffer_UByte4(int32_t slot, const uint32_t* values) {
  const uint8_t b[4] = {static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                        static_cast<uint8_t>(values[2]), static_cast<uint8_t>(values[3])};
  FastWrite(slot, b, 4);
}

// Alpha is limited before the cast, because converting a float outside the range of the integer
// type is undefined. An alpha of 0.5 gives 127.5, cut to 127, so the colour 0x0000FF becomes
// 0x7F0000FF.
uint32_t VertexBuffer_ColourWord(uint32_t colour, float alpha) {
  const float scaled = alpha * 255.0f;
  uint32_t a = 0;
  if (scaled > 255.0f) a = 255;
  else if (scaled >= 0.0f) a = static_cast<uint32_t>(scaled);  // NaN stays 0
  return (colour & 0xFFFFFF) | a << 24;
}

// The data pointer handed out is the record's own: any resize, freeze or delete of the buffer
// makes it stale. For a frozen buffer it is null while the count still tells its vertices.
bool VertexBuffer_BufferInfo(int32_t slot, BufferVertexInfo* out) {
  const VertexBuffer* vb = VertexBuffer_Get(slot);
  if (vb == nullptr) return false;
  const VertexFormat* f = VertexFormat_Get(vb->dataFormatId);
  // A copy never reads past the CPU copy's bytes.
  const int32_t count = vb->frozen != 0 ? vb->vertexCount
                        : f != nullptr  ? VertexBuffer_StoredVertices(vb, f->stride)
                                        : vb->vertexCount;
  *out = {vb->data, count, vb->frozen != 0, vb->dataFormatId};
  return true;
}

int32_t VertexBuffer_FormatSize(int32_t formatId) {
  const VertexFormat* f = VertexFormat_Get(formatId);
  return f != nullptr ? static_cast<int32_t>(f->stride) : -1;
}
