// Fonts made of the frames of a sprite, one frame per character.
#include <algorithm>
#include <vector>

#include "Files/Base/Utf8.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Sprites.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

bool HasFrames(const CSprite* s) { return s->m_entries != nullptr && s->m_entryCount > 0; }

// Vector sprites keep no per-frame bounds here: their extent is the sprite's width.
void FrameExtent(const CSprite* s, int32_t frame, int32_t* left, int32_t* right) {
  *left = 0;
  *right = s->m_width;
  if (s->m_type == kSpriteVector || s->m_type == kSpriteVector2) return;
  // A frame without an entry keeps the full sprite width set above.
  if (frame < 0 || frame >= s->m_entryCount || s->m_entries[frame] == nullptr) return;
  // An entry with targetX 3 and targetWidth 10 gives the extent 3 to 13.
  const TexturePageEntry* e = s->m_entries[frame];
  *left = e->targetX;
  *right = e->targetX + e->targetWidth;
}

void DrawExt(CSprite* s, int32_t frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
             float alpha) {
  s->DrawExt(static_cast<float>(frame), x, y, xs, ys, angle, colour, alpha);
}

// Passes the whole sprite area as the part to draw, from 0, 0 to its full width and height.
void DrawGeneral(CSprite* s, int32_t frame, float x, float y, float xs, float ys, float angle,
                 const uint32_t colours[4], float alpha) {
  s->DrawGeneral(static_cast<float>(frame), 0, 0, static_cast<float>(s->m_width), static_cast<float>(s->m_height), x,
                 y, xs, ys, angle, colours[0], colours[1], colours[2], colours[3], alpha);
}

}  // namespace

FontSpriteServices g_FontSprites = {HasFrames, FrameExtent, DrawExt, DrawGeneral};

// Pairs character i with frame i, then sorts the glyphs by character. On failure the font stays
// cleared with valid false.
bool CFont::InitFromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
  Clear();
  spriteIndex = sprite;
  const CSprite* s = Sprite_Get(sprite);
  if (s == nullptr || g_FontSprites.hasFrames == nullptr || !g_FontSprites.hasFrames(s)) {
    valid = false;
    return false;
  }
  fontname = MemoryManager::StrDup(s->m_name != nullptr ? s->m_name : "");
  std::vector<uint16_t> chars;
  // Codes are cut to 16 bits, so U+1F600 is stored as 0xF600.
  for (const char* p = characters != nullptr ? characters : ""; *p != 0;)
    chars.push_back(static_cast<uint16_t>(Utf8GetChar(&p)));
  const int32_t frames = s->m_frameCount;
  // Surplus characters or frames are ignored: five characters on three frames make three glyphs.
  int32_t n = std::min(static_cast<int32_t>(chars.size()), frames);
  chars.resize(static_cast<size_t>(std::max(n, 0)));
  // Searched after the cut, so a space beyond the last frame counts as missing.
  const bool hasSpace = std::find(chars.begin(), chars.end(), uint16_t{32}) != chars.end();
  // Adding a space also ensures at least one glyph, which the read of glyphs[0] below needs.
  if (!hasSpace) chars.push_back(32);
  glyphCount = static_cast<int32_t>(chars.size());
  // The records live in the block of the pointer array.
  auto* block = static_cast<uint8_t*>(
      QV_CALLOC((sizeof(FontGlyph*) + sizeof(FontGlyph)) * static_cast<size_t>(glyphCount)));
  glyphs = reinterpret_cast<FontGlyph**>(block);
  // Ten glyphs with 8-byte pointers put the first record at byte 80. Both parts share one
  // allocation, so the records must not be freed on their own.
  auto* records = reinterpret_cast<FontGlyph*>(block + sizeof(FontGlyph*) * static_cast<size_t>(glyphCount));
  int32_t widest = 0;
  for (int32_t i = 0; i < glyphCount; ++i) {
    FontGlyph* g = &records[i];
    glyphs[i] = g;
    g->ch = chars[static_cast<size_t>(i)];
    if (!hasSpace && i == glyphCount - 1) continue;  // the appended space, below
    int32_t left = 0, right = s->m_width;
    if (proportional && i < frames && g_FontSprites.frameExtent != nullptr)
      g_FontSprites.frameExtent(s, i, &left, &right);
    // For sprite glyphs w holds the frame number, not a width. It has to be stored because sorting
    // loses the original position.
    g->w = static_cast<int16_t>(static_cast<uint16_t>(i));
    g->h = static_cast<int16_t>(s->m_height);
    // Kept in 16 bits: summed wrapping, as a separation may be near 2^31.
    g->shift = static_cast<int16_t>(static_cast<uint32_t>(right) - static_cast<uint32_t>(left) +
                                    static_cast<uint32_t>(separation));
    // Shifts the frame so its visible part starts at the pen. Extent 3 to 13 with separation 2
    // gives offset -3 and shift 12.
    g->offset = static_cast<int16_t>(-left);
    widest = std::max<int32_t>(widest, g->shift);
    lineHeight = std::max<int32_t>(lineHeight, g->h);
  }
  // The appended space has no frame, so it advances as far as the widest glyph.
  if (!hasSpace) records[glyphCount - 1].shift = static_cast<int16_t>(widest);
  // Moves the pointers and leaves the records in place. Being stable, it keeps repeated characters
  // in the order they were given.
  std::stable_sort(glyphs, glyphs + glyphCount, [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
  first = glyphs[0]->ch;
  last = first + glyphCount;
  return true;
}
