/*
 * Turns textures, page entries, rectangular parts of either, and tiled fields into textured
 * vertices in the shared batch. A single-quad draw first resolves its texture, by id through
 * Resident or by entry through EntryTexture, then works out four colours, four corners and the
 * texture coordinates, and reserves its vertices last, so a missing texture costs no batch space.
 * The tiled draws count their tiles, refuse a count above the cap, and feed a GR_QuadRun that
 * reserves room in chunks. Corner arrays run top left, top right, bottom right, bottom left
 * throughout, and colours, positions and coordinates must agree on that order. Results also depend
 * on GR_Depth, g_CornerIdEnabled and the cached white colours in s_White.
 */
#include "Files/Graphics/Graphics_Quad.h"

#include <algorithm>
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Platform/MathConstants.h"

// Copied into the vertices as they are written, so a change affects later draws and leaves quads
// already in the batch at their old depth.
float GR_Depth = 0.0f;
// While set, the colour helpers overwrite the lowest bit of red and of blue in the corner colours;
// the white cache compares its own copy of the flag, so toggling it needs no explicit reset.
bool g_CornerIdEnabled = false;

namespace {

// The alpha and tagging state the four colours were built for. The starting alpha of -1 is far
// from any value between 0 and 1, so the first such draw fills the cache.
struct WhiteCache {
  float alpha = -1.0f;
  bool cornerIds = false;
  uint32_t colours[4] = {};
};
WhiteCache s_White;

// Tags the corners in the low bits of red and blue: TL 00, TR red, BR blue, BL both.
void TagCorners(uint32_t c[4]) {
  // Both bits are forced at each corner, cleared as well as set, so the tag does not depend on the
  // colour drawn. For 0xFF808080 at all four corners the results are 0xFF808080, 0xFF808081,
  // 0xFF818080 and 0xFF818081.
  c[0] &= ~0x010001u;
  c[1] = (c[1] & ~0x010000u) | 0x000001u;
  c[2] = (c[2] & ~0x000001u) | 0x010000u;
  c[3] |= 0x010001u;
}

// One corner's colour, untagged.
uint32_t PlainColour(uint32_t colour, float alpha) { return (colour & 0xFFFFFF) | (Colour_AlphaByte(alpha) << 24); }

// Tagging comes after the fill, because it makes the four equal colours differ.
void Colours(uint32_t colour, float alpha, uint32_t out[4]) {
  const uint32_t c = PlainColour(colour, alpha);
  for (int i = 0; i < 4; ++i) out[i] = c;
  if (g_CornerIdEnabled) TagCorners(out);
}

// Local corners (l, t)-(r, b) rotated about (x, y), written TL TR BR BL.
void Corners(float l, float t, float r, float b, float x, float y, float a, float threshold, float out[8]) {
  const float lx[4] = {l, r, r, l}, ly[4] = {t, t, b, b};
  // Below the threshold the corners are plain sums, which skips the sine and cosine and keeps
  // unturned edges free of rotation rounding.
  if (std::fabs(a) < threshold) {
    for (int i = 0; i < 4; ++i) {
      out[2 * i] = x + lx[i];
      out[2 * i + 1] = y + ly[i];
    }
    return;
  }
  // The angle is in radians. With y growing downwards a positive angle turns anticlockwise: at a
  // quarter turn the local point (1, 0) lands at (x, y - 1).
  const float c = std::cos(a), s = std::sin(a);
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = x + lx[i] * c + ly[i] * s;
    out[2 * i + 1] = y - lx[i] * s + ly[i] * c;
  }
}

// Unpacks the arrays for GR_DrawQuad; p holds x, y pairs in corner order.
bool Quad(DeviceTexture* texture, const uint32_t c[4], const float p[8], float uL, float vT, float uR, float vB) {
  return GR_DrawQuad(texture, c[0], c[1], c[2], c[3], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], uL, vT, uR, vB);
}

// Loading comes first and a failure ends the draw there; the fetch then uses the same flags as the
// load. Callers still test the result for null.
CTexture* Resident(int32_t id) {
  if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return nullptr;
  return GR_Texture_GetForDraw(id, false, false, false, true);
}

// A null entry yields a null texture, so callers need only one test before they read the entry's
// fields.
CTexture* EntryTexture(const TexturePageEntry* e) {
  return e != nullptr ? GR_Texture_GetPageForDraw(e->texturePage) : nullptr;
}

// The entry's texture for a draw of its whole target area, which is never
// less than a pixel each way.
CTexture* SizedEntryTexture(TexturePageEntry* e) {
  CTexture* t = EntryTexture(e);
  if (t == nullptr) return nullptr;
  // The 1 is written into the entry itself, so later draws of the same entry see it too.
  if (e->targetWidth == 0) e->targetWidth = 1;
  if (e->targetHeight == 0) e->targetHeight = 1;
  return t;
}

// The corner colours of white at the alpha: kept from the last white quad
// while its alpha stays within 0.0001 and corner tagging is as it was.
const uint32_t* WhiteColours(float alpha) {
  // The comparison is with the alpha of the last refill, not of the last call, so small steps
  // cannot drift unnoticed: a fade of 0.00006 a draw refills on its second step. The pointer
  // returned refers to the shared cache, whose contents change at the next refill.
  if (std::fabs(alpha - s_White.alpha) > 0.0001f || s_White.cornerIds != g_CornerIdEnabled) {
    Colours(0xFFFFFF, alpha, s_White.colours);
    s_White.alpha = alpha;
    s_White.cornerIds = g_CornerIdEnabled;
  }
  return s_White.colours;
}

// Angles closer to zero than this draw unturned.
constexpr float kTurnThreshold = 0.001f;

// Writes left, top, right, bottom. It uses the source size, not the target size, so an image
// stored smaller than its target area is stretched over it. With sourceX 64, sourceWidth 32 and a
// reciprocal of 1/256, left is 0.25 and right is 0.375.
void EntryUV(const TexturePageEntry* e, const CTexture* t, float* uv) {
  uv[0] = static_cast<float>(e->sourceX) * t->reciprocalWidth;
  uv[1] = static_cast<float>(e->sourceY) * t->reciprocalHeight;
  uv[2] = static_cast<float>(e->sourceX + e->sourceWidth) * t->reciprocalWidth;
  uv[3] = static_cast<float>(e->sourceY + e->sourceHeight) * t->reciprocalHeight;
}

// Clips a part given in frame coordinates to the entry's trimmed image.
bool ClipPart(const TexturePageEntry* e, const CTexture* t, float left, float top, float w, float h, float* x, float* y,
              float xs, float ys, float a, float* ow, float* oh, float uv[4]) {
  const float c = std::cos(a), s = std::sin(a);
  float ox, oy;
  // A part that begins left of the trimmed image loses the empty strip. With targetX 4, left 0 and
  // w 10, d is 4 and w becomes 6; unturned, x moves right by 4 times xs, so the remaining pixels
  // stay where the whole part would have put them.
  if (left < e->targetX) {
    const float d = e->targetX - left;
    w -= d;
    *x += d * c * xs;
    *y -= d * s * ys;
    ox = 0;
  } else {
    // ox is the distance into the trimmed image at which the part begins, in unscaled target
    // pixels.
    ox = left - e->targetX;
  }
  if (top < e->targetY) {
    const float d = e->targetY - top;
    h -= d;
    *x += d * s * xs;
    *y += d * c * ys;
    oy = 0;
  } else {
    oy = top - e->targetY;
  }
  // Cuts the far side. With targetWidth 20, ox 6 and w 18, the part would end at 24, so w becomes
  // 14.
  if (ox + w > e->targetWidth) w = e->targetWidth - ox;
  if (oy + h > e->targetHeight) h = e->targetHeight - oy;
  // This must come before the divisions below: a target size of zero always leaves w or h at zero
  // or less here, so it never becomes a divisor. On this return ow, oh and uv are unset, though x
  // and y may have moved.
  if (w <= 0 || h <= 0) return false;
  // Ratio of stored pixels to target pixels. With sourceWidth 10 and targetWidth 20 it is 0.5, so
  // target columns 6 to 20 read source columns 3 to 10.
  const float rx = static_cast<float>(e->sourceWidth) / static_cast<float>(e->targetWidth);
  const float ry = static_cast<float>(e->sourceHeight) / static_cast<float>(e->targetHeight);
  uv[0] = (e->sourceX + rx * ox) * t->reciprocalWidth;
  uv[1] = (e->sourceY + ry * oy) * t->reciprocalHeight;
  uv[2] = (e->sourceX + rx * (ox + w)) * t->reciprocalWidth;
  uv[3] = (e->sourceY + ry * (oy + h)) * t->reciprocalHeight;
  *ow = w;
  *oh = h;
  return true;
}
}  // namespace

// Only the low 24 bits of the colour count; the top byte is replaced by the alpha. White goes
// through the cache, and its colours are copied out so the caller's array survives a later refill.
void GR_Draw_GetQuadColours(uint32_t colour, float alpha, uint32_t out[4]) {
  if ((colour & 0xFFFFFF) == 0xFFFFFF) {
    const uint32_t* white = WhiteColours(alpha);
    for (int i = 0; i < 4; ++i) out[i] = white[i];
    return;
  }
  Colours(colour, alpha, out);
}

bool GR_DrawQuad(DeviceTexture* texture, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x1, float y1,
                 float x2, float y2, float x3, float y3, float x4, float y4, float uL, float vT, float uR, float vB) {
  // Reserves the four vertices in the batch and fills them in place. A null result means no room
  // was given, and nothing is drawn. The corners may form any quadrilateral, while the texture
  // rectangle stays upright.
  auto* v = static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimQuadList, texture, kVertexFormatTextured, 4));
  if (v == nullptr) return false;
  const float z = GR_Depth;
  v[0] = {uL, vT, c1, x1, y1, z};
  v[1] = {uR, vT, c2, x2, y2, z};
  v[2] = {uR, vB, c3, x3, y3, z};
  v[3] = {uL, vB, c4, x4, y4, z};
  return true;
}

bool GR_Texture_Draw(int32_t id, float x, float y) {
  CTexture* t = Resident(id);
  if (t == nullptr) return false;
  uint32_t c[4];
  // g_DrawAlpha runs to 255, while the colour helpers take an alpha from 0 to 1.
  GR_Draw_GetQuadColours(0xFFFFFF, static_cast<float>(g_DrawAlpha) / 255.0f, c);
  const float p[8] = {x, y, x + t->width, y, x + t->width, y + t->height, x, y + t->height};
  return Quad(t->gpuObject, c, p, 0, 0, t->width * t->reciprocalWidth, t->height * t->reciprocalHeight);
}

bool GR_TPE_Draw(TexturePageEntry* e, float x, float y) {
  CTexture* t = SizedEntryTexture(e);
  if (t == nullptr) return false;
  uint32_t c[4];
  GR_Draw_GetQuadColours(0xFFFFFF, static_cast<float>(g_DrawAlpha) / 255.0f, c);
  // targetX and targetY place the trimmed image inside its frame, so x, y is the frame's top left
  // corner and not that of the visible pixels.
  const float l = x + e->targetX, tp = y + e->targetY, r = l + e->targetWidth, b = tp + e->targetHeight;
  const float p[8] = {l, tp, r, tp, r, b, l, b};
  float uv[4];
  EntryUV(e, t, uv);
  return Quad(t->gpuObject, c, p, uv[0], uv[1], uv[2], uv[3]);
}

bool GR_Texture_DrawExt(int32_t id, uint32_t colour, float xo, float yo, float x, float y, float xs, float ys, float a,
                        float alpha) {
  CTexture* t = Resident(id);
  if (t == nullptr) return false;
  // If either side is zero, both become 8 and the reciprocals follow to match. The values are
  // stored in the texture object, so they outlast this draw.
  if (t->width == 0 || t->height == 0) {
    t->width = t->height = t->textureWidth = t->textureHeight = 8;
    t->reciprocalWidth = t->reciprocalHeight = 0.125f;
  }
  uint32_t c[4];
  GR_Draw_GetQuadColours(colour, alpha, c);
  // The origin is scaled with the image and then becomes the pivot at (x, y). With xo 16, xs 2 and
  // a width of 32, the local corners run from -32 to 32. A negative scale swaps the sides and so
  // mirrors the image.
  const float l = -xo * xs, tp = -yo * ys;
  float p[8];
  Corners(l, tp, t->width * xs + l, t->height * ys + tp, x, y, a, kTurnThreshold, p);
  return Quad(t->gpuObject, c, p, 0, 0, t->width * t->reciprocalWidth, t->height * t->reciprocalHeight);
}

bool GR_TPE_DrawExtFull(TexturePageEntry* e, uint32_t colour, float xo, float yo, float x, float y, float xs,
                        float ys, float a, float alpha) {
  CTexture* t = SizedEntryTexture(e);
  if (t == nullptr) return false;
  uint32_t c[4];
  GR_Draw_GetQuadColours(colour, alpha, c);
  // The origin is measured in the frame, so the trim offset is added before scaling.
  const float l = (e->targetX - xo) * xs, tp = (e->targetY - yo) * ys;
  float p[8];
  Corners(l, tp, e->targetWidth * xs + l, e->targetHeight * ys + tp, x, y, a, kTurnThreshold, p);
  float uv[4];
  EntryUV(e, t, uv);
  return Quad(t->gpuObject, c, p, uv[0], uv[1], uv[2], uv[3]);
}

// Most sprites are drawn unturned with untagged corners: one colour, the
// corners as sums, and the four vertices stored straight into the batch.
// The sums are the full path's own, so the two leave the same vertices.
bool GR_TPE_DrawExt(TexturePageEntry* e, uint32_t colour, float xo, float yo, float x, float y, float xs, float ys,
                    float a, float alpha) {
  // The test is written as a negated less-than so that a NaN angle also takes the full path.
  if (g_CornerIdEnabled || !(std::fabs(a) < kTurnThreshold))
    return GR_TPE_DrawExtFull(e, colour, xo, yo, x, y, xs, ys, a, alpha);
  CTexture* t = SizedEntryTexture(e);
  if (t == nullptr) return false;
  // Tagging is off on this path, so the four cached colours are equal and the first stands for
  // all.
  const uint32_t c = (colour & 0xFFFFFF) == 0xFFFFFF ? WhiteColours(alpha)[0] : PlainColour(colour, alpha);
  const float l = (e->targetX - xo) * xs, tp = (e->targetY - yo) * ys;
  // Keep these sums in step with GR_TPE_DrawExtFull and the unturned branch of Corners; a
  // different order of operations could round differently and shift a sprite as it starts to turn.
  const float r = e->targetWidth * xs + l, b = e->targetHeight * ys + tp;
  float uv[4];
  EntryUV(e, t, uv);
  auto* v = static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimQuadList, t->gpuObject, kVertexFormatTextured, 4));
  if (v == nullptr) return false;
  const float z = GR_Depth, left = x + l, right = x + r, top = y + tp, bottom = y + b;
  v[0] = {uv[0], uv[1], c, left, top, z};
  v[1] = {uv[2], uv[1], c, right, top, z};
  v[2] = {uv[2], uv[3], c, right, bottom, z};
  v[3] = {uv[0], uv[3], c, left, bottom, z};
  return true;
}

bool GR_Texture_DrawPart(int32_t id, uint32_t colour, float left, float top, float w, float h, float x, float y,
                         float xs, float ys, float a, float alpha) {
  CTexture* t = Resident(id);
  if (t == nullptr) return false;
  uint32_t c[4];
  GR_Draw_GetQuadColours(colour, alpha, c);
  float p[8];
  // The part's own top left corner sits at (x, y) and is the pivot. Nothing is clipped here: left,
  // top, w and h go into the coordinates as given.
  Corners(0, 0, w * xs, h * ys, x, y, a, kTurnThreshold, p);
  return Quad(t->gpuObject, c, p, left * t->reciprocalWidth, top * t->reciprocalHeight, (left + w) * t->reciprocalWidth,
              (top + h) * t->reciprocalHeight);
}

bool GR_TPE_DrawPart(TexturePageEntry* e, uint32_t colour, float left, float top, float w, float h, float x, float y,
                     float xs, float ys, float a, float alpha) {
  CTexture* t = EntryTexture(e);
  if (t == nullptr) return false;
  float uv[4], cw, ch;
  // A part that lies wholly in the trimmed margin has nothing to show and counts as success, so
  // false keeps meaning that a draw could not be made.
  if (!ClipPart(e, t, left, top, w, h, &x, &y, xs, ys, a, &cw, &ch, uv)) return true;
  uint32_t c[4];
  GR_Draw_GetQuadColours(colour, alpha, c);
  float p[8];
  Corners(0, 0, cw * xs, ch * ys, x, y, a, kTurnThreshold, p);
  return Quad(t->gpuObject, c, p, uv[0], uv[1], uv[2], uv[3]);
}

bool GR_Texture_DrawGeneral(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                            float w, float h, float x, float y, float xs, float ys, float a, float alpha) {
  CTexture* t = Resident(id);
  if (t == nullptr) return false;
  // Four separate colours share one alpha. They bypass the white cache, so tagging is applied by
  // hand.
  const uint32_t ab = Colour_AlphaByte(alpha) << 24;
  uint32_t c[4] = {(c1 & 0xFFFFFF) | ab, (c2 & 0xFFFFFF) | ab, (c3 & 0xFFFFFF) | ab, (c4 & 0xFFFFFF) | ab};
  if (g_CornerIdEnabled) TagCorners(c);
  float p[8];
  // The threshold is finer than kTurnThreshold: an angle of 0.0005 turns the quad here but not in
  // GR_Texture_DrawPart.
  Corners(0, 0, w * xs, h * ys, x, y, a, 0.0001f, p);
  return Quad(t->gpuObject, c, p, left * t->reciprocalWidth, top * t->reciprocalHeight, (left + w) * t->reciprocalWidth,
              (top + h) * t->reciprocalHeight);
}

bool GR_TPE_DrawGeneral(TexturePageEntry* e, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                        float w, float h, float x, float y, float xs, float ys, float a, float alpha) {
  CTexture* t = EntryTexture(e);
  if (t == nullptr) return false;
  float uv[4], cw, ch;
  if (!ClipPart(e, t, left, top, w, h, &x, &y, xs, ys, a, &cw, &ch, uv)) return true;
  // The clamp comes before the cast, because a value outside the byte would spill or be lost in
  // the shift. An alpha of 0.5 gives 127.5, which rounds to 128; a NaN becomes 0, since fmax
  // returns its other argument.
  const float scaled = std::fmin(std::fmax(alpha * 255.0f, 0.0f), 255.0f);
  const uint32_t ab = static_cast<uint32_t>(std::nearbyint(scaled)) << 24;  // ties to even
  uint32_t c[4] = {(c1 & 0xFFFFFF) | ab, (c2 & 0xFFFFFF) | ab, (c3 & 0xFFFFFF) | ab, (c4 & 0xFFFFFF) | ab};
  if (g_CornerIdEnabled) TagCorners(c);
  float p[8];
  Corners(0, 0, cw * xs, ch * ys, x, y, a, 0.0001f, p);
  return Quad(t->gpuObject, c, p, uv[0], uv[1], uv[2], uv[3]);
}

bool GR_Texture_DrawStretched(int32_t id, uint32_t colour, float x, float y, float w, float h, float alpha) {
  CTexture* t = Resident(id);
  if (t == nullptr) return false;
  const uint32_t col = (colour & 0xFFFFFF) | (Colour_AlphaByte(alpha) << 24);
  const uint32_t c[4] = {col, col, col, col};
  // w and h are the final size on the target, so no scale, origin or angle takes part.
  const float p[8] = {x, y, x + w, y, x + w, y + h, x, y + h};
  return Quad(t->gpuObject, c, p, 0, 0, t->width * t->reciprocalWidth, t->height * t->reciprocalHeight);
}

bool GR_TPE_DrawPos(TexturePageEntry* e, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    float alpha) {
  CTexture* t = EntryTexture(e);
  if (t == nullptr) return false;
  uint32_t c[4];
  GR_Draw_GetQuadColours(0xFFFFFF, alpha, c);
  // The corners are taken as given, without the entry's target offset or size: the whole source
  // rectangle is stretched over them.
  const float p[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  float uv[4];
  EntryUV(e, t, uv);
  return Quad(t->gpuObject, c, p, uv[0], uv[1], uv[2], uv[3]);
}

namespace {

bool CountFits(double count, double most, bool* reported, const char* what, const char* units) {
  // Counts arrive as doubles, so a huge request is compared without integer overflow. A NaN fails
  // the comparison and is refused like an excess.
  if (count <= most) return true;
  // The flag belongs to the caller and limits the message to one until it is cleared elsewhere;
  // refused draws keep returning false silently.
  if (!*reported) {
    *reported = true;
    ErrorConsole->Output("%s drawing skipped: %.0f %s asked for, at most %.0f are drawn at once\n", what, count, units,
                         most);
  }
  return false;
}

}  // namespace

bool GR_TiledCountFits(double columns, double rows) {
  // Both tiled draws go through here, and so share one cap and one reported flag.
  return CountFits(columns * rows, kMaxTiledQuads, &g_Display.tiledDrawCapReported, "Tiled", "tiles");
}

bool GR_PathVerticesFit(double vertices) {
  return CountFits(vertices, kMaxPathVertices, &g_Display.pathDrawCapReported, "Path", "vertices");
}

GR_QuadRun::~GR_QuadRun() {
  // Hands back the reserved quads that were never written, at six vertices each, when a caller
  // stops before its promised count.
  if (room_ > 0) Graphics::ReturnUnusedVerts(room_ * 6);
}

bool GR_QuadRun::Add(const VertexTextured& tl, const VertexTextured& tr, const VertexTextured& br,
                     const VertexTextured& bl) {
  // room_ counts quads reserved but not yet written; remaining_ counts those not yet reserved. A
  // new chunk is taken only when the last is full, and Add returns false once both are zero.
  if (room_ == 0) {
    if (remaining_ <= 0) return false;
    const auto quads = static_cast<int32_t>(std::min<int64_t>(remaining_, Graphics::kQuadsPerReservation));
    at_ = static_cast<VertexTextured*>(
        Graphics::AllocVerts(kPrimTriangleList, texture_, kVertexFormatTextured, quads * 6));
    if (at_ == nullptr) {
      // Clearing remaining_ makes later calls fail at once instead of asking again. Quads already
      // added stay in the batch.
      remaining_ = 0;
      return false;
    }
    room_ = quads;
    remaining_ -= quads;
  }
  // Two triangles share the diagonal from top left to bottom right, hence six vertices for four
  // corners.
  at_[0] = tl;
  at_[1] = tr;
  at_[2] = br;
  at_[3] = tl;
  at_[4] = br;
  at_[5] = bl;
  at_ += 6;
  --room_;
  return true;
}

namespace {
// Records the cause if the caller wants one and returns false, so a refusal fits in one return
// statement.
bool Refused(TiledRefusal* why, TiledRefusal cause) {
  if (why != nullptr) *why = cause;
  return false;
}
}  // namespace

bool GR_Texture_DrawTiled(int32_t id, bool htile, bool vtile, uint32_t colour, float xo, float yo, float x, float y,
                          float xs, float ys, float rl, float rt, float rw, float rh, float alpha, TiledRefusal* why) {
  if (why != nullptr) *why = TiledRefusal::kNone;
  uint32_t c[4];
  GR_Draw_GetQuadColours(colour, alpha, c);
  CTexture* t = Resident(id);
  if (t == nullptr) return Refused(why, TiledRefusal::kNoTexture);
  // The step between tiles is cut to whole pixels while each quad keeps its full size: a scaled
  // width of 10.5 steps by 10, and neighbours overlap by half a pixel.
  const double tw = std::trunc(static_cast<double>(t->width * xs)),
               th = std::trunc(static_cast<double>(t->height * ys));
  // Also refuses negative scales and NaN, and keeps a zero step out of the divisions and fmod
  // below.
  if (!(tw >= 1 && th >= 1)) return Refused(why, TiledRefusal::kNoTileSize);
  const float l = -xo * xs, tp = -yo * ys, r = t->width * xs + l, b = t->height * ys + tp;
  const float uR = t->width * t->reciprocalWidth, vB = t->height * t->reciprocalHeight;
  // The first tile at or before the region's start, in whole steps from the
  // rounded position; and how many steps fit before the region's end.
  auto start = [](float pos, bool tile, double step, double regionStart) {
    // With a position of 25 and a step of 10, the remainder is 5, which steps back to -5.
    double s = std::nearbyint(static_cast<double>(pos));
    if (!tile) return s;
    s = std::fmod(s, step);
    if (s > 0) s -= step;
    // Skips tiles that end before the region. From -5 with a region starting at 100, ceil(9.5)
    // gives 10 steps and a start of 95, whose tile reaches 105.
    if (s + step < regionStart) s += std::ceil((regionStart - step - s) / step) * step;
    return s;
  };
  auto count = [](double first, bool tile, double step, double regionEnd) {
    // An empty region, or one that ends before the first tile, gives 0, and the draw then succeeds
    // without adding a quad. From 95 to an end of 130 with a step of 10, ceil(3.5) gives 4 tiles.
    if (!(first < regionEnd)) return 0.0;
    return tile ? std::ceil((regionEnd - first) / step) : 1.0;
  };
  const double x0 = start(x, htile, tw, rl), y0 = start(y, vtile, th, rt);
  const double columns = count(x0, htile, tw, static_cast<double>(rl) + rw);
  const double rows = count(y0, vtile, th, static_cast<double>(rt) + rh);
  // The cap is checked on the doubles, before they are cast to integers and multiplied.
  if (!GR_TiledCountFits(columns, rows)) return Refused(why, TiledRefusal::kTooManyTiles);
  GR_QuadRun run(t->gpuObject, static_cast<int64_t>(columns) * static_cast<int64_t>(rows));
  for (int64_t j = 0; j < static_cast<int64_t>(rows); ++j) {
    // Each position is computed from its index rather than by repeated addition, so rounding
    // errors do not build up across the field.
    const auto row = static_cast<float>(y0 + static_cast<double>(j) * th);
    for (int64_t i = 0; i < static_cast<int64_t>(columns); ++i) {
      const auto col = static_cast<float>(x0 + static_cast<double>(i) * tw);
      if (!run.Add({0, 0, c[0], col + l, row + tp, GR_Depth}, {uR, 0, c[1], col + r, row + tp, GR_Depth},
                   {uR, vB, c[2], col + r, row + b, GR_Depth}, {0, vB, c[3], col + l, row + b, GR_Depth}))
        return Refused(why, TiledRefusal::kNoRoom);
    }
  }
  return true;
}

bool GR_TPE_DrawTiled(TexturePageEntry* e, bool htile, bool vtile, uint32_t colour, float xo, float yo, float x,
                      float y, float xs, float ys, float alpha, TiledRefusal* why) {
  if (why != nullptr) *why = TiledRefusal::kNone;
  if (e == nullptr) return Refused(why, TiledRefusal::kNoTexture);
  // Only the size of the scale matters here, so mirrored tiles pass.
  if (std::fabs(xs) < 0.0001f || std::fabs(ys) < 0.0001f) return Refused(why, TiledRefusal::kNoTileSize);
  CTexture* t = EntryTexture(e);
  if (t == nullptr) return Refused(why, TiledRefusal::kNoTexture);
  if (!htile && !vtile) return GR_TPE_DrawExt(e, colour, xo, yo, x, y, xs, ys, 0, alpha);
  const float axs = std::fabs(xs), ays = std::fabs(ys);
  const ViewBounds& r = g_ViewBounds;
  // The step is the whole frame, not the trimmed image, so the trimmed margins remain as gaps
  // between tiles.
  const float tw = e->frameWidth * axs, th = e->frameHeight * ays;
  if (!(tw > 0 && th > 0)) return Refused(why, TiledRefusal::kNoTileSize);
  float spanX = tw, spanY = th;
  if (htile) {
    // The two extra tiles cover the start one step early and the partial tile at the end. For a
    // view from 0 to 100 and tw 32, the sum is about 6.09, later truncated to 6 columns; an x of
    // 40 becomes 8 - 32 = -24, and the columns run from -24 to 168. An axis that is not tiled
    // keeps its span of one tile.
    spanX = ((r.right - r.left + tw - 1) / tw + 2) * tw;
    x = std::fmod(x - r.left, tw) + r.left - tw;
  }
  if (vtile) {
    spanY = ((r.bottom - r.top + th - 1) / th + 2) * th;
    y = std::fmod(y - r.top, th) + r.top - th;
  }
  const double columnCount = std::trunc(static_cast<double>(spanX) / tw);
  const double rowCount = std::trunc(static_cast<double>(spanY) / th);
  // This must precede the casts to int32_t below, since converting a double that does not fit is
  // undefined.
  if (!GR_TiledCountFits(columnCount, rowCount)) return Refused(why, TiledRefusal::kTooManyTiles);
  uint32_t c[4];
  GR_Draw_GetQuadColours(colour, alpha, c);
  float uv[4];
  EntryUV(e, t, uv);
  const auto columns = static_cast<int32_t>(columnCount), rows = static_cast<int32_t>(rowCount);
  // These keep the sign of the scale while the steps use its absolute value, so a negative scale
  // mirrors each quad without reversing the grid.
  const float qw = e->targetWidth * xs, qh = e->targetHeight * ys;
  const float z = GR_Depth;
  GR_QuadRun run(t->gpuObject, static_cast<int64_t>(columns) * rows);
  for (int32_t row = 0; row < rows; ++row) {
    const float top = y + e->targetY * ays + static_cast<float>(row) * th;
    for (int32_t col = 0; col < columns; ++col) {
      const float left = x + e->targetX * axs + static_cast<float>(col) * tw;
      if (!run.Add({uv[0], uv[1], c[0], left, top, z}, {uv[2], uv[1], c[1], left + qw, top, z},
                   {uv[2], uv[3], c[2], left + qw, top + qh, z}, {uv[0], uv[3], c[3], left, top + qh, z}))
        return Refused(why, TiledRefusal::kNoRoom);
    }
  }
  return true;
}

// Stores the angle in both units along with the matrix, row by row. At 90 degrees m is about {0,
// -1, 1, 0}.
void GR_RotationMatrix(RotationMatrix* out, double degrees) {
  out->degrees = degrees;
  out->radians = degrees * static_cast<double>(kPiF) / 180.0;
  const double c = std::cos(out->radians), s = std::sin(out->radians);
  out->m[0] = c;
  out->m[1] = -s;
  out->m[2] = s;
  out->m[3] = c;
}
