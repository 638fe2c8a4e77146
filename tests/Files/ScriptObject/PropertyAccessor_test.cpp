// Native property accessors, dispose lookup, option switches and the
// instance record.
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "support/ObjectTestSupport.h"

namespace {

using objtest::Number;
using objtest::ObjectLayerTest;

// Getter and Setter are handed over as raw function pointers and can't capture anything, so what
// they receive is recorded in this one global. The fixture's SetUp clears it, and a loop that
// expects a fresh count clears it again for each row.
struct CallRecord {
  int calls = 0;
  QVObjectBase* self = nullptr;
  int32_t argc = 0;
  double value = 0;
  int64_t index = 0;
};
CallRecord g_Call;

// Leaves 21 in the result, so a caller that sees 21 knows the value came from here. The index is
// read as a 64-bit integer from the first argument.
RValue* Getter(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  g_Call.calls += 1;
  g_Call.self = self;
  g_Call.argc = argc;
  g_Call.index = args[0]->v64;
  *result = Number(21);
  return result;
}

// Takes the value first and the index second. The tests expect argc to be 1 even so, which means
// args must hold one entry more than argc tells; the result is left untouched.
RValue* Setter(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  g_Call.calls += 1;
  g_Call.self = self;
  g_Call.argc = argc;
  g_Call.value = args[0]->val;
  g_Call.index = args[1]->v64;
  return result;
}

// Writes the slot's fields directly instead of assigning an RValue, with no release of what was
// there before. It is used here on members of a freshly allocated accessor.
void SetPtrMember(QVObjectBase* obj, int32_t id, void* p) {
  RValue* slot = obj->FindOrAllocSlot(id);
  slot->ptr = p;
  slot->flags = 0;
  slot->kind = VALUE_PTR;
}

class AccessorTest : public ObjectLayerTest {
 protected:
  void SetUp() override {
    ObjectLayerTest::SetUp();
    g_Call = CallRecord{};
  }
  // A getter or setter that isn't wanted gets no member at all, which is how the tests build
  // read-only and write-only properties.
  RValue MakeAccessor(QVObjectBase* bound, bool getter, bool setter) {
    QVObjectBase* accessor = QVObjectBase::Alloc(3, DEFAULT_KIND_UNSET, OBJECT_KIND_PROPERTY);
    // Written even when bound is null. The accessor then has a self member holding a null pointer,
    // and the self passed by the caller is used instead.
    SetPtrMember(accessor, PROPERTY_MEMBER_SELF, bound);
    if (getter) SetPtrMember(accessor, PROPERTY_MEMBER_GETTER, reinterpret_cast<void*>(&Getter));
    if (setter) SetPtrMember(accessor, PROPERTY_MEMBER_SETTER, reinterpret_cast<void*>(&Setter));
    return objtest::Struct(accessor);
  }
  QVObjectBase* NewStruct() { return QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT); }
};

// The index argument of a native property: numbers give their whole part,
// no argument the whole-variable mark, anything else the caller's choice.
TEST(PropertyArgumentIndexTest, NumbersGiveTheirWholePart) {
  // The fallback is -7, a value that none of the numeric rows gives. 1 << 40 shows that 64-bit
  // integers are not narrowed, 0xFFFFFFFF as a 32-bit integer reads as -1, and -1.5 gives -1
  // because the fraction is cut off toward zero, not rounded down to -2.
  struct Case {
    RValue arg;
    int64_t expected;
  } cases[] = {{test::Kind(VALUE_INT64, int64_t{1} << 40), int64_t{1} << 40},
               {test::Kind(VALUE_INT32, 0xFFFFFFFFll), -1},
               {Number(2.9), 2},
               {Number(-1.5), -1},
               {test::Kind(VALUE_STRING), -7},
               {test::Kind(VALUE_UNDEFINED), -7},
               {test::Kind(VALUE_OBJECT), -7}};
  for (Case& c : cases) EXPECT_EQ(PropertyArgumentIndex(&c.arg, -7), c.expected) << GetRValueKind(&c.arg);
  // A bool keeps its value in the real field, so a number with its kind changed is enough to make
  // one.
  RValue yes = Number(1.0);
  yes.kind = VALUE_BOOL;
  EXPECT_EQ(PropertyArgumentIndex(&yes, -7), 1);
  // A missing argument doesn't take the fallback: the result is the no-index mark and not -7.
  EXPECT_EQ(PropertyArgumentIndex(nullptr, -7), ARRAY_INDEX_NONE);
}

TEST_F(AccessorTest, GetterRunsWithTheBoundSelfOrTheCallersSelf) {
  QVObjectBase* bound = NewStruct();
  QVObjectBase* caller = NewStruct();
  struct Case {
    QVObjectBase* bound;
    QVObjectBase* expected;
  } cases[] = {{bound, bound}, {nullptr, caller}};
  for (const Case& c : cases) {
    g_Call = CallRecord{};
    RValue accessor = MakeAccessor(c.bound, true, false);
    RValue out = objtest::Undefined();
    EXPECT_TRUE(GetVariableArrayElement(&out, &accessor, caller, ARRAY_INDEX_NONE, false, false));
    EXPECT_EQ(g_Call.calls, 1);
    EXPECT_EQ(g_Call.self, c.expected);
    EXPECT_EQ(g_Call.argc, 1);
    // A read without an index still passes one argument. ARRAY_INDEX_NONE reaches the getter as
    // INT32_MIN widened to 64 bits.
    EXPECT_EQ(g_Call.index, int64_t(INT32_MIN));
    EXPECT_EQ(out.val, 21.0);
  }
}

TEST_F(AccessorTest, MissingGetterOrSelfIsReportedAndNothingIsCalled) {
  QVObjectBase* proto = NewStruct();
  proto->m_kind = OBJECT_KIND_NATIVE_PROTOTYPE;
  // Without a getter, or without a self from either side, the read raises an error. A native
  // prototype as self is skipped silently, although both functions are present.
  struct Case {
    const char* name;
    bool getter;
    bool setter;
    QVObjectBase* self;
    bool reported;
  } cases[] = {
      {"no getter", false, true, nullptr, true},
      {"no self", true, true, nullptr, true},
      {"prototype self", true, true, proto, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_Call = CallRecord{};
    RValue accessor = MakeAccessor(nullptr, c.getter, c.setter);
    // Differs from the getter's 21 and from zero, so a result that was written or cleared would
    // show.
    RValue out = Number(-5);
    ErrorSuppressScope suppress;
    // Cleared for each row because the first two rows set it, and the last one expects it to stay
    // false.
    g_ErrorFlag = false;
    GetAccessorProperty(&out, &accessor, c.self, ARRAY_INDEX_NONE);
    EXPECT_EQ(g_ErrorFlag, c.reported);
    EXPECT_EQ(g_Call.calls, 0);
    EXPECT_EQ(out.val, -5.0);  // left alone
  }
}

TEST_F(AccessorTest, SetterGetsTheValueAndTheIndexPastTheCount) {
  QVObjectBase* self = NewStruct();
  RValue accessor = MakeAccessor(nullptr, false, true);
  RValue value = Number(3.5);
  SetAccessorProperty(&accessor, &value, self, 4);
  EXPECT_EQ(g_Call.calls, 1);
  EXPECT_EQ(g_Call.self, self);
  EXPECT_EQ(g_Call.argc, 1);
  EXPECT_EQ(g_Call.value, 3.5);
  EXPECT_EQ(g_Call.index, 4);

  RValue readOnly = MakeAccessor(nullptr, true, false);
  ErrorSuppressScope suppress;
  g_ErrorFlag = false;
  SetAccessorProperty(&readOnly, &value, self, 0);
  EXPECT_TRUE(g_ErrorFlag);
  // Still 1 from the write above: the failed write to the read-only property ran neither function.
  EXPECT_EQ(g_Call.calls, 1);
}

TEST_F(AccessorTest, ArrayElementHoldingAnAccessorIsWrittenThroughIt) {
  QVObjectBase* self = NewStruct();
  RValue array = objtest::Undefined();
  RValue accessor = MakeAccessor(self, true, true);
  // Element 0 holds nothing yet, so this write stores the accessor itself and turns the undefined
  // variable into an array. Only the next write finds an accessor in place and goes through it.
  SetVariableArrayElement(&array, &accessor, nullptr, 0);
  // Drops whatever the storing write may have recorded, so the count below belongs to the second
  // write alone.
  g_Call = CallRecord{};
  RValue value = Number(8);
  SetVariableArrayElement(&array, &value, nullptr, 0);
  EXPECT_EQ(g_Call.calls, 1);
  EXPECT_EQ(g_Call.value, 8.0);
  EXPECT_EQ(g_Call.index, 0);
  EXPECT_EQ(array.pArray->items[0].pObj, accessor.pObj);  // still the accessor
  FreeRValue(&array);
}

TEST_F(ObjectLayerTest, DisposeMethodIsTheOwnDisposeMemberOnceTheGameRuns) {
  // Both globals outlive the test, so they are saved here and put back after the loop.
  const bool wasRunning = g_GameRunning;
  const int32_t wasId = g_GCDisposeVarId;
  QVObjectBase* method = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* withMethod = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  *withMethod->FindOrAllocSlot(100050) = objtest::Struct(method);
  QVObjectBase* withNumber = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  *withNumber->FindOrAllocSlot(100050) = Number(1);
  // Has no dispose member of its own, only one through its prototype. The lookup must not find it,
  // since just the object's own members count.
  QVObjectBase* inheriting = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  SetPrototype(inheriting, withMethod);

  // Only the first row has everything: a running game, a known member id and an own member holding
  // an object. Each other row breaks one of these conditions, for example id -1 or a number in the
  // member.
  struct Case {
    bool running;
    int32_t id;
    QVObjectBase* obj;
    bool found;
  } cases[] = {
      {true, 100050, withMethod, true},  {false, 100050, withMethod, false}, {true, -1, withMethod, false},
      {true, 100050, withNumber, false}, {true, 100050, inheriting, false},
  };
  for (const Case& c : cases) {
    g_GameRunning = c.running;
    g_GCDisposeVarId = c.id;
    RValue* slot = CallGetDisposeMethod(c.obj);
    EXPECT_EQ(slot != nullptr, c.found);
    if (c.found) {
      EXPECT_EQ(slot->pObj, method);
    }
  }
  g_GameRunning = wasRunning;
  g_GCDisposeVarId = wasId;
}

TEST(OptionsTest, GeneralFlagsSetTheSwitches) {
  // Bits 28 to 30 each turn one switch on, while bit 31 works the other way round: strict is 1
  // with no flags and 0 once the bit is set. 0xF0000000 holds all four bits.
  struct Case {
    uint32_t flags;
    uint8_t sandboxOff, copyOnWrite, methodOther, strict;
  } cases[] = {
      {0, 0, 0, 0, 1},        {1u << 28, 1, 0, 0, 1}, {1u << 29, 0, 1, 0, 1},
      {1u << 30, 0, 0, 1, 1}, {1u << 31, 0, 0, 0, 0}, {0xF0000000u, 1, 1, 1, 0},
  };
  // The rows also depend on their order. The row for bit 29 follows the one for bit 28 and expects
  // sandboxOff back at 0, so each call must assign the switches and not just add to them.
  for (const Case& c : cases) {
    Options_ApplyGeneralFlags(c.flags);
    EXPECT_EQ(g_FileSandboxDisabled, c.sandboxOff) << std::hex << c.flags;
    EXPECT_EQ(g_ArrayCopyOnWrite, c.copyOnWrite) << std::hex << c.flags;
    EXPECT_EQ(MethodOtherOption, c.methodOther) << std::hex << c.flags;
    EXPECT_EQ(g_StrictNumberParsing, c.strict) << std::hex << c.flags;
  }
  // Turned off first so that the reset has something to change; the last row above likewise left
  // the other three switches at 1.
  g_ErrorDialogEnabled = false;
  Options_ResetDefaults();
  EXPECT_TRUE(g_ErrorDialogEnabled);
  EXPECT_EQ(g_ArrayCopyOnWrite, 0);
  EXPECT_EQ(g_FileSandboxDisabled, 0);
  EXPECT_EQ(MethodOtherOption, 0);
}

TEST_F(ObjectLayerTest, InstanceIsACollectedObjectOfKind1) {
  // Called before the count is taken. If the first instance made the prototype later, it would
  // still sit in the table at the end and used would not return to before.
  Instance_GetPrototype();  // shared by every instance, made with the first
  const int32_t before = g_GCObjectTable.used;
  CInstance* inst = new CInstance(100001, 3);
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->m_kind, uint32_t(OBJECT_KIND_INSTANCE));
  EXPECT_EQ(g_GCObjectTable.objects[inst->m_slot], inst);
  EXPECT_EQ(inst->i_objectType, nullptr);
  // An instance is active only while the alive flag is set and the deactivated flag is not, so
  // adding the second flag is enough to end it.
  inst->i_flags = INSTANCE_ALIVE;
  EXPECT_TRUE(inst->IsActive());
  inst->i_flags |= INSTANCE_DEACTIVATED;
  EXPECT_FALSE(inst->IsActive());
  EXPECT_STREQ(Object_GetName(3), "<undefined>");
  GC_FreeObjectSlot(inst, false);  // destroyed, not recycled
  EXPECT_EQ(g_ObjectFreeList[OBJECT_KIND_INSTANCE], nullptr);
  EXPECT_EQ(g_GCObjectTable.used, before);
}

}  // namespace
