#pragma once
// Vector sprite records: the dictionary and timeline of a type-1 sprite, the
// shapes of a type-3 sprite, and the readers of their serialised blocks.
// Shapes arrive tessellated; the readers check every count, length and index
// against the block and the arrays before anything is kept. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CSprite;
struct CTexture;
struct VectorCacheOwnerMap;

struct VectorGradientStop {
  uint32_t ratio = 0;  // 0..255
  uint32_t colour = 0;
};

struct VectorFillStyle {
  explicit VectorFillStyle(uint32_t t) : type(t) {}
  virtual ~VectorFillStyle() = default;
  uint32_t type;  // 1 solid, 2 gradient, 3 bitmap
};

struct VectorSolidFill : VectorFillStyle {
  VectorSolidFill() : VectorFillStyle(1) {}
  uint32_t colour = 0;
};

struct VectorGradientFill : VectorFillStyle {
  VectorGradientFill() : VectorFillStyle(2) {}
  ~VectorGradientFill() override;
  uint32_t kind = 0;  // 0 linear, 1 radial
  int32_t texturePageIndex = -1;
  float matrix[16] = {};
  int32_t stopCount = 0;
  std::vector<VectorGradientStop> stops;
  int32_t textureId = -1;  // the ramp, owned
  CTexture* texture = nullptr;
};

struct VectorBitmapFill : VectorFillStyle {
  VectorBitmapFill() : VectorFillStyle(3) {}
  uint32_t kind = 0;  // 0 and 2 repeat, 1 and 3 clamp
  uint32_t bitmapId = 0;
  int32_t bitmapItemIndex = -1;
  float matrix[16] = {};
};

struct VectorSubshape {
  std::vector<float> vertices;  // x, y pairs
  std::vector<uint32_t> vertexColours;
  std::vector<uint16_t> edges;  // pairs
  std::vector<uint16_t> fillTriangles;  // triples into vertices
  std::vector<float> lineVertices;
  std::vector<uint16_t> lineTriangles;  // triples into lineVertices
  std::vector<uint16_t> fillAAEdges;  // pairs into vertices
  std::vector<float> fillAAVectors;  // one pair per fill vertex
  std::vector<uint16_t> lineAAEdges;
  std::vector<float> lineAAVectors;
  uint32_t word0 = 0;
  int32_t fillStyleIndex = -1;  // negative: no fill
  int32_t lineStyleIndex = -1;  // negative: no line
  uint32_t fillVertexCount = 0, vertexColourCount = 0, edgeCount = 0, fillTriangleCount = 0;
  uint32_t lineVertexCount = 0, lineTriangleCount = 0;
  uint32_t fillAAEdgeCount = 0, fillAAVectorCount = 0, lineAAEdgeCount = 0, lineAAVectorCount = 0;
};

struct VectorStyleGroup {
  std::vector<VectorSubshape> subshapes;
  std::vector<std::unique_ptr<VectorFillStyle>> fillStyles;  // null for an unknown type
  std::vector<uint32_t> lineColours;
  uint32_t subshapeCount = 0, fillStyleCount = 0, lineStyleCount = 0;
};

struct VectorShape {
  VectorShape() = default;
  VectorShape(const VectorShape&) = delete;
  VectorShape& operator=(const VectorShape&) = delete;
  ~VectorShape();
  std::vector<VectorStyleGroup> groups;
  float bounds[4] = {};  // xmin, xmax, ymin, ymax
  uint32_t groupCount = 0;
  uint32_t vertexCount = 0, aaVertexCount = 0;
  bool hasTexturedFill = false;
  VectorCacheOwnerMap* cacheOwners = nullptr;
};

struct SWFItem {
  SWFItem(uint32_t t, uint32_t i) : type(t), id(i) {}
  virtual ~SWFItem() = default;
  uint32_t type;  // 1 shape, 2 bitmap, 0 anything else
  uint32_t id;
};

struct SWFShapeItem : SWFItem {
  explicit SWFShapeItem(uint32_t i) : SWFItem(1, i) {}
  VectorShape shape;
};

struct SWFBitmapItem : SWFItem {
  explicit SWFBitmapItem(uint32_t i) : SWFItem(2, i) {}
  ~SWFBitmapItem() override;
  int32_t textureId = -1;  // owned
  CTexture* texture = nullptr;
  int32_t texturePageIndex = -1;
  uint32_t width = 0, height = 0;
};

struct SWFFrameObject {
  uint32_t word0 = 0;  // drawn only when not 0
  int32_t itemIndex = 0;
  int32_t depth = 0;
  int32_t clipDepth = 0;  // above 0: a mask over the following depths up to it
  int32_t colourMul[4] = {256, 256, 256, 256};  // red, green, blue, alpha
  int32_t colourAdd[4] = {0, 0, 0, 0};
  float bounds[4] = {};
  float matrix[16] = {};
};

struct SWFFrame {
  std::vector<SWFFrameObject> objects;
  float bounds[4] = {};
  int32_t objectCount = 0;
};

struct SWFTimeline {
  std::vector<SWFFrame> frames;
  uint32_t timelineWord = 0;
  float bounds[4] = {};  // the stage in pixels
  int32_t frameCount = 0;
};

// Ceilings on what a block may make the reader build: mask sides and the
// bytes of all masks of one sprite.
constexpr int64_t kVectorMaskMaxSide = 16384;
constexpr int64_t kVectorMaskMaxBytes = int64_t{64} << 20;

// Checks a block as the readers would take it, building nothing: the
// package check calls it for the vector data of every sprite record, with
// the record's mask box (left, top, right, bottom) and collision kind.
bool VectorBlock_CheckSWF(const uint8_t* data, size_t size, const float* bbox, int32_t collisionKind);
bool VectorBlock_CheckSVG(const uint8_t* data, size_t size, int32_t version, const float* bbox,
                          int32_t collisionKind);

// The ".qvs" file for the sprite-adding builtins: found in the save area,
// else the read area, read whole and decoded. False (sprite unchanged, one
// console line for a broken file) when it cannot be had.
bool Sprite_LoadVectorFile(CSprite* sprite, const char* fileName, int32_t xOrigin, int32_t yOrigin);

// The colour of a gradient at a position (clamped to 0..255).
uint32_t VectorGradient_ColourAt(const VectorGradientFill* gradient, int32_t position);
// The ramp texture of a kind-0 or kind-1 gradient.
void VectorGradient_CreateTexture(VectorGradientFill* gradient);
// Decodes a bitmap item's bytes in one of the ten storage formats into its
// texture; the item is left without one when they do not decode.
void SWFBitmap_CreateTexture(SWFBitmapItem* item, uint32_t format, uint32_t width, uint32_t height,
                             const uint8_t* const strings[3], const uint32_t lengths[3], const uint8_t* jpegTables,
                             uint32_t jpegTablesLength);

// The vertex counts and the textured-fill flag of a freshly read shape.
bool VectorShape_ComputeCounts(VectorShape* shape);
