/*
 * Checks the MD5, SHA-1 and CRC-32 routines against known digests. The helpers run a message
 * through start, update and finish on a fresh context and print the result as hex, either in one
 * call or cut into pieces, since the digest must not depend on where the cuts fall. Further tests
 * work on a context directly to check its bit counters, its corrupted flag and what happens to
 * input after the result was taken. The CRC table has to be filled before the first checksum.
 */
#include "Platform/Digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Hash.h"

namespace {

// The printed forms of the hashing builtins.
std::string MD5Hex(const MD5Context& c) {
  std::string s;
  // Two hex digits and the terminating zero.
  char b[3];
  for (uint8_t byte : c.digest) {
    snprintf(b, sizeof b, "%02x", byte);
    s += b;
  }
  return s;
}

// Each word is printed as a number, high digits first, so 0xa9993e36 gives "a9993e36" whatever the
// byte order of the machine.
std::string SHA1Hex(const SHA1Context& c) {
  std::string s;
  char b[9];
  for (uint32_t word : c.intermediateHash) {
    snprintf(b, sizeof b, "%08x", word);
    s += b;
  }
  return s;
}

// Feeds the message in pieces of `chunk` bytes (0: all at once).
std::string MD5Of(const std::string& m, size_t chunk = 0) {
  MD5Context c;
  MD5Init(&c);
  // An empty message gets a step of 1 but never enters the loop, so its digest comes from the
  // start and finish calls alone.
  if (chunk == 0) chunk = m.size() ? m.size() : 1;
  // The last piece may be shorter: 57 bytes in chunks of 7 make eight full pieces and one of a
  // single byte.
  for (size_t i = 0; i < m.size(); i += chunk) MD5Update(&c, m.data() + i, uint32_t(std::min(chunk, m.size() - i)));
  MD5Final(&c);
  return MD5Hex(c);
}

std::string SHA1Of(const std::string& m, size_t chunk = 0) {
  SHA1Context c;
  SHA1Reset(&c);
  if (chunk == 0) chunk = m.size() ? m.size() : 1;
  for (size_t i = 0; i < m.size(); i += chunk) SHA1Input(&c, m.data() + i, uint32_t(std::min(chunk, m.size() - i)));
  // Finishes the hash, so it must run before the words are printed; 1 means success.
  EXPECT_EQ(SHA1Result(&c), 1);
  return SHA1Hex(c);
}

struct Vector {
  std::string message;
  const char* md5;
  const char* sha1;  // null: no published value used
};

// RFC 1321 appendix A.5, FIPS 180 / RFC 3174 section 7.3, and lengths that
// end right around the 56-byte padding boundary.
const Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
     "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65", "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
    {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218", "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
    {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93", "f08f24908d682555111be7ff6f004e78283d989a"},
    {std::string(63, 'a'), "b06521f39153d618550606be297466d5", "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
    {std::string(64, 'a'), "014842d480b571495a4a0363793f7367", "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435", "11655326c708d70319be2610e8a57d9a5b959d3b"},
    {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613", "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
    {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537", "f34c1488385346a55709ba056ddd08280dd4c6d6"},
};

TEST(Digest, PublishedVectorsWholeAndInPieces) {
  for (const Vector& v : kVectors) {
    // Both hashes work on 64-byte blocks: 1 and 7 leave a partly filled block between calls, 64
    // ends each full piece on a block edge, and 0 passes everything at once.
    for (size_t chunk : {size_t(0), size_t(1), size_t(7), size_t(64)}) {
      EXPECT_EQ(MD5Of(v.message, chunk), v.md5) << v.message.size() << " bytes, chunk " << chunk;
      EXPECT_EQ(SHA1Of(v.message, chunk), v.sha1) << v.message.size() << " bytes, chunk " << chunk;
    }
  }
}

TEST(Digest, MillionAs) {
  // 1000 is 15 blocks of 64 and 40 bytes over, so successive calls start at different places
  // within a block.
  const std::string m(1000000, 'a');
  EXPECT_EQ(MD5Of(m, 1000), "7707d6ae4e027c70eea2a935c2296f21");
  EXPECT_EQ(SHA1Of(m, 1000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Digest, Sha1RepeatedPatternVector) {
  std::string m;
  for (int i = 0; i < 80; ++i) m += "01234567";
  // FIPS 180 test 4 repeats the 64-byte pattern ten times.
  EXPECT_EQ(SHA1Of(m, 64), "dea356a2cddd90c7a7ecedc5ebb563934f460452");
}

TEST(Digest, BytesAbove127AndZeroBytes) {
  // The length is given because the first byte is zero and would end a plain C string at once.
  const std::string m("\x00\xff\x80\x7f", 4);
  EXPECT_EQ(MD5Of(m), MD5Of(m, 1));
  // Dropping the last byte must change the digest, which shows that hashing goes on past the zero
  // byte.
  EXPECT_NE(MD5Of(m), MD5Of(std::string("\x00\xff\x80", 3)));
  EXPECT_EQ(SHA1Of(m), SHA1Of(m, 1));
}

TEST(Digest, Sha1InputAfterResultCorrupts) {
  SHA1Context c;
  SHA1Reset(&c);
  SHA1Input(&c, "abc", 3);
  ASSERT_EQ(SHA1Result(&c), 1);
  // A second call must not pad and hash again, or the words checked next would differ.
  EXPECT_EQ(SHA1Result(&c), 1);  // already computed: unchanged
  EXPECT_EQ(SHA1Hex(c), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Input after the result marks the context corrupted; from then on the result call returns 0
  // until a reset.
  SHA1Input(&c, "d", 1);
  EXPECT_EQ(c.corrupted, 1);
  EXPECT_EQ(SHA1Result(&c), 0);
  SHA1Input(&c, "", 0);  // empty input changes nothing, even now
  SHA1Reset(&c);
  EXPECT_EQ(c.corrupted, 0);
  EXPECT_EQ(SHA1Of("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Digest, Sha1LengthOverflowCorrupts) {
  SHA1Context c;
  SHA1Reset(&c);
  // The length is counted in bits over two words. One more byte adds 8: 0xFFFFFFF8 + 8 wraps the
  // low word to 0, and the carry wraps the full high word too.
  c.lengthLow = 0xFFFFFFF8u;
  c.lengthHigh = 0xFFFFFFFFu;
  SHA1Input(&c, "x", 1);
  EXPECT_EQ(c.corrupted, 1);
  EXPECT_EQ(SHA1Result(&c), 0);
}

TEST(Digest, Md5ContextCountsBitsLowWordFirst) {
  MD5Context c;
  MD5Init(&c);
  // 8 bytes are 64 bits, which fit in the low word and leave the high word at 0.
  MD5Update(&c, "abcdefgh", 8);
  EXPECT_EQ(c.count[0], 64u);
  EXPECT_EQ(c.count[1], 0u);
}

TEST(Digest, Crc32CheckValue) {
  // Fills the lookup table that the checksum reads, so it has to come first.
  InitCrc32Table();
  // The name hash leaves out the final inversion of the published CRC-32.
  EXPECT_EQ(~Crc32String("123456789"), 0xCBF43926u);
}

}  // namespace

TEST(DigestHexTest, PrintsDigestBytesAndHashWords) {
  MD5Context md5;
  MD5Init(&md5);
  MD5Update(&md5, "abc", 3);
  MD5Final(&md5);
  // 32 digits for 16 bytes, plus the terminating zero.
  char hex[33];
  MD5ToHex(&md5, hex);
  EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
  SHA1Context sha;
  SHA1Reset(&sha);
  SHA1Input(&sha, "abc", 3);
  ASSERT_EQ(SHA1Result(&sha), 1);
  // 40 digits for five 32-bit words, plus the terminating zero.
  char hex40[41];
  SHA1ToHex(&sha, hex40);
  EXPECT_STREQ(hex40, "a9993e364706816aba3e25717850c26c9cd0d89d");
}
