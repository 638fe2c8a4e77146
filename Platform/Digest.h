#pragma once
// MD5 (RFC 1321) and SHA-1 (RFC 3174) with the context layouts of those
// documents. The builtins print an MD5 digest as 32 lower-case hex digits
// ("%02x" per byte) and a SHA-1 digest as 40 ("%08x" per word of the
// intermediate hash).
#include <cstdint>

struct MD5Context {
  uint32_t count[2];  // bit count, low word first
  uint32_t state[4];
  uint8_t buffer[64];
  uint8_t digest[16];  // written by MD5Final
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* bytes, uint32_t length);
// Pads, appends the bit count and writes the digest into the context.
void MD5Final(MD5Context* context);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

struct SHA1Context {
  uint32_t intermediateHash[5];
  uint32_t lengthLow;  // in bits
  uint32_t lengthHigh;
  uint8_t messageBlock[64];
  int32_t messageBlockIndex;
  int32_t computed;
  int32_t corrupted;
};

void SHA1Reset(SHA1Context* context);
// Input after the result was taken, or past 2^64 bits, marks the context
// corrupted.
void SHA1Input(SHA1Context* context, const void* bytes, uint32_t length);
// 0 when corrupted, else 1; the digest is then the intermediate hash.
int SHA1Result(SHA1Context* context);
// Processes the 64 bytes in messageBlock and resets the block index.
void SHA1ProcessMessageBlock(SHA1Context* context);
void SHA1PadMessage(SHA1Context* context);

// The printed digests: 32 and 40 lower-case hex digits and a terminator.
void MD5ToHex(const MD5Context* context, char out[33]);
void SHA1ToHex(const SHA1Context* context, char out[41]);
