#include "Platform/Base64.h"

#include <cstring>

#include "Platform/Report.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of a base64 character, -1 for anything else ("=" included).
int SextetOf(unsigned char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  return -1;
}

}  // namespace

bool base64_encode(const void* source, uint32_t length, char* output, int32_t outputSize) {
  const uint64_t encoded = 4 * ((uint64_t(length) + 2) / 3);
  if (output == nullptr || outputSize < 0 || encoded + 1 > uint64_t(outputSize)) {
    platform::Report(
        platform::ReportKind::kRuntimeError,
        "base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
        int(encoded), int(outputSize));
    return false;
  }
  const uint8_t* in = static_cast<const uint8_t*>(source);
  if (in == nullptr) length = 0;
  char* out = output;
  uint32_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = kAlphabet[(group >> 6) & 63];
    *out++ = kAlphabet[group & 63];
  }
  const uint32_t left = length - i;
  if (left != 0) {
    uint32_t group = uint32_t(in[i]) << 16;
    if (left == 2) group |= uint32_t(in[i + 1]) << 8;
    *out++ = kAlphabet[(group >> 18) & 63];
    *out++ = kAlphabet[(group >> 12) & 63];
    *out++ = left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
  return true;
}

int32_t base64_decode(const char* text, int32_t outputSize, uint8_t* output, bool terminate) {
  if (output == nullptr || outputSize <= 0) return 0;
  const int64_t limit = terminate ? int64_t(outputSize) - 1 : int64_t(outputSize);
  int64_t written = 0;
  uint32_t group = 0;
  int count = 0;
  auto put = [&](uint8_t byte) {
    if (written < limit) output[written++] = byte;
  };
  if (text != nullptr) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
      const int v = SextetOf(*p);
      if (v < 0) break;
      group = group << 6 | uint32_t(v);
      if (++count == 4) {
        put(uint8_t(group >> 16));
        put(uint8_t(group >> 8));
        put(uint8_t(group));
        group = 0;
        count = 0;
      }
    }
  }
  // A last group of 2 or 3 characters holds 1 or 2 bytes; a lone one none.
  if (count == 2) {
    put(uint8_t(group >> 4));
  } else if (count == 3) {
    put(uint8_t(group >> 10));
    put(uint8_t(group >> 2));
  }
  if (terminate) output[written] = 0;
  return int32_t(written);
}

int32_t base64_decoded_length(const char* text) {
  if (text == nullptr) return 0;
  const size_t n = std::strlen(text);
  if (n == 0) return 0;
  const size_t lastGroup = 4 * ((n + 3) / 4) - 4;
  size_t extra = 0;
  for (size_t k = lastGroup + 1; k < n && SextetOf(static_cast<unsigned char>(text[k])) >= 0; ++k) ++extra;
  return int32_t(3 * (lastGroup / 4) + extra);
}
