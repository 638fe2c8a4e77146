/*
 * Computes MD5 and SHA-1 digests of data fed in pieces of any size. Each context carries the
 * running hash state, a 64-byte block being filled and a 64-bit count of message bits; a block is
 * folded into the state as soon as it is full. A caller resets the context, feeds it, finishes it
 * and only then converts to hex. The MD5 hex reads digest bytes written by the finishing step,
 * while the SHA-1 hex prints the state words themselves, so calling it early shows an intermediate
 * value.
 */
#include "Platform/Digest.h"

#include <cstdio>
#include <cstring>

#include "Host/Digest/Md5Block.h"

namespace {

// n must be 1 to 31, since a shift by 32 is undefined.
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void MD5Init(MD5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  std::memset(context->buffer, 0, sizeof context->buffer);
  std::memset(context->digest, 0, sizeof context->digest);
}

void MD5Transform(uint32_t state[4], const uint8_t block[64]) { host::Md5Block(state, block); }

void MD5Update(MD5Context* context, const void* bytes, uint32_t length) {
  if (length == 0 || bytes == nullptr) return;
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // Bytes waiting in the buffer: after 70 bytes the count is 560 bits, 560 >> 3 is 70, and 70 & 63
  // leaves 6.
  uint32_t index = (context->count[0] >> 3) & 0x3F;
  const uint32_t bitsLow = length << 3;
  context->count[0] += bitsLow;
  // An unsigned sum smaller than what was added has wrapped, so carry one. The next line adds the
  // three bits that length << 3 pushed out.
  if (context->count[0] < bitsLow) context->count[1]++;
  context->count[1] += length >> 29;

  const uint32_t partLen = 64 - index;
  uint32_t i = 0;
  // With 60 bytes waiting and 100 arriving, 4 complete the buffer, 64 are hashed straight from the
  // input and 32 are kept.
  if (length >= partLen) {
    std::memcpy(&context->buffer[index], in, partLen);
    MD5Transform(context->state, context->buffer);
    for (i = partLen; i + 63 < length; i += 64) MD5Transform(context->state, in + i);
    index = 0;
  }
  std::memcpy(&context->buffer[index], in + i, length - i);
}

void MD5Final(MD5Context* context) {
  uint8_t bits[8];
  // The length is saved before padding, because the padding updates advance the count too.
  for (int i = 0; i < 8; ++i) bits[i] = uint8_t(context->count[i / 4] >> (8 * (i % 4)));
  static const uint8_t kPadding[64] = {0x80};
  const uint32_t index = (context->count[0] >> 3) & 0x3F;
  // Pads by 1 to 64 bytes up to offset 56, so the 8 length bytes complete a block: index 55 gives
  // 1, index 56 gives 64.
  const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(context, kPadding, padLen);
  MD5Update(context, bits, 8);
  for (int i = 0; i < 16; ++i) context->digest[i] = uint8_t(context->state[i / 4] >> (8 * (i % 4)));
}

void SHA1Reset(SHA1Context* context) {
  context->lengthLow = 0;
  context->lengthHigh = 0;
  context->messageBlockIndex = 0;
  context->intermediateHash[0] = 0x67452301;
  context->intermediateHash[1] = 0xEFCDAB89;
  context->intermediateHash[2] = 0x98BADCFE;
  context->intermediateHash[3] = 0x10325476;
  context->intermediateHash[4] = 0xC3D2E1F0;
  std::memset(context->messageBlock, 0, sizeof context->messageBlock);
  context->computed = 0;
  context->corrupted = 0;
}

void SHA1ProcessMessageBlock(SHA1Context* context) {
  static const uint32_t K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t w[80];
  const uint8_t* m = context->messageBlock;
  for (int t = 0; t < 16; ++t)
    w[t] =
        uint32_t(m[4 * t]) << 24 | uint32_t(m[4 * t + 1]) << 16 | uint32_t(m[4 * t + 2]) << 8 | uint32_t(m[4 * t + 3]);
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

  uint32_t a = context->intermediateHash[0], b = context->intermediateHash[1], c = context->intermediateHash[2],
           d = context->intermediateHash[3], e = context->intermediateHash[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20) f = (b & c) | (~b & d);
    else if (t < 40) f = b ^ c ^ d;
    else if (t < 60) f = (b & c) | (b & d) | (c & d);
    else f = b ^ c ^ d;
    const uint32_t temp = Rotl(a, 5) + f + e + w[t] + K[t / 20];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  context->intermediateHash[0] += a;
  context->intermediateHash[1] += b;
  context->intermediateHash[2] += c;
  context->intermediateHash[3] += d;
  context->intermediateHash[4] += e;
  context->messageBlockIndex = 0;
}

void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length) {
  if (length == 0 || bytes == nullptr) return;
  // Input after the result marks the context corrupted, and SHA1Result then returns 0 until a
  // reset.
  if (context->computed || context->corrupted) {
    context->corrupted = 1;
    return;
  }
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  for (uint32_t i = 0; i < length && !context->corrupted; ++i) {
    context->messageBlock[context->messageBlockIndex++] = in[i];
    context->lengthLow += 8;
    // Steps of 8 wrap to exactly 0, so testing for zero catches every carry.
    if (context->lengthLow == 0) {
      context->lengthHigh++;
      if (context->lengthHigh == 0) context->corrupted = 1;
    }
    if (context->messageBlockIndex == 64) SHA1ProcessMessageBlock(context);
  }
}

void SHA1PadMessage(SHA1Context* context) {
  // With no room for the length, the padding spills into one more block.
  context->messageBlock[context->messageBlockIndex++] = 0x80;
  // The index already counts the 0x80 byte: 55 waiting bytes still fit, 56 need a second block.
  // Processing resets the index to 0, where the next fill starts.
  if (context->messageBlockIndex > 56) {
    while (context->messageBlockIndex < 64) context->messageBlock[context->messageBlockIndex++] = 0;
    SHA1ProcessMessageBlock(context);
  }
  while (context->messageBlockIndex < 56) context->messageBlock[context->messageBlockIndex++] = 0;
  for (int i = 0; i < 4; ++i) context->messageBlock[56 + i] = uint8_t(context->lengthHigh >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) context->messageBlock[60 + i] = uint8_t(context->lengthLow >> (24 - 8 * i));
  SHA1ProcessMessageBlock(context);
}

int SHA1Result(SHA1Context* context) {
  if (context->corrupted) return 0;
  // A repeated call skips the padding, which would change the finished hash.
  if (!context->computed) {
    SHA1PadMessage(context);
    // The message may hold sensitive data: clear it.
    std::memset(context->messageBlock, 0, sizeof context->messageBlock);
    context->lengthLow = 0;
    context->lengthHigh = 0;
    context->computed = 1;
  }
  return 1;
}

void MD5ToHex(const MD5Context* context, char out[33]) {
  // Each terminator is overwritten by the next pair; the last lands in out[32].
  for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", context->digest[i]);
}

void SHA1ToHex(const SHA1Context* context, char out[41]) {
  for (int i = 0; i < 5; ++i) snprintf(out + 8 * i, 9, "%08x", context->intermediateHash[i]);
}
