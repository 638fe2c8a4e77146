// Variable-name tables: registration while the package is read, lookups,
// names of ids, run-time additions.
#include <cstring>

#include "Files/Code/RefString.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "support/FunctionsTestSupport.h"

namespace {

using fntest::FunctionsTest;

// Fixes the numbers the tests rely on: the built-ins x and speed get indices 0 and 1, the globals
// score and lives get 0 and 1, and new instance names count up from 100000.
class VariableNames : public FunctionsTest {
 protected:
  void SetUp() override {
    FunctionsTest::SetUp();
    // Built-in indices are handed out in order of adding, so the table has to be empty before x
    // can become 0.
    BuiltinVariable_Free();
    BuiltinVariable_Add("x", nullptr, nullptr);
    BuiltinVariable_Add("speed", nullptr, nullptr);
    // Declares room for two globals and three instance names. The two AddGlobal calls use up the
    // first; the registration test fills the second.
    Variable_InitNameTables(2, 3);
    AddGlobal("score");
    AddGlobal("lives");
  }
  void TearDown() override {
    BuiltinVariable_Free();
    FunctionsTest::TearDown();
  }
  static void AddGlobal(const char* name) {
    // Writes straight into the table, so the caller must stay within the declared number of
    // globals.
    g_GlobalVariableNames.names[g_GlobalVariableNames.count++] = DuplicateString(name);
  }
};

TEST_F(VariableNames, RegistrationPrefersGlobalsThenKnownIdsThenBuiltinsThenANewId) {
  struct Case {
    const char* name;
    int32_t id;
  } cases[] = {
      {"lives", 1},  // a global's index, not an id from 100,000
      {"speed", 1},  // built-in index
      {"hp", 100000},  // new
      {"mana", 100001},  // new
      {"hp", 100000},  // known now
      {"score", 0},
  };
  // The rows depend on their order: the second "hp" finds the id that the first one created.
  for (const Case& c : cases) EXPECT_EQ(Variable_RegisterName(c.name), c.id) << c.name;
  // Five of the six rows succeed without a new entry or repeat one; only "hp" and "mana" take up
  // space.
  EXPECT_EQ(g_InstanceVariableNames.count, 2);
  EXPECT_STREQ(Variable_GetName(100001), "mana");
  // Registration never grows the table past what the chunk declared.
  EXPECT_EQ(Variable_RegisterName("third"), 100002);
  EXPECT_EQ(Variable_RegisterName("fourth"), -1);
  // The refused name left no trace in the lookup either. "hp", "mana" and "third" had taken the
  // three places.
  EXPECT_EQ(Variable_GetId("fourth"), -1);
}

TEST_F(VariableNames, NamesOfIds) {
  Variable_RegisterName("hp");
  struct Case {
    int32_t id;
    const char* name;  // null: no name at all
  } cases[] = {
      {0, "x"},
      {1, "speed"},
      {2, "<unknown built-in variable>"},
      {99999, "<unknown built-in variable>"},
      {-1, "<unknown built-in variable>"},
      {100000, "hp"},
      {100001, nullptr},  // inside the instance table's capacity, never filled
      {100050, "<unknown variable>"},
  };
  // Ids below 100000 are read as built-in indices, so 2 and 99999 get the built-in placeholder,
  // and so does -1.
  for (const Case& c : cases) {
    const char* name = Variable_GetName(c.id);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << c.id;
    } else {
      ASSERT_NE(name, nullptr) << c.id;
      EXPECT_STREQ(name, c.name) << c.id;
    }
  }
  // Ids mapped after the package was read are found through the map.
  Variable_MapName("late", 100050);
  // 100050 gave the unknown placeholder above. Its index 50 is beyond the three table places, so
  // the name can only come from the map.
  EXPECT_STREQ(Variable_GetName(100050), "late");
}

TEST_F(VariableNames, LookupsAndAdditions) {
  EXPECT_EQ(Variable_GetId("speed"), 1);
  EXPECT_EQ(Variable_LookupId("speed"), -1);  // the map only
  EXPECT_EQ(Variable_GetId("unknown"), -1);
  EXPECT_EQ(Variable_FindGlobalIndex("lives"), 1);
  // Global names are matched with regard to case.
  EXPECT_EQ(Variable_FindGlobalIndex("Lives"), -1);

  const int32_t id = Variable_GetOrAddId("fresh");
  EXPECT_GE(id, 100000);
  EXPECT_EQ(Variable_GetOrAddId("fresh"), id);
  EXPECT_EQ(Variable_LookupId("fresh"), id);
  EXPECT_STREQ(Variable_GetName(id), "fresh");
  // Additions grow the table past its declared capacity.
  for (int i = 0; i < 20; ++i) {
    char name[16];
    snprintf(name, sizeof name, "grow%d", i);
    const int32_t added = Variable_GetOrAddId(name);
    ASSERT_GE(added, 100000);
    EXPECT_STREQ(Variable_GetName(added), name);
  }

  // Replacing a mapping keeps one entry.
  Variable_MapName("fresh", 100777);
  // The id from the first addition is replaced, not kept beside the new one.
  EXPECT_EQ(Variable_LookupId("fresh"), 100777);
  VariableNameSlot* slot = Variable_FindName("fresh");
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot->key, "fresh");
  EXPECT_GE(StringMap_FindIndex(g_VariableNameMap, "fresh"), 0);
  EXPECT_EQ(StringMap_FindIndex(g_VariableNameMap, "nope"), -1);

  // Kind 3 searches the built-ins, kinds 0, 1, 2 and 4 find mapped names, and 5 finds nothing.
  // "fresh" is no built-in, so kind 3 gives -1 for it.
  struct KindCase {
    const char* name;
    int32_t kind;
    int32_t id;
  } kinds[] = {
      {"speed", 3, 1},      {"fresh", 0, 100777}, {"fresh", 1, 100777}, {"fresh", 2, 100777},
      {"fresh", 4, 100777}, {"fresh", 3, -1},     {"fresh", 5, -1},     {"nope", 0, -1},
  };
  for (const KindCase& k : kinds) EXPECT_EQ(Variable_LookupByKind(k.name, k.kind), k.id) << k.name << " " << k.kind;
}

// A kept id, a miss included, follows every change of either table: the
// cached lookup answers what the uncached one does after each step.
TEST_F(VariableNames, KeptMemberIdsFollowBothTables) {
  const char* names[] = {"speed", "late_map", "late_builtin", "never"};
  // One cache per name, kept for the whole test, so an answer stored in one step is there to go
  // stale in the next.
  MemberIdCache caches[4];
  auto expectAgree = [&](const char* step) {
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(FindMemberId(names[i], &caches[i]), FindMemberId(names[i])) << step << " " << names[i];
  };
  expectAgree("first");
  // A miss is stored as well, which is why adding a name later has to invalidate it.
  EXPECT_EQ(FindMemberId("never", &caches[3]), -1);
  expectAgree("kept");
  Variable_MapName("late_map", 100321);
  expectAgree("mapped");
  EXPECT_EQ(FindMemberId("late_map", &caches[1]), 100321);
  BuiltinVariable_Add("late_builtin", nullptr, nullptr);
  expectAgree("built-in added");
  // x and speed hold 0 and 1, so the new built-in gets 2 and must replace the kept miss.
  EXPECT_EQ(FindMemberId("late_builtin", &caches[2]), 2);
  BuiltinVariable_Free();
  expectAgree("built-ins freed");
  // A kept hit has to go too: the cache held 1 for speed before the built-ins were freed.
  EXPECT_EQ(FindMemberId("speed", &caches[0]), -1);
}

TEST_F(VariableNames, RuntimeNamesServeGamesWithoutNameTables) {
  // A global switch that outlasts the test, hence the line at the end that sets it back.
  g_PackageSuppliesVariableNames = false;
  // Built-ins still come first in this mode, so "speed" takes up no run-time id and "alpha" below
  // gets 100000.
  EXPECT_EQ(Variable_GetOrAddRuntimeId("speed"), 1);
  const int32_t a = Variable_AddRuntimeName("alpha");
  const int32_t b = Variable_GetOrAddRuntimeId("beta");
  EXPECT_EQ(a, 100000);
  EXPECT_EQ(b, 100001);
  // Adding a known name returns its first id and makes no second entry.
  EXPECT_EQ(Variable_AddRuntimeName("alpha"), a);
  EXPECT_EQ(Variable_FindRuntimeName("beta"), b);
  EXPECT_EQ(Variable_FindRuntimeName("gamma"), -1);
  EXPECT_STREQ(Variable_GetName(b), "beta");
  EXPECT_STREQ(Variable_GetName(100002), "<unknown variable>");
  g_PackageSuppliesVariableNames = true;
}

TEST(PointerListTest, StartsWithEightEntriesAndFreesToNothing) {
  PointerList list;
  PointerList_Init(&list);
  EXPECT_NE(list.items, nullptr);
  EXPECT_EQ(list.capacity, 8);
  EXPECT_EQ(list.count, 0);
  PointerList_Free(&list);
  EXPECT_EQ(list.items, nullptr);
  // The capacity is reset together with the pointer, so the list does not claim room it no longer
  // has.
  EXPECT_EQ(list.capacity, 0);
}

}  // namespace
