#pragma once
// Vertex formats that scripts build element by element: the store of ended
// formats by id (bit 24 set), the one format under construction, and what
// the draw path asks of a format (stride, usages, input elements).
// Main thread only.
#include <cstdint>

#include "Files/Graphics/Graphics_ShaderObjects.h"

// Element types.
constexpr int32_t kVertexTypeFloat1 = 1;
constexpr int32_t kVertexTypeFloat2 = 2;
constexpr int32_t kVertexTypeFloat3 = 3;
constexpr int32_t kVertexTypeFloat4 = 4;
constexpr int32_t kVertexTypeColour = 5;
constexpr int32_t kVertexTypeUByte4 = 6;

// Usages.
constexpr int32_t kVertexUsagePosition = 1;
constexpr int32_t kVertexUsageColour = 2;
constexpr int32_t kVertexUsageNormal = 3;
constexpr int32_t kVertexUsageTexcoord = 4;

struct VertexElement {
  uint32_t offset;
  int32_t type;
  int32_t usage;
  uint32_t bit;
};

struct VertexFormat {
  int32_t id;
  int32_t elementCount;
  int32_t elementCapacity;
  VertexElement* elements;
  VertexFormatElement* inputElements;  // one per element once ended
  uint32_t elementMask;
  uint32_t stride;
  uint32_t usageMask;
};

// Bytes of an element type; 0 for an unknown type.
uint32_t VertexFormat_TypeSize(int32_t type);

VertexFormat* VertexFormat_Get(int32_t id);
// The format under construction, null when none.
VertexFormat* VertexFormat_Building();
void VertexFormat_AddElement(int32_t type, int32_t usage);
void VertexFormat_BuildInputElements();
void VertexFormat_FreeInputElements(VertexFormat* format);
void VertexFormat_Free(VertexFormat* format);
void VertexFormat_FreeAll();
// FreeAll, and the format under construction and its element bit forgotten.
void VertexFormat_FreeAllAndBuilding();
// Test support: an empty store and the serial back at 0, as at start-up.
void VertexFormat_ResetState();

// Reverses the byte order of every 4-byte component of count vertices from
// offset. size >= 0 bounds the span (wrap: positions wrap round modulo
// size); a negative size is unbounded, and with wrap does nothing.
void VertexFormat_SwapBytes(const VertexFormat* format, uint8_t* data, int32_t count, int32_t offset, int32_t size,
                            bool wrap);

void VertexFormat_RegisterFunctions();
