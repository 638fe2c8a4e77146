// The container, both chunk walks and the general header.
#include "Files/Game/Game_Load.h"

#include <cstring>

#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Game/Game_General.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/FrameClock.h"
#include "support/Assembler.h"
#include "support/PackageFixture.h"

namespace {

// Builds small packages in memory, loads them and checks the console log, the reported errors and
// the globals that loading fills. The registrar installed for each test only counts its calls, so
// a test can tell how often a general header was processed, or that a refused package did not get
// that far. Those globals, the console and the count are shared by all loads within a test, so a
// test that loops over packages clears what it compares.
class PackageLoad : public test::PackageFixture {
 protected:
  // A static function around a local static, because the registrar lambda captures nothing and
  // could not reach a member of the fixture object.
  static int& Registrations() {
    static int count = 0;
    return count;
  }
  void SetUp() override {
    PackageFixture::SetUp();
    // The count outlives the fixture object, so without this it would carry over from the test
    // before.
    Registrations() = 0;
    PackageReader.registrar = [] { ++Registrations(); };
  }
  void TearDown() override {
    // Reset here rather than in the test that sets it, so that a failed ASSERT leaving that test
    // early cannot pass the setting on to the next one.
    g_InAWindow = false;
    PackageFixture::TearDown();
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(PackageLoad, AStoredSizeOffByOneIsReportedOnceAndNothingIsRead) {
  for (int32_t delta : {1, -1}) {
    test::PackageWriter w;
    w.addScript("krl_Script_a", static_cast<uint32_t>(w.addCode("a", {})));
    w.setFormSizeDelta(delta);
    Reports().clear();
    console_.Clear();
    EXPECT_FALSE(Load(w)) << delta;
    ASSERT_EQ(Reports().size(), 1u) << delta;
    char expected[128];
    // The stored size leaves out the 8 bytes of the outer tag and the size field itself. A package
    // of 100 bytes stores 92, so a delta of 1 is reported as "size 100 szFORM 93" and a delta of
    // -1 as "size 100 szFORM 91".
    snprintf(expected, sizeof expected, "Error attempting to load wad file with unexpected size %d szFORM %d\n",
             static_cast<int>(package_.size()), static_cast<int>(package_.size() - 8 + delta));
    EXPECT_EQ(Reports()[0], expected);
    EXPECT_EQ(ScriptTable.count, 0);
    EXPECT_EQ(Registrations(), 0);
    // With no chunk line in the log, the size was refused before the walk began, not part of the
    // way through it.
    EXPECT_EQ(Console().find("Process Chunk"), std::string::npos);
  }
}

TEST_F(PackageLoad, EveryChunkIsLoggedAndUnknownOnesFailTheLoadWithoutStoppingTheWalk) {
  test::PackageWriter w;
  // The unknown tag stands near the front, so the code, script and string chunks after it are
  // reached only if the walk goes on.
  w.setOrder({"GEN8", "ZZZZ", "NINE", "DAFL", "RASP", "HELP", "PSPS", "STAT", "EMPT", "CODE", "SCPT", "STRG"});
  w.addChunk("ZZZZ", {1, 2, 3, 4});
  w.addChunk("NINE", {0, 0, 0, 0});
  for (const char* tag : {"DAFL", "RASP", "HELP", "PSPS", "STAT"}) w.addChunk(tag, {9, 9, 9, 9});
  w.addChunk("EMPT", {});  // an unknown tag with no body reaches no reader
  w.addScript("krl_Script_after", static_cast<uint32_t>(w.addCode("after", {})));
  EXPECT_FALSE(Load(w));
  const std::string log = Console();
  for (const char* tag : {"GEN8", "ZZZZ", "NINE", "DAFL", "EMPT", "CODE", "SCPT", "STRG"})
    EXPECT_EQ(Count(log, std::string("Process Chunk: ") + tag + "   "), 1u) << tag;
  EXPECT_NE(log.find("Process Chunk: EMPT   0  (0.00MB)\n"), std::string::npos) << log;
  char unknown[64];
  // "ZZZZ" is four bytes of 0x5A, so the number is 1515870810 whichever way the bytes are ordered.
  snprintf(unknown, sizeof unknown, "unknown Chunk ZZZZ:%d\n", 0x5A5A5A5A);
  EXPECT_EQ(Count(log, unknown), 1u) << log;
  // The total of one shows that neither the empty EMPT chunk, nor NINE with its own message, nor
  // the five ignored tags produce this line.
  EXPECT_EQ(Count(log, "unknown Chunk"), 1u) << log;
  EXPECT_EQ(Count(log, "Nine-slice resource type not handled yet\n"), 1u);
  // The chunk after the unknown one was still read.
  ASSERT_EQ(ScriptTable.count, 1);
  EXPECT_STREQ(ScriptTable.items[0]->name, "krl_Script_after");

  // Only the ignored ones: the load succeeds.
  test::PackageWriter quiet;
  quiet.addChunk("DAFL", {1, 0, 0, 0});
  EXPECT_TRUE(Load(quiet));
}

TEST_F(PackageLoad, OldHeaderTagsAreReadByTheFirstPassOnly) {
  for (const char* tag : {"GEN7", "GENL"}) {
    test::PackageWriter w;
    w.header().tag = tag;
    w.header().gameId = 77;
    Registrations() = 0;
    console_.Clear();
    EXPECT_FALSE(Load(w)) << tag;
    // The values read by the first pass stay in GeneralInfo although the load as a whole fails, so
    // a false result does not mean that the globals are untouched.
    EXPECT_EQ(GeneralInfo.gameId, 77) << tag;
    EXPECT_EQ(Registrations(), 1) << tag;
    EXPECT_NE(Console().find(std::string("unknown Chunk ") + tag), std::string::npos) << tag;
  }
}

TEST_F(PackageLoad, TheRegistrarRunsOncePerHeaderChunk) {
  test::PackageWriter w;
  w.header().gameId = 5;
  // A second header after the first, written by hand from the first's bytes.
  test::Package first = w.build();
  const uint32_t body = first.chunkBodies.at("GEN8");
  // A chunk's length is the 32-bit word just before its body, so body - 4 gives the number of
  // bytes to copy.
  std::vector<uint8_t> header(first.image.begin() + body, first.image.begin() + body + first.u32At(body - 4));
  w.addChunk("GEN8", header);
  w.setOrder({"GEN8", "CODE", "STRG"});
  ASSERT_TRUE(Load(w));
  EXPECT_EQ(Registrations(), 2);
  EXPECT_EQ(Count(Console(), "InitKRLFunctions\n"), 2u);
  EXPECT_EQ(Count(Console(), "Get Header Information\n"), 2u);
}

TEST_F(PackageLoad, TheFullPassMakesTheGlobalObjectInTheOldestGeneration) {
  test::PackageWriter w;
  w.linkReferences();
  for (int i = 0; i < 10; ++i) w.addVariable("v" + std::to_string(i));
  // Three globals against seven instance variables give seven slots. The second load turns the
  // comparison round, 6 against 2, and gives six.
  w.setVariableCounts(3, 7, 2);
  ASSERT_TRUE(Load(w));
  ASSERT_NE(GlobalObject, nullptr);
  EXPECT_EQ(GlobalObject->m_slotCapacity, 7u);
  EXPECT_EQ(GlobalObject->m_generation, 4);
  // The object itself is in generation 4, yet the allocation generation reads 0 after the load:
  // the oldest generation applies to this object and is not left on for later ones.
  EXPECT_EQ(g_GCAllocGeneration, 0);
  RValue* container = QVObjectBase::FindMember(GlobalObject, "@@ObjectContainer@@");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->pObj, g_pGCRootSet);
  EXPECT_TRUE(GC_IsRooted(GlobalObject));

  // More globals than instance variables: the larger count.
  w.setVariableCounts(6, 2, 0);
  ASSERT_TRUE(Load(w));
  EXPECT_EQ(GlobalObject->m_slotCapacity, 6u);
}

// The window size and flags are expected from version 8 on. The rows at 10, 12, 14 and 15 add the
// display name, the facility mask, the port with the speed, and the new bytecode in turn; the rows
// between check that nothing appears early.
TEST_F(PackageLoad, HeaderFieldsFollowTheBytecodeVersion) {
  struct Case {
    int version;
    bool display;
    bool facility;  // read from the header (else every bit set)
    bool port;  // port and speed
    bool newBytecode;
    uint32_t rooms;
  } cases[] = {
      {7, false, false, false, false, 0}, {8, false, false, false, false, 0}, {10, true, false, false, false, 1},
      {11, true, false, false, false, 0}, {12, true, true, false, false, 0},  {14, true, true, true, false, 0},
      {14, true, true, true, false, 3},   {15, true, true, true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The code entries have to be written in the format that the header's version implies, since
    // the loader picks the format to read them in from that version.
    test::PackageWriter w(c.newBytecode ? test::CodeFormat::New : test::CodeFormat::Old);
    test::GeneralHeader& h = w.header();
    h.version = c.version;
    h.name = "Game Name";
    h.displayName = "Shown";
    h.gameId = 31;
    h.width = 1024;
    h.height = 768;
    h.flags = 0x1071;
    // Widening the low half as a signed number would fill the upper half with ones, giving
    // 0xFFFFFFFF80000004 instead of 0x0000000180000004.
    h.facilityMask = 0x0000000180000004ull;  // bit 31 of the low half set
    h.debuggerPort = 6510;
    h.gameSpeed = 45.0f;
    // Doubling makes a room's value differ from its index: three rooms are stored as 0, 2, 4, and
    // the last is checked against (3 - 1) * 2 = 4.
    for (uint32_t r = 0; r < c.rooms; ++r) h.roomOrder.push_back(r * 2);
    ASSERT_TRUE(Load(w));
    const GeneralInfoRecord& info = GeneralInfo;
    EXPECT_EQ(info.bytecodeVersion, c.version);
    EXPECT_EQ(info.newBytecode, c.newBytecode);
    EXPECT_EQ(g_CodeEntryNewFormat, c.newBytecode);
    EXPECT_EQ(info.gameId, 31);
    EXPECT_STREQ(info.projectName, "Game Name");
    EXPECT_STREQ(info.displayName, c.display ? "Shown" : "");
    EXPECT_EQ(info.configName, "Default");
    EXPECT_EQ(info.windowWidth, c.version >= 8 ? 1024 : 0);
    EXPECT_EQ(info.windowFlags, c.version >= 8 ? 0x1071u : 0u);
    EXPECT_TRUE(info.steam);
    EXPECT_EQ(info.facilityMask, c.facility ? 0x0000000180000004ull : ~0ull);
    EXPECT_EQ(info.debuggerPort, c.port ? 6510 : 0);
    EXPECT_EQ(info.roomOrderCount, c.rooms);
    if (c.rooms > 0) {
      EXPECT_EQ(info.roomOrder[c.rooms - 1], (c.rooms - 1) * 2);
    }
    EXPECT_EQ(info.gameSpeed, c.port ? 45.0 : 0.0);
    if (c.port) {
      EXPECT_EQ(g_GameSpeed.load(), 45.0);
    }
    EXPECT_TRUE(info.loaded);
    // SetUp runs once for the whole table, so each row must drop its package, or fields that the
    // next version does not read could keep this row's values.
    Game_ForgetPackage();
  }
  // The game speed is a global outside the package record, so it is put back by hand for the tests
  // that follow.
  g_GameSpeed.store(0.0);
  Timing_Reset();
}

TEST_F(PackageLoad, InAWindowClearsTheFullscreenBitAndTheConfigurationIsNamed) {
  test::PackageWriter w;
  w.header().flags = 0x41;
  w.header().configName = "Release";
  g_InAWindow = true;
  ASSERT_TRUE(Load(w));
  EXPECT_EQ(GeneralInfo.infoFlags, 0x41u);
  // 0x41 without its lowest bit is 0x40. infoFlags keeps the header's value as stored; the window
  // rule touches windowFlags alone.
  EXPECT_EQ(GeneralInfo.windowFlags, 0x40u);
  EXPECT_EQ(GeneralInfo.configName, "Release");
  // The full pass alone reads the flags again, with the same rule.
  GeneralInfo.windowFlags = 0xFFFF;
  GeneralInfo_Load(package_.base() + package_.chunkBodies.at("GEN8"));
  EXPECT_EQ(GeneralInfo.windowFlags, 0x40u);
}

TEST_F(PackageLoad, MalformedContainersAndHeadersAreRefusedWithAReason) {
  test::PackageWriter w;
  w.header().roomOrder = {1, 2};
  test::Package good = w.build();
  const uint32_t gen8 = good.chunkBodies.at("GEN8");
  // Each case overwrites the four bytes at offset `at` in a fresh copy of a good image, so exactly
  // one thing is wrong at a time. The first raises the room count from 2 to 3 while the header
  // still holds two rooms.
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
    const char* message;
  } cases[] = {
      {"room count past the header", gen8 + 128, 3, "the GEN8 chunk is malformed"},
      {"header name outside", gen8 + 40, good.size() + 1, "the GEN8 chunk is malformed"},
      {"chunk past the end", gen8 - 4, good.size(), "a chunk runs past the package"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good.image;
    memcpy(image.data() + c.at, &c.value, 4);
    console_.Clear();
    EXPECT_FALSE(LoadGameData(image.data(), static_cast<uint32_t>(image.size()))) << c.what;
    EXPECT_NE(Console().find(std::string("Error loading game data: ") + c.message + "\n"), std::string::npos)
        << c.what << "\n"
        << Console();
    // The checks come before the registrar, so a refused image leaves no registration behind.
    EXPECT_EQ(Registrations(), 0) << c.what;
  }
  // A header chunk cut to its first 8 bytes, and a chunk header cut short.
  std::vector<uint8_t> shortHeader = {'F', 'O', 'R', 'M', 16, 0,  0, 0, 'G', 'E', 'N', '8',
                                      8,   0,   0,   0,   0,  17, 0, 0, 0,   0,   0,   0};
  // The sizes agree with each other: 24 bytes in all, 16 stored for FORM and 8 for GEN8. Only the
  // header being too short can refuse this image.
  EXPECT_FALSE(LoadGameData(shortHeader.data(), static_cast<uint32_t>(shortHeader.size())));
  // FORM stores 4, which matches the 12 bytes present, but those 4 bytes hold a tag with no length
  // after it.
  std::vector<uint8_t> cut = {'F', 'O', 'R', 'M', 4, 0, 0, 0, 'G', 'E', 'N', '8'};
  console_.Clear();
  EXPECT_FALSE(LoadGameData(cut.data(), static_cast<uint32_t>(cut.size())));
  EXPECT_NE(Console().find("a chunk header is cut short"), std::string::npos);
  EXPECT_FALSE(LoadGameData(nullptr, 0));
}

TEST_F(PackageLoad, ThePassesNeedAnImageAndTheFullPassRunsOncePerCheckedImage) {
  EXPECT_FALSE(Code_Load());
  EXPECT_FALSE(LoadGameData());
  test::PackageWriter w;
  package_ = w.build();
  // The image is set directly, without the fixture's Load, so that each pass can be called alone.
  // The view points into package_, which must stay alive while the passes run.
  PackageReader.image = PackageView{package_.base(), package_.size()};
  ASSERT_TRUE(Code_Load());
  EXPECT_TRUE(LoadGameData());
  // The image now holds resolved ids: it is not walked again.
  EXPECT_FALSE(LoadGameData());
}

// Without a general header the code entries are checked in the old format;
// they are read in it too, whatever the last package used.
TEST_F(PackageLoad, CodeEntriesOfAPackageWithoutAHeaderAreReadInTheOldFormat) {
  test::PackageWriter w(test::CodeFormat::Old);
  w.omitHeader();
  w.addCode("krl_Script_old", test::Assemble("push.d 2\nret.d").words);
  // Stands for what an earlier package left behind; with no header to set the format, the load
  // itself has to put it back to the old one.
  g_CodeEntryNewFormat = true;
  ASSERT_TRUE(Load(w));
  EXPECT_FALSE(g_CodeEntryNewFormat);
  CCode record(0);
  ASSERT_NE(record.body, nullptr);
  // The words lie in the package image itself, 8 bytes past the entry's offset, and are not a
  // copy: an entry at offset 400 has its words at 408.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(record.body->words), package_.base() + package_.codeEntryTable()[0] + 8);
}

}  // namespace
