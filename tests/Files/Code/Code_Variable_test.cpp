/*
 * Builds a small world of objects and instances, then reads and writes their variables through
 * ids, object indices, special negative targets and target values. The variable x is a built-in
 * with a getter and a counted setter on i_x, while hp is an ordinary member slot, so a test can
 * tell an accessor call from a direct slot write. Outputs start with a marker that shows whether a
 * read wrote anything, and the collected reports are taken after the accesses and compared in
 * full. The last test checks which pointer values the VM accepts as objects or slots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "support/InstanceWorld.h"
#include "support/VarsTestSupport.h"
#include "support/Values.h"
#include "support/StateGuard.h"

namespace {

// Variable ids, a number space of their own: 100001 and 100002 also appear below as instance ids
// and have nothing to do with these. kX has to be 0 because x is the first built-in the fixture
// adds.
constexpr int32_t kHp = 100001;
constexpr int32_t kMissing = 100002;
constexpr int32_t kX = 0;

// Counts setter runs, which shows double visits that the stored value alone would hide. SetUp puts
// it back to zero.
int g_setterCalls = 0;

bool GetX(CInstance* self, int32_t, RValue* out) {
  *out = objtest::Number(self->i_x);
  return true;
}
bool SetX(CInstance* self, int32_t, RValue* value) {
  ++g_setterCalls;
  self->i_x = static_cast<float>(RValueToReal(value));
  return true;
}

// A value no test stores, so finding -777 afterwards means that the read left its output alone.
RValue Marker() { return objtest::Number(-777); }

using test::Int32;

// Looks in the member table directly instead of through the functions under test. It gives -1 when
// the object has no table, no such slot or a slot that is not a real.
double Hp(QVObjectBase* object) {
  RValue* slot = object->m_members != nullptr ? object->m_members->Find(kHp) : nullptr;
  return slot != nullptr && slot->kind == VALUE_REAL ? slot->val : -1;
}

void SetHp(QVObjectBase* object, double value) { *object->FindOrAllocSlot(kHp) = objtest::Number(value); }

// Object 0 "obj_enemy" has the child 1 "obj_boss" and the grandchild 2
// "obj_final"; object 3 "obj_wall" has no instances.
class TargetAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setterCalls = 0;
    // Empties the table so that x lands on index 0, the value of kX.
    BuiltinVariable_Free();
    BuiltinVariable_Add("x", GetX, SetX);
    // With one built-in added this is 1, which puts the first global built-in after x and leaves x
    // as an instance variable.
    g_BuiltinVariableFirstGlobal = g_BuiltinVariableCount;
    // Clears an index error that an earlier test may have left in this global.
    ArrayIndexError.flag = 0;
    world_.Object(0, "obj_enemy");
    world_.Object(1, "obj_boss", 0);
    world_.Object(2, "obj_final", 1);
    world_.Object(3, "obj_wall");
    enemy_ = world_.Instance(100001, 0, test::InstanceWorld::kEverywhereButActivation);
    SetHp(enemy_, 10);
  }
  // The built-in table is global and holds pointers to the accessors above, so it is emptied after
  // each test.
  void TearDown() override { BuiltinVariable_Free(); }

  test::InstanceWorld world_;
  varstest::Errors errors_;
  CInstance* enemy_ = nullptr;
};

TEST_F(TargetAccessTest, ReadsThroughEachKindOfTarget) {
  CInstance* boss = world_.Instance(100002, 1, test::InstanceWorld::kObjectList);
  SetHp(boss, 50);
  QVObjectBase* global = world_.Global();
  SetHp(global, 99);
  struct Case {
    int32_t target;
    bool result;
    double value;  // -777: untouched; NaN: undefined
  } cases[] = {
      {100001, true, 10},  // an instance id
      {100002, true, 50},  // an instance id outside the room
      {0, true, 10},  // an object: its own list first
      {1, true, 50},  // a child object: its own list
      {-3, true, 10},  // all: the first of the room
      {-5, true, 99},  // global
      {-4, true, NAN},  // noone
      {123456, true, -777},  // an id nobody has: nothing written, no error
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RValue out = Marker();
    EXPECT_EQ(Variable_GetValueForTargetReport(c.target, kHp, ARRAY_INDEX_NONE, &out, 0, 0), c.result);
    // NaN is not equal to itself, so it can serve as the sign for "undefined expected" and the
    // kind is compared instead.
    if (std::isnan(c.value)) {
      EXPECT_EQ(out.kind, VALUE_UNDEFINED);
    } else {
      EXPECT_EQ(out.val, c.value);
    }
    EXPECT_EQ(errors_.Take(), "");
  }
}

TEST_F(TargetAccessTest, ADeadInstanceIdReadsTrueAndWritesNothing) {
  for (uint32_t flag : {INSTANCE_DESTROYED, INSTANCE_EXCLUDED}) {
    SCOPED_TRACE(flag);
    // Assigns the whole flag word rather than adding to it, so the second round is not run with
    // the first round's flag still set.
    enemy_->i_flags = INSTANCE_ALIVE | flag;
    RValue out = Marker();
    // The reporting reader counts a dead instance as success with nothing written, while the
    // silent one below returns false for the same target.
    EXPECT_TRUE(Variable_GetValueForTargetReport(100001, kX, ARRAY_INDEX_NONE, &out, 0, 0));
    EXPECT_EQ(out.val, -777);
    EXPECT_EQ(errors_.Take(), "");
    // The silent reader tells the caller the instance was not there.
    EXPECT_FALSE(Variable_GetValueForTarget(100001, kX, ARRAY_INDEX_NONE, &out, 0, 0));
    EXPECT_TRUE(g_InstanceNotFound);
  }
  // Deactivation does not hide an instance named by its id.
  enemy_->i_flags = INSTANCE_ALIVE | INSTANCE_DEACTIVATED;
  // This instance is alive but deactivated; the fixture's hp of 10 must come through.
  RValue out = Marker();
  EXPECT_TRUE(Variable_GetValueForTarget(100001, kHp, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(out.val, 10);
}

TEST_F(TargetAccessTest, FailedReadsReportTheFirstMessageThatApplies) {
  // With no instance at all the message names the target; with an instance that lacks the variable
  // it gives the target, the variable id and the index. ARRAY_INDEX_NONE prints as -2147483648,
  // and 77, which is no object, gets '<undefined>' as its name.
  struct Case {
    int32_t target;
    int32_t id;
    int32_t index;
    std::string message;
  } cases[] = {
      {3, kHp, ARRAY_INDEX_NONE, "Unable to find any instance for object index '3' name 'obj_wall'"},
      {77, kHp, ARRAY_INDEX_NONE, "Unable to find any instance for object index '77' name '<undefined>'"},
      {0, kMissing, ARRAY_INDEX_NONE, "Variable Get 0 (100002, -2147483648)"},
      {-6, kHp, 1, "Variable Get -6 (100001, 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RValue out = Marker();
    EXPECT_FALSE(Variable_GetValueForTargetReport(c.target, c.id, c.index, &out, 0, 0));
    EXPECT_EQ(errors_.Take(), c.message);
  }
}

TEST_F(TargetAccessTest, SelfInTheMessageIsTheRunningSelfsId) {
  VMExecContext ctx{};
  ctx.self = enemy_;
  {
    test::StateGuard guard;
    // The id in the message can only come from this context: target -1 is printed as 100001, the
    // id of enemy_.
    g_pCurrentExec = &ctx;
    RValue out = Marker();
    EXPECT_FALSE(Variable_GetValueForTargetReport(-1, kHp, ARRAY_INDEX_NONE, &out, 0, 0));
  }
  EXPECT_EQ(errors_.Take(), "Variable Get 100001 (100001, -2147483648)");
}

TEST_F(TargetAccessTest, AnArrayIndexOutOfRangeIsReportedAsSuch) {
  RValue* slot = enemy_->FindOrAllocSlot(kMissing);
  slot->kind = VALUE_UNDEFINED;
  // Storing elements 0 and 1 turns the undefined slot into an array of length 2, the bound shown
  // in the message below.
  for (int i = 0; i < 2; ++i) {
    RValue item = objtest::Number(i);
    SetVariableArrayElement(slot, &item, enemy_, i);
  }
  RValue out = Marker();
  EXPECT_FALSE(Variable_GetValueForTargetReport(100001, kMissing, 5, &out, 0, 0));
  EXPECT_FALSE(Variable_GetValueForTargetReport(0, kMissing, 5, &out, 0, 0));
  // The two failed reads add up to a single message: 5 is the index asked for, 2 the length.
  EXPECT_EQ(errors_.Take(), "Variable Index [5] out of range [2] - 0.100002(100002,5)");
  // The same call with a valid index succeeds at once, so the earlier index error does not stick.
  EXPECT_TRUE(Variable_GetValueForTargetReport(0, kMissing, 1, &out, 0, 0));
  EXPECT_EQ(out.val, 1);
}

TEST_F(TargetAccessTest, TheNotFoundFlagIsClearedAtEachAccess) {
  RValue out = Marker();
  EXPECT_FALSE(Variable_GetValueForTargetReport(3, kHp, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_TRUE(g_InstanceNotFound);
  // This read fails for another reason, as the instance exists but lacks the variable. A flag left
  // over from the read before would make it report a missing instance instead.
  EXPECT_FALSE(Variable_GetValueForTargetReport(0, kMissing, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(errors_.Take(),
            "Unable to find any instance for object index '3' name 'obj_wall'|Variable Get 0 (100002, -2147483648)");
}

TEST_F(TargetAccessTest, AllWithoutARoomOrWithoutInstances) {
  RValue out = Marker();
  // The room still lists the instance, but "all" passes over deactivated ones and so finds nobody.
  enemy_->i_flags |= INSTANCE_DEACTIVATED;
  EXPECT_FALSE(Variable_GetValueForTargetReport(-3, kHp, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(errors_.Take(), "Unable to find any instance for object index '-3' name '<undefined>'");
  RValue v = objtest::Number(1);
  EXPECT_FALSE(Variable_SetValueForTarget(-3, kHp, ARRAY_INDEX_NONE, &v));
  // The writer words its message without the name part that the reader adds for the same target.
  EXPECT_EQ(errors_.Take(), "Unable to find any instance for object index '-3'");
  // Without a room both accesses still fail, but neither reports.
  g_CurrentRoom = nullptr;
  EXPECT_FALSE(Variable_GetValueForTargetReport(-3, kHp, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_FALSE(Variable_SetValueForTarget(-3, kHp, ARRAY_INDEX_NONE, &v));
  EXPECT_EQ(errors_.Take(), "");
}

// One instance per way of being reached: boss through the object list, final through the
// activation set, wallLike under an unrelated object and deadBoss listed but destroyed. The last
// two must keep the -1 that Hp gives for no value.
TEST_F(TargetAccessTest, WritesThroughAnObjectReachItsDescendants) {
  CInstance* boss = world_.Instance(100002, 1, test::InstanceWorld::kObjectList);
  CInstance* final = world_.Instance(100003, 2, test::InstanceWorld::kActivationSet);
  CInstance* wallLike = world_.Instance(100004, 3, test::InstanceWorld::kObjectList);
  CInstance* deadBoss = world_.Instance(100005, 1, test::InstanceWorld::kObjectList);
  deadBoss->i_flags |= INSTANCE_DESTROYED;
  RValue v = objtest::Number(77);
  EXPECT_TRUE(Variable_SetValueForTarget(0, kHp, ARRAY_INDEX_NONE, &v));
  EXPECT_EQ(Hp(enemy_), 77);
  EXPECT_EQ(Hp(boss), 77);
  EXPECT_EQ(Hp(final), 77);
  EXPECT_EQ(Hp(wallLike), -1);
  EXPECT_EQ(Hp(deadBoss), -1);
  EXPECT_EQ(errors_.Take(), "");

  // The slot writer leaves the activation set out and never calls setters.
  RValue w = objtest::Number(5);
  EXPECT_TRUE(Variable_SetSlotForTarget(0, kHp, ARRAY_INDEX_NONE, &w));
  EXPECT_EQ(Hp(enemy_), 5);
  EXPECT_EQ(Hp(boss), 5);
  // Still 77 from the first write, because final is found through the activation set alone.
  EXPECT_EQ(Hp(final), 77);
  EXPECT_TRUE(Variable_SetSlotForTarget(1, kX, ARRAY_INDEX_NONE, &w));
  EXPECT_EQ(g_setterCalls, 0);
  // The write made a member slot under the built-in's id, which is why the setter count stayed at
  // zero.
  EXPECT_NE(boss->m_members->Find(kX), nullptr);

  // The built-in setter runs for each instance written.
  EXPECT_TRUE(Variable_SetValueForTarget(1, kX, ARRAY_INDEX_NONE, &w));
  // One call each for boss and final. deadBoss belongs to the same object but is destroyed.
  EXPECT_EQ(g_setterCalls, 2);
  EXPECT_EQ(boss->i_x, 5);
  EXPECT_EQ(final->i_x, 5);
}

TEST_F(TargetAccessTest, AParentWithoutInstancesReachesEachDescendantAndChangedInstanceOnce) {
  // obj_boss (1) has no instances of its own; obj_final (2) is its child.
  CInstance* final = world_.Instance(100002, 2, test::InstanceWorld::kObjectList);
  // Changed into obj_final in this step: not yet in its lists.
  CInstance* changedIn = world_.Instance(100003, 2, test::InstanceWorld::kChanged);
  // Listed with obj_final and changed into obj_boss: met in both walks.
  CInstance* within = world_.Instance(100004, 2, test::InstanceWorld::kObjectList);
  // Leaves the instance in the list of obj_final and also makes it one that changed into obj_boss,
  // so a write to object 1 comes across it twice.
  within->ChangeObject(1);
  // final is the only one of the three with an hp, so reading 1 below shows which instance was
  // picked.
  SetHp(final, 1);
  RValue out = Marker();
  EXPECT_TRUE(Variable_GetValueForTargetReport(1, kHp, ARRAY_INDEX_NONE, &out, 0, 0));
  EXPECT_EQ(out.val, 1);  // the first of the with-descendants list
  RValue w = objtest::Number(9);
  EXPECT_TRUE(Variable_SetValueForTarget(1, kX, ARRAY_INDEX_NONE, &w));
  // A second visit to "within" would store the same 9 and go unnoticed; the count would be 4.
  EXPECT_EQ(g_setterCalls, 3);
  for (CInstance* i : {final, changedIn, within}) EXPECT_EQ(i->i_x, 9);
  EXPECT_TRUE(Variable_SetSlotForTarget(1, kHp, ARRAY_INDEX_NONE, &w));
  for (CInstance* i : {final, changedIn, within}) EXPECT_EQ(Hp(i), 9);
  // enemy_ belongs to the parent of object 1, and writes go down to descendants, not up.
  EXPECT_EQ(Hp(enemy_), 10);
  EXPECT_EQ(errors_.Take(), "");
}

TEST_F(TargetAccessTest, FailedWritesReport) {
  // Given no lists to be in, so it can be found through its id alone.
  world_.Instance(100009, 0, 0)->i_flags |= INSTANCE_DESTROYED;
  // The reports differ by target: object indices carry a name, '(null)' when there is no such
  // object, while an instance id such as 123456 is reported without one.
  struct Case {
    int32_t target;
    bool result;
    std::string message;
  } cases[] = {
      {3, false, "Unable to find any instance for object index '3' name 'obj_wall'"},
      {50, false, "Unable to find any instance for object index '50' name '(null)'"},
      {123456, false, "Unable to find any instance for object index '123456'"},
      {100009, false, ""},  // exists but destroyed: silently skipped
      {-1, false, ""},
      {-4, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    RValue v = objtest::Number(1);
    EXPECT_EQ(Variable_SetValueForTarget(c.target, kHp, ARRAY_INDEX_NONE, &v), c.result);
    EXPECT_EQ(errors_.Take(), c.message);
  }
  RValue v = objtest::Number(1);
  // The slot writer returns true and stays silent when it finds no instance, where the normal
  // writer above returned false and reported. Only noone gives false here.
  EXPECT_TRUE(Variable_SetSlotForTarget(123456, kHp, ARRAY_INDEX_NONE, &v));
  EXPECT_TRUE(Variable_SetSlotForTarget(3, kHp, ARRAY_INDEX_NONE, &v));
  EXPECT_FALSE(Variable_SetSlotForTarget(-4, kHp, ARRAY_INDEX_NONE, &v));
  EXPECT_EQ(errors_.Take(), "");
}

TEST_F(TargetAccessTest, TargetValues) {
  QVObjectBase* strct = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetHp(strct, 3);
  // Struct values are used as the target themselves; numbers are first cut to an integer. So 0.9
  // becomes object 0, whose first instance is enemy_, and 100001.7 becomes that instance's id.
  struct Case {
    const char* what;
    RValue target;
    double value;
  } cases[] = {
      {"struct", objtest::Struct(strct), 3},
      {"instance", objtest::Struct(enemy_), 10},
      {"real truncated toward zero", objtest::Number(0.9), 10},
      {"real id", objtest::Number(100001.7), 10},
      {"int32", Int32(100001), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RValue out = Marker();
    EXPECT_TRUE(Variable_GetValueForTargetValue(&c.target, kHp, ARRAY_INDEX_NONE, &out, 0, 0));
    EXPECT_EQ(out.val, c.value);
  }
  RValue target = objtest::Struct(strct);
  RValue out = Marker();
  EXPECT_FALSE(Variable_GetValueForTargetValue(&target, kMissing, ARRAY_INDEX_NONE, &out, 0, 0));
  char expected[256];
  // The message holds the struct's address, which changes from run to run, so the expected text is
  // put together here.
  snprintf(expected, sizeof expected, "Unable to get variable %s from object %p\n", Variable_GetName(kMissing),
           static_cast<void*>(strct));
  EXPECT_EQ(errors_.Take(), expected);

  RValue v = objtest::Number(8);
  EXPECT_TRUE(Variable_SetValueForTargetValue(&target, kHp, ARRAY_INDEX_NONE, &v));
  EXPECT_EQ(Hp(strct), 8);
  // The number 0 is object 0 again, so the write lands in enemy_ and not in the struct.
  RValue number = objtest::Number(0);
  EXPECT_TRUE(Variable_SetValueForTargetValue(&number, kHp, ARRAY_INDEX_NONE, &v));
  EXPECT_EQ(Hp(enemy_), 8);
  RValue undefinedTarget = objtest::Undefined();
  // Undefined names no target: the write fails and nothing is converted to object 0.
  EXPECT_FALSE(Variable_SetValueForTargetValue(&undefinedTarget, kHp, ARRAY_INDEX_NONE, &v));
}

TEST_F(TargetAccessTest, SelfOtherReads) {
  CInstance* other = world_.Instance(100002, 1);
  SetHp(other, 20);
  struct Case {
    RValue target;
    double value;
    std::string message;
  } cases[] = {
      {objtest::Number(-1), 10, ""},
      {objtest::Number(-2), 20, ""},
      {objtest::Number(3), -777, "Unable to find any instance for object index '3' name 'obj_wall'"},
      {objtest::Undefined(), -777, ""},  // not a number: ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    RValue out = Marker();
    // -1 and -2 are taken from the two instances passed in, so these reads need no running VM
    // context.
    Variable_GetValueForTargetSelfOther(&c.target, kHp, ARRAY_INDEX_NONE, &out, enemy_, other);
    EXPECT_EQ(out.val, c.value);
    EXPECT_EQ(errors_.Take(), c.message);
  }
}

TEST_F(TargetAccessTest, ResolveInstanceId) {
  CInstance* boss = world_.Instance(100002, 1, test::InstanceWorld::kObjectList);
  CInstance* deadEnemy = world_.Instance(100003, 0, test::InstanceWorld::kObjectList);
  deadEnemy->i_flags |= INSTANCE_DESTROYED;
  // Ids and object indices follow different rules: 100003 is returned though destroyed, whereas a
  // search through an object passes over such instances.
  struct Case {
    int32_t target;
    CInstance* expected;
    std::string message;
  } cases[] = {
      // The object's own first.
      {0, enemy_, ""},
      {100002, boss, ""},
      {100003, deadEnemy, ""},  // an id is returned whatever its flags
      {3, nullptr, "Unable to find any instance for object index '3' name 'obj_wall'"},
      {200000, nullptr, "Unable to find any instance for object index '200000' name '(null)'"},
      {-7, nullptr, "Unable to find any instance for object index '-7' name '(null)'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(ResolveInstanceId(c.target), c.expected);
    EXPECT_EQ(errors_.Take(), c.message);
  }
  // Without a usable instance of its own, an object names its first
  // descendant's, then one changed into it in this step.
  enemy_->i_flags |= INSTANCE_DESTROYED;
  // Both instances of object 0 are destroyed by now, so the search goes down to its child
  // obj_boss.
  EXPECT_EQ(ResolveInstanceId(0), boss);
  boss->i_flags |= INSTANCE_DESTROYED;
  CInstance* changed = world_.Instance(100004, 2, test::InstanceWorld::kChanged);
  // With boss destroyed as well, no listed instance is left and the changed one is the last
  // resort.
  EXPECT_EQ(ResolveInstanceId(0), changed);
  EXPECT_EQ(errors_.Take(), "");
}

TEST_F(TargetAccessTest, TargetNames) {
  QVObjectBase* script = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  script->m_class = "krl_Script_Foo";
  QVObjectBase* anon = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  anon->m_class = "___struct___12";
  QVObjectBase* function = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_FUNCTION);
  QVObjectBase* accessor = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ACCESSOR_PAIR);
  QVObjectBase* nameless = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // Names come from the object itself: a script struct loses its "krl_Script_" prefix, a numbered
  // "___struct___" becomes "struct", and functions and accessors are named by kind. Object 3 has a
  // name of its own but no instance, so it ends as unknown.
  struct Case {
    QVObjectBase* self;
    int32_t target;
    const char* name;
    bool notFound;
  } cases[] = {
      {enemy_, -1, "obj_enemy", false},
      {nullptr, 100001, "obj_enemy", false},
      {script, -1, "Foo", false},
      {anon, -1, "struct", false},
      {function, -1, "function", false},
      {accessor, -1, "accessor", false},
      {nameless, -1, "<unknown_object>", true},
      {nullptr, 3, "<unknown_object>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each row, since the rows with an unknown name set it.
    g_InstanceNotFound = false;
    // Plain objects are passed as instances on purpose: the function has to look at the object's
    // kind before it treats self as an instance.
    EXPECT_STREQ(Variable_TargetName(reinterpret_cast<CInstance*>(c.self), nullptr, c.target), c.name);
    EXPECT_EQ(g_InstanceNotFound, c.notFound);
  }
}

// Pointer-kind values come from the stack, where bytecode can assemble any
// 16 bytes; only pointers the interpreter made or live objects pass.
TEST_F(TargetAccessTest, PointerValuesAreCheckedBeforeUse) {
  QVObjectBase* strct = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue element;
  element.v64 = 0;
  element.flags = 0;
  element.kind = VALUE_UNSET;
  ASSERT_TRUE(Variable_GetValue(strct, kHp, 0, &element, 1, 1));
  // The read with both last arguments set gives a reference to the element rather than its value.
  // The rows below use its pointer, so the test stops here if that did not happen.
  ASSERT_EQ(element.kind, VALUE_PTR);

  // Readable memory that holds no object, so being readable is not enough to pass.
  int64_t onTheStack = 0;
  QVObjectBase* freed = QVObjectBase::Alloc(4, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  GC_FreeObjectSlot(freed, false);
  // Builds the value by hand with flags at zero. The row that reuses element.ptr has the same
  // address and kind as the accepted reference, so what sets them apart is the flags word.
  auto pointer = [](const void* p) {
    RValue v;
    v.ptr = const_cast<void*>(p);
    v.flags = 0;
    v.kind = VALUE_PTR;
    return v;
  };
  RValue copied;
  SetRValueUnset(&copied);
  // Copying through AssignRValue must not carry over the mark of a slot reference, while the plain
  // struct copy in the loop keeps it.
  AssignRValue(&copied, &element);
  struct Case {
    const char* what;
    RValue v;
    bool object;
    bool slot;
  } cases[] = {
      {"live struct", pointer(strct), true, false},
      {"live instance", pointer(enemy_), true, false},
      {"element made for writing", element, false, true},
      {"plain pointer to that element", pointer(element.ptr), false, false},
      {"copy of the element reference", copied, false, false},
      {"stack address", pointer(&onTheStack), false, false},
      {"freed object", pointer(freed), false, false},
      {"odd address", pointer(reinterpret_cast<const char*>(strct) + 1), false, false},
      {"arbitrary address", pointer(reinterpret_cast<const void*>(uintptr_t{0x10})), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RValue v = c.v;
    const void* p = v.ptr;
    EXPECT_EQ(VM_IsLiveObject(p), c.object);
    EXPECT_EQ(VM_IsSlotReference(&v), c.slot);
    // The refusals below raise errors on purpose; with the scope active they are read from
    // g_ErrorFlag.
    ErrorSuppressScope suppress;
    g_ErrorFlag = false;
    bool valid = true;
    QVObjectBase* object = VM_PointerTargetObject(nullptr, &v, "Push", &valid);
    // A refused pointer gives null and also clears valid, which keeps it apart from a pointer that
    // is really null.
    EXPECT_EQ(object, c.object ? p : nullptr);
    EXPECT_EQ(valid, c.object);
    EXPECT_EQ(g_ErrorFlag, !c.object);
    // Cleared between the two calls so that the second check does not see the first one's error.
    g_ErrorFlag = false;
    EXPECT_EQ(VM_PointerSlot(nullptr, &v, "popaf"), c.slot ? p : nullptr);
    EXPECT_EQ(g_ErrorFlag, !c.slot);
  }
  RValue null = pointer(nullptr);
  bool valid = false;
  EXPECT_EQ(VM_PointerTargetObject(nullptr, &null, "Push", &valid), nullptr);
  // A null pointer is accepted with no object behind it, so a caller has to test the returned
  // object as well as valid.
  EXPECT_TRUE(valid);
}

}  // namespace
