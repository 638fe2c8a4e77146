// call.i and call.v: builtin results in place of their arguments, calls by
// value, the self and other a called function value sees, the failures, and
// the calls native code makes of callable values.
#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_FrameInline.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/KRL_Convert.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Option/Option_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/LocalsPool.h"
#include "support/OpsTest.h"
#include "Files/Code/VM_FastForms.h"
#include "support/VMTest.h"
#include "support/CallHandlers.h"
#include "support/DebugTestSupport.h"
#include "support/InstanceWorld.h"
#include "support/RecordingBuiltins.h"

namespace opstest {
namespace {

// The interpreter fixture with the real call and conversion handlers, the
// fixture's scripts published as the script table, and a registry of its own.
class CallOps : public vmtest::VMTest {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    VMTest::SetUp();
    VM_RegisterOpsHandlers();
    MethodOtherOption = 0;
  }
  void TearDown() override {
    for (QVObjectBase* o : objects_) GC_FreeObjectSlot(o, false);
    ScriptTable = {};
    MethodOtherOption = 0;
    VMTest::TearDown();
    Function_ResetRegistry();
  }

  void Publish() {
    ScriptTable.items = scripts_.data();
    ScriptTable.count = static_cast<int32_t>(scripts_.size());
    ScriptTable.capacity = ScriptTable.count;
  }

  // A builtin handing out a reference of its own to the string each call,
  // which the call releases.
  int32_t GivingText(const char* name, RValue* text) {
    return builtins.add(name, -1, [text](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
      CopyRValue(result, text);
      result->kind = VALUE_STRING;
      result->flags = 0;
    });
  }

  QVObjectBase* Struct() {
    QVObjectBase* o = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
    objects_.push_back(o);
    return o;
  }
  FunctionObject* Function() {
    auto* f = new FunctionObject();
    objects_.push_back(f);
    return f;
  }
  static RValue StructValue(QVObjectBase* o) { return Bits(VALUE_OBJECT, reinterpret_cast<intptr_t>(o)); }
  // A function of the script given, or (script < 0) of the builtin; bound
  // to `boundTo` where that is given.
  FunctionObject* FunctionOf(int32_t script, int32_t builtin, QVObjectBase* boundTo) {
    FunctionObject* fn = Function();
    if (script >= 0) {
      fn->m_script = ScriptRecord(script);
    } else {
      fn->m_builtin = reinterpret_cast<void*>(builtins.handler(builtin));
    }
    if (boundTo != nullptr) fn->m_boundSelf = StructValue(boundTo);
    return fn;
  }

  // A builtin whose result is the given value.
  int32_t Returning(const std::string& name, RValue value) {
    return builtins.add(name, -1,
                        [value](RValue* result, CInstance*, CInstance*, int32_t, RValue*) { *result = value; });
  }

  RValue Execute(CCode* code, QVObjectBase* self, QVObjectBase* other) {
    RValue result = vmtest::Unset();
    VM_Execute(code, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), &result, nullptr, 0,
               nullptr);
    return result;
  }

  std::string Id(int32_t id) { return std::to_string(id); }

  // A line of what `source` does, run with `self` and `other`: what the
  // builtins add to `seen` (cleared first), "result " and the result as
  // `describe` gives it, then " / reported" for a reported error and
  // " / <message>" for each message logged.
  std::string RunLine(const std::string& source, QVObjectBase* self, QVObjectBase* other, std::string* seen,
                      const std::function<std::string(const RValue&)>& describe) {
    seen->clear();
    ErrorLog log;
    g_ErrorSuppressed = true;
    g_ErrorFlag = false;
    RValue r = Execute(Code(source + "ret.v", 0, 4), self, other);
    std::string line = *seen + "result " + describe(r);
    if (g_ErrorFlag) line += " / reported";
    for (const std::string& m : log.messages) line += " / " + m;
    FreeRValue(&r);
    return line + "\n";
  }

  // What runs() gives as the loop runs the calls itself, checked equal to
  // what it gives with the call handlers replaced, so that every call goes
  // through them.
  std::string SameThroughTheHandlers(const std::function<std::string()>& runs) {
    return test::SameThroughTheCallHandlers([&](int) { return runs(); });
  }
  // Each part must stand somewhere in what the runs gave.
  static void ExpectSeenIn(const std::string& seen, std::initializer_list<const char*> parts) {
    for (const char* part : parts) EXPECT_NE(seen.find(part), std::string::npos) << part << "\n" << seen;
  }

  test::RecordingBuiltins builtins;
  std::vector<QVObjectBase*> objects_;
};

TEST_F(CallOps, ABuiltinResultReplacesItsReleasedArguments) {
  // Specialised by the decoder, and the generic handler the debugging loop uses.
  int32_t sum = builtins.add("sum", -1, [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double total = 0;
    for (int32_t i = 0; i < argc; ++i) total = total * 10 + (GetRValueKind(&args[i]) == VALUE_REAL ? args[i].val : 0);
    *result = vmtest::Real(total);
  });
  for (bool special : {true, false}) {
    if (!special) {
      for (VMHandler& h : g_VMSpecialHandlers) h = nullptr;
    }
    builtins.clear();
    // Arguments are pushed last first, so argument 0 is on top; the string
    // argument is released by the call (the leak check sees it otherwise).
    CCode* code = Code(
        "push.d 42\n"
        "push.i 7\nconv.i.s\nconv.s.v\n"
        "push.d 2\nconv.d.v\n"
        "push.d 1\nconv.d.v\n"
        "call.i " +
        Id(sum) +
        " 3\n"
        "popz.v\nret.d");
    RValue r = Run(code);
    EXPECT_EQ(r.val, 42.0) << "one value replaced the three arguments";
    ASSERT_EQ(builtins.calls().size(), 1u);
    const auto& args = builtins.calls()[0].args;
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].real, 1.0);
    EXPECT_EQ(args[1].real, 2.0);
    EXPECT_EQ(args[2].text, "7");

    CCode* result = Code("push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall.i " + Id(sum) + " 2\nret.v");
    RValue v = Run(result);
    EXPECT_EQ(GetRValueKind(&v), VALUE_REAL);
    EXPECT_EQ(v.val, 21.0) << (special ? "fast" : "generic");
  }
}

// A hand-made package may call a fixed-count builtin with fewer arguments
// than it takes: the handler is told the count of the call (so its own count
// check can speak), the slots up to the registered count read as undefined,
// never as the frame above, and the stack comes out as for any call.
TEST_F(CallOps, AFixedCountBuiltinCalledWithFewerArgumentsSeesTheCallsCountAndTheRestUndefined) {
  std::vector<std::string> seen;
  int32_t probe = builtins.add("probe3", 3, [&](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    std::string kinds = std::to_string(argc) + ":";
    for (int32_t i = 0; i < 3; ++i)
      kinds += (args[i].kind & KIND_MASK) == VALUE_UNDEFINED ? "u" : std::to_string(static_cast<int>(args[i].val));
    seen.push_back(kinds);
    *result = vmtest::Real(7);
  });
  const struct {
    const char* code;
    const char* expected;
  } cases[] = {
      {"", "0:uuu"},
      {"push.d 5\nconv.d.v\n", "1:5uu"},
      {"push.d 6\nconv.d.v\npush.d 5\nconv.d.v\n", "2:56u"},
      {"push.d 7\nconv.d.v\npush.d 6\nconv.d.v\npush.d 5\nconv.d.v\n", "3:567"},
  };
  int32_t given = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    seen.clear();
    // A value below the call shows that the stack comes out whole.
    RValue r = Run(Code(std::string("push.d 40\nconv.d.v\n") + c.code + "call.i " + Id(probe) + " " +
                        std::to_string(given++) + "\nadd.v.v\nret.v"));
    EXPECT_EQ(seen, std::vector<std::string>{c.expected});
    EXPECT_EQ(r.val, 47.0);
  }
}

TEST_F(CallOps, ABuiltinWithNoArgumentsPushesANewSlot) {
  int32_t five = Returning("five", vmtest::Real(5));
  RValue below = Run(Code("push.d 3\ncall.i " + Id(five) + " 0\npopz.v\nret.d"));
  EXPECT_EQ(below.val, 3.0);
  RValue top = Run(Code("push.d 3\ncall.i " + Id(five) + " 0\nret.v"));
  EXPECT_EQ(top.val, 5.0);
}

TEST_F(CallOps, TheBuiltinSeesTheRunsSelfAndItsRegistryEntry) {
  QVObjectBase* self = Struct();
  QVObjectBase* other = Struct();
  std::string during;
  int32_t probe = builtins.add(
      "probe", -1, [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) { during = Function_CurrentName(); });
  Execute(Code("call.i " + Id(probe) + " 0\nret.v"), self, other);
  ASSERT_EQ(builtins.calls().size(), 1u);
  EXPECT_EQ(builtins.calls()[0].self, reinterpret_cast<CInstance*>(self));
  EXPECT_EQ(builtins.calls()[0].other, reinterpret_cast<CInstance*>(other));
  EXPECT_EQ(during, "probe");
  EXPECT_EQ(g_pCurrentBuiltin, nullptr);
}

TEST_F(CallOps, CallByValueTakesTheIdFromTheFirstArgument) {
  int32_t seenCount = -1;
  double seenFirst = 0;
  int32_t probe = builtins.add("probe", -1, [&](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    seenCount = VM_CurrentArgumentCount();
    seenFirst = VM_CurrentArgumentCount() > 0 ? VM_CurrentArguments()[0].val : -1;
    *result = vmtest::Real(77);
  });
  int32_t script = Script("call.i " + Id(probe) + " 0\nret.v");
  Publish();
  RValue r =
      Run(Code("push.d 42\n"
               "push.d 9\nconv.d.v\n"
               "push.i " +
               Id(script) +
               "\nconv.i.v\n"
               "call.i 499999 2\n"
               "popz.v\nret.d"));
  EXPECT_EQ(r.val, 42.0);
  EXPECT_EQ(seenCount, 1);
  EXPECT_EQ(seenFirst, 9.0);
  RValue value = Run(Code("push.i " + Id(script) + "\nconv.i.v\ncall.i 499999 1\nret.v"));
  EXPECT_EQ(value.val, 77.0);
}

// Ids above 500,000 go through the extension tables by kind (a library
// function or an extension function); an id past the table, an unknown kind
// or missing tables call nothing. Every form releases its arguments and
// leaves one undefined result where the arguments were.
TEST_F(CallOps, ExtensionIdsLeaveOneResultInPlaceOfTheirArguments) {
  ExtensionFunctionTable three;
  three.count = 3;
  three.bindings = {{0, {EXTENSION_KIND_LIBRARY, 7}}, {1, {EXTENSION_KIND_FUNCTION, 0}}, {2, {1, 0}}};
  const ExtensionFunctionTable saved = g_ExtensionFunctionTable;
  struct Restore {
    ExtensionFunctionTable table;
    ~Restore() { g_ExtensionFunctionTable = table; }
  } restore{saved};
  struct Case {
    const char* what;
    ExtensionFunctionTable table;
    int32_t id;
  };
  const Case cases[] = {
      {"library function", three, 500001}, {"extension function", three, 500002},
      {"unknown kind", three, 500003},     {"past the table", three, 500004},
      {"no bindings", {3, {}}, 500001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_ExtensionFunctionTable = c.table;
    for (int32_t argc : {0, 2}) {
      std::string args;
      for (int32_t i = 0; i < argc; ++i) args += "push.d " + std::to_string(i + 1) + "\nconv.d.v\n";
      const std::string call = "call.i " + Id(c.id) + " " + std::to_string(argc) + "\n";
      ErrorLog log;
      RValue r = Run(Code("push.d 42\n" + args + call + "ret.v"));
      EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED) << argc;
      RValue below = Run(Code("push.d 42\n" + args + call + "popz.v\nret.d"));
      EXPECT_EQ(below.val, 42.0) << argc;
      EXPECT_TRUE(log.messages.empty()) << log.Joined();
    }
  }
}

TEST_F(CallOps, UnknownIdsAndTypesAreFaults) {
  Publish();
  struct Case {
    const char* what;
    std::string source;
    std::string message;
  };
  const Case cases[] = {
      {"call by value with no argument", "call.i 499999 0\nret.v", "call to non-existent script\n"},
      {"a script id past the table", "call.i 100500 0\nret.v", "call to non-existent script\n"},
      {"a builtin id the registry lacks", "call.i 99998 0\nret.v",
       "DoCall :: Execution Engine - no builtin function with id 99998"},
      {"a call of another type", ".word 0xD9000000 1 0\nret.v", "DoCall :: Execution Engine type error"},
  };
  for (const Case& c : cases) {
    ErrorLog log;
    test::ExitTrap trap;
    int code = 0;
    try {
      Run(Code(c.source));
    } catch (const test::ExitCalled& e) {
      code = e.code;
    }
    EXPECT_EQ(code, -1) << c.what;
    EXPECT_EQ(log.messages, std::vector<std::string>{c.message}) << c.what;
  }
}

// The loop enters call.i of a script and call.v of an unbound script function
// on a struct or number itself; with the call handlers replaced (so that
// every call goes through them) each case gives the same: the callee's self,
// other, arguments, running name and result, and any report, for calls
// only the handlers take too (a bound function, a callee with locals, one
// declaring more arguments than it gets, a missing script, an undefined self
// value, a builtin function value, a constructor, callees entered at their
// end) and with the method-other option either
// way; and so does s.m(...) of a struct in a local, the loop's fused form of
// its four instructions, with each of those functions as the member, a
// member that is no function or not there, and self from another local.
TEST_F(CallOps, InlineScriptCallsGiveWhatTheCallHandlersGive) {
  QVObjectBase* callerSelf = Struct();
  QVObjectBase* callerOther = Struct();
  QVObjectBase* pushed = Struct();
  QVObjectBase* boundTo = Struct();
  QVObjectBase* methods = Struct();
  std::string seen;
  auto name = [&](CInstance* p) -> std::string {
    auto* o = reinterpret_cast<QVObjectBase*>(p);
    return o == callerSelf    ? "caller self"
           : o == callerOther ? "caller other"
           : o == pushed      ? "value"
           : o == boundTo     ? "bound"
           : o == methods     ? "methods"
           : o == nullptr     ? "none"
                              : "something else";
  };
  int32_t probe = builtins.add("probe", -1, [&](RValue* result, CInstance* self, CInstance* other, int32_t, RValue*) {
    seen += name(self) + "/" + name(other) + " in " + (VM_RunningName(g_pCurrentExec) != nullptr ? VM_RunningName(g_pCurrentExec) : "?") +
            " args " + std::to_string(VM_CurrentArgumentCount());
    for (int32_t i = 0; i < VM_CurrentArgumentCount(); ++i)
      seen += " " + std::to_string(GetRValueKind(&VM_CurrentArguments()[i])) + ":" + std::to_string(VM_CurrentArguments()[i].val);
    seen += "; ";
    *result = vmtest::Real(VM_CurrentArgumentCount());
  });
  const std::string body = "call.i " + Id(probe) + " 0\npopz.v\npush.v argument." +
                           std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\nret.v";
  const int32_t plain = Script(body, 0, "plain");
  // A frame shows its script's name, not its code record's.
  ScriptRecord(plain)->code->name = "plain's code";
  const int32_t twoArguments = Script(body, 2);
  const int32_t withLocals = Script(body);
  ScriptRecord(withLocals)->code->localsCount = 2;
  // A constructor called without new is reported, and runs.
  const int32_t constructor = Script(body, 0, "constructor");
  ScriptRecord(constructor)->code->codeFlags = static_cast<int32_t>(CODE_FLAG_CONSTRUCTOR);
  const int32_t missing = MissingScript();
  // Callees that start at their end: an empty one, and one whose entry is
  // its last offset. Both run off the end at once.
  const int32_t empty = Script("");
  const int32_t enteredAtEnd = Script(body);
  ScriptRecord(enteredAtEnd)->code->entryOffset = ScriptRecord(enteredAtEnd)->code->body->length;
  Publish();
  int32_t pushedValue = Returning("pushed", StructValue(pushed));
  int32_t undefinedValue = Returning("undefined", vmtest::Undefined());
  auto makeFunction = [&](int32_t script, bool bound) { return FunctionOf(script, probe, bound ? boundTo : nullptr); };
  auto function = [&](int32_t script, bool bound) {
    return Returning(std::string("fn") + std::to_string(objects_.size()), StructValue(makeFunction(script, bound)));
  };
  FunctionObject* declaring = Function();
  declaring->m_script = ScriptRecord(plain);
  *declaring->FindOrAllocSlot(ResolveMemberId("length")) = vmtest::Real(3);
  const int32_t declaringValue = Returning("declaring", StructValue(declaring));
  // The members of methods, by id: the functions above, a number, 100012 not
  // there and a struct that is no function.
  *methods->FindOrAllocSlot(100005) = StructValue(makeFunction(plain, false));
  *methods->FindOrAllocSlot(100006) = StructValue(makeFunction(plain, true));
  *methods->FindOrAllocSlot(100007) = StructValue(makeFunction(withLocals, false));
  *methods->FindOrAllocSlot(100008) = StructValue(makeFunction(twoArguments, false));
  *methods->FindOrAllocSlot(100009) = StructValue(declaring);
  *methods->FindOrAllocSlot(100010) = StructValue(makeFunction(-1, false));
  *methods->FindOrAllocSlot(100011) = vmtest::Real(3);
  *methods->FindOrAllocSlot(100013) = StructValue(Struct());
  *methods->FindOrAllocSlot(100014) = StructValue(makeFunction(empty, false));
  *methods->FindOrAllocSlot(100015) = StructValue(makeFunction(enteredAtEnd, false));
  const std::string inLocals = "call.i " + Id(Returning("methods", StructValue(methods))) +
                               " 0\npop.v.v local.100001\npush.d 1\nconv.d.v\npop.v.v local.100002\n";
  auto localMethod = [&](const std::string& selfLocal, int32_t member) {
    return inLocals + "push.d 5\nconv.d.v\npush.l.v local." + selfLocal + "\npush.l.v local.100001\npush.v stacktop." +
           Id(member) + "\ncall.v 1\n";
  };
  const std::string onStruct = "call.i " + Id(pushedValue) + " 0\n", onNumber = "push.d 1\nconv.d.v\n";
  const std::string onUndefined = "call.i " + Id(undefinedValue) + " 0\n";
  auto callValue = [&](const std::string& self, int32_t fn) {
    return "push.d 5\nconv.d.v\n" + self + "call.i " + Id(fn) + " 0\ncall.v 1\n";
  };
  const std::string sources[] = {
      "push.d 5\nconv.d.v\ncall.i " + Id(plain) + " 1\n",
      "push.d 5\nconv.d.v\ncall.i " + Id(twoArguments) + " 1\n",
      "push.d 5\nconv.d.v\ncall.i " + Id(withLocals) + " 1\n",
      "push.d 5\nconv.d.v\ncall.i " + Id(missing) + " 1\n",
      "push.d 5\nconv.d.v\ncall.i " + Id(constructor) + " 1\n",
      callValue(onStruct, function(constructor, false)),
      callValue(onStruct, function(plain, false)),
      callValue(onNumber, function(plain, false)),
      callValue(onUndefined, function(plain, false)),
      callValue(onStruct, function(plain, true)),
      callValue(onStruct, function(withLocals, false)),
      callValue(onStruct, function(twoArguments, false)),
      callValue(onStruct, declaringValue),
      callValue(onStruct, function(-1, false)),
      localMethod("100001", 100005),
      localMethod("100001", 100006),
      localMethod("100001", 100007),
      localMethod("100001", 100008),
      localMethod("100001", 100009),
      localMethod("100001", 100010),
      localMethod("100001", 100011),
      localMethod("100001", 100012),
      localMethod("100001", 100013),
      localMethod("100001", 100014),
      localMethod("100001", 100015),
      "push.d 5\nconv.d.v\ncall.i " + Id(empty) + " 1\n",
      "push.d 5\nconv.d.v\ncall.i " + Id(enteredAtEnd) + " 1\n",
      callValue(onStruct, function(empty, false)),
      callValue(onStruct, function(enteredAtEnd, false)),
      localMethod("100002", 100005),
  };
  auto runs = [&] {
    std::string all;
    for (const std::string& source : sources) {
      for (int option : {0, 1}) {
        MethodOtherOption = static_cast<uint8_t>(option);
        all += RunLine(source, callerSelf, callerOther, &seen,
                       [](const RValue& r) { return std::to_string(GetRValueKind(&r)) + ":" + std::to_string(r.val); });
      }
    }
    return all;
  };
  const std::string inlined = SameThroughTheHandlers(runs);
  ExpectSeenIn(inlined, {
      "value/caller self in plain args 1 0:5",
      "caller self/caller other in plain args 1 0:5",
      "methods/caller self in plain args 1 0:5",
      "in constructor args 1 0:5.000000; result 0:5.000000 / reported",
  });

  int32_t length = 0;
  uint32_t* words =
      Words("call.i " + Id(plain) + " 1\ncall.v 1\ncall.i " + Id(probe) + " 0\ncall.i " + Id(missing) + " 0", &length);
  VMCodeBlock block(words, length, 0, 0);
  ASSERT_NE(VM_DecodeCodeBlock(&block), nullptr);
  EXPECT_EQ(block.forms[0], VM_FORM_CALL_SCRIPT);
  EXPECT_EQ(block.forms[1], VM_FORM_CALL_VALUE);
  EXPECT_EQ(block.forms[2], VM_FORM_CALL);
  EXPECT_EQ(block.forms[3], VM_FORM_CALL_SCRIPT);

  // The fused method call needs the same local pushed twice.
  for (const char* self : {"local.100001", "local.100002"}) {
    uint32_t* call = Words(
        std::string("push.l.v ") + self + "\npush.l.v local.100001\npush.v stacktop.100005\ncall.v 1\npopz.v", &length);
    VMCodeBlock method(call, length, 2, 0);
    ASSERT_NE(VM_DecodeCodeBlock(&method), nullptr);
    EXPECT_EQ(method.forms[0] == VM_FORM_CALL_LOCAL_METHOD, std::string(self) == "local.100001") << self;
    EXPECT_EQ(method.forms[1], VM_FORM_PUSH_LOCAL_MEMBER);
    EXPECT_EQ(method.forms[3], VM_FORM_CALL_VALUE);
  }
}

// A function value keeps what its code allows for the loop's own entry, and
// what it keeps follows the function and its code: a function given another
// script, bound or unbound after it was called, a script whose code record
// was replaced, a function that comes to declare more arguments and then
// another number of them, all are called as the handlers call them.
TEST_F(CallOps, WhatAFunctionKeepsOfItsEntryFollowsTheFunctionAndItsCode) {
  QVObjectBase* callerSelf = Struct();
  QVObjectBase* pushed = Struct();
  QVObjectBase* boundTo = Struct();
  std::string seen;
  int32_t probe = builtins.add("probe", -1, [&](RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    auto* o = reinterpret_cast<QVObjectBase*>(self);
    seen += std::string(o == pushed    ? "value"
                        : o == boundTo ? "bound"
                                       : "other") +
            " in " + (VM_RunningName(g_pCurrentExec) != nullptr ? VM_RunningName(g_pCurrentExec) : "?") + " args " +
            std::to_string(VM_CurrentArgumentCount());
    *result = vmtest::Undefined();
  });
  auto body = [&](int answer) {
    return "call.i " + Id(probe) + " 0\npopz.v\npush.d " + std::to_string(answer) + "\nconv.d.v\nret.v";
  };
  const int32_t first = Script(body(1), 0, "first");
  const int32_t second = Script(body(2), 0, "second");
  Publish();
  const int32_t pushedValue = Returning("pushed", StructValue(pushed));
  int made = 0;
  // A code record of script second takes the place of the one it has.
  auto replaceCode = [&](int answer) {
    CScript* script = ScriptRecord(second);
    CCode* old = script->code;
    script->code = MakeCode(body(answer), 0, 0, "second");
    delete old;
  };
  auto runs = [&] {
    replaceCode(2);
    FunctionObject* fn = Function();
    fn->m_script = ScriptRecord(first);
    const int32_t fnValue = Returning("fn" + std::to_string(++made), StructValue(fn));
    CCode* call =
        Code("push.d 5\nconv.d.v\ncall.i " + Id(pushedValue) + " 0\ncall.i " + Id(fnValue) + " 0\ncall.v 1\nret.v");
    std::string all;
    auto step = [&](const char* what) {
      seen.clear();
      RValue r = Execute(call, callerSelf, nullptr);
      all += std::string(what) + ": " + seen + " gives " + std::to_string(r.val) + "\n";
      FreeRValue(&r);
    };
    step("first call");
    step("again");
    fn->m_script = ScriptRecord(second);
    fn->ForgetEntry();
    step("another script");
    fn->m_boundSelf = StructValue(boundTo);
    fn->ForgetEntry();
    step("bound");
    SetRValueUnset(&fn->m_boundSelf);
    fn->ForgetEntry();
    step("unbound");
    replaceCode(4);
    step("new code");
    *fn->FindOrAllocSlot(ResolveMemberId("length")) = vmtest::Real(3);
    step("declares 3");
    // A new number in the same member changes no map: the kept entry still
    // reads it.
    *fn->FindOrAllocSlot(ResolveMemberId("length")) = vmtest::Real(1);
    step("declares 1");
    *fn->FindOrAllocSlot(ResolveMemberId("length")) = vmtest::Real(2);
    step("declares 2");
    // Under new names "length" may have another id: the kept entry is
    // checked again.
    NextNameMapGeneration();
    EXPECT_NE(fn->m_entryCache.epoch, VM_FunctionEntryStamp()) << "new names leave the kept entry standing";
    step("new names");
    return all;
  };
  const std::string inlined = SameThroughTheHandlers(runs);
  ExpectSeenIn(inlined, {
      "another script: value in second args 1 gives 2",
      "bound: bound in second",
      "new code: value in second args 1 gives 4",
      "declares 3: value in second args 3",
      "declares 1: value in second args 1",
      "declares 2: value in second args 2",
      "new names: value in second args 2",
  });
}

// Calls the loop makes itself give what the handlers give for a callee
// given fewer arguments than it declares (one it defaults by writing its
// argument), exactly those, or more; through call.i, call.v of a function
// value and s.m(...) of a struct in a local; for a recursion whose levels
// each keep a local and pass an extra argument; for a callee that calls
// another with more arguments than it declares; and for s.m(k, k) in a loop
// whose member m is replaced before each call (the same function, a bound
// one, a builtin function, another script, a number, nothing).
TEST_F(CallOps, CallsWithAnyArgumentCountRecursionAndRebindingGiveWhatTheHandlersGive) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  QVObjectBase* callerSelf = Struct();
  QVObjectBase* boundTo = Struct();
  QVObjectBase* methods = Struct();
  std::string seen;
  auto describe = [](const RValue& v) {
    const uint32_t kind = GetRValueKind(&v);
    return std::to_string(kind) + ":" + (kind == VALUE_REAL ? std::to_string(v.val) : std::string("-"));
  };
  const int32_t probe = builtins.add("probe", -1, [&](RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    auto* o = reinterpret_cast<QVObjectBase*>(self);
    seen += std::string(o == callerSelf ? "caller" : o == boundTo ? "bound" : o == methods ? "methods" : "other") +
            " in " + (VM_RunningName(g_pCurrentExec) != nullptr ? VM_RunningName(g_pCurrentExec) : "?") + " depth " +
            std::to_string(g_pCurrentExec->depth) + " args " + std::to_string(VM_CurrentArgumentCount());
    for (int32_t i = 0; i < VM_CurrentArgumentCount(); ++i) seen += " " + describe(VM_CurrentArguments()[i]);
    seen += "; ";
    *result = vmtest::Real(VM_CurrentArgumentCount());
  });
  const int32_t orDefault = builtins.add("or_default", 1, [](RValue* result, CInstance*, CInstance*, int32_t,
                                                             RValue* args) {
    *result = GetRValueKind(&args[0]) == VALUE_UNDEFINED ? vmtest::Real(7) : args[0];
  });
  const int32_t note = builtins.add("note", 1, [&](RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    seen += "gives " + describe(args[0]) + "; ";
    *result = vmtest::Real(0);
  });
  auto argument = [](int32_t n) { return "argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2 + n); };
  std::vector<RValue> members;
  const int32_t rebind = builtins.add("rebind", 1, [&](RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    *methods->FindOrAllocSlot(100005) = members[static_cast<size_t>(args[0].val) % members.size()];
    *result = vmtest::Real(0);
  });
  auto function = [&](int32_t script, bool bound) {
    return StructValue(FunctionOf(script, probe, bound ? boundTo : nullptr));
  };
  auto pushes = [](int32_t count) {
    std::string text;
    for (int32_t i = 0; i < count; ++i) text += "push.d " + std::to_string(i + 1) + "\nconv.d.v\n";
    return text;
  };
  const int32_t methodsValue = Returning("methods", StructValue(methods));
  int made = 0;
  // The callees are made for each pass, so that each is decoded under the
  // handlers of that pass.
  auto runs = [&] {
    // reader(a, b = 7): probes, defaults b by writing it, probes again, gives b.
    const int32_t reader = Script("call.i " + Id(probe) + " 0\npopz.v\npush.v " + argument(1) + "\ncall.i " +
                                      Id(orDefault) + " 1\npop.v.v " + argument(1) + "\ncall.i " + Id(probe) +
                                      " 0\npopz.v\npush.v " + argument(1) + "\nret.v",
                                  2, "reader");
    // depth(n) keeps n in a local, gives its argument count (the probe's
    // result) at 0, else depth(n - 1, n) + n: each level past the first is
    // given an extra argument.
    const int32_t depth = static_cast<int32_t>(scripts_.size()) + 100000;
    Script("push.v " + argument(0) +
               "\npop.v.v local.100001\npush.l.v local.100001\npush.e 0\nset.i.v le\nbf deeper\n" + "call.i " +
               Id(probe) + " 0\nret.v\ndeeper:\n" +
               "push.l.v local.100001\npush.l.v local.100001\npush.e 1\nsub.i.v\ncall.i " + Id(depth) +
               " 2\npush.l.v local.100001\nadd.v.v\nret.v",
           1, "depth");
    ScriptRecord(depth)->code->localsCount = 2;
    ScriptRecord(depth)->code->body->localsCount = 2;
    // nested(x) calls reader with three arguments and adds x to what it gives.
    const int32_t nested = Script("push.v " + argument(0) + "\npush.v " + argument(0) + "\npush.v " + argument(0) +
                                      "\ncall.i " + Id(reader) + " 3\npush.v " + argument(0) + "\nadd.v.v\nret.v",
                                  1, "nested");
    Publish();
    const RValue readerFunction = function(reader, false);
    members = {readerFunction,     readerFunction,        function(reader, true), function(-1, false),
               function(depth, false), vmtest::Real(3), function(nested, false), readerFunction};
    const int32_t readerValue = Returning("reader_value" + std::to_string(++made), readerFunction);
    const std::string inLocals = "call.i " + Id(methodsValue) + " 0\npop.v.v local.100001\n";
    std::vector<std::string> sources;
    for (int32_t count : {0, 1, 2, 3, 4}) {
      const std::string n = std::to_string(count);
      sources.push_back(pushes(count) + "call.i " + Id(reader) + " " + n + "\n");
      sources.push_back(pushes(count) + "call.i " + Id(methodsValue) + " 0\ncall.i " + Id(readerValue) +
                        " 0\ncall.v " + n + "\n");
      sources.push_back(inLocals + "push.e 0\nconv.i.v\ncall.i " + Id(rebind) + " 1\npopz.v\n" + pushes(count) +
                        "push.l.v local.100001\npush.l.v local.100001\npush.v stacktop.100005\ncall.v " + n + "\n");
    }
    for (int32_t n : {0, 1, 5})
      sources.push_back("push.e " + std::to_string(n) + "\nconv.i.v\ncall.i " + Id(depth) + " 1\n");
    sources.push_back("push.d 3\nconv.d.v\ncall.i " + Id(nested) + " 1\n");
    sources.push_back(inLocals + "push.e 0\nconv.i.v\npop.v.v local.100002\nloop:\npush.l.v local.100002\ncall.i " +
                      Id(rebind) +
                      " 1\npopz.v\npush.l.v local.100002\npush.l.v local.100002\npush.l.v local.100001\n"
                      "push.l.v local.100001\npush.v stacktop.100005\ncall.v 2\ncall.i " +
                      Id(note) +
                      " 1\npopz.v\npush.l.v local.100002\npush.e 1\nadd.i.v\npop.v.v local.100002\n"
                      "push.l.v local.100002\npush.d 9\nset.d.v lt\nbt loop\npush.d 0\nconv.d.v\n");
    std::string all;
    for (const std::string& source : sources) all += RunLine(source, callerSelf, nullptr, &seen, describe);
    return all;
  };
  const std::string inlined = SameThroughTheHandlers(runs);
  // A missing argument reads undefined and is defaulted; extra ones are
  // kept (the last pushed is argument0).
  ExpectSeenIn(inlined, {
      "caller in reader depth 1 args 2 0:1.000000 5:-; caller in reader depth 1 args 2 "
          "0:1.000000 0:7.000000; result 0:7.000000\n",
      "caller in reader depth 1 args 4 0:4.000000 0:3.000000 0:2.000000 0:1.000000;",
      // depth(5): 5 + 4 + 3 + 2 + 1 + the 2 arguments of the innermost level.
      "caller in depth depth 6 args 2 0:0.000000 0:1.000000; result 0:17.000000\n",
      "caller in reader depth 2 args 3 0:3.000000 0:3.000000 0:3.000000; caller in reader "
          "depth 2 args 3 0:3.000000 0:3.000000 0:3.000000; result 0:6.000000\n",
      // The loop's last calls: depth through the member, the number (which
      // names a builtin), nested, then reader again.
      "methods in depth depth 5 args 2 0:0.000000 0:1.000000; gives 0:12.000000; "
          "gives 0:0.000000; methods in reader depth 2 args 3 0:6.000000 0:6.000000 0:6.000000;",
      "bound in reader depth 1 args 2 0:2.000000 0:2.000000",
  });

  // Across frames: a callee two levels down throws and its caller's try
  // catches it (or a callee throws from inside a with block it left open),
  // or s.m(x) calls t.n(x + 1), both changing self. Each level
  // must find its own self, other, locals and arguments once what it called
  // is gone (at the catch, before its try is unhooked, and after it),
  // whichever calls lie between: call.i, call.v on a struct or on a number,
  // s.m(...) of a struct in a local.
  QVObjectBase* callerOther = Struct();
  QVObjectBase* pushed = Struct();
  QVObjectBase* inner = Struct();
  auto who = [&](CInstance* p) -> std::string {
    auto* o = reinterpret_cast<QVObjectBase*>(p);
    return o == callerSelf    ? "caller"
           : o == callerOther ? "caller other"
           : o == methods     ? "methods"
           : o == pushed      ? "pushed"
           : o == inner       ? "inner"
           : o == nullptr     ? "none"
                              : "something else";
  };
  // where(local): the running function's self, other, the local given and
  // its arguments.
  const int32_t where =
      builtins.add("where", 1, [&](RValue* result, CInstance* self, CInstance* other, int32_t, RValue* args) {
        seen += who(self) + "/" + who(other) + " in " +
                (VM_RunningName(g_pCurrentExec) != nullptr ? VM_RunningName(g_pCurrentExec) : "?") + " local " +
                describe(args[0]) + " args " + std::to_string(VM_CurrentArgumentCount());
        for (int32_t i = 0; i < VM_CurrentArgumentCount(); ++i) seen += " " + describe(VM_CurrentArguments()[i]);
        seen += "; ";
        *result = vmtest::Real(0);
      });
  using Routine = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);
  auto runtime = [&](const char* name, int32_t argc, Routine routine) {
    return builtins.add(name, argc,
                        [routine](RValue* result, CInstance* self, CInstance* other, int32_t count, RValue* args) {
                          routine(result, self, other, count, args);
                        });
  };
  const int32_t hook = runtime("hook", 2, F_TryHook), unhook = runtime("unhook", 0, F_TryUnhook);
  const int32_t throwIt = runtime("throw_it", 1, F_Throw), finish = runtime("finish", 0, F_FinishCatch);
  const int32_t pushedValue = Returning("pushed", StructValue(pushed));
  const int32_t innerValue = Returning("inner", StructValue(inner));
  const std::string inLocals = "call.i " + Id(methodsValue) + " 0\npop.v.v local.100001\n";
  // The source with {catch} replaced by the offset of its label catch.
  auto withCatch = [](const std::string& source) {
    const std::string marker = "{catch}";
    std::string first = source;
    first.replace(first.find(marker), marker.size(), "0");
    std::string out = source;
    out.replace(out.find(marker), marker.size(), std::to_string(test::Assemble(first).label("catch")));
    return out;
  };
  enum Kind { kScript, kOnStruct, kOnNumber, kLocalMethod };
  // A call of one argument (what `argument` pushes) by the given kind: of
  // the script itself, of its function value (a builtin giving it) on a
  // struct or a number, or of the member of methods holding it, methods
  // kept in local 100001 of the calling function.
  auto callOf = [&](Kind kind, int32_t script, int32_t functionValue, int32_t member, const std::string& argument) {
    switch (kind) {
      case kScript: return argument + "call.i " + Id(script) + " 1\n";
      case kOnStruct:
        return argument + "call.i " + Id(pushedValue) + " 0\ncall.i " + Id(functionValue) + " 0\ncall.v 1\n";
      case kOnNumber: return argument + "push.d 1\nconv.d.v\ncall.i " + Id(functionValue) + " 0\ncall.v 1\n";
      case kLocalMethod:
        return inLocals + argument + "push.l.v local.100001\npush.l.v local.100001\npush.v stacktop." + Id(member) +
               "\ncall.v 1\n";
    }
    return std::string();
  };
  const Kind kinds[] = {kScript, kOnStruct, kOnNumber, kLocalMethod};
  const std::string arg0 = "push.v " + argument(0) + "\n";
  const std::string whereLocal = "push.l.v local.100002\ncall.i " + Id(where) + " 1\npopz.v\n";
  const std::string whereEntry = "push.d 0\nconv.d.v\ncall.i " + Id(where) + " 1\npopz.v\n";
  auto withLocals = [&](int32_t script) {
    ScriptRecord(script)->code->localsCount = 3;
    ScriptRecord(script)->code->body->localsCount = 3;
    return script;
  };
  auto valueOf = [&](int32_t script) { return Returning("across" + std::to_string(++made), function(script, false)); };
  auto across = [&] {
    // thrower(x) throws x; middle(x) calls thrower(x) by each kind;
    // catcher(x) keeps x in a local and calls middle(x) by each kind in a
    // try, the exception value dropped at its catch.
    const int32_t thrower =
        Script(arg0 + "call.i " + Id(throwIt) + " 1\npopz.v\npush.d 99\nconv.d.v\nret.v", 1, "thrower");
    Publish();
    const int32_t throwerValue = valueOf(thrower);
    *methods->FindOrAllocSlot(100021) = function(thrower, false);
    std::vector<std::string> sources;
    struct Callee {
      int32_t script, value, member;
    };
    std::vector<Callee> middles;
    for (Kind second : kinds) {
      const int32_t middle = withLocals(Script(
          callOf(second, thrower, throwerValue, 100021, arg0) + "popz.v\npush.d 98\nconv.d.v\nret.v", 1, "middle"));
      Publish();
      const int32_t member = 100022 + static_cast<int32_t>(second);
      *methods->FindOrAllocSlot(member) = function(middle, false);
      middles.push_back({middle, valueOf(middle), member});
    }
    // walled(x) throws x from inside a with block over pushed, which the
    // throw leaves open.
    const int32_t walled = Script("call.i " + Id(pushedValue) + " 0\npush.i -9\npushenv walled_end\nwalled:\n" + arg0 +
                                      "call.i " + Id(throwIt) +
                                      " 1\npopz.v\nwalled_end:\npopenv walled\npush.d 97\n"
                                      "conv.d.v\nret.v",
                                  1, "walled");
    Publish();
    *methods->FindOrAllocSlot(100026) = function(walled, false);
    middles.push_back({walled, valueOf(walled), 100026});
    for (const Callee& middle : middles) {
      for (Kind first : kinds) {
        const int32_t catcher = withLocals(
            Script(withCatch(arg0 + "pop.v.v local.100002\npush.i -1\nconv.i.v\npush.i {catch}\nconv.i.v\ncall.i " +
                             Id(hook) + " 2\npopz.v\n" +
                             callOf(first, middle.script, middle.value, middle.member, "push.l.v local.100002\n") +
                             "popz.v\ncall.i " + Id(unhook) + " 0\npopz.v\nb done\ncatch:\n" + whereLocal + "call.i " +
                             Id(unhook) + " 0\npopz.v\npopz.v\ncall.i " + Id(finish) + " 0\npopz.v\ndone:\n" +
                             whereLocal + "push.l.v local.100002\nret.v"),
                   1, "catcher"));
        Publish();
        sources.push_back("push.d 5\nconv.d.v\ncall.i " + Id(catcher) + " 1\n" + whereEntry);
      }
    }
    // n(y) gives 2y; outer(x) keeps x in a local, calls t.n(x + 1) with t
    // the struct inner, and gives what n gave plus x; it is called as
    // methods.outer(5).
    const int32_t n = Script(arg0 + "call.i " + Id(where) + " 1\npopz.v\n" + arg0 + arg0 + "add.v.v\nret.v", 1, "n");
    Publish();
    const int32_t nValue = valueOf(n);
    *inner->FindOrAllocSlot(100030) = function(n, false);
    const std::string nArgument = "push.l.v local.100002\npush.e 1\nadd.i.v\n";
    const std::string innerCalls[] = {
        nArgument + "push.l.v local.100001\npush.l.v local.100001\npush.v stacktop.100030\ncall.v 1\n",
        nArgument + "call.i " + Id(innerValue) + " 0\ncall.i " + Id(nValue) + " 0\ncall.v 1\n"};
    for (const std::string& innerCall : innerCalls) {
      const int32_t outer = withLocals(Script(
          arg0 + "pop.v.v local.100002\ncall.i " + Id(innerValue) + " 0\npop.v.v local.100001\n" + innerCall +
              "pop.v.v local.100003\n" + whereLocal + "push.l.v local.100003\npush.l.v local.100002\nadd.v.v\nret.v",
          1, "outer"));
      Publish();
      *methods->FindOrAllocSlot(100031) = function(outer, false);
      const int32_t outerValue = valueOf(outer);
      sources.push_back(inLocals +
                        "push.d 5\nconv.d.v\npush.l.v local.100001\npush.l.v local.100001\npush.v stacktop.100031\n"
                        "call.v 1\n" +
                        whereEntry);
      sources.push_back("push.d 5\nconv.d.v\ncall.i " + Id(methodsValue) + " 0\ncall.i " + Id(outerValue) +
                        " 0\ncall.v 1\n" + whereEntry);
    }
    std::string all;
    for (const std::string& source : sources) {
      for (int option : {0, 1}) {
        MethodOtherOption = static_cast<uint8_t>(option);
        all += std::to_string(option) + ": " + RunLine(source, callerSelf, callerOther, &seen, describe);
      }
    }
    return all;
  };
  const std::string crossed = SameThroughTheHandlers(across);
  auto count = [&](const std::string& line) {
    size_t found = 0;
    for (size_t at = crossed.find(line); at != std::string::npos; at = crossed.find(line, at + 1)) ++found;
    return found;
  };
  const std::string caught = "caller/caller other in catcher local 0:5.000000 args 1 0:5.000000; ";
  const std::string entry = "caller/caller other in test_code local 0:0.000000 args 0; ";
  for (const char* option : {"0: ", "1: "})
    EXPECT_EQ(count(option + caught + caught + entry + "result 0:5.000000\n"), 20u) << crossed;
  // Under the option each method's other is its caller's self.
  EXPECT_EQ(count("0: inner/caller other in n local 0:6.000000 args 1 0:6.000000; methods/caller other in outer "
                  "local 0:5.000000 args 1 0:5.000000; " +
                  entry + "result 0:17.000000\n"),
            4u)
      << crossed;
  EXPECT_EQ(count("1: inner/methods in n local 0:6.000000 args 1 0:6.000000; methods/caller in outer local "
                  "0:5.000000 args 1 0:5.000000; " +
                  entry + "result 0:17.000000\n"),
            4u)
      << crossed;
}

// The debugger's call stack gives each caller's self, other, arguments and
// locals as they are at its call: the entry calls outer(5) by call.i, outer
// calls methods.m(6) on the struct in its local, m calls top(7) by call.i
// from inside a with block over the struct inner, and top calls itself
// from a with block of its own over the struct pushed. A frame that saved
// its caller's self (the method's, and those whose function began a with
// block) gives it; any other's caller runs with the frame's own.
TEST_F(CallOps, TheDebuggersCallStackGivesEachCallersOwnSelfOtherArgumentsAndLocals) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  QVObjectBase* callerSelf = Struct();
  QVObjectBase* callerOther = Struct();
  QVObjectBase* methods = Struct();
  QVObjectBase* inner = Struct();
  QVObjectBase* pushed = Struct();
  std::string seen;
  auto who = [&](dbgtest::Reader& r) -> std::string {
    if (r.U32() != 0xFFFFFFFFu) return "instance";
    const dbgtest::DecodedValue v = r.Value();
    const auto* o = reinterpret_cast<const QVObjectBase*>(static_cast<uintptr_t>(v.bits));
    return (v.kind & KIND_MASK) != VALUE_OBJECT ? "none"
           : o == callerSelf                    ? "caller"
           : o == callerOther                   ? "caller other"
           : o == methods                       ? "methods"
           : o == inner                         ? "inner"
           : o == pushed                        ? "pushed"
                                                : "something else";
  };
  auto number = [](const dbgtest::DecodedValue& v) {
    return (v.kind & KIND_MASK) == VALUE_REAL ? std::to_string(static_cast<int>(v.number)) : std::string("-");
  };
  // Each caller of the running function, innermost first.
  const int32_t stack = builtins.add("stack", 0, [&](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    IBuffer out(4096, BUFFER_GROW, 1);
    Debug_WriteCallStack(&out, true);
    dbgtest::Reader r(out);
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.Value();
    for (uint32_t levels = r.U32(), level = 0; level < levels; ++level) {
      r.U64();
      r.U32();
      const std::string self = who(r), other = who(r);
      seen += self + "/" + other + " args";
      for (uint32_t n = r.U32(), i = 0; i < n; ++i) seen += " " + number(r.Value());
      seen += " locals";
      for (uint32_t n = r.U32(), i = 0; i < n; ++i) {
        const int32_t id = r.S32();
        seen += " " + std::to_string(id) + "=" + number(r.Value());
      }
      seen += "; ";
    }
    *result = vmtest::Real(0);
  });
  const int32_t methodsValue = Returning("methods", StructValue(methods));
  const int32_t innerValue = Returning("inner", StructValue(inner));
  const int32_t pushedValue = Returning("pushed", StructValue(pushed));
  const std::string arg0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  // with (the struct the builtin gives) { body }
  auto with = [](int32_t value, const std::string& label, const std::string& body) {
    return "call.i " + std::to_string(value) + " 0\npush.i -9\npushenv " + label + "_end\n" + label + ":\n" + body +
           label + "_end:\npopenv " + label + "\n";
  };
  auto withLocals = [&](int32_t script) {
    ScriptRecord(script)->code->localsCount = 3;
    ScriptRecord(script)->code->body->localsCount = 3;
    return script;
  };
  int made = 0;
  auto runs = [&] {
    // top(y): at depth 1 the stack; at 0, keeps y, then calls itself with
    // y + 1 inside a with block over pushed.
    const int32_t top = static_cast<int32_t>(scripts_.size()) + 100000;
    withLocals(Script(
        arg0 + "pop.v.v local.100002\npush.l.v local.100002\npush.d 7\nset.d.v gt\nbf first\ncall.i " + Id(stack) +
            " 0\npopz.v\nb done\nfirst:\n" +
            with(pushedValue, "again", "push.l.v local.100002\npush.e 1\nadd.i.v\ncall.i " + Id(top) + " 1\npopz.v\n") +
            "done:\npush.l.v local.100002\nret.v",
        1, "top"));
    // m(x): keeps x, calls top(x + 1) inside a with block over inner.
    const int32_t m = withLocals(Script(
        arg0 + "pop.v.v local.100002\n" +
            with(innerValue, "body", "push.l.v local.100002\npush.e 1\nadd.i.v\ncall.i " + Id(top) + " 1\npopz.v\n") +
            "push.l.v local.100002\npop.v.v local.100003\npush.l.v local.100003\nret.v",
        1, "m"));
    // outer(x): keeps x and methods, calls methods.m(x + 1).
    const int32_t outer = withLocals(
        Script(arg0 + "pop.v.v local.100002\ncall.i " + Id(methodsValue) +
                   " 0\npop.v.v local.100001\npush.l.v local.100002\npush.e 1\nadd.i.v\npush.l.v local.100001\n"
                   "push.l.v local.100001\npush.v stacktop.100040\ncall.v 1\nret.v",
               1, "outer"));
    Publish();
    *methods->FindOrAllocSlot(100040) = StructValue(FunctionOf(m, -1, nullptr));
    ++made;
    std::string all;
    for (int option : {0, 1}) {
      MethodOtherOption = static_cast<uint8_t>(option);
      all += std::to_string(option) + ": " +
             RunLine("push.d 5\nconv.d.v\ncall.i " + Id(outer) + " 1\n", callerSelf, callerOther, &seen,
                     [](const RValue& v) { return std::to_string(v.val); });
    }
    return all;
  };
  const std::string inlined = SameThroughTheHandlers(runs);
  (void)made;
  // top's first level (in its with over pushed, its own self inner), m (in
  // its with over inner, its own self methods; the local it stores after
  // its call is none yet), outer and the entry, whose self and other no
  // call changed. A with block's other is the self it started from,
  // whatever the option.
  const std::string levels =
      "pushed/inner args 7 locals 100002=7; inner/methods args 6 locals 100002=6; "
      "caller/caller other args 5 locals 100001=- 100002=5; caller/caller other args locals; "
      "result 6.000000\n";
  EXPECT_EQ(inlined, "0: " + levels + "1: " + levels);
}

// Function values whose code declares locals, called through call.v and as
// s.m(...) in a loop: one whose locals only its frame uses (written, read,
// and a level of its own at each step of a recursion through call.v), one
// whose locals link its scope struct, and one whose locals outlive the
// call. Each gives what the handlers give; the scope is linked and kept
// locals stay with what they hold.
TEST_F(CallOps, FunctionsWithLocalsGiveWhatTheHandlersGive) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  QVObjectBase* callerSelf = Struct();
  QVObjectBase* methods = Struct();
  QVObjectBase* scope = Struct();
  std::string seen;
  QVObjectBase* kept = nullptr;
  const int32_t keep = builtins.add("keep", 0, [&](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    kept = VM_RunningLocals(g_pCurrentExec);
    *result = vmtest::Real(0);
  });
  const int32_t linked = builtins.add("linked", 0, [&](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const QVObjectBase* locals = VM_RunningLocals(g_pCurrentExec);
    seen += locals != nullptr && locals->m_prototype == scope ? "scope; " : "no scope; ";
    *result = vmtest::Real(0);
  });
  auto describe = [](const RValue& v) {
    const uint32_t kind = GetRValueKind(&v);
    return std::to_string(kind) + ":" + (kind == VALUE_REAL ? std::to_string(v.val) : std::string("-"));
  };
  const std::string argument0 = "argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2);
  auto withLocals = [&](const std::string& source, const char* name) {
    const int32_t script = Script(source, 1, name);
    ScriptRecord(script)->code->localsCount = 3;
    ScriptRecord(script)->code->body->localsCount = 3;
    return script;
  };
  int made = 0;
  auto runs = [&] {
    // down(n) keeps n in a local: 0 at 0, else down(n - 1) + n through its
    // function value.
    FunctionObject* down = Function();
    const int32_t downValue = Returning("down" + std::to_string(++made), StructValue(down));
    const int32_t downScript =
        withLocals("push.v " + argument0 + "\npop.v.v local.100001\npush.l.v local.100001\npush.e 0\nset.i.v le\n"
                   "bf deeper\npush.e 0\nconv.i.v\nret.v\ndeeper:\npush.l.v local.100001\npush.e 1\nsub.i.v\n"
                   "push.e 0\nconv.i.v\ncall.i " + Id(downValue) + " 0\ncall.v 1\npush.l.v local.100001\nadd.v.v\n"
                   "pop.v.v local.100002\npush.l.v local.100002\nret.v",
                   "down");
    // scoped(x): x + 10, telling whether its locals link its scope struct.
    const int32_t scopedScript = withLocals(
        "call.i " + Id(linked) + " 0\npopz.v\npush.v " + argument0 + "\npush.e 10\nadd.i.v\nret.v", "scoped");
    // keeping(x): keeps x in a local of locals that outlive the call.
    const int32_t keepingScript = withLocals(
        "push.v " + argument0 + "\npop.v.v local.100001\ncall.i " + Id(keep) + " 0\npopz.v\npush.l.v local.100001\nret.v",
        "keeping");
    ScriptRecord(keepingScript)->code->codeFlags |= static_cast<int32_t>(CODE_FLAG_KEEP_LOCALS);
    Publish();
    down->m_script = ScriptRecord(downScript);
    FunctionObject* scoped = FunctionOf(scopedScript, -1, nullptr);
    scoped->m_scope = StructValue(scope);
    FunctionObject* keeping = FunctionOf(keepingScript, -1, nullptr);
    *methods->FindOrAllocSlot(100005) = StructValue(down);
    *methods->FindOrAllocSlot(100006) = StructValue(scoped);
    *methods->FindOrAllocSlot(100007) = StructValue(keeping);
    const std::string inLocals = "call.i " + Id(Returning("methods" + std::to_string(made), StructValue(methods))) +
                                 " 0\npop.v.v local.100001\n";
    // s.m(k) for k from 0 to 3 into a sum, member m given.
    auto loop = [&](int32_t member) {
      return inLocals + "push.e 0\nconv.i.v\npop.v.v local.100002\npush.e 0\nconv.i.v\npop.v.v local.100003\n"
                        "loop:\npush.l.v local.100003\npush.l.v local.100002\npush.l.v local.100001\n"
                        "push.l.v local.100001\npush.v stacktop." +
             Id(member) +
             "\ncall.v 1\nadd.v.v\npop.v.v local.100003\npush.l.v local.100002\npush.e 1\nadd.i.v\n"
             "pop.v.v local.100002\npush.l.v local.100002\npush.d 4\nset.d.v lt\nbt loop\npush.l.v local.100003\n";
    };
    std::string all;
    for (int32_t member : {100005, 100006, 100007}) {
      kept = nullptr;
      all += RunLine(loop(member), callerSelf, nullptr, &seen, describe);
      if (kept != nullptr) {
        const RValue* value = kept->m_members != nullptr ? kept->m_members->Find(100001) : nullptr;
        all += "kept " + (value != nullptr ? describe(*value) : std::string("nothing")) + "\n";
      }
    }
    all += RunLine("push.e 20\nconv.i.v\npush.e 0\nconv.i.v\ncall.i " + Id(downValue) + " 0\ncall.v 1\n", callerSelf,
                   nullptr, &seen, describe);
    return all;
  };
  const std::string inlined = SameThroughTheHandlers(runs);
  ExpectSeenIn(inlined, {
      // down(0) + down(1) + down(2) + down(3): 0 + 1 + 3 + 6.
      "result 0:10.000000\n",
      "scope; scope; scope; scope; result 0:46.000000\n",
      // keeping gives its argument; the last call's locals still hold it.
      "result 0:6.000000\nkept 0:3.000000\n",
      // down(20) through 21 levels, each with its own local.
      "result 0:210.000000\n",
  });
}

// A script call looks its script up by index: only 0 to count - 1 of a
// table that has its items are ones; a slot past the count is never read.
TEST(ScriptLookup, OnlyIndicesInsideTheTableFindAScript) {
  CScript first;
  CScript pastTheCount;
  CScript* items[] = {&first, nullptr, &pastTheCount};
  const ScriptTableRecord saved = ScriptTable;
  struct Case {
    int32_t index;
    CScript* expected;
  };
  const Case cases[] = {{0, &first},   {1, nullptr},         {2, nullptr},        {3, nullptr},
                        {-1, nullptr}, {INT32_MIN, nullptr}, {INT32_MAX, nullptr}};
  ScriptTable = {items, 3, 2};
  for (const Case& c : cases) EXPECT_EQ(Script_Get(c.index), c.expected) << c.index;
  ScriptTable = {nullptr, 0, 2};
  EXPECT_EQ(Script_Get(0), nullptr);
  ScriptTable = saved;
}

struct SelfCase {
  const char* what;
  bool script;
  bool bound;
  bool option;
  const char* selfValue;  // "struct", "number", "undefined"
  const char* expectSelf;  // "bound", "value", "caller self", "caller other", "none"
  const char* expectOther;
};

// Each level of a recursion keeps its own locals across the call it makes:
// sum(n) keeps n and 2n in two locals, calls sum(n - 1) and adds both to
// what it gives, deeper than the locals pool holds. The same with the call
// and with the return through their handlers.
TEST_F(CallOps, EachLevelOfARecursionKeepsItsOwnLocals) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  const VMHandler wrappedRet = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
    return DoRet(w, sp, o, c);
  };
  const VMHandler wrappedCall = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
    return DoCallScriptFast(w, sp, o, c);
  };
  struct Mode {
    const char* what;
    VMHandler* slot;
    VMHandler handler;
  };
  const Mode modes[] = {
      {"inline", &g_VMHandlerTable[VMH_RET], DoRet},
      {"return by its handler", &g_VMHandlerTable[VMH_RET], wrappedRet},
      {"call by its handler", &g_VMSpecialHandlers[VM_SPECIAL_CALL_SCRIPT_FAST], wrappedCall},
  };
  const std::string argument0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.what);
    const VMHandler standard = *mode.slot;
    *mode.slot = mode.handler;
    const int32_t sum = static_cast<int32_t>(scripts_.size()) + 100000;
    Script(argument0 + "pop.v.v local.100001\npush.l.v local.100001\npush.l.v local.100001\nadd.v.v\n" +
               "pop.v.v local.100002\npush.l.v local.100001\npush.e 0\nset.i.v le\nbf deeper\n" +
               "push.e 0\nconv.i.v\nret.v\ndeeper:\npush.l.v local.100001\npush.e 1\nsub.i.v\ncall.i " +
               std::to_string(sum) + " 1\npush.l.v local.100001\nadd.v.v\npush.l.v local.100002\nadd.v.v\nret.v",
           1);
    ScriptRecord(sum)->code->localsCount = 2;
    ScriptRecord(sum)->code->body->localsCount = 2;
    Publish();
    for (const int32_t n : {0, 1, 2, 6, kLocalsPoolCapacity + 6}) {
      RValue r =
          Execute(Code("push.e " + std::to_string(n) + "\nconv.i.v\ncall.i " + std::to_string(sum) + " 1\nret.v"),
                  nullptr, nullptr);
      EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << n;
      EXPECT_EQ(r.val, 3 * n * (n + 1) / 2) << n;
      FreeRValue(&r);
    }
    *mode.slot = standard;
  }
}

// Two bodies naming the same two locals in opposite orders take turns with
// the one record the pool hands back, called one after the other and one
// from the other, and run as runs of their own: each finds its own locals
// by its own numbering, though the record was last laid out by the other's.
TEST_F(CallOps, BodiesNumberingTheSameLocalsApartTakeTurnsWithOneRecord) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  const std::string argument0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  // forward(x): a = x, b = a * 2; gives a + 10 * b.
  const int32_t forward =
      Script(argument0 + "pop.v.v local.100001\npush.l.v local.100001\npush.e 2\nmul.i.v\npop.v.v local.100002\n"
                         "push.l.v local.100001\npush.l.v local.100002\npush.e 10\nmul.i.v\nadd.v.v\nret.v",
             1);
  // backward(x): b = x, a = b + forward(b); gives 100 * a + b, b read by
  // its handler from the member map.
  const int32_t backward =
      Script(argument0 + "pop.v.v local.100002\npush.l.v local.100002\npush.l.v local.100002\ncall.i " +
                 Id(forward) + " 1\nadd.v.v\npop.v.v local.100001\npush.l.v local.100001\npush.e 100\nmul.i.v\n"
                 "push.v local.100002\nadd.v.v\nret.v",
             1);
  for (const int32_t script : {forward, backward}) ScriptRecord(script)->code->localsCount = 2;
  Publish();
  auto call = [&](int32_t script, int32_t x) {
    return "push.e " + std::to_string(x) + "\nconv.i.v\ncall.i " + Id(script) + " 1\n";
  };
  // forward(x) = 21x, backward(x) = 100 * 22x + x.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int32_t x = round + 1;
    RValue r = Execute(Code(call(forward, x) + call(backward, x) + "add.v.v\n" + call(forward, x + 1) +
                            "add.v.v\nret.v"),
                       nullptr, nullptr);
    EXPECT_EQ(GetRValueKind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 21 * x + 2201 * x + 21 * (x + 1));
    FreeRValue(&r);
    // Each body run as a run of its own, whose entry locals are laid out
    // as a frame's, between the calls.
    for (const int32_t script : {backward, forward, backward}) {
      RValue argument = vmtest::Real(x);
      RValue run = vmtest::Unset();
      VM_Execute(ScriptRecord(script)->code, nullptr, nullptr, &run, nullptr, 1, &argument);
      EXPECT_EQ(run.val, script == forward ? 21 * x : 2201 * x);
      FreeRValue(&run);
    }
  }
}

// A local read before anything stores it is reported as its handler
// reports it and reads as unset, whether the locals are the run's own from
// its entry, or a called body's laid out by its numbering (another local
// stored first, or none touched yet), and whichever instruction reads it.
TEST_F(CallOps, ALocalReadBeforeItIsStoredIsReportedAsAtTheEntry) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  std::string seen;
  auto describe = [](const RValue& v) { return std::to_string(GetRValueKind(&v)); };
  const std::string stored = "push.e 1\nconv.i.v\npop.v.v local.100001\n";
  const struct {
    const char* what;
    std::string read;
  } reads[] = {
      {"push.l.v", "push.l.v local.100002\n"},
      {"push.v local", "push.v local.100002\n"},
      {"push.l.v after a member read", "push.l.v local.100001\npopz.v\npush.l.v local.100002\n"},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.what);
    const std::string atEntry = RunLine(stored + c.read, nullptr, nullptr, &seen, describe);
    EXPECT_NE(atEntry.find(" / reported"), std::string::npos) << atEntry;
    for (const std::string& prefix : {stored, std::string()}) {
      const int32_t callee = Script(prefix + c.read + (prefix.empty() ? stored : std::string()) + "ret.v");
      ScriptRecord(callee)->code->localsCount = 3;
      Publish();
      EXPECT_EQ(RunLine("call.i " + Id(callee) + " 0\n", nullptr, nullptr, &seen, describe), atEntry);
    }
  }
}

// One body run in turns with locals given to the run and (twice) with the
// locals its frame makes: each run's stores land in its own locals and its
// reads find them, though the body's instructions keep what they found
// under the other.
TEST_F(CallOps, ABodyRunWithItsOwnLocalsAndWithGivenOnesUsesEachsOwn) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  // twice(x): a = x, b = a + 1; gives a + b.
  const int32_t twice = Script("push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) +
                                   "\npop.v.v local.100001\npush.l.v local.100001\npush.e 1\nadd.i.v\n"
                                   "pop.v.v local.100002\npush.l.v local.100001\npush.l.v local.100002\nadd.v.v\nret.v",
                               1);
  ScriptRecord(twice)->code->localsCount = 2;
  Publish();
  QVObjectBase* given = Struct();
  auto member = [&](int32_t id) {
    const RValue* v = given->m_members != nullptr ? given->m_members->Find(id) : nullptr;
    return v != nullptr && GetRValueKind(v) == VALUE_REAL ? v->val : -1.0;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const double x = round * 10 + 1;
    RValue argument = vmtest::Real(x + 5);
    RValue withGiven = vmtest::Unset();
    VM_Execute(ScriptRecord(twice)->code, nullptr, nullptr, &withGiven, given, 1, &argument);
    EXPECT_EQ(withGiven.val, 2 * (x + 5) + 1);
    EXPECT_EQ(member(100001), x + 5);
    EXPECT_EQ(member(100002), x + 6);
    for (const double y : {x, x + 1}) {
      RValue own = Execute(Code("push.d " + std::to_string(y) + "\nconv.d.v\ncall.i " + Id(twice) + " 1\nret.v"),
                           nullptr, nullptr);
      EXPECT_EQ(own.val, 2 * y + 1);
    }
  }
}

// A callee storing a string in some of its four locals and numbers in the
// others gives back at its return every reference it stored, wherever the
// strings stand, and its record waits in the pool with each local unset: the
// next call (given the same record) sees none of it.
TEST_F(CallOps, ACallsLaidOutLocalsGiveBackEveryValueItStored) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  RValue text = test::StringValue("text");
  RefCountedString* shared = text.pRefString;
  const int32_t textValue = GivingText("text", &text);
  std::string seen;
  // What the callee left: the string's references and the waiting record's locals.
  const int32_t probe = builtins.add("probe", 0, [&](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    seen += "refs " + std::to_string(shared->refCount.load());
    const LocalsLayout* layout =
        g_LocalsPool.count > 0 ? ValidLocalsLayout(g_LocalsPool.items[g_LocalsPool.count - 1]) : nullptr;
    if (layout == nullptr) seen += " no laid-out record";
    for (int32_t k = 0; layout != nullptr && k < layout->count; ++k) {
      const RValue* slot = LocalsLayoutSlots(layout)[k];
      seen += GetRValueKind(slot) == VALUE_UNSET && (slot->flags & ERV_Unstored) != 0 ? " unset" : " kept";
    }
    seen += "; ";
    *result = vmtest::Real(0);
  });
  const std::string argument0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  // Which locals get the string (s), the others a number.
  for (const char* stores : {"ssss", "snnn", "nsnn", "nnns", "snss", "nnnn"}) {
    SCOPED_TRACE(stores);
    std::string body;
    for (int32_t k = 0; k < 4; ++k) {
      body += (stores[k] == 's' ? argument0 : "push.e " + std::to_string(k) + "\nconv.i.v\n") + "pop.v.v local." +
              std::to_string(100001 + k) + "\n";
    }
    const int32_t callee = Script(body + "push.e 0\nconv.i.v\nret.v", 1);
    ScriptRecord(callee)->code->localsCount = 4;
    Publish();
    const std::string call = "call.i " + Id(textValue) + " 0\ncall.i " + Id(callee) + " 1\npopz.v\ncall.i " +
                             Id(probe) + " 0\npopz.v\n";
    const std::string outcome = SameThroughTheHandlers([&] {
      seen.clear();
      RValue r = Execute(Code(call + call + call + "push.e 0\nconv.i.v\nret.v"), nullptr, nullptr);
      FreeRValue(&r);
      return seen;
    });
    const std::string each = "refs 1 unset unset unset unset; ";
    EXPECT_EQ(outcome, each + each + each);
  }
  FreeRValue(&text);
}

// A body whose instructions name locals has its own made at its entry,
// before any of them runs, however the loop enters it: by call.i, by call.v
// of its function value, and as the method s.m(x) of a struct in a local.
// The probe each callee calls first sees them (the first two calls of a
// callee go through its handler, which decodes its body, then opens the
// loop's entry: each source runs once before). A callee called again takes
// back the record its last call gave back; the levels of a recursion
// through the same entry, deeper than the pool holds, each have their own;
// a throw from inside a callee that stored a string in a local gives the
// string back, and the next call is entered as before.
TEST_F(CallOps, ABodyNamingLocalsHasThemMadeAtItsEntryHoweverTheLoopEntersIt) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  QVObjectBase* methods = Struct();
  QVObjectBase* self = Struct();
  // Each call's locals, as its first instruction finds them: made already,
  // not on asking (VM_RunningLocals would make them).
  std::vector<const QVObjectBase*> entered;
  const int32_t probe = builtins.add("probe", 0, [&](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    entered.push_back(g_pCurrentExec->locals);
    *result = vmtest::Real(0);
  });
  RValue text = test::StringValue("text");
  RefCountedString* shared = text.pRefString;
  const int32_t textValue = GivingText("text", &text);
  using Routine = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);
  auto runtime = [&](const char* name, int32_t argc, Routine routine) {
    return builtins.add(name, argc, [routine](RValue* result, CInstance* s, CInstance* o, int32_t n, RValue* args) {
      routine(result, s, o, n, args);
    });
  };
  const int32_t hook = runtime("hook", 2, F_TryHook), unhook = runtime("unhook", 0, F_TryUnhook);
  const int32_t throwIt = runtime("throw_it", 1, F_Throw), finish = runtime("finish", 0, F_FinishCatch);
  const int32_t methodsValue = Returning("methods", StructValue(methods));
  const int32_t selfValue = Returning("self", StructValue(self));
  const std::string arg0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  const std::string probeFirst = "call.i " + Id(probe) + " 0\npopz.v\n";
  // A callee: its script, its function (also methods' member `member`) and
  // a builtin giving that function.
  struct Callee {
    int32_t script;
    FunctionObject* function;
    int32_t value;
    int32_t member;
  };
  int made = 0;
  auto callee = [&](int32_t member) {
    FunctionObject* fn = Function();
    *methods->FindOrAllocSlot(member) = StructValue(fn);
    return Callee{static_cast<int32_t>(scripts_.size()) + 100000, fn,
                  Returning("function" + std::to_string(++made), StructValue(fn)), member};
  };
  auto define = [&](const Callee& c, const std::string& source) {
    EXPECT_EQ(Script(source, 1), c.script);
    ScriptRecord(c.script)->code->localsCount = 3;
    ScriptRecord(c.script)->code->body->localsCount = 3;
    Publish();
    c.function->m_script = ScriptRecord(c.script);
  };
  enum Kind { kScript, kValue, kLocalMethod };
  // A call of c with the argument `argument` pushes; the local method's
  // struct is kept in local 100002 of the calling function.
  auto callOf = [&](Kind kind, const Callee& c, const std::string& argument) {
    switch (kind) {
      case kScript: return argument + "call.i " + Id(c.script) + " 1\n";
      case kValue: return argument + "call.i " + Id(selfValue) + " 0\ncall.i " + Id(c.value) + " 0\ncall.v 1\n";
      case kLocalMethod:
        return "call.i " + Id(methodsValue) + " 0\npop.v.v local.100002\n" + argument +
               "push.l.v local.100002\npush.l.v local.100002\npush.v stacktop." + Id(c.member) + "\ncall.v 1\n";
    }
    return std::string();
  };
  auto run = [&](const std::string& source) {
    entered.clear();
    g_ErrorFlag = false;
    RValue r = Execute(Code(source + "ret.v", 0, 4), nullptr, nullptr);
    EXPECT_FALSE(g_ErrorFlag);
    const double value = GetRValueKind(&r) == VALUE_REAL ? r.val : -1;
    FreeRValue(&r);
    return value;
  };
  const struct {
    const char* what;
    Kind kind;
  } kinds[] = {{"call.i", kScript}, {"call.v", kValue}, {"local method", kLocalMethod}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    // twice(x): a = x; gives a + a.
    const Callee twice = callee(100005);
    define(twice, probeFirst + arg0 +
                      "pop.v.v local.100001\npush.l.v local.100001\npush.l.v local.100001\n"
                      "add.v.v\nret.v");
    auto twiceOf = [&](int32_t x) { return callOf(k.kind, twice, "push.e " + std::to_string(x) + "\nconv.i.v\n"); };
    const std::string threeCalls = twiceOf(1) + twiceOf(2) + "add.v.v\n" + twiceOf(3) + "add.v.v\n";
    run(threeCalls);
    EXPECT_EQ(run(threeCalls), 12);
    ASSERT_EQ(entered.size(), 3u);
    EXPECT_NE(entered[0], nullptr);
    EXPECT_EQ(entered[1], entered[0]);
    EXPECT_EQ(entered[2], entered[0]);

    // down(n): a = n; gives 0 at 0, else down(n - 1) + a.
    const Callee down = callee(100006);
    define(down, probeFirst + arg0 +
                     "pop.v.v local.100001\npush.l.v local.100001\npush.e 0\nset.i.v le\nbf deeper\npush.e 0\n"
                     "conv.i.v\nret.v\ndeeper:\n" +
                     callOf(k.kind, down, "push.l.v local.100001\npush.e 1\nsub.i.v\n") +
                     "push.l.v local.100001\nadd.v.v\nret.v");
    const int32_t n = kLocalsPoolCapacity + 3;
    const std::string deep = callOf(k.kind, down, "push.e " + std::to_string(n) + "\nconv.i.v\n");
    run(deep);
    EXPECT_EQ(run(deep), n * (n + 1) / 2);
    EXPECT_EQ(std::set<const QVObjectBase*>(entered.begin(), entered.end()).size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(std::count(entered.begin(), entered.end(), nullptr), 0);

    // thrower(x): a = the string; throws x. The entry's try catches it.
    const Callee thrower = callee(100007);
    define(thrower, probeFirst + "call.i " + Id(textValue) + " 0\npop.v.v local.100001\n" + arg0 + "call.i " +
                        Id(throwIt) + " 1\npopz.v\npush.d 99\nconv.d.v\nret.v");
    std::string caught = "push.i -1\nconv.i.v\npush.i {catch}\nconv.i.v\ncall.i " + Id(hook) + " 2\npopz.v\n" +
                         callOf(k.kind, thrower, "push.e 5\nconv.i.v\n") + "popz.v\ncall.i " + Id(unhook) +
                         " 0\npopz.v\npush.e 0\nconv.i.v\nb done\ncatch:\ncall.i " + Id(unhook) +
                         " 0\npopz.v\npopz.v\ncall.i " + Id(finish) + " 0\npopz.v\npush.e 1\nconv.i.v\ndone:\n";
    const std::string marker = "{catch}";
    std::string first = caught;
    first.replace(first.find(marker), marker.size(), "0");
    caught.replace(caught.find(marker), marker.size(), std::to_string(test::Assemble(first + "ret.v").label("catch")));
    for (int round = 0; round < 4; ++round) {
      EXPECT_EQ(run(caught), 1) << round;
      ASSERT_EQ(entered.size(), 1u);
      if (round >= 2) EXPECT_NE(entered[0], nullptr) << round;
      EXPECT_EQ(shared->refCount.load(), 1) << round;
    }
  }
  FreeRValue(&text);
}

TEST_F(CallOps, CallValueChoosesSelfAndOther) {
  QVObjectBase* callerSelf = Struct();
  QVObjectBase* callerOther = Struct();
  QVObjectBase* boundTo = Struct();
  QVObjectBase* pushed = Struct();
  int32_t probe = builtins.add("probe");
  int32_t scriptId = Script("call.i " + Id(probe) + " 0\nret.v");
  Publish();
  int32_t pushedValue = Returning("pushed", StructValue(pushed));
  int32_t undefinedValue = Returning("undefined", vmtest::Undefined());

  const SelfCase cases[] = {
      {"builtin bound", false, true, false, "struct", "bound", "caller self"},
      {"builtin, struct self value", false, false, false, "struct", "value", "caller self"},
      {"builtin, number self value", false, false, false, "number", "caller self", "caller self"},
      {"builtin, undefined self value", false, false, false, "undefined", "caller self", "caller other"},
      {"script bound, option on, struct", true, true, true, "struct", "bound", "value"},
      {"script bound, option on, number", true, true, true, "number", "bound", "caller self"},
      {"script bound, option off", true, true, false, "struct", "bound", "caller other"},
      {"script unbound, struct, option on", true, false, true, "struct", "value", "caller self"},
      {"script unbound, number, option off", true, false, false, "number", "caller self", "caller other"},
      {"script unbound, undefined", true, false, false, "undefined", "none", "caller other"},
  };
  auto name = [&](CInstance* p) -> std::string {
    auto* o = reinterpret_cast<QVObjectBase*>(p);
    if (o == boundTo) return "bound";
    if (o == pushed) return "value";
    if (o == callerSelf) return "caller self";
    if (o == callerOther) return "caller other";
    return o == nullptr ? "none" : "something else";
  };
  for (const SelfCase& c : cases) {
    builtins.clear();
    MethodOtherOption = c.option ? 1 : 0;
    FunctionObject* fn = FunctionOf(c.script ? scriptId : -1, probe, c.bound ? boundTo : nullptr);
    int32_t callee = Returning(std::string("fn") + std::to_string(objects_.size()), StructValue(fn));
    std::string pushSelf = std::string(c.selfValue) == "struct"   ? "call.i " + Id(pushedValue) + " 0\n"
                           : std::string(c.selfValue) == "number" ? "push.d 1\nconv.d.v\n"
                                                                  : "call.i " + Id(undefinedValue) + " 0\n";
    Execute(Code(pushSelf + "call.i " + Id(callee) + " 0\ncall.v 0\nret.v"), callerSelf, callerOther);
    std::vector<test::RecordedCall> probes;
    for (const test::RecordedCall& call : builtins.calls()) {
      if (call.name == "probe") probes.push_back(call);
    }
    ASSERT_EQ(probes.size(), 1u) << c.what;
    EXPECT_EQ(name(probes[0].self), c.expectSelf) << c.what;
    EXPECT_EQ(name(probes[0].other), c.expectOther) << c.what;
  }
}

// A callee that is a number, an int32 or a script reference naming a builtin
// or a script is called as a method made from the id: bound to nothing, so
// the self value chooses self, and the method-other option is not applied.
TEST_F(CallOps, CallValueOnANumberCallsTheFunctionItNames) {
  QVObjectBase* callerSelf = Struct();
  QVObjectBase* callerOther = Struct();
  QVObjectBase* pushed = Struct();
  int32_t difference =
      builtins.add("difference", -1, [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
        *result = vmtest::Real(argc == 2 ? args[0].val - args[1].val : -1);
      });
  int32_t probe = builtins.add("probe", -1, [](RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    *result = vmtest::Real(VM_CurrentArgumentCount() == 2 ? VM_CurrentArguments()[0].val - VM_CurrentArguments()[1].val : -1);
  });
  int32_t script = Script("call.i " + Id(probe) + " 0\nret.v");
  Publish();
  int32_t pushedValue = Returning("pushed", StructValue(pushed));
  struct Case {
    const char* what;
    RValue callee;
    bool structSelf;
    const char* expectName;
    QVObjectBase* expectSelf;
    QVObjectBase* expectOther;
  };
  const Case cases[] = {
      {"number naming a builtin, struct self value", vmtest::Real(difference), true, "difference", pushed, callerSelf},
      {"int32 naming a builtin, number self value", Int32Value(difference), false, "difference", callerSelf,
       callerSelf},
      {"number naming a script, struct self value", vmtest::Real(script), true, "probe", pushed, callerOther},
      {"script reference, number self value", Bits(VALUE_REF, (static_cast<int64_t>(RefKind::Script) << 32) | script),
       false, "probe", callerSelf, callerOther},
  };
  MethodOtherOption = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    builtins.clear();
    int32_t callee = Returning(std::string("callee") + std::to_string(builtins.calls().size()) + c.what, c.callee);
    const std::string self = c.structSelf ? "call.i " + Id(pushedValue) + " 0\n" : "push.d 1\nconv.d.v\n";
    ErrorLog log;
    RValue r = Execute(
        Code("push.d 3\nconv.d.v\npush.d 10\nconv.d.v\n" + self + "call.i " + Id(callee) + " 0\ncall.v 2\nret.v"),
        callerSelf, callerOther);
    EXPECT_TRUE(log.messages.empty()) << log.Joined();
    EXPECT_EQ(GetRValueKind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 7.0);
    const test::RecordedCall* call = nullptr;
    for (const test::RecordedCall& recorded : builtins.calls()) {
      if (recorded.name == c.expectName) call = &recorded;
    }
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(reinterpret_cast<QVObjectBase*>(call->self), c.expectSelf);
    EXPECT_EQ(reinterpret_cast<QVObjectBase*>(call->other), c.expectOther);
  }
}

// A reference self value stands for the first instance its id names: the
// callee's self when unbound, the other of a bound script under the
// method-other option; when it names nothing a script falls back to the
// caller's self and a builtin reports and runs with no self.
TEST_F(CallOps, CallValueWithAReferenceSelfValueTakesTheFirstInstanceItNames) {
  test::InstanceWorld world;
  world.Object(0, "obj_enemy");
  CInstance* enemy = world.Instance(100001, 0);
  // Made after the world, freed by it: the fixture's own list stays empty.
  QVObjectBase* callerSelf = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* callerOther = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* boundTo = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  int32_t probe = builtins.add("probe");
  int32_t scriptId = Script("call.i " + Id(probe) + " 0\nret.v");
  Publish();
  const RValue instanceRef = Bits(VALUE_REF, (static_cast<int64_t>(RefKind::Instance) << 32) | 100001);
  const RValue objectRef = Bits(VALUE_REF, (static_cast<int64_t>(RefKind::Object) << 32) | 0);
  const RValue nothingRef = Bits(VALUE_REF, (static_cast<int64_t>(RefKind::Instance) << 32) | 100099);
  auto* enemyObject = reinterpret_cast<QVObjectBase*>(enemy);
  struct Case {
    const char* what;
    bool script;
    bool bound;
    bool option;
    RValue selfValue;
    QVObjectBase* expectSelf;
    QVObjectBase* expectOther;
    const char* message;
  };
  const Case cases[] = {
      {"script, instance reference", true, false, false, instanceRef, enemyObject, callerOther, nullptr},
      {"script, object reference", true, false, false, objectRef, enemyObject, callerOther, nullptr},
      {"script, names nothing", true, false, false, nothingRef, callerSelf, callerOther, nullptr},
      {"bound script, option on", true, true, true, instanceRef, boundTo, enemyObject, nullptr},
      {"bound script, option on, names nothing", true, true, true, nothingRef, boundTo, callerSelf, nullptr},
      {"builtin, instance reference", false, false, false, instanceRef, enemyObject, callerSelf, nullptr},
      {"builtin, names nothing", false, false, false, nothingRef, nullptr, callerSelf,
       "Unable to get object for index 100099"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    builtins.clear();
    MethodOtherOption = c.option ? 1 : 0;
    auto* fn = new FunctionObject();
    if (c.script) {
      fn->m_script = ScriptRecord(scriptId);
    } else {
      fn->m_builtin = reinterpret_cast<void*>(builtins.handler(probe));
    }
    if (c.bound) fn->m_boundSelf = StructValue(boundTo);
    int32_t callee = Returning(std::string("fn ") + c.what, StructValue(fn));
    int32_t selfValue = Returning(std::string("self ") + c.what, c.selfValue);
    ErrorLog log;
    Execute(Code("call.i " + Id(selfValue) + " 0\ncall.i " + Id(callee) + " 0\ncall.v 0\nret.v"), callerSelf,
            callerOther);
    if (c.message != nullptr) {
      ASSERT_EQ(log.messages.size(), 1u) << log.Joined();
      EXPECT_EQ(log.messages[0].rfind(c.message, 0), 0u) << log.Joined();
    } else {
      EXPECT_TRUE(log.messages.empty()) << log.Joined();
    }
    const test::RecordedCall* call = nullptr;
    for (const test::RecordedCall& recorded : builtins.calls()) {
      if (recorded.name == "probe") call = &recorded;
    }
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(reinterpret_cast<QVObjectBase*>(call->self), c.expectSelf);
    EXPECT_EQ(reinterpret_cast<QVObjectBase*>(call->other), c.expectOther);
  }
}

TEST_F(CallOps, CallValueOfABuiltinFunctionReplacesCalleeSelfAndArguments) {
  int32_t sum = builtins.add("sum", -1, [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    *result = vmtest::Real(argc == 2 ? args[0].val - args[1].val : -1);
  });
  FunctionObject* fn = Function();
  fn->m_builtin = reinterpret_cast<void*>(builtins.handler(sum));
  int32_t callee = Returning("callee", StructValue(fn));
  RValue r =
      Run(Code("push.d 42\n"
               "push.d 1\nconv.d.v\npush.d 10\nconv.d.v\n"
               "push.d 0\nconv.d.v\n"
               "call.i " +
               Id(callee) +
               " 0\n"
               "call.v 2\n"
               "ret.v"));
  EXPECT_EQ(r.val, 9.0);
  RValue below = Run(Code("push.d 42\npush.d 1\nconv.d.v\npush.d 10\nconv.d.v\npush.d 0\nconv.d.v\ncall.i " +
                          Id(callee) + " 0\ncall.v 2\npopz.v\nret.d"));
  EXPECT_EQ(below.val, 42.0);
}

// The loop calls a builtin function value itself: what the builtin sees and
// what the call leaves (the result, the released arguments, the depth of the
// stack below) are what the call handler gives, for every self value and
// for a function that declares more arguments than the call passes.
TEST_F(CallOps, BuiltinFunctionValuesGiveWhatTheCallHandlerGives) {
  QVObjectBase* callerSelf = Struct();
  QVObjectBase* pushed = Struct();
  RValue text = test::StringValue("text");
  RefCountedString* shared = text.pRefString;
  std::string seen;
  auto name = [&](CInstance* p) -> std::string {
    auto* o = reinterpret_cast<QVObjectBase*>(p);
    return o == callerSelf ? "caller self" : o == pushed ? "value" : o == nullptr ? "none" : "something else";
  };
  int32_t probe = builtins.add("probe", -1, [&](RValue* result, CInstance* self, CInstance* other, int32_t argc,
                                                RValue* args) {
    seen += name(self) + "/" + name(other) + " argc " + std::to_string(argc) + ":";
    for (int32_t i = 0; i < argc; ++i) seen += " " + std::to_string(GetRValueKind(&args[i]));
    seen += "; ";
    *result = vmtest::Real(argc);
  });
  int32_t pushedValue = Returning("pushed", StructValue(pushed));
  int32_t textValue = GivingText("text", &text);
  struct Case {
    const char* what;
    const char* self;  // code pushing the self value
    const char* arguments;  // code pushing them
    int32_t count;
    int32_t least;  // the function's least argument count
  };
  const std::string pushStruct = "call.i " + Id(pushedValue) + " 0\n";
  const std::string pushText = "call.i " + Id(textValue) + " 0\n";
  const Case cases[] = {
      {"struct self, no arguments", "struct", "", 0, 0},
      {"number self, two numbers", "number", "push.d 1\nconv.d.v\npush.d 2\nconv.d.v\n", 2, 0},
      {"struct self, a string released", "struct", "text", 1, 0},
      {"fewer arguments than the function takes", "number", "push.d 1\nconv.d.v\n", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FunctionObject* fn = Function();
    fn->m_builtin = reinterpret_cast<void*>(builtins.handler(probe));
    fn->m_builtinLeast = c.least;
    int32_t callee = Returning(std::string("fn") + std::to_string(objects_.size()), StructValue(fn));
    const std::string self = std::string(c.self) == "struct" ? pushStruct : "push.d 5\nconv.d.v\n";
    const std::string arguments = std::string(c.arguments) == "text" ? pushText : c.arguments;
    // The double below shows the stack the call leaves; the loop runs the call twice.
    const std::string body = "push.d 42\npush.d 0\nconv.d.v\npop.v.v local.100001\nloop:\n" + arguments + self +
                             "call.i " + Id(callee) + " 0\ncall.v " + std::to_string(c.count) +
                             "\npopz.v\npush.l.v local.100001\npush.e 1\nadd.i.v\npop.v.v local.100001\n"
                             "push.l.v local.100001\npush.e 2\nset.i.v lt\nbt loop\nret.d";
    const std::string outcome = SameThroughTheHandlers([&] {
      seen.clear();
      RValue r = Execute(Code(body, 0, 8), callerSelf, nullptr);
      return seen + "left " + std::to_string(r.val) + " text refs " + std::to_string(shared->refCount.load());
    });
    EXPECT_NE(outcome.find("left 42"), std::string::npos) << outcome;
    EXPECT_NE(outcome.find("text refs 1"), std::string::npos) << outcome;
  }
  FreeRValue(&text);
}

// A raw 4-byte value (an int32, a compare's bool) below the arguments puts
// their slots 4 bytes off an 8-byte boundary: the builtin still gets an
// aligned array with the pushed values, and what it leaves in an argument
// (here a string reference) is released by the call as in place.
TEST_F(CallOps, BuiltinsGetAlignedArgumentsWhateverLiesBelowThem) {
  RValue kept = test::StringValue("kept");
  RefCountedString* text = kept.pRefString;
  bool aligned = true;
  int32_t probe = builtins.add("probe", -1, [&](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    aligned = aligned && reinterpret_cast<uintptr_t>(args) % alignof(RValue) == 0;
    *result = vmtest::Real(argc == 2 ? args[0].val * 10 + args[1].val : -1);
    CopyRValue(&args[1], &kept);
    args[1].kind = VALUE_STRING;
    args[1].flags = 0;
  });
  FunctionObject* fn = Function();
  fn->m_builtin = reinterpret_cast<void*>(builtins.handler(probe));
  int32_t callee = Returning("callee", StructValue(fn));
  const std::string arguments = "push.d 2\nconv.d.v\npush.d 1\nconv.d.v\n";
  struct Layout {
    const char* what;
    const char* below;
  };
  const Layout layouts[] = {
      {"a double", "push.d 42\n"},
      {"an int32", "push.i 42\n"},
      {"a bool", "push.i 1\npush.i 2\nset.i.i lt\n"},
      {"an int32 over a double", "push.d 42\npush.i 42\n"},
  };
  const std::string calls[] = {
      "call.i " + Id(probe) + " 2\n",
      "push.d 0\nconv.d.v\ncall.i " + Id(callee) + " 0\ncall.v 2\n",
  };
  for (const Layout& l : layouts) {
    for (const std::string& call : calls) {
      SCOPED_TRACE(std::string(l.what) + ": " + call);
      aligned = true;
      RValue r = Run(Code(std::string(l.below) + arguments + call + "ret.v"));
      EXPECT_TRUE(aligned);
      EXPECT_EQ(r.val, 12.0);
      EXPECT_EQ(text->refCount.load(), 1);
    }
  }
  FreeRValue(&kept);
}

TEST_F(CallOps, ValuesThatCannotBeCalled) {
  FunctionObject* empty = Function();
  QVObjectBase* plain = Struct();
  struct Case {
    const char* what;
    RValue callee;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"unset", vmtest::Unset(), {"Invalid callv target"}},
      {"a number naming nothing",
       vmtest::Real(99999),
       {"attempting to call invalid function with script index 99999", "Invalid callv target #2"}},
      {"a struct that is no function", StructValue(plain), {"Invalid callv target #2"}},
      {"undefined", vmtest::Undefined(), {"Invalid callv target #2"}},
      {"a function with nothing to run", StructValue(empty), {"Invalid callv target #1"}},
  };
  for (const Case& c : cases) {
    ErrorLog log;
    int32_t callee = Returning(std::string("callee") + c.what, c.callee);
    // Two arguments and a sentinel below: the failed call still leaves one value.
    RValue r = Run(Code("push.d 42\npush.d 1\nconv.d.v\npush.d 2\nconv.d.v\npush.d 0\nconv.d.v\ncall.i " + Id(callee) +
                        " 0\ncall.v 2\npopz.v\nret.d"));
    EXPECT_EQ(r.val, 42.0) << c.what;
    // A reference error nobody catches is reported with the error's text.
    ASSERT_EQ(log.messages.size(), c.messages.size()) << c.what << " " << log.Joined();
    for (size_t i = 0; i < c.messages.size(); ++i) {
      const std::string& m = log.messages[i];
      EXPECT_TRUE(m == c.messages[i] || (m.rfind("Unable to find a handler for exception ", 0) == 0 &&
                                         m.find("message : \"" + c.messages[i] + "\",") != std::string::npos))
          << c.what << " " << m;
    }
  }
}

TEST_F(CallOps, DeclaredLengthFillsMissingArguments) {
  Variable_InitNameTables(0, 4);
  struct NameTablesGuard {
    ~NameTablesGuard() { Variable_FreeNameTables(); }
  } names;
  int32_t lengthId = Variable_GetOrAddId("length");
  ASSERT_GE(lengthId, 0);
  int32_t seen = -1;
  int32_t probe = builtins.add("probe", -1, [&](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    seen = VM_CurrentArgumentCount();
    for (int32_t i = 1; i < VM_CurrentArgumentCount(); ++i) EXPECT_EQ(GetRValueKind(&VM_CurrentArguments()[i]), VALUE_UNDEFINED);
  });
  int32_t script = Script("call.i " + Id(probe) + " 0\nret.v");
  Publish();
  FunctionObject* fn = Function();
  fn->m_script = ScriptRecord(script);
  *fn->FindOrAllocSlot(lengthId) = vmtest::Real(3);
  int32_t callee = Returning("callee", StructValue(fn));
  RValue r = Run(
      Code("push.d 42\npush.d 1\nconv.d.v\npush.d 0\nconv.d.v\ncall.i " + Id(callee) + " 0\ncall.v 1\npopz.v\nret.d"));
  EXPECT_EQ(r.val, 42.0);
  EXPECT_EQ(seen, 3);
}

TEST_F(CallOps, CallableValues) {
  int32_t builtin = builtins.add("any");
  int32_t script = Script("exit.i");
  int32_t missing = MissingScript();
  Publish();
  FunctionObject* fn = Function();
  struct Case {
    const char* what;
    RValue value;
    bool callable;
  };
  const Case cases[] = {
      {"function object", StructValue(fn), true},
      {"plain struct", StructValue(Struct()), false},
      {"number naming a builtin", vmtest::Real(builtin), true},
      {"int32 naming a script", Int32Value(script), true},
      {"script reference", Bits(VALUE_REF, (static_cast<int64_t>(0x1000005) << 32) | script), true},
      {"sprite reference", Bits(VALUE_REF, (static_cast<int64_t>(0x1000001) << 32) | builtin), false},
      {"missing script", vmtest::Real(missing), false},
      {"negative", vmtest::Real(-1), false},
      {"past the builtins", vmtest::Real(g_BuiltinCount), false},
      {"undefined", vmtest::Undefined(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCallableValue(&c.value), c.callable) << c.what;
}

struct NativeCall {
  CInstance* self;
  CInstance* other;
  int32_t argc;
  double first;
};
NativeCall g_native;
void NativeProbe(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {
  g_native = {self, other, argc, argc > 0 ? args[0]->val : -1};
  *result = vmtest::Real(8);
}

TEST_F(CallOps, NativeCallersApplyTheBoundSelf) {
  QVObjectBase* self = Struct();
  QVObjectBase* other = Struct();
  QVObjectBase* boundTo = Struct();
  FunctionObject* fn = Function();
  fn->m_nativeMethod = reinterpret_cast<void*>(&NativeProbe);
  fn->m_boundSelf = StructValue(boundTo);
  RValue callee = StructValue(fn);
  RValue arg = vmtest::Real(4);
  RValue* args[] = {&arg};
  for (int option : {0, 1}) {
    MethodOtherOption = static_cast<uint8_t>(option);
    RValue result = vmtest::Unset();
    CallMethodOrFunction(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), &result, 1, &callee,
                         args);
    EXPECT_EQ(result.val, 8.0);
    EXPECT_EQ(g_native.self, reinterpret_cast<CInstance*>(boundTo));
    EXPECT_EQ(g_native.other, reinterpret_cast<CInstance*>(option ? self : other));
    EXPECT_EQ(g_native.argc, 1);
    EXPECT_EQ(g_native.first, 4.0);
  }

  ErrorLog log;
  RValue result = vmtest::Real(1);
  RValue plain = StructValue(Struct());
  CallMethodOrFunction(nullptr, nullptr, &result, 0, &plain, nullptr);
  EXPECT_EQ(log.messages, std::vector<std::string>{"argument is not a method, unable to call"});
}

TEST_F(CallOps, NativeCallersReachBuiltinsById) {
  int32_t sum = builtins.add("sum", -1, [](RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    *result = vmtest::Real(argc == 2 ? args[0].val + args[1].val : -1);
  });
  RValue a = vmtest::Real(2), b = vmtest::Real(3);
  RValue* args[] = {&a, &b};
  RValue result = vmtest::Unset();
  EXPECT_TRUE(VM_CallBuiltinById(sum, nullptr, nullptr, &result, 2, args));
  EXPECT_EQ(result.val, 5.0);
  EXPECT_FALSE(VM_CallBuiltinById(g_BuiltinCount, nullptr, nullptr, &result, 0, nullptr));
  EXPECT_FALSE(VM_CallBuiltinById(-1, nullptr, nullptr, &result, 0, nullptr));
}

}  // namespace
}  // namespace opstest

namespace opstest {
namespace {

int64_t g_ProfileNow = 0;
int64_t ProfileClock() { return g_ProfileNow += 10; }

TEST_F(CallOps, BuiltinCallsAreTimedUnderTheirIdWhileProfiling) {
  int32_t five = Returning("five", vmtest::Real(5));
  Profiler::SetClock(&ProfileClock);
  Profiler::Start(nullptr, 0);
  g_Profiler.requested = true;
  Profiler::BeginFrame();
  RValue top = Run(Code("call.i " + Id(five) + " 0\npopz.v\ncall.i " + Id(five) + " 0\nret.v"));
  Profiler::EndFrame();
  EXPECT_EQ(top.val, 5.0);
  bool found = false;
  // Node 0 is the frame's root.
  for (int32_t i = 1; i < g_Profiler.nodeCount; ++i) {
    if (g_Profiler.nodes[i].key == ((PROFILE_BUILTIN << 28) | static_cast<uint32_t>(five))) {
      found = true;
      EXPECT_EQ(g_Profiler.nodes[i].calls, 2u);
    }
  }
  EXPECT_TRUE(found) << "no section for the builtin";
  EXPECT_EQ(g_Profiler.stackCount, 0) << "every section is closed";
  Profiler::Shutdown();
  Profiler::SetClock(nullptr);
}

}  // namespace
}  // namespace opstest
