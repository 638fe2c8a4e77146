// Running code records: results, arguments, nested runs and their stack pool,
// stack growth under live frames, and what a run leaves behind when it ends
// early.
#include <cstdarg>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

#include "Files/Base/Console.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_FastForms.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/ScriptObject/LocalsPool.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/ScriptObject/SlotPool.h"
#include "Platform/MemoryStats.h"
#include "Files/Run/Run_CommandLine.h"
#include "support/ReportCapture.h"
#include "support/VMTest.h"
#include "support/ConsoleCapture.h"
#include "support/ExitTrap.h"
#include "Files/Debug/Debug_State.h"
#include "Host/Thread/Thread.h"
#include "support/StateGuard.h"

namespace vmtest {
namespace {

using VMExecute = VMTest;

TEST_F(VMExecute, ReturnAtDepthZeroBecomesTheResult) {
  struct Case {
    const char* source;
    uint32_t kind;
    double real;
  };
  const Case cases[] = {
      {"push.d 2.5\nret.d", VALUE_REAL, 2.5},    {"push.i 7\nret.i", VALUE_REAL, 7.0},
      {"push.e -1\nret.i", VALUE_REAL, -1.0},    {"push.b 1\nret.b", VALUE_BOOL, 1.0},
      {"push.f 0.5\nret.f", VALUE_REAL, 0.5},    {"push.d 1\npush.d 3\nret.d", VALUE_REAL, 3.0},
      {"push.d 8\nret.e", VALUE_UNDEFINED, 0.0},
  };
  for (const Case& c : cases) {
    RValue r = Run(Code(c.source));
    EXPECT_EQ(GetRValueKind(&r), c.kind) << c.source;
    if (c.kind != VALUE_UNDEFINED) {
      EXPECT_EQ(r.val, c.real) << c.source;
    }
  }
  RValue big = Run(Code("push.l 1234567890123\nret.l"));
  EXPECT_EQ(GetRValueKind(&big), VALUE_INT64);
  EXPECT_EQ(big.v64, 1234567890123);
}

TEST_F(VMExecute, CodeThatLeavesNothingLeavesTheResultUntouched) {
  const char* sources[] = {"exit.i", "push.d 1\npopz.d", "push.i 3\npopz.i\nexit.i\npush.d 9\nret.d"};
  for (const char* source : sources) {
    RValue r = Run(Code(source), 0, nullptr, Real(42));
    EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << source;
    EXPECT_EQ(r.val, 42.0) << source;
  }
}

TEST_F(VMExecute, ArgumentsAreKeptAndMissingOnesReadUndefined) {
  struct Case {
    int32_t declared;
    int32_t given;
  };
  const Case cases[] = {{2, 5}, {3, 1}, {0, 0}, {4, 0}, {1, 1}};
  for (const Case& c : cases) {
    int32_t seenCount = -1;
    std::vector<RValue> seen;
    int32_t probe = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue*) {
      seenCount = VM_CurrentArgumentCount();
      EXPECT_EQ(VM_RunningArgumentCount(ctx), VM_CurrentArgumentCount());
      EXPECT_EQ(VM_RunningArguments(ctx), VM_CurrentArguments());
      seen.assign(VM_CurrentArguments(), VM_CurrentArguments() + VM_CurrentArgumentCount());
    });
    CCode* code = Code("call.i " + std::to_string(probe) + " 0\npopz.v", c.declared);
    std::vector<RValue> given;
    for (int32_t i = 0; i < c.given; ++i) given.push_back(Real(i + 1));
    Run(code, c.given, given.data());

    int32_t expected = c.given > c.declared ? c.given : c.declared;
    ASSERT_EQ(seenCount, expected) << "declared " << c.declared << " given " << c.given;
    for (int32_t i = 0; i < expected; ++i) {
      if (i < c.given) {
        EXPECT_EQ(GetRValueKind(&seen[i]), VALUE_REAL);
        EXPECT_EQ(seen[i].val, i + 1.0);
      } else {
        EXPECT_EQ(GetRValueKind(&seen[i]), VALUE_UNDEFINED) << "argument " << i;
      }
    }
  }
  // The caller's argument state is back once the run is over.
  EXPECT_EQ(g_ArgumentCount, 0);
  EXPECT_EQ(g_Arguments, nullptr);
}

TEST_F(VMExecute, ScriptCallsReturnTheirValueZeroAtTheEndOrUndefinedOnExit) {
  struct Case {
    const char* callee;
    uint32_t kind;
    double real;
  };
  const Case cases[] = {
      {"push.d 4\nret.d", VALUE_REAL, 4.0},
      {"push.d 9\npopz.d", VALUE_REAL, 0.0},  // ran off its end
      {"", VALUE_REAL, 0.0},
      {"exit.i", VALUE_UNDEFINED, 0.0},
      {"push.i 1\nret.b", VALUE_BOOL, 1.0},
  };
  for (const Case& c : cases) {
    int32_t callee = Script(c.callee);
    RValue r = Run(Code("call.i " + std::to_string(callee) + " 0\nret.v"));
    EXPECT_EQ(GetRValueKind(&r), c.kind) << c.callee;
    if (c.kind != VALUE_UNDEFINED) {
      EXPECT_EQ(r.val, c.real) << c.callee;
    }
  }
}

TEST_F(VMExecute, ACalleeGetsItsDeclaredArgumentsAndReleasesThemOnReturn) {
  RValue held;
  CreateRValueString(&held, "kept");
  int32_t make = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) { AssignRValue(result, &held); });
  RValue* calleeArgs = nullptr;
  int32_t probe = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue*) {
    EXPECT_EQ(VM_RunningArgumentCount(ctx), 3);
    EXPECT_EQ(ctx->depth, 1);
    calleeArgs = VM_RunningArguments(ctx);
    EXPECT_EQ(GetRValueKind(&calleeArgs[0]), VALUE_STRING);
    EXPECT_EQ(calleeArgs[0].pRefString, held.pRefString);
    EXPECT_EQ(held.pRefString->refCount.load(), 2);
    EXPECT_EQ(GetRValueKind(&calleeArgs[1]), VALUE_UNDEFINED);
    EXPECT_EQ(GetRValueKind(&calleeArgs[2]), VALUE_UNDEFINED);
    // The frame sits directly below the first argument.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->frame) + sizeof(VMFrame), reinterpret_cast<uint8_t*>(calleeArgs));
    calleeArgs[1] = Real(5);  // overwritten by the callee, released with the frame
  });
  int32_t callee = Script("call.i " + std::to_string(probe) + " 0\npopz.v\npush.d 6\nret.d", 3);
  RValue r = Run(Code("call.i " + std::to_string(make) + " 0\ncall.i " + std::to_string(callee) + " 1\nret.v"));
  EXPECT_EQ(r.val, 6.0);
  ASSERT_NE(calleeArgs, nullptr);
  // The first two slots were released; the last one now holds the call's value.
  EXPECT_EQ(GetRValueKind(&calleeArgs[0]), VALUE_UNDEFINED);
  EXPECT_EQ(GetRValueKind(&calleeArgs[1]), VALUE_UNDEFINED);
  EXPECT_EQ(calleeArgs[2].val, 6.0);
  EXPECT_EQ(held.pRefString->refCount.load(), 1) << "the callee's copy was released with its frame";
  FreeRValue(&held);
}

TEST_F(VMExecute, FramesCarryTheMarkAndLinkToTheirCaller) {
  int32_t probe = AddBuiltin([](VMExecContext* ctx, int32_t, RValue*, RValue*) {
    ASSERT_EQ(ctx->depth, 2);
    int frames = 0;
    const VMFrame* f = ctx->frame;
    while (f != nullptr) {
      EXPECT_EQ(f->mark, 0xAABBCCDDu);
      ++frames;
      if (f->callerBody == nullptr) break;  // the entry frame
      ASSERT_NE(f->callerFrame, nullptr);
      f = f->callerFrame;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(f->callerFrame, nullptr);
  });
  int32_t inner = Script("call.i " + std::to_string(probe) + " 0\nret.v", 0, "inner");
  int32_t outer = Script("call.i " + std::to_string(inner) + " 0\nret.v", 0, "outer");
  Run(Code("call.i " + std::to_string(outer) + " 0\nret.v"));
}

TEST_F(VMExecute, ABrokenFrameMarkStopsTheProcess) {
  int32_t smash = AddBuiltin([](VMExecContext* ctx, int32_t, RValue*, RValue*) { ctx->frame->mark = 0x12345678; });
  int32_t callee = Script("call.i " + std::to_string(smash) + " 0\nret.v");
  CCode* code = Code("call.i " + std::to_string(callee) + " 0\nret.v");
  test::ExitTrap trap;
  try {
    Run(code);
    ADD_FAILURE() << "the run went on over a broken frame";
  } catch (const test::ExitCalled& e) {
    EXPECT_EQ(e.code, -1);
  }
}

TEST_F(VMExecute, CallingAMissingScriptIsAnInterpreterFault) {
  int32_t missing = MissingScript();
  bool after = false;
  int32_t later = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue*) { after = true; });
  CCode* code = Code("call.i " + std::to_string(missing) + " 0\ncall.i " + std::to_string(later) + " 0\nret.v");

  // Suppressed: the block is abandoned, nothing after the call runs; the
  // failed call's value is undefined.
  g_ErrorSuppressed = true;
  RValue r = Run(code, 0, nullptr, Real(3));
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_FALSE(after);
  EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);
  g_ErrorSuppressed = false;

  // Otherwise the process ends with -1 after the report.
  test::ExitTrap trap;
  testing::internal::CaptureStdout();
  int exitCode = 0;
  try {
    Run(code);
  } catch (const test::ExitCalled& e) {
    exitCode = e.code;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(exitCode, -1);
  EXPECT_NE(out.find("call to non-existent script\n"), std::string::npos) << out;
  EXPECT_FALSE(after);
}

TEST_F(VMExecute, AConstructorCalledWithoutNewIsReportedAndStillRuns) {
  struct Case {
    int32_t permission;
    bool reported;
  };
  const Case cases[] = {{0, true}, {1, false}, {-3, true}};
  for (const Case& c : cases) {
    int32_t ctor = Script("push.d 7\nret.d", 0, "ctor");
    ScriptRecord(ctor)->code->codeFlags = static_cast<int32_t>(CODE_FLAG_CONSTRUCTOR);
    CCode* code = Code("call.i " + std::to_string(ctor) + " 0\nret.v");
    g_ConstructorPermission = c.permission;
    g_ErrorSuppressed = true;
    g_ErrorFlag = false;
    RValue r = Run(code);
    EXPECT_EQ(g_ErrorFlag, c.reported) << "permission " << c.permission;
    EXPECT_EQ(r.val, 7.0);
    EXPECT_EQ(g_ConstructorPermission, c.permission) << "the check leaves the counter as it found it";
  }
}

TEST_F(VMExecute, The32ndNestedRunTakesASecondPoolBlock) {
  // Make sure one pool block exists, then nest until every chunk of the
  // existing blocks is in use and one more run starts.
  Run(Code("exit.i"));
  ASSERT_EQ(g_VMStackPool.inUse, 0);
  const int32_t blocksBefore = g_VMStackPool.blockCount;
  const int32_t chunksFree = g_VMStackPool.freeCount;
  ASSERT_EQ(chunksFree, blocksBefore * 31);

  std::vector<int32_t> blocksAtDepth;
  CCode* nested = nullptr;
  int32_t dive = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue*) {
    blocksAtDepth.push_back(g_VMStackPool.blockCount);
    if (static_cast<int32_t>(blocksAtDepth.size()) <= chunksFree) Run(nested);
  });
  nested = Code("call.i " + std::to_string(dive) + " 0\npopz.v");
  Run(nested);

  ASSERT_EQ(static_cast<int32_t>(blocksAtDepth.size()), chunksFree + 1);
  for (int32_t i = 0; i < chunksFree; ++i) EXPECT_EQ(blocksAtDepth[i], blocksBefore) << "run " << i + 1;
  EXPECT_EQ(blocksAtDepth.back(), blocksBefore + 1) << "run " << chunksFree + 1;
  if (blocksBefore == 1) {
    EXPECT_EQ(blocksAtDepth.size(), 32u);
  }
  EXPECT_EQ(g_VMStackPool.freeCount, (blocksBefore + 1) * 31);
}

// A function that starts inside its body (as one sharing another's block
// does) is entered at its own first instruction.
TEST_F(VMExecute, ACallEntersAFunctionAtItsEntryOffset) {
  const std::string source = "push.d 4\nret.d\npush.d 5\nret.d";
  const int32_t whole = Script(source);
  const int32_t later = Script(source);
  ScriptRecord(later)->code->entryOffset = 16;
  for (auto [id, expected] : {std::pair{whole, 4.0}, std::pair{later, 5.0}}) {
    RValue r = Run(Code("call.i " + std::to_string(id) + " 0\nret.v"));
    ASSERT_EQ(GetRValueKind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, expected);
  }
}

TEST_F(VMExecute, DeepScriptRecursionGrowsTheStackAndKeepsFramesValid) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  const int32_t levels = 1500;  // about 170 KB of frames: several moves
  int32_t remaining = levels;
  int32_t more =
      AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) { *result = Real(remaining-- > 0 ? 1 : 0); });
  int32_t grownSize = 0;
  int32_t leaf = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue* result) {
    grownSize = ctx->stackSize;
    int frames = 0;
    for (const VMFrame* f = ctx->frame;; f = f->callerFrame) {
      ASSERT_EQ(f->mark, 0xAABBCCDDu) << "frame " << frames;
      ++frames;
      if (f->callerBody == nullptr) break;
    }
    *result = Real(frames);
  });
  int32_t self = static_cast<int32_t>(scripts_.size()) + 100000;
  // Each level passes 1 down and, back from its call, adds its own argument:
  // the callers' arguments have moved with the stack too.
  const std::string argument0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  int32_t recurse = Script("call.i " + std::to_string(more) + " 0\nconv.v.b\nbf done\npush.d 1\nconv.d.v\ncall.i " +
                               std::to_string(self) + " 1\n" + argument0 + "add.v.v\nret.v\ndone:\ncall.i " +
                               std::to_string(leaf) + " 0\nret.v",
                           1);
  ASSERT_EQ(recurse, self);
  RValue r = Run(Code("push.d 1\nconv.d.v\ncall.i " + std::to_string(recurse) + " 1\nret.v"));
  EXPECT_GT(grownSize, 32768);
  EXPECT_EQ(grownSize % 16384, 0);
  ASSERT_EQ(GetRValueKind(&r), VALUE_REAL);
  // every level, the first call and the entry frame, and each level's argument
  EXPECT_EQ(r.val, levels + 2.0 + levels);
}

// A script that calls itself for ever (each frame with 100 declared
// arguments, so the cap comes after about 40,000 calls) ends with one
// "stack overflow" report at the maximum size; suppressed, the run is
// abandoned and every frame released.
TEST_F(VMExecute, RunawayRecursionStopsAtTheStackCapWithAStackOverflow) {
  int32_t largest = 0;
  int32_t calls = 0;
  int32_t probe = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue* result) {
    ++calls;
    if (ctx->stackSize > largest) largest = ctx->stackSize;
    *result = Real(1);
  });
  int32_t self = static_cast<int32_t>(scripts_.size()) + 100000;
  int32_t recurse =
      Script("call.i " + std::to_string(probe) + " 0\npopz.v\ncall.i " + std::to_string(self) + " 0\nret.v", 100);
  ASSERT_EQ(recurse, self);
  CCode* code = Code("call.i " + std::to_string(recurse) + " 0\nret.v");

  EXPECT_EQ(ReportCapture::MessageOf([&] { Run(code); }), "stack overflow");
  EXPECT_EQ(largest, VM_STACK_MAX_SIZE);

  calls = 0;
  g_ErrorSuppressed = true;
  g_ErrorFlag = false;
  RValue r = Run(code, 0, nullptr, Real(3));
  g_ErrorSuppressed = false;
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_GT(calls, 30000);
  EXPECT_LT(calls, 50000);
  EXPECT_EQ(g_ArgumentCount, 0);
  FreeRValue(&r);
}

// The loop runs common instructions inline; a handler still sees the pc of
// its own instruction and the next one, and a handler replaced before a
// block is decoded is what that block calls.
TEST_F(VMExecute, InlineInstructionsKeepThePcAndReplacedHandlersAreCalled) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  int32_t seenPc = -1;
  int32_t seenNext = -1;
  int32_t probe = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue* result) {
    seenPc = ctx->currentPc;
    seenNext = ctx->pc;
    *result = Real(1);
  });
  const std::string source =
      "push.e 1\nconv.i.v\npush.d 2\nadd.d.v\npop.v.v local.100001\npush.l.v local.100001\npush.d 3\nset.d.v lt\n"
      "bf skip\npush.l.v local.100001\npop.v.v local.100002\nskip:\nat:\ncall.i " +
      std::to_string(probe) + " 0\npopz.v\npush.l.v local.100001\nret.v";
  const test::Program program = test::Assemble(source);
  RValue r = Run(Code(source, 0, 4));
  EXPECT_EQ(GetRValueKind(&r), VALUE_REAL);
  EXPECT_EQ(r.val, 3.0);
  EXPECT_EQ(seenPc, program.label("at"));
  EXPECT_EQ(seenNext, program.label("at") + 8);

  static int adds = 0;
  adds = 0;
  g_VMHandlerTable[VMH_ADD] = [](uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
    ++adds;
    return DoAdd(word, sp, operand, ctx);
  };
  RValue counted = Run(Code("push.e 1\nconv.i.v\npush.d 2\nadd.d.v\nret.v"));
  EXPECT_EQ(counted.val, 3.0);
  EXPECT_EQ(adds, 1);
}

// The inline local forms remember each local's slot per instruction; a
// change of the member map between two runs of an instruction (a member
// moved to a new slot, the map grown, members copied in, a recycled locals
// object, another activation of the same code) must never leave one reading
// or writing a slot the local no longer has.
TEST_F(VMExecute, InlineLocalsFollowEveryChangeOfTheMemberMap) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  constexpr int32_t kA = 100001;
  constexpr int32_t kI = 100002;
  auto setReal = [](QVObjectBase* obj, int32_t id, double value) {
    RValue* slot = obj->FindOrAllocSlot(id);
    FreeRValue(slot);
    *slot = Real(value);
  };
  std::vector<RValue*> orphans;
  using Change = std::function<void(QVObjectBase*, int32_t)>;
  struct Case {
    const char* what;
    Change change;  // gives local a the value 10 * (k + 1)
  };
  const Case cases[] = {
      {"a moved to a new slot",
       [&](QVObjectBase* locals, int32_t k) {
         RValue* old = locals->m_members->Find(kA);
         locals->m_members->Delete(kA);
         *old = Real(-1000);  // what a stale read would see
         orphans.push_back(old);
         setReal(locals, kA, 10.0 * (k + 1));
       }},
      {"the map grown",
       [&](QVObjectBase* locals, int32_t k) {
         for (int32_t j = 0; j < 40; ++j) setReal(locals, 300000 + 40 * k + j, j);
         setReal(locals, kA, 10.0 * (k + 1));
       }},
      {"members copied in, fresh map",
       [&](QVObjectBase* locals, int32_t k) {
         QVObjectBase* source = QVObjectBase::Alloc(4, VALUE_UNSET, 0);
         setReal(source, kA, 10.0 * (k + 1));
         setReal(source, kI, locals->m_members->Find(kI)->val);
         locals->CopyMembersFrom(source, false);
         VM_ReleaseLocals(source);
       }},
      {"members merged in",
       [&](QVObjectBase* locals, int32_t k) {
         QVObjectBase* source = QVObjectBase::Alloc(4, VALUE_UNSET, 0);
         setReal(source, kA, 10.0 * (k + 1));
         locals->CopyMembersFrom(source, true);
         VM_ReleaseLocals(source);
       }},
  };
  for (const Case& c : cases) {
    std::vector<double> seen;
    int32_t k = 0;
    int32_t record = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue* args, RValue* result) {
      seen.push_back(args[0].val);
      c.change(ctx->locals, k++);
      *result = Real(0);
    });
    // a = 0; for (i = 0; i < 3; i++) { record(a); a = a + 1; } return a
    CCode* code = Code(
        "push.d 0\nconv.d.v\npop.v.v local.100001\npush.d 0\nconv.d.v\npop.v.v local.100002\n"
        "loop:\npush.l.v local.100001\ncall.i " +
            std::to_string(record) +
            " 1\npopz.v\n"
            "push.l.v local.100001\npush.d 1\nadd.d.v\npop.v.v local.100001\n"
            "push.l.v local.100002\npush.d 1\nadd.d.v\npop.v.v local.100002\n"
            "push.l.v local.100002\npush.d 3\nset.d.v lt\nbt loop\npush.l.v local.100001\nret.v",
        0, 4);
    RValue r = Run(code);
    EXPECT_EQ(seen, (std::vector<double>{0, 11, 21})) << c.what;
    EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << c.what;
    EXPECT_EQ(r.val, 31.0) << c.what;
  }
  for (RValue* slot : orphans) ReleaseValueSlot(slot);

  // The same instructions in other activations: each level of a recursion
  // reads its own local, and a recycled locals object has none of the
  // members of its last life.
  int32_t counter = 0;
  std::vector<double> levels;
  int32_t next = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) { *result = Real(++counter); });
  int32_t note = AddBuiltin([&](VMExecContext*, int32_t, RValue* args, RValue* result) {
    levels.push_back(args[0].val);
    *result = Real(0);
  });
  const int32_t self = static_cast<int32_t>(scripts_.size()) + 100000;
  int32_t recursive = Script("call.i " + std::to_string(next) +
                             " 0\npop.v.v local.100001\npush.l.v local.100001\npush.d 3\nset.d.v lt\nbf done\n"
                             "call.i " +
                             std::to_string(self) + " 0\npopz.v\ndone:\npush.l.v local.100001\ncall.i " +
                             std::to_string(note) + " 1\npopz.v\npush.l.v local.100001\nret.v");
  ASSERT_EQ(recursive, self);
  ScriptRecord(recursive)->code->localsCount = 2;
  ScriptRecord(recursive)->code->body->localsCount = 2;
  RValue top = Run(Code("call.i " + std::to_string(recursive) + " 0\nret.v"));
  EXPECT_EQ(top.val, 1.0);
  EXPECT_EQ(levels, (std::vector<double>{3, 2, 1}));

  // Sets a only on odd calls, then reads it.
  int32_t odd = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) { *result = Real(++counter % 2); });
  int32_t sometimes = Script("call.i " + std::to_string(odd) +
                             " 0\npush.d 1\nset.d.v eq\nbf read\npush.d 7\nconv.d.v\n"
                             "pop.v.v local.100001\nread:\npush.l.v local.100001\nret.v");
  ScriptRecord(sometimes)->code->localsCount = 2;
  ScriptRecord(sometimes)->code->body->localsCount = 2;
  counter = 0;
  CCode* caller = Code("call.i " + std::to_string(sometimes) + " 0\nret.v");
  RValue first = Run(caller);
  EXPECT_EQ(first.val, 7.0);
  const std::string message = ReportCapture::MessageOf([&] { Run(caller); });
  EXPECT_NE(message.find("not set before reading"), std::string::npos) << message;
}

// A script call makes the locals its code declares only when something
// first asks for them: a callee that never reaches them makes none, one that
// does gets a "Locals" of its declared size, and once the pool holds a
// record a run takes it and gives it back.
TEST_F(VMExecute, ACalleesLocalsAreMadeWhenFirstAskedForAndGoWithItsReturn) {
  bool madeBeforeAsked = true;
  std::string madeClass;
  uint32_t madeCapacity = 0;
  int32_t probe = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue* result) {
    madeBeforeAsked = ctx->locals != nullptr;
    QVObjectBase* locals = VM_RunningLocals(ctx);
    madeClass = locals != nullptr && locals->m_class != nullptr ? locals->m_class : "";
    madeCapacity = locals != nullptr ? locals->m_slotCapacity : 0;
    *result = Real(0);
  });
  auto number = [&](double n) {
    return std::to_string(AddBuiltin([n](VMExecContext*, int32_t, RValue*, RValue* result) { *result = Real(n); }));
  };
  const int32_t untouched = Script("call.i " + number(4) + " 0\nret.v");
  const int32_t asked = Script("call.i " + std::to_string(probe) + " 0\npopz.v\ncall.i " + number(5) +
                               " 0\npop.v.v local.100001\npush.l.v local.100001\nret.v");
  // Written by the inline store's handler, then read back inline.
  const int32_t written =
      Script("call.i " + number(6) + " 0\npop.v.v local.100001\npush.l.v local.100001\nret.v");
  for (int32_t id : {untouched, asked, written}) {
    ScriptRecord(id)->code->localsCount = 3;
    ScriptRecord(id)->code->body->localsCount = 3;
  }
  CCode* caller = Code("call.i " + std::to_string(untouched) + " 0\ncall.i " + std::to_string(asked) +
                       " 0\nadd.v.v\ncall.i " + std::to_string(written) + " 0\nadd.v.v\nret.v");
  Run(caller);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int32_t pooled = GC_PooledLocalsCount();
    RValue r = Run(caller);
    EXPECT_EQ(GetRValueKind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 15.0);
    EXPECT_FALSE(madeBeforeAsked);
    EXPECT_EQ(madeClass, "Locals");
    EXPECT_EQ(madeCapacity, 3u);
    EXPECT_EQ(GC_PooledLocalsCount(), pooled);
  }
}

TEST_F(VMExecute, AManyArgumentRunGetsABiggerStack) {
  std::vector<RValue> args(3000);
  for (size_t i = 0; i < args.size(); ++i) args[i] = Real(static_cast<double>(i));
  double sum = -1;
  int32_t probe = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue*) {
    EXPECT_GT(ctx->stackSize, 3000 * 16);
    sum = 0;
    for (int32_t i = 0; i < VM_CurrentArgumentCount(); ++i) sum += VM_CurrentArguments()[i].val;
  });
  Run(Code("call.i " + std::to_string(probe) + " 0\npopz.v"), static_cast<int32_t>(args.size()), args.data());
  EXPECT_EQ(sum, 2999.0 * 3000.0 / 2);
}

TEST_F(VMExecute, AnAbandonedRunReleasesTheFramesItLeavesBehind) {
  int32_t missing = MissingScript();
  int32_t depthSeen = 0;
  int32_t probe = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue*) { depthSeen = ctx->depth; });
  int32_t inner =
      Script("call.i " + std::to_string(probe) + " 0\npopz.v\ncall.i " + std::to_string(missing) + " 0\nret.v", 2);
  int32_t outer = Script("call.i " + std::to_string(inner) + " 0\nret.v", 1);
  g_ErrorSuppressed = true;
  RValue r = Run(Code("call.i " + std::to_string(outer) + " 0\nret.v"), 0, nullptr, Real(1));
  EXPECT_EQ(depthSeen, 2);
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_EQ(r.val, 1.0);
  EXPECT_EQ(g_ArgumentCount, 0);
}

TEST_F(VMExecute, ANativeExceptionCrossingTheRunPutsTheInterpreterStateBack) {
  int32_t thrower = AddBuiltin([](VMExecContext*, int32_t, RValue*, RValue*) { throw std::runtime_error("native"); });
  int32_t inner = Script("call.i " + std::to_string(thrower) + " 0\nret.v", 2);
  CCode* code = Code("call.i " + std::to_string(inner) + " 0\nret.v");
  RValue outerArg = Real(1);
  g_ArgumentCount = 1;
  g_Arguments = &outerArg;
  EXPECT_THROW(VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 1, &outerArg), std::runtime_error);
  EXPECT_EQ(g_pCurrentExec, nullptr);
  EXPECT_EQ(g_ArgumentCount, 1);
  EXPECT_EQ(g_Arguments, &outerArg);
  g_ArgumentCount = 0;
  g_Arguments = nullptr;
}

TEST_F(VMExecute, NestedRunsLinkTheirContexts) {
  VMExecContext* outerCtx = nullptr;
  CCode* innerCode = nullptr;
  int32_t inner = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue*) {
    EXPECT_EQ(ctx->prev, outerCtx);
    EXPECT_EQ(outerCtx->next, ctx);
    EXPECT_EQ(g_pCurrentExec, ctx);
  });
  innerCode = Code("call.i " + std::to_string(inner) + " 0\npopz.v");
  int32_t outer = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue*) {
    outerCtx = ctx;
    EXPECT_EQ(ctx->prev, nullptr);
    Run(innerCode);
    EXPECT_EQ(ctx->next, nullptr);
    EXPECT_EQ(g_pCurrentExec, ctx);
  });
  Run(Code("call.i " + std::to_string(outer) + " 0\npopz.v"));
  EXPECT_EQ(g_pCurrentExec, nullptr);
}

TEST_F(VMExecute, BranchesJumpFromTheirOwnWordAndPopTheirBool) {
  int32_t count = 0;
  int32_t limit = 5;
  int32_t more = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) { *result = Real(++count < limit); });
  // bt loops back while more answers true; bf skips the value 9.
  CCode* code = Code("top:\ncall.i " + std::to_string(more) +
                     " 0\nconv.v.b\nbt top\npush.i 0\nbf skip\npush.d 9\n"
                     "ret.d\nskip:\npush.i 1\nbf skip\npush.d 4\nret.d");
  RValue r = Run(code);
  EXPECT_EQ(count, limit);
  EXPECT_EQ(r.val, 4.0);
}

// A branch to the end of the block ends the run there, inline, in a fused
// run and through the branch handlers alike: the value pushed before it is
// the result.
TEST_F(VMExecute, ABranchToTheEndOfTheBlockEndsTheRunThere) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  const std::string seven = "push.d 7\nconv.d.v\n", skipped = "push.d 8\nconv.d.v\ndone:";
  const std::string bodies[] = {
      seven + "b done\n" + skipped,
      "push.d 0\nconv.d.v\npop.v.v local.100001\n" + seven + "push.l.v local.100001\npush.d 1\nset.d.v lt\nbt done\n" +
          skipped,  // a local run
      seven + "push.d 0\nconv.d.v\npush.e 1\nset.i.v gt\nbf done\n" + skipped,  // a constant run
      seven + "push.d 1\npush.d 2\nset.d.d lt\nbt done\n" + skipped,  // set and its branch
      seven + "push.e 0\nbf done\n" + skipped,
  };
  const VMHandler standard[] = {DoBranch, DoBranchTrue, DoBranchFalse};
  for (const std::string& body : bodies) {
    for (bool inlined : {true, false}) {
      g_VMHandlerTable[VMH_B] =
          inlined ? standard[0]
                  : [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoBranch(w, sp, o, c); };
      g_VMHandlerTable[VMH_BT] =
          inlined ? standard[1] : [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
            return DoBranchTrue(w, sp, o, c);
          };
      g_VMHandlerTable[VMH_BF] =
          inlined ? standard[2] : [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
            return DoBranchFalse(w, sp, o, c);
          };
      RValue r = Run(Code(body, 0, 2));
      const char* how = inlined ? " inline" : " by the handlers";
      EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << body << how;
      EXPECT_EQ(r.val, 7.0) << body << how;
      FreeRValue(&r);
    }
  }
  g_VMHandlerTable[VMH_B] = DoBranch;
  g_VMHandlerTable[VMH_BT] = DoBranchTrue;
  g_VMHandlerTable[VMH_BF] = DoBranchFalse;
}

// A set followed by bt or bf runs as one fused form; the branch keeps its
// own form for jumps onto it, a set the fused form cannot do goes to its
// handler and the branch still follows, and every taken branch is counted
// for the message pump.
TEST_F(VMExecute, ACompareAndItsBranchRunFusedAndStillCountTheBranch) {
  struct Case {
    const char* source;
    double expected;
  };
  const char* tail = "push.d 0\nret.d\nyes:\npush.d 1\nret.d";
  const Case cases[] = {
      {"push.d 1\npush.d 2\nset.d.d lt\nbt yes\n", 1},
      {"push.d 1\npush.d 2\nset.d.d gt\nbt yes\n", 0},
      {"push.d 1\npush.d 2\nset.d.d gt\nbf yes\n", 1},
      {"push.d 2\npush.d 2\nset.d.d eq\nbf yes\n", 0},
      {"push.l 3\npush.l 4\nset.l.l lt\nbt yes\n", 1},  // set through its handler
      {"push.d 1\npush.d 2\nset.d.d lt\nb onto\npush.d 5\npush.d 6\nset.d.d gt\nonto:\nbt yes\n", 1},
      {"push.d 1\npush.d 2\nset.d.d gt\nb onto\npush.d 5\npush.d 6\nset.d.d lt\nonto:\nbt yes\n", 0},
  };
  for (const Case& c : cases) {
    RValue r = Run(Code(std::string(c.source) + tail));
    EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << c.source;
    EXPECT_EQ(r.val, c.expected) << c.source;
  }

  // i = 0; do { i = i + 1 } while (i < 5000): 4999 taken branches.
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  const uint32_t before = g_BranchCount;
  RValue loops = Run(Code(
      "push.d 0\nconv.d.v\npop.v.v local.100001\nloop:\npush.l.v local.100001\npush.d 1\nadd.d.v\n"
      "pop.v.v local.100001\npush.l.v local.100001\npush.d 5000\nset.d.v lt\nbt loop\npush.l.v local.100001\nret.v",
      0, 2));
  EXPECT_EQ(loops.val, 5000.0);
  EXPECT_EQ(g_BranchCount - before, 4999u);
}

// What a run leaves, for comparing two runs: kind, exact bits, string text.
std::string Describe(const RValue& v) {
  char text[64];
  switch (GetRValueKind(&v)) {
    case VALUE_STRING: return std::string("string:") + (v.pRefString != nullptr ? v.pRefString->Text() : "");
    case VALUE_INT32: snprintf(text, sizeof text, "int32:%d", v.v32); return text;
    default:
      snprintf(text, sizeof text, "kind %u:%016llx", GetRValueKind(&v), static_cast<unsigned long long>(v.v64));
      return text;
  }
}

// What the tests of inline forms share: a builtin making the value under
// test and one noting the values a run hands it.
struct MakeAndNote {
  const std::function<RValue()>* current = nullptr;
  std::vector<std::string> seen;
  Builtin Make() {
    return [this](VMExecContext*, int32_t, RValue*, RValue* result) { *result = (*current)(); };
  }
  Builtin Note() {
    return [this](VMExecContext*, int32_t, RValue* args, RValue* result) {
      seen.push_back(Describe(args[0]));
      *result = Real(0);
    };
  }
};

// What a run gave: its result, its report and what the noting builtin saw.
std::string Outcome(std::vector<std::string>& seen, const std::function<void(RValue*)>& run) {
  seen.clear();
  RValue r = Unset();
  const std::string message = ReportCapture::MessageOf([&] { run(&r); });
  std::string all = Describe(r) + " / " + message;
  for (const std::string& s : seen) all += " | " + s;
  FreeRValue(&r);
  return all;
}

// The handlers behind a wrapper: the decoder gives no inline form to them.
constexpr VMHandler kWrappedRet = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
  return DoRet(w, sp, o, c);
};
constexpr VMHandler kWrappedPush = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
  return Push(w, sp, o, c);
};
constexpr VMHandler kWrappedPushLocal = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
  return DoPushLocal(w, sp, o, c);
};

// The values the inline forms meet most, one of each plain kind and a
// string with the given text, followed by a test's own.
std::vector<std::function<RValue()>> EveryPlainKind(const char* text,
                                                    std::initializer_list<std::function<RValue()>> more = {}) {
  std::vector<std::function<RValue()>> makers = {
      [] { return Real(2.5); },       [text] { return test::StringValue(text); },
      [] { return test::Int64(-5); }, [] { return test::Bool(true); },
      [] { return Undefined(); },     [] { return test::Int32(9); },
  };
  makers.insert(makers.end(), more);
  return makers;
}

// For each made value: runs with the standard handler in `slot` (its inline
// form runs) and with the wrapper (the handler runs) give the same, and the
// made value shows in what they give.
void ExpectInlineMatchesHandler(VMHandler* slot, VMHandler standard, VMHandler wrapper,
                                std::span<const std::function<RValue()>> makers,
                                const std::function<RValue()>*& current, const std::function<std::string()>& runs) {
  for (const auto& maker : makers) {
    current = &maker;
    *slot = standard;
    const std::string inlined = runs();
    *slot = wrapper;
    const std::string handled = runs();
    *slot = standard;
    EXPECT_EQ(inlined, handled);
    RValue expected = maker();
    if (expected.kind != VALUE_UNSET) {
      EXPECT_NE(inlined.find(Describe(expected)), std::string::npos) << inlined;
    }
    FreeRValue(&expected);
  }
}

// Runs of a local push, a second push, arithmetic and a pop (or a compare
// and a branch) run fused. Each case runs once fused and once with the
// arithmetic and compare handlers replaced, so that nothing fuses: the
// result, the local written and the report must be the same over locals of
// every kind (plain ones, strings, undefined, unset), infinities, NaN,
// values within the compare tolerance, a pop over a string or into a local
// not yet set, and a jump onto the middle of a run. Every operator, every
// comparison with either branch and every kind of b is among them, each of
// which the loop may run by an entry of its own.
TEST_F(VMExecute, FusedRunsGiveWhatTheUnfusedInstructionsGive) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  const double inf = std::numeric_limits<double>::infinity();
  struct Values {
    const char* what;
    std::function<RValue()> a, b, c;  // null: the local is not set
  };
  auto real = [](double d) { return [d] { return Real(d); }; };
  auto text = [](const char* t) { return [t] { return test::StringValue(t); }; };
  const Values values[] = {
      {"reals", real(1.5), real(2), real(0)},
      {"a bool", [] { return test::Bool(true); }, real(3), real(0)},
      {"two bools", [] { return test::Bool(true); }, [] { return test::Bool(false); }, real(0)},
      {"an int32", [] { return test::Int32(7); }, real(2), real(0)},
      {"an int64", [] { return test::Int64(5); }, real(-1), real(0)},
      {"a string", text("4"), real(1), real(0)},
      {"undefined", [] { return Undefined(); }, real(1), real(0)},
      {"a unset", nullptr, real(1), real(0)},
      {"b unset", real(1), nullptr, real(0)},
      {"NaN", real(std::nan("")), real(1), real(0)},
      {"equal infinities", real(inf), real(inf), real(0)},
      {"opposite infinities", real(-inf), real(inf), real(0)},
      {"zeros", real(0), real(-0.0), real(0)},
      {"within the tolerance", real(1), real(1 + 1e-12), real(0)},
      {"overflow", real(1e308), real(1e308), real(0)},
      {"c a string", real(1), real(2), text("old")},
      {"c unset", real(1), real(2), nullptr},
  };
  std::vector<std::string> bodies;
  for (const char* op : {"add", "sub", "mul", "div", "and", "or", "xor"}) {
    bodies.push_back(std::string("push.l.v local.a\npush.l.v local.b\n") + op +
                     ".v.v\npop.v.v local.c\npush.l.v local.c\nret.v");
    bodies.push_back(std::string("push.l.v local.a\npush.e -3\n") + op +
                     ".i.v\npop.v.v local.c\npush.l.v local.c\nret.v");
    bodies.push_back(std::string("push.l.v local.a\npush.d 2.5\n") + op + ".d.v\nret.v");
    bodies.push_back(std::string("push.l.v local.a\npush.l.v local.b\n") + op +
                     ".v.v\npop.v.v local.a\npush.l.v local.a\nret.v");  // into a itself
    bodies.push_back(std::string("push.l.v local.a\npush.l.v local.b\n") + op +
                     ".v.v\npop.v.v local.b\npush.l.v local.b\nret.v");  // into b
    bodies.push_back(std::string("push.l.v local.a\npush.l.v local.b\n") + op + ".v.v\nret.v");
    bodies.push_back(std::string("push.l.v local.a\npush.d 2.5\n") + op +
                     ".d.v\npop.v.v local.c\npush.l.v local.c\nret.v");
    // A constant b, the result stored back into a (a += 1 and the like).
    bodies.push_back(std::string("push.l.v local.a\npush.e -3\n") + op +
                     ".i.v\npop.v.v local.a\npush.l.v local.a\nret.v");
    bodies.push_back(std::string("push.l.v local.a\npush.d 2.5\n") + op +
                     ".d.v\npop.v.v local.a\npush.l.v local.a\nret.v");
  }
  // A run that ends the block: the function runs off its end.
  bodies.push_back("push.l.v local.a\npush.e 1\nadd.i.v\npop.v.v local.c");
  bodies.push_back(
      "push.l.v local.a\npush.d 2\nmul.d.v\npush.e -3\nsub.i.v\npush.d 0.5\ndiv.d.v\npop.v.v local.c\n"
      "push.l.v local.c\nret.v");
  bodies.push_back(
      "push.l.v local.a\nb mid\npush.l.v local.b\nmid:\npush.d 2\nadd.d.v\npop.v.v local.c\npush.l.v local.c\nret.v");
  // Every comparison with each branch, over each kind of b: the loop runs
  // each of these by an entry of its own.
  for (const char* cmp : {"lt", "le", "eq", "ne", "ge", "gt"}) {
    for (const char* branch : {"bt", "bf"}) {
      for (const char* b : {"push.l.v local.b\nset.v.v ", "push.d 1\nset.d.v ", "push.e 1\nset.i.v "}) {
        bodies.push_back(std::string("push.l.v local.a\n") + b + cmp + "\n" + branch +
                         " yes\npush.d 0\nret.d\nyes:\npush.d 1\nret.d");
      }
    }
  }

  const Values* current = nullptr;
  // a's value as a call result, for the runs over a value a push did not leave.
  int32_t get = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) {
    *result = current->a != nullptr ? current->a() : Undefined();
  });
  for (const char* cmp : {"lt", "le", "eq", "ne", "ge", "gt"}) {
    for (const char* branch : {"bt", "bf"}) {
      for (const char* b : {"push.e 2\nset.i.v ", "push.d 1.5\nset.d.v "}) {
        bodies.push_back("call.i " + std::to_string(get) + " 0\n" + b + cmp + "\n" + branch +
                         " yes\npush.d 0\nret.d\nyes:\npush.d 1\nret.d");
      }
    }
  }
  // Pairs of pushes that start no run, two and three in a row, their values
  // told apart by a builtin that describes its arguments.
  const int32_t describe = AddBuiltin([&](VMExecContext*, int32_t count, RValue* args, RValue* result) {
    std::string all;
    for (int32_t k = 0; k < count; ++k) all += Describe(args[k]) + ";";
    *result = test::StringValue(all.c_str());
  });
  bodies.push_back("push.l.v local.a\npush.l.v local.b\ncall.i " + std::to_string(describe) + " 2\nret.v");
  bodies.push_back("push.l.v local.b\npush.l.v local.a\npush.l.v local.c\ncall.i " + std::to_string(describe) +
                   " 3\nret.v");
  bodies.push_back("push.l.v local.a\npush.l.v local.a\npush.e 0\npopz.i\ncall.i " + std::to_string(describe) +
                   " 2\nret.v");
  // A constant run over a call's result, with and without its pop.
  for (const char* b : {"push.e -2\nsub.i.v", "push.d 0.25\ndiv.d.v", "push.e 3\nmul.i.v", "push.d 4\nadd.d.v",
                        "push.e -2\nand.i.v", "push.e 5\nxor.i.v", "push.d 6.5\nor.d.v"}) {
    bodies.push_back("call.i " + std::to_string(get) + " 0\n" + b + "\nret.v");
    bodies.push_back("call.i " + std::to_string(get) + " 0\n" + b + "\npop.v.v local.c\npush.l.v local.c\nret.v");
  }
  // Arithmetic over a call's result whose pop into a local runs inline with
  // it, into a local of the pair and into another one.
  for (const char* op : {"add", "sub", "mul", "div"}) {
    for (const char* into : {"local.b", "local.c"}) {
      bodies.push_back("push.l.v local.b\ncall.i " + std::to_string(get) + " 0\n" + op + ".v.v\npop.v.v " + into +
                       "\npush.l.v " + into + "\nret.v");
    }
  }
  // Runs over argument0 of a called script (a; argument1 is b), over an
  // argument past the count and over the argument array: the callee is made
  // with each run, so that it is decoded under the handlers of that run.
  // The array's callees are called by code without locals, so that the
  // frame's last word below the arguments reads as a number.
  const std::string argument0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  const std::string argumentArray = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 1) + "\n";
  std::vector<std::string> callees;
  for (const std::string& a :
       {argument0, "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 4) + "\n", argumentArray}) {
    for (const char* op : {"add", "sub", "mul", "div"}) {
      callees.push_back(a + "push.e -3\n" + op + ".i.v\nret.v");
      callees.push_back(a + "push.d 2.5\n" + op + ".d.v\nret.v");
    }
    for (const char* cmp : {"lt", "le", "eq", "ne", "ge", "gt"}) {
      for (const char* branch : {"bt", "bf"}) {
        for (const char* b : {"push.e 1\nset.i.v ", "push.d 1\nset.d.v "})
          callees.push_back(a + b + cmp + "\n" + branch + " yes\npush.d 0\nret.d\nyes:\npush.d 1\nret.d");
      }
    }
  }
  // Run by the caller below: argument0 is a, argument1 b.
  for (size_t k = 0; k < callees.size(); ++k) bodies.push_back("callee " + std::to_string(k));
  int32_t init = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue* result) {
    const std::function<RValue()>* makers[] = {&current->a, &current->b, &current->c};
    for (int32_t k = 0; k < 3; ++k) {
      if (*makers[k] == nullptr) continue;
      RValue* slot = ctx->locals->FindOrAllocSlot(100001 + k);
      FreeRValue(slot);
      *slot = (*makers[k])();
    }
    *result = Real(0);
  });
  auto runs = [&](const std::string& body) {
    std::string source = "call.i " + std::to_string(init) + " 0\npopz.v\n" + body;
    int32_t locals = 3;
    if (body.rfind("callee ", 0) == 0) {
      const std::string& text = callees[std::stoul(body.substr(7))];
      const int32_t callee = Script(text, 2);
      source = "call.i " + std::to_string(init) + " 0\npopz.v\npush.l.v local.b\npush.l.v local.a\ncall.i " +
               std::to_string(callee) + " 2\nret.v";
      if (text.rfind(argumentArray, 0) == 0) {
        source = "push.d 1\nconv.d.v\npush.d 2\nconv.d.v\ncall.i " + std::to_string(callee) + " 2\nret.v";
        locals = 0;
      }
    }
    for (const char* name : {"local.a", "local.b", "local.c"}) {
      const std::string id = name == std::string("local.a")   ? "local.100001"
                             : name == std::string("local.b") ? "local.100002"
                                                              : "local.100003";
      for (size_t at = source.find(name); at != std::string::npos; at = source.find(name, at + 1))
        source.replace(at, strlen(name), id);
    }
    RValue r = Unset();
    const std::string message = ReportCapture::MessageOf([&] { r = Run(Code(source, 0, locals)); });
    const std::string seen = Describe(r) + " / " + message;
    FreeRValue(&r);
    return seen;
  };
  VMHandler standard[VMH_COUNT];
  memcpy(standard, g_VMHandlerTable, sizeof standard);
  auto fuse = [&](bool on) {
    memcpy(g_VMHandlerTable, standard, sizeof standard);
    if (on) return;
    g_VMHandlerTable[VMH_PUSHLOC] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoPushLocal(w, sp, o, c);
    };
    g_VMHandlerTable[VMH_ADD] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoAdd(w, sp, o, c);
    };
    g_VMHandlerTable[VMH_SUB] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoSub(w, sp, o, c);
    };
    g_VMHandlerTable[VMH_MUL] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoMul(w, sp, o, c);
    };
    g_VMHandlerTable[VMH_DIV] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoDiv(w, sp, o, c);
    };
    g_VMHandlerTable[VMH_SET] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoSet(w, sp, o, c);
    };
    g_VMHandlerTable[VMH_AND] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoAnd(w, sp, o, c);
    };
    g_VMHandlerTable[VMH_OR] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoOr(w, sp, o, c);
    };
    g_VMHandlerTable[VMH_XOR] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
      return DoXor(w, sp, o, c);
    };
  };
  int32_t differences = 0;
  for (const Values& v : values) {
    current = &v;
    for (const std::string& body : bodies) {
      fuse(true);
      const std::string fused = runs(body);
      fuse(false);
      const std::string unfused = runs(body);
      EXPECT_EQ(fused, unfused) << v.what << "\n" << body;
      differences += fused != unfused;
    }
  }
  fuse(true);
  EXPECT_EQ(differences, 0);

  // Which runs fuse: only where each operand type is what the pushes before
  // it leave, and only over standard handlers.
  struct Shape {
    std::string source;
    int first;
  };
  const Shape shapes[] = {
      {"push.l.v local.100001\npush.l.v local.100002\nadd.v.v\npop.v.v local.100003",
       VM_RunForm(VM_FORM_LOCAL_ARITH_POP, VM_RUN_LOCAL)},
      {"push.l.v local.100001\npush.e 1\nsub.i.v\npopz.v", VM_RunForm(VM_FORM_LOCAL_ARITH, VM_RUN_IMMEDIATE)},
      {"push.l.v local.100001\npush.e 1023\nand.i.v\npopz.v", VM_RunForm(VM_FORM_LOCAL_LOGIC, VM_RUN_IMMEDIATE)},
      {"push.l.v local.100001\npush.l.v local.100002\nxor.v.v\npop.v.v local.100003",
       VM_RunForm(VM_FORM_LOCAL_LOGIC, VM_RUN_LOCAL)},
      {"push.e 7\nor.i.v\npop.v.v local.100003", VM_RunForm(VM_FORM_CONST_LOGIC, VM_RUN_IMMEDIATE)},
      {"push.l.v local.100001\npush.e 1023\nand.i.i\npopz.i", VM_FORM_PUSH_LOCAL},
      {"push.l.v local.100001\npush.d 1\nset.d.v lt\nbf 0", VM_RunForm(VM_FORM_LOCAL_SET_BRANCH, VM_RUN_DOUBLE)},
      {"push.l.v local.100001\npush.d 1\nset.d.v lt\npopz.b", VM_FORM_PUSH_LOCAL},
      {"push.l.v local.100001\npush.e 1\nadd.d.v\npopz.v", VM_FORM_PUSH_LOCAL},  // push.e read as a double
      {"push.l.v local.100001\npush.l 1\nadd.l.v\npopz.v", VM_FORM_PUSH_LOCAL},  // a long
      {"push.l.v local.100001\npush.d 1\nadd.d.d\npopz.d", VM_FORM_PUSH_LOCAL},  // a read as a double
      {"push.d 2\ndiv.d.v\npop.v.v local.100003", VM_RunForm(VM_FORM_CONST_ARITH_POP, VM_RUN_DOUBLE)},
      {"push.e 2\nmul.i.v\npopz.v", VM_RunForm(VM_FORM_CONST_ARITH, VM_RUN_IMMEDIATE)},
      {"push.e 2\nmul.i.i\npopz.i", VM_FORM_PUSH_IMMEDIATE},
      {"push.e 2\nset.i.v le\nbt 0", VM_RunForm(VM_FORM_CONST_SET_BRANCH, VM_RUN_IMMEDIATE)},
      {"push.e 2\nset.i.v le\npopz.b", VM_FORM_PUSH_IMMEDIATE},
      {"push.d 1\npush.d 2\nset.d.d lt\nbt 0", VM_FORM_PUSH_8},
      {argument0 + "push.e 1\nsub.i.v\npopz.v", VM_RunForm(VM_FORM_ARGUMENT_ARITH, VM_RUN_IMMEDIATE)},
      {argument0 + "push.d 2\nset.d.v lt\nbf 0", VM_RunForm(VM_FORM_ARGUMENT_SET_BRANCH, VM_RUN_DOUBLE)},
      {argument0 + "push.e 2\nset.i.v lt\npopz.b", VM_FORM_PUSH_ARGUMENT},
      {argument0 + "push.l.v local.100001\nadd.v.v\npopz.v", VM_FORM_PUSH_ARGUMENT},
      {argument0 + "push.e 1\nsub.i.i\npopz.i", VM_FORM_PUSH_ARGUMENT},
      {"add.v.v\npop.v.v local.100003", VM_FORM_ARITH_POP},
      {"div.d.v\npop.v.v local.100003", VM_FORM_ARITH_POP},
      {"add.i.i\npop.v.v local.100003", VM_FORM_ADD},  // no value for the pop to take
      {"mul.v.v\npopz.v", VM_FORM_MUL},
      {"push.l.v local.100001\npush.l.v local.100002\npush.e 0\npopz.i", VM_FORM_PUSH_LOCAL_PAIR},
      {"push.l.v local.100001\npush.l.v local.100002\npush.l.v local.100001\npopz.v", VM_FORM_PUSH_LOCAL_PAIR},
      // The second push starts a run or a member read: the pair leaves it to that.
      {"push.l.v local.100001\npush.l.v local.100002\npush.l.v local.100001\nadd.v.v\npopz.v", VM_FORM_PUSH_LOCAL},
      {"push.l.v local.100001\npush.l.v local.100002\npush.v stacktop.100005\npopz.v", VM_FORM_PUSH_LOCAL},
      {"push.l.v local.100001\npush.l.v local.100002\npush.e 1\nadd.i.v\npopz.v", VM_FORM_PUSH_LOCAL},
  };
  for (const Shape& shape : shapes) {
    int32_t length = 0;
    uint32_t* words = Words(shape.source, &length);
    VMCodeBlock block(words, length, 3, 0);
    ASSERT_NE(VM_DecodeCodeBlock(&block), nullptr);
    EXPECT_EQ(block.forms[0], shape.first) << shape.source;
  }
  g_VMHandlerTable[VMH_ADD] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
    return DoAdd(w, sp, o, c);
  };
  int32_t length = 0;
  uint32_t* words = Words(shapes[0].source, &length);
  VMCodeBlock replaced(words, length, 3, 0);
  ASSERT_NE(VM_DecodeCodeBlock(&replaced), nullptr);
  // The pushes before the replaced add no longer make a run, only a pair.
  EXPECT_EQ(replaced.forms[0], VM_FORM_PUSH_LOCAL_PAIR);
  EXPECT_EQ(replaced.forms[2], VM_FORM_CALL);
}

// A fused run over an argument clears the read flags as the argument's push
// does: a builtin looking at them after the run sees the same with the run
// fused and unfused, and sees them clear.
TEST_F(VMExecute, AFusedArgumentRunClearsTheReadFlagsAsThePushDoes) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  const int32_t dirty = AddBuiltin([](VMExecContext*, int32_t, RValue*, RValue* result) {
    g_InstanceNotFound = true;
    ArrayIndexError.flag = 1;
    *result = Real(0);
  });
  const int32_t probe = AddBuiltin([](VMExecContext*, int32_t, RValue*, RValue* result) {
    *result = Real((g_InstanceNotFound ? 2 : 0) + (ArrayIndexError.flag != 0 ? 1 : 0));
  });
  const std::string argument0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  const std::string before = "call.i " + std::to_string(dirty) + " 0\npopz.v\n" + argument0;
  const std::string after = "call.i " + std::to_string(probe) + " 0\nret.v";
  const std::string runs[] = {
      before + "push.e 1\nadd.i.v\npopz.v\n" + after,
      before + "push.d 2\nset.d.v lt\nbt yes\nyes:\n" + after,
  };
  VMHandler standard[VMH_COUNT];
  memcpy(standard, g_VMHandlerTable, sizeof standard);
  for (const std::string& body : runs) {
    std::string seen[2];
    for (int fused = 0; fused < 2; ++fused) {
      memcpy(g_VMHandlerTable, standard, sizeof standard);
      if (fused == 0) {
        g_VMHandlerTable[VMH_ADD] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
          return DoAdd(w, sp, o, c);
        };
        g_VMHandlerTable[VMH_SET] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
          return DoSet(w, sp, o, c);
        };
      }
      const int32_t callee = Script(body, 1);
      RValue r = Run(Code("push.d 1.5\nconv.d.v\ncall.i " + std::to_string(callee) + " 1\nret.v"));
      seen[fused] = Describe(r);
      FreeRValue(&r);
    }
    memcpy(g_VMHandlerTable, standard, sizeof standard);
    EXPECT_EQ(seen[1], seen[0]) << body;
    EXPECT_EQ(seen[1], Describe(Real(0))) << body;
  }
}

// Off the main thread, each copy of a struct onto the stack by an inline push
// of a local is reported, as each copy by the push handler is: one more push
// makes one more report, either way.
TEST_F(VMExecute, InlinePushesOfStructsOffTheMainThreadAreEachReported) {
  QVObjectBase* held = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  const int32_t init = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue* result) {
    RValue* slot = ctx->locals->FindOrAllocSlot(100001);
    slot->pObj = held;
    slot->flags = ERV_Default;
    slot->kind = VALUE_OBJECT;
    *result = Real(0);
  });
  // The run stays on this thread; the mark moves to another one for it.
  struct MarkElsewhere {
    MarkElsewhere() {
      std::thread([] { host::MarkMainThread(); }).join();
    }
    ~MarkElsewhere() { host::MarkMainThread(); }
  };
  auto reports = [&](int32_t pushes) {
    std::string source = "call.i " + std::to_string(init) + " 0\npopz.v\n";
    for (int32_t k = 0; k < pushes; ++k) source += "push.l.v local.100001\npopz.v\n";
    test::ConsoleCapture capture;
    test::ConsoleCapture::Clear();
    RValue r = Unset();
    {
      MarkElsewhere elsewhere;
      r = Run(Code(source + "push.d 0\nret.d", 0, 3));
    }
    FreeRValue(&r);
    const std::string text = test::ConsoleCapture::Text();
    int32_t count = 0;
    for (size_t at = text.find("THREAD SAFETY ERROR"); at != std::string::npos;
         at = text.find("THREAD SAFETY ERROR", at + 1))
      ++count;
    return count;
  };
  reports(1);  // what a first run sets up once is not counted
  const int32_t inlined = reports(3) - reports(2);
  g_VMHandlerTable[VMH_PUSHLOC] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
    return DoPushLocal(w, sp, o, c);
  };
  const int32_t handled = reports(3) - reports(2);
  g_VMHandlerTable[VMH_PUSHLOC] = DoPushLocal;
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(inlined, 1);
  GC_FreeObjectSlot(held, false);
}

// ret.v from a called function runs inline in the loop. Each case runs with
// the standard handler and with a replaced one (which is called, so nothing
// runs inline): what the caller sees after the return, the result and the
// report must be the same, for values of every kind (a slot reference
// among them, which no return hands on as one), a callee with locals, a
// recursion, a return inside a with block's caller, callees given the value
// as their first or second argument (released with the frame either way),
// and returns to a call that ends its caller's code.
TEST_F(VMExecute, AnInlineReturnGivesWhatTheReturnHandlerGives) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  RValue held;
  CreateRValueString(&held, "held");
  RValue referenced = Real(1);
  const std::vector<std::function<RValue()>> makers =
      EveryPlainKind("back", {
                                 [&] {
                                   RValue v = Undefined();
                                   AssignRValue(&v, &held);
                                   return v;
                                 },
                                 [&] {
                                   RValue v;
                                   VM_MakeSlotReference(&v, &referenced);
                                   return v;
                                 },
                             });
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make());
  const int32_t note = AddBuiltin([&](VMExecContext*, int32_t, RValue* args, RValue* result) {
    t.seen.push_back(Describe(args[0]) + (VM_IsSlotReference(&args[0]) ? " as a slot reference" : ""));
    *result = Real(0);
  });
  int32_t depth = 0;
  int32_t deeper = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) { *result = Real(++depth < 4); });
  const std::string m = std::to_string(make), n = std::to_string(note), d = std::to_string(deeper);
  const std::string argument0 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 2) + "\n";
  const std::string argument1 = "push.v argument." + std::to_string(g_BuiltinVariableFirstGlobal + 3) + "\n";
  auto runs = [&]() {
    depth = 0;
    const int32_t plain = Script("call.i " + m + " 0\nret.v");
    const int32_t withLocals = Script("call.i " + m + " 0\npop.v.v local.100001\npush.l.v local.100001\nret.v");
    ScriptRecord(withLocals)->code->localsCount = 2;
    ScriptRecord(withLocals)->code->body->localsCount = 2;
    const int32_t self = static_cast<int32_t>(scripts_.size()) + 100000;
    const int32_t recursive = Script("call.i " + d + " 0\nbf done\ncall.i " + std::to_string(self) +
                                     " 0\ncall.i " + n + " 1\npopz.v\ndone:\ncall.i " + m + " 0\nret.v");
    const int32_t returnsItsSecond = Script(argument1 + "ret.v", 2);
    const int32_t returnsItsFirst = Script(argument0 + "ret.v", 2);
    // The return lands past the last instruction; the callee runs off its
    // end (leaving a plain value behind, which needs no release).
    const int32_t three = Script("push.d 3\nconv.d.v\nret.v");
    const int32_t tail = Script("call.i " + std::to_string(three) + " 0");
    // The made value as argument0 (the last pushed), then as argument1.
    const std::string madeFirst = "push.d 1\nconv.d.v\ncall.i " + m + " 0\ncall.i ";
    const std::string madeSecond = "call.i " + m + " 0\npush.d 1\nconv.d.v\ncall.i ";
    std::string source;
    for (int32_t callee : {plain, withLocals, recursive, tail})
      source += "call.i " + std::to_string(callee) + " 0\ncall.i " + n + " 1\npopz.v\n";
    for (int32_t callee : {returnsItsSecond, returnsItsFirst})
      for (const std::string& call : {madeFirst, madeSecond})
        source += call + std::to_string(callee) + " 2\ncall.i " + n + " 1\npopz.v\n";
    source += "call.i " + std::to_string(plain) + " 0\nret.v";
    std::string all = Outcome(t.seen, [&](RValue* r) { *r = Run(Code(source)); });
    // A run whose code ends with the call: the value on top is its result.
    all += " // " + Outcome(t.seen, [&](RValue* r) { *r = Run(Code("call.i " + std::to_string(plain) + " 0")); });
    return all;
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_RET], DoRet, kWrappedRet, makers, t.current, runs);
  EXPECT_EQ(held.pRefString->refCount.load(), 1) << "every copy handed to a callee went with its frame";
  FreeRValue(&held);
}

// argumentN read inline gives what the push handler gives, for every kind of
// argument, for one past the count and for the forms only the handler takes
// (an index, the argument array with or without one).
TEST_F(VMExecute, AnInlineArgumentReadGivesWhatThePushHandlerGives) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  const std::vector<std::function<RValue()>> makers = EveryPlainKind("arg", {
                                                                                [] { return Unset(); },
                                                                            });
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make()), note = AddBuiltin(t.Note());
  const int32_t first = g_BuiltinVariableFirstGlobal;
  const std::string m = std::to_string(make), n = std::to_string(note);
  auto read = [&](const std::string& push) { return push + "\ncall.i " + n + " 1\npopz.v\n"; };
  auto runs = [&]() {
    // argument0, argument1, argument2 past the count, argument, argument0[0], argument[1]
    const int32_t callee = Script(
        read("push.v argument." + std::to_string(first + 2)) + read("push.v argument." + std::to_string(first + 3)) +
        read("push.v argument." + std::to_string(first + 4)) + read("push.v argument." + std::to_string(first + 1)) +
        read("push.e 0\npush.v argument." + std::to_string(first + 2) + "[]") +
        read("push.e 1\npush.v argument." + std::to_string(first + 1) + "[]") + "push.v argument." +
        std::to_string(first + 3) + "\nret.v");
    return Outcome(t.seen, [&](RValue* r) {
      // argument0 is 7, argument1 the made value
      *r = Run(Code("call.i " + m + " 0\npush.d 7\nconv.d.v\ncall.i " + std::to_string(callee) + " 2\nret.v"));
    });
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_PUSH], Push, kWrappedPush, makers, t.current, runs);
}

// An element of a local array read inline gives what the push handler gives:
// every kind of element, a hole, an index past the end or below 0, a local
// that is no array and one that is not set; also where the index is a value
// converted just before (real, bool, int64, string, past the int32 range),
// compared with the conv handler too.
TEST_F(VMExecute, AnInlineLocalElementReadGivesWhatThePushHandlerGives) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  const std::vector<std::function<RValue()>> makers = EveryPlainKind("item");
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make()), note = AddBuiltin(t.Note());
  const std::string m = std::to_string(make), n = std::to_string(note);
  // a[3] is the made value, a[1] a hole; b is a number.
  const std::string setUp = "call.i " + m + " 0\npush.e 3\npop.v.v local.100001[]\n"
                            "push.d 4\npop.v.d local.100002\n";
  auto read = [&](const std::string& local, int32_t index) {
    return "push.e " + std::to_string(index) + "\npush.v local." + local + "[]\ncall.i " + n + " 1\npopz.v\n";
  };
  // The index as compiled code leaves it: a value converted just before
  // the read (the pair runs as one form).
  auto readValue = [&](const std::string& local, const std::string& index) {
    return index + "\nconv.v.i\npush.v local." + local + "[]\ncall.i " + n + " 1\npopz.v\n";
  };
  std::vector<std::string> bodies = {
      read("100001", 3) + read("100001", 1) + read("100001", 0) + read("100001", 3),
      read("100001", 4),
      read("100001", -1),
      read("100002", 0),
      read("100003", 0),
      readValue("100001", "push.d 3.75\nconv.d.v") + readValue("100001", "push.d 2.75\nconv.d.v") +
          readValue("100001", "push.d -0.5\nconv.d.v") + readValue("100001", "push.b true\nconv.b.v") +
          readValue("100001", "push.d 1\nconv.d.v"),
      readValue("100001", "push.d 2147483647.5\nconv.d.v"),
      readValue("100001", "push.d 4\nconv.d.v"),
      readValue("100001", "push.l 3\nconv.l.v"),
      readValue("100001", "push.s \"3\"\nconv.s.v"),
      readValue("100002", "push.d 0\nconv.d.v"),
      readValue("100003", "push.d 0\nconv.d.v"),
  };
  // The read with arithmetic over the value below the index (a run of its
  // own), with and without a pop: into b, which holds a number, and into a
  // local not yet set, which the pop takes on its own.
  for (const char* op : {"add", "sub", "mul", "div"}) {
    for (const char* below : {"push.l.v local.100002", "push.b true\nconv.b.v", "push.s \"x\"\nconv.s.v"}) {
      for (const char* index : {"push.d 3.75\nconv.d.v", "push.d 1\nconv.d.v", "push.d 4\nconv.d.v"}) {
        for (const char* into : {"", "100002", "100004"}) {
          std::string body = std::string(below) + "\n" + index + "\nconv.v.i\npush.v local.100001[]\n" + op + ".v.v\n";
          if (*into != 0) body += std::string("pop.v.v local.") + into + "\npush.l.v local." + into + "\n";
          bodies.push_back(body + "call.i " + n + " 1\npopz.v\n");
        }
      }
    }
  }
  auto runs = [&]() {
    std::string all;
    for (const std::string& body : bodies) {
      all += Outcome(t.seen, [&](RValue* r) { *r = Run(Code(setUp + body + "push.e 1\nret.i", 0, 4)); }) + "\n";
    }
    return all;
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_PUSH], Push, kWrappedPush, makers, t.current, runs);
  const VMHandler wrappedConv = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
    return DoConv(w, sp, o, c);
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_CONV], DoConv, wrappedConv, makers, t.current, runs);
  int32_t length = 0;
  uint32_t* words = Words("conv.v.i\npush.v local.100001[]\npopz.v", &length);
  VMCodeBlock block(words, length, 2, 0);
  ASSERT_NE(VM_DecodeCodeBlock(&block), nullptr);
  EXPECT_EQ(block.forms[0], VM_FORM_CONV_ELEMENT);
  EXPECT_EQ(block.forms[1], VM_FORM_PUSH_LOCAL_ELEMENT);
  // Which reads run with their arithmetic: over two values only.
  const std::pair<const char*, int> shapes[] = {
      {"conv.v.i\npush.v local.100001[]\nadd.v.v\npop.v.v local.100002", VM_FORM_ELEMENT_ARITH_POP},
      {"conv.v.i\npush.v local.100001[]\nmul.v.v\npopz.v", VM_FORM_ELEMENT_ARITH},
      {"conv.v.i\npush.v local.100001[]\nsub.v.d\npopz.v", VM_FORM_CONV_ELEMENT},
      {"conv.v.i\npush.v local.100001[]\nset.v.v lt\npopz.b", VM_FORM_CONV_ELEMENT},
  };
  for (const auto& [source, form] : shapes) {
    uint32_t* shapeWords = Words(source, &length);
    VMCodeBlock shape(shapeWords, length, 2, 0);
    ASSERT_NE(VM_DecodeCodeBlock(&shape), nullptr);
    EXPECT_EQ(shape.forms[0], form) << source;
  }
}

// An arithmetic and the pop into a local after it, run as one form, give
// what the handlers give: over every kind of made value, into a local that
// holds a number, a string or nothing yet, and into the pushed local itself.
TEST_F(VMExecute, AnArithmeticAndItsPopGiveWhatTheHandlersGive) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  // (A string operand goes to the handler before anything is changed.)
  const std::function<RValue()> makers[] = {
      [] { return Real(2.5); },   [] { return test::Int64(-5); }, [] { return test::Bool(true); },
      [] { return Undefined(); }, [] { return test::Int32(9); },  [] { return Real(-0.0); },
  };
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make()), note = AddBuiltin(t.Note());
  const std::string m = std::to_string(make), n = std::to_string(note);
  // b is a number, c a string.
  const std::string setUp =
      "push.d 4\nconv.d.v\npop.v.v local.100002\npush.s \"old\"\nconv.s.v\npop.v.v local.100003\n";
  struct Op {
    int slot;
    VMHandler standard;
    const char* name;
  };
  const Op ops[] = {{VMH_ADD, DoAdd, "add"}, {VMH_SUB, DoSub, "sub"}, {VMH_MUL, DoMul, "mul"}, {VMH_DIV, DoDiv, "div"}};
  for (const Op& op : ops) {
    std::string body = "call.i " + m + " 0\ncall.i " + n + " 1\npopz.v\n";
    for (const char* into : {"100002", "100003", "100004", "100002"}) {
      body += "push.l.v local.100002\ncall.i " + m + " 0\n" + op.name + ".v.v\npop.v.v local." + into +
              "\npush.l.v local." + into + "\ncall.i " + n + " 1\npopz.v\n";
    }
    auto runs = [&]() {
      return Outcome(t.seen, [&](RValue* r) { *r = Run(Code(setUp + body + "push.e 1\nret.i", 0, 4)); });
    };
    VMHandler wrapped = nullptr;
    switch (op.slot) {
      case VMH_ADD:
        wrapped = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoAdd(w, sp, o, c); };
        break;
      case VMH_SUB:
        wrapped = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoSub(w, sp, o, c); };
        break;
      case VMH_MUL:
        wrapped = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoMul(w, sp, o, c); };
        break;
      default:
        wrapped = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoDiv(w, sp, o, c); };
        break;
    }
    ExpectInlineMatchesHandler(&g_VMHandlerTable[op.slot], op.standard, wrapped, makers, t.current, runs);
  }
  int32_t length = 0;
  uint32_t* words = Words("push.l.v local.100002\ncall.i " + m + " 0\nadd.v.v\npop.v.v local.100003", &length);
  VMCodeBlock block(words, length, 4, 0);
  ASSERT_NE(VM_DecodeCodeBlock(&block), nullptr);
  EXPECT_EQ(block.forms[2], VM_FORM_ARITH_POP);
  EXPECT_EQ(block.forms[3], VM_FORM_POP_LOCAL);
}

// A variable of self read inline gives what the push handler gives: every
// kind of value, one only the prototype holds, one not set, for two selves
// running the same code one after the other.
TEST_F(VMExecute, AnInlineSelfReadGivesWhatThePushHandlerGives) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  const std::vector<std::function<RValue()>> makers = EveryPlainKind("own");
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make()), note = AddBuiltin(t.Note());
  const std::string m = std::to_string(make), n = std::to_string(note);
  auto read = [&](int32_t id) { return "push.v self." + std::to_string(id) + "\ncall.i " + n + " 1\npopz.v\n"; };
  QVObjectBase* proto = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue inherited = Real(7);
  *proto->FindOrAllocSlot(100004) = inherited;
  QVObjectBase* selves[] = {QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT),
                            QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT)};
  for (QVObjectBase* self : selves) SetPrototype(self, proto);
  auto runs = [&]() {
    // Decoded anew under the handler installed now.
    CCode* reads = Code("call.i " + m + " 0\npop.v.v self.100001\n" + read(100001) + read(100004) + read(100001) +
                        "push.v self.100002\nret.v");
    std::string all;
    for (QVObjectBase* self : selves) {
      all += Outcome(t.seen,
                     [&](RValue* r) {
                       VM_Execute(reads, reinterpret_cast<CInstance*>(self), nullptr, r, nullptr, 0, nullptr);
                     }) +
             "\n";
    }
    return all;
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_PUSH], Push, kWrappedPush, makers, t.current, runs);
}

// push.l.v runs inline; with its handler replaced (so that nothing runs
// inline) each case gives the same: the value with its flags and what the
// run leaves and reports, for locals of every kind, a struct, one never set,
// a slot with no value and a read from code without locals.
TEST_F(VMExecute, AnInlineLocalReadGivesWhatThePushHandlerGives) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  QVObjectBase* inner = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  const std::vector<std::function<RValue()>> makers = EveryPlainKind("local", {
                                                                                  [&] {
                                                                                    RValue v = Undefined();
                                                                                    v.pObj = inner;
                                                                                    v.flags = ERV_Default;
                                                                                    v.kind = VALUE_OBJECT;
                                                                                    return v;
                                                                                  },
                                                                              });
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make());
  // Notes the flags the pushed copy carries too.
  const int32_t note = AddBuiltin([&](VMExecContext*, int32_t, RValue* args, RValue* result) {
    t.seen.push_back(Describe(args[0]) + " flags " + std::to_string(args[0].flags));
    *result = Real(0);
  });
  // The same for both arguments of a pair of pushes (argument0 the last pushed).
  const int32_t note2 = AddBuiltin([&](VMExecContext*, int32_t, RValue* args, RValue* result) {
    for (int32_t k = 0; k < 2; ++k) t.seen.push_back(Describe(args[k]) + " flags " + std::to_string(args[k].flags));
    *result = Real(0);
  });
  const std::string n = "call.i " + std::to_string(note) + " 1\npopz.v\n";
  const std::string n2 = "call.i " + std::to_string(note2) + " 2\npopz.v\n";
  const std::string read = "push.l.v local.100001\n" + n;
  const std::string setUp = "call.i " + std::to_string(make) + " 0\npop.v.v local.100001\n";
  const std::string setOther = "push.d 7\nconv.d.v\npop.v.v local.100002\n";
  // A slot the map holds with no value in it.
  const int32_t emptySlot = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue* result) {
    *ctx->locals->FindOrAllocSlot(100003) = Unset();
    *result = Real(0);
  });
  struct Body {
    std::string source;
    int32_t locals;
  };
  const Body bodies[] = {
      {setUp + read + read, 4},
      {setUp + read + "push.l.v local.100002\n" + n, 4},
      {setUp + "call.i " + std::to_string(emptySlot) + " 0\npopz.v\npush.l.v local.100003\n" + n, 4},
      {"push.l.v local.100001\n" + n, 0},
      // Pairs of pushes: of two locals either way round, of one twice, with
      // either one not set or a slot with no value, and three in a row. A
      // second push that fails follows a number: the run stops there.
      {setUp + setOther + "push.l.v local.100001\npush.l.v local.100002\n" + n2, 4},
      {setUp + setOther + "push.l.v local.100002\npush.l.v local.100001\n" + n2, 4},
      {setUp + "push.l.v local.100001\npush.l.v local.100001\n" + n2, 4},
      {setOther + "push.l.v local.100002\npush.l.v local.100003\n" + n2, 4},
      {setUp + "push.l.v local.100002\npush.l.v local.100001\n" + n2, 4},
      {setOther + "call.i " + std::to_string(emptySlot) + " 0\npopz.v\npush.l.v local.100002\npush.l.v local.100003\n" +
           n2,
       4},
      {setUp + setOther + "push.l.v local.100002\npush.l.v local.100001\npush.l.v local.100002\n" + n2 + n, 4},
      {"push.l.v local.100001\npush.l.v local.100002\n" + n2, 0},
  };
  auto runs = [&]() {
    std::string all;
    for (const Body& body : bodies) {
      all += Outcome(t.seen, [&](RValue* r) { *r = Run(Code(body.source + "push.e 1\nret.i", 0, body.locals)); });
      all += "\n";
    }
    return all;
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_PUSHLOC], DoPushLocal, kWrappedPushLocal, makers, t.current, runs);
  GC_FreeObjectSlot(inner, false);
}

// A member read of a local struct runs as one form; with the push handler
// replaced (the member read then goes through it) it gives the same: members
// of every kind, a struct member, one only the prototype holds, a local that
// is a number or not set, two reads one after the other, and a struct with a
// member named as the local.
TEST_F(VMExecute, AnInlineMemberReadOfALocalGivesWhatThePushHandlerGives) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  QVObjectBase* inner = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  const std::function<RValue()> makers[] = {
      [] { return Real(2.5); },
      [] { return test::StringValue("member"); },
      [] { return test::Int64(-5); },
      [] { return test::Bool(true); },
      [] { return Undefined(); },
      [&] {
        RValue v = Undefined();
        v.pObj = inner;
        v.kind = VALUE_OBJECT;
        return v;
      },
  };
  MakeAndNote t;
  const int32_t note = AddBuiltin(t.Note());
  QVObjectBase* proto = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  std::vector<QVObjectBase*> made;
  // The struct: member 100005 the made value, 100006 only on the prototype.
  const int32_t holder = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) {
    QVObjectBase* o = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
    made.push_back(o);
    SetPrototype(o, proto);
    *o->FindOrAllocSlot(100005) = (*t.current)();
    // Named as the local that holds the struct: a read of the wrong id finds it.
    *o->FindOrAllocSlot(100001) = Real(-1);
    RValue v = Undefined();
    v.pObj = o;
    v.kind = VALUE_OBJECT;
    *result = v;
  });
  *proto->FindOrAllocSlot(100006) = Real(6);
  const std::string n = "call.i " + std::to_string(note) + " 1\npopz.v\n";
  const std::string setUp =
      "call.i " + std::to_string(holder) + " 0\npop.v.v local.100001\npush.d 4\npop.v.d local.100002\n";
  auto read = [&](const std::string& local, const std::string& member) {
    return "push.l.v local." + local + "\npush.v stacktop." + member + "\n" + n;
  };
  const std::string bodies[] = {
      read("100001", "100005") + read("100001", "100005"),
      read("100001", "100006"),
      read("100001", "100007"),
      read("100002", "100005"),
      read("100003", "100005"),
  };
  auto runs = [&]() {
    std::string all;
    for (const std::string& body : bodies) {
      all += Outcome(t.seen, [&](RValue* r) { *r = Run(Code(setUp + body + "push.e 1\nret.i", 0, 4)); }) + "\n";
    }
    for (QVObjectBase* o : made) {
      FreeRValue(o->FindOrAllocSlot(100005));
      GC_FreeObjectSlot(o, false);
    }
    made.clear();
    return all;
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_PUSH], Push, kWrappedPush, makers, t.current, runs);
  int32_t length = 0;
  uint32_t* words = Words("push.l.v local.100001\npush.v stacktop.100005\npopz.v", &length);
  VMCodeBlock block(words, length, 2, 0);
  ASSERT_NE(VM_DecodeCodeBlock(&block), nullptr);
  EXPECT_EQ(block.forms[0], VM_FORM_PUSH_LOCAL_MEMBER);
  EXPECT_EQ(block.forms[1], VM_FORM_PUSH_STACKTOP);
  GC_FreeObjectSlot(proto, false);
  GC_FreeObjectSlot(inner, false);
}

// A variable of self written inline gives what the pop handler gives: the
// stored value and its flags (a write reference drops the configurable
// flag), over a plain value, over a string, over one only the prototype
// holds, and for a value that is no plain one.
TEST_F(VMExecute, AnInlineSelfWriteGivesWhatThePopHandlerGives) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  auto flagged = [](RValue v) {
    v.flags = ERV_Default;
    return v;
  };
  const std::function<RValue()> makers[] = {
      [&] { return flagged(Real(2.5)); },
      [] { return test::StringValue("own"); },
      [&] { return flagged(test::Int64(-5)); },
      [] { return test::Bool(true); },
      [] { return Undefined(); },
      [] { return test::Int32(9); },
  };
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make()), note = AddBuiltin(t.Note());
  const std::string m = "call.i " + std::to_string(make) + " 0\n",
                    n = "call.i " + std::to_string(note) + " 1\npopz.v\n";
  auto read = [&](int32_t id) { return "push.v self." + std::to_string(id) + "\n" + n; };
  const std::string source =
      m + "pop.v.v self.100001\n" + m + "pop.v.v self.100001\n" +  // made, then over what it made
      "push.d 1\nconv.d.v\npop.v.v self.100002\n" + m + "pop.v.v self.100002\n" +  // over a real
      "push.d 1\nconv.d.v\npop.v.v self.100003\n" + m + "pop.v.v self.100003 write\n" +
      "push.s \"old\"\nconv.s.v\npop.v.v self.100005\n" + m + "pop.v.v self.100005\n" +  // over a string
      m + "pop.v.v self.100004\n" +  // the prototype's
      read(100001) + read(100002) + read(100003) + read(100004) + read(100005) + "push.e 1\nret.i";
  auto runs = [&]() {
    QVObjectBase* proto = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
    *proto->FindOrAllocSlot(100004) = Real(7);
    QVObjectBase* self = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
    SetPrototype(self, proto);
    CCode* code = Code(source);
    std::string all = Outcome(t.seen, [&](RValue* r) {
      VM_Execute(code, reinterpret_cast<CInstance*>(self), nullptr, r, nullptr, 0, nullptr);
    });
    for (int32_t id = 100001; id <= 100005; ++id) {
      const RValue* slot = self->m_members != nullptr ? self->m_members->Find(id) : nullptr;
      all += " | " + (slot != nullptr ? Describe(*slot) + " flags " + std::to_string(slot->flags) : "none");
    }
    return all;
  };
  const VMHandler wrappedPop = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
    return Pop(w, sp, o, c);
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_POP], Pop, wrappedPop, makers, t.current, runs);
  struct Shape {
    const char* source;
    int form;
  };
  const Shape shapes[] = {
      {"pop.v.v self.100001", VM_FORM_POP_SELF}, {"pop.v.v self.100001 write", VM_FORM_POP_SELF},
      {"pop.v.v self.100001[]", VM_FORM_CALL},   {"pop.v.v self.5", VM_FORM_CALL},
      {"pop.v.v other.100001", VM_FORM_CALL},    {"pop.i.v self.100001", VM_FORM_CALL},
  };
  for (const Shape& shape : shapes) {
    int32_t length = 0;
    uint32_t* words = Words(shape.source, &length);
    VMCodeBlock block(words, length, 0, 0);
    ASSERT_NE(VM_DecodeCodeBlock(&block), nullptr);
    EXPECT_EQ(block.forms[0], shape.form) << shape.source;
  }
}

// and, or, xor and the conversions between int, double and value run
// inline; with each handler replaced in turn (so its instructions run
// through it) every case gives the same: each operand type, the value on
// either side, int32 and int64 values, bools, reals past the int32 range,
// NaN, and the kinds only the handlers take (strings, undefined).
TEST_F(VMExecute, InlineLogicAndConversionsGiveWhatTheHandlersGive) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  const std::function<RValue()> makers[] = {
      [] { return Real(1234.75); },
      [] { return Real(-7.5); },
      [] { return Real(0.5); },
      [] { return Real(3e10); },
      [] { return Real(std::nan("")); },
      [] { return test::Int32(-6); },
      [] { return test::Int64(1ll << 40 | 5); },
      [] { return test::Bool(true); },
      [] { return test::StringValue("12"); },
      [] { return Undefined(); },
  };
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make()), note = AddBuiltin(t.Note());
  const std::string m = "call.i " + std::to_string(make) + " 0\n",
                    n = "call.i " + std::to_string(note) + " 1\npopz.v\n";
  // Each body runs on its own, after a note of the made value: a fault
  // ends only its own run.
  std::vector<std::string> bodies;
  for (const char* op : {"and", "or", "xor"}) {
    const std::string o = op;
    bodies.push_back(m + "push.e 1023\n" + o + ".i.v\n" + n);
    bodies.push_back("push.e 12\n" + m + o + ".v.i\n" + n);
    bodies.push_back(m + "push.d 3.75\n" + o + ".d.v\n" + n);
    bodies.push_back(m + "push.l 5\n" + o + ".l.v\n" + n);
    bodies.push_back(m + m + o + ".v.v\n" + n);
    bodies.push_back("push.e 6\npush.e 3\n" + o + ".i.i\nconv.i.v\n" + n);
    bodies.push_back("push.d 6.5\npush.e 3\n" + o + ".i.d\nconv.d.v\n" + n);
    bodies.push_back(m + "push.b true\n" + o + ".b.v\n" + n);
  }
  bodies.push_back(m + "conv.v.i\nconv.i.v\n" + n);
  bodies.push_back(m + "conv.v.d\nconv.d.v\n" + n);
  bodies.push_back(m + "conv.v.b\nconv.b.v\n" + n);
  bodies.push_back(m + "conv.v.d\nconv.d.i\nconv.i.d\nconv.d.v\n" + n);
  bodies.push_back("push.d -2.5\nconv.d.i\nconv.i.v\n" + n + "push.d 1e12\nconv.d.i\nconv.i.v\n" + n);
  bodies.push_back("push.e -9\nconv.i.d\nconv.d.v\n" + n);
  bodies.push_back(m + "conv.v.l\nconv.l.v\n" + n);
  auto runs = [&]() {
    std::string all;
    for (const std::string& body : bodies) {
      all += Outcome(t.seen, [&](RValue* r) { *r = Run(Code(m + n + body + "push.e 1\nret.i")); }) + "\n";
    }
    return all;
  };
  const VMHandler wrapped[] = {
      [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoAnd(w, sp, o, c); },
      [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoOr(w, sp, o, c); },
      [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoXor(w, sp, o, c); },
      [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) { return DoConv(w, sp, o, c); },
  };
  const int slots[] = {VMH_AND, VMH_OR, VMH_XOR, VMH_CONV};
  const VMHandler standard[] = {DoAnd, DoOr, DoXor, DoConv};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ExpectInlineMatchesHandler(&g_VMHandlerTable[slots[k]], standard[k], wrapped[k], makers, t.current, runs);
  }
  // The forms the decoder gives.
  struct Shape {
    const char* source;
    int form;
  };
  const Shape shapes[] = {
      {"and.i.v", VM_FORM_LOGIC},     {"or.v.v", VM_FORM_LOGIC},      {"xor.l.i", VM_FORM_LOGIC},
      {"conv.v.i", VM_FORM_CONV_V_I}, {"conv.v.d", VM_FORM_CONV_V_D}, {"conv.v.b", VM_FORM_CONV_V_B},
      {"conv.d.v", VM_FORM_CONV_D_V}, {"conv.d.i", VM_FORM_CONV_D_I}, {"conv.i.d", VM_FORM_CONV_I_D},
      {"conv.v.s", VM_FORM_CALL},     {"conv.s.v", VM_FORM_CALL},     {"conv.v.v", VM_FORM_CALL},
  };
  for (const Shape& shape : shapes) {
    int32_t length = 0;
    uint32_t* words = Words(shape.source, &length);
    VMCodeBlock block(words, length, 0, 0);
    ASSERT_NE(VM_DecodeCodeBlock(&block), nullptr);
    EXPECT_EQ(block.forms[0], shape.form) << shape.source;
  }
}

// popz.v drops a value that owns nothing inline; the handler drops the rest
// (releasing a string's text, reporting an unset value). With the handler
// wrapped every case gives the same, a dropped string gives its reference
// back either way, and a breakpoint written over the word goes to the
// break handler.
TEST_F(VMExecute, AnInlineDropGivesWhatThePopzHandlerGives) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  RValue kept = test::StringValue("kept");
  RefCountedString* record = kept.pRefString;
  const std::function<RValue()> makers[] = {
      [] { return Real(2.5); },
      [] { return test::Int32(-3); },
      [] { return test::Int64(1ll << 40); },
      [] { return test::Bool(true); },
      [] { return Undefined(); },
      [] { return Unset(); },
      [&] {
        RValue copy = kept;
        record->refCount.fetch_add(1);
        return copy;
      },
  };
  MakeAndNote t;
  const int32_t make = AddBuiltin(t.Make()), note = AddBuiltin(t.Note());
  const std::string m = "call.i " + std::to_string(make) + " 0\n",
                    n = "call.i " + std::to_string(note) + " 1\npopz.v\n";
  auto runs = [&]() {
    // What lies below the dropped value must be what the code after it finds.
    const std::string source = "push.d 7\nconv.d.v\n" + m + "popz.v\n" + n + m + m + "popz.v\n" + n + "push.e 1\nret.i";
    std::string all = Outcome(t.seen, [&](RValue* r) { *r = Run(Code(source)); });
    return all + " / references " + std::to_string(record->refCount.load());
  };
  const VMHandler wrapped = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
    return DoPopNull(w, sp, o, c);
  };
  ExpectInlineMatchesHandler(&g_VMHandlerTable[VMH_POPZ], DoPopNull, wrapped, makers, t.current, runs);
  EXPECT_EQ(record->refCount.load(), 1);
  FreeRValue(&kept);

  struct Shape {
    uint32_t word;
    int form;
  };
  int32_t length = 0;
  const uint32_t popz = Words("popz.v", &length)[0];
  const Shape shapes[] = {
      {popz, VM_FORM_POPZ},
      {Words("popz.i", &length)[0], VM_FORM_CALL},
      {Words("popz.d", &length)[0], VM_FORM_CALL},
      {(popz & 0x00FFFFFFu) | static_cast<uint32_t>(VMOP_BREAK) << 24, VM_FORM_CALL},
      {VM_BREAKPOINT_WORD, VM_FORM_CALL},
  };
  for (const Shape& shape : shapes) {
    uint32_t* words = KeepWords({shape.word}, &length);
    VMCodeBlock block(words, length, 0, 0);
    ASSERT_NE(VM_DecodeCodeBlock(&block), nullptr);
    EXPECT_EQ(block.forms[0], shape.form) << std::hex << shape.word;
  }
}

TEST_F(VMExecute, AJumpOutsideTheCodeIsAFault) {
  int32_t length = 0;
  std::vector<uint32_t> words = test::Assemble("push.d 1\nret.d").words;
  words.insert(words.begin(), 0xB6000000u | 0x100u);  // b +256 words: far past the end
  auto* code = new CCode(-1);
  code->body = new VMCodeBlock(words.data(), static_cast<int32_t>(words.size() * 4), 0, 0);
  (void)length;
  g_ErrorSuppressed = true;
  RValue r = Run(code, 0, nullptr, Real(-2));
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_EQ(r.val, -2.0);
  delete code;
}

class RecordingConsole : public IConsole {
 public:
  void Output(const char* format, ...) override {
    char buffer[256];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
  }
  std::string text;
};

TEST_F(VMExecute, TraceNamesEveryRunAndEveryScriptCall) {
  int32_t callee = Script("exit.i", 0, "krl_Script_callee");
  CCode* code = Code("call.i " + std::to_string(callee) + " 0\npopz.v", 0, 0, "krl_Object_o_Step_0");
  RecordingConsole console;
  test::StateGuard guard;
  DebugConsole = &console;
  Run(code);
  EXPECT_EQ(console.text, "") << "silent without -trace";
  g_TraceScripts = true;
  Run(code);
  g_TraceScripts = false;
  EXPECT_EQ(console.text, "script = krl_Object_o_Step_0\nscript call = krl_Script_callee\n");
}

// A finished run keeps its chunk as its thread's spare, counted free: runs
// one after another take no other chunk, and a thread that ends gives its
// spare back to the list, where any thread can take it.
TEST_F(VMExecute, EachThreadKeepsItsLastChunkAndGivesItBackWhenItEnds) {
  CCode* code = Code("push.d 7\nret.d");
  auto listLength = [] {
    std::lock_guard<std::mutex> guard(g_VMStackPool.lock);
    int32_t n = 0;
    for (void* c = g_VMStackPool.freeList; c != nullptr; c = *static_cast<void**>(c)) ++n;
    return n;
  };
  Run(code);
  const int32_t blocks = g_VMStackPool.blockCount;
  const int32_t free = g_VMStackPool.freeCount;
  const int32_t listed = listLength();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Run(code).val, 7.0);
  EXPECT_EQ(listLength(), listed) << "the runs took the spare, not the list";
  EXPECT_EQ(g_VMStackPool.freeCount, free);

  double onThread = 0;
  int32_t freeOnThread = -1;
  std::thread([&] {
    onThread = Run(code).val;
    freeOnThread = g_VMStackPool.freeCount;
  }).join();
  EXPECT_EQ(onThread, 7.0);
  EXPECT_EQ(freeOnThread, free) << "the thread's spare counts free";
  EXPECT_EQ(listLength(), listed) << "the ended thread's spare is back in the list";
  EXPECT_EQ(g_VMStackPool.inUse, 0);
  EXPECT_EQ(g_VMStackPool.freeCount, free);
  EXPECT_EQ(g_VMStackChunkFreeCount.load(), free);
  EXPECT_EQ(g_VMStackPool.blockCount, blocks);
}

// Under a hold the runs of a pass take the chunk a run before gave back;
// whatever a run does (start another run, grow its stack, throw), the chunk
// goes back to the pool when the outermost hold ends and the counts are what
// they were before.
TEST_F(VMExecute, RunsUnderAHoldShareOneChunkAndTheHoldGivesItBack) {
  std::vector<uint8_t*> bases;
  // Its push lands where a run sharing its chunk keeps its own.
  CCode* inner = Code("push.d 5\npopz.d\nexit.i");
  const int32_t probe =
      AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue*) { bases.push_back(ctx->stackBase); });
  const int32_t nest = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue*) { Run(inner); });
  const int32_t fail = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue*) {
    RValue thrown{};
    SetRValueReal(&thrown, 1);
    throw QVKRLException(thrown);
  });
  auto call = [](int32_t id) { return "call.i " + std::to_string(id) + " 0\npopz.v\n"; };
  CCode* plain = Code(call(probe) + "push.d 3\nret.d");
  struct HoldCase {
    const char* what;
    CCode* code;
    bool grows;  // its stack is other memory, not the held chunk
    bool nestedHold;
  };
  const HoldCase cases[] = {
      {"plain runs", plain, false, false},
      {"a run inside each run", Code(call(probe) + "push.d 3\n" + call(nest) + "ret.d"), false, false},
      {"runs that grow their stack", Code(call(probe) + "push.d 3\nret.d", 2500), true, false},
      {"runs that throw", Code(call(probe) + call(fail) + "exit.i"), false, false},
      {"a hold inside the hold", plain, false, true},
  };
  Run(plain);
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t inUse = g_VMStackPool.inUse;
    const int32_t free = g_VMStackPool.freeCount;
    const int32_t blocks = g_VMStackPool.blockCount;
    bases.clear();
    {
      const VMStackHold hold;
      for (int k = 0; k < 3; ++k) {
        try {
          RValue r{};
          if (c.nestedHold) {
            const VMStackHold innerHold;
            r = Run(c.code);
          } else {
            r = Run(c.code);
          }
          EXPECT_EQ(r.val, 3.0) << "run " << k;
        } catch (const QVKRLException&) {}
        EXPECT_EQ(g_pCurrentExec, nullptr);
      }
      EXPECT_EQ(Run(plain).val, 3.0);
    }
    ASSERT_EQ(bases.size(), 4u);
    // The first run may take the spare while a run inside it leaves the
    // held chunk; from the second on every run takes the held one.
    if (!c.grows) {
      for (size_t k = 2; k < bases.size(); ++k) EXPECT_EQ(bases[k], bases[1]) << "run " << k;
    }
    EXPECT_EQ(g_VMStackPool.inUse, inUse);
    EXPECT_EQ(g_VMStackPool.freeCount, free);
    EXPECT_EQ(g_VMStackChunkFreeCount.load(), free);
    EXPECT_EQ(g_VMStackPool.blockCount, blocks);
  }
}

TEST_F(VMExecute, ThePoolFreeCountIsPublishedForTheMemoryStatistics) {
  int64_t during = -1;
  int32_t probe = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue*) {
    during = g_VMStackChunkFreeCount.load();
    EXPECT_EQ(during, g_VMStackPool.freeCount);
  });
  Run(Code("call.i " + std::to_string(probe) + " 0\npopz.v"));
  EXPECT_EQ(g_VMStackChunkFreeCount.load(), g_VMStackPool.freeCount);
  EXPECT_EQ(during + 1, g_VMStackPool.freeCount);
}

}  // namespace
}  // namespace vmtest

// The debugging loop: dispatch from the words through the generic table,
// pause requests and the stepping rules.
namespace vmtest {
namespace {

uint8_t* RefuseSpecialised(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext*) {
  ADD_FAILURE() << "the debugging loop ran a specialised handler";
  return sp;
}

std::vector<std::pair<std::string, int32_t>> g_breaks;
std::vector<uint32_t> g_breakWords;

// Stands in for the breakpoint operation: notes where it stopped, then runs
// the instruction it was put in front of.
uint8_t* TestBreak(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  g_breakWords.push_back(word);
  g_breaks.emplace_back(VM_RunningName(ctx), ctx->currentPc);
  ctx->pc -= 4;
  uint32_t real = ctx->body->words[ctx->pc >> 2];
  ctx->pc += 4;
  return VM_ExecuteInstruction(real, sp, ctx);
}

class VMDebugLoop : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    g_VMHandlerTable[31] = TestBreak;
    for (VMHandler& h : g_VMSpecialHandlers) h = RefuseSpecialised;
    saved_.attached = DebuggerState.attached;
    DebuggerState.attached = this;
    DebuggerState.stepMode = DEBUG_STEP_NONE;
    DebuggerState.pauseRequest = false;
    g_breaks.clear();
    g_breakWords.clear();
  }
  void TearDown() override {
    DebuggerState.attached = saved_.attached;
    DebuggerState.stepMode = DEBUG_STEP_NONE;
    DebuggerState.pauseRequest = false;
    DebuggerState.stepCode = nullptr;
    VMTest::TearDown();
  }

 private:
  struct {
    void* attached;
  } saved_;
};

TEST_F(VMDebugLoop, RunsThroughTheGenericTable) {
  int32_t callee = Script("push.d 3\nret.d", 0, "callee");
  RValue r = Run(Code("call.i " + std::to_string(callee) + " 0\nret.v"));
  EXPECT_EQ(r.val, 3.0);
  EXPECT_TRUE(g_breaks.empty());
}

TEST_F(VMDebugLoop, APauseRequestBreaksOnceBeforeTheNextInstruction) {
  DebuggerState.pauseRequest = true;
  RValue r = Run(Code("push.d 2\npush.d 5\nret.d", 0, 0, "paused"));
  EXPECT_EQ(r.val, 5.0) << "the instruction the break stood for still ran, once";
  ASSERT_EQ(g_breaks.size(), 1u);
  EXPECT_EQ(g_breakWords[0], 0xFF0F0000u);
  EXPECT_EQ(g_breaks[0], std::make_pair(std::string("paused"), 0));
  EXPECT_FALSE(DebuggerState.pauseRequest);
  EXPECT_EQ(DebuggerState.stepMode, DEBUG_STEP_NONE);
}

TEST_F(VMDebugLoop, SteppingBreaksByModeDepthAndCode) {
  struct Case {
    DebugStepMode mode;
    bool recordCallee;  // the step began in the callee (depth 2) rather than the caller (depth 1)
    std::vector<std::pair<std::string, int32_t>> breaks;
  };
  const Case cases[] = {
      {DEBUG_STEP_INTO, false, {{"callee", 0}}},
      {DEBUG_STEP_OVER, false, {}},
      {DEBUG_STEP_OUT, false, {}},
      {DEBUG_STEP_OUT, true, {{"caller", 0}}},
      {DEBUG_STEP_OVER, true, {{"caller", 0}}},
  };
  for (const Case& c : cases) {
    int32_t callee = Script("push.d 4\nret.d", 0, "callee");
    CCode* caller = Code("call.i " + std::to_string(callee) + " 0\nret.v", 0, 0, "caller");
    g_breaks.clear();
    DebuggerState.stepMode = c.mode;
    DebuggerState.stepCode = c.recordCallee ? ScriptRecord(callee)->code : caller;
    DebuggerState.stepLine = -1;
    DebuggerState.stepSelf = nullptr;
    DebuggerState.stepDepth = c.recordCallee ? 2 : 1;
    RValue r = Run(caller);
    EXPECT_EQ(r.val, 4.0);
    EXPECT_EQ(g_breaks, c.breaks) << "mode " << c.mode << (c.recordCallee ? " from the callee" : " from the caller");
  }
}

}  // namespace
}  // namespace vmtest

// Native recursion through builtins that re-enter the interpreter ends at the
// stack-overflow guard.
namespace vmtest {
namespace {

using VMStackOverflow = VMTest;

TEST_F(VMStackOverflow, NativeRecursionThroughTheInterpreterExitsWithCodeOne) {
  CCode* code = nullptr;
  int32_t reenter = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue*) {
    char ballast[512];  // keep each native level sizeable
    memset(ballast, 1, sizeof ballast);
    VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_NE(ballast[sizeof ballast - 1], 0);
  });
  code = Code("call.i " + std::to_string(reenter) + " 0\npopz.v", 0, 0, "runaway");
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the notice goes to standard output
        VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
      },
      testing::ExitedWithCode(1), "Stack Overflow detected!!! exiting...");
}

// Two compares combined by a bool or and tested by bf: set leaves a raw
// 4-byte bool whatever its operand types, or.b.b takes two of them and
// leaves one, and bf pops it. Locals, constants and plain values are mixed so
// that the fused compare forms and the handlers both meet the sequence.
TEST_F(VMExecute, ComparesCombinedByABoolOrFeedABranch) {
  g_VMHandlerTable[VMH_CONV] = DoConv;
  const char* const tail =
      "or.b.b\nbf no\npush.d 10\nret.d\nno:\npush.d 20\nret.d";
  for (const char* cmp : {"lt", "gt"}) {
    for (int first = 0; first < 2; ++first) {
      for (int second = 0; second < 2; ++second) {
        const double a1 = first ? 1 : 3, a2 = second ? 1 : 3;
        const bool hit = std::string(cmp) == "lt" ? (a1 < 2 || a2 < 2) : (a1 > 2 || a2 > 2);
        char values[256];
        std::snprintf(values, sizeof values,
                      "push.d %g\nconv.d.v\npop.v.v local.100001\npush.d %g\nconv.d.v\npop.v.v local.100002\n", a1, a2);
        const std::string viaLocals = std::string(values) + "push.l.v local.100001\npush.d 2\nset.d.v " + cmp +
                                      "\npush.l.v local.100002\npush.d 2\nset.d.v " + cmp + "\n" + tail;
        std::snprintf(values, sizeof values, "push.d %g\nconv.d.v\npush.d 2\nset.d.v %s\npush.d %g\npush.d 2\nset.d.d %s\n",
                      a1, cmp, a2, cmp);
        const std::string viaValues = std::string(values) + tail;
        // The general push handler reads the value while the first bool
        // leaves the stack 4 bytes off an 8-byte boundary.
        std::string general = viaLocals;
        for (size_t at; (at = general.find("push.l.v")) != std::string::npos;) general.replace(at, 8, "push.v");
        for (const std::string& source : {viaLocals, viaValues, general}) {
          RValue r = Run(Code(source, 0, 2));
          EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << source;
          EXPECT_EQ(r.val, hit ? 10.0 : 20.0) << source;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vmtest
