// The "@@" language builtins, `method` and `weak_ref_create`.
#include <cstring>

#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Function/Function_Core.h"
#include "Files/Function/Function_Method.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Class.h"
#include "Files/ScriptObject/KRL_Builtins.h"
#include "Files/ScriptObject/WeakRef.h"
#include "support/KRL_TestSupport.h"
#include "support/StateGuard.h"

namespace krltest {
namespace {

// Fixture that clears the function registry, the exception state and the global tables around each
// test, since the handlers under test read them directly.
class BuiltinsTest : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    Function_ResetRegistry();
  }
  void TearDown() override {
    Function_ResetRegistry();
    Exception_Reset();
    // Tests point these globals at their own objects and at arrays on their stack, so they are
    // cleared before the base teardown runs.
    GlobalObject = nullptr;
    ScriptTable = ScriptTableRecord{};
    LanguageTest::TearDown();
  }
  // Runs a handler the way the interpreter would, with an argument array and a result cell. The
  // handler works on copies in argv, so changes it makes to its arguments are not seen by the
  // caller. At most eight arguments fit.
  static RValue Call(TRoutine handler, std::initializer_list<RValue> args, CInstance* self = nullptr,
                     CInstance* other = nullptr) {
    RValue argv[8];
    int32_t n = 0;
    for (const RValue& a : args) argv[n++] = a;
    // Starts as undefined, so a handler that writes no result reads as undefined to the test.
    RValue result = Undefined();
    handler(&result, self, other, n, argv);
    return result;
  }
};

// A constructor body: notes its self, other and the permission counter.
QVObjectBase* g_CtorSelf = nullptr;
QVObjectBase* g_CtorOther = nullptr;
// The start values of the permission and the argument count are ones the tests do not expect, so a
// body that never ran is noticed.
int32_t g_CtorPermission = -99;
int32_t g_CtorArgc = -1;
double g_CtorArg = 0;
void ConstructorBody(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  g_CtorSelf = reinterpret_cast<QVObjectBase*>(self);
  g_CtorOther = reinterpret_cast<QVObjectBase*>(other);
  // Has to be noted inside the body, because the counter is put back once the construction ends.
  g_CtorPermission = g_ConstructorPermission;
  g_CtorArgc = argc;
  g_CtorArg = argc > 0 ? args[0].val : 0;
  // A text result that tells the callers apart: construction through F_NewKRLObject ignores it,
  // while F_New and a property getter hand it on.
  SetRValueString(result, "discarded");
}

// A builtin is identified by its position in the table, so the test fixes the order as well as the
// names and argument counts.
TEST_F(BuiltinsTest, RegisteredInTheirOrder) {
  KRL_RegisterLanguageBuiltins();
  const struct {
    const char* name;
    int32_t argc;
  } expected[] = {
      {"@@NewKRLObject@@", 0},
      {"@@NewKRLArray@@", 0},
      {"@@This@@", 0},
      {"@@Global@@", 0},
      {"@@try_hook@@", 2},
      {"@@try_unhook@@", 0},
      {"@@throw@@", 1},
      {"@@finish_catch@@", 0},
      {"@@finish_finally@@", 0},
      {"$PRINT", 1},
      {"$FAIL", 1},
      {"$ERROR", 1},
      {"ERROR", 1},
      {"testFailed", 1},
      {"@@typeof@@", 1},
      {"@@new@@", 1},
      {"@@delete@@", 1},
      {"exception_unhandled_handler", 1},
      {"@@instanceof@@", 2},
      {"@@Null@@", 0},
      {"@@NullObject@@", 0},
      {"@@Other@@", 0},
      {"@@GetInstance@@", 1},
      {"@@GlobalScope@@", 0},
      {"@@NewObject@@", 0},
      {"@@NewProperty@@", 0},
      {"@@CopyStatic@@", 1},
      {"@@SetStatic@@", 1},
  };
  // Must stop the test on a mismatch, because the loop below indexes 28 entries.
  ASSERT_EQ(g_BuiltinCount, 28);
  for (int32_t i = 0; i < 28; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(g_BuiltinTable[i].name, expected[i].name);
    EXPECT_EQ(g_BuiltinTable[i].argc, expected[i].argc);
    EXPECT_NE(g_BuiltinTable[i].handler, nullptr);
  }
  // The four failure names share one handler.
  for (int32_t i = 11; i <= 13; ++i) EXPECT_EQ(g_BuiltinTable[i].handler, g_BuiltinTable[10].handler);
  EXPECT_EQ(g_BuiltinTable[17].handler, &F_ExceptionUnhandledHandler);
}

TEST_F(BuiltinsTest, NewWithoutArgumentsIsAnEmptyStruct) {
  RValue made = Call(F_NewKRLObject, {});
  ASSERT_EQ(made.kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_STREQ(made.pObj->m_class, "struct");
  EXPECT_EQ(made.pObj->m_prototype, GetStructPrototype());
  EXPECT_EQ(made.pObj->m_members, nullptr);
}

// Runs the same constructor twice, first without the constructor flag and then with it and a bound
// self, to separate what is reported from what is done.
TEST_F(BuiltinsTest, NewRunsTheConstructor) {
  FunctionObject* constructor = CreateFunctionObject(ConstructorBody, 1);
  QVObjectBase* instancePrototype = NewLanguageStruct();
  // The new struct takes its prototype from here and not from the general struct prototype.
  constructor->m_instancePrototype = instancePrototype;
  QVObjectBase* caller = NewLanguageStruct();
  // An unusual start value tells the cases apart: the body must see 1, where a plain increment
  // would give -2, and afterwards -3 must be back, where a reset would leave 0.
  g_ConstructorPermission = -3;
  RValue made = Call(F_NewKRLObject, {Struct(constructor), Number(8)}, reinterpret_cast<CInstance*>(caller));
  ASSERT_EQ(made.kind, static_cast<uint32_t>(VALUE_OBJECT));
  // The missing flag is reported, yet the construction goes on, as the checks that follow show.
  EXPECT_EQ(errors_.Last(), "target function for 'new' must be a constructor");
  EXPECT_EQ(g_CtorSelf, made.pObj) << "constructs even without the constructor flag";
  EXPECT_EQ(g_CtorOther, caller);
  EXPECT_EQ(g_CtorPermission, 1);
  EXPECT_EQ(g_ConstructorPermission, -3) << "the counter is restored";
  // The first argument is the constructor itself and is not passed on, so two arguments reach the
  // body as one, the number 8.
  EXPECT_EQ(g_CtorArgc, 1);
  EXPECT_EQ(g_CtorArg, 8.0);
  EXPECT_EQ(made.pObj->m_prototype, instancePrototype);
  // Whatever is pushed on the context stack during the construction has to be popped again.
  EXPECT_EQ(g_ContextStack.count, 0);

  // With the flag: no report; a bound self becomes other.
  errors_.List().clear();
  constructor->m_flags |= OBJFLAG_CONSTRUCTOR;
  QVObjectBase* bound = NewLanguageStruct();
  // With a bound self the constructor sees that struct as other, although the same caller is
  // passed in.
  constructor->m_boundSelf = Struct(bound);
  made = Call(F_NewKRLObject, {Struct(constructor)}, reinterpret_cast<CInstance*>(caller));
  EXPECT_EQ(errors_.Count(), 0u);
  EXPECT_EQ(g_CtorOther, bound);
  // The counter is a global, so the -3 must not leak into later tests.
  g_ConstructorPermission = 0;
}

// Covers each way the first argument can fail to lead to a function. A failure is reported as an
// error, but the caller still gets the struct that was made before the check.
TEST_F(BuiltinsTest, NewRefusesWhatIsNoFunction) {
  struct Case {
    const char* what;
    RValue constructor;
    const char* error;
  } cases[] = {
      {"plain struct", Struct(NewLanguageStruct()), "Trying to construct something that isn't a function"},
      {"unknown script id", Number(100000 + 5), "Trying to construct something that isn't a function"},
      {"builtin id", Number(3), "Trying to construct something that isn't a function"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each row, so that a message from the row before cannot satisfy the check.
    errors_.List().clear();
    RValue made = Call(F_NewKRLObject, {c.constructor});
    EXPECT_EQ(errors_.Last(), c.error);
    EXPECT_EQ(made.kind, static_cast<uint32_t>(VALUE_OBJECT)) << "the result stays the new struct";
  }
  errors_.List().clear();
  Call(F_NewKRLObject, {Unset()});
  ASSERT_GE(errors_.Count(), 1u);
  // Only a part of the message is compared, because the reported text holds more than this phrase.
  EXPECT_NE(errors_.Last().find("Trying to find a constructor which does not exist"), std::string::npos)
      << errors_.Last();
}

// Script ids start at 100000, so 100000 is entry 0 of the table. The first construction adds a
// function under the script's name without its "krl_Script_" prefix to the global object, and
// later ones find it there.
TEST_F(BuiltinsTest, NewThroughAScriptIdMakesTheGlobalMember) {
  QVObjectBase* global = NewLanguageStruct();
  GlobalObject = global;
  CScript script;
  script.name = "krl_Script_Point";
  // The table is set up by hand with one entry, and both the array and the script are locals of
  // the test.
  CScript* items[1] = {&script};
  ScriptTable.items = items;
  ScriptTable.count = 1;
  ScriptTable.capacity = 1;
  RValue made = Call(F_NewKRLObject, {Number(100000)});
  ASSERT_EQ(made.kind, static_cast<uint32_t>(VALUE_OBJECT));
  RValue* member = QVObjectBase::FindMember(global, "Point");
  ASSERT_NE(member, nullptr);
  // Checked first, because the cast below is valid only for a function object.
  ASSERT_TRUE(JS_IsCallable(member));
  FunctionObject* first = static_cast<FunctionObject*>(member->pObj);
  EXPECT_EQ(first->m_script, &script);
  // The class name of the new struct is the shortened name as well, not the full script name.
  EXPECT_STREQ(made.pObj->m_class, "Point");
  Call(F_NewKRLObject, {Number(100000)});
  // The same pointer as before shows that no second function object replaced the member.
  EXPECT_EQ(QVObjectBase::FindMember(global, "Point")->pObj, first) << "the second construction finds the member";
  ScriptTable = ScriptTableRecord{};
}

// F_New differs from F_NewKRLObject: it calls the function's own construct entry, with the
// function itself as self, and returns what that entry returns.
TEST_F(BuiltinsTest, NewThroughAConstructEntry) {
  FunctionObject* function = CreateFunctionObject(ConstructorBody, 0);
  // CreateFunctionObject leaves this entry empty, as the first failing row below shows, so it has
  // to be set by hand.
  function->m_construct = reinterpret_cast<void*>(&ConstructorBody);
  RValue made = Call(F_New, {Struct(function), Number(4)});
  EXPECT_EQ(Text(made), "discarded");
  FreeRValue(&made);
  EXPECT_EQ(g_CtorSelf, function);
  // As with the other form, the callee is not counted among the arguments.
  EXPECT_EQ(g_CtorArgc, 1);
  struct Case {
    const char* what;
    RValue callee;
    const char* error;
  } cases[] = {
      {"no construct entry", Struct(CreateFunctionObject(ConstructorBody, 0)),
       "Trying to construct something that does not have a constructor"},
      {"plain struct", Struct(NewLanguageStruct()), "Trying to construct something that isn't a function"},
      {"number", Number(1), "Trying to construct something which isn't an object"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call(F_New, {c.callee});
    EXPECT_EQ(errors_.Last(), c.error);
  }
}

// The answer depends on the kind alone, except for objects, where a callable one gives "function".
// A struct value with a null pointer still counts as "object", and the numeric kinds share one
// name.
TEST_F(BuiltinsTest, TypeOf) {
  RValue text = String("s");
  struct Case {
    RValue value;
    const char* name;
  } cases[] = {
      {Number(1), "number"},
      {Int32(1), "number"},
      {OfKind(VALUE_INT64, 1), "number"},
      {OfKind(VALUE_REF, 1), "number"},
      {text, "string"},
      {Bool(false), "boolean"},
      {Undefined(), "undefined"},
      {Unset(), "undefined"},
      {Struct(CreateFunctionObject(ConstructorBody, 0)), "function"},
      {Struct(NewLanguageStruct()), "object"},
      {Struct(nullptr), "object"},
      {OfKind(VALUE_NULL), "object"},
      {OfKind(VALUE_ARRAY), "[[unknown]]"},
      {OfKind(VALUE_PTR), "[[unknown]]"},
      {OfKind(VALUE_VEC3), "[[unknown]]"},
      {OfKind(VALUE_ACCESSOR), "[[unknown]]"},
      {OfKind(VALUE_ITERATOR), "[[unknown]]"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RValue out = Call(F_TypeOf, {c.value});
    EXPECT_EQ(Text(out), c.name);
    // Each answer is a new string value that the test has to release.
    FreeRValue(&out);
  }
  FreeRValue(&text);
}

// Array literals take their items in order, while object literals take alternating names and
// values.
TEST_F(BuiltinsTest, Literals) {
  RValue empty = Call(F_NewKRLArray, {});
  ASSERT_EQ(empty.kind, static_cast<uint32_t>(VALUE_ARRAY));
  EXPECT_EQ(empty.pArray->length, 0);
  FreeRValue(&empty);
  RValue text = String("two");
  RValue array = Call(F_NewKRLArray, {Number(1), text, Number(3)});
  ASSERT_EQ(array.kind, static_cast<uint32_t>(VALUE_ARRAY));
  ASSERT_EQ(array.pArray->length, 3);
  EXPECT_EQ(array.pArray->items[0].val, 1.0);
  // The item holds its own reference to the text: the array is released below, and the same text
  // is used again for the object afterwards.
  EXPECT_EQ(Text(array.pArray->items[1]), "two");
  EXPECT_EQ(array.pArray->items[2].val, 3.0);
  FreeRValue(&array);

  RValue x = String("x");
  RValue y = String("y");
  // Read in pairs, x with 1 and y with "two".
  RValue object = Call(F_NewObject, {x, Number(1), y, text});
  ASSERT_EQ(object.kind, static_cast<uint32_t>(VALUE_OBJECT));
  RValue* member = QVObjectBase::FindMember(object.pObj, "x");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->val, 1.0);
  // Only the low three bits are compared, so other flag bits may be set without failing the test.
  EXPECT_EQ(member->flags & 7u, ERV_Default);
  EXPECT_EQ(Text(*QVObjectBase::FindMember(object.pObj, "y")), "two");
  EXPECT_EQ(g_ContextStack.count, 0);
  // An odd count: the last name reads undefined.
  RValue odd = Call(F_NewObject, {x});
  // The missing value must be taken as undefined and not read from beyond the arguments.
  EXPECT_EQ(QVObjectBase::FindMember(odd.pObj, "x")->kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  for (RValue* v : {&text, &x, &y}) FreeRValue(v);
}

// The test follows the prototype chain of the value and looks for the prototype stored in the
// function. Every outcome is a boolean, also when an error is reported.
TEST_F(BuiltinsTest, InstanceOf) {
  FunctionObject* function = CreateFunctionObject(ConstructorBody, 0);
  QVObjectBase* prototype = NewLanguageStruct();
  // The function keeps the prototype for its instances as a member under id 0. Without that member
  // the last row of the table ends in an error.
  QVObjectBase::AddObjectById(function, 0, prototype, ERV_BuiltinMember);
  QVObjectBase* value = NewLanguageStruct();
  SetPrototype(value, prototype);
  FunctionObject* withoutTest = CreateFunctionObject(ConstructorBody, 0);
  // Without this entry a function object cannot answer the question at all, which gives message
  // (1). An object that is no function gives message (2).
  withoutTest->m_hasInstance = nullptr;
  struct Case {
    const char* what;
    RValue f;
    RValue v;
    double result;
    const char* error;  // "" when none
  } cases[] = {
      {"instance", Struct(function), Struct(value), 1, ""},
      {"not an instance", Struct(function), Struct(NewLanguageStruct()), 0, ""},
      {"number lhs", Struct(function), Number(1), 0, ""},
      {"null struct rhs", Struct(nullptr), Struct(value), 0, ""},
      {"number rhs", Number(2), Struct(value), 0, "Trying to look for instances of something which isn't an object"},
      {"plain struct rhs", Struct(value), Struct(value), 0,
       "Trying to find instances of something which isn't a function (2)"},
      {"no test", Struct(withoutTest), Struct(value), 0,
       "Trying to find instances of something which isn't a function (1)"},
      {"no prototype member", Struct(CreateFunctionObject(ConstructorBody, 0)), Struct(value), 0,
       "Left-hand side of instanceof is not an object"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.List().clear();
    // The function comes first and the value second, the reverse of how the operator is written.
    RValue out = Call(F_InstanceOf, {c.f, c.v});
    EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_EQ(out.val, c.result);
    EXPECT_EQ(errors_.Last(), c.error);
  }
}

TEST_F(BuiltinsTest, DeleteReleasesTheArgument) {
  RValue argv[1] = {String("released")};
  RValue result = Number(5);
  // Called directly and not through Call, because the effect to check is on the argument cell
  // itself.
  F_Delete(&result, nullptr, nullptr, 1, argv);
  // Releasing the argument also marks it undefined, so a later release of the same cell finds no
  // string to let go.
  EXPECT_EQ(argv[0].kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  // The 5 it started with is overwritten.
  EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

// The handlers only pass on what they are given. A null object and a null are different results:
// both carry a null pointer, but the first keeps the object kind.
TEST_F(BuiltinsTest, SelfOtherAndNulls) {
  QVObjectBase* self = NewLanguageStruct();
  QVObjectBase* other = NewLanguageStruct();
  QVObjectBase* global = NewLanguageStruct();
  GlobalObject = global;
  auto* s = reinterpret_cast<CInstance*>(self);
  auto* o = reinterpret_cast<CInstance*>(other);
  struct Case {
    const char* what;
    TRoutine handler;
    uint32_t kind;
    QVObjectBase* object;
  } cases[] = {
      {"this", F_This, VALUE_OBJECT, self},       {"other", F_Other, VALUE_OBJECT, other},
      {"global", F_Global, VALUE_OBJECT, global}, {"null object", F_NullObject, VALUE_OBJECT, nullptr},
      {"null", F_Null, VALUE_NULL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The extra argument has no effect on any of these handlers.
    RValue out = Call(c.handler, {Number(1)}, s, o);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.pObj, c.object);
  }
  RValue first = Call(F_GetInstance, {Number(TARGET_SELF)}, s, o);
  EXPECT_EQ(first.pObj, self);
  // A target that means no instance gives a null object here, not undefined, so callers have to
  // check the pointer as well as the kind.
  first = Call(F_GetInstance, {Number(TARGET_NOONE)}, s, o);
  EXPECT_EQ(first.kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(first.pObj, nullptr);
}

// Failing hands its text to the error report, while printing sends it to the console only, so the
// two are checked in different places.
TEST_F(BuiltinsTest, FailuresReportTheirText) {
  RValue text = String("assertion broke");
  // One handler is enough, because the registration test proves that the other failure names lead
  // to the same one.
  for (TRoutine handler : {F_Fail}) {
    Call(handler, {text});
    EXPECT_EQ(errors_.Last(), "assertion broke");
  }
  test::ConsoleCapture capture;
  Call(F_Print, {text});
  EXPECT_NE(test::ConsoleCapture::Text().find("assertion broke"), std::string::npos);
  FreeRValue(&text);
}

// The setter is passed first and the getter second, but they are stored the other way round, the
// getter under id 0 and the setter under id 1. An argument that is not callable leaves its half
// out.
TEST_F(BuiltinsTest, AccessorPropertiesFromLiterals) {
  FunctionObject* getter = CreateFunctionObject(ConstructorBody, 0);
  RValue pair = Call(F_NewProperty, {Number(12345), Struct(getter)});
  ASSERT_TRUE(JS_IsAccessorPair(&pair));
  // Room for exactly the two halves.
  EXPECT_EQ(pair.pObj->m_slotCapacity, 2u);
  RValue* half = pair.pObj->m_members->Find(0);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->kind, static_cast<uint32_t>(VALUE_ACCESSOR));
  EXPECT_EQ(half->pObj, getter);
  EXPECT_EQ(pair.pObj->m_members->Find(1), nullptr) << "a number is no setter";
  QVObjectBase* object = NewLanguageStruct();
  // The flags of the pair become those of the property when it is defined on the object.
  pair.flags = ERV_Default;
  JS_DefineOwnProperty(object, "p", &pair, false);
  RValue read = Unset();
  // Reading the property runs the getter with the object as self, and the text returned by the
  // body arrives as the value read.
  JS_Get(object, &read, "p");
  EXPECT_EQ(Text(read), "discarded");
  EXPECT_EQ(g_CtorSelf, object);
  FreeRValue(&read);
}

TEST_F(BuiltinsTest, MethodValues) {
  // The fixture has just emptied the registry, so this function gets index 0, which is the number
  // passed to F_Method below.
  Function_Add("first", ConstructorBody, 0);
  QVObjectBase* target = NewLanguageStruct();
  RValue method = Call(F_Method, {Struct(target), Number(0)});
  ASSERT_TRUE(JS_IsCallable(&method));
  auto* function = static_cast<FunctionObject*>(method.pObj);
  // The method refers to the same native code as the registered function. Only the binding is new.
  EXPECT_EQ(function->m_builtin, reinterpret_cast<void*>(&ConstructorBody));
  EXPECT_EQ(function->m_boundSelf.kind, static_cast<uint32_t>(VALUE_OBJECT));
  EXPECT_EQ(function->m_boundSelf.pObj, target);
  EXPECT_EQ(function->m_prototype, GetMethodPrototype());

  // Rebinding a method keeps its code; undefined binds nothing.
  RValue unbound = Call(F_Method, {Undefined(), method});
  ASSERT_TRUE(JS_IsCallable(&unbound));
  auto* copy = static_cast<FunctionObject*>(unbound.pObj);
  // A new object is made for each binding, so the first method keeps its own bound self.
  EXPECT_NE(copy, function);
  EXPECT_EQ(copy->m_builtin, function->m_builtin);
  EXPECT_NE(copy->m_boundSelf.kind, static_cast<uint32_t>(VALUE_OBJECT));

  // A number as the first argument is looked up as an instance id. If none is found, the result is
  // undefined and no method is made.
  RValue missing = Call(F_Method, {Number(123456), Number(0)});
  EXPECT_EQ(errors_.Last(), "Unable to find instance for id 123456");
  EXPECT_EQ(missing.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  Call(F_Method, {Undefined(), Number(77)});
  EXPECT_EQ(errors_.Last(), "method: 77 is not a function");
}

// The prototype is made once and handed out again on each call. It is rooted because methods may
// come and go while nothing else refers to it.
TEST_F(BuiltinsTest, MethodPrototypeIsShared) {
  QVObjectBase* prototype = GetMethodPrototype();
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(GetMethodPrototype(), prototype);
  EXPECT_STREQ(prototype->m_class, "[[Method]]");
  EXPECT_EQ(prototype->m_kind, static_cast<uint32_t>(OBJECT_KIND_NATIVE_PROTOTYPE));
  EXPECT_NE(prototype->m_flags & OBJFLAG_EXTENSIBLE, 0u);
  EXPECT_TRUE(GC_IsRooted(prototype));
  RValue* toString = QVObjectBase::FindMember(prototype, "toString");
  ASSERT_NE(toString, nullptr);
  EXPECT_EQ(toString->flags, ERV_BuiltinMember);
  EXPECT_TRUE(JS_IsCallable(toString));
}

// The link is kept on both sides: the reference points to its target, and the target lists the
// references made to it.
TEST_F(BuiltinsTest, WeakReferences) {
  QVObjectBase* target = NewLanguageStruct();
  RValue ref = Call(F_WeakRefCreate, {Struct(target)});
  ASSERT_EQ(ref.kind, static_cast<uint32_t>(VALUE_OBJECT));
  ASSERT_EQ(ref.pObj->m_kind, static_cast<uint32_t>(OBJECT_KIND_WEAKREF));
  EXPECT_EQ(static_cast<WeakRef*>(ref.pObj)->m_target, target);
  ASSERT_EQ(target->m_weakRefCount, 1u);
  EXPECT_EQ(target->m_weakRefs[0], ref.pObj);

  // A wrong argument count is reported before any argument is looked at, and it has its own
  // message.
  Call(F_WeakRefCreate, {});
  EXPECT_EQ(errors_.Last(), "incorrect number of arguments to weak_ref_create");
  RValue text = String("no");
  RValue bad = Call(F_WeakRefCreate, {text});
  EXPECT_EQ(errors_.Last(), "invalid argument passed to weak_ref_create");
  EXPECT_EQ(bad.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  // A number is accepted only if it names an existing instance, so this unknown id fails like the
  // text above.
  Call(F_WeakRefCreate, {Number(100999)});
  EXPECT_EQ(errors_.Last(), "invalid argument passed to weak_ref_create");
  FreeRValue(&text);
}

// Each code object has one static struct. F_CopyStatic chains the one of the running code to that
// of the parent script, and F_SetStatic makes it the prototype of self. Both find the running code
// through the current frame, so the test switches frame.code to change scripts.
TEST_F(BuiltinsTest, StaticStructsChainToTheirParents) {
  CCode parentCode(1);
  parentCode.name = "krl_Script_Base";
  CCode childCode(2);
  childCode.name = "krl_Script_Derived";
  CScript parent;
  parent.name = "krl_Script_Base";
  parent.code = &parentCode;
  CScript* items[1] = {&parent};
  ScriptTable.items = items;
  ScriptTable.count = 1;
  ScriptTable.capacity = 1;
  VMExecContext ctx{};
  VMFrame frame{};
  // The frame is built by hand and needs the mark that frames carry.
  frame.mark = VM_FRAME_MARK;
  ctx.frame = &frame;
  test::StateGuard guard;
  // Points at a local context, so the old value must be back before the test returns.
  g_pCurrentExec = &ctx;

  // The parent has no static struct yet: nothing is chained.
  frame.code = &childCode;
  Call(F_CopyStatic, {Number(100000)});
  QVObjectBase* childStatics = childCode.staticStruct;
  ASSERT_NE(childStatics, nullptr);
  EXPECT_STREQ(childStatics->m_class, "krl_Script_Derived");
  // Kept to show that a parent without statics was not linked in at this point.
  QVObjectBase* before = childStatics->m_prototype;

  frame.code = &parentCode;
  // Called without a self: the static struct of the parent is still created, but there is no
  // object to give it to.
  Call(F_SetStatic, {});
  QVObjectBase* parentStatics = parentCode.staticStruct;
  ASSERT_NE(parentStatics, nullptr);
  EXPECT_EQ(parent.staticStruct, parentStatics) << "the script-table entry keeps the same struct";
  EXPECT_NE(before, parentStatics);

  frame.code = &childCode;
  Call(F_CopyStatic, {Number(100000)});
  // The child keeps the struct it already had. Only its prototype changes, once the parent has
  // statics to link to.
  EXPECT_EQ(childStatics->m_prototype, parentStatics);
  Call(F_CopyStatic, {Number(7)});  // outside the table: nothing changes
  EXPECT_EQ(childStatics->m_prototype, parentStatics);

  QVObjectBase* self = NewLanguageStruct();
  Call(F_SetStatic, {}, reinterpret_cast<CInstance*>(self));
  // Self gets the statics of the code in the frame, which is the child again by now.
  EXPECT_EQ(self->m_prototype, childStatics);

  // The script and its code are both locals, so the link between them is cut and the table emptied
  // before they go out of scope.
  parent.code = nullptr;
  ScriptTable = ScriptTableRecord{};
}

}  // namespace
}  // namespace krltest
