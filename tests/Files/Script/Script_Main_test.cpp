// The script table read from packages: loading, preparation with the global
// initialisation code, the lookups and Script_Perform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Run/Run_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/Assembler.h"
#include "support/PackageWriter.h"
#include "support/RecordingBuiltins.h"
#include "support/Values.h"
#include "support/StateGuard.h"

namespace {

// The error and console hooks are plain functions, so they reach the fixture's members through
// these pointers. SetUp sets them and TearDown clears them before the members are destroyed.
std::vector<std::string>* g_Reports = nullptr;
// Returns instead of throwing, so the code that reported the error carries on after it. That is
// why several reports can pile up within one call.
void RecordReport(RuntimeErrorThrowInfo& info) {
  if (g_Reports != nullptr) g_Reports->push_back(info.message != nullptr ? info.message : "");
}

std::string* g_ConsoleText = nullptr;
void RecordConsole(const char* text) {
  if (g_ConsoleText != nullptr) *g_ConsoleText += text;
}

using test::Real;
using test::Undefined;
RValue String(const char* text) { return test::StringValue(text); }

std::string LastErrorText() { return g_ErrorLast != nullptr ? g_ErrorLast->Text() : "<none>"; }

// The reference held by v moves into g_ErrorLast, so v must not be freed here. The old text is
// released first.
void SetLastErrorText(const char* text) {
  RValue v = String(text);
  ReleaseRefStringSafe(g_ErrorLast);
  g_ErrorLast = v.pRefString;
}

std::vector<uint32_t> Words(const std::string& source) { return test::Assemble(source).words; }

// Brings up what loading and running a script needs: the function registry, the VM handlers, the
// global object, and hooks that collect reports and console text. The derived fixtures build on it
// and add builtins.
class ScriptTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    VM_InitHandlers();
    // The format flag is copied before it is overwritten, so that TearDown can give later tests
    // the value they would have had.
    savedFormat_ = g_CodeEntryNewFormat;
    g_CodeEntryNewFormat = true;
    g_CodeExecutionEnabled = true;
    state_.ResetAll();
    g_Reports = &reports_;
    g_ConsoleText = &console_;
    Error_SetThrower(&RecordReport);
    ConsoleOutputHook.store(&RecordConsole);
    GlobalObject_Create();
  }

  void TearDown() override {
    // Script_Free writes to the console, so it runs while the hook and the text it writes into are
    // still in place. The package is forgotten after the scripts that were read from it.
    Script_Free();
    Game_ForgetPackage();
    StopArrayFreeListThread();
    ConsoleOutputHook.store(nullptr);
    Error_SetThrower(nullptr);
    g_Reports = nullptr;
    g_ConsoleText = nullptr;
    g_CodeEntryNewFormat = savedFormat_;
    GlobalObject_Free();
    Function_ResetRegistry();
  }

  // The image is kept in a member because the loader is given a pointer into it. It has to outlive
  // the call, up to the release of the scripts in TearDown.
  bool Load(const test::PackageWriter& writer) {
    package_ = writer.build();
    return LoadGameData(package_.base(), static_cast<uint32_t>(package_.image.size()));
  }

  // Code entries that scripts name by their code word.
  int32_t AddCode(test::PackageWriter* w, const std::string& name, const std::string& source) {
    // The returned index is what addScript and addGlobalInit take as the code word of an entry.
    return w->addCode(name, Words(source));
  }

  test::Package package_;
  std::vector<std::string> reports_;
  std::string console_;
  bool savedFormat_ = true;
  test::StateGuard state_;
};

TEST_F(ScriptTableTest, EmptyEntriesAreMissingFuncAndOnlyNamedEntriesAreMapped) {
  test::PackageWriter w;
  int32_t c0 = AddCode(&w, "krl_Script_walk", "push.d 1\nret.d");
  int32_t c2 = AddCode(&w, "krl_Script_jump", "push.d 2\nret.d");
  w.addScript("krl_Script_walk", static_cast<uint32_t>(c0));
  // The empty entry still takes up index 1, so the script after it gets index 2. The name list
  // holds a placeholder for it, which Script_Find doesn't know.
  w.addEmptyScript();
  w.addScript("krl_Script_jump", static_cast<uint32_t>(c2));
  ASSERT_TRUE(Load(w));

  ASSERT_EQ(ScriptTable.count, 3);
  EXPECT_EQ(ScriptTable.capacity, 3);
  EXPECT_NE(Script_Get(0), nullptr);
  EXPECT_EQ(Script_Get(1), nullptr);
  EXPECT_NE(Script_Get(2), nullptr);
  ASSERT_EQ(ScriptNames.count, 3);
  EXPECT_STREQ(ScriptNames.names[0], "krl_Script_walk");
  EXPECT_STREQ(ScriptNames.names[1], "Missing Func");
  EXPECT_STREQ(ScriptNames.names[2], "krl_Script_jump");
  EXPECT_EQ(Script_Find("krl_Script_walk"), 0);
  EXPECT_EQ(Script_Find("krl_Script_jump"), 2);
  EXPECT_EQ(Script_Find("Missing Func"), -1);
  EXPECT_EQ(Script_Find(nullptr), -1);
  // The registry sees scripts through the same map.
  int32_t id = 0;
  ASSERT_TRUE(Function_Find("krl_Script_jump", &id));
  // A script's id is 100000 plus its index in the table, which keeps it apart from the small ids
  // of the builtins.
  EXPECT_EQ(id, 100002);

  std::vector<int32_t> ids;
  Script_ListIds(&ids);
  // The list names every slot, including the empty one at 100001.
  EXPECT_EQ(ids, (std::vector<int32_t>{100000, 100001, 100002}));
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptTableTest, TheLaterOfTwoEqualNamesWins) {
  test::PackageWriter w;
  int32_t c = AddCode(&w, "krl_Script_move", "push.d 1\nret.d");
  w.addScript("krl_Script_move", static_cast<uint32_t>(c));
  w.addScript("krl_Script_other", static_cast<uint32_t>(c));
  w.addScript("krl_Script_move", static_cast<uint32_t>(c));
  ASSERT_TRUE(Load(w));
  // Indices 0 and 2 share the name, and the map keeps the later one. Script_FindIdByName gives the
  // same script for the short name and for the one with the prefix.
  EXPECT_EQ(Script_Find("krl_Script_move"), 2);
  EXPECT_EQ(Script_FindIdByName("move"), 100002);
  EXPECT_EQ(Script_FindIdByName("krl_Script_move"), 100002);
}

TEST_F(ScriptTableTest, NamesByIdOrIndexAndByName) {
  test::PackageWriter w;
  int32_t c = AddCode(&w, "code", "push.d 1\nret.d");
  w.addScript("krl_Script_move", static_cast<uint32_t>(c));  // 0
  w.addEmptyScript();  // 1
  w.addScript("plain_name", static_cast<uint32_t>(c));  // 2
  // This name is the bare prefix, so its shown name is the empty text. The next one is a character
  // short of the prefix and stays as it is.
  w.addScript("krl_Script_", static_cast<uint32_t>(c));  // 3
  w.addScript("krl_Scrip", static_cast<uint32_t>(c));  // 4
  ASSERT_TRUE(Load(w));

  // A script can be named by its index or by its id. The table holds 0 to 4, so 5 and 100005 are
  // past its end. 99999 is below the first script id and is taken as an index, far too large to
  // exist.
  struct Case {
    int32_t id;
    bool exists;
    const char* name;
  } cases[] = {
      {0, true, "move"},
      {100000, true, "move"},
      {2, true, "plain_name"},
      {100002, true, "plain_name"},
      {3, true, ""},
      {100004, true, "krl_Scrip"},
      {1, false, "<undefined>"},
      {100001, false, "<undefined>"},
      {-1, false, "<undefined>"},
      {5, false, "<undefined>"},
      {100005, false, "<undefined>"},
      {99999, false, "<undefined>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Script_Exists(c.id), c.exists) << c.id;
    EXPECT_STREQ(Script_GetName(c.id), c.name) << c.id;
  }

  // The prefix is added to the name asked for, never taken away: move finds krl_Script_move, but
  // krl_Script_plain_name doesn't find plain_name. The empty text finds the bare prefix at index
  // 3. Unlike Script_Find, this lookup also sees the placeholder of the empty entry. Upper and
  // lower case differ.
  struct Lookup {
    const char* name;
    int32_t id;
  } lookups[] = {
      {"move", 100000},
      {"krl_Script_move", 100000},
      {"plain_name", 100002},
      {"krl_Script_plain_name", -1},
      {"Move", -1},
      {"", 100003},
      {"Missing Func", 100001},
      {"nothing", -1},
  };
  for (const Lookup& l : lookups) EXPECT_EQ(Script_FindIdByName(l.name), l.id) << l.name;
}

TEST_F(ScriptTableTest, PrepareMakesCodeRecordsAndTheFunctionPrototype) {
  test::PackageWriter w;
  AddCode(&w, "unused", "push.d 0\nret.d");
  int32_t c = AddCode(&w, "krl_Script_five", "push.d 5\nret.d");
  w.addEmptyScript();
  w.addScript("krl_Script_five", static_cast<uint32_t>(c));
  ASSERT_TRUE(Load(w));
  // Loading just records which code a script belongs to. The code record comes from
  // Script_Prepare, so it is still null here.
  EXPECT_EQ(Script_Get(1)->code, nullptr);
  ASSERT_TRUE(Script_Prepare());
  CScript* script = Script_Get(1);
  ASSERT_NE(script->code, nullptr);
  EXPECT_EQ(script->code->index, c);
  EXPECT_STREQ(script->code->name, "krl_Script_five");

  // Preparing made the shared prototype of function objects, rooted.
  QVObjectBase* prototype = GetMethodPrototype();
  ASSERT_NE(prototype, nullptr);
  EXPECT_STREQ(prototype->m_class, "[[Method]]");
  EXPECT_EQ(prototype->m_kind, OBJECT_KIND_NATIVE_PROTOTYPE);
  EXPECT_TRUE(GC_IsRooted(prototype));
  EXPECT_EQ(g_pFunctionPrototype, prototype);
  RValue* toString = QVObjectBase::FindMember(prototype, "toString");
  ASSERT_NE(toString, nullptr);
  EXPECT_EQ(GetRValueKind(toString), VALUE_OBJECT);
  EXPECT_EQ(toString->flags, ERV_BuiltinMember);
  ASSERT_NE(toString->pObj, nullptr);
  EXPECT_EQ(toString->pObj->m_kind, OBJECT_KIND_FUNCTION);
  // Preparing a second time must reuse the prototype, since function objects made earlier already
  // refer to it.
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(GetMethodPrototype(), prototype);

  RValue result = Undefined();
  EXPECT_TRUE(Script_Perform(100001, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_EQ(GetRValueKind(&result), VALUE_REAL);
  EXPECT_EQ(result.val, 5.0);
}

TEST_F(ScriptTableTest, WithoutACodeChunkPreparationFailsNamingTheFirstScript) {
  test::PackageWriter w;
  w.omitCodeChunk();
  w.addEmptyScript();
  w.addScriptText("krl_Script_first", "first text");
  w.addScriptText("krl_Script_second", "second text");
  ASSERT_TRUE(Load(w));
  ASSERT_NE(Script_Get(1), nullptr);
  // The record keeps its own copy of the text.
  EXPECT_TRUE(Script_Get(1)->ownsText);
  EXPECT_STREQ(Script_Get(1)->codeText, "first text");
  EXPECT_NE(static_cast<const void*>(Script_Get(1)->codeText), static_cast<const void*>(package_.base()));

  // The report for a script that can't be prepared ends with the last error text, so the text is
  // set beforehand to make the message predictable.
  SetLastErrorText("no code");
  EXPECT_FALSE(Script_Prepare());
  // The empty entry at index 0 is skipped, and preparation stops at the first script that fails.
  // The second script therefore adds no report.
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0], "COMPILATION ERROR in Script: krl_Script_first\nno code");
  EXPECT_EQ(Script_Get(1)->code, nullptr);
}

TEST_F(ScriptTableTest, ReloadingReportsAndFreeingLogs) {
  test::PackageWriter w;
  int32_t c = AddCode(&w, "code", "push.d 1\nret.d");
  w.addScript("a", static_cast<uint32_t>(c));
  w.addScript("b", static_cast<uint32_t>(c));
  w.addGlobalInit(static_cast<uint32_t>(c));
  ASSERT_TRUE(Load(w));
  console_.clear();
  // Reading the chunk again without starting over leaves the name list out of step.
  Script_LoadChunk(package_.base() + package_.chunkBodies.at("SCPT"), PackageView{package_.base(), package_.size()});
  // The second read appends a and b after the two names already listed. Index 0 then meets name
  // position 2 and index 1 meets position 3, which gives one report for each script and four names
  // for a table of two.
  EXPECT_EQ(reports_, (std::vector<std::string>{"Script_Main_names mismatch", "Script_Main_names mismatch"}));
  EXPECT_EQ(ScriptTable.count, 2);
  EXPECT_EQ(ScriptNames.count, 4);
  // Loading again starts over.
  ASSERT_TRUE(Load(w));
  // A full load begins by starting the table over, and the message carries the number of scripts
  // that were there before.
  EXPECT_EQ(console_, "Script_Init called with Script_Main_number 2\n");
  EXPECT_EQ(ScriptNames.count, 2);
  ASSERT_TRUE(Script_Prepare());
  console_.clear();
  Script_Free();
  // The count of global blocks is logged next to the count of scripts, and both tables are empty
  // afterwards. The name map must go as well, or a lookup would give an index into a table that is
  // gone.
  EXPECT_EQ(console_, "Script_Free called with 2 and global 1\n");
  EXPECT_EQ(ScriptTable.count, 0);
  EXPECT_EQ(ScriptTable.items, nullptr);
  EXPECT_EQ(ScriptNames.count, 0);
  EXPECT_EQ(Script_Find("a"), -1);
  EXPECT_EQ(g_GlobalInitCode, nullptr);
}

// A report thrown while a second read fills a longer table leaves every
// entry it did not reach empty, so freeing the table stays sound.
TEST_F(ScriptTableTest, AReportUnwindingOutOfASecondReadLeavesATableThatFreesCleanly) {
  test::PackageWriter first;
  int32_t c = AddCode(&first, "code", "push.d 1\nret.d");
  first.addScript("a", static_cast<uint32_t>(c));
  ASSERT_TRUE(Load(first));
  test::PackageWriter longer;
  c = AddCode(&longer, "code", "push.d 1\nret.d");
  for (const char* name : {"a", "b", "c", "d"}) longer.addScript(name, static_cast<uint32_t>(c));
  test::Package second = longer.build();
  // Throwing from the report leaves Script_LoadChunk in the middle of its loop. The name list
  // still holds the single name of the first package, so the first entry of the longer one is
  // already out of step and sets it off.
  Error_SetThrower([](RuntimeErrorThrowInfo&) { throw 1; });
  EXPECT_THROW(
      Script_LoadChunk(second.base() + second.chunkBodies.at("SCPT"), PackageView{second.base(), second.size()}), int);
  // The recording hook goes back in before Script_Free, so that nothing thrown can escape from the
  // cleanup.
  Error_SetThrower(&RecordReport);
  ASSERT_EQ(ScriptTable.count, 4);
  // The table already has its new length of 4 here. The unread slots must be null, because
  // Script_Free goes by the count.
  for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(ScriptTable.items[i], nullptr) << i;
  Script_Free();
  EXPECT_EQ(ScriptTable.count, 0);
}

// Makes packages whose global blocks each call one recording builtin, so the recorded calls show
// which blocks ran, in what order and on which instances.
class GlobalInitTest : public ScriptTableTest {
 protected:
  // One global initialisation block per builtin action, each calling it once.
  void Build(const std::vector<test::RecordingBuiltins::Action>& actions) {
    test::PackageWriter w;
    for (size_t i = 0; i < actions.size(); ++i) {
      std::string name = "block" + std::to_string(i);
      // The builtin must be registered before the code is assembled, because its id is written
      // into the source text. The block calls it without arguments, drops the result and exits.
      int32_t id = builtins_.add(name, 0, actions[i]);
      int32_t code =
          AddCode(&w, "krl_GlobalScript_" + name, ".func f " + std::to_string(id) + "\ncall.i f 0\npopz.v\nexit.i");
      w.addGlobalInit(static_cast<uint32_t>(code));
    }
    ASSERT_TRUE(Load(w));
  }
  test::RecordingBuiltins builtins_;
};

TEST_F(GlobalInitTest, BlocksRunInOrderOnTheGlobalObjectUntilTheGameEnds) {
  // The middle block asks for the end of the game. Preparation notices this before it goes on, so
  // the third block gets no code record and doesn't run, although the count still covers it.
  Build({nullptr, [](RValue*, CInstance*, CInstance*, int32_t, RValue*) { PendingRoomChange = kRoomChangeGameEnd; },
         nullptr});
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(builtins_.callNames(), (std::vector<std::string>{"block0", "block1"}));
  // A global block has no instance of its own, so the global object serves as both self and other.
  // It is passed through the instance pointer type.
  for (const auto& call : builtins_.calls()) {
    EXPECT_EQ(call.self, reinterpret_cast<CInstance*>(GlobalObject));
    EXPECT_EQ(call.other, reinterpret_cast<CInstance*>(GlobalObject));
  }
  ASSERT_EQ(g_GlobalInitCount, 3);
  EXPECT_NE(g_GlobalInitCode[0], nullptr);
  EXPECT_NE(g_GlobalInitCode[1], nullptr);
  EXPECT_EQ(g_GlobalInitCode[2], nullptr);
  EXPECT_TRUE(reports_.empty());
}

TEST_F(GlobalInitTest, AFailingBlockIsReportedAndTheNextOneRuns) {
  Build({[](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
           SetLastErrorText("block0 broke");
           // The flag tells preparation that the block failed. The last error text becomes the
           // report, the flag is cleared, and preparation goes on to the next block and still
           // succeeds.
           g_ErrorFlag = true;  // what a suppressed error leaves behind
         },
         nullptr});
  ASSERT_TRUE(Script_Prepare());
  EXPECT_EQ(builtins_.callNames(), (std::vector<std::string>{"block0", "block1"}));
  EXPECT_EQ(reports_, (std::vector<std::string>{"block0 broke"}));
  EXPECT_FALSE(g_ErrorFlag);
}

// Loads and prepares five entries that cover the ways a run can go: a plain result, a failing
// builtin, a branch out of the code, no code at all, and an empty slot. Their ids follow the order
// in which they are added.
class ScriptPerformTest : public ScriptTableTest {
 protected:
  void SetUp() override {
    // The base SetUp empties the registry, so it has to run before the builtins below are added.
    ScriptTableTest::SetUp();
    test::PackageWriter w;
    failId_ = builtins_.add("fail", 0, [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      QVError("bad argument");  // suppressed: only the flag goes up
    });
    seeId_ = builtins_.add("see", -1, [this](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
      // The argument globals and the current builtin hold these values just while the call runs,
      // so they are recorded from inside the builtin.
      seenArgs_ = g_Arguments == args && g_ArgumentCount == argc;
      seenBuiltin_ = g_pCurrentBuiltin != nullptr ? g_pCurrentBuiltin->name : "";
      result->val = 7;
      result->kind = VALUE_REAL;
    });
    int32_t ok = AddCode(&w, "krl_Script_ok", "push.d 3\nret.d");
    // The builtin raises the error flag and returns normally. The code after the call would give
    // 1, so a result other than 1 shows that the run was stopped.
    int32_t callsFail = AddCode(&w, "krl_Script_broken",
                                ".func fail " + std::to_string(failId_) + "\ncall.i fail 0\npopz.v\npush.d 1\nret.d");
    // The branch goes far outside the few words of this script, so the run must fail without
    // reaching the push after it.
    int32_t badBranch = AddCode(&w, "krl_Script_wild", "b +1000\npush.d 1\nret.d");
    int32_t empty = AddCode(&w, "krl_Script_empty", "");
    w.addScript("krl_Script_ok", static_cast<uint32_t>(ok));  // 100000
    w.addScript("krl_Script_broken", static_cast<uint32_t>(callsFail));  // 100001
    w.addScript("krl_Script_wild", static_cast<uint32_t>(badBranch));  // 100002
    w.addScript("krl_Script_empty", static_cast<uint32_t>(empty));  // 100003
    w.addEmptyScript();  // 100004
    ASSERT_TRUE(Load(w));
    ASSERT_TRUE(Script_Prepare());
  }

  test::RecordingBuiltins builtins_;
  int32_t failId_ = -1;
  int32_t seeId_ = -1;
  bool seenArgs_ = false;
  std::string seenBuiltin_;
};

TEST_F(ScriptPerformTest, AScriptConsumesItsArgumentsAndABuiltinDoesNot) {
  // A made-up address that is compared and never read through. It shows that the argument globals
  // are put back to what the caller had.
  RValue* outerArgs = reinterpret_cast<RValue*>(0x1000);
  g_Arguments = outerArgs;
  g_ArgumentCount = 9;

  RValue args[2] = {String("first"), Real(2)};
  RValue result = Undefined();
  // A script takes over its arguments and leaves them undefined, so args[0] needs no release
  // afterwards. The builtin below leaves its arguments with the caller, which is why kept[0] is
  // freed by the test.
  EXPECT_TRUE(Script_Perform(100000, nullptr, nullptr, 2, &result, args));
  EXPECT_EQ(result.val, 3.0);
  EXPECT_EQ(GetRValueKind(&args[0]), VALUE_UNDEFINED);
  EXPECT_EQ(GetRValueKind(&args[1]), VALUE_UNDEFINED);
  EXPECT_EQ(g_Arguments, outerArgs);
  EXPECT_EQ(g_ArgumentCount, 9);

  RValue kept[2] = {String("kept"), Real(4)};
  BuiltinFunction* before = g_pCurrentBuiltin;
  EXPECT_TRUE(Script_Perform(seeId_, nullptr, nullptr, 2, &result, kept));
  EXPECT_EQ(result.val, 7.0);
  EXPECT_TRUE(seenArgs_);
  EXPECT_EQ(seenBuiltin_, "see");
  EXPECT_EQ(g_pCurrentBuiltin, before);
  EXPECT_STREQ(RValueStringText(&kept[0]), "kept");
  EXPECT_EQ(kept[1].val, 4.0);
  EXPECT_EQ(g_Arguments, outerArgs);
  EXPECT_EQ(g_ArgumentCount, 9);
  FreeRValue(&kept[0]);
  // The made-up address must not stay behind in the globals for later code to read.
  g_Arguments = nullptr;
  g_ArgumentCount = 0;
}

TEST_F(ScriptPerformTest, UnknownIdsAnswerFalseAndTouchNothing) {
  // Added last, so its id is one below the builtin count. A registered name without a handler must
  // be refused like an unknown id.
  Function_Add("bare", nullptr, 0);  // registered without a handler
  const int32_t bare = g_BuiltinCount - 1;
  // The ids lie around the edges of both ranges: below zero, one past the builtins, just under the
  // first script id, the empty slot 100004 and the first id past the table, 100005.
  for (int32_t id : {-1, bare, g_BuiltinCount, 99999, 100004, 100005, 200000}) {
    RValue arg = String("stays");
    RValue result = Real(-1);
    EXPECT_FALSE(Script_Perform(id, nullptr, nullptr, 1, &result, &arg)) << id;
    EXPECT_EQ(result.val, -1.0) << id;
    // A refused call doesn't consume its arguments, so the caller still owns the string. This
    // differs from a script that ran and failed.
    EXPECT_STREQ(RValueStringText(&arg), "stays") << id;
    FreeRValue(&arg);
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptPerformTest, AnEmptyScriptRunsNothingAndSucceeds) {
  RValue result = Real(-1);
  EXPECT_TRUE(Script_Perform(100003, nullptr, nullptr, 0, &result, nullptr));
  // With no instructions nothing writes the result, so the caller's value survives and the call
  // still counts as a success.
  EXPECT_EQ(result.val, -1.0);
}

TEST_F(ScriptPerformTest, AFailedRunGivesErrorAndNamesTheScript) {
  struct Case {
    int32_t id;
    const char* name;
  } cases[] = {{100001, "krl_Script_broken"}, {100002, "krl_Script_wild"}};
  for (const Case& c : cases) {
    // Errors raised while suppressed leave the last text as it was, so this text is what ends up
    // behind the line that names the script.
    SetLastErrorText("earlier report");
    g_ErrorSuppressed = true;
    RValue arg = String("consumed");
    RValue result = Real(-5);
    // A failed run is still a run: the argument is consumed, and the earlier result is replaced by
    // the text ERROR, which the caller has to free.
    EXPECT_FALSE(Script_Perform(c.id, nullptr, nullptr, 1, &result, &arg)) << c.name;
    g_ErrorSuppressed = false;
    ASSERT_EQ(GetRValueKind(&result), VALUE_STRING) << c.name;
    EXPECT_STREQ(RValueStringText(&result), "ERROR");
    EXPECT_EQ(LastErrorText(), std::string("In script ") + c.name + ":\nearlier report");
    EXPECT_EQ(GetRValueKind(&arg), VALUE_UNDEFINED);
    FreeRValue(&result);
  }
  // A failed run must unlink its execution record as a successful one does, or the pointer would
  // refer to a finished call.
  EXPECT_EQ(g_pCurrentExec, nullptr);
}

TEST_F(ScriptPerformTest, TheComposedErrorTextIsCut) {
  std::string longText(3000, 'x');
  SetLastErrorText(longText.c_str());
  g_ErrorSuppressed = true;
  RValue result = Undefined();
  EXPECT_FALSE(Script_Perform(100001, nullptr, nullptr, 0, &result, nullptr));
  g_ErrorSuppressed = false;
  std::string text = LastErrorText();
  // The line naming the script takes 29 characters with its line break, so 994 of the 3000 x are
  // left in a text of 1023.
  EXPECT_EQ(text.size(), 1023u);
  EXPECT_EQ(text.rfind("In script krl_Script_broken:\nxxx", 0), 0u);
  FreeRValue(&result);
}

TEST_F(ScriptPerformTest, CodeIndexLookupsAreCachedNullsIncluded) {
  int32_t brokenIndex = Script_Get(1)->code->index;
  EXPECT_EQ(Script_FindByCodeIndex(brokenIndex), Script_Get(1));
  EXPECT_EQ(Script_FindByCodeIndex(brokenIndex), Script_Get(1));
  // A miss is remembered as well. Giving a record the index 500 afterwards doesn't change the
  // answer, so code that renumbers records can't count on this lookup to notice.
  EXPECT_EQ(Script_FindByCodeIndex(500), nullptr);
  // The first answer stands even when a record would match later.
  int32_t saved = Script_Get(0)->code->index;
  Script_Get(0)->code->index = 500;
  EXPECT_EQ(Script_FindByCodeIndex(500), nullptr);
  Script_Get(0)->code->index = saved;

  // The address of a local variable belongs to no script, and null is answered the same way.
  int marker = 0;
  EXPECT_EQ(Script_FindByFunction(&marker), nullptr);
  EXPECT_EQ(Script_FindByFunction(nullptr), nullptr);
}

TEST_F(ScriptPerformTest, CachesDoNotOutliveTheTable) {
  EXPECT_EQ(Script_FindByCodeIndex(Script_Get(0)->code->index), Script_Get(0));
  int32_t codeIndex = Script_Get(0)->code->index;
  Script_Free();
  // The first lookup put the record into the cache. Script_Free has to empty it, or this call
  // would hand out a pointer to a freed script.
  EXPECT_EQ(Script_FindByCodeIndex(codeIndex), nullptr);
}

TEST_F(ScriptPerformTest, StaticStructsAreMadeOnceForScriptsAndCodeRecords) {
  // Ids below 100000 get no struct.
  EXPECT_EQ(Script_GetStaticStruct(5), nullptr);
  EXPECT_EQ(Script_GetStaticStruct(99999), nullptr);
  QVObjectBase* first = Script_GetStaticStruct(100000);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->m_class, "[[Method]]");
  EXPECT_EQ(Script_Get(0)->staticStruct, first);
  // The struct is made at the first request and kept in the script, so a repeated request gives
  // the same object, while another script gets its own.
  EXPECT_EQ(Script_GetStaticStruct(100000), first);
  EXPECT_NE(Script_GetStaticStruct(100001), first);

  // Past the table, the index names a code record.
  CCode listed(77);
  // The table ends at index 4, so 77 is looked up among the code records and finds the one
  // constructed above. No record has index 78, and the next lookup gives null.
  QVObjectBase* fromCode = Script_GetStaticStruct(100077);
  ASSERT_NE(fromCode, nullptr);
  EXPECT_EQ(listed.staticStruct, fromCode);
  EXPECT_EQ(Script_GetStaticStruct(100078), nullptr);
}

// A malformed package is refused with a message and leaves nothing behind.
TEST_F(ScriptTableTest, MalformedPackagesAreRefused) {
  test::PackageWriter w;
  int32_t c = AddCode(&w, "code", "push.d 1\nret.d");
  w.addString("hello");
  w.addScript("krl_Script_a", static_cast<uint32_t>(c));
  w.addGlobalInit(static_cast<uint32_t>(c));
  test::Package good = w.build();
  // The offsets point at the bodies of the chunks. The four bytes before a body hold its length,
  // which is what the case at scpt - 4 overwrites.
  const uint32_t scpt = good.chunkBodies.at("SCPT");
  const uint32_t strg = good.chunkBodies.at("STRG");
  const uint32_t code = good.chunkBodies.at("CODE");
  const uint32_t size = static_cast<uint32_t>(good.image.size());

  struct Case {
    const char* what;
    uint32_t at;  // offset of the u32 to overwrite
    uint32_t value;
    const char* message;
  } cases[] = {
      {"tag", 0, 0x4D524F47, "not a package"},
      {"chunk length", scpt - 4, size, "a chunk runs past the package"},
      {"script count", scpt, 1000, "the SCPT chunk is malformed"},
      {"script record", scpt + 4, size - 4, "the SCPT chunk is malformed"},
      {"script name", good.scriptRecordOffsets[0], size + 10, "the SCPT chunk is malformed"},
      {"string offset", strg + 4, size - 2, "the STRG chunk is malformed"},
      {"string length", good.u32At(strg + 4), 0x7FFFFFFF, "the STRG chunk is malformed"},
      {"code entry", code + 4, size, "the CODE chunk is malformed"},
      {"code length", good.codeEntryOffsets[0] + 4, 0x10000, "the CODE chunk is malformed"},
      {"bytecode offset", good.codeEntryOffsets[0] + 12, 0x80000000, "the CODE chunk is malformed"},
      {"global count", good.chunkBodies.at("GLOB"), 0x40000000, "the GLOB chunk is malformed"},
  };
  for (const Case& c : cases) {
    // Every case damages its own copy, so a refusal can be put down to one changed value.
    std::vector<uint8_t> image = good.image;
    memcpy(image.data() + c.at, &c.value, 4);
    console_.clear();
    EXPECT_FALSE(LoadGameData(image.data(), static_cast<uint32_t>(image.size()))) << c.what;
    EXPECT_EQ(console_, std::string("Error loading game data: ") + c.message + "\n") << c.what;
    // The counts and the package pointer must be back at their empty state even when the damage
    // lies in a chunk that is read after others were accepted.
    EXPECT_EQ(ScriptTable.count, 0) << c.what;
    EXPECT_EQ(g_GlobalInitCount, 0) << c.what;
    EXPECT_EQ(g_pPackageBase, nullptr) << c.what;
  }
  // Seven bytes can't hold a four byte tag and a four byte length, and a null image is refused
  // whatever size is claimed.
  EXPECT_FALSE(LoadGameData(good.base(), 7));
  EXPECT_FALSE(LoadGameData(nullptr, 100));
  // The undamaged image loads after all the refusals, so none of them left a state that blocks a
  // later load.
  EXPECT_TRUE(LoadGameData(good.base(), size));
  EXPECT_EQ(ScriptTable.count, 1);
  EXPECT_EQ(GameStringCount, 1);
  // The image is local to this test and is destroyed before TearDown, so the scripts read from it
  // are freed here.
  Script_Free();
}

TEST_F(ScriptTableTest, GeneralInformationIsRead) {
  struct Case {
    uint32_t flags;
    bool debug;
  } cases[] = {{0x10, true}, {0x11, false}};
  // The two flag values differ in bit 0 alone, and with it set the debug mode is off.
  for (const Case& c : cases) {
    test::PackageWriter w;
    w.setGeneralInfo(c.flags, 4242, "Shown Name", "project_x");
    ASSERT_TRUE(Load(w));
    EXPECT_EQ(Game_DebugMode(), c.debug);
    EXPECT_EQ(GeneralInfo.gameId, 4242);
    EXPECT_STREQ(GeneralInfo.displayName, "Shown Name");
    EXPECT_STREQ(GeneralInfo.projectName, "project_x");
  }
  Game_ForgetPackage();
  EXPECT_STREQ(GeneralInfo.projectName, "");
}

}  // namespace

namespace {

// Native extensions reach the table through the runner interface.
TEST_F(ScriptPerformTest, ExtensionsFindAndCallScriptsThroughTheInterface) {
  QVRunnerInterface table;
  InitRunnerInterface(&table);
  using Finder = int32_t (*)(const char*);
  using Performer = bool (*)(int32_t, CInstance*, CInstance*, int32_t, RValue*, RValue*);
  // The interface is an array of untyped entries, so each must be cast to the exact signature it
  // was stored with. Entry 30 looks a script up by name and accepts the short form, and entry 31
  // runs it, taking the result before the arguments.
  int32_t id = reinterpret_cast<Finder>(table.entries[30])("ok");
  EXPECT_EQ(id, 100000);
  RValue result = Undefined();
  EXPECT_TRUE(reinterpret_cast<Performer>(table.entries[31])(id, nullptr, nullptr, 0, &result, nullptr));
  EXPECT_EQ(result.val, 3.0);
}

}  // namespace

namespace {

// Counts the calls of the tick service. Its address also serves as a non-null marker for an
// attached debugger.
int g_Ticks = 0;
int g_ListAt = 0;  // the tick that brings the breakpoint list
int g_GoneAt = 0;  // the tick after which the server is gone
// The first service clears the wait as the frame service does; the list and
// the server's end come at the ticks the case names.
void ServeTheWait() {
  ++g_Ticks;
  // Clearing the request must not end the wait by itself. In the first case preparation keeps
  // ticking until the third tick brings the list.
  DebuggerState.waitRequest = false;
  if (g_Ticks == g_ListAt) DebuggerState.breakpointsReceived = true;
  if (g_Ticks == g_GoneAt) DebuggerState.attached = nullptr;
}

TEST_F(ScriptTableTest, PreparationWaitsForTheDebuggersBreakpoints) {
  struct Case {
    // Ticks count from 1, so a 0 in listAt or goneAt means that the event never comes. Case{0, 2,
    // 2} ends because the server goes away at tick 2.
    int listAt, goneAt, ticks;
  };
  test::PackageWriter w;
  // The package has no scripts, which leaves the wait as the part of preparation that is seen
  // here.
  ASSERT_TRUE(Load(w));
  DebuggerServices services;
  services.tick = &ServeTheWait;
  Debug_SetServices(services);
  for (const Case c : {Case{3, 0, 3}, Case{1, 0, 1}, Case{0, 2, 2}}) {
    g_Ticks = 0;
    g_ListAt = c.listAt;
    g_GoneAt = c.goneAt;
    DebuggerState.attached = &g_Ticks;
    DebuggerState.breakpointsReceived = false;
    DebuggerState.waitRequest = true;
    console_.clear();
    // Preparation succeeds even when the debugger disappears during the wait, and the message is
    // written once however many ticks pass.
    EXPECT_TRUE(Script_Prepare());
    EXPECT_EQ(g_Ticks, c.ticks) << c.listAt << " " << c.goneAt;
    EXPECT_EQ(console_, "Waiting for debugger to connect...\n");
  }
  // The debugger state is global. If attached kept its marker, the next preparation would wait
  // again.
  DebuggerState.attached = nullptr;
  DebuggerState.breakpointsReceived = false;
  Debug_SetServices(DebuggerServices{});
}

// Strings of the package reach the code through the loaded string table.
TEST_F(ScriptTableTest, ScriptsReadThePackageStrings) {
  test::PackageWriter w;
  // Takes up index 0, so that push.s 1 must pick the second string and a wrong index would show.
  w.addString("unused");
  w.addString("from the package");
  // The string is converted to a variable value before it is returned, which is why the result
  // arrives as a string that the test has to free.
  int32_t c = AddCode(&w, "krl_Script_text", "push.s 1\nconv.s.v\nret.v");
  w.addScript("krl_Script_text", static_cast<uint32_t>(c));
  ASSERT_TRUE(Load(w));
  ASSERT_TRUE(Script_Prepare());
  RValue result = Undefined();
  ASSERT_TRUE(Script_Perform(100000, nullptr, nullptr, 0, &result, nullptr));
  ASSERT_EQ(GetRValueKind(&result), VALUE_STRING);
  EXPECT_STREQ(RValueStringText(&result), "from the package");
  FreeRValue(&result);
}

}  // namespace
