// Typed reads of the byte stream, its text form and compressed blocks:
// every read takes exactly the bytes it reports and the position never
// leaves the stream. First input byte: the number n of operation bytes
// (byte % 32) that follow; the rest is the stream.
#include <cctype>
#include <cstring>
#include <string>

#include "FuzzTarget.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/MemoryManager.h"

namespace {

uint64_t LittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

void ReadOne(CStream& s, uint8_t op) {
  const int64_t start = s.position;
  const int64_t left = s.size - start;
  const uint8_t* at = s.data + start;
  switch (op % 6) {
    case 0: {
      const uint32_t v = s.ReadInteger();
      FUZZ_CHECK(left >= 4 ? s.position == start + 4 && v == LittleEndian(at, 4) : s.position == start && v == 0);
      break;
    }
    case 1: {
      const uint64_t v = s.ReadInt64();
      FUZZ_CHECK(left >= 8 ? s.position == start + 8 && v == LittleEndian(at, 8) : s.position == start && v == 0);
      break;
    }
    case 2: {
      const double d = s.ReadDouble();
      uint64_t bits;
      memcpy(&bits, &d, 8);
      FUZZ_CHECK(left >= 8 ? s.position == start + 8 && bits == LittleEndian(at, 8) : s.position == start && bits == 0);
      break;
    }
    case 3: {
      char* text = nullptr;
      s.ReadString(&text);
      if (text != nullptr) {
        const uint32_t length = static_cast<uint32_t>(LittleEndian(at, 4));
        FUZZ_CHECK(s.position == start + 4 + length && memcmp(text, at + 4, length) == 0 && text[length] == '\0');
        MemoryManager::Free(text);
      } else {
        FUZZ_CHECK(s.position == start || (s.position == start + 4 && LittleEndian(at, 4) == 0));
      }
      break;
    }
    case 4: {
      uint8_t bytes[64];
      const int64_t want = op >> 2;
      const int64_t got = s.Read(bytes, want);
      FUZZ_CHECK(got >= 0 && got <= want && s.position == start + got);
      FUZZ_CHECK(got == (want < 1 || left <= 0 ? 0 : (want < left ? want : left)));
      if (got > 0) FUZZ_CHECK(memcmp(bytes, at, static_cast<size_t>(got)) == 0);
      break;
    }
    case 5: {
      CStream* inflated = ZDecompressStream(&s);
      if (inflated != nullptr) FUZZ_CHECK(inflated->position == 0 && inflated->size >= 0);
      delete inflated;
      break;
    }
  }
  FUZZ_CHECK(s.position >= 0 && s.position <= s.size);
}

// The hex text of the content read so far decodes back to the same bytes.
void CheckTextForm(CStream& s) {
  char* text = nullptr;
  s.ConvertToString(&text);
  if (text == nullptr) {
    FUZZ_CHECK(s.position == 0);
    return;
  }
  FUZZ_CHECK(strlen(text) == static_cast<size_t>(2 * s.position));
  CStream back;
  back.ConvertFromString(text);
  FUZZ_CHECK(back.size == s.position && back.position == 0);
  FUZZ_CHECK(memcmp(back.data, s.data, static_cast<size_t>(s.position)) == 0);
  MemoryManager::Free(text);
}

}  // namespace

KOVRA_FUZZ_TARGET(stream) {
  if (size < 1) return;
  size_t ops = data[0] % 32;
  if (ops > size - 1) ops = size - 1;
  const uint8_t* op = data + 1;
  const size_t length = size - 1 - ops;
  // An exact-size copy, so any read past the end is caught.
  auto* bytes = new uint8_t[length > 0 ? length : 1];
  if (length > 0) memcpy(bytes, op + ops, length);
  fuzz::Guarded([&] {
    CStream s(bytes, static_cast<int64_t>(length));
    for (size_t i = 0; i < ops; ++i) ReadOne(s, op[i]);
    CheckTextForm(s);
    // The stream's bytes as a text: only its leading hex pairs are taken.
    std::string text(reinterpret_cast<const char*>(bytes), length);
    text.resize(strlen(text.c_str()));
    size_t pairs = 0;
    while (2 * pairs + 1 < text.size() && isxdigit(static_cast<unsigned char>(text[2 * pairs])) &&
           isxdigit(static_cast<unsigned char>(text[2 * pairs + 1])))
      ++pairs;
    CStream decoded;
    decoded.ConvertFromString(text.c_str());
    FUZZ_CHECK(decoded.size == static_cast<int64_t>(pairs) && decoded.position == 0);
  });
  delete[] bytes;
}
