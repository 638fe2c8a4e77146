// Code records made from package code entries of both formats, the code table,
// Code_Execute's ways of running a record, and the records whose whole code
// is one builtin call, called without the interpreter.
#include <cstring>
#include <memory>

#include "support/VMTest.h"
#include "support/PackageWriter.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Files/ScriptObject/GC_State.h"

namespace vmtest {
namespace {

// Tests point the package, debug and native code globals at images built in memory. The globals
// merely borrow that memory, so TearDown clears them all, frees the code table and then lets the
// base class finish.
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

  // Makes pkg the current package without copying it. It must stay alive while records are made or
  // run, because their bytecode pointers lead into its image.
  void Load(const test::Package& pkg) {
    g_pPackageBase = pkg.base();
    g_CodeEntryOffsets = pkg.codeEntryTable();
    g_CodeEntryCount = static_cast<int32_t>(pkg.codeCount());
    g_CodeEntryNewFormat = pkg.format == test::CodeFormat::New;
    g_CodeChunkPresent = true;
  }

  // Runs code without instances. The initial value lets a test tell a result that was left alone
  // from one that was written: passing Real(8) and getting 8 back means nothing was stored.
  static RValue Execute(CCode* code, RValue initial) {
    RValue result = initial;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, code, &result));
    return result;
  }
};

// Each field gets a different value so that a mix-up between them would show. The second entry is
// the one examined, which also proves that the index selects the entry.
TEST_F(CodeRecords, NewFormatEntriesGiveTheirCountsFlagsAndBytecode) {
  test::PackageWriter writer(test::CodeFormat::New);
  writer.addCode("krl_Script_first", test::Assemble("push.d 1\nret.d").words);
  test::CodeEntryInfo entry;
  entry.name = "krl_Script_second";
  // This code starts after the first function of its block.
  entry.words = test::Assemble("push.d 4\nret.d\npush.d 5\nret.d").words;
  entry.locals = 3;
  // The offset is in bytes: push.d takes 12 and ret.d 4, so the second function starts at 16 and
  // the whole block is 32 long.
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
  // The entry's flags are shifted up by 13 bits in the record, so 5 becomes 40960.
  EXPECT_EQ(static_cast<uint32_t>(record.argumentFlags), 5u << 13);
  EXPECT_EQ(GetRValueKind(&record.value), VALUE_UNSET);
  ASSERT_NE(record.body, nullptr);
  // The body points at the words in the package image and holds no copy of them.
  EXPECT_EQ(record.body->words, pkg.wordsOf(1));
  EXPECT_EQ(record.body->length, 32);
  EXPECT_EQ(record.body->localsCount, 3);
  EXPECT_EQ(record.body->argumentCount, 2);
  // No debug image is set, so there is no line table, and the text is an empty string rather than
  // null.
  EXPECT_EQ(record.lineTable, nullptr);
  EXPECT_STREQ(record.text, "");
  // New records are put at the head of the list.
  EXPECT_EQ(g_pFirstCode, &record);
  EXPECT_EQ(g_TotalCodeBlocks, listedBefore + 1);

  // Returns 5 from the second function; a start at the beginning of the block would give 4.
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
  // In the old format the bytecode follows directly after the 8 bytes of name and length that
  // begin the entry.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(record.body->words), pkg.base() + pkg.codeEntryTable()[0] + 8);
  EXPECT_EQ(Execute(&record, Undefined()).val, 2.0);
}

// An old entry's counts lie in its first bytecode word; an entry without
// bytecode that ends the image has none to read.
TEST_F(CodeRecords, AnOldEntryWithoutBytecodeAtTheEndOfTheImageReadsNoCounts) {
  test::PackageWriter writer(test::CodeFormat::Old);
  writer.addCode("krl_Script_empty", {});
  test::Package pkg = writer.build();
  // With no bytecode the entry is just its 8-byte header, so the image ends there.
  const uint32_t end = pkg.codeEntryTable()[0] + 8;
  // An exact copy that ends with the entry, so a read past it is caught.
  std::unique_ptr<uint8_t[]> image(new uint8_t[end]);
  memcpy(image.get(), pkg.base(), end);
  g_pPackageBase = image.get();
  // The offset table is found again at the same distance inside the copy. Load is not used here
  // because it would point the globals at the longer original.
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

// Index 0x80000000 means entry 0 with the flag set: the bit is removed from the index and kept as
// the top bit of argumentFlags.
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
  // The destructor must leave the count alone too, since this record was never added to it.
  EXPECT_EQ(g_TotalCodeBlocks, listedBefore);
}

TEST_F(CodeRecords, IndicesWithoutAnEntryGiveRecordsThatRunNothing) {
  test::PackageWriter writer;
  writer.addCode("krl_Script_only", test::Assemble("push.d 1\nret.d").words);
  writer.addEmptyCodeSlot();
  test::Package pkg = writer.build();
  Load(pkg);
  // 1 is the empty slot, 2 is the first index past the table and 500 lies far outside it. All
  // three must give a record that can still be executed and leaves the result as it was.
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
  // Each record is added at the head, so the list reads c, b, a. Removing b must join c to a.
  auto* a = new CCode(0);
  auto* b = new CCode(1);
  auto* c = new CCode(2);
  delete b;  // from the middle of the list
  EXPECT_EQ(g_TotalCodeBlocks, before + 2);
  EXPECT_EQ(g_pFirstCode, c);
  EXPECT_EQ(c->next, a);
  // This removes the head and the next line the last of the three, so every position in the list
  // is covered.
  delete c;
  delete a;
  EXPECT_EQ(g_TotalCodeBlocks, before);
}

// The decoding belongs to the bytecode, not to the record: two entries whose words have the same
// address get the same decoded block.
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
  // Maps a code index to a line block: code 0 uses block 0.
  const int32_t lineIndex[] = {0};
  const char source[] = "x = 1";
  std::vector<uint8_t> image(reinterpret_cast<uint8_t*>(debug.data()),
                             reinterpret_cast<uint8_t*>(debug.data()) + debug.size() * 4);
  // sizeof counts the terminating zero, which the text needs because it is read in place as a C
  // string.
  image.insert(image.end(), source, source + sizeof source);
  // The text comes right after the eight words, at byte 32.
  const uint32_t textOffsetsPastRecords[] = {static_cast<uint32_t>(debug.size() * 4)};
  // The address is taken after the text has been appended, because growing the vector may move its
  // storage.
  g_pDebugBase = image.data();
  g_DebugLineIndex = lineIndex;
  g_DebugLineIndexCount = 1;
  g_DebugLineOffsets = lineOffsets;
  g_DebugLineOffsetCount = 1;
  g_DebugTextOffsets = textOffsetsPastRecords;
  g_DebugTextCount = 1;

  CCode record(0);
  ASSERT_NE(record.lineTable, nullptr);
  // The length counts 4 for each record, although a record takes 8 bytes: three records give 12.
  EXPECT_EQ(record.lineTable->length, 12);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(record.lineTable->words), image.data() + 8);
  EXPECT_STREQ(record.text, "x = 1");
  // Both text fields share one pointer, so the text has a single owner.
  EXPECT_EQ(record.text2, record.text);
}

TEST_F(CodeRecords, ConstantsEmptyBodiesAndTheExecutionSwitch) {
  CCode constant(-1);
  // Kind 3 is a constant record: running it stores its value and needs no body.
  constant.kind = 3;
  constant.value = Real(5);
  EXPECT_EQ(Execute(&constant, Undefined()).val, 5.0);

  CCode other(-1);
  // With an empty body, neither this kind nor the default one below touches the result.
  other.kind = 7;
  other.body = new VMCodeBlock(nullptr, 0, 0, 0);
  EXPECT_EQ(Execute(&other, Real(2)).val, 2.0);

  CCode empty(-1);
  empty.body = new VMCodeBlock(nullptr, 0, 0, 0);
  EXPECT_EQ(Execute(&empty, Real(4)).val, 4.0);

  // The switch is tested before anything else, so neither the constant nor the cleared error flag
  // may appear.
  g_CodeExecutionEnabled = false;
  g_ErrorFlag = true;
  EXPECT_EQ(Execute(&constant, Real(1)).val, 1.0);
  EXPECT_TRUE(g_ErrorFlag) << "nothing is touched while code execution is off";
  g_CodeExecutionEnabled = true;
  Execute(&constant, Real(1));
  EXPECT_FALSE(g_ErrorFlag) << "a run starts with the error flag clear";
}

// Code_Add returns the slot in the table, which is independent of the code index: adding code 2
// first gives slot 0. The first call sizes the table from the package's five entries.
TEST_F(CodeRecords, CodeAddGrowsTheTableFromThePackageCodeCount) {
  test::PackageWriter writer;
  for (int i = 0; i < 5; ++i) writer.addCode("c" + std::to_string(i), test::Assemble("exit.i").words);
  test::Package pkg = writer.build();
  Load(pkg);
  EXPECT_EQ(Code_Add(2), 0);
  EXPECT_EQ(g_CodeTableCapacity, 5);
  ASSERT_NE(g_ppCodeTable[0], nullptr);
  EXPECT_STREQ(g_ppCodeTable[0]->name, "c2");
  // An index of -1 still takes a slot, which holds null, so later slots keep their numbering.
  EXPECT_EQ(Code_Add(-1), 1);
  EXPECT_EQ(g_ppCodeTable[1], nullptr);
  // Brings the count to 6. The last of these no longer fits in 5 slots and makes the table grow by
  // half, rounded up.
  for (int i = 0; i < 4; ++i) Code_Add(i);
  EXPECT_EQ(g_CodeTableCount, 6);
  EXPECT_EQ(g_CodeTableCapacity, 8);  // (5 * 3 + 1) / 2

  // Without bytecode or native code the entries are null.
  Code_FreeTable();
  // The slot is still handed out when no code is present; just the record is missing.
  g_CodeChunkPresent = false;
  EXPECT_EQ(Code_Add(0), 0);
  EXPECT_EQ(g_ppCodeTable[0], nullptr);

  // An empty package still gets room.
  Code_FreeTable();
  // Sizing from a count of zero would leave no room for the entry, hence the lower bound of one.
  g_CodeEntryCount = 0;
  EXPECT_EQ(Code_Add(0), 0);
  EXPECT_GE(g_CodeTableCapacity, 1);
}

int g_eventCalls = 0;
int g_scriptCalls = 0;
// Events take the two instances and return nothing, while scripts also take a result and
// arguments. Choosing the wrong kind would call a function through the wrong signature, so the
// counters record which one ran.
void NativeEvent(CInstance*, CInstance*) { ++g_eventCalls; }
void NativeScript(CInstance*, CInstance*, RValue* result, int32_t argc, RValue* args) {
  ++g_scriptCalls;
  EXPECT_EQ(argc, 0);
  EXPECT_EQ(args, nullptr);
  *result = Real(77);
}

TEST_F(CodeRecords, NativeCodeIsCalledByItsKind) {
  // The name's prefix decides the kind. The first two entries are scripts, the third is an event,
  // and the last stops one letter short of the script prefix, so it counts as an event.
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
    // The record points into the table, so the table must outlive it.
    EXPECT_EQ(record.nativeEntry, &table[c.index]);
    EXPECT_STREQ(record.name, table[c.index].name);
    EXPECT_EQ(record.codeFlags, c.flag) << record.name;
    EXPECT_EQ(record.body, nullptr);
    g_eventCalls = g_scriptCalls = 0;
    RValue r = Execute(&record, Undefined());
    EXPECT_EQ(g_scriptCalls, c.flag);
    // Exactly one of the two functions runs: a flag of 1 expects no event call, a flag of 0
    // expects one.
    EXPECT_EQ(g_eventCalls, 1 - c.flag);
    if (c.flag == 1) {
      EXPECT_EQ(r.val, 77.0);
    }
  }
  // The table has four entries, so 9 finds nothing.
  CCode outside(9);
  EXPECT_EQ(outside.nativeEntry, nullptr);
}


// What a builtin called alone saw.
struct AloneProbe {
  // The starting values differ from what a call would leave: argc and contexts begin at -1,
  // because 0 is a real argument count.
  int32_t calls = 0;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  int32_t argc = -1;
  BuiltinFunction* running = nullptr;
  int64_t arrayOwner = 0;
  int32_t contexts = -1;
};
AloneProbe g_probe;
// Copies the interpreter state during the call. It has to be recorded here because the caller puts
// the state back before it returns, when the test could no longer see it.
void ProbeBuiltin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue*) {
  ++g_probe.calls;
  g_probe.self = self;
  g_probe.other = other;
  g_probe.argc = argc;
  g_probe.running = g_pCurrentBuiltin;
  g_probe.arrayOwner = g_CurrentArrayOwner;
  g_probe.contexts = g_ContextStack.count;
  // A result that holds a reference: dropping it must release it.
  CreateRValueString(result, "dropped");
}

// Ids follow the order of registration after the reset: probe is 0, probe_any 1 and probe_two 2.
// The call.i lines in these tests use those numbers, so the order must not change.
class SoleBuiltinCalls : public CodeRecords {
 protected:
  void SetUp() override {
    CodeRecords::SetUp();
    Function_ResetRegistry();
    Function_Add("probe", ProbeBuiltin, 0);
    Function_Add("probe_any", ProbeBuiltin, -1);
    Function_Add("probe_two", ProbeBuiltin, 2);
    g_probe = AloneProbe{};
  }
  void TearDown() override {
    // The builtins are dropped before the base class takes the rest down.
    Function_ResetRegistry();
    CodeRecords::TearDown();
  }
};

// The bodies found to be one builtin call with no arguments whose result
// is dropped; everything else, a breakpoint over the call included, is not.
TEST_F(SoleBuiltinCalls, OnlyAWholeBodyOfOneArgumentlessDroppedCallIsFound) {
  struct Case {
    const char* what;
    std::string source;
    int32_t expected;
  } cases[] = {
      {"call, popz, exit", "call.i 0 0\npopz.v\nexit.i", 0},
      {"call, popz", "call.i 0 0\npopz.v", 0},
      {"any count, none passed", "call.i 1 0\npopz.v\nexit.i", 1},
      {"a builtin wanting two", "call.i 2 0\npopz.v\nexit.i", -1},
      {"arguments passed", "push.d 1\ncall.i 1 1\npopz.v\nexit.i", -1},
      {"one passed on a short body", "call.i 1 1\npopz.v\nexit.i", -1},
      {"result returned", "call.i 0 0\nret.v", -1},
      {"more after the call", "call.i 0 0\npopz.v\npush.d 0\npopz.v\nexit.i", -1},
      {"an id past the registry", "call.i 3 0\npopz.v\nexit.i", -1},
      {"a negative id", "call.i -1 0\npopz.v\nexit.i", -1},
      {"a script", "call.i 100000 0\npopz.v\nexit.i", -1},
      {"nothing", "exit.i", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Code_SoleBuiltinCall(Code(c.source)), c.expected) << c.what;
  CCode* shared = Code("call.i 0 0\npopz.v\nexit.i");
  // The code now begins 4 bytes into the block, past its first word, so the block's opening call
  // is not where this record starts.
  shared->entryOffset = 4;
  EXPECT_EQ(Code_SoleBuiltinCall(shared), -1) << "a function further into a shared body";
  CCode* paused = Code("call.i 0 0\npopz.v\nexit.i");
  // A breakpoint overwrites the instruction word, so the call can no longer be recognised and the
  // interpreter has to handle the pause.
  paused->body->words[0] = VM_PAUSE_WORD;
  EXPECT_EQ(Code_SoleBuiltinCall(paused), -1) << "a breakpoint over the call";
  CCode constant(-1);
  constant.kind = 3;
  EXPECT_EQ(Code_SoleBuiltinCall(&constant), -1) << "a constant record";
  EXPECT_EQ(Code_SoleBuiltinCall(nullptr), -1);
}

// Called alone, the builtin sees what the interpreter's call would show it;
// wherever the difference could be seen, nothing is called and the caller
// runs the code instead.
TEST_F(SoleBuiltinCalls, TheBuiltinIsCalledAloneOnlyWhereNoOneCouldTell) {
  // These are just two distinct addresses, not instances. ProbeBuiltin stores and compares them
  // without looking inside, and a builtin that read from them could not be used here.
  CInstance* self = reinterpret_cast<CInstance*>(&g_probe.self);
  CInstance* other = reinterpret_cast<CInstance*>(&g_probe.other);
  const int64_t owner = g_CurrentArrayOwner;
  const int32_t contexts = g_ContextStack.count;
  ASSERT_TRUE(Code_CallSoleBuiltin(self, other, 0));
  EXPECT_EQ(g_probe.calls, 1);
  EXPECT_EQ(g_probe.self, self);
  EXPECT_EQ(g_probe.other, other);
  EXPECT_EQ(g_probe.argc, 0);
  EXPECT_EQ(g_probe.running, &g_BuiltinTable[0]) << "error messages name the builtin";
  // While the builtin runs, arrays are owned by self, whose address serves as the owner id.
  EXPECT_EQ(g_probe.arrayOwner, static_cast<int64_t>(reinterpret_cast<uintptr_t>(self)));
  // One context is pushed for the call and popped afterwards, as the count below confirms.
  EXPECT_EQ(g_probe.contexts, contexts + 1);
  // From here on the saved state must be back: no current builtin, the earlier array owner and the
  // earlier context depth.
  EXPECT_EQ(g_pCurrentBuiltin, nullptr);
  EXPECT_EQ(g_CurrentArrayOwner, owner);
  EXPECT_EQ(g_ContextStack.count, contexts);

  // The run and the debugger only need non-null addresses to make their conditions true.
  VMExecContext running{};
  int32_t debugger = 0;
  struct Case {
    const char* what;
    // Turns one condition on or off, so each case is tested with the others at rest.
    std::function<void(bool)> set;
  } cases[] = {
      {"code execution off", [](bool on) { g_CodeExecutionEnabled = !on; }},
      {"the profiler on", [](bool on) { g_Profiler.enabled = on ? 1 : 0; }},
      {"scripts traced", [](bool on) { g_TraceScripts = on; }},
      {"a debugger attached", [&](bool on) { DebuggerState.attached = on ? &debugger : nullptr; }},
      {"a run current", [&](bool on) { g_pCurrentExec = on ? &running : nullptr; }},
  };
  for (const Case& c : cases) {
    g_probe.calls = 0;
    c.set(true);
    const bool called = Code_CallSoleBuiltin(self, other, 0);
    // Undone before the checks, so a failed expectation cannot carry the condition into the next
    // case.
    c.set(false);
    // Returning false tells the caller to run the code itself. The call count must then stay zero,
    // or the builtin would run twice.
    EXPECT_FALSE(called) << c.what;
    EXPECT_EQ(g_probe.calls, 0) << c.what;
  }
}

}  // namespace
}  // namespace vmtest
