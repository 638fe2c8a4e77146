// The code, variable and function chunks: reference chains resolved in
// place, the old opcode rewrite and the checks that come before any write.
#include "Files/Game/Game_Code.h"

#include <cstring>

#include "Files/Code/VM_Decode.h"
#include "Files/Extension/Extension_Main.h"
#include "support/Assembler.h"
#include "support/ExitTrap.h"
#include "support/ExtensionRecords.h"
#include "support/PackageFixture.h"

namespace {

using test::Assembler;
using test::CodeEntryInfo;
using test::CodeFormat;
using test::PackageWriter;

// The tests build small packages with PackageWriter, load them and read the argument words back
// out of the image, because loading replaces names by ids in place. The CodeChunks fixture
// supplies the assembler, the reader for one argument word and Refused, which expects a load to
// fail without changing a byte. Valid packages show which id a variable or function gets and how
// old opcodes are rewritten. The damaged ones change single fields of a good image, so the offsets
// in those tests follow the chunk layouts and must move with them.
void Handler(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

class CodeChunks : public test::PackageFixture {
 protected:
  // The extension table is freed here as well as inside the test that fills it, so a failed
  // assertion that leaves the test early does not carry its records into the next one.
  void TearDown() override {
    Extension_FreeTable();
    PackageFixture::TearDown();
  }
  // Names may stay unbound because the package load, not the assembler, is what gives them their
  // ids.
  static test::Program Asm(const std::string& text) { return Assembler().allowUnboundNames().assemble(text); }
  // The argument word after the instruction at a byte offset of code index i.
  uint32_t Argument(int32_t code, int32_t offset) const {
    return package_.u32At(package_.bytecodeOffsets[static_cast<size_t>(code)] + static_cast<uint32_t>(offset) + 4);
  }
  // The image is taken by value, so each case damages its own copy. The console is cleared first,
  // or a message from an earlier case could satisfy the search. The comparison with the copy made
  // before the load proves that checking was finished before any write.
  bool Refused(std::vector<uint8_t> image, const std::string& chunk) {
    console_.Clear();
    const std::vector<uint8_t> before = image;
    const bool loaded = LoadGameData(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_EQ(image, before) << "a refused image must be left as it was";
    EXPECT_NE(Console().find("Error loading game data: the " + chunk + " chunk is malformed\n"), std::string::npos)
        << Console();
    return !loaded;
  }
};

TEST_F(CodeChunks, VariableOccurrencesGetTheirIdKeepingTheReferenceKind) {
  PackageWriter w;
  w.linkReferences();
  CodeEntryInfo first;
  first.name = "krl_Script_first";
  test::Program a = Asm("push.v self.hp\npush.v self.mp\npop.v.v self.hp");
  first.words = a.words;
  first.variableSites = a.variableSites;
  // Kind bits 0b10100 on the second occurrence of hp.
  first.words[a.variableSites[2].offset / 4 + 1] |= 0xA0000000u;
  w.addCode(first);
  w.addProgram("krl_Script_second", Asm("push.v self.hp\nret.v"));
  ASSERT_TRUE(Load(w));
  const int32_t hp = Variable_LookupId("hp");
  const int32_t mp = Variable_LookupId("mp");
  ASSERT_GE(hp, 100000);
  ASSERT_GE(mp, 100000);
  EXPECT_NE(hp, mp);
  // The top five bits of an argument hold the reference kind and the lower 27 the id. The kind is
  // read from the words as assembled, before the load touches its own copy.
  const uint32_t kinds = a.words[a.variableSites[0].offset / 4 + 1] & 0xF8000000u;
  EXPECT_EQ(Argument(0, a.variableSites[0].offset), static_cast<uint32_t>(hp) | kinds);
  EXPECT_EQ(Argument(0, a.variableSites[1].offset), static_cast<uint32_t>(mp) | kinds);
  EXPECT_EQ(Argument(0, a.variableSites[2].offset) & 0x07FFFFFFu, static_cast<uint32_t>(hp));
  EXPECT_EQ(Argument(0, a.variableSites[2].offset) & 0xF8000000u, (kinds | 0xA0000000u) & 0xF8000000u);
  // The second code entry names hp too, so one id has to reach occurrences in different blocks.
  // The push is its first instruction, hence offset 0.
  EXPECT_EQ(Argument(1, 0) & 0x07FFFFFFu, static_cast<uint32_t>(hp));
}

TEST_F(CodeChunks, AVariableChunkUnder32BytesGivesNoVariables) {
  PackageWriter w;
  w.setOrder({"GEN8", "CODE", "STRG", "VARI"});
  test::ChunkBody& vari = w.chunk("VARI");
  // Three words make 12 bytes, and the loop pads the body to 31, one short of the limit.
  vari.u32(1).u32(1).u32(0);
  while (vari.size() < 31) vari.u8(0);
  // Tables with a known name and a capacity of 4 are set up beforehand, so that the checks can
  // tell new tables from ones merely left alone.
  Variable_InitNameTables(4, 4);
  Variable_AddName("stale");
  ASSERT_TRUE(Load(w));
  // The tables were made afresh for nothing: the earlier name is gone.
  for (int32_t i = 0; i < g_InstanceVariableNames.count; ++i) EXPECT_STRNE(g_InstanceVariableNames.names[i], "stale");
  EXPECT_LT(g_GlobalVariableNames.capacity, 4);
}

TEST_F(CodeChunks, OldFormatVariablesAreNumberedInTheOrderMet) {
  PackageWriter w(CodeFormat::Old);
  w.linkReferences();
  test::Program p =
      Asm("push.v self.zz_first\npush.v self.zz_second\npush.v self.zz_first\npush.v self.zz_third\nret.v");
  w.addProgram("krl_Script_old", p);
  ASSERT_TRUE(Load(w));
  // The first new name gets 100000 and each further new name the next number. The third push
  // repeats zz_first, so it gets 100000 again and uses up no number.
  EXPECT_EQ(Argument(0, p.variableSites[0].offset) & 0x07FFFFFFu, 100000u);
  EXPECT_EQ(Argument(0, p.variableSites[1].offset) & 0x07FFFFFFu, 100001u);
  EXPECT_EQ(Argument(0, p.variableSites[2].offset) & 0x07FFFFFFu, 100000u);
  EXPECT_EQ(Argument(0, p.variableSites[3].offset) & 0x07FFFFFFu, 100002u);
}

TEST_F(CodeChunks, FunctionsResolveToScriptsThenExtensionsThenBuiltins) {
  for (CodeFormat format : {CodeFormat::New, CodeFormat::Old}) {
    SCOPED_TRACE(format == CodeFormat::New ? "new" : "old");
    // The reset makes the builtin indices start at 0 in both rounds: "shared" is 0 and
    // "only_builtin" is 1.
    Function_ResetRegistry();
    Function_Add("shared", Handler, 0);
    Function_Add("only_builtin", Handler, 0);
    test::ExtensionDesc ext{"", "ext", "", "", {}, {}};
    ext.files = {{"", "", "", 1, {{"shared", "", 9}, {"only_extension", "", 4}}}};
    test::LoadExtensionRecords({ext});

    PackageWriter w(format);
    w.linkReferences();
    test::Program p =
        Asm("call.i shared 0\ncall.i only_extension 0\ncall.i only_builtin 0\ncall.i krl_Script_s 0\nret.v");
    const int32_t code = w.addProgram("krl_Script_s", p);
    // The empty script takes slot 0, so krl_Script_s is script 1 and "shared" script 2. Without it
    // both script ids expected below would be one lower.
    w.addEmptyScript();
    w.addScript("krl_Script_s", static_cast<uint32_t>(code));
    w.addScript("shared", static_cast<uint32_t>(code));
    ASSERT_TRUE(Load(w));
    // Scripts are 100000 plus their slot, extension functions 500000 plus their own id, and
    // builtins their bare table index. "shared" exists in all three places and gets the script's
    // id.
    const uint32_t expected[] = {100002, 500004, 1, 100001};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Argument(code, p.functionSites[i].offset), expected[i]) << i;
    Extension_FreeTable();
  }
}

TEST_F(CodeChunks, APushOfAFunctionReferenceIsTaggedAsAScript) {
  Function_Add("target", Handler, 0);
  PackageWriter w;
  w.linkReferences();
  CodeEntryInfo e;
  e.name = "krl_Script_refs";
  // A push whose low half is the function-reference mark, then a plain call.
  e.words = {0xC005FFF5u, 0, 0xD9020000u, 0, 0x9C000000u};
  e.functionSites = {{"target", 0}, {"target", 8}};
  w.addCode(e);
  ASSERT_TRUE(Load(w));
  // The target is builtin 0, so the pushed reference shows nothing but its tag in the top byte,
  // while the call gets the bare index.
  EXPECT_EQ(Argument(0, 0), 0u | 0x05000000u);
  EXPECT_EQ(Argument(0, 8), 0u);
}

TEST_F(CodeChunks, AnUnknownNameEndsTheProcessWithExitCodeOne) {
  for (CodeFormat format : {CodeFormat::New, CodeFormat::Old}) {
    PackageWriter w(format);
    w.linkReferences();
    w.addProgram("krl_Script_s", Asm("call.i nope 0\nret.v"));
    Reports().clear();
    // The trap turns the exit into an exception, so the test can check the code and go on to the
    // other format.
    test::ExitTrap trap;
    try {
      Load(w);
      ADD_FAILURE() << "the load went on";
    } catch (const test::ExitCalled& e) {
      EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "Error on load\nUnable to find function nope\n");
  }
}

TEST_F(CodeChunks, OldOpcodesAreRewrittenAndTheirArgumentsSkipped) {
  // An instruction word has the opcode in its top byte, the type in the next one and 16 low bits
  // below.
  auto word = [](uint32_t opcode, uint32_t type, uint32_t low) { return opcode << 24 | type << 16 | low; };
  // The first word is 0x40 plus opcode 1, and the two words after it are its 8 argument bytes. The
  // last word has the same opcode and type but ends the block, so skipping its arguments must
  // simply end the walk.
  const std::vector<uint32_t> before = {
      word(0x41, 0, 0x1234),  // opcode 1 with 8 argument bytes
      word(20, 0, 0),  // argument words that look like opcodes: untouched
      word(17, 0, 0),        word(20, 2, 0x00AA),  // opcode 20 becomes 21 with sub-kind 4
      word(0xB7, 0, 0x0055),  // 23 becomes 22, the top three bits kept
      word(16, 0, 0),        word(22, 0, 0),      word(31, 0, 0),
      word(30, 0, 0),        word(0x47, 7, 0),  // type 7 carries no arguments
      word(1, 0, 0),
  };
  // Each instruction is mapped once: 16 becomes 20 and stays 20, though an old 20 becomes 21. The
  // top three bits survive, so 0x41 turns into 0x45 and 0x47 into 0x4B. For 20 and 22 the old
  // opcode's meaning moves into the low half as 0x0400 and 0x0600.
  const std::vector<uint32_t> after = {
      word(0x45, 0, 0x1234), word(20, 0, 0),   word(17, 0, 0),      word(21, 2, 0x0400 | 0xAA),
      word(0xB6, 0, 0x0055), word(20, 0, 0),   word(21, 0, 0x0600), word(31, 0, 0),
      word(29, 0, 0),        word(0x4B, 7, 0), word(5, 0, 0),
  };
  PackageWriter w(CodeFormat::Old);
  w.addCode("krl_Script_old", before);
  ASSERT_TRUE(Load(w));
  const uint32_t* words = package_.wordsOf(0);
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(words[i], after[i]) << i;

  // New bytecode is never rewritten.
  PackageWriter fresh;
  fresh.addCode("krl_Script_new", before);
  ASSERT_TRUE(Load(fresh));
  EXPECT_EQ(std::vector<uint32_t>(package_.wordsOf(0), package_.wordsOf(0) + before.size()), before);
}

TEST_F(CodeChunks, ChainsThatLeaveTheCodeAreRefusedBeforeAnyWrite) {
  PackageWriter w;
  w.linkReferences();
  test::Program p = Asm("push.v self.a\npush.v self.a\npush.v self.b\ncall.i f 0\nret.v");
  Function_Add("f", Handler, 0);
  w.addProgram("krl_Script_s", p);
  test::Package good = w.build();
  // A variable body starts with three words, followed by records of 20 bytes with the occurrence
  // count at 12 and the first occurrence at 16. A function body has one count word, and the first
  // occurrence sits at 8 in its record.
  const uint32_t vari = good.chunkBodies.at("VARI");
  const uint32_t func = good.chunkBodies.at("FUNC");
  // Occurrences are stored as offsets from the start of the image, so the site inside the block is
  // added to the block's own offset.
  const uint32_t site0 = good.bytecodeOffsets[0] + static_cast<uint32_t>(p.variableSites[0].offset);
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
    const char* chunk;
  } cases[] = {
      {"first occurrence outside the code", vari + 12 + 16, 8, "VARI"},
      {"first occurrence on an argument word", vari + 12 + 16, site0 + 4, "VARI"},
      {"distance past the code", site0 + 4, 0x07FFFF00u, "VARI"},
      {"a chain that comes back to itself", vari + 12 + 12, 3, "VARI"},
      {"two names on one word", vari + 12 + 20 + 16, site0, "VARI"},
      {"function occurrence outside", func + 4 + 8, 12, "FUNC"},
      {"function count past the chunk", func, 1000, "FUNC"},
      {"more global variables than the chunk names", vari, 1000, "VARI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = good.image;
    memcpy(image.data() + c.at, &c.value, 4);
    EXPECT_TRUE(Refused(image, c.chunk));
  }
  // The undamaged image has to load, which shows that each refusal above came from the one changed
  // word.
  package_ = good;
  EXPECT_TRUE(LoadGameData(package_.base(), package_.size()));
}

TEST_F(CodeChunks, CodeEntriesNearTheEndOfTheImageAreRefused) {
  // 32 bytes: the container, a code chunk and one old-format entry whose
  // length field would lie past the image.
  std::vector<uint8_t> image = {'F', 'O', 'R', 'M', 24, 0, 0, 0, 'C', 'O', 'D', 'E', 16, 0, 0, 0,
                                1,   0,   0,   0,   28, 0, 0, 0, 0,   0,   0,   0,   0,  0, 0, 0};
  // The entry offset is 28, so its first word fills the last four bytes and its length would start
  // at 32, the image's size.
  EXPECT_TRUE(Refused(image, "CODE"));
  // The entry fits, its bytecode does not.
  const uint32_t entry = 20, length = 64;
  memcpy(image.data() + 20, &entry, 4);
  memcpy(image.data() + 28, &length, 4);
  memcpy(image.data() + 20, &entry, 4);
  std::vector<uint8_t> second = image;
  const uint32_t at = 24;
  // An entry at 24 just fits in the last eight bytes, but its length word at 28 now says 64, twice
  // the size of the whole image.
  memcpy(second.data() + 20, &at, 4);
  EXPECT_TRUE(Refused(second, "CODE"));
}

TEST_F(CodeChunks, EntriesSharingABlockStartAtTheirOwnInstruction) {
  PackageWriter w;
  CodeEntryInfo owner;
  owner.name = "krl_Script_owner";
  owner.words = Asm("push.d 4\nret.d\npush.d 5\nret.d").words;
  w.addCode(owner);
  CodeEntryInfo inner;
  inner.name = "inner";
  inner.sharesWordsWith = 0;
  // push.d takes 12 bytes with its double and ret.d takes 4, so 16 is the start of the second
  // push.
  inner.entryOffset = 16;
  w.addCode(inner);
  ASSERT_TRUE(Load(w));
  CCode record(1);
  EXPECT_EQ(record.entryOffset, 16);
  // Both entries use one block: the record keeps the block's start and holds its own starting
  // point apart in entryOffset.
  EXPECT_EQ(record.body->words, package_.wordsOf(0));

  // An entry offset inside an instruction, or past the block.
  for (uint32_t offset : {4u, 40u}) {
    std::vector<uint8_t> image = package_.image;
    memcpy(image.data() + package_.codeEntryOffsets[1] + 16, &offset, 4);
    EXPECT_TRUE(Refused(image, "CODE")) << offset;
  }
}

}  // namespace
