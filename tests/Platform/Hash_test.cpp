#include "Platform/Hash.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace {

TEST(Crc32Table, StandardReflectedTable) {
  InitCrc32Table();
  EXPECT_TRUE(g_Crc32TableReady);
  EXPECT_EQ(g_Crc32Table[0], 0x00000000u);
  EXPECT_EQ(g_Crc32Table[1], 0x77073096u);
  EXPECT_EQ(g_Crc32Table[128], 0xEDB88320u);
  EXPECT_EQ(g_Crc32Table[255], 0x2D02EF8Du);
  InitCrc32Table();  // a second call changes nothing
  EXPECT_EQ(g_Crc32Table[1], 0x77073096u);
}

TEST(Crc32String, KnownValues) {
  EXPECT_EQ(Crc32String("abc"), 0xCADBBE3Du);
  EXPECT_EQ(Crc32String(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32String("123456789"), ~0xCBF43926u);
}

// The hash is the complement of zlib's CRC-32 of the same bytes, high bytes
// taken as unsigned.
TEST(Crc32String, ComplementOfZlibCrc) {
  const char* cases[] = {"a",
                         "hello world",
                         "\x80",
                         "\xff\xfe\xfd",
                         "caf\xc3\xa9",
                         "x\x7f\x80y",
                         "The quick brown fox jumps over the lazy dog"};
  for (const char* s : cases) {
    const uLong z = crc32(0L, reinterpret_cast<const Bytef*>(s), static_cast<uInt>(strlen(s)));
    EXPECT_EQ(Crc32String(s), ~static_cast<uint32_t>(z)) << s;
  }
}

TEST(Crc32String, StopsAtTerminator) {
  const char text[] = {'a', 'b', 'c', '\0', 'd', 'e', '\0'};
  EXPECT_EQ(Crc32String(text), 0xCADBBE3Du);
}

struct MurmurCase {
  std::string bytes;
  uint32_t seed;
  uint32_t expected;
};

TEST(MurmurHash3, ReferenceVectors) {
  const MurmurCase cases[] = {
      {"", 0, 0x00000000u},
      {"", 1, 0x514E28B7u},
      {"", 0xFFFFFFFFu, 0x81F16F39u},
      {std::string(4, '\0'), 0, 0x2362F9DEu},
      {"a", 0x9747B28Cu, 0x7FA09EA6u},  // one tail byte
      {"aa", 0x9747B28Cu, 0x5D211726u},  // two
      {"aaa", 0x9747B28Cu, 0x283E0130u},  // three
      {"aaaa", 0x9747B28Cu, 0x5A97808Au},  // a whole word, no tail
      {"abc", 0x9747B28Cu, 0xC84A62DDu},
      {"abcd", 0x9747B28Cu, 0xF0478627u},
      {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
      {"\x21\x43\x65\x87", 0, 0xF55B516Bu},
      {"\x21\x43\x65", 0, 0x7E4A8634u},
      {"\x21\x43", 0, 0xA0F7B07Au},
      {"\x21", 0, 0x72661CF4u},
      {"\xff\xff\xff\xff", 0, 0x76293B50u},
      // High tail bytes count as unsigned.
      {"\x80", 0, 0x0FEB9E1Du},
      {"\xff\xfe\x80", 0, 0x12CB5F1Fu},
  };
  for (const MurmurCase& c : cases) {
    EXPECT_EQ(MurmurHash3(c.bytes.data(), static_cast<int>(c.bytes.size()), c.seed), c.expected)
        << "bytes of length " << c.bytes.size() << " seed " << c.seed;
  }
}

TEST(MurmurHash3, UnalignedKeyAndNegativeLength) {
  alignas(8) char buffer[16] = {};
  memcpy(buffer + 1, "abcd", 4);
  EXPECT_EQ(MurmurHash3(buffer + 1, 4, 0x9747B28Cu), 0xF0478627u);
  EXPECT_EQ(MurmurHash3("abcd", -5, 0), MurmurHash3("", 0, 0));
}

TEST(MurmurHash3String, SeedZeroUpToTerminator) {
  EXPECT_EQ(MurmurHash3String(""), 0u);
  EXPECT_EQ(MurmurHash3String(nullptr), 0u);
  EXPECT_EQ(MurmurHash3String("abc"), 0xB3DD93FAu);
  EXPECT_EQ(MurmurHash3String("\x80"), 0x0FEB9E1Du);
  // Each tail length and a whole word, seed 0.
  EXPECT_EQ(MurmurHash3String("a"), 0x3C2569B2u);
  EXPECT_EQ(MurmurHash3String("ab"), 0x9BBFD75Fu);
  EXPECT_EQ(MurmurHash3String("abcd"), 0x43ED676Au);
  EXPECT_EQ(MurmurHash3String("ab\x80"), 0x87907AE4u);
  const char text[] = {'a', 'b', 'c', '\0', 'x', '\0'};
  EXPECT_EQ(MurmurHash3String(text), 0xB3DD93FAu);
}

}  // namespace

TEST(Crc32UpdateTest, ContinuesTheRegisterOverRawBytes) {
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, "abc", 3), 3403398717u);
  EXPECT_EQ(Crc32Update(Crc32Update(0xFFFFFFFFu, "a", 1), "bc", 2), 3403398717u);
  EXPECT_EQ(Crc32Update(0xFFFFFFFFu, "", 0), 0xFFFFFFFFu);
  const char withZero[] = {'a', 0, 'b'};
  EXPECT_NE(Crc32Update(0xFFFFFFFFu, withZero, 3), Crc32String("a"));
}
