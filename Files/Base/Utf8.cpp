/*
 * Walks, measures, compares and searches UTF-8 text one code point at a time. Utf8GetChar is the
 * decoder under the comparisons, the searches and the UTF-16 count, and its 0 at the terminator is
 * what ends their loops. Utf8Length does not decode: it counts bytes by their top two bits, four
 * at a time where it can.
 */
#include "Files/Base/Utf8.h"

#include <cstring>
#include <cwctype>

// The lead byte gives the top bits and each following byte adds six: E2 82 AC starts as 2, becomes
// 0x82, then 0x20AC.
uint32_t Utf8GetChar(const char** p) {
  const auto* s = reinterpret_cast<const uint8_t*>(*p);
  const uint8_t lead = s[0];
  const int length = Utf8SequenceLength(lead);
  uint32_t cp;
  switch (length) {
    case 1: *p += 1; return lead;
    case 4: cp = lead & 0x07; break;
    case 3: cp = lead & 0x0F; break;
    default: cp = lead & 0x1F; break;
  }
  int i = 1;
  // Stopping at a 0 byte leaves *p on the terminator, so the next call returns 0 and the caller's
  // loop ends.
  for (; i < length && s[i] != 0; ++i) cp = (cp << 6) | (s[i] & 0x3F);
  *p += i;
  return cp;
}

// The caller provides the room, up to four bytes. 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC;
// bits above the low 21 are dropped.
void Utf8PutChar(char** p, uint32_t cp) {
  auto* out = reinterpret_cast<uint8_t*>(*p);
  if (cp < 0x80) {
    out[0] = static_cast<uint8_t>(cp);
    *p += 1;
  } else if (cp >= 0x10000) {
    out[0] = static_cast<uint8_t>(0xF0 | ((cp >> 18) & 0x07));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *p += 4;
  } else if (cp < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | ((cp >> 6) & 0x1F));
    out[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *p += 2;
  } else {
    out[0] = static_cast<uint8_t>(0xE0 | ((cp >> 12) & 0x0F));
    out[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *p += 3;
  }
}

const char* Utf8Advance(const char* p) {
  if (*p == 0) return p;
  const int length = Utf8SequenceLength(static_cast<uint8_t>(*p));
  int i = 1;
  while (i < length && p[i] != 0) ++i;
  return p + i;
}

// Goes by continuation bytes, not by the lead's length, because the lead is not known until it is
// reached.
const char* Utf8Back(const char* text, const char* p) {
  if (p <= text) return text;
  --p;
  while (p > text && (static_cast<uint8_t>(*p) & 0xC0) == 0x80) --p;
  return p;
}

namespace {

inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The word loop reads the aligned word that holds the terminator whole. An
// aligned word never crosses a page, but the bytes after the terminator may
// lie outside the text's block, so the address checker must not see them.
#if defined(__clang__) || defined(__GNUC__)
#define KOVRA_WORD_READS __attribute__((no_sanitize("address"), no_sanitize("hwaddress")))
#else
#define KOVRA_WORD_READS
#endif

KOVRA_WORD_READS inline uint32_t ReadWord(const uint8_t* p) {
  uint32_t w;
  __builtin_memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

KOVRA_WORD_READS int32_t Utf8Length(const char* text) {
  if (text == nullptr) return 0;
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  int32_t bytes = 0;
  int32_t continuations = 0;
  // Single bytes up to a 4-byte boundary, so that the word reads below are aligned.
  while ((reinterpret_cast<uintptr_t>(s) & 3) != 0) {
    if (*s == 0) return bytes - continuations;
    continuations += IsContinuation(*s) ? 1 : 0;
    ++bytes;
    ++s;
  }
  for (;;) {
    const uint32_t w = ReadWord(s);
    // Non-zero exactly when one of the four bytes is 0, so the terminator's word is left to the
    // last loop.
    if (((w - 0x01010101u) & ~w & 0x80808080u) != 0) break;
    // Sets the low bit of each byte whose bit 7 is set and bit 6 clear; the multiplication adds
    // the four bits up in the top byte. E2 82 AC 41 has two marks, so its 4 bytes count as 2 code
    // points.
    const uint32_t marks = (w >> 7) & (~w >> 6) & 0x01010101u;
    continuations += static_cast<int32_t>((marks * 0x01010101u) >> 24);
    bytes += 4;
    s += 4;
  }
  // The terminator's word, byte by byte (the check above read it already).
  for (; *s != 0; ++s) {
    continuations += IsContinuation(*s) ? 1 : 0;
    ++bytes;
  }
  return bytes - continuations;
}

int32_t Utf8CompareN(const char* a, const char* b, int32_t n) {
  for (;;) {
    const uint32_t ca = Utf8GetChar(&a);
    const uint32_t cb = Utf8GetChar(&b);
    --n;
    // Stopping at a shared 0 keeps both pointers from running past their terminators when n is
    // larger than the texts.
    if (ca != cb || n <= 0 || ca == 0) return static_cast<int32_t>(ca - cb);
  }
}

namespace {

// The locale's lower case of a code point of the Basic Multilingual Plane;
// others stay as they are (the mapping takes 16-bit units).
inline uint32_t FoldCase(uint32_t c) {
  return c > 0xFFFF ? c : static_cast<uint32_t>(towlower(static_cast<wint_t>(c)));
}

}  // namespace

int32_t Utf8CompareNoCase(const char* a, const char* b) {
  for (;;) {
    const uint32_t ca = Utf8GetChar(&a);
    const uint32_t cb = Utf8GetChar(&b);
    if (FoldCase(ca) != FoldCase(cb)) return static_cast<int32_t>(ca - cb);
    if (ca == 0) return 0;
  }
}

// Only the needle's own k code points are compared, so its terminator need not match. With an
// empty needle the single pair compared is a character against 0, which never matches.
const char* Utf8FindString(const char* haystack, const char* needle) {
  const int32_t h = Utf8Length(haystack);
  const int32_t k = Utf8Length(needle);
  if (h <= 0) return nullptr;
  const char* at = haystack;
  for (int32_t i = 0; i < h && *at != 0; ++i) {
    if (Utf8CompareN(at, needle, k) == 0) return at;
    at = Utf8Advance(at);
  }
  return nullptr;
}

const char* Utf8FindLastOf(const char* text, uint32_t c1, uint32_t c2) {
  if (text == nullptr) return nullptr;
  // The search starts on the terminator itself, so a c1 or c2 of 0 would match there. To look for
  // one character, pass it twice.
  const char* at = text + strlen(text);
  for (;;) {
    const char* cursor = at;
    const uint32_t c = Utf8GetChar(&cursor);
    if (c == c1 || c == c2) return at;
    if (at == text) return nullptr;
    at = Utf8Back(text, at);
  }
}

bool Utf8IsWhitespace(const char* p) {
  const uint32_t c = Utf8GetChar(&p);
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  if (c >= 0x2000 && c <= 0x200D) return true;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF: return true;
    default: return false;
  }
}

// Example: "A" followed by U+1F600 gives 1 + 2 = 3. The terminator is not counted.
int32_t Utf8Utf16Length(const char* text) {
  if (text == nullptr) return 0;
  int32_t n = 0;
  for (uint32_t c; (c = Utf8GetChar(&text)) != 0;) n += c > 0xFFFF ? 2 : 1;
  return n;
}
