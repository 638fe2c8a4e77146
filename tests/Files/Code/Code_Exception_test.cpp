/*
 * Runs small bytecode programs, written as assembler text, through the interpreter and checks
 * where an exception ends up: in a catch, in a finally block, or in the report for unhandled ones.
 * Many programs are built by TryCatch, whose catch hands the value to the record builtin, so a
 * test reads the program's result first and then looks at what Recorded() holds. The later tests
 * run code as an entry with nothing to catch the exception, and check the error text, the exit
 * code and the installed handler. Flags, hooks and the recorded list outlive a single run, so
 * tests that loop clear them between rounds.
 */
#include <string>
#include <vector>

#include "support/ScriptRunFixture.h"
#include "support/CallHandlers.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Debug/Debug_State.h"
#include "Files/ScriptObject/GCRootSet.h"

namespace {

using extest::MemberText;
using extest::ScriptRunTest;
using extest::Text;

// try { <body> } catch (e) { record(e) } ; then 2 is the result (1 when
// the body ran through).
std::string TryCatch(const std::string& body) {
  // The first value pushed for try_hook is the finally target and the second the catch target,
  // with -1 for none. At the catch label the exception lies on the stack: try_unhook's own result
  // is popped first, so that record 1 then takes the exception as its argument. Both paths leave
  // one number behind, 1 or 2, which becomes the result of the program or stays for the code that
  // follows. The body must therefore leave the stack as it found it.
  return "push.i -1\nconv.i.v\npush.i {catch}\nconv.i.v\ncall.i try_hook 2\npopz.v\n" + body +
         "call.i try_unhook 0\npopz.v\npush.d 1\nconv.d.v\nb end\n"
         "catch:\ncall.i try_unhook 0\npopz.v\ncall.i record 1\npopz.v\ncall.i finish_catch 0\npopz.v\npush.d "
         "2\nconv.d.v\n"
         "end:\n";
}

// Flattens the member to text lines, so that one comparison covers all its forms. An exception
// made without entries holds a number there instead of an array, and 0 is given as "#0"; a missing
// member or another kind gives a marker text, so the test fails with a readable difference.
std::vector<std::string> StackTrace(const RValue& e) {
  RValue* m = QVObjectBase::FindMember(e.pObj, "stacktrace");
  if (m == nullptr) return {"<missing>"};
  if (GetRValueKind(m) == VALUE_REAL) return {"#" + std::to_string(static_cast<int>(m->val))};
  std::vector<std::string> out;
  if (GetRValueKind(m) != VALUE_ARRAY) return {"<not an array>"};
  for (int32_t i = 0; i < m->pArray->length; ++i) out.push_back(Text(&m->pArray->items[i]));
  return out;
}

// A missing member and one that is not a real both give -12345, which no test here expects, so
// either case fails the comparison instead of reading through a null pointer.
double Number(const RValue& s, const char* name) {
  RValue* m = QVObjectBase::FindMember(s.pObj, name);
  return m != nullptr && GetRValueKind(m) == VALUE_REAL ? m->val : -12345;
}

TEST_F(ScriptRunTest, RuntimeErrorInsideTryIsCaughtAsAStruct) {
  // The failing call sits on line 2 of the source.
  const std::string source = TryCatch("here:\ncall.i fail 0\npopz.v\n");
  CCode* code =
      Code(source, "krl_Script_thrower", {{0, 0}, {LabelOffset(source, "here"), 9}}, "setup();\nfail_now();\n");
  RValue result = Run(code);
  EXPECT_EQ(result.val, 2.0);
  ASSERT_EQ(Recorded().size(), 1u);
  const RValue& e = Recorded()[0];
  ASSERT_EQ(GetRValueKind(&e), VALUE_OBJECT);
  EXPECT_STREQ(e.pObj->m_class, "QVKRLException");
  EXPECT_EQ(MemberText(e, "message"), "boom 42");
  const std::string longMessage = MemberText(e, "longMessage");
  EXPECT_NE(longMessage.find("ERROR in action number 1\n"), std::string::npos) << longMessage;
  EXPECT_NE(longMessage.find("boom 42"), std::string::npos) << longMessage;
  EXPECT_NE(longMessage.find(" at krl_Script_thrower (line 2) - fail_now();\n"), std::string::npos) << longMessage;
  EXPECT_EQ(MemberText(e, "script"), "krl_Script_thrower");
  EXPECT_EQ(Number(e, "line"), 2.0);
  EXPECT_EQ(StackTrace(e), std::vector<std::string>{"krl_Script_thrower (line 2)"});
  // Its own prototype gives it a text form.
  ASSERT_NE(e.pObj->m_prototype, nullptr);
  // The struct itself has the plain class name, while its prototype carries the bracketed one and
  // holds toString. Both are compared, since mixing them up would still leave the members
  // readable.
  EXPECT_STREQ(e.pObj->m_prototype->m_class, "[[QVKRLException]]");
  EXPECT_NE(QVObjectBase::FindMember(e.pObj->m_prototype, "toString"), nullptr);
  // A caught exception must leave neither flag set, or later code would be taken for still
  // unwinding.
  EXPECT_FALSE(g_ExceptionInFlight);
  EXPECT_FALSE(g_ExceptionPending);
}

// Covers an error raised one script below the try and a throw in the try's own frame, in the loop
// with a debugger attached and in the one without. The same two code objects run in both rounds.
TEST_F(ScriptRunTest, BothLoopsCatchErrorsAndThrows) {
  Script("inner", "call.i fail 0\npopz.v\n");
  CCode* error = Code(TryCatch("call.i inner 0\npopz.v\n"));
  CCode* thrown = Code(TryCatch("push.d 8\nconv.d.v\ncall.i throw 1\npopz.v\n"));
  int marker = 0;
  for (bool debugging : {false, true}) {
    SCOPED_TRACE(debugging ? "debugging loop" : "plain loop");
    void* saved = DebuggerState.attached;
    // A non-null pointer stands for an attached debugger here. It points at a local, so the old
    // value is put back before the first ASSERT, which could leave the function early and keep the
    // pointer after the local is gone.
    DebuggerState.attached = debugging ? &marker : nullptr;
    RValue first = Run(error);
    RValue second = Run(thrown);
    DebuggerState.attached = saved;
    EXPECT_EQ(first.val, 2.0);
    EXPECT_EQ(second.val, 2.0);
    ASSERT_EQ(Recorded().size(), 2u);
    EXPECT_EQ(MemberText(Recorded()[0], "message"), "boom 42");
    EXPECT_EQ(Recorded()[1].val, 8.0);
    // Recorded values own references, so they are released before the list is emptied. Without the
    // clear, the second round would find four values instead of two.
    for (RValue& v : Recorded()) FreeRValue(&v);
    Recorded().clear();
  }
}

TEST_F(ScriptRunTest, ErrorInACalledScriptUnwindsToTheCallersTry) {
  Script("inner", "call.i fail 0\npopz.v\n", {{0, 0}}, "fail();\n");
  Script("middle", "push.d 5\nconv.d.v\npopz.v\ncall.i inner 0\npopz.v\n", {{0, 3}}, "x\ninner();\n");
  CCode* code = Code(TryCatch("call.i middle 0\npopz.v\n"), "event", {{0, 2}}, "a\nmiddle();\n");
  RValue result = Run(code);
  EXPECT_EQ(result.val, 2.0);
  ASSERT_EQ(Recorded().size(), 1u);
  // Frames are listed from the innermost outwards. The frame that failed has no source text after
  // its line, while the frames that were waiting in a call show the text of the calling line.
  EXPECT_EQ(StackTrace(Recorded()[0]),
            (std::vector<std::string>{"inner (line 1)", "middle (line 2) - inner();", "event (line 2) - middle();"}));
  EXPECT_EQ(MemberText(Recorded()[0], "script"), "inner");
}

// Exceptions thrown across frames the loop entered and leaves itself give
// what they give with the calls and returns through their handlers: a throw
// from two frames down given an extra argument, a runtime error from a
// recursion four deep, a catch in a callee that goes on and returns to its
// caller, and a throw from inside a catch. What each catch records (values,
// messages, stack traces) and the arguments and locals a caller reads after
// its callee unwound must be the same; the recursion and the catching
// callee keep a local at each level.
TEST_F(ScriptRunTest, ExceptionsAcrossFramesGiveWhatTheCallHandlersGive) {
  const std::string argument0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  // Turns a value into text that can be compared between passes: std::to_string writes a real with
  // six decimals, hence "2.000000" below, and an exception struct becomes its message followed by
  // its trace lines.
  auto describe = [](const RValue& v) -> std::string {
    if (GetRValueKind(&v) == VALUE_REAL) return std::to_string(v.val);
    if (GetRValueKind(&v) != VALUE_OBJECT) return "kind " + std::to_string(GetRValueKind(&v));
    std::string text = MemberText(v, "message") + " at";
    for (const std::string& line : StackTrace(v)) text += " [" + line + "]";
    return text;
  };
  // Each pass makes its scripts under names of its own, so that each is
  // decoded under the handlers of that pass; the names are put back to
  // compare.
  auto runs = [&](const std::string& pass) {
    const std::string thrower = pass + "thrower", middle = pass + "middle", deep = pass + "deep";
    const std::string catcher = pass + "catcher", rethrower = pass + "rethrower";
    Script(thrower, argument0 + "call.i throw 1\npopz.v\npush.d 99\nconv.d.v\nret.v\n", {{0, 0}}, "throw x;\n");
    // Passes two arguments to a script that reads one, so unwinding has to drop the extra one too.
    // The record after the call would add a second value to the expected {5.000000} if the throw
    // ever came back.
    Script(middle, argument0 + argument0 + "call.i " + thrower + " 2\ncall.i record 1\npopz.v\n" + argument0 + "ret.v\n",
           {{0, 0}}, "thrower(x, x);\n");
    // deep(n): fails at 0, else deep(n - 1), calling itself by its id.
    const std::string deepId = std::to_string(100000 + ScriptTable.count);
    // The id was taken from the table count before this script is added, so it is the id the
    // script itself is about to get. With n = 3 the calls run for 3, 2, 1 and 0, and the last one
    // fails: four deep frames, which together with the caller make the five trace lines expected
    // below.
    Script(deep,
           argument0 +
               "pop.v.v local.100001\npush.l.v local.100001\npush.e 0\nset.i.v le\nbf deeper\n"
               "call.i fail 0\npopz.v\ndeeper:\npush.l.v local.100001\npush.e 1\nsub.i.v\ncall.i " +
               deepId + " 1\nret.v\n",
           {{0, 0}}, "deep(n - 1);\n");
    // The script just added is the last entry of the table. Its source uses a local, so the locals
    // count is set by hand before the code first runs.
    ScriptTable.items[ScriptTable.count - 1]->code->localsCount = 2;
    // catcher(x): keeps x in a local, catches its callee's throw, records its
    // own argument and the local, gives 2.
    Script(catcher,
           argument0 + "pop.v.v local.100001\n" + TryCatch("push.d 4\nconv.d.v\ncall.i " + middle + " 1\npopz.v\n") +
               argument0 + "call.i record 1\npopz.v\npush.l.v local.100001\ncall.i record 1\npopz.v\nret.v\n",
           {{0, 0}}, "middle(4);\n");
    ScriptTable.items[ScriptTable.count - 1]->code->localsCount = 2;
    // rethrower: catches, then throws from inside its catch.
    Script(rethrower,
           "push.i -1\nconv.i.v\npush.i {catch}\nconv.i.v\ncall.i try_hook 2\npopz.v\npush.d 6\nconv.d.v\ncall.i " +
               thrower + " 1\npopz.v\ncatch:\ncall.i try_unhook 0\npopz.v\npush.d 1\nadd.d.v\ncall.i " + thrower +
               " 1\nret.v\n",
           {{0, 0}}, "throw e + 1;\n");
    // One program for each scenario, in the order of the four expectations at the end. The third
    // has no try of its own: it records what catcher returned and gives 3, so a result of 3 shows
    // that the caller went on normally.
    const std::string sources[] = {
        TryCatch("push.d 5\nconv.d.v\ncall.i " + middle + " 1\npopz.v\n"),
        TryCatch("push.e 3\nconv.i.v\ncall.i " + deep + " 1\npopz.v\n"),
        "push.d 8\nconv.d.v\ncall.i " + catcher + " 1\ncall.i record 1\npopz.v\npush.d 3\nconv.d.v\n",
        TryCatch("call.i " + rethrower + " 0\npopz.v\n"),
    };
    std::string all;
    for (const std::string& source : sources) {
      RValue r = Run(Code(source + "ret.v\n", "caller", {{0, 0}}, "call();\n"));
      all += "gives " + describe(r) + ", recorded";
      for (const RValue& v : Recorded()) all += " {" + describe(v) + "}";
      all += g_ExceptionInFlight || g_ExceptionPending ? ", still in flight\n" : "\n";
      FreeRValue(&r);
      for (RValue& v : Recorded()) FreeRValue(&v);
      Recorded().clear();
    }
    for (size_t at = all.find(pass); at != std::string::npos; at = all.find(pass, at)) all.erase(at, pass.size());
    return all;
  };
  // The two passes are compared with each other inside the helper. The literal expectations below
  // are still needed, since two passes could agree on a wrong result.
  const std::string inlined = test::SameThroughTheCallHandlers([&](int pass) { return runs(pass == 0 ? "a_" : "b_"); });
  EXPECT_NE(inlined.find("gives 2.000000, recorded {5.000000}\n"), std::string::npos) << inlined;
  EXPECT_NE(inlined.find("gives 2.000000, recorded {boom 42 at [deep (line 1)] [deep (line 1) - deep(n - 1);] "
                         "[deep (line 1) - deep(n - 1);] [deep (line 1) - deep(n - 1);] [caller (line 1) - call();]}\n"),
            std::string::npos)
      << inlined;
  EXPECT_NE(inlined.find("gives 3.000000, recorded {4.000000} {8.000000} {8.000000} {2.000000}\n"), std::string::npos)
      << inlined;
  EXPECT_NE(inlined.find("gives 2.000000, recorded {7.000000}\n"), std::string::npos) << inlined;
}

// The body goes on after the throw to record 6, so a list holding just 5 shows that control left
// at the throw.
TEST_F(ScriptRunTest, ThrownValuesReachTheCatchUnchanged) {
  CCode* code =
      Code(TryCatch("push.d 5\nconv.d.v\ncall.i throw 1\npopz.v\npush.d 6\nconv.d.v\ncall.i record 1\npopz.v\n"));
  RValue result = Run(code);
  EXPECT_EQ(result.val, 2.0);
  ASSERT_EQ(Recorded().size(), 1u);  // nothing after the throw ran
  EXPECT_EQ(GetRValueKind(&Recorded()[0]), VALUE_REAL);
  EXPECT_EQ(Recorded()[0].val, 5.0);
}

void MakeText(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueString(result, "thrown text"); }

// A string is used because its reference count makes a copy that is kept too long, or released
// twice, visible as a number.
TEST_F(ScriptRunTest, ThrownStringKeepsOneReferencePerHolder) {
  Function_Add("make_text", &MakeText, 0);
  RValue result = Run(Code(TryCatch("call.i make_text 0\ncall.i throw 1\npopz.v\n")));
  EXPECT_EQ(result.val, 2.0);
  ASSERT_EQ(Recorded().size(), 1u);
  ASSERT_EQ(GetRValueKind(&Recorded()[0]), VALUE_STRING);
  EXPECT_EQ(Text(&Recorded()[0]), "thrown text");
  // The recorded copy and the exception slot; the catch released its own.
  EXPECT_EQ(Recorded()[0].pRefString->refCount.load(), 2);
}

// The entries are separate heap copies because the call frees them and sets the array's pointers
// to null; string literals could not be passed. The empty case gives the number 0 as the stack
// trace.
TEST_F(ScriptRunTest, CreateKRLExceptionTakesTheEntries) {
  const struct {
    std::vector<std::string> entries;
    std::vector<std::string> stacktrace;
  } cases[] = {
      {{}, {"#0"}},
      {{"a (line 1)"}, {"a (line 1)"}},
      {{"b (line 2)", "a (line 1) - call_b();", "event (line 9) - call_a();"},
       {"b (line 2)", "a (line 1) - call_b();", "event (line 9) - call_a();"}},
  };
  for (const auto& c : cases) {
    std::vector<char*> entries;
    for (const std::string& e : c.entries) entries.push_back(DuplicateString(e.c_str()));
    RValue e = objtest::Undefined();
    CreateKRLException(&e, nullptr, nullptr, "msg", "long msg", "scr", 7, entries.data(),
                       static_cast<int32_t>(entries.size()));
    for (char* p : entries) EXPECT_EQ(p, nullptr) << "each entry is freed and cleared";
    ASSERT_EQ(GetRValueKind(&e), VALUE_OBJECT);
    EXPECT_EQ(StackTrace(e), c.stacktrace);
    EXPECT_EQ(MemberText(e, "message"), "msg");
    EXPECT_EQ(MemberText(e, "longMessage"), "long msg");
    EXPECT_EQ(MemberText(e, "script"), "scr");
    EXPECT_EQ(Number(e, "line"), 7.0);
  }
}

TEST_F(ScriptRunTest, InvalidHandlersAreReported) {
  Script("h", "push.d 3\nconv.d.v\nret.v\n");
  RValue missingScript = objtest::Number(100001);
  RValue text = objtest::String("not a function");
  const struct {
    RValue* value;
    std::string message;
  } cases[] = {
      {&missingScript, "attempting to call invalid function with script index 100001"},
      {&text, "argument needs to be callable"},
  };
  for (const auto& c : cases) {
    RValue result = objtest::Undefined();
    std::string message = "<none>";
    try {
      F_ExceptionUnhandledHandler(&result, nullptr, nullptr, 1, c.value);
    } catch (QVKRLException& ex) {
      message = MemberText(ex.value, "message");
      FreeRValue(&ex.value);
    }
    EXPECT_EQ(message, c.message);
    FreeRValue(&result);
  }
  FreeRValue(&text);
}

// The inner hook has a finally target and no catch, the outer one the reverse. The throw of 7
// enters the finally block, which records 99; finish_finally then passes 7 on to the outer catch.
// The record of 98 comes after finish_finally, so it must not run, and two recorded values prove
// that.
TEST_F(ScriptRunTest, FinallyOnlyTryPassesTheExceptionOn) {
  const std::string source =
      "push.i -1\nconv.i.v\npush.i {outer_catch}\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
      "push.i {inner_finally}\nconv.i.v\npush.i -1\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
      "push.d 7\nconv.d.v\ncall.i throw 1\npopz.v\n"
      "inner_finally:\ncall.i try_unhook 0\npopz.v\npopz.v\n"
      "push.d 99\nconv.d.v\ncall.i record 1\npopz.v\n"
      "call.i finish_finally 0\npopz.v\n"
      "push.d 98\nconv.d.v\ncall.i record 1\npopz.v\n"
      "call.i try_unhook 0\npopz.v\nb end\n"
      "outer_catch:\ncall.i try_unhook 0\npopz.v\ncall.i record 1\npopz.v\ncall.i finish_catch 0\npopz.v\n"
      "end:\npush.d 3\nconv.d.v\n";
  RValue result = Run(Code(source));
  EXPECT_EQ(result.val, 3.0);
  ASSERT_EQ(Recorded().size(), 2u);
  EXPECT_EQ(Recorded()[0].val, 99.0);  // the finally block ran
  EXPECT_EQ(Recorded()[1].val, 7.0);  // then the outer catch got the value
  EXPECT_FALSE(g_ExceptionInFlight);
}

int g_freedRecords = 0;
void (*g_realFreeTryRecord)(void*) = nullptr;
void CountingFreeTryRecord(void* record) {
  // Nested hooks form a list, and one call may receive several records, so the nodes are counted
  // and not the calls. The walk comes before the real function, since next cannot be read once the
  // records are freed.
  for (auto* t = static_cast<VMTryRecord*>(record); t != nullptr; t = t->next) ++g_freedRecords;
  g_realFreeTryRecord(record);
}

TEST_F(ScriptRunTest, TryRecordsLeftHookedAreFreedWithTheirFrames) {
  // Nested hooks in a script that returns, and in the entry code that ends,
  // without unhooking: all four records go with their frames.
  g_realFreeTryRecord = g_VMFreeTryRecord;
  // The real function is saved first, as the counting one forwards to it. The pointer is global
  // and is put back right after the run, before the checks.
  g_VMFreeTryRecord = &CountingFreeTryRecord;
  g_freedRecords = 0;
  // Two hooks, one inside the other. Nothing throws, so their catch offset 0 is not jumped to. The
  // text is used in the entry code and in the called script: 2 + 2 gives the four records
  // expected.
  const std::string hooks =
      "push.i -1\nconv.i.v\npush.i 0\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
      "push.i -1\nconv.i.v\npush.i 0\nconv.i.v\ncall.i try_hook 2\npopz.v\n";
  Script("leaves_hooked", hooks + "push.d 1\nconv.d.v\nret.v\n");
  RValue result = Run(Code(hooks + "call.i leaves_hooked 0\n"));
  g_VMFreeTryRecord = g_realFreeTryRecord;
  EXPECT_EQ(result.val, 1.0);
  EXPECT_EQ(g_freedRecords, 4);
}

// The finally block starts with a popz.v, which removes the exception when it is entered by a
// throw. On this normal path the code pushes a 0 in its place, to keep the stack balanced.
// finish_finally then finds nothing to pass on and the program continues to 4.
TEST_F(ScriptRunTest, FinishFinallyWithoutAnExceptionGoesOn) {
  const std::string source =
      "push.i {fin}\nconv.i.v\npush.i -1\nconv.i.v\ncall.i try_hook 2\npopz.v\n"
      "call.i try_unhook 0\npopz.v\npush.d 0\nconv.d.v\n"
      "fin:\npopz.v\ncall.i finish_finally 0\npopz.v\npush.d 4\nconv.d.v\n";
  RValue result = Run(Code(source));
  EXPECT_EQ(result.val, 4.0);
}

struct ErrorCase {
  const char* builtin;
  const char* name;
  const char* message;
};

TEST_F(ScriptRunTest, LanguageErrorStructs) {
  const ErrorCase cases[] = {
      {"range_error", "RangeError", "Unable to resize array"},
      {"reference_error", "ReferenceError", "no such variable"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    RValue result = Run(Code(TryCatch(std::string("call.i ") + c.builtin + " 0\npopz.v\n"), "errs"));
    EXPECT_EQ(result.val, 2.0);
    ASSERT_EQ(Recorded().size(), 1u);
    const RValue& e = Recorded()[0];
    ASSERT_EQ(GetRValueKind(&e), VALUE_OBJECT);
    EXPECT_STREQ(e.pObj->m_class, "Error");
    EXPECT_EQ(MemberText(e, "message"), c.message);
    EXPECT_EQ(MemberText(e, "name"), c.name);
    // The code was made without a line table, so the line is given as -1.
    EXPECT_EQ(MemberText(e, "callstack"), "errs:-1\n");
    EXPECT_NE(e.pObj->m_prototype, nullptr);
    // Member key 0 holds a struct flagged as a builtin member, and its constructor points back to
    // the error itself. The two therefore refer to each other.
    RValue* holder = e.pObj->m_members->Find(0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(GetRValueKind(holder), VALUE_OBJECT);
    EXPECT_EQ(holder->flags, ERV_BuiltinMember);
    RValue* constructor = QVObjectBase::FindMember(holder->pObj, "constructor");
    ASSERT_NE(constructor, nullptr);
    EXPECT_EQ(constructor->pObj, e.pObj);
    FreeRValue(&Recorded()[0]);
    Recorded().clear();
  }
}

// A null message becomes an empty one. With no script running there is no frame to name, so the
// call stack is a fixed text, without the line break that the script case above ends with.
TEST_F(ScriptRunTest, MakeErrorDefaultsTheMessage) {
  RValue e = objtest::Undefined();
  JS_MakeError(&e, "TypeError", nullptr);
  ASSERT_EQ(GetRValueKind(&e), VALUE_OBJECT);
  EXPECT_EQ(MemberText(e, "name"), "TypeError");
  EXPECT_EQ(MemberText(e, "message"), "");
  EXPECT_EQ(MemberText(e, "callstack"), "allocated_outside_vm:-1");
}

// ---- unhandled ---------------------------------------------------------------

class UnhandledTest : public ScriptRunTest {
 protected:
  test::ConsoleCapture console_;
  // Before any error was reported there is no record to ask, so this gives an empty text and the
  // checks fail with a message.
  std::string Shown() const { return g_ErrorLast != nullptr ? g_ErrorLast->Text() : ""; }
};

const std::string kBanner = std::string(92, '#') + "\n";

TEST_F(UnhandledTest, UncaughtNumberIsReportedAndExitsOne) {
  EXPECT_EQ(RunAsEntry(Code("push.d 5\nconv.d.v\ncall.i throw 1\npopz.v\n", "thrower")), 1);
  const std::string shown = Shown();
  // Searching backwards from position 0 can match at the start alone, so this checks that the
  // report begins with the banner.
  EXPECT_EQ(shown.rfind(kBanner, 0), 0u) << shown;
  EXPECT_NE(shown.find("Unable to find a handler for exception 5\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find(kBanner + "thrower (line -1)\n"), std::string::npos) << shown;
  EXPECT_NE(test::ConsoleCapture::Text().find("ERROR!!! :: " + kBanner), std::string::npos);
  EXPECT_TRUE(g_ErrorOccurred);
  EXPECT_EQ(RunnerExitCode, 1);
  EXPECT_FALSE(g_ExceptionInFlight);
}

// At the catch label the caught struct is still on the stack and becomes the argument of throw. It
// already carries its own message, so the report must show "boom 42" without the wording used for
// other values.
TEST_F(UnhandledTest, RethrownExceptionStructIsNotWrappedAgain) {
  const std::string source =
      "push.i -1\nconv.i.v\npush.i {catch}\nconv.i.v\ncall.i try_hook 2\npopz.v\ncall.i fail 0\npopz.v\n"
      "catch:\ncall.i try_unhook 0\npopz.v\ncall.i throw 1\npopz.v\n";
  EXPECT_EQ(RunAsEntry(Code(source, "rethrower")), 1);
  const std::string shown = Shown();
  EXPECT_NE(shown.find("boom 42"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Unable to find a handler"), std::string::npos) << shown;
}

TEST_F(UnhandledTest, UncaughtLanguageErrorsAreReported) {
  for (const char* builtin : {"reference_error", "range_error"}) {
    SCOPED_TRACE(builtin);
    // The round before ended in an uncaught error, so the flag is cleared to let both rounds start
    // alike.
    g_GameEnding = false;
    EXPECT_EQ(RunAsEntry(Code(std::string("call.i ") + builtin + " 0\npopz.v\n", "lang")), 1);
    const std::string shown = Shown();
    EXPECT_NE(shown.find("Unable to find a handler for exception "), std::string::npos) << shown;
    // The error's call stack follows on the next line.
    EXPECT_NE(shown.find("\nlang:-1\n"), std::string::npos) << shown;
    EXPECT_FALSE(g_ExceptionInFlight);
  }
}

TEST_F(UnhandledTest, HandlerDecidesTheExitCode) {
  Script("returns_three", "push.d 3\nconv.d.v\nret.v\n");
  Script("returns_nothing", "push.d 0\nconv.d.v\npopz.v\n");
  const struct {
    const char* handler;
    int exitCode;
  } cases[] = {{"returns_three", 3}, {"returns_nothing", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handler);
    // The script's name as operand gives its id, which is installed as handler before the throw. A
    // value returned by the handler becomes the exit code, as with 3; a handler that ends without
    // returning one gives 1.
    CCode* code =
        Code(std::string("push.i ") + c.handler +
             "\nconv.i.v\ncall.i exception_unhandled_handler 1\npopz.v\npush.d 5\nconv.d.v\ncall.i throw 1\npopz.v\n");
    EXPECT_EQ(RunAsEntry(code), c.exitCode);
    EXPECT_EQ(RunnerExitCode, c.exitCode);
    EXPECT_FALSE(g_ErrorOccurred) << "a handled exception shows nothing";
    g_ErrorSuppressed = false;
  }
}

TEST_F(UnhandledTest, NonCallableHandlerGivesTheDefaultReport) {
  // The global is written directly, because the builtin would refuse a text that is not callable.
  SetRValueString(&g_UnhandledExceptionHandler, "not a function");
  EXPECT_EQ(RunAsEntry(Code("push.d 5\nconv.d.v\ncall.i throw 1\npopz.v\n")), 1);
  EXPECT_TRUE(g_ErrorOccurred);
}

TEST_F(UnhandledTest, HandlerBuiltinReturnsThePreviousHandler) {
  Script("h", "push.d 3\nconv.d.v\nret.v\n");
  RValue id = objtest::Number(100000);
  // The result slot starts as -1, so finding undefined in it shows that the builtin wrote it: no
  // handler was set before.
  RValue first = objtest::Number(-1);
  F_ExceptionUnhandledHandler(&first, nullptr, nullptr, 1, &id);
  EXPECT_EQ(GetRValueKind(&first), VALUE_UNDEFINED);
  EXPECT_TRUE(JS_IsCallable(&g_UnhandledExceptionHandler));
  RValue none = objtest::Undefined();
  RValue second = objtest::Undefined();
  // Passing undefined removes the handler. The old one moves out through the result, which the
  // test then has to release.
  F_ExceptionUnhandledHandler(&second, nullptr, nullptr, 1, &none);
  EXPECT_TRUE(JS_IsCallable(&second));
  EXPECT_EQ(GetRValueKind(&g_UnhandledExceptionHandler), VALUE_UNDEFINED);
  FreeRValue(&second);
}

// The shutdown between two games resets the interpreter's record: a method
// handler of the first game leaves the roots and is not kept for the next.
TEST_F(UnhandledTest, TheRunStateResetDropsTheHandlerAndTheCounters) {
  Script("h", "push.d 3\nconv.d.v\nret.v\n");
  RValue id = objtest::Number(100000);
  RValue previous = objtest::Undefined();
  F_ExceptionUnhandledHandler(&previous, nullptr, nullptr, 1, &id);
  ASSERT_EQ(GetRValueKind(&g_UnhandledExceptionHandler), VALUE_OBJECT);
  // The id was turned into an object held by the global. Its pointer is kept here because the
  // reset clears the global, and the root set is asked about it afterwards.
  QVObjectBase* method = g_UnhandledExceptionHandler.pObj;
  EXPECT_TRUE(GC_IsRooted(method));
  // These values differ from the defaults, so that the checks after the reset cannot pass by
  // chance.
  g_CompareEpsilon = 0.25;
  g_BranchCount = 77;
  g_SuppressUnresolvedTargetErrors = 1;
  VMState_Reset();
  EXPECT_FALSE(GC_IsRooted(method));
  EXPECT_EQ(GetRValueKind(&g_UnhandledExceptionHandler), VALUE_UNDEFINED);
  EXPECT_EQ(g_CompareEpsilon, kDefaultCompareEpsilon);
  EXPECT_EQ(g_BranchCount, 0u);
  EXPECT_EQ(g_SuppressUnresolvedTargetErrors, 0);
  EXPECT_EQ(g_pCurrentExec, nullptr);
}

}  // namespace
