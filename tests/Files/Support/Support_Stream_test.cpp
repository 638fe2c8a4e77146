/*
 * Exercises CStream, the block inflater ZDecompressStream, GetFilePathPart and LoadCsv. Many
 * stream tests set up their input as hex text through ConvertFromString and compare output through
 * Hex, so the two conversions are checked first and then relied upon. Reads and writes share one
 * position, which is why block tests rewind before they inflate. The CSV tests go through real
 * files in a scratch folder and a shared grid table that the fixture empties afterwards.
 */
#include "Files/Support/Support_Stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Data_Structures_Grid.h"

namespace {

// ConvertToString allocates the text and leaves the pointer null for an empty stream; the caller
// frees it with MemoryManager, so it is copied first.
std::string Hex(CStream& s) {
  char* text = nullptr;
  s.ConvertToString(&text);
  if (text == nullptr) return "<null>";
  std::string out(text);
  MemoryManager::Free(text);
  return out;
}

// Takes the length from size, so zero bytes inside the data are kept.
std::string Content(const CStream& s) {
  return std::string(reinterpret_cast<const char*>(s.data), static_cast<size_t>(s.size));
}

TEST(CStreamHex, IntegerAndStringGiveLittleEndianUpperCaseText) {
  CStream s;
  s.WriteInteger(1);
  s.WriteString("ab");
  // The integer 1 gives 01000000, the string its length 02000000 and then 6162. The text covers
  // the 10 bytes written, even though the buffer grows by doubling and can be larger than that.
  EXPECT_EQ(Hex(s), "01000000020000006162");
  CStream empty;
  EXPECT_EQ(Hex(empty), "<null>");
  CStream bytes;
  const uint8_t raw[] = {0x00, 0xAB, 0xFF, 0x5c};
  bytes.Write(raw, 4);
  EXPECT_EQ(Hex(bytes), "00ABFF5C");
}

TEST(CStreamHex, FromStringDecodesLeadingPairsOfEitherCase) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"0A0b", {0x0A, 0x0B}},
      {"ff00Fe", {0xFF, 0x00, 0xFE}},
      {"0102X3", {0x01, 0x02}},  // the fifth character ends it
      {"01020", {0x01, 0x02}},  // odd length: the last digit has no partner
      {"0G", {}},
      {"zz", {}},
  };
  for (const Case& c : cases) {
    CStream s;
    // Old content that every decoding case has to replace, including the cases that decode to
    // nothing.
    s.WriteInteger(0xDEADBEEF);
    s.ConvertFromString(c.text);
    EXPECT_EQ(s.position, 0) << c.text;
    ASSERT_EQ(s.size, static_cast<int64_t>(c.bytes.size())) << c.text;
    if (c.bytes.empty()) {
      EXPECT_EQ(s.data, nullptr) << c.text;
    } else {
      EXPECT_EQ(memcmp(s.data, c.bytes.data(), c.bytes.size()), 0) << c.text;
    }
  }
  CStream kept;
  kept.WriteInteger(7);
  kept.ConvertFromString("");
  EXPECT_EQ(kept.position, 4) << "an empty text changes nothing";
  EXPECT_EQ(Hex(kept), "07000000");
}

TEST(CStreamHex, RoundTripOfEveryEncoding) {
  CStream out;
  out.WriteInteger(0x89ABCDEF);
  out.WriteInt64(0x0123456789ABCDEFull);
  out.WriteDouble(-2.5);
  out.WriteString("h\xC3\xA9llo");
  // Null and the empty string are both written as a length of 0, so reading cannot tell them apart
  // and gives null for both.
  out.WriteString(nullptr);
  out.WriteString("");
  CStream in;
  in.ConvertFromString(Hex(out).c_str());
  EXPECT_EQ(in.ReadInteger(), 0x89ABCDEFu);
  EXPECT_EQ(in.ReadInt64(), 0x0123456789ABCDEFull);
  EXPECT_EQ(in.ReadDouble(), -2.5);
  char* text = nullptr;
  in.ReadString(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "h\xC3\xA9llo");
  MemoryManager::Free(text);
  for (int i = 0; i < 2; ++i) {
    // On the first pass text still holds the address freed above, so the null has to come from
    // ReadString.
    in.ReadString(&text);
    EXPECT_EQ(text, nullptr) << "length 0 gives null";
  }
  // Nothing may be left over: the hex text held only the bytes written, not the spare room at the
  // end of the buffer.
  EXPECT_EQ(in.position, in.size);
}

TEST(CStreamGrowth, DoublesOrFitsTheAppend) {
  CStream s;
  const char ten[10] = {};
  EXPECT_EQ(s.Write(ten, 10), 10);
  EXPECT_EQ(s.size, 10);
  // One more byte needs 11, and doubling 10 gives 20, so size runs ahead of position. Size is the
  // length of the buffer; position tells how much was written.
  EXPECT_EQ(s.Write("x", 1), 1);
  EXPECT_EQ(s.size, 20);
  EXPECT_EQ(s.position, 11);
  for (int64_t i = 11; i < 20; ++i) EXPECT_EQ(s.data[i], 0) << "new bytes are zero";
  // A null source and a count of zero or less write nothing and leave the position at 11, which
  // the final size depends on.
  EXPECT_EQ(s.Write(nullptr, 4), 0);
  EXPECT_EQ(s.Write("x", 0), 0);
  EXPECT_EQ(s.Write("x", -3), 0);
  // From position 11 the append needs 111 bytes, more than the doubled 40, so the buffer becomes
  // exactly 111.
  const std::vector<char> big(100, 'b');
  EXPECT_EQ(s.Write(big.data(), 100), 100);
  EXPECT_EQ(s.size, 111) << "a larger append than the doubling gets exactly what it needs";
}

TEST(CStreamReads, ShortDataGivesZeroAndDoesNotMove) {
  // Every width of read against every shortfall of bytes.
  for (int left = 0; left < 8; ++left) {
    CStream s;
    // All bytes are FF, so a result of zero cannot have come from the data.
    s.ConvertFromString(std::string(2 * left, 'F').c_str());
    ASSERT_EQ(s.size, left);
    // From 4 bytes on, ReadInteger succeeds and would move the position, which would spoil the
    // checks below.
    if (left < 4) {
      EXPECT_EQ(s.ReadInteger(), 0u) << left;
      EXPECT_EQ(s.position, 0) << left;
    }
    EXPECT_EQ(s.ReadInt64(), 0u) << left;
    EXPECT_EQ(s.ReadDouble(), 0.0) << left;
    EXPECT_EQ(s.position, 0) << left;
  }
  CStream s;
  s.ConvertFromString("AABBCC");
  uint8_t buffer[8] = {};
  // Unlike the fixed-width reads, Read hands over what there is: 3 of the 8 bytes asked for, then
  // 0 at the end.
  EXPECT_EQ(s.Read(buffer, 8), 3);
  EXPECT_EQ(buffer[2], 0xCC);
  EXPECT_EQ(s.Read(buffer, 8), 0);
  EXPECT_EQ(s.Read(nullptr, 8), 0);
}

TEST(CStreamReads, StringLengthsFromTheDataAreChecked) {
  struct Case {
    const char* hex;
    int64_t positionAfter;
  };
  const Case cases[] = {
      {"FFFFFFFF", 0},  // a length whose + 1 would wrap
      {"FFFFFFFF41424344", 0},  // far more than what is left
      {"0500000041424344", 0},  // one byte short
      {"050000", 0},  // not even a whole length
  };
  for (const Case& c : cases) {
    CStream s;
    s.ConvertFromString(c.hex);
    // A pointer that is not null to begin with, so the check proves that a failed ReadString sets
    // it to null.
    char* text = reinterpret_cast<char*>(1);
    s.ReadString(&text);
    EXPECT_EQ(text, nullptr) << c.hex;
    // A refused string also gives back the four bytes of its length: in the third case 5 is read,
    // only 4 bytes are left, and the position returns to 0.
    EXPECT_EQ(s.position, c.positionAfter) << c.hex;
  }
  CStream exact;
  // The length matches the remaining bytes exactly, which must still be accepted. The data has no
  // closing zero, so ReadString has to add one.
  exact.ConvertFromString("0400000041424344");
  char* text = nullptr;
  exact.ReadString(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ABCD");
  MemoryManager::Free(text);
}

TEST(CStreamView, WritingToAViewCopiesTheBytesFirst) {
  uint8_t bytes[4] = {1, 2, 3, 4};
  {
    // The inner scope destroys the stream before the last check, so that check also covers its
    // destructor.
    CStream view(bytes, 4);
    EXPECT_EQ(view.isView, 1);
    EXPECT_EQ(view.ReadInteger(), 0x04030201u);
    // Reading has moved the position to 4, so the new integer goes behind the copied bytes, and
    // its lowest byte, 0D, lands at index 4.
    view.WriteInteger(0x0A0B0C0D);
    EXPECT_EQ(view.isView, 0);
    EXPECT_NE(view.data, bytes);
    EXPECT_EQ(view.data[0], 1);
    EXPECT_EQ(view.data[4], 0x0D);
  }
  EXPECT_EQ(bytes[0], 1) << "the viewed bytes are neither changed nor freed";
}

// The block format: u32 length, then a zlib stream.
std::vector<uint8_t> Compress(const std::string& plain, int level = 6) {
  uLongf n = compressBound(plain.size());
  std::vector<uint8_t> z(n);
  compress2(z.data(), &n, reinterpret_cast<const Bytef*>(plain.data()), plain.size(), level);
  z.resize(n);
  return z;
}

// The length is a parameter of its own, so a test can claim more than z holds. The trailer lets a
// test see whether the position stops right behind the block, and the rewind puts the stream where
// ZDecompressStream starts reading.
void WriteBlock(CStream& s, const std::vector<uint8_t>& z, uint32_t length, bool trailer = false) {
  s.WriteInteger(length);
  s.Write(z.data(), static_cast<int64_t>(z.size()));
  if (trailer) s.WriteInteger(0x55555555);  // what follows the block
  s.position = 0;
}

TEST(ZDecompress, InflatesBlocksOfEverySize) {
  std::string large;
  // Scattered numbers give a long text that is not one simple repeat, unlike the run of a single
  // letter in the case before.
  for (int i = 0; large.size() < 100000; ++i) large += std::to_string(i * 7919 % 100003) + ",";
  const std::string cases[] = {"", "a", std::string(16384, 'q'), large};
  for (const std::string& plain : cases) {
    const auto z = Compress(plain);
    CStream s;
    WriteBlock(s, z, static_cast<uint32_t>(z.size()), true);
    test::ConsoleCapture console;
    CStream* out = ZDecompressStream(&s);
    ASSERT_NE(out, nullptr) << plain.size();
    EXPECT_EQ(out->position, 0);
    if (!plain.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out->data), plain.size()), plain);
    }
    // The output buffer may be longer than the text, which is why the comparison above takes only
    // the first plain.size() bytes.
    EXPECT_GE(out->size, static_cast<int64_t>(plain.size()));
    delete out;
    // The four length bytes and the compressed bytes are used up, nothing more; the integer read
    // next is the trailer.
    EXPECT_EQ(s.position, 4 + static_cast<int64_t>(z.size()));
    EXPECT_EQ(s.ReadInteger(), 0x55555555u);
    EXPECT_EQ(console.All(), "ZDecompressStream " + std::to_string(z.size()) + "\nDone ZDecompressStream\n");
  }
}

TEST(ZDecompress, LengthZeroUsesTheWholeSourceFromItsStart) {
  // A zlib stream holding one stored block of eight zero bytes: the length
  // read at offset 7 is 0, so the stream is inflated from offset 0.
  const uint8_t bytes[] = {0x78, 0x01, 0x01, 0x08, 0x00, 0xF7, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x08, 0x00, 0x01};
  CStream s;
  s.Write(bytes, sizeof(bytes));
  s.position = 7;
  test::ConsoleCapture console;
  CStream* out = ZDecompressStream(&s);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(Content(*out).substr(0, 8), std::string(8, '\0'));
  EXPECT_EQ(out->size, 8);
  delete out;
  EXPECT_EQ(s.position, s.size) << "the source ends at its end";
  EXPECT_EQ(console.All(), "ZDecompressStream 0\nDone ZDecompressStream\n");

  // The length of 0 makes these four bytes themselves the data to inflate, and that fails.
  CStream zeros;
  zeros.WriteInteger(0);
  zeros.position = 0;
  EXPECT_EQ(ZDecompressStream(&zeros), nullptr) << "four zero bytes are no zlib stream";
}

TEST(ZDecompress, DamagedDataGivesNull) {
  const std::string plain(50000, 'z');
  const auto z = Compress(plain);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t length;
  };
  std::vector<uint8_t> corrupt = z;
  corrupt[0] ^= 0xFF;  // header check fails
  // Passed with its own shortened length below, so the length fits the stream and it is the
  // inflating that has to notice the missing end.
  std::vector<uint8_t> truncated(z.begin(), z.begin() + static_cast<long>(z.size() / 2));
  std::vector<uint8_t> flipped = z;
  flipped[flipped.size() - 1] ^= 0x01;  // checksum fails
  // A stream that asks for a preset dictionary.
  z_stream d = {};
  deflateInit(&d, 6);
  // zlib wants the dictionary after deflateInit and before the first deflate. The stream then
  // records that it needs one, and inflating without it cannot go on.
  deflateSetDictionary(&d, reinterpret_cast<const Bytef*>("dict"), 4);
  std::vector<uint8_t> dict(128);
  d.next_in = reinterpret_cast<Bytef*>(const_cast<char*>("dictdict"));
  d.avail_in = 8;
  d.next_out = dict.data();
  d.avail_out = static_cast<uInt>(dict.size());
  deflate(&d, Z_FINISH);
  // avail_out is now the unused part of the 128 bytes, so subtracting it leaves the stream's true
  // length.
  dict.resize(dict.size() - d.avail_out);
  deflateEnd(&d);
  const Case cases[] = {
      {"bad header", corrupt, static_cast<uint32_t>(corrupt.size())},
      {"ends early", truncated, static_cast<uint32_t>(truncated.size())},
      {"bad checksum", flipped, static_cast<uint32_t>(flipped.size())},
      {"needs a dictionary", dict, static_cast<uint32_t>(dict.size())},
      {"length past the end", z, static_cast<uint32_t>(z.size() + 1)},
      {"huge length", z, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    CStream s;
    // No trailer here: each block is longer than the 4 bytes before it, so the buffer grows to
    // exactly 4 plus the block, and a length of z.size() + 1 really reaches past the end. The
    // length 0xFFFFFFFF would wrap to 3 if 4 were added to it in 32 bits.
    WriteBlock(s, c.bytes, c.length);
    EXPECT_EQ(ZDecompressStream(&s), nullptr) << c.what;
  }
  EXPECT_EQ(ZDecompressStream(nullptr), nullptr);
}

TEST(FilePathPart, DirectoryPartWithOrWithoutTheSeparator) {
  struct Case {
    const char* path;
    bool keep;
    const char* expected;
  };
  // The cut is at the last separator of either kind, so "a\\b/c" keeps its backslash and loses
  // only "/c". Without any separator the part is empty; "/c.txt" gives "/" or "" depending on
  // keep.
  const Case cases[] = {
      {"a/b/c.txt", true, "a/b/"}, {"a/b/c.txt", false, "a/b"}, {"a\\b/c", false, "a\\b"}, {"a/b\\c", true, "a/b\\"},
      {"c.txt", true, ""},         {"/c.txt", false, ""},       {"/c.txt", true, "/"},     {"", true, ""},
      {"dir/", false, "dir"},
  };
  for (const Case& c : cases) {
    char* part = GetFilePathPart(c.path, c.keep);
    EXPECT_STREQ(part, c.expected) << c.path << " " << c.keep;
    // Even an empty result is an allocated string that the caller has to free.
    MemoryManager::Free(part);
  }
}

}  // namespace

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A cell as text: strings as they are, "#0" for the grid's initial real 0.
std::string Cell(const CDsGrid* grid, int32_t x, int32_t y) {
  const RValue* v = grid->Get(x, y);
  if (v == nullptr) return "<outside>";
  if (GetRValueKind(v) == VALUE_STRING) return v->pRefString != nullptr ? v->pRefString->Text() : "";
  if (GetRValueKind(v) == VALUE_REAL && v->val == 0.0) return "#0";
  return "<other>";
}

class LoadCsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = scratch_.Path("game");
    mkdir(game_.c_str(), 0700);
    // LoadCsv is given bare names, so the test cannot go on if this folder does not become the
    // current one.
    ASSERT_EQ(chdir(game_.c_str()), 0);
    SetGameFilePath((game_ + "/data.win").c_str());
    SetGameProjectName("CsvGame");
    // The folder carries the project name set above, which is how the save area is found. mkdir
    // makes one level only, so the data folder must already be there.
    mkdir(scratch_.Path("data/CsvGame").c_str(), 0700);
  }
  void TearDown() override {
    // Load leaves each grid in the shared table, so all of them are released here together.
    DsGrids_FreeAll();
    LoadSave_FreeAllowedPaths();
    FreeRunnerFolders();
    SetGameFilePath(nullptr);
  }

  // Loads the bytes as a CSV file of the game folder and gives the grid's
  // rows of cells.
  std::vector<std::vector<std::string>> Load(const std::string& bytes) {
    WriteBytes(game_ + "/in.csv", bytes);
    const int32_t index = LoadCsv("in.csv");
    std::vector<std::vector<std::string>> rows;
    const CDsGrid* grid = DsGrid_Get(index);
    EXPECT_NE(grid, nullptr);
    if (grid == nullptr) return rows;
    for (int32_t y = 0; y < grid->m_Height; ++y) {
      rows.emplace_back();
      for (int32_t x = 0; x < grid->m_Width; ++x) rows.back().push_back(Cell(grid, x, y));
    }
    return rows;
  }

  test::ScratchFolder scratch_;
  test::CurrentDirectoryGuard cwd_;
  std::string game_;
};

using Rows = std::vector<std::vector<std::string>>;

TEST_F(LoadCsvTest, GridsFromTableOfFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    Rows expected;
  };
  // Quotes only switch commas and line ends on and off as separators, even in mid-field: ab"c,d"e
  // is the one cell abc,de. In the empty field case the first row has three fields, so the second
  // row's two fields leave its third cell at the grid's initial value.
  const Case cases[] = {
      {"quotes, commas and doubled quotes", "a,b\nc,\"d,e\"\n\"x\"\"y\"\n", {{"a", "b"}, {"c", "d,e"}, {"x\"y", "#0"}}},
      {"no line end after the last row", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
      {"blank lines are no rows", "a\n\n\r\n\nb\r\n\r\n", {{"a"}, {"b"}}},
      {"CR LF and lone CR", "a,b\r\nc,d\re,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
      {"line ends inside quotes belong to the field",
       "\"l1\nl2\",z\r\nq,\"r\r\ns\"",
       {{"l1\nl2", "z"}, {"q", "r\r\ns"}}},
      {"fields past the first row's width are dropped", "a\nb,c,d\n", {{"a"}, {"b"}}},
      {"empty fields", "a,,\n,\n", {{"a", "", ""}, {"", "", "#0"}}},
      {"quotes inside a field", "ab\"c,d\"e\n", {{"abc,de"}}},
      {"a zero byte ends the data", std::string("a\nb\0c\nd\n", 8), {{"a"}, {"b"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.bytes), c.expected) << c.what;
}

TEST_F(LoadCsvTest, EmptyFileGivesAnEmptyGrid) {
  EXPECT_EQ(Load(""), Rows{});
  // Lines without content make no rows, so this gives the same result as no bytes at all.
  EXPECT_EQ(Load("\r\n\n"), Rows{});
}

TEST_F(LoadCsvTest, SaveAreaIsLookedAtFirst) {
  WriteBytes(game_ + "/both.csv", "from,game\n");
  WriteBytes(scratch_.Path("data/CsvGame/both.csv"), "from,save\n");
  const CDsGrid* grid = DsGrid_Get(LoadCsv("both.csv"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(Cell(grid, 1, 0), "save");

  // Nothing of this name is in the save folder, so the search has to go on to the game folder.
  WriteBytes(game_ + "/only.csv", "game\n");
  grid = DsGrid_Get(LoadCsv("only.csv"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(Cell(grid, 0, 0), "game");

  // A file that cannot be loaded gives the index -1 rather than an empty grid, which keeps it
  // apart from an empty file.
  EXPECT_EQ(LoadCsv("missing.csv"), -1);
  EXPECT_EQ(LoadCsv("../outside.csv"), -1);
}

}  // namespace
