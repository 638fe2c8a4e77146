// The property protocol of the language layer.
#include "Files/ScriptObject/MethodCall.h"
#include "support/KRL_TestSupport.h"

namespace krltest {
namespace {

// Each test builds small objects, drives the JS_ property routines on them and then looks at the
// stored member itself, so both the answer and the effect are checked. The numeric answers differ
// by routine: a define gives 1 when accepted, while JS_ToPropertyDescriptor gives 0 on success.
class PropertyTest : public LanguageTest {
 protected:
  // Looks at the object alone and leaves the prototype chain out, which lets a test tell an own
  // member from an inherited one. A deleted member can still have a slot here, with kind
  // VALUE_UNSET, so a non-null result does not prove that the property exists.
  static RValue* Own(QVObjectBase* object, const char* name) { return QVObjectBase::FindMember(object, name); }
  // Takes the value by copy and replaces the whole flags word, so attributes already on the
  // argument are not merged in.
  static RValue WithFlags(RValue v, uint32_t flags) {
    v.flags = flags;
    return v;
  }
};

// Getter and setter handlers that note their self and the value they got.
QVObjectBase* g_SeenSelf = nullptr;
double g_SeenValue = 0;
// Counts calls of both handlers and is never cleared by them, so a test that checks it has to set
// it to 0 first.
int g_Calls = 0;
// Fills in all three fields, since the caller's result may still hold an older value. The fixed
// 7.0 is what tests look for to know that the getter ran.
void Getter(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
  g_SeenSelf = reinterpret_cast<QVObjectBase*>(self);
  ++g_Calls;
  result->val = 7.0;
  result->flags = 0;
  result->kind = VALUE_REAL;
}
void Setter(RValue*, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  // The object arrives typed as a CInstance pointer; casting it back lets a test compare it with
  // the object it used.
  g_SeenSelf = reinterpret_cast<QVObjectBase*>(self);
  ++g_Calls;
  // Records -1 when the argument count is not exactly one, so a wrong call cannot pass for a
  // stored value.
  g_SeenValue = argc == 1 ? args[0].val : -1;
}

TEST_F(PropertyTest, DefiningMembers) {
  QVObjectBase* object = NewLanguageStruct();
  RValue value = WithFlags(Number(1), ERV_Default);
  EXPECT_EQ(JS_DefineOwnProperty(object, "a", &value, false), 1u);
  ASSERT_NE(Own(object, "a"), nullptr);
  EXPECT_EQ(Own(object, "a")->val, 1.0);
  // The low three bits carry the writable, enumerable and configurable attributes; the mask keeps
  // other flag bits out of the comparison.
  EXPECT_EQ(Own(object, "a")->flags & 7u, ERV_Default);

  // A member holding undefined counts as absent: refused once the object is
  // no longer extensible, the member left as it was.
  RValue undefined = WithFlags(Undefined(), ERV_Default);
  EXPECT_EQ(JS_DefineOwnProperty(object, "u", &undefined, false), 1u);
  object->m_flags &= ~OBJFLAG_EXTENSIBLE;
  EXPECT_EQ(JS_DefineOwnProperty(object, "u", &value, false), 0u);
  // The last argument only changes how a refusal is reported: 2 when it is true, 0 when it is
  // false.
  EXPECT_EQ(JS_DefineOwnProperty(object, "u", &value, true), 2u);
  EXPECT_EQ(Own(object, "u")->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(JS_DefineOwnProperty(object, "brand_new", &value, false), 0u);
  // Existing members may still change.
  RValue two = WithFlags(Number(2), ERV_Default);
  EXPECT_EQ(JS_DefineOwnProperty(object, "a", &two, false), 1u);
  EXPECT_EQ(Own(object, "a")->val, 2.0);
  EXPECT_EQ(g_ContextStack.count, 0) << "the routine pops what it pushed on every path";
}

TEST_F(PropertyTest, FixedMembersRefuseChanges) {
  QVObjectBase* object = NewLanguageStruct();
  RValue fixed = WithFlags(Number(5), ERV_Enumerable);  // neither configurable nor writable
  ASSERT_EQ(JS_DefineOwnProperty(object, "k", &fixed, false), 1u);
  // The rows run in order against the same member "k", so each relies on the one before having
  // left 5 in place. Repeating the same value and flags is accepted, while a new value or an added
  // attribute is refused. The last row carries no value, only flags, and is accepted with the 5
  // kept.
  struct Case {
    const char* what;
    RValue descriptor;
    uint32_t answer;
  } cases[] = {
      {"same value and flags", WithFlags(Number(5), ERV_Enumerable), 1},
      {"other value", WithFlags(Number(6), ERV_Enumerable), 0},
      {"made writable", WithFlags(Number(5), ERV_Enumerable | ERV_Writable), 0},
      {"made configurable", WithFlags(Number(5), ERV_Enumerable | ERV_Configurable), 0},
      {"attributes only", WithFlags(Unset(), ERV_Default), 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JS_DefineOwnProperty(object, "k", &c.descriptor, false), c.answer);
    EXPECT_EQ(Own(object, "k")->val, 5.0);
  }
  // Data to accessor needs a configurable member.
  RValue pair;
  JS_MakeNativeAccessorPair(&pair, Getter, nullptr);
  EXPECT_EQ(JS_DefineOwnProperty(object, "k", &pair, false), 0u);
  // Configurable only, so the member starts out neither writable nor enumerable. After the change
  // to an accessor the writable bit from the pair's ERV_Default shows up, but the enumerable one
  // does not.
  RValue loose = WithFlags(Number(1), ERV_Configurable);
  ASSERT_EQ(JS_DefineOwnProperty(object, "c", &loose, false), 1u);
  pair.flags = ERV_Default;
  EXPECT_EQ(JS_DefineOwnProperty(object, "c", &pair, false), 1u);
  EXPECT_TRUE(JS_IsAccessorPair(Own(object, "c")));
  EXPECT_EQ(Own(object, "c")->flags & 7u, ERV_Configurable | ERV_Writable)
      << "enumerable is dropped where the member lacked it";
}

TEST_F(PropertyTest, DeletingMembers) {
  QVObjectBase* prototype = NewLanguageStruct();
  QVObjectBase* object = NewLanguageStruct();
  SetPrototype(object, prototype);
  RValue inherited = WithFlags(Number(1), ERV_Default);
  RValue own = WithFlags(Number(2), ERV_Default);
  JS_DefineOwnProperty(prototype, "v", &inherited, false);
  JS_DefineOwnProperty(object, "v", &own, false);
  RValue found;
  JS_GetProperty(object, &found, "v");
  EXPECT_EQ(found.val, 2.0);

  RValue answer;
  JS_DeleteProperty(object, &answer, "v", false);
  EXPECT_EQ(answer.kind, static_cast<uint32_t>(VALUE_BOOL));
  EXPECT_EQ(answer.val, 1.0);
  // Deleting keeps the slot and marks it unset. Lookups must treat such a slot as absent,
  // otherwise the prototype's 1 below would stay hidden.
  EXPECT_EQ(Own(object, "v")->kind, static_cast<uint32_t>(VALUE_UNSET));
  JS_GetProperty(object, &found, "v");
  EXPECT_EQ(found.val, 1.0) << "the prototype answers once the own member is gone";

  RValue fixed = WithFlags(String("stays"), ERV_Enumerable);
  JS_DefineOwnProperty(object, "f", &fixed, false);
  // Drops the test's own hold on the string. The member must have its own, because the text is
  // read again after the refused deletes.
  FreeRValue(&fixed);
  JS_DeleteProperty(object, &answer, "f", false);
  EXPECT_EQ(answer.val, 0.0);
  EXPECT_EQ(errors_.Count(), 0u);
  // Strict mode does not change the answer, which is 0 both times; it adds the error message.
  JS_DeleteProperty(object, &answer, "f", true);
  EXPECT_EQ(answer.val, 0.0);
  EXPECT_EQ(errors_.Last(), "Trying to delete a non-configurable variable in a strict mode script.");
  EXPECT_EQ(Text(*Own(object, "f")), "stays");

  // The count is taken before the call because deleting an unknown name answers 1, as if it had
  // worked, and only the table size shows that no name was registered.
  const int32_t names = g_InstanceVariableNames.count;
  JS_DeleteProperty(object, &answer, "never_seen_name", false);
  EXPECT_EQ(answer.val, 1.0);
  EXPECT_EQ(g_InstanceVariableNames.count, names) << "delete never adds a name";
}

TEST_F(PropertyTest, GetOwnPropertyAddsUnknownNames) {
  QVObjectBase* object = NewLanguageStruct();
  QVObjectBase::AddReal(object, "x", 1);
  EXPECT_EQ(FindMemberId("fresh_name"), -1);
  RValue found;
  // Unlike a delete, this lookup registers a name it has not met. The id goes from -1 to 100000 or
  // above even though the object gains no value.
  JS_GetOwnProperty(object, &found, "fresh_name");
  EXPECT_EQ(found.kind, static_cast<uint32_t>(VALUE_UNSET));
  EXPECT_GE(FindMemberId("fresh_name"), 100000);
}

TEST_F(PropertyTest, Accessors) {
  QVObjectBase* object = NewLanguageStruct();
  RValue getterOnly;
  // The getter argument is null, so the pair has only its setter half.
  JS_MakeNativeAccessorPair(&getterOnly, nullptr, Setter);
  getterOnly.flags = ERV_Default;
  JS_DefineOwnProperty(object, "noGetter", &getterOnly, false);
  // Starts as 3 so that the undefined checked below must have been written by JS_Get.
  RValue read = Number(3);
  JS_Get(object, &read, "noGetter");
  EXPECT_EQ(read.kind, static_cast<uint32_t>(VALUE_UNDEFINED)) << "a getter-less accessor reads undefined";

  RValue both;
  JS_MakeNativeAccessorPair(&both, Getter, Setter);
  both.flags = ERV_Default;
  JS_DefineOwnProperty(object, "both", &both, false);
  // One read and one write follow, which gives the count of 2 checked below.
  g_Calls = 0;
  JS_Get(object, &read, "both");
  EXPECT_EQ(read.val, 7.0);
  EXPECT_EQ(g_SeenSelf, object);
  RValue stored = Number(11);
  JS_Put(object, &stored, "both", false);
  EXPECT_EQ(g_SeenValue, 11.0);
  EXPECT_EQ(g_Calls, 2);
  EXPECT_TRUE(JS_IsAccessorPair(Own(object, "both"))) << "a setter call keeps the accessor";

  // Writing to a setter-less accessor is ignored: the property stays.
  RValue readOnly;
  JS_MakeNativeAccessorPair(&readOnly, Getter, nullptr);
  readOnly.flags = ERV_Default;
  JS_DefineOwnProperty(object, "readOnly", &readOnly, false);
  // Goes straight to the setter call first and then through JS_Put, so both routes meet the
  // missing setter. The getter still answering 7 afterwards shows that neither replaced the pair
  // with 11.
  JS_CallSetter(object, &stored, Own(object, "readOnly"));
  JS_Put(object, &stored, "readOnly", false);
  EXPECT_FALSE(JS_CanPut(object, "readOnly"));
  ASSERT_TRUE(JS_IsAccessorPair(Own(object, "readOnly")));
  JS_Get(object, &read, "readOnly");
  EXPECT_EQ(read.val, 7.0);

  // An accessor inherited from the prototype runs with the inheriting object.
  QVObjectBase* child = NewLanguageStruct();
  SetPrototype(child, object);
  // "both" is found on the parent, yet self must be the object the read began on, not the one that
  // holds the accessor.
  JS_Get(child, &read, "both");
  EXPECT_EQ(g_SeenSelf, child);
}

TEST_F(PropertyTest, PutAndCanPut) {
  QVObjectBase* prototype = NewLanguageStruct();
  QVObjectBase* object = NewLanguageStruct();
  SetPrototype(object, prototype);
  RValue fixed = WithFlags(Number(1), ERV_Enumerable);
  JS_DefineOwnProperty(prototype, "inheritedFixed", &fixed, false);
  RValue open = WithFlags(Number(1), ERV_Default);
  JS_DefineOwnProperty(prototype, "inheritedOpen", &open, false);
  JS_DefineOwnProperty(object, "ownFixed", &fixed, false);

  // The rows cover both places a name can be found, plus a name found nowhere. A non-writable
  // member blocks the put even when it is only inherited, while an unknown name is allowed because
  // the object is still extensible.
  struct Case {
    const char* name;
    bool canPut;
  } cases[] = {{"inheritedFixed", false}, {"inheritedOpen", true}, {"ownFixed", false}, {"nowhere", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JS_CanPut(object, c.name), c.canPut);
    RValue value = Number(9);
    JS_Put(object, &value, c.name, false);
    RValue* slot = Own(object, c.name);
    if (c.canPut) {
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->val, 9.0);
      EXPECT_EQ(slot->flags & 7u, ERV_Default);
    } else {
      // A refused put leaves either no own slot, as for "inheritedFixed", or the old 1, as for
      // "ownFixed".
      EXPECT_TRUE(slot == nullptr || slot->val == 1.0);
    }
  }
  RValue* inherited = Own(prototype, "inheritedOpen");
  EXPECT_EQ(inherited->val, 1.0) << "a put defines an own member and leaves the prototype's";
  // With the flag cleared, a name that exists neither here nor on the prototype can no longer be
  // put, although "nowhere" could be above.
  object->m_flags &= ~OBJFLAG_EXTENSIBLE;
  EXPECT_FALSE(JS_CanPut(object, "another"));
}

TEST_F(PropertyTest, ArgumentsObjects) {
  // Made with a length of 2 but used with three arguments below, so the "length" of 3 must come
  // from the number passed.
  FunctionObject* function = CreateFunctionObject(Getter, 2);
  RValue args[3] = {Number(10), String("second"), Number(30)};
  RValue arguments;
  JS_CreateArgumentsObject(&arguments, function, 3, args);
  ASSERT_EQ(arguments.kind, static_cast<uint32_t>(VALUE_OBJECT));
  QVObjectBase* object = arguments.pObj;
  struct Case {
    const char* name;
    uint32_t kind;
    double number;
  } cases[] = {{"0", VALUE_REAL, 10}, {"2", VALUE_REAL, 30}, {"5", VALUE_UNSET, 0}, {"length", VALUE_REAL, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each row so that a value left from the row before cannot satisfy the check.
    RValue read = Unset();
    JS_Get(object, &read, c.name);
    EXPECT_EQ(read.kind, c.kind);
    if (c.kind == VALUE_REAL) {
      EXPECT_EQ(read.val, c.number);
    }
  }
  RValue read = Unset();
  JS_Get(object, &read, "1");
  EXPECT_EQ(Text(read), "second");
  // The string read has to be released before the variable is used for the next read.
  FreeRValue(&read);
  JS_Get(object, &read, "callee");
  EXPECT_EQ(read.pObj, function);
  EXPECT_EQ(Own(object, "callee")->flags & 7u, ERV_BuiltinMember);
  EXPECT_EQ(Own(object, "length")->flags & 7u, ERV_BuiltinMember);

  // Elements by name and by key.
  // Keys of non-array objects name members.
  RValue key = String("length");
  RValue element = Unset();
  EXPECT_TRUE(JS_ElementGet(&arguments, &key, &element));
  EXPECT_EQ(element.val, 3.0);
  FreeRValue(&key);
  key = String("no_such_member");
  // A missing member makes the call itself answer false. On an array, a key outside the elements
  // answers true and yields undefined.
  EXPECT_FALSE(JS_ElementGet(&arguments, &key, &element));
  FreeRValue(&key);
  RValue replacement = Number(99);
  JS_ElementPutByName(object, &replacement, "0");
  JS_Get(object, &read, "0");
  EXPECT_EQ(read.val, 99.0);
  RValue answer;
  JS_DeleteProperty(object, &answer, "0", false);
  EXPECT_EQ(answer.val, 1.0);
  JS_Get(object, &read, "0");
  // A deleted element within the count reads as undefined, while "5", past the count, read as
  // unset above.
  EXPECT_EQ(read.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  JS_DeleteProperty(object, &answer, "7", false);
  EXPECT_EQ(answer.val, 0.0) << "past the element count";
  FreeRValue(&args[1]);
}

TEST_F(PropertyTest, ArrayObjects) {
  // An array here is an object of class "Array" whose member with id 1 is a second object, the
  // store. The elements are the store's members 0, 1 and 2, holding 0, 10 and 20.
  QVObjectBase* array = NewLanguageStruct();
  array->m_class = "Array";
  QVObjectBase* store = QVObjectBase::Alloc(3, VALUE_UNDEFINED, OBJECT_KIND_STRUCT);
  QVObjectBase::AddObjectById(array, 1, store, 0);
  for (int32_t i = 0; i < 3; ++i) QVObjectBase::AddRealById(store, i, 10.0 * i);
  RValue value = Struct(array);
  EXPECT_TRUE(JS_IsArrayObject(&value));
  RValue plain = Struct(NewLanguageStruct());
  EXPECT_FALSE(JS_IsArrayObject(&plain));

  RValue length;
  JS_ArrayLengthGet(array, &length);
  EXPECT_EQ(length.val, 3.0);
  struct Case {
    RValue key;
    uint32_t kind;
    // Reading cuts a fractional key down, so 2.7 reaches element 2 and gives 20. The keys 3, one
    // past the end, -1 and undefined all yield undefined, and the call still answers true.
    double number;
  } reads[] = {{Number(2.7), VALUE_REAL, 20},
               {Number(3), VALUE_UNDEFINED, 0},
               {Number(-1), VALUE_UNDEFINED, 0},
               {Undefined(), VALUE_UNDEFINED, 0}};
  for (Case& c : reads) {
    RValue out = Unset();
    EXPECT_TRUE(JS_ElementGet(&value, &c.key, &out));
    EXPECT_EQ(out.kind, c.kind);
    if (c.kind == VALUE_REAL) {
      EXPECT_EQ(out.val, c.number);
    }
  }
  RValue key = Number(1);
  RValue stored = Number(5);
  EXPECT_TRUE(JS_ElementPut(&value, &key, &stored));
  RValue out = Unset();
  JS_ElementGet(&value, &key, &out);
  EXPECT_EQ(out.val, 5.0);
  // Writing is stricter than reading: 1.5 is refused here, whereas 2.7 was accepted as a read key.
  RValue fraction = Number(1.5);
  EXPECT_FALSE(JS_ElementPut(&value, &fraction, &stored)) << "only whole, non-negative numbers are elements";

  // Going from length 3 to 1 cuts elements 1 and 2. The slot for 2 stays in the store's table but
  // is unset, and deleting "2" afterwards answers 0 because it lies past the new length.
  RValue shorter = Number(1);
  JS_ArrayLengthSet(array, &shorter);
  JS_ArrayLengthGet(array, &length);
  EXPECT_EQ(length.val, 1.0);
  EXPECT_EQ(store->m_members->Find(2)->kind, static_cast<uint32_t>(VALUE_UNSET)) << "cut elements are released";
  RValue answer;
  JS_DeleteProperty(array, &answer, "2", false);
  EXPECT_EQ(answer.val, 0.0);
}

TEST_F(PropertyTest, Descriptors) {
  QVObjectBase* source = NewLanguageStruct();
  QVObjectBase::AddReal(source, "value", 4);
  QVObjectBase::AddBool(source, "writable", true);
  QVObjectBase::AddBool(source, "enumerable", false);
  QVObjectBase::AddBool(source, "configurable", true);
  RValue descriptor = Struct(source);
  RValue property;
  EXPECT_EQ(JS_ToPropertyDescriptor(&property, &descriptor), 0);
  EXPECT_EQ(property.val, 4.0);
  // Attributes travel in the flags of the resulting value. "enumerable" was given as false, so its
  // bit stays clear.
  EXPECT_EQ(property.flags, ERV_Writable | ERV_Configurable);

  // Converts back again; each attribute must return as a boolean member, including the one that is
  // false.
  RValue back;
  JS_FromPropertyDescriptor(&back, &property);
  ASSERT_EQ(back.kind, static_cast<uint32_t>(VALUE_OBJECT));
  struct Case {
    const char* name;
    uint32_t kind;
    double number;
  } cases[] = {{"value", VALUE_REAL, 4},
               {"writable", VALUE_BOOL, 1},
               {"enumerable", VALUE_BOOL, 0},
               {"configurable", VALUE_BOOL, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RValue* member = Own(back.pObj, c.name);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(member->kind, c.kind);
    EXPECT_EQ(member->val, c.number);
  }

  // Accessor descriptors: get/set must be callable and never mix with data.
  QVObjectBase* accessor = NewLanguageStruct();
  QVObjectBase::AddObject(accessor, "get", CreateFunctionObject(Getter, 0), ERV_Default);
  descriptor = Struct(accessor);
  EXPECT_EQ(JS_ToPropertyDescriptor(&property, &descriptor), 0);
  EXPECT_TRUE(JS_IsAccessorPair(&property));
  JS_FromPropertyDescriptor(&back, &property);
  // The missing half is written out as a member holding undefined, so Own finds a slot rather than
  // null.
  EXPECT_EQ(Own(back.pObj, "set")->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(Own(back.pObj, "get")->kind, static_cast<uint32_t>(VALUE_OBJECT));

  // The descriptor still refers to this object, so adding "value" beside "get" turns the same
  // descriptor into a forbidden mix and the answer into 1.
  QVObjectBase::AddReal(accessor, "value", 1);
  EXPECT_EQ(JS_ToPropertyDescriptor(&property, &descriptor), 1);
  QVObjectBase* bad = NewLanguageStruct();
  // A number is not callable, so it is refused as a setter.
  QVObjectBase::AddReal(bad, "set", 3);
  descriptor = Struct(bad);
  EXPECT_EQ(JS_ToPropertyDescriptor(&property, &descriptor), 1);
  RValue number = Number(1);
  EXPECT_EQ(JS_ToPropertyDescriptor(&property, &number), 1);
  RValue unset = Unset();
  JS_FromPropertyDescriptor(&back, &unset);
  EXPECT_EQ(back.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(PropertyTest, HasInstanceWalksThePrototypeChain) {
  FunctionObject* function = CreateFunctionObject(Getter, 0);
  QVObjectBase* prototype = NewLanguageStruct();
  QVObjectBase* child = NewLanguageStruct();
  QVObjectBase* grandChild = NewLanguageStruct();
  SetPrototype(child, prototype);
  SetPrototype(grandChild, child);
  // The chain is grandChild, child, prototype, so a match takes two steps up.
  RValue value = Struct(grandChild);
  EXPECT_EQ(JS_HasInstance(function, &value), 2) << "no prototype member yet";
  // JS_HasInstance takes the prototype to look for from the function's member with id 0. Until
  // that member is set the answer is 2, which is distinct from the 0 for no match.
  QVObjectBase::AddObjectById(function, 0, prototype, ERV_BuiltinMember);
  EXPECT_EQ(JS_HasInstance(function, &value), 1);
  value = Struct(prototype);
  EXPECT_EQ(JS_HasInstance(function, &value), 0) << "the chain starts above the object";
  value = Number(1);
  EXPECT_EQ(JS_HasInstance(function, &value), 0);
}

TEST_F(PropertyTest, SharedPrototypesAndFunctionObjects) {
  QVObjectBase* prototype = GetStructPrototype();
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(GetStructPrototype(), prototype);
  EXPECT_EQ(prototype->m_kind, static_cast<uint32_t>(OBJECT_KIND_NATIVE_PROTOTYPE));
  EXPECT_STREQ(prototype->m_class, "struct");
  // The struct prototype ends the chain, so a walk upwards from any plain struct stops here.
  EXPECT_EQ(prototype->m_prototype, nullptr);
  EXPECT_GE(FindMemberId("length"), 0);
  RValue* toString = Own(prototype, "toString");
  ASSERT_NE(toString, nullptr);
  EXPECT_EQ(toString->flags & 7u, ERV_BuiltinMember);
  EXPECT_TRUE(JS_IsCallable(toString));
  // The prototype is shared through a global, and being rooted keeps it alive when no object
  // refers to it.
  EXPECT_TRUE(GC_IsRooted(prototype));

  FunctionObject* function = CreateFunctionObject(Getter, 3);
  EXPECT_STREQ(function->m_class, "Function");
  EXPECT_EQ(function->m_prototype, GetMethodPrototype());
  EXPECT_EQ(Own(function, "length")->val, 3.0);
  // The whole flags word is compared, not just the low three bits: a function's length is neither
  // writable, enumerable nor configurable.
  EXPECT_EQ(Own(function, "length")->flags, 0u);
  EXPECT_NE(function->m_hasInstance, nullptr);

  QVObjectBase* made = NewLanguageStruct();
  EXPECT_EQ(made->m_prototype, prototype);
  EXPECT_STREQ(made->m_class, "struct");
  EXPECT_NE(made->m_flags & OBJFLAG_EXTENSIBLE, 0u);
  // Objects carry their property routines as function pointers, and a new struct must start with
  // the ordinary one.
  EXPECT_EQ(made->m_getOwnProperty, &JS_GetOwnProperty);
}

TEST_F(PropertyTest, SharedPrototypesAreRemadeAfterTheObjectLayerGoes) {
  QVObjectBase* structs = GetStructPrototype();
  QVObjectBase* methods = GetMethodPrototype();
  ASSERT_NE(structs, nullptr);
  ASSERT_NE(methods, nullptr);
  // Everything dies, the globals still point at the dead records.
  GC_DestroyRootSet();
  objtest::ResetObjectLayer();
  GC_CreateRootSet();
  // Points the global at the old record on purpose, so GetMethodPrototype has to notice that it is
  // dead; testing for null would not be enough.
  g_pFunctionPrototype = methods;
  QVObjectBase* newStructs = GetStructPrototype();
  QVObjectBase* newMethods = GetMethodPrototype();
  ASSERT_NE(newStructs, nullptr);
  ASSERT_NE(newMethods, nullptr);
  EXPECT_STREQ(newStructs->m_class, "struct");
  EXPECT_STREQ(newMethods->m_class, "[[Method]]");
  // The new pointers are compared with each other and not with the old ones, since an allocator
  // may hand out the same address again.
  EXPECT_NE(newStructs, newMethods);
  EXPECT_TRUE(GC_IsRooted(newStructs));
  // A second call must return the remade prototype instead of making another.
  EXPECT_EQ(GetStructPrototype(), newStructs);
}

}  // namespace
}  // namespace krltest
