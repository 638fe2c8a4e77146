/*
 * Checks the table of built-in variables and the general variable reads and writes that sit on top
 * of it. The fixture replaces the table with three small entries whose accessors count their calls
 * in g_calls, so a test can tell whether a value came through an accessor or from an object's own
 * members. An entry's id is its position in the table, and g_BuiltinVariableFirstGlobal divides
 * the instance variables from the global ones. The table, the call record and the guard switches
 * are process-wide, so tests reset what they change.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "support/InstanceWorld.h"
#include "support/VarsTestSupport.h"
#include "support/Values.h"
#include "support/StateGuard.h"

namespace {

// Record of what the fake accessors saw. Both GetX and SetX store the index, but self is stored by
// GetX alone, so it says nothing about a write.
struct Calls {
  int gets = 0;
  int sets = 0;
  CInstance* self = nullptr;
  int32_t index = 0;
};
Calls g_calls;

bool GetX(CInstance* self, int32_t index, RValue* out) {
  ++g_calls.gets;
  g_calls.self = self;
  g_calls.index = index;
  *out = objtest::Number(self->i_x);
  return true;
}
// Leaves its mark in i_x itself, so a test can check both the count and the effect. The value is
// narrowed to float, which is exact for the small whole numbers used here.
bool SetX(CInstance* self, int32_t index, RValue* value) {
  ++g_calls.sets;
  g_calls.index = index;
  self->i_x = static_cast<float>(RValueToReal(value));
  return true;
}
bool GetId(CInstance* self, int32_t, RValue* out) {
  *out = objtest::Number(self->i_id);
  return true;
}
// Never touches self, so it works without an instance. The fixed 60 differs from the 30 a test
// stores as a plain member under the same id, which shows where a read came from.
bool GetGlobal(CInstance*, int32_t, RValue* out) {
  ++g_calls.gets;
  *out = objtest::Number(60);
  return true;
}
bool SetGlobal(CInstance*, int32_t, RValue*) {
  ++g_calls.sets;
  return true;
}

// These ids follow from the order of the BuiltinVariable_Add calls in SetUp; reordering those
// calls breaks every test that uses them.
constexpr int32_t kX = 0, kId = 1, kGlobal = 2;
// Lies far beyond the table's 500 entries, so it can name nothing but an ordinary member.
constexpr int32_t kScore = 100005;

using test::Unset;
RValue InstanceRef(int32_t id) { return test::Ref(RefKind::Instance, id); }

// Writes straight into the object's slot and so bypasses Variable_SetValue, with its setters and
// its managed object guard.
void SetMember(QVObjectBase* object, int32_t id, double d) {
  RValue* slot = object->FindOrAllocSlot(id);
  *slot = objtest::Number(d);
}

class BuiltinTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls{};
    // Empties the table first, since ids count from its start and kX has to be 0.
    BuiltinVariable_Free();
    BuiltinVariable_Add("x", GetX, SetX);
    BuiltinVariable_Add("id", GetId, nullptr);
    // Has to stand between the "id" and "room_speed" lines: the count is 2 here, so ids 0 and 1
    // are instance variables and id 2 is the first global.
    g_BuiltinVariableFirstGlobal = g_BuiltinVariableCount;
    BuiltinVariable_Add("room_speed", GetGlobal, SetGlobal);
    world_.Object(0, "obj_player");
    player_ = world_.Instance(100001, 0);
    player_->i_x = 12;
    strct_ = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  }
  void TearDown() override { BuiltinVariable_Free(); }

  test::InstanceWorld world_;
  varstest::Errors errors_;
  CInstance* player_ = nullptr;
  QVObjectBase* strct_ = nullptr;
};

TEST_F(BuiltinTableTest, FiveHundredEntriesFitAndTheNextIsRefused) {
  BuiltinVariable_Free();
  static std::vector<std::string> names;
  names.clear();
  // Makes 501 names, v0 to v500: one more than fits, for the add that is refused.
  for (int i = 0; i <= BUILTIN_VARIABLE_CAPACITY; ++i) names.push_back("v" + std::to_string(i));
  varstest::Boxes boxes;
  for (int i = 0; i < BUILTIN_VARIABLE_CAPACITY; ++i) BuiltinVariable_Add(names[i].c_str(), GetX, nullptr);
  EXPECT_TRUE(boxes.texts.empty());
  EXPECT_EQ(g_BuiltinVariableCount, 500);
  EXPECT_EQ(BuiltinVariable_Find("v499"), 499);

  // The add returns nothing, so a refusal shows as a message, an unchanged count and a name that
  // can't be found.
  BuiltinVariable_Add(names[500].c_str(), GetX, SetX);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "INTERNAL ERROR: Adding too many variables");
  EXPECT_EQ(g_BuiltinVariableCount, 500);
  EXPECT_EQ(BuiltinVariable_Find("v500"), -1);
  BuiltinVariable_Free();
}

TEST_F(BuiltinTableTest, InitPutsTheInstanceVariablesFirst) {
  BuiltinVariable_Init();
  if (g_BuiltinVariableCount == 0) GTEST_SKIP() << "no variable groups are registered in this build";
  EXPECT_EQ(BuiltinVariable_Find("x"), 0);
  EXPECT_GT(g_BuiltinVariableFirstGlobal, 0);
}

TEST_F(BuiltinTableTest, FindByName) {
  EXPECT_EQ(BuiltinVariable_Find("x"), kX);
  EXPECT_EQ(BuiltinVariable_Find("id"), kId);
  EXPECT_EQ(BuiltinVariable_Find("room_speed"), kGlobal);
  EXPECT_EQ(BuiltinVariable_Find("y"), -1);
  EXPECT_EQ(BuiltinVariable_Find(""), -1);
  EXPECT_EQ(BuiltinVariable_Find(nullptr), -1);
  // The table keeps its own copy of each name.
  EXPECT_STREQ(g_BuiltinVariables[kId].name, "id");
  EXPECT_EQ(g_BuiltinVariables[kId].settable, 0);
  EXPECT_EQ(g_BuiltinVariables[kX].settable, 1);
}

// Both entries stay in the table. A lookup by name gives the new id 3, while code that already
// holds id 0 still reaches GetX.
TEST_F(BuiltinTableTest, ARepeatedNameFindsTheNewerEntry) {
  BuiltinVariable_Add("x", GetId, nullptr);
  EXPECT_EQ(g_BuiltinVariableCount, 4);
  EXPECT_EQ(BuiltinVariable_Find("x"), 3);
  EXPECT_EQ(g_BuiltinVariables[kX].getter, &GetX);
}

// Ids outside the table fail both ways, and kId fails to be set because it was added with a null
// setter. At this level kGlobal does reach its accessors, unlike in Variable_GetValue below.
TEST_F(BuiltinTableTest, GetAndSetById) {
  struct Case {
    int32_t id;
    bool got;
    bool set;
  } cases[] = {
      {kX, true, true},      {kId, true, false}, {kGlobal, true, true},  {9999, false, false},
      {10000, false, false}, {-1, false, false}, {100001, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Starts as a number, so the check for VALUE_UNSET proves that a failed read overwrites the
    // result rather than leaving it alone.
    RValue out = objtest::Number(99);
    EXPECT_EQ(BuiltinVariable_Get(player_, c.id, 0, &out), c.got);
    if (!c.got) {
      EXPECT_EQ(out.kind, VALUE_UNSET);
    }
    RValue v = objtest::Number(3);
    EXPECT_EQ(BuiltinVariable_Set(player_, c.id, 0, &v), c.set);
  }
}

// The getter count is the witness here: it reaches 1 on the first read and has to stay there while
// the struct and the global id are read from members.
TEST_F(BuiltinTableTest, InstanceReadsUseTheGetterStructReadsTheirOwnProperty) {
  RValue out = Unset();
  EXPECT_TRUE(Variable_GetValue(player_, kX, 4, &out, 0, 0));
  EXPECT_EQ(out.val, 12);
  EXPECT_EQ(g_calls.gets, 1);
  EXPECT_EQ(g_calls.self, player_);
  EXPECT_EQ(g_calls.index, 4);

  // Id 0 on a struct is the struct's own member 0, not the built-in x.
  out = objtest::Number(5);
  EXPECT_FALSE(Variable_GetValue(strct_, kX, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(out.kind, VALUE_UNSET);
  SetMember(strct_, kX, 7.5);
  EXPECT_TRUE(Variable_GetValue(strct_, kX, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(out.val, 7.5);
  EXPECT_EQ(g_calls.gets, 1);

  // Built-in global ids are ordinary members even on an instance.
  EXPECT_FALSE(Variable_GetValue(player_, kGlobal, ARRAY_INDEX_NONE, &out, 0, 0));
  SetMember(player_, kGlobal, 30);
  EXPECT_TRUE(Variable_GetValue(player_, kGlobal, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(out.val, 30);
  EXPECT_EQ(g_calls.gets, 1);
}

// The value sits two steps away, strct_ to middle to base, so the walk has to go past the first
// prototype.
TEST_F(BuiltinTableTest, ReadsFollowThePrototypeChainAndRestoreTheOwner) {
  QVObjectBase* base = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* middle = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetPrototype(middle, base);
  SetPrototype(strct_, middle);
  SetMember(base, kScore, 3);
  QVObjectBase* marker = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // A recognisable owner set beforehand shows that the read puts the old value back, not just
  // null.
  g_VariableOwner = marker;
  RValue out = Unset();
  EXPECT_TRUE(Variable_GetValue(strct_, kScore, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(out.val, 3);
  EXPECT_EQ(g_VariableOwner, marker);
  // A cycle in the chain ends the walk instead of hanging it.
  SetPrototype(base, strct_);
  // kScore + 1 exists nowhere in the chain, so the search can't stop early on a match and has to
  // notice the cycle.
  EXPECT_FALSE(Variable_GetValue(strct_, kScore + 1, ARRAY_INDEX_NONE, &out, 0, 0));
  // Opens the cycle again, so that the three objects aren't left linked in a ring.
  SetPrototype(base, nullptr);
  g_VariableOwner = nullptr;
}

// Builds the least execution state the lookup needs: a context whose frame carries the mark and
// points at a code with a static struct.
TEST_F(BuiltinTableTest, WithoutAPrototypeTheRunningCodesStaticStructIsSearched) {
  CCode code(0);
  code.staticStruct = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetMember(code.staticStruct, kScore, 8);
  VMExecContext ctx{};
  VMFrame frame{};
  frame.mark = VM_FRAME_MARK;
  frame.code = &code;
  ctx.frame = &frame;
  test::StateGuard guard;
  // The context and frame live on this test's stack, so the global must not keep pointing at them
  // after the test.
  g_pCurrentExec = &ctx;
  RValue out = Unset();
  EXPECT_TRUE(Variable_GetValue(strct_, kScore, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(out.val, 8);
  // An object with a prototype never looks at the static struct.
  SetPrototype(strct_, QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT));
  EXPECT_FALSE(Variable_GetValue(strct_, kScore, ARRAY_INDEX_NONE, &out, 0, 0));
  code.staticStruct = nullptr;
}

// The slot is turned into an array even when the read itself fails. With index 0 and no growing,
// the object ends up holding an empty array and the result is false.
TEST_F(BuiltinTableTest, AMissingVariableReadForWritingBecomesAnArray) {
  struct Case {
    int32_t index;
    int32_t grow;
    bool result;
    int32_t length;
  } cases[] = {
      {0, 0, false, 0},  // the empty array has no element 0 to hand out
      {2, 1, true, 3},  // growing makes elements 0..2 and hands out 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    QVObjectBase* object = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
    RValue out = Unset();
    EXPECT_EQ(Variable_GetValue(object, kScore, c.index, &out, 1, c.grow), c.result);
    RValue* slot = object->m_members->Find(kScore);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->kind, VALUE_ARRAY);
    EXPECT_EQ(slot->pArray->length, c.length);
    if (c.result) {
      // The result is a pointer into the array's own storage, not a copy of the element, so a
      // write through it changes the array.
      EXPECT_EQ(out.kind, VALUE_PTR);
      EXPECT_EQ(out.ptr, &slot->pArray->items[c.index]);
      EXPECT_TRUE(VM_IsSlotReference(&out));
    }
    // Cleared so that an index error raised by one case can't carry over into the next.
    ArrayIndexError.flag = 0;
  }
}

TEST_F(BuiltinTableTest, WritesUseSettersOnInstancesOnly) {
  RValue v = objtest::Number(40);
  EXPECT_TRUE(Variable_SetValue(player_, kX, 2, &v));
  EXPECT_EQ(player_->i_x, 40);
  EXPECT_EQ(g_calls.sets, 1);
  EXPECT_EQ(g_calls.index, 2);
  // No member storage was created, so the value went through the setter and was not also stored as
  // a member.
  EXPECT_EQ(player_->m_members, nullptr);

  // On a struct id 0 is a plain member.
  EXPECT_TRUE(Variable_SetValue(strct_, kX, ARRAY_INDEX_NONE, &v));
  EXPECT_EQ(g_calls.sets, 1);
  RValue out = Unset();
  EXPECT_TRUE(Variable_GetValue(strct_, kX, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(out.val, 40);

  // A built-in global id on an instance is a plain member too.
  EXPECT_TRUE(Variable_SetValue(player_, kGlobal, ARRAY_INDEX_NONE, &v));
  EXPECT_EQ(g_calls.sets, 1);
  EXPECT_EQ(errors_.Take(), "");
}

TEST_F(BuiltinTableTest, WritingAReadOnlyVariableIsAnError) {
  RValue v = objtest::Number(5);
  EXPECT_FALSE(Variable_SetValue(player_, kId, ARRAY_INDEX_NONE, &v));
  EXPECT_EQ(errors_.Take(), "unable to set built in variable id\n");
  EXPECT_EQ(player_->i_id, 100001);
}

// With the checks on, a write to an instance of a managed object type is refused in two cases:
// while the guard depth is above zero, or when the value refers to an existing instance that isn't
// managed. The last two rows show that switching the checks off, or using an unmanaged target,
// lets the same write through.
TEST_F(BuiltinTableTest, ManagedObjectGuard) {
  world_.Object(1, "obj_managed", -1, OBJECT_TYPE_MANAGED);
  CInstance* managed = world_.Instance(100010, 1);
  CInstance* alsoManaged = world_.Instance(100011, 1);
  alsoManaged->i_flags |= INSTANCE_MANAGED;
  const std::string name = Variable_GetName(kScore);
  struct Case {
    const char* what;
    uint8_t checks;
    int32_t depth;
    CInstance* target;
    RValue value;
    std::string message;  // "" when the write goes through
  } cases[] = {
      {"read-only phase", 1, 1, managed, objtest::Number(1),
       "Writing to variable '" + name +
           "' in managed object 'obj_managed' which is read-only. Managed object can't be changed during the draw "
           "event"},
      {"reference to an unmanaged instance", 1, 0, managed, InstanceRef(100001),
       "Writing reference to unmanaged object 'obj_player' to variable '" + name +
           "' in managed object 'obj_managed'."},
      {"reference to a managed instance", 1, 0, managed, InstanceRef(100011), ""},
      {"reference to no instance", 1, 0, managed, InstanceRef(123456), ""},
      {"checks off", 0, 1, managed, objtest::Number(1), ""},
      {"unmanaged object type", 1, 1, player_, objtest::Number(1), ""},
  };
  ManagedObjectGuard_SetMessage("Managed object can't be changed during the draw event");
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    RollbackActive = c.checks;
    ManagedObjectGuard = c.depth;
    // The cases share their targets, so a value left by an earlier case would make a refused write
    // look as if it had happened.
    if (c.target->m_members != nullptr) c.target->m_members->Remove(kScore);
    // A refused write still returns true; the error text and the missing member are what tell the
    // two outcomes apart.
    EXPECT_TRUE(Variable_SetValue(c.target, kScore, ARRAY_INDEX_NONE, &c.value));
    EXPECT_EQ(errors_.Take(), c.message);
    const bool written = c.target->m_members != nullptr && c.target->m_members->Find(kScore) != nullptr;
    EXPECT_EQ(written, c.message.empty());
  }
  RollbackActive = 0;
  ManagedObjectGuard = 0;
  // A null message brings back the default text, "No error".
  ManagedObjectGuard_SetMessage(nullptr);
  EXPECT_STREQ(ManagedObjectGuardMessage, "No error");
}

// The dump goes to vnames.txt in the current folder, so the test moves to a fresh temporary one. A
// star marks an entry without a setter, here "id".
TEST_F(BuiltinTableTest, DumpMarksReadOnlyNames) {
  char folder[] = "/tmp/vnamesXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(folder), 0);
  BuiltinVariable_DumpNames();
  std::ifstream in("vnames.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "x\nid*\nroom_speed\n");
  // The order matters: the file is removed by its relative name while still inside the folder, and
  // rmdir needs the folder to be empty.
  std::remove("vnames.txt");
  ASSERT_EQ(chdir(cwd), 0);
  rmdir(folder);
}

}  // namespace
