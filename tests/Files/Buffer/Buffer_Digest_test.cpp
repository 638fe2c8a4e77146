// Digests, Base64 and zlib streams of buffer ranges through the builtins.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "Platform/Digest.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "support/AsyncEventFixture.h"

namespace {

// Calls the builtins by name with script values and compares them with digests computed directly
// from the expected bytes, so a wrong range shows up as a different hash.
class BufferDigestTest : public asynctest::AsyncEventTest {
 protected:
  // Returns the text of a string result, or the kind number in angle brackets for anything else,
  // so an unexpected kind fails the comparison visibly. The text is copied out before the value is
  // freed.
  std::string Text(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    std::string t =
        GetRValueKind(&r) == VALUE_STRING ? asynctest::TextOf(&r) : "<" + std::to_string(GetRValueKind(&r)) + ">";
    FreeRValue(&r);
    return t;
  }
  static std::string Md5(const std::string& bytes) {
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, bytes.data(), static_cast<uint32_t>(bytes.size()));
    MD5Final(&c);
    // Holds 32 hex digits and the terminator; SHA-1 below needs 40 and one.
    char hex[33];
    MD5ToHex(&c, hex);
    return hex;
  }
  static std::string Sha1(const std::string& bytes) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, bytes.data(), static_cast<uint32_t>(bytes.size()));
    SHA1Result(&c);
    char hex[41];
    SHA1ToHex(&c, hex);
    return hex;
  }
};

TEST_F(BufferDigestTest, Crc32OfAbcAndOfAnEmptyRange) {
  const int32_t b = NewBuffer(3, BUFFER_FIXED);
  Fill(b, "abc");
  // A size of -1 means up to the end of the buffer. The value is 0xCADBBE3D, the running CRC
  // without the usual final inversion, which is why the empty range below gives the start value
  // 0xFFFFFFFF.
  EXPECT_EQ(call.Number("buffer_crc32", {B(b), N(0), N(-1)}), 3403398717.0);
  EXPECT_EQ(call.Number("buffer_crc32", {B(b), N(0), N(0)}), 4294967295.0);
  EXPECT_EQ(Text("buffer_md5", {B(b), N(0), N(-1)}), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Text("buffer_sha1", {B(b), N(0), N(-1)}), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The digests cover all 16 bytes, with the unwritten ones as zeros, while Base64 encodes only the
// four that were filled.
TEST_F(BufferDigestTest, RangesCoverTheWholeSizeAndWrapOnlyInWrapBuffers) {
  const int32_t fixed = NewBuffer(16, BUFFER_FIXED);
  Fill(fixed, "wxyz");
  const std::string all = std::string("wxyz") + std::string(12, '\0');
  EXPECT_EQ(Text("buffer_md5", {B(fixed), N(0), N(-1)}), Md5(all));
  EXPECT_EQ(Text("buffer_sha1", {B(fixed), N(0), N(-1)}), Sha1(all));
  EXPECT_EQ(Text("buffer_base64_encode", {B(fixed), N(0), N(-1)}), "d3h5eg==");

  const int32_t wrap = NewBuffer(8, BUFFER_WRAP);
  const int32_t flat = NewBuffer(8, BUFFER_FIXED);
  Fill(wrap, "01234567");
  Fill(flat, "01234567");
  // From offset 6 a wrap buffer continues at its start and gives "6701", while a fixed one stops
  // at its end with "67". Offset -2 wraps to 6. A fixed buffer moves the offset into range
  // instead: -5 becomes 0, and 30 becomes 7, the last byte. A size of 20 runs around the 8 wrap
  // bytes two and a half times.
  struct Case {
    int32_t buffer;
    int32_t offset, size;
    std::string bytes;
  } cases[] = {{wrap, 6, 4, "6701"}, {flat, 6, 4, "67"}, {wrap, -2, 3, "670"}, {wrap, 0, 20, "01234567012345670123"},
               {flat, -5, 2, "01"},  {flat, 30, 4, "7"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Text("buffer_md5", {B(c.buffer), N(c.offset), N(c.size)}), Md5(c.bytes)) << c.offset << "," << c.size;
    EXPECT_EQ(call.Number("buffer_crc32", {B(c.buffer), N(c.offset), N(c.size)}),
              Crc32Update(0xFFFFFFFFu, c.bytes.data(), c.bytes.size()));
  }
}

// Hashing a buffer of size 0 leaves the result undefined, not the digest of no bytes, while Base64
// returns an empty string. An invalid index also gives undefined, but with errors raised.
TEST_F(BufferDigestTest, SizeZeroLeavesTheResultAsItWas) {
  const int32_t empty = NewBuffer(0, BUFFER_GROW);
  for (const char* name : {"buffer_md5", "buffer_sha1", "buffer_crc32"}) {
    RValue r = call.Call(name, {B(empty), N(0), N(-1)});
    EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED) << name;
    FreeRValue(&r);
  }
  EXPECT_EQ(Text("buffer_base64_encode", {B(empty), N(0), N(-1)}), "");
  RValue r = call.Call("buffer_md5", {B(77), N(0), N(-1)});
  EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);
  EXPECT_EQ(call.TakeErrors(),
            "buffer_md5 argument 1 invalid reference to (buffer) - requested 77 max is 32|Illegal Buffer Index 77");
}

TEST_F(BufferDigestTest, Base64RoundTripsIntoAGrowBuffer) {
  const int32_t b = NewBuffer(8, BUFFER_FIXED);
  Fill(b, "xyz");
  EXPECT_EQ(Text("buffer_base64_encode", {B(b), N(0), N(-1)}), "eHl6");
  const int32_t decoded = IndexOf(call.Call("buffer_base64_decode", {S("eHl6")}));
  ASSERT_NE(Buf(decoded), nullptr);
  // Decoding makes a new grow buffer sized to the decoded bytes, whatever the type of the buffer
  // that was encoded.
  EXPECT_EQ(Buf(decoded)->type, BUFFER_GROW);
  EXPECT_EQ(Buf(decoded)->size, 3);
  EXPECT_EQ(Used(decoded), "xyz");

  RValue bad = call.Call("buffer_base64_decode", {S("!!!")});
  // Failure is still a reference, with index -1, so callers must test the index and not the kind.
  // No error is raised for it, as the last check of this test shows.
  EXPECT_EQ(GetRValueKind(&bad), VALUE_REF);
  EXPECT_EQ(RefIndexOf(&bad), -1);
  FreeRValue(&bad);

  const int32_t into = NewBuffer(6, BUFFER_FIXED);
  // Writes into an existing buffer from offset 2 and leaves the two bytes before it at zero. The
  // expected string is built with its length, because a C string would end at the first zero.
  call.Call("buffer_base64_decode_ext", {B(into), S("eHl6"), N(2)});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf(into)->data), 5), std::string("\0\0xyz", 5));
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(BufferDigestTest, CompressGivesOneZlibStreamThatRoundTrips) {
  const int32_t b = NewBuffer(0, BUFFER_GROW);
  std::string text;
  // The lines repeat every 17 steps, so the packed size is sure to be well below the original.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 17) + "\n";
  Fill(b, text);
  const int32_t packed = IndexOf(call.Call("buffer_compress", {B(b), N(0), N(-1)}));
  ASSERT_NE(Buf(packed), nullptr);
  EXPECT_EQ(Buf(packed)->type, BUFFER_GROW);
  // 0x78 0x9C is the header of a zlib stream with a 32 KB window and the default level; a raw
  // deflate or gzip stream would start differently.
  EXPECT_EQ(Buf(packed)->data[0], 0x78);
  EXPECT_EQ(Buf(packed)->data[1], 0x9C);
  EXPECT_LT(Buf(packed)->size, static_cast<int32_t>(text.size()));
  EXPECT_EQ(Buf(packed)->usedSize, Buf(packed)->size);
  // zlib itself reads it back.
  std::string out(text.size(), '\0');
  // Goes in as the room available and comes out as the number of bytes written.
  uLongf outSize = out.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize, Buf(packed)->data, Buf(packed)->size), Z_OK);
  EXPECT_EQ(out, text);
  const int32_t unpacked = IndexOf(call.Call("buffer_decompress", {B(packed)}));
  ASSERT_NE(Buf(unpacked), nullptr);
  EXPECT_EQ(Used(unpacked), text);

  const int32_t fast = NewBuffer(4, BUFFER_FAST);
  Fill(fast, "fast");
  const int32_t fastPacked = IndexOf(call.Call("buffer_compress", {B(fast), N(0), N(-1)}));
  ASSERT_NE(Buf(fastPacked), nullptr);
  // The packed buffer takes the type of its source: fast here, grow above.
  EXPECT_EQ(Buf(fastPacked)->type, BUFFER_FAST);
}

TEST_F(BufferDigestTest, DecompressRefusesWhatIsNoWholeZlibStream) {
  const int32_t junk = NewBuffer(0, BUFFER_GROW);
  Fill(junk, "definitely not zlib");
  // Empties the captured console text, so the message looked for below can come only from this
  // call.
  test::ConsoleCapture::Clear();
  RValue r = call.Call("buffer_decompress", {B(junk)});
  EXPECT_EQ(RefIndexOf(&r), -1);
  FreeRValue(&r);
  EXPECT_TRUE(test::ConsoleCapture::Contains("inflate failed with error:-3 incorrect header check\n"))
      << test::ConsoleCapture::Text();

  // A stream cut short has no end and gives nothing.
  const int32_t whole = NewBuffer(0, BUFFER_GROW);
  Fill(whole, std::string(5000, 'q'));
  const int32_t packed = IndexOf(call.Call("buffer_compress", {B(whole), N(0), N(-1)}));
  // The last four bytes of a zlib stream are its Adler-32 checksum. All the compressed data is
  // still there, but inflate never reports the end of the stream, and the partial result must be
  // thrown away.
  const std::string cut(reinterpret_cast<char*>(Buf(packed)->data), static_cast<size_t>(Buf(packed)->size - 4));
  const int32_t shortened = NewBuffer(0, BUFFER_GROW);
  Fill(shortened, cut);
  r = call.Call("buffer_decompress", {B(shortened)});
  EXPECT_EQ(RefIndexOf(&r), -1);
  FreeRValue(&r);

  const int32_t empty = NewBuffer(0, BUFFER_GROW);
  // Compressing an empty buffer fails quietly with index -1. The error text checked at the end
  // names only the invalid index 99.
  r = call.Call("buffer_compress", {B(empty), N(0), N(-1)});
  EXPECT_EQ(RefIndexOf(&r), -1);
  FreeRValue(&r);
  r = call.Call("buffer_compress", {B(99), N(0), N(-1)});
  EXPECT_EQ(RefIndexOf(&r), -1);
  FreeRValue(&r);
  EXPECT_EQ(call.TakeErrors(),
            "buffer_compress argument 1 invalid reference to (buffer) - requested 99 max is 32|"
            "Error in buffer_compress(): Illegal Buffer Index");
}

TEST_F(BufferDigestTest, SmallStreamInflatingHugelyComesOutWhole) {
  // A few kilobytes that inflate to 16 MB, many times the first block.
  const size_t inflated = 16u << 20;
  std::string zeros(inflated, '\0');
  // compressBound gives the largest size the packed data can need. compress2 then replaces it with
  // the real size, to which the string is trimmed below.
  uLongf packedSize = compressBound(inflated);
  std::string packed(packedSize, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(zeros.data()), inflated, 9),
            Z_OK);
  packed.resize(packedSize);
  const int32_t b = NewBuffer(0, BUFFER_GROW);
  Fill(b, packed);
  const int32_t out = IndexOf(call.Call("buffer_decompress", {B(b)}));
  ASSERT_NE(Buf(out), nullptr);
  // The size is checked before the checksum, which reads that many bytes from the result.
  // Comparing checksums also means that a mismatch prints two numbers and not 16 MB of data.
  EXPECT_EQ(Buf(out)->size, static_cast<int32_t>(inflated));
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, Buf(out)->data, inflated), Crc32Update(0xFFFFFFFFu, zeros.data(), inflated));
}

}  // namespace
