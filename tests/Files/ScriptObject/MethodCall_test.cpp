// Native calls of function objects: script, builtin and native entries,
// missing arguments, locals and arguments objects, the bound self and the
// status answers.
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/ObjectMembers.h"
#include "Files/ScriptObject/SlotPool.h"
#include "support/ObjectTestSupport.h"
#include "support/VMTest.h"

namespace {

// What the probe builtin saw of the running script.
struct Seen {
  int calls = 0;
  QVObjectBase* self = nullptr;
  QVObjectBase* other = nullptr;
  QVObjectBase* locals = nullptr;
  // Kept as a value taken while the call runs, because a locals object that is not kept is freed
  // once the call ends and seen_.locals is then just an address.
  const char* localsClass = nullptr;  // read during the call
  uint32_t localsCapacity = 0;
  QVObjectBase* localsScope = nullptr;
  QVObjectBase* arguments = nullptr;
  std::vector<RValue> args;  // raw copies
};

// Walks the global object table and compares addresses without reading through obj, so a test may
// pass the pointer of an object that has been freed since.
bool InTable(const void* obj) {
  for (int32_t i = 0; i < g_GCObjectTable.capacity; ++i)
    if (g_GCObjectTable.objects[i] == obj) return true;
  return false;
}

// Each test calls a function object whose script calls the probe builtin; the probe copies the
// running context into seen_, and the test compares that with what it passed in. A test that makes
// several calls assigns a fresh Seen before a call when it needs numbers from that call alone.
class CallMethodTest : public vmtest::VMTest {
 protected:
  void SetUp() override {
    objtest::ResetObjectLayer();
    VMTest::SetUp();
    Variable_InitNameTables(0, 8);
    GC_CreateRootSet();
    // With a slot count of 0 a call makes no locals object. Tests that want one set the count
    // themselves, and TearDown puts it back to 0 so it does not leak into the next test.
    g_LocalVariableSlotCount = 0;
    g_ExceptionPending = false;
    probe_ = AddBuiltin([this](VMExecContext* ctx, int32_t, RValue*, RValue* result) {
      seen_.calls += 1;
      seen_.self = reinterpret_cast<QVObjectBase*>(ctx->self);
      seen_.other = reinterpret_cast<QVObjectBase*>(ctx->other);
      seen_.locals = ctx->locals;
      // ctx->locals is null when the call made no locals object, so the three fields read from it
      // keep their defaults in that case.
      if (ctx->locals != nullptr) {
        seen_.localsClass = ctx->locals->m_class;
        seen_.localsCapacity = ctx->locals->m_slotCapacity;
        seen_.localsScope = ctx->locals->m_prototype;
      }
      seen_.arguments = static_cast<QVObjectBase*>(ctx->extra);
      // The count comes from the running call and not from the caller, so filled-in values are
      // included: one value passed to a function of length 3 gives a vector of three.
      seen_.args.assign(VM_RunningArguments(ctx), VM_RunningArguments(ctx) + VM_RunningArgumentCount(ctx));
      *result = vmtest::Real(99);
    });
  }
  void TearDown() override {
    g_LocalVariableSlotCount = 0;
    g_ExceptionPending = false;
    GC_DestroyRootSet();
    VMTest::TearDown();
    objtest::ResetObjectLayer();
    Variable_FreeNameTables();
  }

  // A function object running a script that calls the probe and returns its result.
  FunctionObject* ScriptFunction(int32_t declared, uint32_t codeFlags = 0) {
    // The script calls the probe with no arguments of its own and returns what it answered, so 99
    // in a test's result shows that the script ran to its end and its return value was passed
    // back.
    int32_t id = Script("call.i " + std::to_string(probe_) + " 0\nret.v", declared);
    CScript* script = ScriptRecord(id);
    // The flags are written straight into the script's code record, so they must be set before the
    // function is called.
    script->code->codeFlags = static_cast<int32_t>(codeFlags);
    auto* fn = new FunctionObject();
    fn->m_script = script;
    // A function made with 0 gets no "length" member at all rather than one holding 0. Tests rely
    // on this to add the member later, or to let a prototype supply it.
    if (declared > 0) QVObjectBase::AddInt(fn, "length", declared);
    return fn;
  }
  static QVObjectBase* NewStruct() { return QVObjectBase::Alloc(2, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT); }

  int32_t probe_ = -1;
  Seen seen_;
};

TEST_F(CallMethodTest, MissingArgumentsAreFilledUpToTheDeclaredLength) {
  FunctionObject* fn = ScriptFunction(3);
  // The array really has just one element, so the two missing values cannot be written behind it;
  // the call needs room of its own for the filled list.
  RValue given[1] = {vmtest::Real(7)};
  RValue result = vmtest::Undefined();
  EXPECT_EQ(CallMethod(nullptr, nullptr, &result, fn, 1, given), 0);
  EXPECT_EQ(result.val, 99.0);
  // One given value plus two undefined ones make up the declared 3.
  ASSERT_EQ(seen_.args.size(), 3u);
  EXPECT_EQ(seen_.args[0].val, 7.0);
  EXPECT_EQ(seen_.args[1].kind, VALUE_UNDEFINED);
  EXPECT_EQ(seen_.args[2].kind, VALUE_UNDEFINED);
  EXPECT_EQ(given[0].val, 7.0);  // the caller's array is left as it was

  // More arguments than declared pass through as given.
  RValue many[4] = {vmtest::Real(1), vmtest::Real(2), vmtest::Real(3), vmtest::Real(4)};
  EXPECT_EQ(CallMethod(nullptr, nullptr, &result, fn, 4, many), 0);
  // Four given against three declared: the length is a minimum for the count, and nothing is cut
  // off.
  EXPECT_EQ(seen_.args.size(), 4u);
}

// The id of "length" is kept between calls only while the name map is
// unchanged: new tables or a new id for the name are seen at the next call.
TEST_F(CallMethodTest, TheDeclaredLengthFollowsTheIdTheNameHasNow) {
  FunctionObject* fn = ScriptFunction(0);
  // The member is added by hand under the id the name has at this moment; the steps below change
  // that id while the member stays where it is.
  QVObjectBase::AddInt(fn, "length", 3);
  const int32_t first = FindMemberId("length");
  RValue given[1] = {vmtest::Real(7)};
  RValue result = vmtest::Undefined();
  auto argumentsSeen = [&] {
    // Clearing the record first means that the size returned belongs to this call, and would be 0
    // if the probe had not run.
    seen_ = Seen{};
    EXPECT_EQ(CallMethod(nullptr, nullptr, &result, fn, 1, given), 0);
    return seen_.args.size();
  };
  EXPECT_EQ(argumentsSeen(), 3u);
  // Repeating the call with nothing changed in between covers the path that uses the id kept by
  // the first call.
  EXPECT_EQ(argumentsSeen(), 3u);

  // New tables: "length" now has another id, under which fn has nothing.
  Variable_FreeNameTables();
  Variable_InitNameTables(0, 8);
  // Two other names take their ids first, which moves "length" away from its former id. With equal
  // ids the counts below would prove nothing, hence the assertion on second and first.
  ResolveMemberId("taken_first");
  ResolveMemberId("taken_second");
  const int32_t second = ResolveMemberId("length");
  ASSERT_NE(second, first);
  // The value 3 still sits in fn under the first id, but a lookup by the second id finds nothing,
  // so the single given argument goes through unfilled.
  EXPECT_EQ(argumentsSeen(), 1u);
  // From here fn holds two entries, 3 under the first id and 2 under the second, and the count
  // seen tells which id the call used.
  QVObjectBase::AddInt(fn, "length", 2);
  EXPECT_EQ(argumentsSeen(), 2u);

  // The same map giving the name back its first id.
  Variable_MapName("length", first);
  // No member was touched since the last call; the step from 2 to 3 comes from the name mapping
  // alone.
  EXPECT_EQ(argumentsSeen(), 3u);
}

// The declared length is kept between calls: every change of the member, of
// the member maps along the prototype chain or of the chain itself is seen
// at the next call.
TEST_F(CallMethodTest, TheDeclaredLengthSeesEveryChangeOfTheMemberOrTheChain) {
  // Resolved once so that the helpers below can reach a slot through the member map by id, without
  // going through the setters under test elsewhere.
  const int32_t length = ResolveMemberId("length");
  struct Chain {
    FunctionObject* fn;
    QVObjectBase* a;  // fn's prototype
    QVObjectBase* b;  // a's prototype
  };
  // Looks in the object's own map and not along the prototypes, and gives null when the object has
  // no map yet. The changes below write through the returned slot, which alters a value while the
  // map stays the same.
  auto own = [&](QVObjectBase* o) { return o->m_members != nullptr ? o->m_members->Find(length) : nullptr; };
  // The slot has to be looked up before Delete, since the map no longer leads to it afterwards,
  // and it is then released by hand. The member must exist when this is called.
  auto remove = [&](QVObjectBase* o) {
    RValue* slot = own(o);
    o->m_members->Delete(length);
    ReleaseValueSlot(slot);
  };
  struct Case {
    const char* what;
    int32_t fn, a, b;  // the lengths at first, 0 for none
    // Runs between the two pairs of calls and gets the chain built for this case. Some changes
    // call the function themselves, so that a length is looked up in a state halfway through the
    // change.
    std::function<void(Chain&)> change;
    // As one argument is given, 1 means that no usable length was found; a larger number is the
    // length that was used.
    size_t before, after;  // the arguments the script sees, one given
  };
  const Case cases[] = {
      {"own value rewritten", 3, 0, 0, [&](Chain& c) { *own(c.fn) = vmtest::Real(2); }, 3, 2},
      {"own value no number", 3, 0, 0, [&](Chain& c) { *own(c.fn) = vmtest::Undefined(); }, 3, 1},
      {"own removed, inherited seen", 3, 2, 0, [&](Chain& c) { remove(c.fn); }, 3, 2},
      {"own unset, inherited seen", 3, 2, 0, [&](Chain& c) { *own(c.fn) = vmtest::Unset(); }, 3, 2},
      {"an unset own one set again", 0, 2, 0,
       [&](Chain& c) {
         *c.fn->FindOrAllocSlot(length) = vmtest::Unset();
         // This call runs while fn has a slot for "length" that is unset, so the lookup has to go
         // on to the prototype's 2. The write of 4 that follows goes into that same slot and
         // changes neither a map nor the chain, yet must win at the next call.
         seen_ = Seen{};
         RValue result = vmtest::Undefined();
         RValue one = vmtest::Real(1);
         CallMethod(nullptr, nullptr, &result, c.fn, 1, &one);
         *own(c.fn) = vmtest::Real(4);
       },
       2, 4},
      {"own one added over an inherited one", 0, 2, 0, [&](Chain& c) { QVObjectBase::AddInt(c.fn, "length", 5); }, 2,
       5},
      {"prototype gains one", 0, 0, 0, [&](Chain& c) { QVObjectBase::AddInt(c.a, "length", 4); }, 1, 4},
      {"its prototype gains one", 0, 0, 0, [&](Chain& c) { QVObjectBase::AddInt(c.b, "length", 5); }, 1, 5},
      {"inherited value rewritten", 0, 0, 3, [&](Chain& c) { *own(c.b) = vmtest::Real(6); }, 3, 6},
      {"prototype replaced", 0, 2, 0,
       [&](Chain& c) {
         // The old prototype keeps its length of 2. The new one has 6, so the answer changes
         // through the link of fn and not through a member.
         QVObjectBase* other = NewStruct();
         QVObjectBase::AddInt(other, "length", 6);
         SetPrototype(c.fn, other);
       },
       2, 6},
      {"chain cut", 0, 0, 3, [&](Chain& c) { SetPrototype(c.a, nullptr); }, 3, 1},
      {"chain extended", 0, 0, 0,
       [&](Chain& c) {
         // The new object becomes the fourth in the chain, after fn, a and b. The change happens
         // at the far end, while fn itself and its direct prototype stay untouched.
         QVObjectBase* further = NewStruct();
         QVObjectBase::AddInt(further, "length", 3);
         SetPrototype(c.b, further);
       },
       1, 3},
      {"past the levels kept", 0, 0, 0,
       [&](Chain& c) {
         // Builds a chain of five objects, fn, a, b, third and fourth, with the length on the last
         // one.
         QVObjectBase* third = NewStruct();
         QVObjectBase* fourth = NewStruct();
         SetPrototype(c.b, third);
         SetPrototype(third, fourth);
         QVObjectBase::AddInt(fourth, "length", 2);
         // The call with 2 in place comes first, so that the rewrite to 5 happens after a lookup
         // has already reached the far end. A length remembered from this call without watching
         // the fourth object would still give 2.
         seen_ = Seen{};
         RValue result = vmtest::Undefined();
         RValue one = vmtest::Real(1);
         CallMethod(nullptr, nullptr, &result, c.fn, 1, &one);
         EXPECT_EQ(seen_.args.size(), 2u);
         *own(fourth) = vmtest::Real(5);
       },
       1, 5},
      {"member map replaced", 3, 0, 0,
       [&](Chain& c) {
         // The source carries the same name with 2. After the copy fn must answer 2 and not the 3
         // it was built with, although the function and its prototypes are the same objects as
         // before.
         QVObjectBase* source = NewStruct();
         QVObjectBase::AddInt(source, "length", 2);
         c.fn->CopyMembersFrom(source, false);
       },
       3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets new objects, so that a length kept for an earlier case cannot help or disturb
    // this one.
    Chain chain{ScriptFunction(0), NewStruct(), NewStruct()};
    if (c.fn > 0) QVObjectBase::AddInt(chain.fn, "length", c.fn);
    SetPrototype(chain.fn, chain.a);
    SetPrototype(chain.a, chain.b);
    // Ends the chain at b explicitly, so a case with three zeros finds no length anywhere and sees
    // just the one given argument.
    SetPrototype(chain.b, nullptr);
    if (c.a > 0) QVObjectBase::AddInt(chain.a, "length", c.a);
    if (c.b > 0) QVObjectBase::AddInt(chain.b, "length", c.b);
    RValue one = vmtest::Real(1);
    RValue result = vmtest::Undefined();
    auto argumentsSeen = [&] {
      seen_ = Seen{};
      EXPECT_EQ(CallMethod(nullptr, nullptr, &result, chain.fn, 1, &one), 0);
      return seen_.args.size();
    };
    EXPECT_EQ(argumentsSeen(), c.before);
    // The second call of each pair meets whatever the first one kept, so both the fresh lookup and
    // the repeated one are checked, before the change and again after it.
    EXPECT_EQ(argumentsSeen(), c.before);
    c.change(chain);
    EXPECT_EQ(argumentsSeen(), c.after);
    EXPECT_EQ(argumentsSeen(), c.after);
  }
}

TEST_F(CallMethodTest, LocalsObjectsFollowTheGamesSlotCountAndTheCodeFlags) {
  QVObjectBase* scope = NewStruct();
  struct Case {
    const char* what;
    // Serves both as the switch for making a locals object and as the slot capacity expected of
    // it.
    uint32_t slots;
    uint32_t codeFlags;
    bool made;
    // Either of the two code flags is enough to keep the locals object after the call; with
    // neither it is freed.
    bool kept;
  } cases[] = {
      {"no slots: no locals, scope not linked", 0, 0, false, false},
      {"slots: fresh locals freed after the call", 4, 0, true, false},
      {"kept by closures", 4, CODE_FLAG_KEEP_LOCALS, true, true},
      {"kept with an arguments object", 4, CODE_FLAG_ARGUMENTS_OBJECT, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_LocalVariableSlotCount = c.slots;
    FunctionObject* fn = ScriptFunction(0, c.codeFlags);
    // The function gets a scope in all four cases, but without slots there is no locals object
    // that could be linked to it.
    fn->m_scope = objtest::Struct(scope);
    // Without the reset the first case could not be told from a stale record, and calls would add
    // up over the cases.
    seen_ = Seen{};
    RValue result = vmtest::Undefined();
    EXPECT_EQ(CallMethod(nullptr, nullptr, &result, fn, 0, nullptr), 0);
    ASSERT_EQ(seen_.calls, 1);
    EXPECT_EQ(seen_.locals != nullptr, c.made);
    if (seen_.locals != nullptr) {
      EXPECT_STREQ(seen_.localsClass, "Locals");
      EXPECT_EQ(seen_.localsCapacity, c.slots);
      // The scope is attached as the prototype of the locals object, which is where the probe
      // reads it from.
      EXPECT_EQ(seen_.localsScope, scope);
      // Freed locals go back to the free list (their table slot is given back).
      EXPECT_EQ(InTable(seen_.locals), c.kept);
    }
  }
}

// An accessor pair whose halves are script functions: reading and writing the
// property run them in the interpreter with self = other = the object, a
// fresh locals object linked to the function's scope and released after the
// call, and the written value as the setter's one argument.
TEST_F(CallMethodTest, AccessorsBackedByScriptFunctionsRunWithTheObject) {
  // A count above 0 is needed here, or the accessor calls would make no locals object to check.
  g_LocalVariableSlotCount = 4;
  QVObjectBase* scope = NewStruct();
  // Getter and setter run the same kind of script and both return 99. They are told apart by the
  // number of arguments seen: none for a read, one for a write.
  FunctionObject* getter = ScriptFunction(0);
  FunctionObject* setter = ScriptFunction(0);
  getter->m_scope = objtest::Struct(scope);
  RValue holder = vmtest::Undefined();
  JS_NewStruct(&holder);
  ASSERT_EQ(GetRValueKind(&holder), VALUE_OBJECT);
  QVObjectBase* object = holder.pObj;
  RValue pair = vmtest::Undefined();
  JS_MakeAccessorPair(&pair, getter, setter);
  pair.flags = ERV_Default;
  ASSERT_EQ(JS_DefineOwnProperty(object, "hp", &pair, false), 1u);

  RValue read = vmtest::Undefined();
  JS_Get(object, &read, "hp");
  EXPECT_EQ(GetRValueKind(&read), VALUE_REAL);
  EXPECT_EQ(read.val, 99.0) << "the getter script's return value";
  ASSERT_EQ(seen_.calls, 1);
  EXPECT_EQ(seen_.self, object);
  EXPECT_EQ(seen_.other, object);
  EXPECT_TRUE(seen_.args.empty());
  ASSERT_NE(seen_.locals, nullptr);
  EXPECT_STREQ(seen_.localsClass, "Locals");
  EXPECT_EQ(seen_.localsScope, scope);
  EXPECT_FALSE(InTable(seen_.locals)) << "the getter's locals are freed after the call";

  // Cleared so that the count of 1 below stands for the setter alone, and a getter run during the
  // write would show up as a second call.
  seen_ = Seen{};
  RValue written = vmtest::Real(5);
  JS_Put(object, &written, "hp", false);
  ASSERT_EQ(seen_.calls, 1);
  EXPECT_EQ(seen_.self, object);
  EXPECT_EQ(seen_.other, object);
  ASSERT_EQ(seen_.args.size(), 1u);
  EXPECT_EQ(seen_.args[0].val, 5.0);
  EXPECT_TRUE(JS_IsAccessorPair(QVObjectBase::FindMember(object, "hp"))) << "the setter keeps the accessor";
  EXPECT_FALSE(InTable(seen_.locals));
}

TEST_F(CallMethodTest, TheArgumentsObjectHoldsCopiesOfTheArguments) {
  FunctionObject* fn = ScriptFunction(3, CODE_FLAG_ARGUMENTS_OBJECT);
  RValue given[2] = {vmtest::Real(5), vmtest::Undefined()};
  // A string is used as the second value because its counted pointer shows later whether the text
  // was shared or duplicated.
  SetRValueString(&given[1], "two");
  RValue result = vmtest::Undefined();
  EXPECT_EQ(CallMethod(nullptr, nullptr, &result, fn, 2, given), 0);
  // The object is examined after the call has returned, through the bare pointer the probe noted,
  // so this test also depends on the arguments object outliving the call.
  QVObjectBase* arguments = seen_.arguments;
  ASSERT_NE(arguments, nullptr);
  EXPECT_STREQ(arguments->m_class, "Arguments");
  RValue* length = QVObjectBase::FindMember(arguments, "length");
  ASSERT_NE(length, nullptr);
  // Two values were given and three are declared, so the object reports 3 and not 2.
  EXPECT_EQ(length->val, 3.0);  // the filled count
  EXPECT_EQ(length->flags, ERV_BuiltinMember);
  // The arguments object does not hold the values directly: its member with id 1 refers to a
  // second object, whose members are keyed by argument index from 0.
  RValue* store = arguments->m_members->Find(1);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(GetRValueKind(store), VALUE_OBJECT);
  QVObjectBase* elements = store->pObj;
  // Compared with "at least", since the store may reserve more room than the three arguments need.
  EXPECT_GE(elements->m_slotCapacity, 3u);
  ASSERT_NE(elements->m_members->Find(0), nullptr);
  EXPECT_EQ(elements->m_members->Find(0)->val, 5.0);
  EXPECT_EQ(elements->m_members->Find(0)->flags, ERV_Default);
  EXPECT_STREQ(RValueStringText(elements->m_members->Find(1)), "two");
  EXPECT_EQ(elements->m_members->Find(1)->pRefString, given[1].pRefString);  // a counted copy
  RValue* callee = QVObjectBase::FindMember(arguments, "callee");
  ASSERT_NE(callee, nullptr);
  EXPECT_EQ(callee->pObj, fn);
  EXPECT_EQ(callee->flags, ERV_BuiltinMember);
  // The test still holds its own reference to the string and has to give it back; the arguments
  // object has a separate one.
  FreeRValue(&given[1]);
  // Whatever the call put on the context stack must be gone again when it returns.
  EXPECT_EQ(g_ContextStack.count, 0);
}

TEST_F(CallMethodTest, BoundMethodsRunWithTheBoundStructAndTheCallerAsOther) {
  QVObjectBase* caller = NewStruct();
  QVObjectBase* callerOther = NewStruct();
  QVObjectBase* bound = NewStruct();
  FunctionObject* unboundFn = ScriptFunction(0);
  FunctionObject* boundFn = ScriptFunction(0);
  // Setting m_boundSelf is the one difference between the two functions, so differing results
  // below come from the binding.
  boundFn->m_boundSelf = objtest::Struct(bound);
  struct Case {
    const char* what;
    FunctionObject* fn;
    QVObjectBase* self;
    // For the bound function the caller moves from self to other, and callerOther is not passed
    // on. The unbound one gets both exactly as the caller had them.
    QVObjectBase* other;
  } cases[] = {
      {"unbound", unboundFn, caller, callerOther},
      {"bound", boundFn, bound, caller},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen_ = Seen{};
    RValue method = objtest::Struct(c.fn);
    RValue result = vmtest::Undefined();
    EXPECT_EQ(CallBoundMethod(caller, callerOther, &result, &method, 0, nullptr), 0);
    EXPECT_EQ(seen_.self, c.self);
    EXPECT_EQ(seen_.other, c.other);
  }
  // Values that are no method call nothing and answer 1.
  seen_ = Seen{};
  // A number, a struct that is not a function, and undefined: the struct matters most, because it
  // is an object value just like a function object is.
  RValue notMethods[] = {vmtest::Real(3), objtest::Struct(caller), vmtest::Undefined()};
  for (RValue& v : notMethods) {
    // Starts at -1 so that a write to the result would be noticed; a refused call has to leave it
    // as it was.
    RValue result = vmtest::Real(-1);
    EXPECT_EQ(CallBoundMethod(caller, nullptr, &result, &v, 0, nullptr), 1);
    EXPECT_EQ(result.val, -1.0);
  }
  EXPECT_EQ(seen_.calls, 0);
}

// Filled by the two plain entry functions below. They are handed over as bare function pointers
// and cannot capture the fixture, so the record is a global that the tests reset before a call.
struct EntryRecord {
  int calls = 0;
  QVObjectBase* contextTop = nullptr;
  QVObjectBase* self = nullptr;
  int32_t argc = -1;
  double second = 0;
  bool throwNow = false;
  bool popTooMuch = false;
};
EntryRecord g_Entry;

void BuiltinEntry(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  g_Entry.calls += 1;
  // Taken before the optional pops further down, which would otherwise remove the very entry being
  // recorded.
  g_Entry.contextTop = GetContextStackTop();
  g_Entry.self = reinterpret_cast<QVObjectBase*>(self);
  g_Entry.argc = argc;
  // The arguments arrive here as one array of values. With the test's i * 10 filling, args[1] is
  // 10, which shows that the list is passed in order and with the right stride.
  g_Entry.second = argc > 1 ? args[1].val : 0;
  if (g_Entry.throwNow) g_ExceptionPending = true;
  // Takes entries off the stack that this function did not push. The test then expects a count of
  // 0, so the call must restore the depth it started with and not simply pop once.
  if (g_Entry.popTooMuch) {
    PopContextStack();
    PopContextStack();
  }
  *result = vmtest::Real(1);
}

// Differs from the builtin form in its parameter order and in getting an array of pointers to the
// values, which is why the second argument is read with an arrow here. It also returns the result
// pointer.
RValue* NativeEntry(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  g_Entry.calls += 1;
  g_Entry.contextTop = GetContextStackTop();
  g_Entry.self = self;
  g_Entry.argc = argc;
  g_Entry.second = argc > 1 ? args[1]->val : 0;
  if (g_Entry.throwNow) g_ExceptionPending = true;
  *result = vmtest::Real(2);
  return result;
}

TEST_F(CallMethodTest, BuiltinAndNativeEntriesRunWithSelfOnTheContextStack) {
  QVObjectBase* self = NewStruct();
  auto* builtin = new FunctionObject();
  builtin->m_builtin = reinterpret_cast<void*>(&BuiltinEntry);
  auto* native = new FunctionObject();
  native->m_nativeMethod = reinterpret_cast<void*>(&NativeEntry);
  // Has neither a script nor an entry set. Calling it must answer 0 and leave the result at its
  // starting -5.
  auto* empty = new FunctionObject();
  struct Case {
    const char* what;
    FunctionObject* fn;
    bool throwNow;
    bool popTooMuch;
    int status;
    // Tells which entry ran: 1 is written by the builtin, 2 by the native one. A throwing entry
    // still writes its value, so the status is 2 while the result is filled in.
    double result;
    int calls;
  } cases[] = {
      {"builtin", builtin, false, false, 0, 1, 1},
      {"builtin throws", builtin, true, false, 2, 1, 1},
      {"builtin unbalances the stack", builtin, false, true, 0, 1, 1},
      {"native", native, false, false, 0, 2, 1},
      {"native throws", native, true, false, 2, 2, 1},
      {"no entry", empty, false, false, 0, -5, 0},
  };
  RValue args[12];
  for (int i = 0; i < 12; ++i) args[i] = vmtest::Real(i * 10);
  // Runs the cases with a short and a longer argument list; the native entry needs a list of
  // pointers built for either length.
  for (int32_t argc : {2, 12}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " argc " + std::to_string(argc));
      g_Entry = EntryRecord{};
      g_Entry.throwNow = c.throwNow;
      g_Entry.popTooMuch = c.popTooMuch;
      // The throwing cases leave the flag set, and with it set the next call would answer 2
      // without running its entry.
      g_ExceptionPending = false;
      RValue result = vmtest::Real(-5);
      EXPECT_EQ(CallMethod(self, nullptr, &result, c.fn, argc, args), c.status);
      EXPECT_EQ(result.val, c.result);
      EXPECT_EQ(g_Entry.calls, c.calls);
      EXPECT_EQ(g_ContextStack.count, 0);
      // For the function without an entry the record keeps its defaults, such as an argc of -1, so
      // these checks would fail there.
      if (c.calls > 0) {
        EXPECT_EQ(g_Entry.contextTop, self);
        EXPECT_EQ(g_Entry.self, self);
        EXPECT_EQ(g_Entry.argc, argc);
        EXPECT_EQ(g_Entry.second, 10.0);
      }
    }
  }
  g_ExceptionPending = false;
  RValue result = vmtest::Real(-5);
  // A null function is accepted and answers 0, the same as a function object that has nothing to
  // run.
  EXPECT_EQ(CallMethod(self, nullptr, &result, nullptr, 0, nullptr), 0);
}

TEST_F(CallMethodTest, AScriptExceptionLeftPendingAnswersTwo) {
  FunctionObject* fn = ScriptFunction(0);
  int32_t thrower = AddBuiltin([](VMExecContext*, int32_t, RValue*, RValue*) { g_ExceptionPending = true; });
  // Replaces the script that ScriptFunction attached, so the probe is not called here; the new
  // script calls the builtin that raises the flag.
  fn->m_script = ScriptRecord(Script("call.i " + std::to_string(thrower) + " 0\nret.v"));
  RValue result = vmtest::Undefined();
  // The call reports the pending exception but the flag is not cleared here; TearDown resets it.
  EXPECT_EQ(CallMethod(nullptr, nullptr, &result, fn, 0, nullptr), 2);
}

// While a thrown exception is on its way to its catch, a native walk that
// calls back once per item starts nothing more: the call answers 2 at once.
TEST_F(CallMethodTest, NothingStartsWhileAnExceptionIsPending) {
  auto* builtin = new FunctionObject();
  builtin->m_builtin = reinterpret_cast<void*>(&BuiltinEntry);
  auto* native = new FunctionObject();
  native->m_nativeMethod = reinterpret_cast<void*>(&NativeEntry);
  FunctionObject* script = ScriptFunction(0);
  // Counts into g_Entry like the two plain entries do, so one check of calls covers the three
  // kinds of function.
  int32_t counter = AddBuiltin([](VMExecContext*, int32_t, RValue*, RValue*) { g_Entry.calls += 1; });
  script->m_script = ScriptRecord(Script("call.i " + std::to_string(counter) + " 0\nret.v"));
  for (FunctionObject* fn : {builtin, native, script}) {
    g_Entry = EntryRecord{};
    // The flag is raised before the call and not by the callee, so a count of 0 shows that the
    // callee was not entered at all.
    g_ExceptionPending = true;
    RValue result = vmtest::Real(-5);
    EXPECT_EQ(CallMethod(nullptr, nullptr, &result, fn, 0, nullptr), 2);
    EXPECT_EQ(g_Entry.calls, 0);
    EXPECT_EQ(result.val, -5.0) << "the result is left alone";
  }
  g_ExceptionPending = false;
}

}  // namespace
