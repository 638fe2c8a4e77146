// Base64: any bytes encode and decode back to themselves; any text decodes
// within the buffer it is given, to no more bytes than its decoded length.
// The input is both the bytes and (up to its first zero byte) the text.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzTarget.h"
#include "Platform/Base64.h"

namespace {

bool InAlphabet(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/'; }

void RoundTrip(const uint8_t* data, size_t size) {
  const size_t encodedSize = 4 * ((size + 2) / 3) + 1;
  std::unique_ptr<char[]> encoded(new char[encodedSize]);
  FUZZ_CHECK(base64_encode(data, static_cast<uint32_t>(size), encoded.get(), static_cast<int32_t>(encodedSize)));
  FUZZ_CHECK(strlen(encoded.get()) == encodedSize - 1);
  const int32_t length = base64_decoded_length(encoded.get());
  FUZZ_CHECK(length == static_cast<int32_t>(size));
  std::unique_ptr<uint8_t[]> decoded(new uint8_t[size + 1]);
  FUZZ_CHECK(base64_decode(encoded.get(), static_cast<int32_t>(size + 1), decoded.get(), true) ==
             static_cast<int32_t>(size));
  FUZZ_CHECK(memcmp(decoded.get(), data, size) == 0 && decoded[size] == 0);
  // One byte short of the encoded text's needs: refused, nothing written.
  bool encodedShort = false;
  fuzz::Guarded([&] {
    encodedShort =
        base64_encode(data, static_cast<uint32_t>(size), encoded.get(), static_cast<int32_t>(encodedSize - 1));
  });
  FUZZ_CHECK(!encodedShort);
}

void DecodeText(const std::string& text) {
  const int32_t length = base64_decoded_length(text.c_str());
  FUZZ_CHECK(length >= 0);
  // Exact-size buffers: with and without the terminator, and one too small.
  for (int32_t room : {length + 1, length, length / 2}) {
    for (bool terminate : {true, false}) {
      if (room <= 0) continue;
      std::unique_ptr<uint8_t[]> out(new uint8_t[room]);
      const int32_t n = base64_decode(text.c_str(), room, out.get(), terminate);
      FUZZ_CHECK(n >= 0 && n <= (terminate ? room - 1 : room) && n <= length);
    }
  }
  // A text wholly in the alphabet, padded to whole groups or not at all,
  // decodes to exactly its length.
  size_t valid = 0;
  while (valid < text.size() && InAlphabet(text[valid])) ++valid;
  size_t pad = valid;
  while (pad < text.size() && text[pad] == '=') ++pad;
  const bool whole = pad == valid || (pad - valid <= 2 && pad % 4 == 0);
  if (pad == text.size() && whole && valid % 4 != 1) {
    std::unique_ptr<uint8_t[]> out(new uint8_t[length + 1]);
    FUZZ_CHECK(base64_decode(text.c_str(), length + 1, out.get(), true) == length);
  }
}

}  // namespace

KOVRA_FUZZ_TARGET(base64) {
  fuzz::Guarded([&] {
    RoundTrip(data, size);
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(strlen(text.c_str()));
    DecodeText(text);
  });
}
