#pragma once
// One image as one quad (two triangles of the 24-byte format) in the vertex
// batch: whole textures by id, and texture-page entries with their crop
// offsets. Angles are radians, colours 24-bit, alpha 0..1. Main thread only.
#include <cstdint>

#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Texture.h"

extern float GR_Depth;  // the z of two-dimensional drawing
extern bool g_CornerIdEnabled;  // shader_enable_corner_id

// {degrees, radians, cos, -sin, sin, cos}, the radians with single-precision pi.
struct RotationMatrix {
  double degrees, radians, m[4];
};
void GR_RotationMatrix(RotationMatrix* out, double degrees);

// The four corner colours of a one-colour quad.
void GR_Draw_GetQuadColours(uint32_t colour, float alpha, uint32_t out[4]);

bool GR_DrawQuad(DeviceTexture* texture, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x1, float y1,
                 float x2, float y2, float x3, float y3, float x4, float y4, float uL, float vT, float uR, float vB);
bool GR_Texture_Draw(int32_t id, float x, float y);
bool GR_TPE_Draw(TexturePageEntry* entry, float x, float y);
bool GR_Texture_DrawExt(int32_t id, uint32_t colour, float xo, float yo, float x, float y, float xs, float ys, float a,
                        float alpha);
bool GR_TPE_DrawExt(TexturePageEntry* entry, uint32_t colour, float xo, float yo, float x, float y, float xs, float ys,
                    float a, float alpha);
// GR_TPE_DrawExt without its shorter way for unturned, untagged quads; the
// same vertices.
bool GR_TPE_DrawExtFull(TexturePageEntry* entry, uint32_t colour, float xo, float yo, float x, float y, float xs,
                        float ys, float a, float alpha);
bool GR_Texture_DrawPart(int32_t id, uint32_t colour, float left, float top, float w, float h, float x, float y,
                         float xs, float ys, float a, float alpha);
bool GR_TPE_DrawPart(TexturePageEntry* entry, uint32_t colour, float left, float top, float w, float h, float x,
                     float y, float xs, float ys, float a, float alpha);
bool GR_Texture_DrawGeneral(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                            float w, float h, float x, float y, float xs, float ys, float a, float alpha);
bool GR_TPE_DrawGeneral(TexturePageEntry* entry, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left,
                        float top, float w, float h, float x, float y, float xs, float ys, float a, float alpha);
bool GR_Texture_DrawStretched(int32_t id, uint32_t colour, float x, float y, float w, float h, float alpha);
bool GR_TPE_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                    float y4, float alpha);
// One tiled draw makes at most this many tiles: four times a full-HD view of
// two-pixel tiles; a drawn path at most this many vertices. A draw asking for
// more is skipped, the first such draw of each kind reported.
constexpr double kMaxTiledQuads = 1 << 20;
constexpr double kMaxPathVertices = 1 << 20;
bool GR_TiledCountFits(double columns, double rows);
bool GR_PathVerticesFit(double vertices);

// Quads written as triangle lists into batch reservations of at most
// Graphics::kQuadsPerReservation quads, so a run of tiles is one batch.
// Reserved vertices left unwritten are given back at the end.
class GR_QuadRun {
 public:
  GR_QuadRun(DeviceTexture* texture, int64_t quads) : texture_(texture), remaining_(quads) {}
  ~GR_QuadRun();
  GR_QuadRun(const GR_QuadRun&) = delete;
  GR_QuadRun& operator=(const GR_QuadRun&) = delete;
  // Corners top-left, top-right, bottom-right, bottom-left; false when the
  // batch refused the room (nothing more is written).
  bool Add(const VertexTextured& tl, const VertexTextured& tr, const VertexTextured& br, const VertexTextured& bl);

 private:
  DeviceTexture* texture_;
  int64_t remaining_;
  VertexTextured* at_ = nullptr;
  int32_t room_ = 0;
};

// Why a tiled draw drew nothing.
enum class TiledRefusal { kNone, kNoTexture, kNoTileSize, kTooManyTiles, kNoRoom };
// Repeats the entry over the current view's bounds (no camera turns the view yet).
bool GR_TPE_DrawTiled(TexturePageEntry* entry, bool htile, bool vtile, uint32_t colour, float xo, float yo, float x,
                      float y, float xs, float ys, float alpha, TiledRefusal* why = nullptr);
bool GR_Texture_DrawTiled(int32_t id, bool htile, bool vtile, uint32_t colour, float xo, float yo, float x, float y,
                          float xs, float ys, float rl, float rt, float rw, float rh, float alpha,
                          TiledRefusal* why = nullptr);
