#include "Files/Base/Utf8.h"

uint32_t Utf8Next(const char** p) {
  const auto* s = reinterpret_cast<const uint8_t*>(*p);
  const uint32_t c = s[0];
  if (c == 0) return 0;
  int extra = 0;
  uint32_t cp = c;
  if (c >= 0xC0 && c < 0xE0) {
    extra = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c < 0xF0) {
    extra = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c < 0xF8) {
    extra = 3;
    cp = c & 0x07;
  }
  for (int i = 1; i <= extra; ++i) {
    if ((s[i] & 0xC0) != 0x80) {
      // Broken sequence: the lead byte stands alone.
      *p += 1;
      return c;
    }
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  *p += 1 + extra;
  return cp;
}

int32_t Utf8Length(const char* text) {
  if (text == nullptr) return 0;
  int32_t n = 0;
  while (Utf8Next(&text) != 0) ++n;
  return n;
}

int32_t Utf8CompareN(const char* a, const char* b, int32_t n) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t ca = Utf8Next(&a);
    const uint32_t cb = Utf8Next(&b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

const char* Utf8FindLastOf(const char* text, uint32_t c1, uint32_t c2) {
  if (text == nullptr) return nullptr;
  const char* found = nullptr;
  for (;;) {
    const char* at = text;
    const uint32_t c = Utf8Next(&text);
    if (c == 0) return found;
    if (c == c1 || c == c2) found = at;
  }
}

int32_t Utf8Utf16Length(const char* text) {
  if (text == nullptr) return 0;
  int32_t n = 0;
  for (uint32_t c; (c = Utf8Next(&text)) != 0;) n += c > 0xFFFF ? 2 : 1;
  return n;
}
