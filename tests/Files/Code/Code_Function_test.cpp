/*
 * Checks the registry that maps builtin names to table indexes, and how a name is resolved when
 * scripts and extensions define it too. Function_Add fills a global table, Function_Find turns a
 * name into an id whose range tells the kind of function, and the fixture empties all of this
 * around its tests. The last test checks that the interface table for libraries has the expected
 * operations at fixed positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConvertTestSupport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Game/Game_Load.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "support/ExtensionRecords.h"
#include "support/PackageWriter.h"

namespace {

// The tests compare the addresses of these two and do not call them. Their bodies differ, so a
// linker that folds identical functions cannot give both the same address.
void HandlerA(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { result->val = 1; }
void HandlerB(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { result->val = 2; }

class FunctionRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { Function_ResetRegistry(); }
  // The script, package and extension tables are global as well, so what the lookup test loads has
  // to go before the next test.
  void TearDown() override {
    Function_ResetRegistry();
    Script_Free();
    Game_ForgetPackage();
    StopArrayFreeListThread();
    Extension_FreeTable();
  }
  test::ErrorCapture errors_;
};

TEST_F(FunctionRegistryTest, DuplicateNameReportsAndTheLaterRecordWins) {
  Function_Add("a", HandlerA, 1);
  Function_Add("b", HandlerB, -1);
  EXPECT_TRUE(errors_.messages.empty());
  Function_Add("a", HandlerB, 3);
  ASSERT_EQ(errors_.messages.size(), 1u);
  EXPECT_EQ(errors_.messages[0], "Function_Add being called twice for the same function name a");

  ASSERT_EQ(g_BuiltinCount, 3);
  // Starts at a value that is no valid index, so a lookup that leaves it untouched is noticed. The
  // adds gave "a" index 0, "b" index 1 and the second "a" index 2.
  int32_t id = -5;
  ASSERT_TRUE(Function_Find("a", &id));
  EXPECT_EQ(id, 2);
  ASSERT_TRUE(Function_Find("b", &id));
  EXPECT_EQ(id, 1);
  // the first record stays under its old index, unchanged
  EXPECT_STREQ(g_BuiltinTable[0].name, "a");
  EXPECT_EQ(g_BuiltinTable[0].handler, &HandlerA);
  EXPECT_EQ(g_BuiltinTable[0].argc, 1);
  EXPECT_EQ(g_BuiltinTable[2].handler, &HandlerB);
  EXPECT_EQ(g_BuiltinTable[2].argc, 3);
}

TEST_F(FunctionRegistryTest, TableGrowsBy500AndKeepsEarlierRecords) {
  static std::vector<std::string> names;  // the registry keeps the pointers
  names.clear();
  // All names are made before the first one is registered. A later push_back could move the
  // strings and leave the registry with dangling pointers.
  for (int i = 0; i < 501; ++i) names.push_back("fn" + std::to_string(i));
  for (int i = 0; i < 500; ++i) Function_Add(names[i].c_str(), i % 2 ? HandlerA : HandlerB, i);
  EXPECT_EQ(g_BuiltinCapacity, 500);
  Function_Add(names[500].c_str(), HandlerA, 500);
  EXPECT_EQ(g_BuiltinCapacity, 1000);
  EXPECT_EQ(g_BuiltinCount, 501);
  for (int i = 0; i < 501; ++i) {
    // Compares pointers, not text: growing the table must carry over the very pointers that were
    // registered.
    ASSERT_EQ(g_BuiltinTable[i].name, names[i].c_str()) << i;
    ASSERT_EQ(g_BuiltinTable[i].argc, i) << i;
    int32_t id = -1;
    ASSERT_TRUE(Function_Find(names[i].c_str(), &id)) << i;
    ASSERT_EQ(id, i);
  }
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(FunctionRegistryTest, LookupOrderIsScriptsThenExtensionsThenBuiltins) {
  Function_Add("shared", HandlerA, 0);
  Function_Add("ext_and_builtin", HandlerA, 0);
  Function_Add("only_builtin", HandlerA, 0);

  test::ExtensionDesc ext{"", "ext", "", "", {}, {}};
  // The number in each function entry is added to 500000 to form the id, so 7 gives 500007.
  // "ext_only" occurs twice and the first, 11, is found, unlike builtins, where the later record
  // wins.
  ext.files = {{"", "", "", 1, {{"other", "", 3}, {"ext_and_builtin", "", 7}}},
               {"", "", "", 1, {{"shared", "", 9}, {"ext_only", "", 11}, {"ext_only", "", 12}}}};
  test::LoadExtensionRecords({ext});
  test::PackageWriter writer;
  int32_t code = writer.addCode("shared", {});
  writer.addScript("unused", static_cast<uint32_t>(code));
  // "shared" now exists as script, extension function and builtin. As the second script it has
  // index 1, so its id is 100001.
  writer.addScript("shared", static_cast<uint32_t>(code));
  test::Package package = writer.build();
  ASSERT_TRUE(LoadGameData(package.base(), static_cast<uint32_t>(package.image.size())));

  struct Case {
    const char* name;
    bool found;
    int32_t id;
  } cases[] = {
      {"shared", true, 100001},  {"ext_and_builtin", true, 500007}, {"ext_only", true, 500011},
      {"only_builtin", true, 2}, {"Only_builtin", false, -1},       {"missing", false, -1},
      {"", false, -1},
  };
  for (const Case& c : cases) {
    // Starts at 42 because a failed lookup must also write: the id has to become -1, for the empty
    // and the null name too.
    int32_t id = 42;
    EXPECT_EQ(Function_Find(c.name, &id), c.found) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  int32_t id = 42;
  EXPECT_FALSE(Function_Find(nullptr, &id));
  EXPECT_EQ(id, -1);
}

TEST_F(FunctionRegistryTest, ReplaceSwapsOnlyTheHandlerOfAKnownName) {
  Function_Add("a", HandlerA, 2);
  Function_Replace("a", HandlerB);
  EXPECT_EQ(g_BuiltinTable[0].handler, &HandlerB);
  EXPECT_EQ(g_BuiltinTable[0].argc, 2);
  EXPECT_STREQ(g_BuiltinTable[0].name, "a");
  // An unknown name neither adds a record nor reports an error.
  Function_Replace("nope", HandlerA);
  EXPECT_EQ(g_BuiltinCount, 1);
  EXPECT_EQ(g_BuiltinTable[0].handler, &HandlerB);
  EXPECT_TRUE(errors_.messages.empty());
}

TEST_F(FunctionRegistryTest, FreeTableEmptiesTheTable) {
  Function_Add("a", HandlerA, 0);
  Function_FreeTable();
  EXPECT_EQ(g_BuiltinTable, nullptr);
  EXPECT_EQ(g_BuiltinCount, 0);
  EXPECT_EQ(g_BuiltinCapacity, 0);
  // the names outlive the table, but never hand out an index past its end
  int32_t id = 0;
  EXPECT_FALSE(Function_Find("a", &id));
  EXPECT_EQ(id, -1);
  // The name is still known but its record is gone, so this must not write through the freed
  // table.
  Function_Replace("a", HandlerB);
  Function_Add("b", HandlerB, 0);  // registering again starts a fresh table
  EXPECT_EQ(g_BuiltinCount, 1);
  EXPECT_EQ(g_BuiltinCapacity, 500);
}

TEST_F(FunctionRegistryTest, CurrentNameForMessages) {
  EXPECT_STREQ(Function_CurrentName(), "Unknown Function");
  Function_Add("draw_it", HandlerA, 0);
  g_pCurrentBuiltin = &g_BuiltinTable[0];
  EXPECT_STREQ(Function_CurrentName(), "draw_it");
  // The pointer refers into the table, which the teardown resets, so it is cleared first.
  g_pCurrentBuiltin = nullptr;
}

}  // namespace

namespace {

TEST(RunnerInterfaceTest, HandsOutTheValueOperationsAtTheirPositions) {
  QVRunnerInterface table;
  InitRunnerInterface(&table);
  using Getter = double (*)(RValue*, int);
  using Converter = int32_t (*)(const RValue*);
  using RealConverter = double (*)(const RValue*);
  using Finder = bool (*)(const char*, int32_t*);
  RValue args[2];
  // 7.9 tells the conversions apart: the integer ones must cut it to 7, where rounding would give
  // 8, and the real ones must keep the fraction.
  args[0].val = 7.9;
  args[0].flags = 0;
  args[0].kind = VALUE_REAL;
  args[1] = args[0];
  // Entries are stored without their type, so each cast has to match the real signature of the
  // function at that position.
  EXPECT_EQ(reinterpret_cast<Getter>(table.entries[10])(args, 1), 7.9);  // QVGR
  EXPECT_EQ(reinterpret_cast<int32_t (*)(RValue*, int)>(table.entries[11])(args, 0), 7);  // QVGI32
  EXPECT_EQ(reinterpret_cast<Converter>(table.entries[21])(&args[0]), 7);  // RValueToInt32
  EXPECT_EQ(reinterpret_cast<RealConverter>(table.entries[18])(&args[0]), 7.9);  // the real converter
  EXPECT_TRUE(reinterpret_cast<bool (*)(const RValue*)>(table.entries[17])(&args[0]));  // RValueToBool
  Function_ResetRegistry();
  // A null handler is enough, since the name is looked up and not called.
  Function_Add("ext_visible", nullptr, 0);
  int32_t id = -1;
  EXPECT_TRUE(reinterpret_cast<Finder>(table.entries[32])("ext_visible", &id));  // Function_Find
  EXPECT_EQ(id, 0);
  Function_ResetRegistry();
  // Libraries address the table by position: no entry may be left empty.
  for (int i = 0; i < RUNNER_INTERFACE_SIZE; ++i) EXPECT_NE(table.entries[i], nullptr) << i;
}

}  // namespace
