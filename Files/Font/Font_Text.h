#pragma once
// Text in the current font: the current font, splitting text into lines,
// measuring, and drawing plainly, transformed or with four corner colours;
// one line's glyphs become quads of the pending vertex batch (Font_Line.cpp).
// Main thread only.
#include <cstdint>

class CFont;
struct SDFEffectParams;

struct TextState {
  int32_t currentIndex = -1;  // -1: the built-in font
  CFont* current = nullptr;  // resolved at the start of every text call
  CFont* defaultFont = nullptr;
  int32_t halign = 0;  // 0 left, 1 centre, 2 right
  int32_t valign = 0;  // 0 top, 1 middle, 2 bottom
};
extern TextState g_Text;

struct TextLine {
  TextLine* next;
  uint32_t* text;  // NUL-terminated, inside the lines' buffer
  float x, y;
  float spaceSpacing;  // extra space of a justified line
  float width;
  bool lastLine;
  int32_t words;
};
struct TextLines {
  TextLine* head;
  TextLine* tail;
  int32_t count;
  uint32_t* buffer;
};

void Font_CreateDefault();
// Game end and shutdown: the built-in font goes and the text state starts over.
void Font_FreeDefault();
void Font_Select(int32_t index);
void Font_SetCurrent();

// UTF-8 into characters (no validation); n characters and a 0 after them.
uint32_t* Text_Decode(const char* text, int32_t extra, int32_t* n);
void Text_SplitLines(const char* text, int32_t wrapWidth, TextLines* lines);
void Text_SplitLinesExt(const char* text, TextLines* lines, int32_t frameWidth, int32_t frameHeight,
                        uint32_t alignment, bool wrap, int32_t wrapMode, float* maxWidth, float* height,
                        float charSpacing, float lineSpacing, float paragraphSpacing);
void TextLines_Free(TextLines* lines);
void TextLines_Append(TextLines* lines, uint32_t* text, int32_t words, float x, float y, float width,
                      float spaceSpacing);
bool Text_IsWhitespace(uint32_t c);

int32_t Text_StringWidth(const char* text, int32_t separation, int32_t wrapWidth, int32_t charSpacing);
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth);
void Font_MeasureText(const char* text, int32_t font, float* width, float* height, float charSpacing,
                      float lineSpacing, float paragraphSpacing);
void Font_MeasureTextInFrame(const char* text, int32_t font, int32_t frameWidth, bool wrap, int32_t wrapMode,
                             float* width, float* height, float charSpacing, float lineSpacing,
                             float paragraphSpacing);
uint32_t Font_FitCount(const uint32_t* text, uint32_t n, int32_t width, int32_t spacing, int32_t* outWidth);

void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y);
void Text_DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xscale,
                          float yscale, float angle);
void Text_DrawColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4, float x, float y, float alpha);
void Text_DrawTransformedColour(const char* text, int32_t separation, int32_t wrapWidth, float x, float y,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha);
void Text_DrawLines(const TextLines* lines, const SDFEffectParams* params, uint32_t flags, float x, float y,
                    float charSpacing);

// One line of characters in the current font (Font_Line.cpp).
void Font_DrawLine(const uint32_t* text, uint32_t colour, float x, float y, float alpha);
void Font_DrawLineSpaced(const uint32_t* text, uint32_t colour, float x, float y, float alpha, float charSpacing,
                         float spaceSpacing, uint32_t flags);
void Font_DrawLineTransformed(const uint32_t* text, uint32_t colour, float x, float y, float xscale, float yscale,
                              float angle, float alpha);
void Font_DrawLineColour(const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x, float y,
                         float alpha);
void Font_DrawLineTransformedColour(const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x,
                                    float y, float xscale, float yscale, float angle, float alpha);
int32_t Font_LineWidth(CFont* font, const uint32_t* text, int32_t charSpacing);
float Font_PrefixWidth(const uint32_t* text, int32_t n, float charSpacing);
int32_t Font_GetAdvance(uint32_t ch);
