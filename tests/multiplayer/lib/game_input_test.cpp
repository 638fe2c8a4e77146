/*
 * Checks the input record, the bit reader and writer, and the delta coding built on them.
 * EncodeInput writes how an input differs from a reference, and DecodeInput applies those bits to
 * a copy of the same reference, which must then equal the input. Offsets are checked along with
 * contents, because inputs follow one another in a message and a decoder that stops a bit off
 * would misread the next. Calls that break a precondition end the process, so they run in a child
 * process.
 */
#include "multiplayer/lib/game_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "multiplayer/lib/bitvector.h"

namespace {

GameInput Input(std::vector<uint8_t> bytes) {
  GameInput in;
  in.init(bytes.data(), static_cast<int>(bytes.size()));
  return in;
}

TEST(GameInputTest, BitsCountFromTheLowBitOfEachByte) {
  GameInput in = Input({0, 0, 0});
  // Bit 9 is bit 1 of byte 1, hence the 0x02.
  in.set(9);
  EXPECT_EQ(in.bits[1], 0x02);
  EXPECT_TRUE(in.value(9));
  EXPECT_FALSE(in.value(8));
  in.clear(9);
  EXPECT_EQ(in.bits[1], 0x00);
}

TEST(GameInputTest, InitZeroesBytesPastTheSize) {
  GameInput in = Input({0xFF, 0xFF, 0xFF});
  // Null data stands for all zero bytes. The two old bytes past the new size must be cleared too,
  // as whole arrays are compared elsewhere.
  in.init(nullptr, 1);
  EXPECT_EQ(in.size, 1);
  EXPECT_EQ(in.frame, GameInput::NullFrame);
  EXPECT_EQ(in.generation, -1);
  for (uint8_t b : in.bits) EXPECT_EQ(b, 0);
}

TEST(GameInputTest, DescPrintsBitsUpwardByteByByte) {
  GameInput in = Input({5, 0x80});
  in.generation = 3;
  in.frame = 12;
  char buf[1024];
  // The result is the room left, with the terminator counted as room: a full 8-byte buffer holds 7
  // characters and returns 1.
  const size_t left = in.desc(buf, sizeof buf);
  EXPECT_STREQ(buf, "(gen: 3, frame: 12, size: 2, bits: 10100000 00000001)");
  EXPECT_EQ(left, sizeof buf - std::strlen(buf));

  GameInput one = Input({5});
  one.desc(buf, sizeof buf);
  const std::string text = buf;
  // The value 5 has bits 0 and 2 set and is printed lowest bit first, as 10100000.
  EXPECT_EQ(text.substr(text.size() - 10), " 10100000)");

  // A short buffer gets as much as fits, terminated.
  char small[8];
  EXPECT_EQ(one.desc(small, sizeof small), 1u);
  EXPECT_STREQ(small, "(gen: -");
}

TEST(GameInputTest, EqualComparesContentOnly) {
  GameInput a = Input({1, 2});
  GameInput b = Input({1, 2});
  b.frame = 40;
  b.generation = 7;
  EXPECT_TRUE(a.equal(b));
  EXPECT_FALSE(a.equal(Input({1, 3})));
  // A different size makes inputs unequal even when the extra byte is zero.
  EXPECT_FALSE(a.equal(Input({1, 2, 0})));
}

// Log lines go to standard output; the child sends them to standard error,
// where the death test reads them.
TEST(GameInputTest, EqualLogsHowInputsDiffer) {
  // In this style the child runs the test binary afresh instead of going on from a fork, so it
  // starts with its own state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("rollback_log", "1", 1);
        unsetenv("rollback_log_file");
        dup2(2, 1);
        setvbuf(stdout, nullptr, _IONBF, 0);
        Input({1, 2}).equal(Input({1, 2, 0}));
        Input({1, 2}).equal(Input({1, 3}));
        _exit(0);
      },
      ::testing::ExitedWithCode(0), " : sizes don't match: 2, 3\n.* : bits don't match\n");
}

TEST(BitVectorTest, ReadTakesBitsAcrossByteEdges) {
  const uint8_t buf[2] = {0x40, 0x01};  // bit 6 of byte 0 and bit 0 of byte 1 set, bit 7 clear
  BitVectorReader reader(buf, 16);
  EXPECT_EQ(reader.ReadBits(6), 0u);
  // The three bits are bits 6 and 7 of byte 0 and bit 0 of byte 1.
  EXPECT_EQ(reader.ReadBits(3), 0b101u);
  EXPECT_EQ(reader.GetOffset(), 9u);
}

TEST(BitVectorTest, ReaderReachesEveryByteOfALargeBuffer) {
  std::vector<uint8_t> buf(512);
  // As 37 is odd, the pattern runs through all 256 values before it repeats.
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 37 + 11);
  BitVectorReader reader(buf.data(), 512 * 8);
  for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(reader.ReadBits(8), buf[i]) << i;
  EXPECT_EQ(reader.GetOffset(), 4096u);
}

TEST(BitVectorTest, WriterClearsAsWellAsSets) {
  uint8_t buf[2] = {0xFF, 0x00};
  BitVectorWriter writer(buf, 16);
  // The buffer starts as 0xFF, so these zeros must really be written. The five bits then fill bits
  // 3 to 7, and the last two open byte 1.
  writer.WriteBits(0, 3);
  writer.WriteBits(0b10110, 5);
  writer.WriteBits(0b11, 2);
  EXPECT_EQ(buf[0], 0b10110000);
  EXPECT_EQ(buf[1], 0b11);
  EXPECT_EQ(writer.GetOffset(), 10u);
}

TEST(BitVectorTest, BrokenInvariantsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t buf[1] = {};
  // Two bits hold at most 3, so 4 is refused rather than cut.
  EXPECT_EXIT(BitVectorWriter(buf, 8).WriteBits(4, 2), ::testing::ExitedWithCode(1),
              "Assertion: val < \\(1 << number_of_bits\\)");
  EXPECT_EXIT(BitVectorWriter(buf, 8).WriteBits(1, 9), ::testing::ExitedWithCode(1),
              "Assertion: \\(_offset \\+ number_of_bits\\) <= _size");
  EXPECT_EXIT(BitVectorReader(buf, 8).ReadBits(9), ::testing::ExitedWithCode(1),
              "Assertion: \\(_offset \\+ number_of_bits\\) <= _total_number_of_bits");
  // A size must be from 1 to 30; these two calls try the values just outside.
  EXPECT_EXIT(GameInput().init(nullptr, 0), ::testing::ExitedWithCode(1), "Assertion: new_size @");
  EXPECT_EXIT(GameInput().init(nullptr, 31), ::testing::ExitedWithCode(1),
              "Assertion: new_size <= GAMEINPUT_MAX_BYTES \\* GAMEINPUT_MAX_PLAYERS");
}

struct DeltaCase {
  const char* name;
  std::vector<uint8_t> input;
  std::vector<uint8_t> reference;
  uint32_t bits;  // the coded length
  int mode;       // -1: equal, coded as one bit
};

// An index of -1 changes nothing and gives the reference that the other arrays are compared with.
std::vector<uint8_t> Bytes30(int index, uint8_t value) {
  std::vector<uint8_t> b(30, 0x5A);
  if (index >= 0) b[static_cast<size_t>(index)] = value;
  return b;
}

TEST(DeltaCodingTest, EachCaseTakesItsModeAndLength) {
  // After a changed bit and two mode bits, mode 0 lists single bits, mode 1 lists whole bytes and
  // mode 2 holds the full input. A list entry is a flag, an index and the value, and a zero flag
  // ends the list. The shortest form wins: two bits in one byte of thirty would take 1 + 2 + 2 x
  // 10 + 1 = 24 bits in mode 0, but take 21 in mode 1.
  const DeltaCase cases[] = {
      {"equal", {1, 2, 3, 4}, {1, 2, 3, 4}, 1, -1},
      {"one bit of one byte", {0x01}, {0x00}, 10, 0},
      {"every byte of four in several bits", {0x0F, 0xF0, 0x33, 0xCC}, {0, 0, 0, 0}, 35, 2},
      {"one byte of thirty in two bits", Bytes30(7, 0x5A ^ 0x03), Bytes30(-1, 0), 1 + 2 + (1 + 8 + 8) + 1, 1},
      {"one bit of thirty", Bytes30(29, 0x5A ^ 0x80), Bytes30(-1, 0), 1 + 2 + (1 + 8 + 1) + 1, 0},
      {"two bytes of four in one bit each", {0x01, 0, 0x10, 0}, {0, 0, 0, 0}, 1 + 2 + 2 * (1 + 8 + 1) + 1, 0},
  };
  for (const DeltaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const GameInput input = Input(c.input);
    const GameInput reference = Input(c.reference);
    uint8_t buf[64] = {};
    BitVectorWriter writer(buf, sizeof buf * 8);
    EncodeInput(input, reference, writer);
    EXPECT_EQ(writer.GetOffset(), c.bits);

    BitVectorReader modeReader(buf, writer.GetOffset());
    if (c.mode < 0) {
      EXPECT_FALSE(modeReader.ReadBit());
    } else {
      EXPECT_TRUE(modeReader.ReadBit());
      EXPECT_EQ(modeReader.ReadBits(2), static_cast<uint32_t>(c.mode));
    }

    GameInput decoded = reference;
    // The reader is given only the written length, so reading a bit too many would end the
    // process.
    BitVectorReader reader(buf, writer.GetOffset());
    DecodeInput(decoded, reader, true);
    EXPECT_EQ(reader.GetOffset(), c.bits);
    EXPECT_EQ(std::memcmp(decoded.bits, input.bits, sizeof decoded.bits), 0);

    GameInput untouched = reference;
    BitVectorReader skipper(buf, writer.GetOffset());
    // With false the bits are read through but not applied, which is how a frame can be passed
    // over without losing the place.
    DecodeInput(untouched, skipper, false);
    EXPECT_EQ(skipper.GetOffset(), c.bits);
    EXPECT_EQ(std::memcmp(untouched.bits, reference.bits, sizeof untouched.bits), 0);
  }
}

TEST(DeltaCodingTest, RandomPairsOfEverySizeComeBack) {
  // The fixed seed makes a failing pair come back on the next run.
  std::mt19937 rng(20261229);
  for (int size = 1; size <= GameInput::kCapacity; ++size) {
    SCOPED_TRACE(size);
    for (int n = 0; n < 1000; ++n) {
      GameInput reference;
      reference.init(nullptr, size);
      for (int j = 0; j < size; ++j) reference.bits[j] = static_cast<uint8_t>(rng());
      GameInput input = reference;
      // From a few flipped bits to a wholly new input, so every mode is met.
      const int flips = static_cast<int>(rng() % (size * 8 + 1));
      // No flips at all gives the equal case. A bit can be picked twice and so flip back, which
      // leaves fewer differences than flips.
      for (int f = 0; f < flips; ++f) {
        const int i = static_cast<int>(rng() % (size * 8));
        if (input.value(i)) {
          input.clear(i);
        } else {
          input.set(i);
        }
      }
      uint8_t buf[64];
      // Every other buffer starts full of ones, so a writer that relied on cleared memory would
      // fail.
      std::memset(buf, n & 1 ? 0xFF : 0x00, sizeof buf);
      BitVectorWriter writer(buf, sizeof buf * 8);
      EncodeInput(input, reference, writer);
      GameInput decoded = reference;
      BitVectorReader reader(buf, writer.GetOffset());
      DecodeInput(decoded, reader, true);
      ASSERT_EQ(reader.GetOffset(), writer.GetOffset());
      ASSERT_EQ(std::memcmp(decoded.bits, input.bits, sizeof decoded.bits), 0) << "pair " << n;
    }
  }
}

TEST(DeltaCodingTest, CorruptIndicesNeverWriteOutsideTheInput) {
  // Mode 0 with a 4-bit index of 15 for a 1-byte input, then mode 1 with a
  // byte index of 15 for a 2-byte input.
  uint8_t buf[8] = {};
  BitVectorWriter writer(buf, sizeof buf * 8);
  // In order: changed, mode 0, an entry follows, index 15, the bit's new value 1, end of list. A
  // 1-byte input has only bits 0 to 7, so the entry must be read but not applied.
  writer.WriteBits(1, 1);
  writer.WriteBits(0, 2);
  writer.WriteBits(1, 1);
  writer.WriteBits(15, 4);
  writer.WriteBits(1, 1);
  writer.WriteBits(0, 1);
  GameInput one = Input({0});
  BitVectorReader reader(buf, writer.GetOffset());
  DecodeInput(one, reader, true);
  EXPECT_EQ(reader.GetOffset(), writer.GetOffset());
  for (uint8_t b : one.bits) EXPECT_EQ(b, 0);

  uint8_t buf2[8] = {};
  BitVectorWriter w2(buf2, sizeof buf2 * 8);
  w2.WriteBits(1, 1);
  w2.WriteBits(1, 2);
  w2.WriteBits(1, 1);
  w2.WriteBits(15, 4);
  // A value that isn't zero, so a write to byte 15 would show in the check over the whole array.
  w2.WriteBits(0xAB, 8);
  w2.WriteBits(0, 1);
  GameInput two = Input({0, 0});
  BitVectorReader r2(buf2, w2.GetOffset());
  DecodeInput(two, r2, true);
  EXPECT_EQ(r2.GetOffset(), w2.GetOffset());
  for (uint8_t b : two.bits) EXPECT_EQ(b, 0);
}

}  // namespace
