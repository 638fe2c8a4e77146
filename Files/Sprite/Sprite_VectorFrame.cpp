// Vector sprite frames: the frame transform from origin, position, scale and
// angle, the display list with the clip masks of SWF-derived frames drawn
// into the stencil (every increment matched by a decrement, so the stencil
// is left as found), the anti-aliasing scale in pixels, and tiling.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"
#include "Files/Sprite/Sprite_VectorCache.h"
#include "Files/Sprite/Sprite_VectorDraw.h"
#include "Platform/MathConstants.h"
#include "Platform/Matrix.h"

namespace {

// Twenty shape units make one pixel, so 200 twips come out as 10 pixels.
constexpr float kTwips = 0.05f;
// kAlways and kDecrement share a value without clashing, because one goes to the stencil function
// state and the other to the stencil pass state.
constexpr uint32_t kAlways = 8, kEqual = 3, kIncrement = 7, kDecrement = 8, kKeep = 1;
const int32_t kIdentityMul[4] = {256, 256, 256, 256};
const int32_t kNoAdd[4] = {0, 0, 0, 0};

// Matrices act on row vectors, so the offset sits in elements 12 and 13, and a matrix multiplied
// on later takes effect after the ones already in m.
void Translate(float* m, float x, float y) {
  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
  MatrixPostMultiply(m, t);
}
void Scale(float* m, float x, float y) {
  const float s[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MatrixPostMultiply(m, s);
}
// For row vectors this gives x' = x*c + y*s and y' = y*c - x*s. At 90 degrees the point (1, 0)
// goes to (0, -1), which is upward on a screen whose y grows downward.
void Rotate(float* m, float degrees) {
  const float a = degrees * kDegToRadF, c = std::cos(a), s = std::sin(a);
  const float r[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  MatrixPostMultiply(m, r);
}

// The frame transform; shape units are twips for kind 1, pixels for kind 3.
void FrameMatrix(bool twips, float xo, float yo, float x, float y, float xs, float ys, float angle, float* m) {
  // The origin comes in pixels but is subtracted in shape units, so it is divided by u, and the
  // scale is multiplied by u to return to pixels. With twips, origin 10, scale 2 and x 100, shape
  // x 400 becomes (400 - 200) * 0.1 + 100 = 120. Moving the origin to zero must come first, so
  // that scaling and turning happen around it.
  const float u = twips ? kTwips : 1.0f;
  const float start[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -xo / u, -yo / u, 0, 1};
  memcpy(m, start, sizeof start);
  Scale(m, xs * u, ys * u);
  Rotate(m, angle);
  Translate(m, x, y);
}

// Gradient space -16384..16384 to 0..1.
void GradientBase(float* m) {
  // The step of 1/32768 takes -16384 to -0.5 and 16384 to 0.5, and the offset of 0.5 then shifts
  // that to 0 and 1.
  const float s = 1.0f / 32768.0f;
  const float b[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
  memcpy(m, b, sizeof b);
}

// The top byte of colour is replaced, not blended, so any alpha already in it is lost. The value
// is clamped before the cast and truncated: alpha 0.5 gives 127.5 and so 127. A NaN fails a > 0
// and becomes 0.
uint32_t WithAlpha(uint32_t colour, float alpha) {
  const float a = alpha * 255.0f;
  const int32_t byte = !(a > 0) ? 0 : a >= 255 ? 255 : static_cast<int32_t>(a);
  return (colour & 0xFFFFFFu) | (static_cast<uint32_t>(byte) << 24);
}

// Pixels one shape unit covers along the more stretched axis, turned into
// the scale that makes fringes `level` pixels wide.
float AAScale(const float* full, float level) {
  // Projects the shape's zero point and one unit step along x and y through the full transform,
  // then measures both steps on the screen. The longer one decides, so a shape stretched in one
  // direction gets fringes sized for that direction.
  float c[16];
  MatrixMultiply(c, full, g_MatrixBlock.m[4]);
  const float vw = static_cast<float>(g_Port.w), vh = static_cast<float>(g_Port.h);
  float p[3][2];
  const float pts[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    const float x = pts[i][0], y = pts[i][1], z = GR_Depth;
    const float X = x * c[0] + y * c[4] + z * c[8] + c[12];
    const float Y = x * c[1] + y * c[5] + z * c[9] + c[13];
    const float W = x * c[3] + y * c[7] + z * c[11] + c[15];
    // A zero W has no projection, and the point is put at 0 so that no infinity enters the
    // lengths.
    p[i][0] = W != 0 ? X / W * vw : 0;
    p[i][1] = W != 0 ? Y / W * vh : 0;
  }
  float l = 0;
  for (int i = 1; i < 3; ++i) {
    const float dx = p[i][0] - p[0][0], dy = p[i][1] - p[0][1], sq = dx * dx + dy * dy;
    // The test sq > 0 is false for NaN too, which makes that length 0 instead of spreading it into
    // the result.
    l = std::fmax(l, sq > 0 ? std::sqrt(sq) : 0.0f);
  }
  // Projected coordinates run from -1 to 1, two units across the viewport, hence the half. On a
  // viewport 1000 wide, a step of 0.004 gives l = 4, so one unit covers 2 pixels and level 1
  // yields 0.5. A transform that flattens the shape to nothing returns level itself, avoiding a
  // division by zero.
  return l * 0.5f > 0 ? level / (l * 0.5f) : level;
}

// With a shader current every vertex samples one texel of a texture.
struct TexturedMode {
  // The texture is borrowed, never freed here. The defaults mean plain drawing, and on becomes
  // true once a usable texture has been found.
  bool on = false;
  DeviceTexture* texture = nullptr;
  float u = 0, v = 0;
};

TexturedMode Textured(const CSprite* sprite) {
  TexturedMode t;
  // Without a current shader the plain mode is returned and no texture page is asked for.
  if (g_ShaderState.current == nullptr) return t;
  if (sprite->m_entryCount > 0) {
    // The first entry serves whatever frame is drawn. The texel is the corner where that entry
    // starts on its page: sourceX 64 on a page 256 wide gives u = 0.25.
    const TexturePageEntry* e = sprite->m_entries[0];
    const CTexture* page = e != nullptr ? GR_Texture_GetForDraw(e->texturePage, false, false, false, true) : nullptr;
    // The sizes are divisors below, so a page without a positive width and height leaves the mode
    // off.
    if (page == nullptr || page->gpuObject == nullptr || page->gpuObject->width <= 0 || page->gpuObject->height <= 0)
      return t;
    t.texture = page->gpuObject;
    t.u = static_cast<float>(e->sourceX) / static_cast<float>(t.texture->width);
    t.v = static_cast<float>(e->sourceY) / static_cast<float>(t.texture->height);
  } else {
    // A sprite without entries samples the white texture at 0, 0.
    t.texture = Graphics::WhiteTexture();
  }
  t.on = t.texture != nullptr;
  return t;
}

// The render states a frame draw changes, put back when it ends.
class SavedStates {
 public:
  // Construct this before the first state change of a draw. It keeps the state values, not the
  // stencil contents, so a draw has to erase its own masks before this object goes out of scope.
  SavedStates() {
    for (int i = 0; i < 6; ++i) values_[i] = RenderStateManager::GetRenderState(kIds[i]);
    addressU_ = RenderStateManager::GetSamplerState(0, SS_ADDRESSU);
    addressV_ = RenderStateManager::GetSamplerState(0, SS_ADDRESSV);
  }
  ~SavedStates() {
    for (int i = 0; i < 6; ++i) RenderStateManager::SetRenderState(kIds[i], values_[i]);
    RenderStateManager::SetSamplerState(0, SS_ADDRESSU, addressU_);
    RenderStateManager::SetSamplerState(0, SS_ADDRESSV, addressV_);
  }
  // The index 4 here and 5 below are positions in kIds, so reordering that list means changing
  // both accessors.
  uint32_t colourWrite() const { return values_[4]; }
  uint32_t depthWrite() const { return values_[5]; }

 private:
  static constexpr int32_t kIds[6] = {RS_STENCILREF,  RS_STENCILFUNC,      RS_STENCILPASS,
                                      RS_STENCILENABLE, RS_COLORWRITEENABLE, RS_ZWRITEENABLE};
  uint32_t values_[6];
  uint32_t addressU_, addressV_;
};

// The object's matrix applies first and the frame's second, so an object is placed inside the
// frame and the frame is then placed in the world. Masks and visible objects both come through
// here; the render states set beforehand decide which of the two is drawn.
void SWFFrameObject_Draw(CSprite* sprite, const SWFFrameObject& o, const float* frame, const float* gradientBase,
                         uint32_t colour, bool aa) {
  float full[16];
  MatrixMultiply(full, o.matrix, frame);
  const float scale = aa ? AAScale(full, g_VectorSpriteAA.swfLevel) : 1.0f;
  const TexturedMode t = Textured(sprite);
  // The index needs checking here because the block reader accepts any itemIndex on an object
  // whose word0 is 0.
  if (o.word0 == 0 || o.itemIndex < 0 || o.itemIndex >= sprite->m_swfItemCount) return;
  SWFItem* item = sprite->m_swfItems[o.itemIndex];
  // Type 1 items are the ones created as SWFShapeItem, which is what makes the cast below valid.
  // An object that names another type draws nothing.
  if (item->type != 1) return;
  VectorShape_Draw(sprite, &static_cast<SWFShapeItem*>(item)->shape, full, aa, t.on, gradientBase, colour,
                   o.colourMul, o.colourAdd, t.texture, scale, t.u, t.v);
}

// A mask drawn into the stencil only: +1 where it covers, or -1 to erase it.
void MaskPass(CSprite* sprite, const SWFFrameObject& mask, const float* frame, const float* gradientBase,
              uint32_t colour, bool add) {
  // The test passes everywhere, so a second mask also counts outside the first, and just the
  // pixels inside both reach 2. Drawing the same mask again with add false takes its count back,
  // which needs the same matrix and shape as the first pass.
  RenderStateManager::SetRenderState(RS_STENCILFUNC, kAlways);
  RenderStateManager::SetRenderState(RS_STENCILPASS, add ? kIncrement : kDecrement);
  // Colour and depth writes stay off after this returns. ClipByMasks or the SavedStates destructor
  // turns them back on.
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
  RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
  SWFFrameObject_Draw(sprite, mask, frame, gradientBase, colour, false);
}

// Later objects show only where every mask in effect covered.
void ClipByMasks(int32_t masks, const SavedStates& saved) {
  // With two masks in effect the reference is 2: a pixel under both holds 2 and passes, a pixel
  // under one holds 1 and is rejected. This counts on the stencil being 0 in the area before the
  // first mask.
  RenderStateManager::SetRenderState(RS_STENCILREF, static_cast<uint32_t>(masks));
  RenderStateManager::SetRenderState(RS_STENCILFUNC, kEqual);
  RenderStateManager::SetRenderState(RS_STENCILPASS, kKeep);
  // MaskPass switched both writes off, so the values from before the frame come back here, not a
  // fixed "on" that could override the caller.
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, saved.colourWrite());
  RenderStateManager::SetRenderState(RS_ZWRITEENABLE, saved.depthWrite());
}

void DrawTiles(CSprite* sprite, int32_t frame, bool tileX, bool tileY, uint32_t colour, float x, float y, float xs,
               float ys, float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha) {
  // A zero scale shows nothing, and it would make the tile size a zero divisor further down.
  if (xs == 0 || ys == 0) return;
  const float tw = std::fabs(xs) * static_cast<float>(sprite->m_width);
  const float th = std::fabs(ys) * static_cast<float>(sprite->m_height);
  // A tile of no size would repeat without end.
  if ((tileX && !(tw > 0)) || (tileY && !(th > 0))) return;
  // ox is the distance from a tile's left edge to its origin. A mirrored tile measures it from the
  // other side: width 32, origin 8 and scale -1 give -8 + 32 = 24.
  float ox = static_cast<float>(sprite->m_xorigin) * xs, oy = static_cast<float>(sprite->m_yorigin) * ys;
  if (ox < 0) ox += tw;
  if (oy < 0) oy += th;
  const float bx = tileX ? areaLeft : 0, by = tileY ? areaTop : 0;
  // In a tiled direction the first tile starts at or before the area's
  // edge, so no strip of the area stays uncovered.
  float dx = x - bx - ox, dy = y - by - oy;
  if (tileX) {
    // The double fmod brings negative offsets into 0..tw as well, and the step below moves the
    // result to at most 0. With tw 32, an offset of 70 becomes 6 and then -26, while -10 becomes
    // 22 and then -10.
    dx = std::fmod(std::fmod(dx, tw) + tw, tw);
    if (dx > 0) dx -= tw;
  }
  if (tileY) {
    dy = std::fmod(std::fmod(dy, th) + th, th);
    if (dy > 0) dy -= th;
  }
  // DrawFrame wants the position of the origin, not of the edge, so ox goes back in. In an untiled
  // direction the terms cancel and leave x itself.
  const float sx = bx + ox + dx, sy = by + oy + dy;
  auto count = [](bool tiled, float area, float size) -> int32_t {
    if (!tiled) return 1;
    // The extra tile makes up for the first one starting before the area. For an area of 100 and
    // tiles of 32, ceil gives 4, which from -26 reaches 102 but from -31 only 97; the fifth closes
    // that gap.
    const float n = std::ceil(area / size) + 1;
    // The limit is applied while n is still a float, so an enormous area cannot overflow the cast.
    // A NaN or negative count gives no tiles.
    return !(n > 0) ? 0 : n > kVectorTileMax ? kVectorTileMax : static_cast<int32_t>(n);
  };
  const int32_t nx = count(tileX, areaWidth, tw), ny = count(tileY, areaHeight, th);
  const auto xo = static_cast<float>(sprite->m_xorigin), yo = static_cast<float>(sprite->m_yorigin);
  // Each tile is a whole frame draw with its own masks and saved states, drawn row by row and
  // unrotated.
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i)
      VectorSprite_DrawFrame(sprite, frame, colour, xo, yo, sx + static_cast<float>(i) * tw,
                             sy + static_cast<float>(j) * th, xs, ys, 0, alpha);
}

}  // namespace

// Walks the frame's objects in stored order and keeps a list of masks in effect. An erased mask
// does not come back, so the objects have to be stored by rising depth for the clip ranges to
// hold.
void VectorSprite_DrawSWFFrame(CSprite* sprite, int32_t frameIndex, uint32_t colour, float xOrigin, float yOrigin,
                               float x, float y, float xscale, float yscale, float angle, float alpha) {
  if (sprite == nullptr || sprite->m_swfItems == nullptr || sprite->m_swfTimeline == nullptr) return;
  const SWFTimeline& t = *sprite->m_swfTimeline;
  // An empty frame list would make the modulo below divide by zero.
  if (t.frameCount <= 0 || t.frames.empty()) return;
  const SavedStates saved;
  const int32_t n = static_cast<int32_t>(t.frames.size());
  // Wraps in both directions: with 10 frames, index -1 gives 9 and index 12 gives 2.
  const SWFFrame& f = t.frames[static_cast<size_t>(((frameIndex % n) + n) % n)];
  const uint32_t c = WithAlpha(colour, alpha);
  float m[16], base[16];
  FrameMatrix(true, xOrigin, yOrigin, x, y, xscale, yscale, angle, m);
  GradientBase(base);
  // The masks in effect, bounded: a mask past the bound clips nothing.
  const SWFFrameObject* stack[kVectorMaskStackMax];
  // The stack holds pointers into f.objects, so the timeline must stay unchanged until the draw
  // ends.
  int32_t masks = 0;
  for (const SWFFrameObject& o : f.objects) {
    // A mask covers objects up to and including its clipDepth: with clipDepth 8, an object at
    // depth 8 is still clipped and one at depth 9 ends the mask. The index stays put after a
    // removal, because the next mask slides into the same slot.
    for (int32_t i = 0; i < masks;) {
      if (stack[i]->clipDepth >= o.depth) {
        ++i;
        continue;
      }
      MaskPass(sprite, *stack[i], m, base, c, false);
      // Must follow the erase, which left colour writes off. The reference drops by one along with
      // the counts in the stencil; otherwise the remaining masks would reject all they cover.
      ClipByMasks(masks - 1, saved);
      // Any mask can leave, not just the newest, so the later ones move down one place. The end of
      // the copy needs the old count, so masks is lowered afterwards.
      std::copy(stack + i + 1, stack + masks, stack + i);
      --masks;
    }
    // A mask marks the stencil and is never drawn in colour itself.
    if (o.clipDepth > 0) {
      if (masks == kVectorMaskStackMax) continue;
      stack[masks++] = &o;
      // The stencil has to be enabled before the mask pass, or no count would be written.
      RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
      MaskPass(sprite, o, m, base, c, true);
      ClipByMasks(masks, saved);
    } else {
      // The last mask may have gone while the test stayed on, or the caller may have had it on.
      // Switching it off lets unmasked objects draw regardless of the stencil.
      if (masks == 0) RenderStateManager::SetRenderState(RS_STENCILENABLE, 0);
      SWFFrameObject_Draw(sprite, o, m, base, c, g_VectorSpriteAA.swfEnabled);
    }
  }
  // Masks that reach past the last object are still counted in the stencil and are taken out here.
  // The test is still enabled, since it is switched off only when no mask is left. The states come
  // back afterwards, when saved is destroyed.
  for (int32_t i = 0; i < masks; ++i) MaskPass(sprite, *stack[i], m, base, c, false);
}

// A frame names a shape by index, so several frames can share one shape. An out-of-range frame
// draws nothing here; wrapping is left to VectorSprite_DrawFrame.
void VectorSprite_DrawVectorFrame(CSprite* sprite, int32_t frame, uint32_t colour, float xOrigin, float yOrigin,
                                  float x, float y, float xscale, float yscale, float angle, float alpha) {
  if (sprite == nullptr || sprite->m_vectorShapes == nullptr || sprite->m_vectorFrameShapes == nullptr) return;
  if (frame < 0 || frame >= sprite->m_frameCount) return;
  const uint32_t index = sprite->m_vectorFrameShapes[frame];
  if (index >= static_cast<uint32_t>(sprite->m_vectorShapeCount)) return;
  const SavedStates saved;
  float m[16], base[16];
  // These shapes are in pixels already, so the twips factor is left out.
  FrameMatrix(false, xOrigin, yOrigin, x, y, xscale, yscale, angle, m);
  GradientBase(base);
  const bool aa = g_VectorSpriteAA.svgEnabled;
  const float scale = aa ? AAScale(m, g_VectorSpriteAA.svgLevel) : 1.0f;
  const TexturedMode t = Textured(sprite);
  // There is no display list here and so no colour transform per object; the fixed identity arrays
  // stand in for it.
  VectorShape_Draw(sprite, sprite->m_vectorShapes[index], m, aa, t.on, base, WithAlpha(colour, alpha), kIdentityMul,
                   kNoAdd, t.texture, scale, t.u, t.v);
}

// The sprite's type picks the path, and a sprite of another type draws nothing. The SWF path wraps
// the index against its timeline itself; the other path is wrapped here, where the frameCount test
// also keeps the modulo from dividing by zero.
void VectorSprite_DrawFrame(CSprite* sprite, int32_t frame, uint32_t colour, float xOrigin, float yOrigin, float x,
                            float y, float xscale, float yscale, float angle, float alpha) {
  if (sprite == nullptr) return;
  if (sprite->m_type == kSpriteVector) {
    VectorSprite_DrawSWFFrame(sprite, frame, colour, xOrigin, yOrigin, x, y, xscale, yscale, angle, alpha);
  } else if (sprite->m_type == kSpriteVector2 && sprite->m_frameCount > 0) {
    const int32_t n = sprite->m_frameCount;
    VectorSprite_DrawVectorFrame(sprite, ((frame % n) + n) % n, colour, xOrigin, yOrigin, x, y, xscale, yscale,
                                 angle, alpha);
  }
}

void VectorSprite_DrawTiledSWF(CSprite* sprite, int32_t frame, bool tileX, bool tileY, uint32_t colour, float x,
                               float y, float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                               float areaHeight, float alpha) {
  // DrawTiles draws through VectorSprite_DrawFrame, which would accept either kind, so the type is
  // pinned down here.
  if (sprite == nullptr || sprite->m_type != kSpriteVector) return;
  DrawTiles(sprite, frame, tileX, tileY, colour, x, y, xscale, yscale, areaLeft, areaTop, areaWidth, areaHeight,
            alpha);
}

void VectorSprite_DrawTiledVector(CSprite* sprite, int32_t frame, bool tileX, bool tileY, uint32_t colour, float x,
                                  float y, float xscale, float yscale, float areaLeft, float areaTop, float areaWidth,
                                  float areaHeight, float alpha) {
  if (sprite == nullptr || sprite->m_type != kSpriteVector2) return;
  DrawTiles(sprite, frame, tileX, tileY, colour, x, y, xscale, yscale, areaLeft, areaTop, areaWidth, areaHeight,
            alpha);
}

// For callers that have already worked out the matrix, mode and fringe scale: nothing is combined
// or saved here. Returns 0 for an item that is not a shape, otherwise the result of
// VectorShape_Draw.
int32_t VectorSprite_DrawShapeItem(CSprite* sprite, const SWFItem* item, const float* matrix, bool aa, bool textured,
                                   const float* gradientBase, uint32_t colour, const int32_t* mul, const int32_t* add,
                                   DeviceTexture* texture, float aaScale, float u, float v) {
  if (item == nullptr || item->type != 1 || matrix == nullptr) return 0;
  float copy[16];
  memcpy(copy, matrix, sizeof copy);
  auto* shape = const_cast<VectorShape*>(&static_cast<const SWFShapeItem*>(item)->shape);
  return VectorShape_Draw(sprite, shape, copy, aa, textured, gradientBase, colour, mul, add, texture, aaScale, u, v);
}

// The matrix is used as the whole shape transform, with no origin or position added. Render states
// are not saved, and the fringe width follows the svg level whichever kind the sprite is.
int32_t VectorSprite_DrawShape(CSprite* sprite, VectorShape* shape, const float* matrix, const float* gradientBase,
                               uint32_t colour, bool aa) {
  if (sprite == nullptr || shape == nullptr || matrix == nullptr) return 0;
  const float scale = aa ? AAScale(matrix, g_VectorSpriteAA.svgLevel) : 1.0f;
  const TexturedMode t = Textured(sprite);
  return VectorShape_Draw(sprite, shape, matrix, aa, t.on, gradientBase, colour, kIdentityMul, kNoAdd, t.texture,
                          scale, t.u, t.v);
}

namespace {

// The matrix of a character drawn by itself: twips to pixels, turned, placed.
void CharacterMatrix(float x, float y, float xs, float ys, float angle, float* m) {
  // There is no origin shift, so the character's own zero point lands on x, y. At scale 1 and x
  // 50, shape x 200 comes out at 60.
  const float start[16] = {xs * kTwips, 0, 0, 0, 0, ys * kTwips, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  memcpy(m, start, sizeof start);
  Rotate(m, angle);
  Translate(m, x, y);
}

// The first item with the id settles the answer: if it is not a shape the result is null, even if
// a later item has the same id.
const VectorShape* ShapeById(const CSprite* sprite, int32_t id) {
  if (sprite == nullptr || sprite->m_swfItems == nullptr) return nullptr;
  for (int32_t i = 0; i < sprite->m_swfItemCount; ++i) {
    const SWFItem* item = sprite->m_swfItems[i];
    if (static_cast<int32_t>(item->id) != id) continue;
    return item->type == 1 ? &static_cast<const SWFShapeItem*>(item)->shape : nullptr;
  }
  return nullptr;
}

// Masks of the character draws, kept between calls.
struct RecordedMask {
  // The shape is kept by id and looked up again for each pass, while matrix and colours are
  // copies, so the erasing pass repeats the marking one. The sprite is not recorded, so a run of
  // character draws has to stay with one sprite.
  int32_t id, depth, clipDepth;
  float matrix[16];
  int32_t mul[4], add[4];
  uint32_t colour;
  TexturedMode textured;
};
struct CharacterMasks {
  RecordedMask masks[kVectorMaskStackMax];
  int32_t count = 0;
  // Filled in the order of kCharacterStates. AfterMask reads entries 3 and 5 as the colour and
  // depth writes, so the two must change together.
  uint32_t saved[6] = {};
};
CharacterMasks s_CharacterMasks;
constexpr int32_t kCharacterStates[6] = {RS_STENCILREF,     RS_STENCILPASS,   RS_STENCILFUNC,
                                         RS_COLORWRITEENABLE, RS_STENCILENABLE, RS_ZWRITEENABLE};

void DrawRecorded(CSprite* sprite, const RecordedMask& m, bool add) {
  RenderStateManager::SetRenderState(RS_STENCILFUNC, kAlways);
  RenderStateManager::SetRenderState(RS_STENCILPASS, add ? kIncrement : kDecrement);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
  RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
  // A mask whose id names no shape adds nothing to the stencil but still counts as in effect, so
  // the objects under it show nowhere.
  auto* shape = const_cast<VectorShape*>(ShapeById(sprite, m.id));
  float base[16];
  GradientBase(base);
  if (shape != nullptr)
    VectorShape_Draw(sprite, shape, m.matrix, false, m.textured.on, base, m.colour, m.mul, m.add,
                     m.textured.texture, 1.0f, m.textured.u, m.textured.v);
}

// The same step as ClipByMasks, with the write states taken from the id -1 call. That call must
// therefore come before the first mask.
void AfterMask(int32_t count) {
  const CharacterMasks& c = s_CharacterMasks;
  RenderStateManager::SetRenderState(RS_STENCILREF, static_cast<uint32_t>(count));
  RenderStateManager::SetRenderState(RS_STENCILFUNC, kEqual);
  RenderStateManager::SetRenderState(RS_STENCILPASS, kKeep);
  RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, c.saved[3]);
  RenderStateManager::SetRenderState(RS_ZWRITEENABLE, c.saved[5]);
}

}  // namespace

// Moves the shape's fill triangles into the coordinates of the point and tests them one by one
// until one contains it. Lines and anti-aliasing fringes do not count as hits.
bool VectorSprite_HitTestShape(const CSprite* sprite, int32_t id, float x, float y, float angle, float xs, float ys,
                               float px, float py) {
  const VectorShape* shape = ShapeById(sprite, id);
  if (shape == nullptr) return false;
  float m[16];
  CharacterMatrix(x, y, xs, ys, angle, m);
  for (const VectorStyleGroup& g : shape->groups)
    for (const VectorSubshape& s : g.subshapes) {
      // Subshapes without a fill have nothing to hit. The triangle indices are 16 bits wide, so
      // 65536 is the most vertices they can address.
      if (s.fillStyleIndex < 0 || s.fillTriangleCount == 0 || s.fillVertexCount > 65536) continue;
      auto at = [&](uint32_t i, double* ox, double* oy) {
        const float vx = s.vertices[2 * i], vy = s.vertices[2 * i + 1];
        *ox = vx * m[0] + vy * m[4] + m[12];
        *oy = vx * m[1] + vy * m[5] + m[13];
      };
      for (uint32_t t = 0; t < s.fillTriangleCount; ++t) {
        double ax, ay, bx, by, cx, cy;
        at(s.fillTriangles[3 * t], &ax, &ay);
        at(s.fillTriangles[3 * t + 1], &bx, &by);
        at(s.fillTriangles[3 * t + 2], &cx, &cy);
        // Takes corner a as the zero point, with edges to c and b, and expresses the point as a +
        // u * c + v * b.
        const double c0 = cx - ax, c1 = cy - ay, b0 = bx - ax, b1 = by - ay, p0 = px - ax, p1 = py - ay;
        const double cc = c0 * c0 + c1 * c1, cb = c0 * b0 + c1 * b1, cp = c0 * p0 + c1 * p1;
        const double bb = b0 * b0 + b1 * b1, bp = b0 * p0 + b1 * p1;
        const double det = bb * cc - cb * cb;
        // A triangle with no area, for example at scale 0, contains no point and would divide by
        // zero.
        if (det == 0) continue;
        const double inv = 1 / det, u = (bb * cp - cb * bp) * inv, v = (cc * bp - cb * cp) * inv;
        // For corners (0,0), (4,0), (0,4) and point (1,1), det is 256 and u and v are both 64 /
        // 256 = 0.25, a hit. The edges through a count as inside; the one opposite does not.
        if (u >= 0 && v >= 0 && u + v < 1) return true;
      }
    }
  return false;
}

// A run of calls makes one picture: id -1 saves the states, the characters follow by rising depth,
// and id -2 cleans up. The masks live in s_CharacterMasks between the calls, so two runs must not
// be interleaved.
void VectorSprite_DrawSWFCharacter(CSprite* sprite, int32_t id, int32_t depth, int32_t clipDepth, uint32_t colour,
                                   uint32_t additive, float x, float y, float xs, float ys, float angle, float alpha) {
  CharacterMasks& c = s_CharacterMasks;
  if (id == -1) {
    for (int i = 0; i < 6; ++i) c.saved[i] = RenderStateManager::GetRenderState(kCharacterStates[i]);
    return;
  }
  if (id == -2) {
    // Erasing changes the render states, so it has to come before they are restored.
    for (int32_t i = 0; i < c.count; ++i) DrawRecorded(sprite, c.masks[i], false);
    c.count = 0;
    for (int i = 0; i < 6; ++i) RenderStateManager::SetRenderState(kCharacterStates[i], c.saved[i]);
    return;
  }
  // The same lifetime rule as in VectorSprite_DrawSWFFrame. It runs before the id is looked up, so
  // a character that draws nothing still ends the masks below its depth.
  for (int32_t i = 0; i < c.count;) {
    if (c.masks[i].clipDepth >= depth) {
      ++i;
      continue;
    }
    DrawRecorded(sprite, c.masks[i], false);
    AfterMask(c.count - 1);
    std::copy(c.masks + i + 1, c.masks + c.count, c.masks + i);
    --c.count;
  }
  RecordedMask draw{};
  draw.id = id;
  draw.depth = depth;
  draw.clipDepth = clipDepth;
  CharacterMatrix(x, y, xs, ys, angle, draw.matrix);
  const uint32_t add = WithAlpha(additive, alpha);
  // The additive colour is split lowest byte first, with alpha as the fourth part: 0x102030 at
  // alpha 1 gives 48, 32, 16, 255.
  for (int k = 0; k < 4; ++k) {
    draw.mul[k] = 255;
    draw.add[k] = static_cast<int32_t>((add >> (8 * k)) & 0xFF);
  }
  draw.colour = WithAlpha(colour, alpha);
  // Decided once and stored with the mask, so erasing uses the same texture mode even if another
  // shader is current by then.
  draw.textured = Textured(sprite);
  if (clipDepth > 0) {
    // A mask past the list's room is not recorded and clips nothing.
    if (c.count == kVectorMaskStackMax) return;
    c.masks[c.count++] = draw;
    RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
    DrawRecorded(sprite, draw, true);
    AfterMask(c.count);
    return;
  }
  // As in the frame draw, the test may still be on from a mask that has just ended.
  if (c.count == 0) RenderStateManager::SetRenderState(RS_STENCILENABLE, 0);
  auto* shape = const_cast<VectorShape*>(ShapeById(sprite, id));
  if (shape == nullptr) return;
  const bool aa = g_VectorSpriteAA.swfEnabled;
  const float scale = aa ? AAScale(draw.matrix, g_VectorSpriteAA.swfLevel) : 1.0f;
  float base[16];
  GradientBase(base);
  VectorShape_Draw(sprite, shape, draw.matrix, aa, draw.textured.on, base, draw.colour, draw.mul, draw.add,
                   draw.textured.texture, scale, draw.textured.u, draw.textured.v);
}
