#pragma once
// Script vertex buffers: vertices laid out by a vertex format, written
// element by element, drawn through the batch or, once frozen, from their
// own device buffer. The table holds one record per slot (null: empty).
// Main thread only.
#include <cstdint>

#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Buffer/IBuffer.h"

struct D3DVertexBuffer;
struct VertexFormat;
class IBuffer;

struct VertexBuffer {
  uint8_t* data;  // null once frozen, or for size 0
  uint32_t capacity;
  uint32_t writePosition;
  uint32_t elementsWritten;  // fast writers
  uint32_t elementCount;
  uint32_t writtenMask;  // checked writers
  int32_t vertexCount;
  uint8_t frozen;
  int32_t buildingFormatId;  // -1 while closed
  int32_t dataFormatId;  // -1 until ended or filled
  VertexFormat* buildingFormat;
  D3DVertexBuffer* gpuCopy;
};

extern VertexBuffer** g_VertexBuffers;
extern int32_t g_VertexBufferCount;

// Largest storage a vertex buffer may have (the buffer ceiling); larger
// requests are refused.
constexpr uint64_t kVertexBufferMaxBytes = kBufferMaxSize;

// The record of a slot, or null for a slot out of range or empty.
VertexBuffer* VertexBuffer_Get(int32_t slot);
// The slot of a new buffer of size bytes; -1 when none could be made.
int32_t VertexBuffer_Create(uint64_t size);
bool VertexBuffer_Delete(int32_t slot);
int32_t VertexBuffer_Freeze(VertexBuffer* vb);
// Storage of exactly bytes, contents kept, new bytes zero; false when refused.
bool VertexBuffer_Resize(VertexBuffer* vb, uint64_t bytes);
// The growth rule for one vertex of stride bytes, widened so that a write of
// need bytes at the write position lands inside the storage; false when refused.
bool VertexBuffer_Reserve(VertexBuffer* vb, uint32_t stride, uint32_t need);
// Whole vertices of the format that lie inside the CPU copy.
int32_t VertexBuffer_StoredVertices(const VertexBuffer* vb, uint32_t stride);
void VertexBuffer_Submit(int32_t slot, int32_t type, RValue* texture, int32_t first, int32_t count);
void VertexBuffer_FillFromBuffer(VertexBuffer* vb, IBuffer* source, const VertexFormat* format, int32_t offset,
                                 int32_t count);
void VertexBuffer_ReleaseAllGPUCopies();
// Game shutdown and tests: every buffer deleted, the table emptied.
void VertexBuffer_FreeAll();
// Installs the checked (true) or the fast handlers of the swappable builtins.
void VertexBuffer_SetReleaseMode(bool checked);

// Direct entry points by slot with native values: begin and end check as
// the builtins do; the writers are the fast writers.
void VertexBuffer_Begin(int32_t slot, int32_t formatId);
void VertexBuffer_End(int32_t slot);
void VertexBuffer_Position(int32_t slot, float x, float y);
void VertexBuffer_Position3d(int32_t slot, float x, float y, float z);
void VertexBuffer_Normal(int32_t slot, float x, float y, float z);
void VertexBuffer_Texcoord(int32_t slot, float u, float v);
void VertexBuffer_Colour(int32_t slot, uint32_t colour, float alpha);
void VertexBuffer_Argb(int32_t slot, uint32_t argb);
void VertexBuffer_Floats(int32_t slot, const float* values, int32_t count);
void VertexBuffer_UByte4(int32_t slot, const uint32_t* values);

// The colour word of vertex_colour: the colour's low 24 bits, alpha in the top byte.
uint32_t VertexBuffer_ColourWord(uint32_t colour, float alpha);

// What the buffer builtins read of vertex buffers.
bool VertexBuffer_BufferInfo(int32_t slot, BufferVertexInfo* out);
int32_t VertexBuffer_FormatSize(int32_t formatId);

void VertexBuffer_RegisterFunctions();
