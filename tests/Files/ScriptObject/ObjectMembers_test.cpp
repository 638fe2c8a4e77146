// Members by name: ids of member names, the typed setters and the finders.
#include <cstring>

#include "Files/Code/RefString.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "support/FunctionsTestSupport.h"

namespace {

using fntest::FunctionsTest;

// Gives the accessor test a function address to pass. The property is not read there, so the
// untouched result does not matter.
RValue* NoGetter(QVObjectBase*, QVObjectBase*, RValue* result, int32_t, RValue**) { return result; }

TEST_F(FunctionsTest, ANewMemberNameGetsOneIdThatLaterStructsReuse) {
  QVObjectBase* first = NewStruct();
  QVObjectBase* second = NewStruct();
  ASSERT_NE(QVObjectBase::AddInt(first, "width", 1), nullptr);
  const int32_t id = Variable_GetId("width");
  // Ids start at 100000 and follow the position in the name table, so the newest name has the last
  // one: with 5 names in the table the id would be 100004.
  EXPECT_EQ(id, 100000 + g_InstanceVariableNames.count - 1);
  EXPECT_STREQ(Variable_GetName(id), "width");
  const int32_t namesBefore = g_InstanceVariableNames.count;
  ASSERT_NE(QVObjectBase::AddInt(second, "width", 2), nullptr);
  // The same count before and after shows that the second struct found the existing name and did
  // not add another.
  EXPECT_EQ(g_InstanceVariableNames.count, namesBefore);
  EXPECT_NE(second->m_members->Find(id), nullptr);
  EXPECT_EQ(second->m_members->Find(id)->val, 2.0);
}

TEST_F(FunctionsTest, EachSetterStoresItsKindPayloadAndFlags) {
  QVObjectBase* obj = NewStruct();
  QVObjectBase* other = NewStruct();
  // Just the address of this variable is used, as a pointer value that can be recognised when read
  // back.
  int marker = 0;
  const RValue number = objtest::Number(2.5);
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing, and the objects and values they
    // need come in as parameters whether a case uses them or not.
    RValue* (*set)(QVObjectBase* obj, QVObjectBase* other, void* ptr, const RValue* value);
    uint32_t kind;
    uint32_t flags;
    double real;  // checked for number-like kinds
  } cases[] = {
      {"int", [](QVObjectBase* o, QVObjectBase*, void*, const RValue*) { return QVObjectBase::AddInt(o, "m", 3); },
       VALUE_REAL, 0, 3.0},
      {"int by id",
       [](QVObjectBase* o, QVObjectBase*, void*, const RValue*) {
         return QVObjectBase::AddIntById(o, ResolveMemberId("m"), 3, 7);
       },
       VALUE_REAL, 7, 3.0},
      {"bool", [](QVObjectBase* o, QVObjectBase*, void*, const RValue*) { return QVObjectBase::AddBool(o, "m", true); },
       VALUE_BOOL, 0, 1.0},
      {"real", [](QVObjectBase* o, QVObjectBase*, void*, const RValue*) { return QVObjectBase::AddReal(o, "m", -0.5); },
       VALUE_REAL, 0, -0.5},
      {"null", [](QVObjectBase* o, QVObjectBase*, void*, const RValue*) { return QVObjectBase::AddNull(o, "m", 5); },
       VALUE_NULL, 5, 0.0},
      {"object",
       [](QVObjectBase* o, QVObjectBase* x, void*, const RValue*) { return QVObjectBase::AddObject(o, "m", x, 6); },
       VALUE_OBJECT, 6, 0.0},
      {"ptr", [](QVObjectBase* o, QVObjectBase*, void* p, const RValue*) { return QVObjectBase::AddPtr(o, "m", p); },
       VALUE_PTR, 0, 0.0},
      {"rvalue",
       [](QVObjectBase* o, QVObjectBase*, void*, const RValue* v) { return QVObjectBase::AddRValue(o, "m", v, 4); },
       VALUE_REAL, 4, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one object and one member name, so each setter after the first overwrites a
    // value of another kind or with other flags. Anything left over from the case before would
    // show in the checks below.
    RValue* slot = c.set(obj, other, &marker, &number);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot, QVObjectBase::FindMember(obj, "m"));
    EXPECT_EQ(GetRValueKind(slot), c.kind);
    EXPECT_EQ(slot->flags, c.flags);
    if (c.kind == VALUE_REAL || c.kind == VALUE_BOOL) {
      EXPECT_EQ(slot->val, c.real);
    }
    if (c.kind == VALUE_OBJECT) {
      EXPECT_EQ(slot->pObj, other);
    }
    if (c.kind == VALUE_PTR) {
      EXPECT_EQ(slot->ptr, &marker);
    }
    if (c.kind == VALUE_NULL) {
      // The case before this one stored -0.5, whose bits are not zero, so a setter that changed
      // just the kind would leave them behind.
      EXPECT_EQ(slot->v64, 0);
    }
  }
  // The value needs more than 32 bits, so a setter that narrowed it would lose it entirely.
  RValue* big = QVObjectBase::AddInt64(obj, "m", int64_t(1) << 40);
  EXPECT_EQ(GetRValueKind(big), VALUE_INT64);
  EXPECT_EQ(big->v64, int64_t(1) << 40);
  // Puts 0x1000001 in the upper 32 bits and 9 in the lower 32; the two checks below take the
  // halves apart again to show that neither was changed.
  RValue* ref = QVObjectBase::AddReference(obj, "m", (int64_t(0x1000001) << 32) | 9);
  EXPECT_EQ(GetRValueKind(ref), VALUE_REF);
  EXPECT_EQ(ref->v64 >> 32, 0x1000001);
  EXPECT_EQ(ref->v64 & 0xFFFFFFFF, 9);
}

TEST_F(FunctionsTest, StringSettersCopyTheTextAndReleaseTheOldString) {
  QVObjectBase* obj = NewStruct();
  RValue* slot = QVObjectBase::AddString(obj, "name", "first");
  ASSERT_NE(slot, nullptr);
  RefCountedString* old = slot->pRefString;
  RValue keep = objtest::Undefined();
  // This holder also keeps the first string alive. Without it, overwriting the member would drop
  // the last reference, and reading old->refCount afterwards would touch freed memory.
  AssignRValue(&keep, slot);  // a second holder of the first string
  EXPECT_EQ(old->refCount.load(), 2);
  char text[] = "second";
  slot = QVObjectBase::AddStringById(obj, Variable_GetId("name"), text);
  text[0] = 'X';  // the member holds its own copy
  // Down from 2 to 1: the member gave up its reference, and keep still has the other.
  EXPECT_EQ(old->refCount.load(), 1);
  EXPECT_STREQ(RValueStringText(slot), "second");
  FreeRValue(&keep);

  // A value copy counts one more holder.
  RValue shared = objtest::String("shared");
  RValue* copy = QVObjectBase::AddRValueById(obj, Variable_GetId("name"), &shared);
  EXPECT_EQ(copy->pRefString, shared.pRefString);
  // One reference belongs to the local value and one to the member, and both point at the same
  // string.
  EXPECT_EQ(shared.pRefString->refCount.load(), 2);
  FreeRValue(&shared);
}

TEST_F(FunctionsTest, SettersOnAnObjectThatIsNotExtensibleChangeNothing) {
  QVObjectBase* obj = NewStruct();
  // Clears this one bit and leaves the object's other flags as they were.
  obj->m_flags &= ~OBJFLAG_EXTENSIBLE;
  RValue value = objtest::Number(1);
  EXPECT_EQ(QVObjectBase::AddInt(obj, "a", 1), nullptr);
  // The name's id is resolved before the call, so the refusal comes from the object and not from
  // an unknown name.
  EXPECT_EQ(QVObjectBase::AddIntById(obj, ResolveMemberId("a"), 1, 7), nullptr);
  EXPECT_EQ(QVObjectBase::AddBool(obj, "a", true), nullptr);
  EXPECT_EQ(QVObjectBase::AddReal(obj, "a", 1), nullptr);
  EXPECT_EQ(QVObjectBase::AddInt64(obj, "a", 1), nullptr);
  EXPECT_EQ(QVObjectBase::AddString(obj, "a", "x"), nullptr);
  EXPECT_EQ(QVObjectBase::AddPtr(obj, "a", obj), nullptr);
  EXPECT_EQ(QVObjectBase::AddRValue(obj, "a", &value, 7), nullptr);
  EXPECT_EQ(QVObjectBase::AddNull(obj, "a", 7), nullptr);
  EXPECT_EQ(QVObjectBase::AddReference(obj, "a", 1), nullptr);
  EXPECT_EQ(QVObjectBase::AddObject(obj, "a", obj, 0), nullptr);
  // Null answers alone would not rule out a slot that was added and then not returned, so the
  // member count is checked too.
  EXPECT_EQ(MemberCount(obj), 0);
  // Accessors are added whatever the flag says.
  ASSERT_NE(AddAccessor(obj, "a", &NoGetter, nullptr), nullptr);
  EXPECT_EQ(MemberCount(obj), 1);
}

TEST_F(FunctionsTest, FindersNeverAddNamesAndSkipUnsetMembers) {
  QVObjectBase* obj = NewStruct();
  const int32_t namesBefore = g_InstanceVariableNames.count;
  EXPECT_FALSE(QVObjectBase::HasMember(obj, "never_seen"));
  EXPECT_EQ(QVObjectBase::FindMember(obj, "never_seen"), nullptr);
  EXPECT_EQ(g_InstanceVariableNames.count, namesBefore);
  // An unknown name gives -1, which also shows that the two lookups above did not register it.
  EXPECT_EQ(Variable_GetId("never_seen"), -1);

  // Makes the slot without giving it a value, which leaves the member in place but unset.
  RValue* made = QVObjectBase::FindOrAllocMember(obj, "pending");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->kind, VALUE_UNSET);
  // The two finders differ on an unset slot: HasMember says no, while FindMember still returns it.
  // A caller of FindMember therefore has to look at the kind itself.
  EXPECT_FALSE(QVObjectBase::HasMember(obj, "pending"));
  EXPECT_EQ(QVObjectBase::FindMember(obj, "pending"), made);
  // Null counts as a set value, so HasMember changes its answer even though there is no payload.
  QVObjectBase::AddNull(obj, "pending", 0);
  EXPECT_TRUE(QVObjectBase::HasMember(obj, "pending"));
  // The name has an id by now, so this covers a known name on an object that lacks the member.
  EXPECT_FALSE(QVObjectBase::HasMember(NewStruct(), "pending"));
}

TEST_F(FunctionsTest, AnAccessorMemberReadsThroughItsGetter) {
  QVObjectBase* obj = NewStruct();
  // Answers 42 when self has a member map and -1 otherwise. The object has one since the accessor
  // itself was added to it, so 42 shows that self arrived.
  auto getter = [](QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) -> RValue* {
    *result = objtest::Number(self->m_members != nullptr ? 42 : -1);
    return result;
  };
  RValue* slot = AddAccessor(obj, "answer", getter, nullptr);
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(IsPropertyAccessorValue(slot));
  // The slot does not hold the getter itself; it refers to an object of its own that carries the
  // accessor.
  EXPECT_STREQ(slot->pObj->m_class, "Property");
  RValue out = objtest::Undefined();
  GetAccessorProperty(&out, slot, obj, ARRAY_INDEX_NONE);
  EXPECT_EQ(out.val, 42.0);

  // Writing through it without a setter is refused.
  fntest::Errors errors;
  RValue value = objtest::Number(1);
  SetAccessorProperty(slot, &value, obj, ARRAY_INDEX_NONE);
  EXPECT_EQ(errors.Last(), "Unable to set property");
  // Without a self the read reports an error and leaves out alone, so it still holds the 42 from
  // the first read.
  GetAccessorProperty(&out, slot, nullptr, ARRAY_INDEX_NONE);
  EXPECT_EQ(errors.Last(), "Dynamically bound property called with NULL self");
  EXPECT_EQ(out.val, 42.0);
}

}  // namespace
