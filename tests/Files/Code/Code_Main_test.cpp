// Code records made from package code entries of both formats, the code table,
// and Code_Execute's ways of running a record.
#include <cstring>
#include <memory>

#include "support/VMTest.h"
#include "support/PackageWriter.h"

namespace vmtest {
namespace {

class CodeRecords : public VMTest {
 protected:
  void TearDown() override {
    g_pPackageBase = nullptr;
    g_pDebugBase = nullptr;
    g_CodeEntryOffsets = nullptr;
    g_CodeEntryCount = 0;
    g_CodeEntryNewFormat = true;
    g_DebugLineIndex = nullptr;
    g_DebugLineIndexCount = 0;
    g_DebugLineOffsets = nullptr;
    g_DebugLineOffsetCount = 0;
    g_DebugTextOffsets = nullptr;
    g_DebugTextCount = 0;
    g_NativeCodeTable = nullptr;
    g_NativeCodeCount = 0;
    g_NativeCodePresent = false;
    g_CodeChunkPresent = false;
    Code_FreeTable();
    VMTest::TearDown();
  }

  void Load(const test::Package& pkg) {
    g_pPackageBase = pkg.base();
    g_CodeEntryOffsets = pkg.codeEntryTable();
    g_CodeEntryCount = static_cast<int32_t>(pkg.codeCount());
    g_CodeEntryNewFormat = pkg.format == test::CodeFormat::New;
    g_CodeChunkPresent = true;
  }

  static RValue Execute(CCode* code, RValue initial) {
    RValue result = initial;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, code, &result));
    return result;
  }
};

TEST_F(CodeRecords, NewFormatEntriesGiveTheirCountsFlagsAndBytecode) {
  test::PackageWriter writer(test::CodeFormat::New);
  writer.addCode("krl_Script_first", test::Assemble("push.d 1\nret.d").words);
  test::CodeEntryInfo entry;
  entry.name = "krl_Script_second";
  // This code starts after the first function of its block.
  entry.words = test::Assemble("push.d 4\nret.d\npush.d 5\nret.d").words;
  entry.locals = 3;
  entry.argumentCount = 2;
  entry.argumentFlags = 5;
  entry.entryOffset = 16;
  writer.addCode(entry);
  test::Package pkg = writer.build();
  Load(pkg);

  const int32_t listedBefore = g_TotalCodeBlocks;
  CCode record(1);
  EXPECT_STREQ(record.name, "krl_Script_second");
  EXPECT_EQ(record.index, 1);
  EXPECT_EQ(record.kind, 1);
  EXPECT_EQ(record.localsCount, 3);
  EXPECT_EQ(record.argumentCount, 2);
  // The entry's last field is where the code starts in its block, not flags.
  EXPECT_EQ(record.entryOffset, 16);
  EXPECT_EQ(record.codeFlags, 0);
  EXPECT_EQ(static_cast<uint32_t>(record.argumentFlags), 5u << 13);
  EXPECT_EQ(GetRValueKind(&record.value), VALUE_UNSET);
  ASSERT_NE(record.body, nullptr);
  EXPECT_EQ(record.body->words, pkg.wordsOf(1));
  EXPECT_EQ(record.body->length, 32);
  EXPECT_EQ(record.body->localsCount, 3);
  EXPECT_EQ(record.body->argumentCount, 2);
  EXPECT_EQ(record.lineTable, nullptr);
  EXPECT_STREQ(record.text, "");
  EXPECT_EQ(g_pFirstCode, &record);
  EXPECT_EQ(g_TotalCodeBlocks, listedBefore + 1);

  RValue r = Execute(&record, Undefined());
  EXPECT_EQ(r.val, 5.0);
}

TEST_F(CodeRecords, OldFormatEntriesLeaveTheRecordCountsZero) {
  test::PackageWriter writer(test::CodeFormat::Old);
  writer.addCode("krl_Object_obj_Create_0", test::Assemble("push.d 2\nret.d").words);
  test::Package pkg = writer.build();
  Load(pkg);

  CCode record(0);
  EXPECT_STREQ(record.name, "krl_Object_obj_Create_0");
  EXPECT_EQ(record.localsCount, 0);
  EXPECT_EQ(record.argumentCount, 0);
  EXPECT_EQ(record.codeFlags, 0);
  ASSERT_NE(record.body, nullptr);
  EXPECT_EQ(record.body->words, pkg.wordsOf(0));
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(record.body->words), pkg.base() + pkg.codeEntryTable()[0] + 8);
  EXPECT_EQ(Execute(&record, Undefined()).val, 2.0);
}

// An old entry's counts lie in its first bytecode word; an entry without
// bytecode that ends the image has none to read.
TEST_F(CodeRecords, AnOldEntryWithoutBytecodeAtTheEndOfTheImageReadsNoCounts) {
  test::PackageWriter writer(test::CodeFormat::Old);
  writer.addCode("krl_Script_empty", {});
  test::Package pkg = writer.build();
  const uint32_t end = pkg.codeEntryTable()[0] + 8;
  // An exact copy that ends with the entry, so a read past it is caught.
  std::unique_ptr<uint8_t[]> image(new uint8_t[end]);
  memcpy(image.get(), pkg.base(), end);
  g_pPackageBase = image.get();
  const ptrdiff_t table = reinterpret_cast<const uint8_t*>(pkg.codeEntryTable()) - pkg.base();
  g_CodeEntryOffsets = reinterpret_cast<const uint32_t*>(image.get() + table);
  g_CodeEntryCount = 1;
  g_CodeEntryNewFormat = false;
  g_CodeChunkPresent = true;
  CCode record(0);
  ASSERT_NE(record.body, nullptr);
  EXPECT_EQ(record.body->length, 0);
  EXPECT_EQ(record.body->localsCount, 0);
  EXPECT_EQ(record.body->argumentCount, 0);
}

TEST_F(CodeRecords, TheTopBitOfTheIndexIsAFlagAndKeepsTheRecordUnlisted) {
  test::PackageWriter writer;
  writer.addCode("krl_Script_ctor", test::Assemble("exit.i").words);
  test::Package pkg = writer.build();
  Load(pkg);
  const int32_t listedBefore = g_TotalCodeBlocks;
  {
    CCode record(static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(record.index, 0);
    EXPECT_EQ(static_cast<uint32_t>(record.argumentFlags), 0x80000000u);
    EXPECT_EQ(record.notListed, 1);
    EXPECT_EQ(g_TotalCodeBlocks, listedBefore);
    ASSERT_NE(record.body, nullptr);
  }
  EXPECT_EQ(g_TotalCodeBlocks, listedBefore);
}

TEST_F(CodeRecords, IndicesWithoutAnEntryGiveRecordsThatRunNothing) {
  test::PackageWriter writer;
  writer.addCode("krl_Script_only", test::Assemble("push.d 1\nret.d").words);
  writer.addEmptyCodeSlot();
  test::Package pkg = writer.build();
  Load(pkg);
  for (int32_t index : {1, 2, 500}) {
    CCode record(index);
    EXPECT_EQ(record.body, nullptr) << index;
    EXPECT_EQ(record.name, nullptr) << index;
    EXPECT_STREQ(record.text, "") << index;
    EXPECT_EQ(Execute(&record, Real(8)).val, 8.0) << index;
  }
}

TEST_F(CodeRecords, DestroyingARecordUnlinksItFromTheList) {
  test::PackageWriter writer;
  for (int i = 0; i < 3; ++i) writer.addCode("c" + std::to_string(i), test::Assemble("exit.i").words);
  test::Package pkg = writer.build();
  Load(pkg);
  const int32_t before = g_TotalCodeBlocks;
  auto* a = new CCode(0);
  auto* b = new CCode(1);
  auto* c = new CCode(2);
  delete b;  // from the middle of the list
  EXPECT_EQ(g_TotalCodeBlocks, before + 2);
  EXPECT_EQ(g_pFirstCode, c);
  EXPECT_EQ(c->next, a);
  delete c;
  delete a;
  EXPECT_EQ(g_TotalCodeBlocks, before);
}

TEST_F(CodeRecords, EntriesSharingOneBodyShareOneDecoding) {
  test::PackageWriter writer;
  writer.addCode("krl_Script_body", test::Assemble("push.d 6\nret.d").words);
  test::CodeEntryInfo shared;
  shared.name = "krl_Script_alias";
  shared.sharesWordsWith = 0;
  writer.addCode(shared);
  test::Package pkg = writer.build();
  Load(pkg);
  CCode first(0);
  CCode second(1);
  ASSERT_EQ(first.body->words, second.body->words);
  EXPECT_EQ(VM_DecodeCodeBlock(first.body), VM_DecodeCodeBlock(second.body));
  EXPECT_EQ(Execute(&second, Undefined()).val, 6.0);
}

TEST_F(CodeRecords, LineRecordsOfTheDebugInformationBecomeTheLineTable) {
  test::PackageWriter writer;
  writer.addCode("krl_Script_lines", test::Assemble("push.d 1\nret.d").words);
  test::Package pkg = writer.build();
  Load(pkg);
  // A debug image: one line-record block of three records.
  std::vector<uint32_t> debug = {0, 3, 0, 1, 4, 2, 8, 3};
  const uint32_t lineOffsets[] = {4};
  const int32_t lineIndex[] = {0};
  const char source[] = "x = 1";
  std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(debug.data()),
                             reinterpret_cast<uint8_t*>(debug.data()) + debug.size() * 4);
  image.insert(image.end(), source, source + sizeof source);
  const uint32_t textOffsetsPastRecords[] = {static_cast<uint32_t>(debug.size() * 4)};
  g_pDebugBase = image.data();
  g_DebugLineIndex = lineIndex;
  g_DebugLineIndexCount = 1;
  g_DebugLineOffsets = lineOffsets;
  g_DebugLineOffsetCount = 1;
  g_DebugTextOffsets = textOffsetsPastRecords;
  g_DebugTextCount = 1;

  CCode record(0);
  ASSERT_NE(record.lineTable, nullptr);
  EXPECT_EQ(record.lineTable->length, 12);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(record.lineTable->words), image.data() + 8);
  EXPECT_STREQ(record.text, "x = 1");
  EXPECT_EQ(record.text2, record.text);
}

TEST_F(CodeRecords, ConstantsEmptyBodiesAndTheExecutionSwitch) {
  CCode constant(-1);
  constant.kind = 3;
  constant.value = Real(5);
  EXPECT_EQ(Execute(&constant, Undefined()).val, 5.0);

  CCode other(-1);
  other.kind = 7;
  other.body = new VMCodeBlock(nullptr, 0, 0, 0);
  EXPECT_EQ(Execute(&other, Real(2)).val, 2.0);

  CCode empty(-1);
  empty.body = new VMCodeBlock(nullptr, 0, 0, 0);
  EXPECT_EQ(Execute(&empty, Real(4)).val, 4.0);

  g_CodeExecutionEnabled = false;
  g_ErrorFlag = true;
  EXPECT_EQ(Execute(&constant, Real(1)).val, 1.0);
  EXPECT_TRUE(g_ErrorFlag) << "nothing is touched while code execution is off";
  g_CodeExecutionEnabled = true;
  Execute(&constant, Real(1));
  EXPECT_FALSE(g_ErrorFlag) << "a run starts with the error flag clear";
}

TEST_F(CodeRecords, CodeAddGrowsTheTableFromThePackageCodeCount) {
  test::PackageWriter writer;
  for (int i = 0; i < 5; ++i) writer.addCode("c" + std::to_string(i), test::Assemble("exit.i").words);
  test::Package pkg = writer.build();
  Load(pkg);
  EXPECT_EQ(Code_Add(2), 0);
  EXPECT_EQ(g_CodeTableCapacity, 5);
  ASSERT_NE(g_ppCodeTable[0], nullptr);
  EXPECT_STREQ(g_ppCodeTable[0]->name, "c2");
  EXPECT_EQ(Code_Add(-1), 1);
  EXPECT_EQ(g_ppCodeTable[1], nullptr);
  for (int i = 0; i < 4; ++i) Code_Add(i);
  EXPECT_EQ(g_CodeTableCount, 6);
  EXPECT_EQ(g_CodeTableCapacity, 8);  // (5 * 3 + 1) / 2

  // Without bytecode or native code the entries are null.
  Code_FreeTable();
  g_CodeChunkPresent = false;
  EXPECT_EQ(Code_Add(0), 0);
  EXPECT_EQ(g_ppCodeTable[0], nullptr);

  // An empty package still gets room.
  Code_FreeTable();
  g_CodeEntryCount = 0;
  EXPECT_EQ(Code_Add(0), 0);
  EXPECT_GE(g_CodeTableCapacity, 1);
}

int g_eventCalls = 0;
int g_scriptCalls = 0;
void NativeEvent(CInstance*, CInstance*) { ++g_eventCalls; }
void NativeScript(CInstance*, CInstance*, RValue* result, int32_t argc, RValue* args) {
  ++g_scriptCalls;
  EXPECT_EQ(argc, 0);
  EXPECT_EQ(args, nullptr);
  *result = Real(77);
}

TEST_F(CodeRecords, NativeCodeIsCalledByItsKind) {
  const NativeCodeEntry table[] = {
      {"krl_Script_move", reinterpret_cast<void*>(NativeScript), nullptr},
      {"krl_GlobalScript_init", reinterpret_cast<void*>(NativeScript), nullptr},
      {"krl_Object_obj_Step_0", reinterpret_cast<void*>(NativeEvent), nullptr},
      {"krl_Scrip", reinterpret_cast<void*>(NativeEvent), nullptr},
  };
  g_NativeCodeTable = table;
  g_NativeCodeCount = 4;
  g_NativeCodePresent = true;
  struct Case {
    int32_t index;
    int32_t flag;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {2, 0}, {3, 0}};
  for (const Case& c : cases) {
    CCode record(c.index);
    EXPECT_EQ(record.nativeEntry, &table[c.index]);
    EXPECT_STREQ(record.name, table[c.index].name);
    EXPECT_EQ(record.codeFlags, c.flag) << record.name;
    EXPECT_EQ(record.body, nullptr);
    g_eventCalls = g_scriptCalls = 0;
    RValue r = Execute(&record, Undefined());
    EXPECT_EQ(g_scriptCalls, c.flag);
    EXPECT_EQ(g_eventCalls, 1 - c.flag);
    if (c.flag == 1) {
      EXPECT_EQ(r.val, 77.0);
    }
  }
  CCode outside(9);
  EXPECT_EQ(outside.nativeEntry, nullptr);
}

}  // namespace
}  // namespace vmtest
