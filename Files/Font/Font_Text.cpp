/*
 * Decodes UTF-8 text, splits it into lines, and measures or draws them with the current font. The
 * measuring and drawing calls first turn the selected index into g_Text.current through
 * Font_SetCurrent; Text_SplitLines and Font_FitCount rely on their caller for that. Lines are
 * pointers into one decoded buffer owned by the same TextLines, so they live and die together.
 * Drawing goes through Passes, which runs the line loop a second time when a drop shadow is
 * wanted.
 */
#include "Files/Font/Font_Text.h"

#include <algorithm>
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Code/VM_CallStack.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Default.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_SDF.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Platform/MathConstants.h"
#include "Platform/MemoryManager.h"

TextState g_Text;

namespace {

bool IsBreak(uint32_t c) { return c == '\r' || c == '\n'; }

float DrawAlpha() { return static_cast<float>(g_DrawAlpha) / 255.0f; }
// Drops the top byte; alpha travels separately through DrawAlpha.
uint32_t DrawColour() { return g_DrawColour & 0xFFFFFF; }

bool UserShaderCurrent() {
  return g_SDFShaderServices.userShaderCurrent != nullptr && g_SDFShaderServices.userShaderCurrent();
}

// The passes of one draw: a drop-shadow pass first when the font's effects
// ask for one, each pass of a distance-field font inside the shader bracket.
template <typename DrawPass>
void Passes(const SDFEffectParams* params, DrawPass draw) {
  // Font_SetCurrent must have run, since the font is used here without a null test.
  CFont* f = g_Text.current;
  const SDFEffectParams& p = params != nullptr ? *params : f->effects;
  // The shadow goes first so the text lands on top of it. Under a user shader the blur shader is
  // not selected, so the extra pass is left out.
  if (!UserShaderCurrent() && f->sdfEnabled && p.enabled && p.dropShadowEnable) {
    SDF_BeginDraw(f, true, params);
    draw(true, p);
    SDF_EndDraw();
  }
  if (f->sdfEnabled) SDF_BeginDraw(f, false, params);
  draw(false, p);
  if (f->sdfEnabled) SDF_EndDraw();
}

int32_t LineOffset(int32_t w) {
  if (g_Text.halign == 1) return -(w / 2);
  if (g_Text.halign == 2) return -w;
  return 0;
}

// Frees the lines at the end of the scope. It must not be copied, as both copies would free the
// same buffer.
struct Split {
  TextLines lines{};
  Split(const char* text, int32_t wrap) { Text_SplitLines(text, wrap, &lines); }
  ~Split() { TextLines_Free(&lines); }
};

}  // namespace

// Leaves out the no-break spaces 0xA0, 0x2007 and 0x202F, so wrapping does not split there. Zero
// counts as whitespace.
bool Text_IsWhitespace(uint32_t c) {
  return c == 0 || (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
         c == 0x205F || c == 0x3000;
}

void Font_CreateDefault() {
  if (g_Text.defaultFont == nullptr) g_Text.defaultFont = Font_NewDefault();
}

void Font_FreeDefault() {
  delete g_Text.defaultFont;
  // Resets the whole text state, so the selected font and the alignments return to their defaults
  // as well.
  g_Text = TextState{};
}

void Font_Select(int32_t index) {
  if (Font_Exists(index)) {
    g_Text.currentIndex = index;
    return;
  }
  Font_CreateDefault();
  // Any index without a font is remembered as -1, which makes Font_SetCurrent fall back to the
  // default font.
  g_Text.currentIndex = -1;
}

// Looks the font up afresh by index, because the font behind a pointer kept from an earlier call
// may since have been deleted or replaced.
void Font_SetCurrent() {
  CFont* f = Font_Get(g_Text.currentIndex);
  if (f == nullptr) {
    Font_CreateDefault();
    f = g_Text.defaultFont;
  }
  g_Text.current = f;
}

// Returns a zero-terminated buffer that the caller must free. Five characters with extra 1 get 5 *
// 2 + 1 = 11 slots, of which the decoder fills the first five.
uint32_t* Text_Decode(const char* text, int32_t extra, int32_t* count) {
  int32_t n = 0;
  for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p)
    if ((*p & 0xC0) != 0x80) ++n;
  auto* out = static_cast<uint32_t*>(QV_CALLOC(sizeof(uint32_t) * (static_cast<size_t>(n) * (1 + extra) + 1)));
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int32_t i = 0;
  // The bound on i matters for malformed input: stray continuation bytes were not counted above
  // and would otherwise decode to more codes than were allotted.
  while (*p != 0 && i < n) {
    const uint8_t lead = *p++;
    uint32_t c;
    int more;
    if (lead < 0x80) {
      c = lead;
      more = 0;
    } else if ((lead & 0xF8) == 0xF0) {
      c = lead & 0x07;
      more = 3;
    } else if ((lead & 0x20) != 0) {
      c = lead & 0x0F;
      more = 2;
    } else {
      // The bytes C3 A9 start with 3 here, and the loop below makes (3 << 6) | 0x29 = 0xE9.
      c = lead & 0x1F;
      more = 1;
    }
    // Stops at the terminator, so a sequence cut short does not read past the end of the text.
    for (; more > 0 && *p != 0; --more) c = (c << 6) | (*p++ & 0x3F);
    out[i++] = c;
  }
  *count = i;
  return out;
}

void TextLines_Free(TextLines* lines) {
  if (lines == nullptr) return;
  for (TextLine* l = lines->head; l != nullptr;) {
    TextLine* next = l->next;
    MemoryManager::Free(l);
    l = next;
  }
  // Freed once for the whole list, since the lines point into it.
  MemoryManager::Free(lines->buffer);
  *lines = TextLines{};
}

// Stores the text pointer without copying, so the characters must outlive the line.
void TextLines_Append(TextLines* lines, uint32_t* text, int32_t words, float x, float y, float width,
                      float spaceSpacing) {
  auto* l = static_cast<TextLine*>(QV_CALLOC(sizeof(TextLine)));
  l->text = text;
  l->words = words;
  l->x = x;
  l->y = y;
  l->width = width;
  l->spaceSpacing = spaceSpacing;
  if (lines->tail != nullptr) {
    lines->tail->next = l;
  } else {
    lines->head = l;
  }
  lines->tail = l;
  ++lines->count;
}

void Text_SplitLines(const char* text, int32_t wrapWidth, TextLines* lines) {
  if (text == nullptr || lines == nullptr) return;
  // A negative width means breaking at line breaks alone.
  const bool wrap = wrapWidth >= 0;
  const int32_t W = wrap ? wrapWidth : 10000000;
  // Releases earlier contents, so the caller must pass an initialised or previously filled
  // TextLines.
  TextLines_Free(lines);
  int32_t n = 0;
  uint32_t* t = Text_Decode(text, 0, &n);
  lines->buffer = t;
  // Empty text yields no lines at all, which makes its height 0.
  if (n == 0) return;
  CFont* f = g_Text.current;
  auto advance = [f](int32_t previous, uint32_t c) { return f != nullptr ? f->GetKernedAdvance(previous, c) : 0; };
  int32_t s = 0, i = 0;
  uint32_t endedWith = 0;  // the break character that ended the last line
  int32_t endedAt = -1;
  for (;;) {
    int32_t width = 0;
    if (!wrap) {
      while (i < n && !IsBreak(t[i])) ++i;
    } else {
      int32_t previous = -1;
      while (width < W && t[i] == 32) {
        width += advance(previous, 32);
        previous = 32;
        ++i;
      }
      // Runs until the width is reached, so the last character taken may overshoot; that is
      // corrected further down.
      while (width < W && i < n && !IsBreak(t[i])) {
        width += advance(previous, t[i]);
        previous = static_cast<int32_t>(t[i]);
        ++i;
      }
    }
    // A CR LF or LF CR pair is one break.
    if (i == s && i < n && IsBreak(t[i]) && endedAt == s - 1 && endedWith != 0 && endedWith != t[i]) {
      // Forgets the break once its pair is complete, so a following one starts anew: "a\r\n\r\nb"
      // gives "a", an empty line and "b".
      endedWith = 0;
      endedAt = -1;
      s = i = i + 1;
      if (s >= n) break;
      continue;
    }
    int32_t at;  // where this line's character run stops
    if (!wrap || (i < n && IsBreak(t[i]))) {
      at = i;
      // Saved before the zero overwrites it, because the next turn needs it to recognise a pair.
      endedWith = i < n ? t[i] : 0;
      endedAt = i;
      t[i] = 0;
      TextLines_Append(lines, t + s, 0, 0, 0, 0, 0);
    } else {
      // Gives back the overshooting character; an exact fit is kept. With 10-pixel characters and
      // a limit of 25, three are taken and one returned.
      if (width > W) {
        --i;
        // Not even one character fits, so splitting stops here and the lines found so far remain.
        if (i == s) {
          char* stack = BuildCallStackText();
          ReleaseConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, W,
                                 stack != nullptr ? stack : "");
          MemoryManager::Free(stack);
          return;
        }
      }
      if (i < n && IsBreak(t[i])) {
        at = i;
        endedWith = t[i];
        endedAt = i;
        t[i] = 0;
        TextLines_Append(lines, t + s, 0, 0, 0, 0, 0);
      } else {
        // The line stopped inside a word, so it goes back to the previous whitespace. If eight
        // characters of "hello world" fit, the break moves from index 8 to 5 and the lines are
        // "hello" and "world".
        if (!(i == n || Text_IsWhitespace(t[i]))) {
          int32_t j = i - 1;
          while (j > s && !Text_IsWhitespace(t[j])) --j;
          if (j > s) {
            i = j;
          } else {
            // A word longer than the line stays whole.
            while (i < n && !Text_IsWhitespace(t[i])) ++i;
          }
        }
        at = i;
        endedWith = i < n && IsBreak(t[i]) ? t[i] : 0;
        endedAt = endedWith != 0 ? i : -1;
        // Trims trailing whitespace from the stored line, while `at` keeps the real break position
        // for the next start.
        int32_t e = i;
        while (e > s && Text_IsWhitespace(t[e - 1]) && t[e - 1] != 0) --e;
        if (i < n) t[i] = 0;
        t[e] = 0;
        TextLines_Append(lines, t + s, 0, 0, 0, 0, 0);
      }
    }
    s = at + 1;
    // A final break adds no empty line: "a\n" is one line and "a\n\n" is two.
    if (s >= n) break;
    i = s;
  }
}

int32_t Text_StringWidth(const char* text, int32_t separation, int32_t wrapWidth, int32_t charSpacing) {
  (void)separation;
  Font_SetCurrent();
  Split split(text, wrapWidth);
  int32_t widest = 0;
  // Takes the longest line, not the wrap width; text without lines measures 0.
  for (const TextLine* l = split.lines.head; l != nullptr; l = l->next)
    widest = std::max(widest, Font_LineWidth(g_Text.current, l->text, charSpacing));
  return widest;
}

int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth) {
  Font_SetCurrent();
  Split split(text, wrapWidth);
  const int32_t n = split.lines.count;
  if (n == 0) return 0;
  const auto h = static_cast<int32_t>(static_cast<float>(g_Text.current->lineHeight) * g_Text.current->scaleY);
  // The last line counts by its own height, the others by the separation. Height 20, three lines
  // and separation 30 give 20 + 2 * 30 = 80.
  return h + (n - 1) * (separation < 0 ? h : separation);
}

uint32_t Font_FitCount(const uint32_t* text, uint32_t n, int32_t width, int32_t spacing, int32_t* outWidth) {
  CFont* f = g_Text.current;
  float sum = 0;
  int32_t previous = -1;
  for (uint32_t k = 0; k < n; ++k) {
    const float w = (f != nullptr ? f->scaleX * static_cast<float>(f->GetKernedAdvance(previous, text[k])) : 0.0f) +
                    static_cast<float>(spacing);
    if (sum + w > static_cast<float>(width)) {
      // Reports one character even if it is too wide, so a caller stepping by the result keeps
      // moving. With 10-pixel advances and a width of 25 the result is 2 and the reported width
      // 20.
      if (k == 0) {
        if (outWidth != nullptr) *outWidth = static_cast<int32_t>(w);
        return 1;
      }
      if (outWidth != nullptr) *outWidth = static_cast<int32_t>(sum);
      return k;
    }
    sum += w;
    previous = static_cast<int32_t>(text[k]);
  }
  if (outWidth != nullptr) *outWidth = static_cast<int32_t>(sum);
  return n;
}

namespace {

// Plain and colour text: lines stacked by the line distance from (x, y);
// `colourAlign` is the colour calls' vertical alignment (by n lines, not n - 1).
template <typename DrawLine>
void DrawPlain(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, bool colourAlign,
               DrawLine drawLine) {
  if (text == nullptr || text[0] == 0) return;
  Font_SetCurrent();
  Split split(text, wrapWidth);
  CFont* f = g_Text.current;
  const auto h = static_cast<int32_t>(static_cast<float>(f->lineHeight) * f->scaleY);
  const int32_t d = separation < 0 ? h : separation;
  const int32_t n = split.lines.count;
  // The two rules differ once the separation is not the line height. Three lines of height 20 and
  // separation 30, centred, move up 90 / 2 = 45 here but 10 + 30 = 40 below.
  if (colourAlign) {
    if (g_Text.valign == 1) y -= static_cast<float>((n * d) / 2);
    if (g_Text.valign == 2) y -= static_cast<float>(n * d);
  } else if (g_Text.valign == 1) {
    y -= static_cast<float>(h / 2);
    y -= static_cast<float>(((n - 1) * d) / 2);
  } else if (g_Text.valign == 2) {
    y -= static_cast<float>(h);
    y -= static_cast<float>((n - 1) * d);
  }
  Passes(nullptr, [&](bool shadow, const SDFEffectParams& p) {
    const float ox = shadow ? p.dropShadowOffsetX : 0.0f, oy = shadow ? p.dropShadowOffsetY : 0.0f;
    int32_t k = 0;
    for (const TextLine* l = split.lines.head; l != nullptr; l = l->next, ++k) {
      // An empty line draws nothing but still advances k, so its gap remains.
      if (l->text[0] == 0) continue;
      const int32_t offset = LineOffset(Font_LineWidth(f, l->text, 0));
      drawLine(l->text, x + ox + static_cast<float>(offset), y + oy + static_cast<float>(k * d));
    }
  });
}

}  // namespace

void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y) {
  DrawPlain(text, separation, wrapWidth, x, y, false, [](const uint32_t* line, float lx, float ly) {
    Font_DrawLine(line, DrawColour(), lx, ly, DrawAlpha());
  });
}

void Text_DrawColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4, float x, float y, float alpha) {
  // Colours and alpha come from the caller; the global draw colour and alpha play no part.
  DrawPlain(text, separation, wrapWidth, x, y, true, [&](const uint32_t* line, float lx, float ly) {
    Font_DrawLineColour(line, c1, c2, c3, c4, lx, ly, alpha);
  });
}

namespace {

// Transformed text: the origin moves along the rotated axes.
template <typename DrawLine>
void DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xscale,
                     float yscale, float angle, DrawLine drawLine) {
  if (text == nullptr || text[0] == 0) return;
  Font_SetCurrent();
  Split split(text, wrapWidth);
  CFont* f = g_Text.current;
  const int32_t d =
      separation < 0 ? static_cast<int32_t>(static_cast<float>(f->lineHeight) * f->scaleY) : separation;
  const double radians = angle * kPi8Digits / 180.0;
  // Text runs along (c, -s) and lines stack along (s, c). At 90 degrees that is upwards and to the
  // right.
  const auto c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
  const auto n = static_cast<float>(split.lines.count);
  // Aligns by n whole lines, as the colour calls do: three lines of 20 at yscale 2 make 120.
  const float total = n * static_cast<float>(d) * yscale;
  if (g_Text.valign == 1) {
    y -= total * c / 2;
    x -= total * s / 2;
  } else if (g_Text.valign == 2) {
    y -= total * c;
    x -= total * s;
  }
  const float lineX = f->scaleX * xscale, lineY = f->scaleY * yscale;
  Passes(nullptr, [&](bool shadow, const SDFEffectParams& p) {
    float ox = x, oy = y;
    if (shadow) {
      // The shadow offset is scaled and rotated with the text, whereas DrawPlain adds it as it
      // stands.
      const float dx = p.dropShadowOffsetX * f->scaleX * xscale, dy = p.dropShadowOffsetY * f->scaleY * yscale;
      ox += dx * c + dy * s;
      oy += -dx * s + dy * c;
    }
    int32_t k = 0;
    for (const TextLine* l = split.lines.head; l != nullptr; l = l->next, ++k) {
      if (l->text[0] == 0) continue;
      const auto w = static_cast<float>(Font_LineWidth(f, l->text, 0));
      // Halved as a float, so a width of 101 at scale 1 moves by 50.5, unlike in LineOffset.
      const float along = g_Text.halign == 1 ? -(w * xscale) / 2 : g_Text.halign == 2 ? -(w * xscale) : 0.0f;
      const float down = static_cast<float>(k) * static_cast<float>(d) * yscale;
      drawLine(l->text, ox + along * c + down * s, oy - along * s + down * c, lineX, lineY);
    }
  });
}

}  // namespace

void Text_DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xscale,
                          float yscale, float angle) {
  DrawTransformed(text, separation, wrapWidth, x, y, xscale, yscale, angle,
                  [&](const uint32_t* line, float lx, float ly, float sx, float sy) {
                    Font_DrawLineTransformed(line, DrawColour(), lx, ly, sx, sy, angle, DrawAlpha());
                  });
}

void Text_DrawTransformedColour(const char* text, int32_t separation, int32_t wrapWidth, float x, float y,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  DrawTransformed(text, separation, wrapWidth, x, y, xscale, yscale, angle,
                  [&](const uint32_t* line, float lx, float ly, float sx, float sy) {
                    Font_DrawLineTransformedColour(line, c1, c2, c3, c4, lx, ly, sx, sy, angle, alpha);
                  });
}

// Draws lines whose positions are already laid out, relative to (x, y), without applying
// alignment. Parameters that are not null replace the font's own effects for this call, and the
// lines stay the caller's.
void Text_DrawLines(const TextLines* lines, const SDFEffectParams* params, uint32_t flags, float x, float y,
                    float charSpacing) {
  if (lines == nullptr) return;
  Font_SetCurrent();
  Passes(params, [&](bool shadow, const SDFEffectParams& p) {
    const float ox = shadow ? p.dropShadowOffsetX : 0.0f, oy = shadow ? p.dropShadowOffsetY : 0.0f;
    for (const TextLine* l = lines->head; l != nullptr; l = l->next) {
      if (l->text == nullptr || l->text[0] == 0) continue;
      Font_DrawLineSpaced(l->text, DrawColour(), x + ox + l->x, y + oy + l->y, DrawAlpha(), charSpacing,
                          l->spaceSpacing, flags);
    }
  });
}
