// One line of characters in the current font: glyph quads into the pending
// vertex batch (one-pixel border and the distance-field spread around every
// glyph), sprite frames for sprite fonts, and the line's width.
#include <cmath>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Sprites.h"
#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MathConstants.h"

namespace {

// Where a glyph's pixels live: px and py are the font's origin on a shared page, zero for an own
// texture, and rw and rh turn texels into 0 to 1 coordinates.
struct GlyphSource {
  DeviceTexture* texture = nullptr;
  intptr_t id = -1;
  TexturePageEntry* entry = nullptr;  // null: the own texture
  float px = 0, py = 0, rw = 1, rh = 1;
};

// False means there is nothing to sample from, and the line functions then draw nothing.
bool Source(const CFont* f, GlyphSource* s) {
  const int32_t id = f->TextureId();
  if (id < 0) return false;
  const CTexture* t = GR_Texture_GetForDraw(id, false, false, false, true);
  if (t == nullptr || t->gpuObject == nullptr) return false;
  s->texture = t->gpuObject;
  s->id = id;
  s->entry = f->pageEntry;
  if (f->pageEntry != nullptr) {
    s->px = f->pageEntry->sourceX;
    s->py = f->pageEntry->sourceY;
  }
  s->rw = t->reciprocalWidth;
  s->rh = t->reciprocalHeight;
  return true;
}

// Extra pixels the distance field adds on each side of a glyph; the image is moved left and up by
// this much so that the letter itself stays in place.
float Spread(const CFont* f) { return f->sdfEnabled ? static_cast<float>(f->sdfSpread) : 0.0f; }

void LineColours(uint32_t colour, float alpha, uint32_t c[4]) {
  const uint32_t v = (colour & 0xFFFFFF) | (Colour_AlphaByte(alpha) << 24);
  for (int i = 0; i < 4; ++i) c[i] = v;
  // Corner ids replace the lowest bit of the first and third colour bytes: top left has neither,
  // top right bit 0, bottom right bit 16, bottom left both. White thus becomes 0xFEFFFE at the top
  // left.
  if (g_CornerIdEnabled) {
    c[0] &= ~0x010001u;
    c[1] = (c[1] & ~0x010000u) | 0x000001u;
    c[2] = (c[2] & ~0x000001u) | 0x010000u;
    c[3] |= 0x010001u;
  }
}

// A glyph that could not be placed in the cache has no image to draw.
bool Drawable(const CFont* f, const FontGlyph* g) {
  // A product of zero also covers glyphs with no image, such as an empty one; they still advance
  // the pen.
  return g->w * g->h > 0 && !(f->IsFreeType() && g->x == -1 && g->y == -1);
}

// Six vertices TL TR BR BR BL TL; false when the batch has no room.
bool Emit(const GlyphSource& s, const uint32_t c[4], const float p[8], const FontGlyph* g) {
  auto* v = static_cast<VertexTextured*>(Graphics::AllocVerts(kPrimTriangleList, s.texture, kVertexFormatTextured, 6));
  if (v == nullptr) return false;
  // The quad takes in one texel of border on each side: x = 10 and w = 8 sample 9 to 19. The
  // screen rectangle from the callers is widened by the same 2, so the scale is kept.
  const float uL = (s.px + g->x - 1) * s.rw, vT = (s.py + g->y - 1) * s.rh;
  const float uR = (s.px + g->x - 1 + g->w + 2) * s.rw, vB = (s.py + g->y - 1 + g->h + 2) * s.rh;
  const float z = GR_Depth;
  v[0] = {uL, vT, c[0], p[0], p[1], z};
  v[1] = {uR, vT, c[1], p[2], p[3], z};
  v[2] = {uR, vB, c[2], p[4], p[5], z};
  // The second triangle shares the diagonal's two corners with the first. Positions in p come as
  // x, y pairs in the order TL TR BR BL, matching the colours.
  v[3] = v[2];
  v[4] = {uL, vB, c[3], p[6], p[7], z};
  v[5] = v[0];
  return true;
}

// Writes the corners in the order Emit reads them.
void Rect(float l, float t, float r, float b, float p[8]) {
  const float q[8] = {l, t, r, t, r, b, l, b};
  for (int i = 0; i < 8; ++i) p[i] = q[i];
}

// Kerning against the previous glyph; the glyph (null breaks the chain).
FontGlyph* Next(CFont* f, uint32_t ch, const FontGlyph* previous, float* pen, float scale) {
  // The pair is looked up on the right-hand glyph, keyed by the character before it, and the pen
  // moves before that glyph is placed.
  FontGlyph* g = f->GetGlyph(ch, true);
  int16_t amount = 0;
  if (g != nullptr && previous != nullptr && g->kerningCount > 0 && g->FindKerning(previous->ch, &amount))
    *pen += amount * scale;
  return g;
}

CSprite* FontSprite(const CFont* f) { return Sprite_Get(f->spriteIndex); }

// Turns an offset around x, y with y pointing down, so positive angles go counter-clockwise: at 90
// degrees the offset (10, 0) lands 10 above the origin.
struct Rotation {
  float c, s, x, y;
  void Map(float dx, float dy, float* ox, float* oy) const {
    *ox = x + dx * c + dy * s;
    *oy = y - dx * s + dy * c;
  }
};

// The glyph with its border as a general draw of its image's rectangle.
void DrawGeneral(const GlyphSource& s, const uint32_t c[4], const FontGlyph* g, float x, float y, float xs, float ys,
                 float radians, float alpha) {
  // Emit adds the page origin itself; here g->x and g->y stay relative and the entry is handed
  // over with them.
  if (s.entry != nullptr) {
    GR_TPE_DrawGeneral(s.entry, c[0], c[1], c[2], c[3], g->x - 1, g->y - 1, g->w + 2, g->h + 2, x, y, xs, ys, radians,
                       alpha);
  } else {
    GR_Texture_DrawGeneral(static_cast<int32_t>(s.id), c[0], c[1], c[2], c[3], g->x - 1, g->y - 1, g->w + 2,
                           g->h + 2, x, y, xs, ys, radians, alpha);
  }
}

// A line of zero width has no gradient to divide by, so it takes the left colours.
float Fraction(float t, float width) { return width > 0 ? t / width : 0.0f; }

// Cuts one glyph's share out of the line's gradient, with c1 to c4 as TL TR BR BL. At width 100, t
// = 20 and advance 10 the left corners are merged at 0.2 and the right ones at 0.3, where the next
// glyph begins.
void GradientColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float t, float advance, float width,
                     uint32_t out[4]) {
  out[0] = Colour_Merge(c1, c2, Fraction(t, width));
  out[1] = Colour_Merge(c1, c2, Fraction(t + advance, width));
  out[2] = Colour_Merge(c4, c3, Fraction(t + advance, width));
  out[3] = Colour_Merge(c4, c3, Fraction(t, width));
}

}  // namespace

namespace {

// Both untransformed one-colour lines. The spaced form (text elements) takes
// the line top at y itself, places images by unscaled vertical offsets, moves
// sprite fonts by the sprite's origin and adds the spacings.
void PlainLine(const uint32_t* text, uint32_t colour, float x, float y, float alpha, float charSpacing,
               float spaceSpacing, uint32_t flags, bool spaced) {
  CFont* f = g_Text.current;
  if (f == nullptr || text == nullptr) return;
  const float sx = f->scaleX, sy = f->scaleY, d = Spread(f);
  // Bit 0 moves the line down by what the line height leaves over: 24 - 18 - 2 gives 4 pixels
  // before scaling.
  if (spaced && (flags & 1) != 0) y += static_cast<float>(f->lineHeight - f->ascender - f->ascenderOffset) * sy;
  const float L = spaced ? y : y - f->ascenderOffset * sy;
  float pen = x;
  if (f->IsSprite()) {
    CSprite* sprite = FontSprite(f);
    if (sprite == nullptr) return;
    const float top = spaced ? L + sprite->m_yorigin * sy : L;
    if (spaced) pen += sprite->m_xorigin * sx;
    for (const uint32_t* p = text; *p != 0; ++p) {
      const FontGlyph* g = f->GetGlyph(*p, false);
      // A character the sprite font lacks takes no room at all, not even the spacing; in the glyph
      // loop below it still adds the spacing.
      if (g == nullptr) continue;
      if (*p != 32 && g_FontSprites.drawExt != nullptr)
        g_FontSprites.drawExt(sprite, g->SpriteFrame(), pen + g->offset * sx, top + g->yoffset * sy, sx, sy, 0, colour, alpha);
      pen += g->shift * sx + charSpacing;
    }
    return;
  }
  GlyphSource s;
  if (!Source(f, &s)) return;
  uint32_t c[4];
  LineColours(colour, alpha, c);
  const FontGlyph* previous = nullptr;
  for (const uint32_t* p = text; *p != 0; ++p) {
    const FontGlyph* g = Next(f, *p, previous, &pen, sx);
    previous = g;
    if (g != nullptr) {
      if (Drawable(f, g)) {
        // The spread is scaled but the border pixel is not: pen 100, offset 3, spread 4 and scale
        // 2 give 100 - 2 - 1 = 97, and a width of 10 reaches 97 + 24 = 121.
        const float left = pen + (g->offset - d) * sx - 1;
        const float top = spaced ? L + g->yoffset - d - 1 : L + (g->yoffset - d) * sy - 1;
        float q[8];
        Rect(left, top, left + (g->w + 2) * sx, top + (g->h + 2) * sy, q);
        // Without room in the batch the rest of the line is dropped.
        if (!Emit(s, c, q, g)) return;
      }
      pen += g->shift * sx;
    }
    pen += charSpacing;
    if (*p == 32) pen += spaceSpacing;
  }
}

}  // namespace

void Font_DrawLine(const uint32_t* text, uint32_t colour, float x, float y, float alpha) {
  PlainLine(text, colour, x, y, alpha, 0, 0, 0, false);
}

void Font_DrawLineSpaced(const uint32_t* text, uint32_t colour, float x, float y, float alpha, float charSpacing,
                         float spaceSpacing, uint32_t flags) {
  PlainLine(text, colour, x, y, alpha, charSpacing, spaceSpacing, flags, true);
}

// Lays the line out unrotated from a pen at zero, then maps each corner around x, y. The scales
// passed in replace the font's own.
void Font_DrawLineTransformed(const uint32_t* text, uint32_t colour, float x, float y, float xscale, float yscale,
                              float angle, float alpha) {
  CFont* f = g_Text.current;
  if (f == nullptr || text == nullptr) return;
  const float d = Spread(f);
  const Rotation r{std::cos(angle * kDegToRadF), std::sin(angle * kDegToRadF), x, y};
  // Below a thousandth of a degree the corners are placed directly, which keeps the quads
  // axis-aligned.
  const bool rotated = std::fabs(angle) >= 0.001f;
  float px = 0;  // the pen along the rotated x axis
  const float py = -f->ascenderOffset * yscale;
  if (f->IsSprite()) {
    CSprite* sprite = FontSprite(f);
    if (sprite == nullptr) return;
    Rotation start = r;
    // Map can write into its own x and y, because its second line reads only y and the first has
    // changed only x. Only a rotated line is shifted by the sprite's origin.
    if (rotated) start.Map(sprite->m_xorigin * xscale, sprite->m_yorigin * yscale, &start.x, &start.y);
    for (const uint32_t* p = text; *p != 0; ++p) {
      const FontGlyph* g = f->GetGlyph(*p, false);
      if (g == nullptr) continue;
      if (*p != 32 && g_FontSprites.drawExt != nullptr) {
        float gx, gy;
        if (rotated) {
          start.Map(px + g->offset * xscale, py + g->yoffset * yscale, &gx, &gy);
        } else {
          gx = x + px + g->offset * xscale;
          gy = y + py + g->yoffset * yscale;
        }
        g_FontSprites.drawExt(sprite, g->SpriteFrame(), gx, gy, xscale, yscale, rotated ? angle : 0, colour, alpha);
      }
      px += g->shift * xscale;
    }
    return;
  }
  GlyphSource s;
  if (!Source(f, &s)) return;
  uint32_t c[4];
  LineColours(colour, alpha, c);
  const FontGlyph* previous = nullptr;
  for (const uint32_t* p = text; *p != 0; ++p) {
    const FontGlyph* g = Next(f, *p, previous, &px, xscale);
    previous = g;
    if (g == nullptr) continue;
    if (Drawable(f, g)) {
      // Here the border is scaled along with the glyph: offset 2, no spread, scale 3 and width 8
      // start at px + 3 and span 30.
      const float l = px + (g->offset - d - 1) * xscale, t = py + (g->yoffset - d - 1) * yscale;
      const float rr = l + (g->w + 2) * xscale, b = t + (g->h + 2) * yscale;
      float q[8];
      if (!rotated) {
        Rect(x + l, y + t, x + rr, y + b, q);
      } else {
        // The corners are rotated in Emit's order; another order would twist the quad or swap its
        // texture edges.
        r.Map(l, t, &q[0], &q[1]);
        r.Map(rr, t, &q[2], &q[3]);
        r.Map(rr, b, &q[4], &q[5]);
        r.Map(l, b, &q[6], &q[7]);
      }
      if (!Emit(s, c, q, g)) return;
    }
    px += g->shift * xscale;
  }
}

namespace {

// Both colour lines: the plain one is the transformed one at angle 0 with the
// font's scales, except that it places glyph images by unscaled offsets.
void ColourLine(const uint32_t* text, const uint32_t corners[4], float x, float y, float xs, float ys, float angle,
                float alpha, bool transformed) {
  CFont* f = g_Text.current;
  if (f == nullptr || text == nullptr) return;
  const float d = Spread(f);
  const Rotation r{std::cos(angle * kDegToRadF), std::sin(angle * kDegToRadF), x, y};
  // Measured before the loop, since each glyph's colours are a fraction of the whole line.
  const auto W = static_cast<float>(Font_LineWidth(f, text, 0));
  const float py = -f->ascenderOffset * ys;
  // px is the pen and includes kerning; t counts advances only and serves the gradient.
  float px = 0, t = 0;
  uint32_t c[4];
  // Reads t by reference, so it has to run before t moves past the glyph.
  auto colours = [&](float advance) {
    GradientColours(corners[0], corners[1], corners[2], corners[3], t, advance, W, c);
  };
  if (f->IsSprite()) {
    CSprite* sprite = FontSprite(f);
    if (sprite == nullptr) return;
    // The origin is taken off before the mapping, so this shift turns with the line.
    const float ox = -sprite->m_xorigin * xs, oy = -sprite->m_yorigin * ys;
    for (const uint32_t* p = text; *p != 0; ++p) {
      const FontGlyph* g = f->GetGlyph(*p, false);
      if (g == nullptr) continue;
      const float advance = g->shift * xs;
      if (*p != 32 && g_FontSprites.drawGeneral != nullptr) {
        colours(advance);
        float gx, gy;
        r.Map(ox + px + g->offset * xs, oy + py + g->yoffset * ys, &gx, &gy);
        g_FontSprites.drawGeneral(sprite, g->SpriteFrame(), gx, gy, xs, ys, angle, c, alpha);
      }
      px += advance;
      t += advance;
    }
    return;
  }
  GlyphSource s;
  if (!Source(f, &s)) return;
  // Only the image offsets use these; size and advance keep xs and ys. With offset 3, no spread
  // and xs = 2 the plain line places the image at px + 2, the transformed one at px + 4.
  const float kx = transformed ? xs : 1.0f, ky = transformed ? ys : 1.0f;
  const FontGlyph* previous = nullptr;
  for (const uint32_t* p = text; *p != 0; ++p) {
    const FontGlyph* g = Next(f, *p, previous, &px, xs);
    previous = g;
    if (g == nullptr) continue;
    const float advance = g->shift * xs;
    if (Drawable(f, g)) {
      colours(advance);
      float gx, gy;
      r.Map(px + (g->offset - d - 1) * kx, py + (g->yoffset - d - 1) * ky, &gx, &gy);
      // This path takes radians, while the sprite callback above is given the angle in degrees.
      DrawGeneral(s, c, g, gx, gy, xs, ys, angle * kDegToRadF, alpha);
    }
    px += advance;
    t += advance;
  }
}

}  // namespace

void Font_DrawLineColour(const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x, float y,
                         float alpha) {
  const CFont* f = g_Text.current;
  // The scales are read from the font below, so it is tested here; ColourLine tests the text.
  if (f == nullptr) return;
  const uint32_t corners[4] = {c1, c2, c3, c4};
  ColourLine(text, corners, x, y, f->scaleX, f->scaleY, 0, alpha, false);
}

void Font_DrawLineTransformedColour(const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x,
                                    float y, float xscale, float yscale, float angle, float alpha) {
  const uint32_t corners[4] = {c1, c2, c3, c4};
  ColourLine(text, corners, x, y, xscale, yscale, angle, alpha, true);
}

// Width in whole pixels, with kerning. The spacing is unscaled and goes between characters, so
// none follows the last one. Null or empty text gives 0.
int32_t Font_LineWidth(CFont* font, const uint32_t* text, int32_t charSpacing) {
  if (font == nullptr || text == nullptr) return 0;
  int32_t w = 0, p = 0, previous = -1;
  for (const uint32_t* c = text; *c != 0; ++c) {
    const int32_t advance = font->GetKernedAdvance(previous, *c);
    // The running sum is truncated at every character: scale 1.5 with two advances of 5 gives 7,
    // then 14, not 15. Rounding once at the end would change the measured widths.
    w = static_cast<int32_t>(font->scaleX * static_cast<float>(advance) + static_cast<float>(p));
    p = w + charSpacing;
    previous = static_cast<int32_t>(*c);
  }
  return w;
}

// Width of the first n characters of the current font's line, stopping early at the terminator. It
// stays in floats, so the same two advances of 5 at scale 1.5 give 15 here.
float Font_PrefixWidth(const uint32_t* text, int32_t n, float charSpacing) {
  CFont* f = g_Text.current;
  if (f == nullptr || text == nullptr || n < 1) return 0.0f;
  float w = 0;
  int32_t previous = -1;
  for (int32_t i = 0; i < n && text[i] != 0; ++i) {
    w += f->scaleX * static_cast<float>(f->GetKernedAdvance(previous, text[i]));
    // Spacing is added only when another counted character follows: n = 3 on a two-character text
    // adds it once.
    if (i + 1 < n && text[i + 1] != 0) w += charSpacing;
    previous = static_cast<int32_t>(text[i]);
  }
  return w;
}

// The raw advance, without the font's scale or kerning; 0 when there is no current font or no such
// glyph.
int32_t Font_GetAdvance(uint32_t ch) {
  CFont* f = g_Text.current;
  const FontGlyph* g = f != nullptr ? f->GetGlyph(ch, false) : nullptr;
  return g != nullptr ? g->shift : 0;
}
