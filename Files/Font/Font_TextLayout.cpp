// The layout of text elements: paragraphs, word or character wrapping in a
// frame, alignment and justification, character, line and paragraph spacing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_Text.h"

namespace {

bool IsBreak(uint32_t c) { return c == '\r' || c == '\n'; }

// Working state of one split. `y` is the position the next line will get, and `maxWidth` grows
// only through Add, so a line appended any other way would be missing from the measured size.
struct Layout {
  uint32_t* buffer;
  int32_t total;  // characters in use, terminators included
  CFont* font;
  TextLines* lines;
  float lineStep, spaceWidth, charSpacing, frameWidth;
  float maxWidth = 0;
  float y = 0;

  void Add(uint32_t* text, int32_t words, float width) {
    TextLines_Append(lines, text, words, 0, y, width, 0);
    maxWidth = std::max(maxWidth, width);
    y += lineStep;
  }
  // A terminator before `at` (an absolute index); the rest of the buffer moves on.
  void Insert(int32_t at) {
    // The text grows by one element, so every later absolute index moves up by one; the caller
    // must adjust its own `end`, `we` and `shift` to match.
    memmove(buffer + at + 1, buffer + at, sizeof(uint32_t) * static_cast<size_t>(total - at));
    buffer[at] = 0;
    ++total;
  }
  int32_t Advance(int32_t previous, uint32_t c) const { return font != nullptr ? font->GetKernedAdvance(previous, c) : 0; }
};

}  // namespace

// Works inside one decoded buffer: breaks and spaces are overwritten with terminators and each
// TextLine points into it, so the lines stay valid only as long as `lines->buffer`. The font is
// `g_Text.current`, which has to be set beforehand. A null `text` returns before the old lines are
// freed and leaves both outputs untouched.
void Text_SplitLinesExt(const char* text, TextLines* lines, int32_t frameWidth, int32_t frameHeight,
                        uint32_t alignment, bool wrap, int32_t wrapMode, float* maxWidth, float* height,
                        float charSpacing, float lineSpacing, float paragraphSpacing) {
  if (text == nullptr || lines == nullptr) return;
  TextLines_Free(lines);
  CFont* f = g_Text.current;
  const float LH = f != nullptr ? static_cast<float>(f->lineHeight) : 0.0f;
  const FontGlyph* space = f != nullptr ? f->GetGlyph(32, false) : nullptr;
  const float sx = f != nullptr ? f->scaleX : 1.0f;
  int32_t n = 0;
  // Only character wrapping inserts terminators; the other modes overwrite existing breaks and
  // spaces, so their text never grows.
  uint32_t* buffer = Text_Decode(text, wrap && wrapMode == 1 ? 1 : 0, &n);
  lines->buffer = buffer;
  Layout L{buffer, n, f, lines, LH + lineSpacing, (space != nullptr ? sx * space->shift : 0.0f) + charSpacing,
           charSpacing, static_cast<float>(frameWidth)};

  // Paragraphs: starts and lengths; a CR LF or LF CR pair is one break.
  struct Paragraph {
    int32_t start, length;
  };
  // "a\r\n\nb" gives {0,1}, {3,0} and {4,1}: the pair at 1 and 2 is one break, the second "\n"
  // ends an empty paragraph.
  std::vector<Paragraph> paragraphs;
  int32_t start = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!IsBreak(buffer[i])) continue;
    paragraphs.push_back({start, i - start});
    const uint32_t c = buffer[i];
    buffer[i] = 0;
    if (i + 1 < n && IsBreak(buffer[i + 1]) && buffer[i + 1] != c) buffer[++i] = 0;
    start = i + 1;
  }
  // A break at the very end leaves `start` equal to `n`, so no empty paragraph follows it.
  if (start < n) paragraphs.push_back({start, n - start});

  int32_t shift = 0;  // terminators inserted so far move the later paragraphs on
  for (size_t k = 0; k < paragraphs.size(); ++k) {
    uint32_t* para = buffer + paragraphs[k].start + shift;
    int32_t end = paragraphs[k].length;
    TextLine* before = lines->tail;
    if (!wrap) {
      // Unwrapped paragraphs carry a word count of 0 and are measured with the character spacing
      // cut to a whole number, so 1.5 counts as 1.
      L.Add(para, 0, static_cast<float>(Font_LineWidth(f, para, static_cast<int32_t>(charSpacing))));
    } else {
      int32_t i = 0;
      while (i < end && para[i] == 32) ++i;
      // A paragraph of nothing but spaces takes up height but gets no TextLine; the `continue`
      // skips the spacing at the loop's end, so it is added here.
      if (i >= end) {
        L.y += L.lineStep + paragraphSpacing;
        continue;
      }
      int32_t lineStart = i, words = 0;
      float lw = 0;
      while (i < end) {
        int32_t we = i;
        while (we < end && para[we] != 32) ++we;
        // One space after a word (the rest of the paragraph moves left).
        if (we < end) {
          int32_t run = 1;
          while (we + run < end && para[we + run] == 32) ++run;
          // The gap closes within this paragraph only, so later paragraph starts and `shift` stay
          // as they are.
          if (run > 1) {
            memmove(para + we + 1, para + we + run, sizeof(uint32_t) * static_cast<size_t>(end - we - run));
            end -= run - 1;
            para[end] = 0;
          }
        }
        const float wW = Font_PrefixWidth(para + i, we - i, charSpacing);
        // The test leaves the space's own character spacing out, the stored width includes it:
        // with an 8 wide space, spacing 2, `lw` 40 and a word of 30, 78 is compared and 80 kept.
        const float candidate = lw + wW + (words > 0 ? L.spaceWidth - charSpacing : 0.0f);
        if (candidate <= L.frameWidth) {
          lw += (words > 0 ? L.spaceWidth : 0.0f) + wW;
          ++words;
        } else if (wW <= L.frameWidth || wrapMode != 1) {
          // The single space before this word becomes the finished line's terminator, and the word
          // opens the next line.
          if (words > 0) {
            para[i - 1] = 0;
            L.Add(para + lineStart, words, lw);
            lineStart = i;
            lw = wW;
            words = 1;
          } else {
            // An overlong first word without character wrapping gets a line to itself, uncut and
            // wider than the frame.
            if (we < end) para[we] = 0;
            L.Add(para + lineStart, 1, wW);
            lineStart = we + 1;
            lw = 0;
            words = 0;
          }
        } else {
          if (words > 0) {
            para[i - 1] = 0;
            L.Add(para + lineStart, words, lw);
          }
          // Character wrapping: pieces that fit, each cut off by a new terminator.
          int32_t pieceStart = i, pos = i, sum = 0, previous = -1;
          while (pos < we) {
            const auto w =
                static_cast<int32_t>(sx * static_cast<float>(L.Advance(previous, para[pos])) + charSpacing);
            // Each piece takes at least one character, even if that is wider than the frame;
            // otherwise the loop would insert terminators forever. With a frame of 25 and advances
            // of 10, "abcde" becomes "ab", "cd" and an open "e".
            if (pos > pieceStart && static_cast<float>(sum + w) > L.frameWidth) {
              const int32_t at = static_cast<int32_t>(para - buffer) + pos;
              L.Insert(at);
              ++shift;
              ++end;
              ++we;
              L.Add(para + pieceStart, 1, static_cast<float>(sum));
              pieceStart = ++pos;
              sum = 0;
              previous = -1;
              continue;
            }
            sum += w;
            previous = static_cast<int32_t>(para[pos]);
            ++pos;
          }
          // The last piece is not added yet, so following words can still join its line.
          lineStart = pieceStart;
          lw = static_cast<float>(sum);
          words = 1;
        }
        i = we + 1;
      }
      // The remaining line is measured afresh as a whole, not taken from `lw`.
      if (lineStart < end && para[lineStart] != 0)
        L.Add(para + lineStart, words, Font_PrefixWidth(para + lineStart, end - lineStart, charSpacing));
    }
    // The comparison with `before` makes sure the flag goes to a line of this paragraph.
    if (lines->tail != before && (wrap || k + 1 == paragraphs.size())) lines->tail->lastLine = true;
    L.y += paragraphSpacing;
  }

  // Takes off the gaps after the last line: two single lines of height 20 with spacings 4 and 10
  // reach y 68, and H is 54.
  const float H = L.y - lineSpacing - paragraphSpacing, M = L.maxWidth;
  // 0x0102 means vertical 1 (middle) and horizontal 2 (right); 3 justifies.
  const uint32_t vertical = alignment >> 8, horizontal = alignment & 0xFF;
  if (wrap && vertical != 0) {
    const float move = vertical == 1 ? (static_cast<float>(frameHeight) - H) * 0.5f : static_cast<float>(frameHeight) - H;
    if (move != 0)
      for (TextLine* l = lines->head; l != nullptr; l = l->next) l->y += move;
  }
  const float R = wrap ? static_cast<float>(frameWidth) : M;
  for (TextLine* l = lines->head; l != nullptr; l = l->next) {
    if (horizontal == 1) l->x = (R - l->width) * 0.5f;
    if (horizontal == 2) l->x = R - l->width;
    // Four words 170 wide in a 200 frame get 10 extra in each of three gaps. A paragraph's last
    // line and single words stay unstretched, which also avoids dividing by zero.
    if (horizontal == 3 && !l->lastLine && l->words > 1)
      l->spaceSpacing = (R - l->width) / static_cast<float>(l->words - 1);
  }
  if (maxWidth != nullptr) *maxWidth = M;
  if (height != nullptr) *height = H;
}

namespace {

void Measure(const char* text, int32_t font, int32_t frameWidth, bool wrap, int32_t wrapMode, float* width,
             float* height, float charSpacing, float lineSpacing, float paragraphSpacing) {
  // The split reads the global current font, so the requested one is selected and resolved first,
  // and the saved index is selected and resolved again afterwards.
  const int32_t saved = g_Text.currentIndex;
  Font_Select(font);
  Font_SetCurrent();
  TextLines lines{};
  Text_SplitLinesExt(text, &lines, frameWidth, 0x7FFFFFFF, 0, wrap, wrapMode, width, height, charSpacing,
                     lineSpacing, paragraphSpacing);
  TextLines_Free(&lines);
  Font_Select(saved);
  Font_SetCurrent();
}

}  // namespace

void Font_MeasureText(const char* text, int32_t font, float* width, float* height, float charSpacing,
                      float lineSpacing, float paragraphSpacing) {
  Measure(text, font, 0x7FFFFFFF, false, 0, width, height, charSpacing, lineSpacing, paragraphSpacing);
}

void Font_MeasureTextInFrame(const char* text, int32_t font, int32_t frameWidth, bool wrap, int32_t wrapMode,
                             float* width, float* height, float charSpacing, float lineSpacing,
                             float paragraphSpacing) {
  Measure(text, font, frameWidth, wrap, wrapMode, width, height, charSpacing, lineSpacing, paragraphSpacing);
}
