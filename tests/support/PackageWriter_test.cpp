/*
 * Builds small packages in memory and reads the bytes back by hand, checking chunk order, the
 * string table, code entries in both formats and the chains that link variable uses. The helpers
 * take offsets from the start of the image, which is also how the package stores most of its
 * references. The last two tests go one step further: they point the engine's code globals at a
 * written package and construct a CCode from it, so the writer is checked against the engine's own
 * reader. A scoped guard restores those globals afterwards.
 */
#include "support/PackageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_Decode.h"
#include "support/Assembler.h"

namespace {

using test::CodeEntryInfo;
using test::CodeFormat;
using test::Package;
using test::PackageWriter;

// Copies the bytes rather than casting the pointer, so the offset need not be aligned. The value
// comes out in host byte order.
uint16_t U16(const Package& p, uint32_t at) {
  uint16_t v;
  std::memcpy(&v, p.image.data() + at, 2);
  return v;
}
int32_t I32(const Package& p, uint32_t at) { return static_cast<int32_t>(p.u32At(at)); }
// Reads up to the first NUL, so a match with the expected text also shows that the terminator
// directly follows it.
std::string TextAt(const Package& p, uint32_t at) { return reinterpret_cast<const char*>(p.image.data() + at); }

// The container as a reader walks it: tag -> body offset, in order.
std::vector<std::pair<std::string, uint32_t>> Chunks(const Package& p) {
  std::vector<std::pair<std::string, uint32_t>> out;
  // Chunks start after the 8 bytes of the outer tag and size. Each has a 4-byte tag, a 4-byte body
  // length and the body, so a chunk at 8 with a 12-byte body puts the next one at 28.
  for (uint32_t at = 8; at < p.image.size(); at += 8 + p.u32At(at + 4))
    out.emplace_back(std::string(reinterpret_cast<const char*>(p.image.data() + at), 4), at + 8);
  return out;
}

TEST(PackageWriter, ContainerAndStringTable) {
  PackageWriter w;
  EXPECT_EQ(w.addString("hello"), 0u);
  EXPECT_EQ(w.addString(""), 1u);
  EXPECT_EQ(w.addString("hello"), 2u);  // never merged: indices follow the calls
  w.addCode("script_a", {0x9D0F0000});
  w.addChunk("TEST", {1, 2, 3});
  Package p = w.build();

  ASSERT_EQ(std::string(reinterpret_cast<const char*>(p.base()), 4), "FORM");
  // The outer size counts what follows its own 8-byte header.
  EXPECT_EQ(p.u32At(4), p.image.size() - 8);
  // The default order: header first, code before strings, unlisted tags last.
  auto chunks = Chunks(p);
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[0].first, "GEN8");
  EXPECT_EQ(chunks[1].first, "CODE");
  EXPECT_EQ(chunks[2].first, "STRG");
  EXPECT_EQ(chunks[3].first, "TEST");
  EXPECT_EQ(chunks[2].second, p.stringChunkBody);
  EXPECT_EQ(chunks[1].second, p.codeChunkBody);
  EXPECT_EQ(p.chunkBodies.at("TEST"), chunks[3].second);
  // The word before a body is its length: the three bytes given, with no padding counted.
  EXPECT_EQ(p.u32At(chunks[3].second - 4), 3u);
  // The last byte of the last chunk also ends the image, so nothing is padded after it.
  EXPECT_EQ(p.image.back(), 3);
  // Every test package has the debugger switched off.
  EXPECT_EQ(p.image[chunks[0].second], 1);

  // Each table entry points at a length word; the text follows it, NUL-terminated.
  const char* texts[] = {"hello", "", "hello"};
  // An assertion that stops the test, because the loop below indexes the table up to this count.
  ASSERT_EQ(p.stringCount(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t at = p.stringTable()[i];
    EXPECT_EQ(p.u32At(at), std::strlen(texts[i]));
    EXPECT_EQ(TextAt(p, at + 4), texts[i]);
  }
}

struct EntryCase {
  CodeEntryInfo info;
  bool empty;
};

TEST(PackageWriter, NewFormatEntries) {
  std::vector<uint32_t> shared = test::Assemble("push.e 1\nret.i").words;
  CodeEntryInfo a;
  a.name = "obj_player_create";
  a.words = test::Assemble("push.d 2.5\npop.v.v self.7\nexit.i").words;
  a.locals = 3;
  // The largest values whose bits all matter: 0x1FFF fills the 13 count bits, and 5 needs the top
  // bit of the 3 flag bits.
  a.argumentCount = 0x1FFF;
  a.argumentFlags = 5;
  a.entryOffset = 8;
  CodeEntryInfo b;
  b.name = "script_f";
  b.words = shared;
  b.argumentCount = 2;
  CodeEntryInfo c;
  c.name = "script_g";
  // This is an entry index, so the empty slot counts too: b is entry 2 only because that slot
  // takes index 1.
  c.sharesWordsWith = 2;

  PackageWriter w(CodeFormat::New);
  EXPECT_EQ(w.addCode(a), 0);
  EXPECT_EQ(w.addEmptyCodeSlot(), 1);
  EXPECT_EQ(w.addCode(b), 2);
  EXPECT_EQ(w.addCode(c), 3);
  Package p = w.build();

  ASSERT_EQ(p.codeCount(), 4u);
  // An empty slot is a 0 in the table itself, with no entry behind it.
  EXPECT_EQ(p.codeEntryTable()[1], 0u);
  // The expected words stand apart from the info because c.words is empty; c has to read back with
  // b's words.
  struct Expect {
    int index;
    const CodeEntryInfo* info;
    const std::vector<uint32_t>* words;
  } expects[] = {{0, &a, &a.words}, {2, &b, &shared}, {3, &c, &shared}};
  for (const auto& e : expects) {
    SCOPED_TRACE(e.info->name);
    uint32_t entry = p.codeEntryTable()[e.index];
    // Stops here on 0, since the reads below would otherwise interpret the start of the package as
    // an entry.
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(entry % 4, 0u);
    EXPECT_EQ(TextAt(p, p.u32At(entry + 0)), e.info->name);
    // The name offset leads to the first character, not to the length word 4 bytes before it.
    EXPECT_EQ(p.u32At(p.u32At(entry) - 4), e.info->name.size());
    EXPECT_EQ(p.u32At(entry + 4), e.words->size() * 4);
    EXPECT_EQ(U16(p, entry + 8), e.info->locals);
    // Count and flags share one 16-bit field, flags in the top 3 bits. For a this is 0x1FFF | 5 <<
    // 13 = 0xBFFF.
    EXPECT_EQ(U16(p, entry + 10), e.info->argumentCount | e.info->argumentFlags << 13);
    // The block offset is signed and counts from the field that holds it, so the words may lie
    // before the entry. An entry at 200 holding -120 puts them at 200 + 12 - 120 = 92; the
    // unsigned addition wraps to the same result.
    uint32_t words = entry + 12 + static_cast<uint32_t>(I32(p, entry + 12));
    EXPECT_EQ(words % 4, 0u);
    EXPECT_EQ(words, p.bytecodeOffsets[e.index]);
    EXPECT_EQ(std::memcmp(p.image.data() + words, e.words->data(), e.words->size() * 4), 0);
    EXPECT_EQ(p.u32At(entry + 16), e.info->entryOffset);
  }
  // Sharing entries point at the very same words.
  EXPECT_EQ(p.wordsOf(2), p.wordsOf(3));
  EXPECT_NE(p.wordsOf(0), p.wordsOf(2));
}

TEST(PackageWriter, OldFormatBytecodeFollowsTheLength) {
  PackageWriter w(CodeFormat::Old);
  std::vector<uint32_t> words = test::Assemble("push.i.e -3\nconv.i.v\nret.v").words;
  w.addCode("script_old", words);
  w.addCode("script_empty", {});
  Package p = w.build();
  uint32_t entry = p.codeEntryTable()[0];
  EXPECT_EQ(TextAt(p, p.u32At(entry)), "script_old");
  // Three instructions of one word each.
  EXPECT_EQ(p.u32At(entry + 4), 12u);
  // An old entry has just the name and the length ahead of its words, so there is no offset field
  // to follow.
  EXPECT_EQ(p.bytecodeOffsets[0], entry + 8);
  EXPECT_EQ(std::memcmp(p.image.data() + entry + 8, words.data(), 12), 0);
  // The next entry starts right after the bytecode.
  EXPECT_EQ(p.codeEntryTable()[1], entry + 8 + 12);
  // Code without words still has an entry, with length 0, unlike the empty slot above whose table
  // value is 0.
  EXPECT_EQ(p.u32At(p.codeEntryTable()[1] + 4), 0u);
}

// A words address has to identify one code unless sharing was asked for, so even a block of length
// 0 needs an address different from its neighbour's.
TEST(PackageWriter, EmptyBlockDoesNotShareAnAddress) {
  PackageWriter w;
  w.addCode("empty", {});
  w.addCode("next", {0x9D0F0000});
  Package p = w.build();
  EXPECT_NE(p.wordsOf(0), p.wordsOf(1));
  EXPECT_EQ(p.u32At(p.codeEntryTable()[0] + 4), 0u);
}

TEST(PackageWriter, RejectsWhatTheFormatCannotHold) {
  // Each case differs from a plain named entry in one field, which ties the exception to that
  // field.
  auto info = [](auto change) {
    CodeEntryInfo s;
    s.name = "x";
    change(s);
    return s;
  };
  // 0x2000 and 8 are each one more than 13 and 3 bits can hold.
  struct Case {
    const char* what;
    CodeFormat format;
    CodeEntryInfo info;
  } cases[] = {
      {"14-bit argument count", CodeFormat::New, info([](CodeEntryInfo& s) { s.argumentCount = 0x2000; })},
      {"4-bit argument flags", CodeFormat::New, info([](CodeEntryInfo& s) { s.argumentFlags = 8; })},
      {"sharing a later entry", CodeFormat::New, info([](CodeEntryInfo& s) { s.sharesWordsWith = 5; })},
      {"old format locals", CodeFormat::Old, info([](CodeEntryInfo& s) { s.locals = 1; })},
      {"old format entry offset", CodeFormat::Old, info([](CodeEntryInfo& s) { s.entryOffset = 4; })},
      {"unaligned entry offset", CodeFormat::New, info([](CodeEntryInfo& s) { s.entryOffset = 2; })},
      {"old format sharing", CodeFormat::Old, info([](CodeEntryInfo& s) { s.sharesWordsWith = 0; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PackageWriter w(c.format);
    // Gives the sharing cases an entry 0. Index 5 then fails because it does not exist yet, while
    // index 0 does exist and is refused for the old format alone.
    w.addCode("first", {0x9D0F0000});
    // The refusal has to come from addCode itself; build is never reached.
    EXPECT_THROW(w.addCode(c.info), std::invalid_argument);
  }
  PackageWriter w;
  EXPECT_THROW(w.addChunk("LONGER", {}), std::invalid_argument);
}

TEST(PackageWriter, LabelsInternedStringsAndLinkedChains) {
  PackageWriter w;
  test::ChunkBody& b = w.chunk("TEST");
  // Lays out five words: the reference at body + 0, a text at 4, the 7 at 8, a text at 12 and the
  // empty reference at 16. The label takes no space. The first reference names a label placed
  // after it, so it can only be filled in later.
  b.ref("there").text("shared").u32(7).label("there").text("shared").ref("");
  w.linkReferences();
  // Kept in a variable because its site offsets locate the instructions below. Sites 0 and 2 are
  // the uses of x; site 1 is y.
  test::Program p =
      test::Assembler().allowUnboundNames().assemble("push.v self.x\npush.v self.y\npop.v.v self.x\nret.v");
  w.addProgram("krl_Script_a", p);
  w.addProgram("krl_Script_b", test::Assembler().allowUnboundNames().assemble("push.v self.x\nret.v"));
  w.setFormSizeDelta(3);
  Package pkg = w.build();

  const uint32_t body = pkg.chunkBodies.at("TEST");
  EXPECT_EQ(pkg.u32At(body), pkg.label("there"));
  EXPECT_EQ(pkg.label("there"), body + 12);
  // One copy of a text however often it is named, preceded by its length.
  EXPECT_EQ(pkg.u32At(body + 4), pkg.u32At(body + 12));
  EXPECT_EQ(TextAt(pkg, pkg.u32At(body + 4)), "shared");
  EXPECT_EQ(pkg.u32At(pkg.u32At(body + 4) - 4), 6u);
  // A reference to the empty label is written as 0.
  EXPECT_EQ(pkg.u32At(body + 16), 0u);
  // The delta changes what the size word claims: 3 bytes more than really follow the header.
  EXPECT_EQ(pkg.u32At(4), pkg.image.size() - 8 + 3);

  // "x": three occurrences in ascending order, each argument holding the
  // distance to the next, the last 0.
  const uint32_t vari = pkg.chunkBodies.at("VARI");
  uint32_t entry = 0;
  // Entries of 20 bytes follow 12 bytes at the start of the body, and the word at vari - 4 is the
  // body length. Three entries make a body of 72 bytes; the bound keeps a partial entry from being
  // read.
  for (uint32_t at = vari + 12; at + 20 <= vari + pkg.u32At(vari - 4); at += 20)
    if (pkg.u32At(at) != 0 && TextAt(pkg, pkg.u32At(at)) == "x") entry = at;
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(pkg.u32At(entry + 12), 3u);
  const uint32_t a = pkg.bytecodeOffsets[0], second = pkg.bytecodeOffsets[1];
  // The entry holds the first use as an image offset, while site offsets count from the start of
  // their own code, so a is added.
  EXPECT_EQ(pkg.u32At(entry + 16), a + static_cast<uint32_t>(p.variableSites[0].offset));
  // The link is in the low 28 bits of the word after the instruction; the mask drops the top 4. It
  // skips the use of y and leads straight to site 2.
  EXPECT_EQ(pkg.u32At(a + 4) & 0x0FFFFFFFu, static_cast<uint32_t>(p.variableSites[2].offset));
  const uint32_t third = a + static_cast<uint32_t>(p.variableSites[2].offset);
  // The chain runs on from one code into the next, so this distance is taken between image
  // positions.
  EXPECT_EQ(pkg.u32At(third + 4) & 0x0FFFFFFFu, second - third);
  EXPECT_EQ(pkg.u32At(second + 4) & 0x0FFFFFFFu, 0u);
}

// The code tables a package load would set, pointed at a written package.
class InstalledPackage {
 public:
  // Saves the old globals before overwriting them. The new values are pointers obtained from p, so
  // the package must outlive this object and whatever reads the globals meanwhile.
  explicit InstalledPackage(const Package& p)
      : base_(g_pPackageBase),
        offsets_(g_CodeEntryOffsets),
        count_(g_CodeEntryCount),
        newFormat_(g_CodeEntryNewFormat),
        native_(g_NativeCodePresent),
        debug_(g_pDebugBase) {
    g_pPackageBase = p.base();
    g_CodeEntryOffsets = p.codeEntryTable();
    g_CodeEntryCount = static_cast<int32_t>(p.codeCount());
    g_CodeEntryNewFormat = p.format == CodeFormat::New;
    g_NativeCodePresent = false;
    g_pDebugBase = nullptr;
  }
  // Runs on an early return from a failed ASSERT as well, so the next test does not see pointers
  // to a destroyed package.
  ~InstalledPackage() {
    g_pPackageBase = base_;
    g_CodeEntryOffsets = offsets_;
    g_CodeEntryCount = count_;
    g_CodeEntryNewFormat = newFormat_;
    g_NativeCodePresent = native_;
    g_pDebugBase = debug_;
  }

 private:
  const uint8_t* base_;
  const uint32_t* offsets_;
  int32_t count_;
  bool newFormat_;
  bool native_;
  const uint8_t* debug_;
};

TEST(PackageWriter, CodeRecordsReadNewFormatEntries) {
  CodeEntryInfo s;
  s.name = "script_add";
  s.words = test::Assemble("push.v argument.0\npush.v argument.1\nadd.v.v\nret.v").words;
  s.locals = 2;
  s.argumentCount = 2;
  s.argumentFlags = 1;
  s.entryOffset = 8;
  PackageWriter w;
  w.addCode(s);
  Package p = w.build();
  InstalledPackage installed(p);
  // Only an index is passed, so the guard must already be in place: name, body and counts are
  // found through the globals.
  CCode code(0);
  ASSERT_NE(code.body, nullptr);
  EXPECT_STREQ(code.name, "script_add");
  EXPECT_EQ(code.body->words, p.wordsOf(0));
  // The record's length is in bytes, not words.
  EXPECT_EQ(code.body->length, static_cast<int32_t>(s.words.size() * 4));
  EXPECT_EQ(code.body->localsCount, 2);
  EXPECT_EQ(code.body->argumentCount, 2);
  EXPECT_EQ(code.localsCount, 2);
  EXPECT_EQ(code.argumentCount, 2);
  // The field after the block offset is where this code starts in its block.
  EXPECT_EQ(code.entryOffset, 8);
  EXPECT_EQ(code.codeFlags, 0);
  // The flags stay at their place in the packed field, 1 << 13 = 0x2000, while the count is masked
  // out of it.
  EXPECT_EQ(code.argumentFlags, 1 << 13);
}

TEST(PackageWriter, CodeRecordsReadOldFormatEntries) {
  std::vector<uint32_t> words = test::Assemble("push.i.e 7\nret.i").words;
  PackageWriter w(CodeFormat::Old);
  w.addCode("script_old", words);
  Package p = w.build();
  InstalledPackage installed(p);
  CCode code(0);
  ASSERT_NE(code.body, nullptr);
  EXPECT_STREQ(code.name, "script_old");
  EXPECT_EQ(code.body->words, p.wordsOf(0));
  EXPECT_EQ(code.body->length, 8);
  // The record keeps no counts; the body reads the first word's halves where
  // the new format has its count fields.
  EXPECT_EQ(code.localsCount, 0);
  EXPECT_EQ(code.argumentCount, 0);
  EXPECT_EQ(code.codeFlags, 0);
  EXPECT_EQ(code.body->localsCount, static_cast<int32_t>(words[0] & 0xFFFF));
  // The upper half loses its top 3 bits here, because that is where the new format keeps the
  // flags.
  EXPECT_EQ(code.body->argumentCount, static_cast<int32_t>((words[0] >> 16) & 0x1FFF));
}

}  // namespace
