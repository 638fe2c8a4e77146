// Global variables: declared-global flags, reads and writes through the
// global object and the scope chain, and their saved form.
#include "Files/Code/Code_Global.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue_Save.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "support/ConsoleCapture.h"
#include "support/ObjectTestSupport.h"
#include "support/OpsTest.h"

namespace {

using objtest::Number;
using objtest::String;

// Index argument that addresses the variable itself. An index such as 3 in
// ElementWritePathMakesTheGlobalAnArray addresses one element of it instead.
constexpr int32_t kWhole = INT32_MIN;

// Gives each test a fresh GlobalObject, an empty flag table and a global count of zero. All of
// these are process-wide, so TearDown clears them again before the base class takes down the
// object layer.
class GlobalVariables : public objtest::ObjectLayerTest {
 protected:
  void SetUp() override {
    ObjectLayerTest::SetUp();
    Variable_FreeNameTables();  // no names an earlier test left
    Variable_Global_Init();
    GlobalObject_Create();
    g_GlobalVariableCount = 0;
  }
  void TearDown() override {
    GlobalObject = nullptr;
    GlobalScopeChain = nullptr;
    g_GlobalVariableCount = 0;
    Variable_Global_FlagsFree();
    Function_ResetRegistry();
    ObjectLayerTest::TearDown();
  }
  // Reads through the public path, so accessors and the function-name fallback apply. The output
  // starts as an unset value, so a read that stores nothing gives back VALUE_UNSET.
  static RValue Read(int32_t id) {
    RValue out;
    out.v64 = 0;
    out.flags = 0;
    out.kind = VALUE_UNSET;
    Variable_Global_GetValue(id, kWhole, &out, 0, 0);
    return out;
  }
  // Looks at the stored entry directly, past the read path, which lets tests check attribute
  // flags, reference counts and accessor objects. The result is null when the object has no such
  // member.
  static RValue* Slot(int32_t id) { return GlobalObject->m_members->Find(id); }
};

// Flags are indexed by id minus 100000 and the table grows to the next whole thousand. Id 112345
// is index 12345, so the 10000 initial flags become 13000.
TEST_F(GlobalVariables, DeclaredFlagsGrowByAThousandEntries) {
  EXPECT_EQ(g_GlobalDeclaredFlagCount, 10000);
  EXPECT_EQ(Variable_Global_IsDeclared(99999), 0);
  EXPECT_EQ(Variable_Global_IsDeclared(112345), 0);
  Variable_Global_MarkDeclared(112345);
  EXPECT_EQ(g_GlobalDeclaredFlagCount, 13000);
  EXPECT_EQ(Variable_Global_IsDeclared(112345), 1);
  EXPECT_EQ(Variable_Global_IsDeclared(112344), 0);
  // Index 100000 lies past the 13000 flags, so the query has to answer 0 from its range check.
  EXPECT_EQ(Variable_Global_IsDeclared(200000), 0);
  Variable_Global_MarkDeclared(5);  // below the game's ids: ignored
  EXPECT_EQ(Variable_Global_IsDeclared(5), 0);
  // Resizing to zero drops the table, and queries must then cope with a null pointer.
  Variable_Global_FlagsResize(0);
  EXPECT_EQ(g_GlobalDeclaredFlags, nullptr);
  EXPECT_EQ(Variable_Global_IsDeclared(112345), 0);
}

TEST_F(GlobalVariables, FirstWriteGetsDefaultAttributesLaterWritesKeepThem) {
  RValue v = Number(1);
  ASSERT_TRUE(Variable_Global_SetValue(100001, kWhole, &v));
  EXPECT_EQ(Slot(100001)->flags & ERV_Default, ERV_Default);
  // Swaps the default attributes for a smaller set, so that a second write which reset them would
  // show.
  Slot(100001)->flags = ERV_Enumerable;
  RValue w = Number(2);
  Variable_Global_SetValue(100001, kWhole, &w);
  EXPECT_EQ(Slot(100001)->val, 2.0);
  // ERV_Default is a mask of several bits that includes ERV_Enumerable. Finding just that bit
  // under the mask proves that the second write added none of the others.
  EXPECT_EQ(Slot(100001)->flags & ERV_Default, ERV_Enumerable);
  EXPECT_EQ(Read(100001).val, 2.0);
}

TEST_F(GlobalVariables, NoSlotsMeansNoReadsOrWrites) {
  // A capacity of zero marks an object without slots. Both calls must report failure by returning
  // false.
  GlobalObject->m_slotCapacity = 0;
  RValue v = Number(1);
  EXPECT_FALSE(Variable_Global_SetValue(100001, kWhole, &v));
  RValue out = Number(0);
  EXPECT_FALSE(Variable_Global_GetValue(100001, kWhole, &out, 0, 0));
}

// Asking for an element with both trailing arguments set to 1 prepares a write. The old string is
// replaced by an array just long enough for the index, 3 + 1 = 4 items, and the caller gets a
// pointer to the item to write through.
TEST_F(GlobalVariables, ElementWritePathMakesTheGlobalAnArray) {
  RValue text = String("gone");
  Variable_Global_SetValue(100002, kWhole, &text);
  // Releases the test's own reference; the slot keeps its own.
  FreeRValue(&text);
  RValue out = Number(0);
  ASSERT_TRUE(Variable_Global_GetValue(100002, 3, &out, 1, 1));
  ASSERT_EQ(GetRValueKind(Slot(100002)), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(Slot(100002)->pArray->length, 4);
  EXPECT_EQ(GetRValueKind(&out), uint32_t(VALUE_PTR));
  // The pointer leads into the array's own items, so it is good only while that storage stays
  // where it is.
  EXPECT_EQ(out.ptr, &Slot(100002)->pArray->items[3]);
}

// Registered for its address, which the test compares with m_builtin; the result value plays no
// part.
void TestHandler(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { result->val = 7; }

TEST_F(GlobalVariables, UnsetGlobalNamedLikeAFunctionReadsAsAFunctionValue) {
  // Whatever the variable tables call the id, a builtin of that name exists.
  Function_Add(Variable_GetName(100003), TestHandler, 0);
  // The id has no value yet, so the read falls back to looking up its name among the functions.
  RValue out = Read(100003);
  ASSERT_EQ(GetRValueKind(&out), uint32_t(VALUE_OBJECT));
  ASSERT_NE(out.pObj, nullptr);
  ASSERT_EQ(out.pObj->m_kind, uint32_t(OBJECT_KIND_FUNCTION));
  EXPECT_EQ(static_cast<FunctionObject*>(out.pObj)->m_builtin, reinterpret_cast<void*>(&TestHandler));
  EXPECT_EQ(static_cast<FunctionObject*>(out.pObj)->m_script, nullptr);
  // A set global is read as it is.
  RValue v = Number(4);
  // A stored value takes precedence over the function of the same name.
  Variable_Global_SetValue(100003, kWhole, &v);
  EXPECT_EQ(Read(100003).val, 4.0);
}

// The chain is walked through prototypes: inner is the head and GlobalObject, its prototype, is
// the outer scope. A write goes to the first scope that already has the variable, and to the head
// when none has.
TEST_F(GlobalVariables, ScopeChainWritesTheScopeThatHasTheVariable) {
  QVObjectBase* inner = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  SetPrototype(inner, GlobalObject);
  GlobalScopeChain = inner;
  RValue a = Number(1);
  Variable_Global_SetValue(100010, kWhole, &a);
  RValue b = Number(2);
  GlobalScope_SetVariable(100010, kWhole, &b);  // found in the outer scope
  EXPECT_EQ(Slot(100010)->val, 2.0);
  RValue c = Number(3);
  GlobalScope_SetVariable(100011, kWhole, &c);  // nowhere: the head scope
  ASSERT_NE(inner->m_members->Find(100011), nullptr);
  EXPECT_EQ(inner->m_members->Find(100011)->val, 3.0);
  EXPECT_EQ(inner->m_members->Find(100011)->flags & ERV_Default, ERV_Default);

  // Enumerable alone leaves out the configurable attribute, so the delete is refused and the value
  // stays.
  inner->m_members->Find(100011)->flags = ERV_Enumerable;  // not configurable
  EXPECT_FALSE(GlobalScope_DeleteVariable(100011, kWhole));
  EXPECT_EQ(inner->m_members->Find(100011)->val, 3.0);
  EXPECT_TRUE(GlobalScope_DeleteVariable(100010, kWhole));
  // Deleting leaves the entry in the member table and marks its value unset, so Find still returns
  // a slot here.
  EXPECT_EQ(Slot(100010)->kind, uint32_t(VALUE_UNSET));
  // Deleting a variable that no scope has counts as success.
  EXPECT_TRUE(GlobalScope_DeleteVariable(100099, kWhole));
}

// Native getter behind global 100006. Saving reads the global through it, so the value 42 is
// written and not the accessor object.
RValue* AccessorGet(QVObjectBase*, QVObjectBase*, RValue* result, int32_t, RValue**) {
  result->val = 42;
  result->flags = 0;
  result->kind = VALUE_REAL;
  return result;
}

TEST_F(GlobalVariables, SaveThenLoadRestoresGlobalsAndLeavesThemUntouched) {
  // The count covers ids 0 and 1; the globals from 100000 up are saved besides these.
  g_GlobalVariableCount = 2;
  RValue g0 = Number(5);
  RValue g1 = String("text");
  Variable_Global_SetValue(0, kWhole, &g0);
  Variable_Global_SetValue(1, kWhole, &g1);
  RValue named = String("named");
  Variable_Global_SetValue(100005, kWhole, &named);
  FreeRValue(&named);
  // A native accessor as a global.
  QVObjectBase* accessor = QVObjectBase::Alloc(3, VALUE_UNSET, OBJECT_KIND_PROPERTY);
  // Member 1 of the accessor holds the getter as a raw function pointer. No setter is stored,
  // which is why the load below logs an error for this global.
  RValue getter;
  getter.ptr = reinterpret_cast<void*>(&AccessorGet);
  getter.flags = 0;
  getter.kind = VALUE_PTR;
  *accessor->FindOrAllocSlot(1) = getter;
  RValue* accessorSlot = GlobalObject->FindOrAllocSlot(100006);
  accessorSlot->pObj = accessor;
  accessorSlot->flags = ERV_Default;
  accessorSlot->kind = VALUE_OBJECT;
  Variable_Global_MarkDeclared(100020);
  // Taken before saving to show that Save adds no entries while it reads the globals.
  const int32_t entries = GlobalObject->m_members->count;

  IBuffer b(0, BUFFER_GROW, 1);
  Variable_Global_Save(&b);
  EXPECT_EQ(GlobalObject->m_members->count, entries);
  EXPECT_STREQ(Slot(1)->pRefString->text, "text");
  EXPECT_EQ(Slot(1)->pRefString->refCount.load(), 2);  // g1 and the slot
  EXPECT_TRUE(IsPropertyAccessorValue(Slot(100006)));

  // Change everything, then load.
  RValue other = Number(-1);
  // Every plain value that is checked after the load, except global 1, is overwritten first, so a
  // load that did nothing would fail.
  Variable_Global_SetValue(0, kWhole, &other);
  Variable_Global_SetValue(100005, kWhole, &other);
  Variable_Global_FlagsResize(0);
  // Saving leaves the position at the end of the data, so it must be rewound before loading.
  b.Seek(BUFFER_SEEK_START, 0);
  opstest::ErrorLog log;
  // The load succeeds even though one property could not be set.
  ASSERT_TRUE(Variable_Global_Load(&b));
  // The accessor's saved value is stored back through the accessor, which has
  // no setter; the accessor itself stays.
  EXPECT_EQ(log.Joined(), "[Unable to set property]");
  EXPECT_TRUE(IsPropertyAccessorValue(Slot(100006)));
  EXPECT_EQ(Slot(0)->val, 5.0);
  EXPECT_STREQ(Slot(1)->pRefString->text, "text");
  EXPECT_STREQ(Slot(100005)->pRefString->text, "named");
  EXPECT_EQ(Slot(100005)->flags & ERV_Default, ERV_Default);
  // The flag table was freed above, so its size and the mark on 100020 both come from the save.
  EXPECT_EQ(g_GlobalDeclaredFlagCount, 10000);
  EXPECT_EQ(Variable_Global_IsDeclared(100020), 1);
  FreeRValue(&g1);
}

// The saved count of 1 does not match the current 2. The mismatch is an error, found before a
// value is stored, so global 0 keeps 6 and not the saved 5.
TEST_F(GlobalVariables, LoadRefusesAnotherGlobalCountAndChangesNothing) {
  g_GlobalVariableCount = 1;
  RValue g0 = Number(5);
  Variable_Global_SetValue(0, kWhole, &g0);
  IBuffer b(0, BUFFER_GROW, 1);
  Variable_Global_Save(&b);
  g_GlobalVariableCount = 2;
  RValue changed = Number(6);
  Variable_Global_SetValue(0, kWhole, &changed);
  b.Seek(BUFFER_SEEK_START, 0);
  opstest::ErrorLog log;
  EXPECT_FALSE(Variable_Global_Load(&b));
  EXPECT_EQ(log.Joined(), "[Save game format has changed]");
  EXPECT_EQ(Slot(0)->val, 6.0);
  EXPECT_EQ(g_GlobalDeclaredFlagCount, 10000);
}

// The save holds one entry and the object now has two. Unlike a different global count, this is
// reported on the console and the values are still loaded.
TEST_F(GlobalVariables, LoadNotesAnotherEntryCountAndLoadsAnyway) {
  g_GlobalVariableCount = 0;
  RValue v = Number(8);
  Variable_Global_SetValue(100030, kWhole, &v);
  IBuffer b(0, BUFFER_GROW, 1);
  Variable_Global_Save(&b);
  Variable_Global_SetValue(100031, kWhole, &v);  // one more entry now
  RValue z = Number(0);
  Variable_Global_SetValue(100030, kWhole, &z);
  b.Seek(BUFFER_SEEK_START, 0);
  opstest::ErrorLog log;
  test::ConsoleCapture console;
  EXPECT_TRUE(Variable_Global_Load(&b));
  // Not an error: it would end the game that loads its save at start.
  EXPECT_EQ(log.Joined(), "");
  EXPECT_TRUE(console.Contains("Save game format has changed\n"));
  EXPECT_EQ(Slot(100030)->val, 8.0);
}

// Load must check the whole buffer before it stores anything. Otherwise a save cut near its end
// would already have overwritten global 0 when the missing bytes were noticed.
TEST_F(GlobalVariables, TruncatedSaveIsRefusedBeforeAnythingChanges) {
  g_GlobalVariableCount = 2;
  RValue g0 = Number(5);
  Variable_Global_SetValue(0, kWhole, &g0);
  Variable_Global_SetValue(1, kWhole, &g0);
  IBuffer full(0, BUFFER_GROW, 1);
  Variable_Global_Save(&full);
  RValue changed = Number(6);
  Variable_Global_SetValue(0, kWhole, &changed);
  Variable_Global_MarkDeclared(100001);
  // Cuts close to the start, further in, and three bytes before the end.
  for (int32_t cut : {6, 20, full.usedSize - 3}) {
    // A fixed buffer of exactly the cut size cannot grow to hide the missing bytes. Copying
    // straight into its data leaves its position at the start, so no seek is needed.
    IBuffer part(cut, BUFFER_FIXED, 1);
    memcpy(part.data, full.data, static_cast<size_t>(cut));
    opstest::ErrorLog log;
    EXPECT_FALSE(Variable_Global_Load(&part)) << cut;
    EXPECT_EQ(log.Joined(), "[Save game format has changed]") << cut;
    EXPECT_EQ(Slot(0)->val, 6.0) << cut;
    EXPECT_EQ(Variable_Global_IsDeclared(100001), 1) << cut;
  }
}

}  // namespace
