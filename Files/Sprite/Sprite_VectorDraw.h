#pragma once
// Drawing of vector shapes and sprite frames. Matrices are 16 floats read
// as four rows; a point (x, y) maps to (x m0 + y m4 + m12, x m1 + y m5 +
// m13), and in a product A x B, A applies first. Colours hold red in the
// low byte. Main thread only.
#include <cstddef>
#include <cstdint>

class CSprite;
struct DeviceTexture;
struct VectorShape;
struct SWFItem;

// A colour transform with the draw colour folded into its multipliers.
struct VectorColourTransform {
  VectorColourTransform(uint32_t drawColour, const int32_t* mul, const int32_t* add);
  // A vertex colour through the transform, each lane clamped to 0..255.
  uint32_t Apply(uint32_t colour) const;
  // The colour of vertices that take theirs from a texture.
  uint32_t Flat() const;
  uint32_t effMul[4];
  int32_t add[4];
};

// Draws a shape: from a cached buffer when the cache is on and the shape has
// no textured fill, else straight into the batch. `textured` draws every
// vertex textured at the fixed (u, v) of `texture` (a shader is current).
// The triangles drawn. Leaves the repeat state of sampler stage 0 changed.
int32_t VectorShape_Draw(CSprite* sprite, VectorShape* shape, const float* matrix, bool aa, bool textured,
                         const float* gradientBase, uint32_t colour, const int32_t* mul, const int32_t* add,
                         DeviceTexture* texture, float aaScale, float u, float v);
int32_t VectorShape_DrawImmediate(const CSprite* sprite, const VectorShape* shape, const float* matrix, bool aa,
                                  bool textured, const float* gradientBase, uint32_t colour, const int32_t* mul,
                                  const int32_t* add, DeviceTexture* texture, float aaScale, float u, float v);
// The vertices of a shape without textured fills in shape space, at the
// current draw depth, into a block of exactly the shape's vertex bytes;
// false when they do not fill it.
bool VectorShape_BakeVertices(const VectorShape* shape, bool aa, bool textured, const VectorColourTransform& ct,
                              float aaScale, float u, float v, uint8_t* block, size_t bytes);

// Sprite frames (Sprite_VectorFrame.cpp): kind-1 and kind-3 frames at a
// position, scale and angle in degrees; alpha 0..1.
void VectorSprite_DrawSWFFrame(CSprite* sprite, int32_t frame, uint32_t colour, float xOrigin, float yOrigin, float x,
                               float y, float xscale, float yscale, float angle, float alpha);
void VectorSprite_DrawVectorFrame(CSprite* sprite, int32_t frame, uint32_t colour, float xOrigin, float yOrigin,
                                  float x, float y, float xscale, float yscale, float angle, float alpha);
// Either of the two by the sprite's kind; the frame wraps.
void VectorSprite_DrawFrame(CSprite* sprite, int32_t frame, uint32_t colour, float xOrigin, float yOrigin, float x,
                            float y, float xscale, float yscale, float angle, float alpha);
// Tiles of a frame over an area (tileX, tileY: the tiled directions).
void VectorSprite_DrawTiledSWF(CSprite* sprite, int32_t frame, bool tileX, bool tileY, uint32_t colour, float x,
                               float y, float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                               float areaHeight, float alpha);
void VectorSprite_DrawTiledVector(CSprite* sprite, int32_t frame, bool tileX, bool tileY, uint32_t colour, float x,
                                  float y, float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                                  float areaHeight, float alpha);
// One dictionary item by itself; 0 for an item that is no shape.
int32_t VectorSprite_DrawShapeItem(CSprite* sprite, const SWFItem* item, const float* matrix, bool aa, bool textured,
                                   const float* gradientBase, uint32_t colour, const int32_t* mul, const int32_t* add,
                                   DeviceTexture* texture, float aaScale, float u, float v);

// One shape with a caller's matrix and gradient base, the identity colour
// transform and the vector anti-aliasing level; no state is saved.
int32_t VectorSprite_DrawShape(CSprite* sprite, VectorShape* shape, const float* matrix, const float* gradientBase,
                               uint32_t colour, bool aa);
// Whether a point lies in a fill triangle of the shape item with the
// character id, placed by position, angle and scale (twips to pixels).
bool VectorSprite_HitTestShape(const CSprite* sprite, int32_t id, float x, float y, float angle, float xs, float ys,
                               float px, float py);
// One shape item by character id, with clip masks kept between calls: id
// -1 saves the stencil states, -2 erases every recorded mask and puts them
// back.
void VectorSprite_DrawSWFCharacter(CSprite* sprite, int32_t id, int32_t depth, int32_t clipDepth, uint32_t colour,
                                   uint32_t additive, float x, float y, float xs, float ys, float angle, float alpha);

// The most tiles one tiled draw makes in each direction.
constexpr int32_t kVectorTileMax = 4096;
// The most masks in effect at once in one frame draw.
constexpr int32_t kVectorMaskStackMax = 64;
