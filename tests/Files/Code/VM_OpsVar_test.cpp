// push, pop, popz, dup and the branches, run through the interpreter from
// assembled code (whole runs) or one instruction at a time on a test stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Code_Global.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsVar.h"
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
#include "Files/Run/Run_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "support/ObjectTestSupport.h"
#include "support/OpsTest.h"
#include "support/VMTest.h"

namespace {

using opstest::ErrorLog;
using opstest::OpStack;

// The index passed when a variable is accessed as a whole and not by element. It also shows up as
// the index in the error text for an unindexed read.
constexpr int32_t kWhole = INT32_MIN;

// The format must consume two strings and then two integers, in that order. Text beyond 511
// characters is cut off.
std::string Format(const char* format, const char* a, const char* b, int32_t c, int32_t d) {
  char text[512];
  snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Gives each test a fresh global object and variable state, and two ways to run code: RunWith
// executes a whole assembled script, Step runs a single instruction on a stack the test can
// inspect before and after.
class VarOps : public vmtest::VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    // The object layer is reset before the global object is created; the other way round, the
    // reset would hit the object just made.
    objtest::ResetObjectLayer();
    GlobalObject_Create();
    Variable_Global_Init();
    // This is a global, so an index error left by one test would otherwise carry over into the
    // next.
    ArrayIndexError = {};
  }
  void TearDown() override {
    // The pointer is cleared before the object layer is reset, so nothing can reach the old global
    // object through it afterwards.
    GlobalObject = nullptr;
    Variable_Global_FlagsFree();
    objtest::ResetObjectLayer();
    VMTest::TearDown();
  }

  // Runs code with a self; the exit code of an interpreter fault, or 0.
  int RunWith(CCode* code, QVObjectBase* self, RValue* result, int32_t argc = 0, RValue* args = nullptr) {
    test::ExitTrap trap;
    try {
      VM_Execute(code, reinterpret_cast<CInstance*>(self), nullptr, result, nullptr, argc, args);
    } catch (const test::ExitCalled& e) {
      // An exit with code 0 is turned into 1000, because 0 is what this helper returns when the
      // code ran to its end.
      return e.code == 0 ? 1000 : e.code;
    }
    return 0;
  }

  // One instruction on a test stack; the exit code of a fault, or 0.
  int Step(OpStack& s, const std::string& instruction) {
    // The context is rebuilt for each step, so nothing but the test stack and self_ carries over
    // from one instruction to the next.
    memset(static_cast<void*>(&ctx_), 0, sizeof ctx_);
    ctx_.self = self_;
    // The test stack's top, with room below it that a handler never needs to grow.
    ctx_.stackSize = 4096;
    // The stack grows down, so sp plus depth is its high end and the base lies 4096 bytes below
    // that. With one 16-byte value on it, 4080 bytes remain below sp. Handlers can work out from
    // these two fields how much is really on the stack.
    ctx_.stackBase = s.sp() + s.Depth() - ctx_.stackSize;
    test::ExitTrap trap;
    try {
      s.Run(instruction, &ctx_);
    } catch (const test::ExitCalled& e) {
      return e.code == 0 ? 1000 : e.code;
    }
    return 0;
  }

  // Looks up without creating: null means either that the global object has no member map yet or
  // that the id is not in it.
  static RValue* Global(int32_t id) {
    return GlobalObject->m_members != nullptr ? GlobalObject->m_members->Find(id) : nullptr;
  }

  // A member and not a local of Step, so tests that call a handler directly can set up its locals
  // themselves.
  VMExecContext ctx_;
  CInstance* self_ = nullptr;
};

// ---- push ------------------------------------------------------------------

TEST_F(VarOps, PushConstantsOfEveryWidth) {
  const struct {
    const char* source;
    int64_t depth;
    // Four-byte results are compared zero-extended, so -2 is expected as 0xFFFFFFFE. The value for
    // 1.5 is its bit pattern as a double.
    int64_t bits;
  } cases[] = {
      {"push.e -1", 4, int64_t(uint32_t(-1))},  {"push.i.e 300", 4, 300},
      {"push.i -2", 4, int64_t(uint32_t(-2))},  {"push.b true", 4, 1},
      {"push.l 0x100000002", 8, 0x100000002LL}, {"push.d 1.5", 8, 0x3FF8000000000000LL},
  };
  for (const auto& c : cases) {
    OpStack s;
    ASSERT_EQ(Step(s, c.source), 0) << c.source;
    ASSERT_EQ(s.Depth(), c.depth) << c.source;
    // Going through uint32_t stops sign extension, which would turn -1 into 64 set bits and miss
    // the expected value.
    int64_t bits = c.depth == 4 ? int64_t(uint32_t(s.I())) : s.L();
    EXPECT_EQ(bits, c.bits) << c.source;
  }
}

TEST_F(VarOps, PushStringCopiesTheTableEntryAndNoStringIsNull) {
  // An image: offset 8 holds a length and "hi".
  uint8_t image[16] = {};
  image[8] = 2;
  // Copies three bytes to include the terminating zero. The text starts at 12 because the length
  // takes the four bytes from offset 8.
  memcpy(image + 12, "hi", 3);
  const uint32_t table[2] = {8, 0};
  const uint8_t* savedBase = g_pPackageBase;
  g_pPackageBase = image;
  // Entry 0 points at the text, entry 1 has offset 0, and index 7 lies past the count of 2. The
  // last two must both push a null string.
  GameStringTable = table;
  GameStringCount = 2;
  for (const char* source : {"push.s 0", "push.s 1", "push.s 7"}) {
    OpStack s;
    ASSERT_EQ(Step(s, source), 0);
    RefCountedString* text = s.S();
    if (strcmp(source, "push.s 0") == 0) {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text->text, "hi");
      // A count of 1 shows that the stack entry owns its string, which is why the test pops it
      // with popz.s.
      EXPECT_EQ(text->refCount.load(), 1);
      ASSERT_EQ(Step(s, "popz.s"), 0);  // releases it
    } else {
      EXPECT_EQ(text, nullptr) << source;
    }
  }
  // The table and image are locals of this test, so the globals must stop pointing at them before
  // it returns.
  GameStringTable = nullptr;
  GameStringCount = 0;
  g_pPackageBase = savedBase;
}

TEST_F(VarOps, ReadingAnUnsetMemberOfSelfReports) {
  // The struct is created without any member, so the read finds nothing. The run ends with exit
  // code -1 and the message names the target as -1, which is self.
  QVObjectBase* self = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  CCode* code = Code("push.v self.100001\nret.v");
  ErrorLog log;
  RValue result = vmtest::Unset();
  EXPECT_EQ(RunWith(code, self, &result), -1);
  auto* asInstance = reinterpret_cast<CInstance*>(self);
  EXPECT_EQ(log.Joined(),
            "[" +
                Format("Variable %s.%s(%d, %d) not set before reading it.",
                       Variable_TargetName(asInstance, nullptr, -1), Variable_GetName(100001), 100001, kWhole) +
                "]");
}

TEST_F(VarOps, LocalReadBeforeAssignmentReports) {
  // The last two arguments are the argument count and the number of locals. push.l.v reads the
  // local directly, and its message gives only name and id, without a target or index.
  CCode* code = Code("push.l.v local.100004\nret.v", 0, 2);
  ErrorLog log;
  RValue result = vmtest::Unset();
  EXPECT_EQ(RunWith(code, nullptr, &result), -1);
  char expected[256];
  snprintf(expected, sizeof expected, "[local variable %s(%d) not set before reading it.]", Variable_GetName(100004),
           100004);
  EXPECT_EQ(log.Joined(), expected);
}

TEST_F(VarOps, LocalElementOutOfRangeReportsTheIndexAndLength) {
  // The value is pushed before the index, so this stores 7 at element 1 and the array gets length
  // 2. Reading element 5 then fails, and the message shows index 5, length 2 and the local target
  // -7.
  CCode* code = Code(
      "push.e 7\n"
      "push.e 1\n"
      "pop.v.i local.100001[]\n"
      "push.e 5\n"
      "push.v local.100001[]\n"
      "ret.v",
      0, 2);
  ErrorLog log;
  RValue result = vmtest::Unset();
  EXPECT_EQ(RunWith(code, nullptr, &result), -1);
  char expected[256];
  snprintf(expected, sizeof expected,
           "[Push :: Execution Error - Variable Index [5] out of range [2] - -7.%s(100001,5)]",
           Variable_GetName(100001));
  EXPECT_EQ(log.Joined(), expected);
}

TEST_F(VarOps, ArgumentsPastTheCountReadUndefined) {
  const int32_t first = g_BuiltinVariableFirstGlobal;
  char source[128];
  // argument3, then argument[5]
  for (int32_t k = 0; k < 2; ++k) {
    if (k == 0) {
      // Argument k has the id first + 2 + k, while first + 1 is the argument array and takes an
      // index from the stack. With two arguments passed, 3 and 5 are both past the end and read as
      // undefined without a fault.
      snprintf(source, sizeof source, "push.v argument.%d\nret.v", first + 2 + 3);
    } else {
      snprintf(source, sizeof source, "push.e 5\npush.v argument.%d[]\nret.v", first + 1);
    }
    CCode* code = Code(source, 2);
    RValue args[2] = {vmtest::Real(1), vmtest::Real(2)};
    RValue result = vmtest::Unset();
    ErrorLog log;
    ASSERT_EQ(RunWith(code, nullptr, &result, 2, args), 0) << source << log.Joined();
    EXPECT_EQ(result.kind, uint32_t(VALUE_UNDEFINED)) << source;
  }
  // argument1 is there.
  snprintf(source, sizeof source, "push.v argument.%d\nret.v", first + 2 + 1);
  RValue args[2] = {vmtest::Real(1), vmtest::Real(2)};
  RValue result = vmtest::Unset();
  ASSERT_EQ(RunWith(Code(source, 2), nullptr, &result, 2, args), 0);
  EXPECT_EQ(result.val, 2.0);
}

TEST_F(VarOps, GlobalReadAndWriteRoundTrip) {
  CCode* code = Code(
      "push.d 2.5\n"
      "pop.v.d global.100002\n"
      "push.v global.100002\n"
      "ret.v");
  RValue result = vmtest::Unset();
  ASSERT_EQ(RunWith(code, nullptr, &result), 0);
  EXPECT_EQ(result.val, 2.5);
  // A store made by the interpreter leaves the default flags on the variable, not just the value.
  EXPECT_EQ(Global(100002)->flags & ERV_Default, ERV_Default);
}

TEST_F(VarOps, BuiltinTargetReadsADeclaredGlobal) {
  // The builtin target has to resolve to this global: the run has no self that could hold the id.
  // The second script writes through local_or_self with no locals either, and must reach the same
  // variable.
  Variable_Global_MarkDeclared(100003);
  RValue v = vmtest::Real(9);
  Variable_Global_SetValue(100003, kWhole, &v);
  RValue result = vmtest::Unset();
  ASSERT_EQ(RunWith(Code("push.v builtin.100003\nret.v"), nullptr, &result), 0);
  EXPECT_EQ(result.val, 9.0);
  // And local_or_self writes it.
  ASSERT_EQ(RunWith(Code("push.d 4\npop.v.d local_or_self.100003\npush.v global.100003\nret.v"), nullptr, &result), 0);
  EXPECT_EQ(result.val, 4.0);
}

TEST_F(VarOps, StackTopStructIsPoppedAndLeavesOnlyTheValue) {
  QVObjectBase* obj = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue member = vmtest::Real(3);
  Variable_SetValue(obj, 100005, kWhole, &member);
  OpStack s;
  s.v(objtest::Struct(obj));
  ErrorLog log;
  ASSERT_EQ(Step(s, "push.v stacktop.100005"), 0) << log.Joined();
  // The depth is 16 before and after: the struct's 16 bytes are popped and the value's 16 pushed.
  // A struct left behind would make it 32.
  ASSERT_EQ(s.Depth(), 16);
  EXPECT_EQ(s.V().val, 3.0);
}

TEST_F(VarOps, KeyedReadOfAnArrayElement) {
  RValue array = objtest::Undefined();
  for (int32_t i = 0; i < 3; ++i) {
    // Elements are 10, 20 and 30, so key 1 must give 20. The key and the container together free
    // 32 bytes and the result takes 16.
    RValue n = vmtest::Real(10.0 * (i + 1));
    SetVariableArrayElement(&array, &n, nullptr, i);
  }
  OpStack s;
  s.v(vmtest::Real(1)).v(array);  // key below, container on top
  ErrorLog log;
  ASSERT_EQ(Step(s, "pushv.v"), 0) << log.Joined();
  ASSERT_EQ(s.Depth(), 16);
  EXPECT_EQ(s.V().val, 20.0);
}

TEST_F(VarOps, PointerTargetsMustBeLiveObjectsOrNotedSlots) {
  QVObjectBase* obj = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue member = vmtest::Real(6);
  Variable_SetValue(obj, 100006, kWhole, &member);
  RValue live;
  live.ptr = obj;
  live.flags = 0;
  live.kind = VALUE_PTR;
  {
    OpStack s;
    s.v(live);
    ASSERT_EQ(Step(s, "push.v stacktop.100006"), 0);
    EXPECT_EQ(s.V().val, 6.0);
  }
  // A crafted address never reaches a dereference.
  alignas(16) static uint8_t fake[256];
  // The memory is readable but holds no object, so the refusal has to come from checking the
  // address and not from a failed read.
  memset(fake, 0x41, sizeof fake);
  RValue crafted = live;
  crafted.ptr = fake;
  for (const char* instruction : {"push.v stacktop.100006", "pop.v.d stacktop.100006"}) {
    OpStack s;
    // The second letter tells pop from push. A pop also needs a value to store, and it goes on
    // first because the target must be on top.
    if (instruction[1] == 'o') s.d(1.0);
    s.v(crafted);
    ErrorLog log;
    EXPECT_EQ(Step(s, instruction), -1) << instruction;
    ASSERT_EQ(log.messages.size(), 1u) << instruction;
    EXPECT_NE(log.messages[0].find("invalid pointer target"), std::string::npos) << log.Joined();
  }
}

TEST_F(VarOps, PushForWritingNotesTheElementPointer) {
  // The global does not exist yet, so the write form has to create it as an array and grow it far
  // enough to hold element 2 before handing out a pointer to that element.
  CCode* code = Code("push.e 2\npush.v global.100007 write\nret.v");
  RValue result = vmtest::Unset();
  ASSERT_EQ(RunWith(code, nullptr, &result), 0);
  ASSERT_EQ(GetRValueKind(&result), uint32_t(VALUE_PTR));
  ASSERT_EQ(GetRValueKind(Global(100007)), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(result.ptr, &Global(100007)->pArray->items[2]);
  // The matching address is not enough by itself: popaf accepts only pointers the interpreter
  // recognises as its own slot references.
  EXPECT_TRUE(VM_IsSlotReference(&result));
}

// A slot reference is the interpreter's own: a copy stored in a variable, or
// handed back by a script, is a plain pointer and popaf refuses it.
TEST_F(VarOps, CopiesOfElementReferencesAreRefused) {
  // The sources use conv.d.v, so its handler is put into the table here.
  g_VMHandlerTable[VMH_CONV] = DoConv;
  // A script that returns a reference to element 0. Both cases end with the value, the pointer and
  // an index on the stack, in that order, which is what popaf takes.
  const int32_t maker = Script("push.e 0\npush.v global.100007 write\nret.v");
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"stored in a variable",
       "push.e 0\npush.v global.100007 write\npop.v.v global.100009\n"
       "push.d 5\nconv.d.v\npush.v global.100009\npush.e 0\npopaf"},
      {"returned by a script", "push.d 5\nconv.d.v\ncall.i " + std::to_string(maker) + " 0\npush.e 0\npopaf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorLog log;
    RValue result = vmtest::Unset();
    EXPECT_EQ(RunWith(Code(c.source), nullptr, &result), -1);
    ASSERT_EQ(log.messages.size(), 1u) << log.Joined();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(log.messages[0].rfind("popaf :: invalid pointer value", 0), 0u) << log.Joined();
    FreeRValue(&result);
  }
}

// ---- pop -------------------------------------------------------------------

TEST_F(VarOps, PopConvertsTheValueByItsType) {
  // The first suffix is the type stored as, the second the type on the stack. A 64-bit integer
  // popped as a variant stays one, but popped as an int it becomes the real 5.0. True is kept as a
  // bool whose payload is the double 1.0.
  const struct {
    const char* source;
    uint32_t kind;
    int64_t bits;  // payload bits
  } cases[] = {
      {"push.l 0x100000002\npop.v.l global.100010", VALUE_INT64, 0x100000002LL},
      {"push.l 5\npop.i.l global.100010", VALUE_REAL, 0x4014000000000000LL},
      {"push.e 3\npop.v.i global.100010", VALUE_REAL, 0x4008000000000000LL},
      {"push.b true\npop.v.b global.100010", VALUE_BOOL, 0x3FF0000000000000LL},
  };
  for (const auto& c : cases) {
    RValue result = vmtest::Unset();
    ErrorLog log;
    ASSERT_EQ(RunWith(Code(c.source), nullptr, &result), 0) << c.source << log.Joined();
    ASSERT_NE(Global(100010), nullptr);
    EXPECT_EQ(Global(100010)->kind, c.kind) << c.source;
    EXPECT_EQ(Global(100010)->v64, c.bits) << c.source;
  }
}

TEST_F(VarOps, FailedStoresReportTheVariable) {
  const int32_t first = g_BuiltinVariableFirstGlobal;
  char source[128];
  // The script is passed two arguments and writes argument 5, so the store itself fails. The
  // second half fails earlier, because noone (-4) is no object that could hold a variable.
  snprintf(source, sizeof source, "push.d 1\npop.v.d argument.%d", first + 2 + 5);
  ErrorLog log;
  RValue args[2] = {vmtest::Real(1), vmtest::Real(2)};
  RValue result = vmtest::Unset();
  EXPECT_EQ(RunWith(Code(source, 2), nullptr, &result, 2, args), -1);
  char expected[256];
  snprintf(expected, sizeof expected, "[Pop :: Execution Error - Variable set failed %s - read only variable?]",
           Variable_GetName(first + 2 + 5));
  EXPECT_EQ(log.Joined(), expected);

  ErrorLog invalid;
  EXPECT_EQ(RunWith(Code("push.d 1\npop.v.d noone.100001"), nullptr, &result), -1);
  char expected2[256];
  snprintf(expected2, sizeof expected2, "[Pop :: Execution Error - Variable references invalid object (-4).%s]",
           Variable_GetName(100001));
  EXPECT_EQ(invalid.Joined(), expected2);
}

TEST_F(VarOps, PopReleasesWhatItStoredOver) {
  RValue text = opstest::StringValue("old");
  RefCountedString* record = text.pRefString;
  // The string starts with one reference and the test adds its own. Storing it makes three, and
  // freeing the local value leaves two: the test's and the global's. Overwriting the global must
  // drop exactly one.
  record->refCount.fetch_add(1);
  Variable_Global_SetValue(100011, kWhole, &text);  // the global holds one more
  FreeRValue(&text);
  ASSERT_EQ(record->refCount.load(), 2);
  RValue result = vmtest::Unset();
  ASSERT_EQ(RunWith(Code("push.d 1\npop.v.d global.100011"), nullptr, &result), 0);
  EXPECT_EQ(record->refCount.load(), 1);
  ReleaseRefString(record);
}

TEST_F(VarOps, PopNullOfAnUnsetValueThrows) {
  OpStack s;
  s.v(vmtest::Unset());
  ErrorLog log;
  // The step still returns 0: the uncaught error is reported through the log and not through an
  // exit. The value is gone from the stack as well, as the depth check shows.
  ASSERT_EQ(Step(s, "popz.v"), 0);
  // A reference error nobody catches is reported with the error's text.
  EXPECT_EQ(log.Joined().rfind("[Unable to find a handler for exception ", 0), 0u) << log.Joined();
  EXPECT_NE(log.Joined().find("message : \"DoPopNull : Could not find variable\","), std::string::npos) << log.Joined();
  EXPECT_EQ(s.Depth(), 0);
}

TEST_F(VarOps, PopNullSizesByType) {
  const struct {
    const char* instruction;
    int64_t popped;
  } cases[] = {{"popz.d", 8}, {"popz.l", 8}, {"popz.i", 4}, {"popz.b", 4}, {"popz.f", 4}, {"popz.v", 16}};
  for (const auto& c : cases) {
    OpStack s;
    // Each case starts from the same 16-byte number, so popz.i leaves 12 bytes. A number holds no
    // reference, so cutting it apart this way leaks nothing.
    s.v(vmtest::Real(1));
    ASSERT_EQ(Step(s, c.instruction), 0);
    EXPECT_EQ(s.Depth(), 16 - c.popped) << c.instruction;
  }
}

TEST_F(VarOps, PopMoveSwapsTheTopTwoValues) {
  OpStack s;
  s.v(vmtest::Real(1)).v(vmtest::Real(2));
  // The 16 is a distance in bytes, one variant, so the top value trades places with the one below
  // it and the depth stays the same.
  ASSERT_EQ(Step(s, "pop.e.v 16 0"), 0);
  ASSERT_EQ(s.Depth(), 32);
  EXPECT_EQ(s.V().val, 1.0);
  RValue below;
  memcpy(static_cast<void*>(&below), s.sp() + 16, 16);
  EXPECT_EQ(below.val, 2.0);
}

TEST_F(VarOps, PopLocalFastStoresIntoTheLocals) {
  CCode* direct = Code("push.d 8\npop.v.d local.100001\npush.l.v local.100001\nret.v", 0, 2);
  RValue result = vmtest::Unset();
  ErrorLog log;
  ASSERT_EQ(RunWith(direct, nullptr, &result), 0) << log.Joined();
  EXPECT_EQ(result.val, 8.0);

  OpStack s;
  QVObjectBase* locals = VM_MakeLocals(2);
  s.v(opstest::StringValue("kept"));
  memset(static_cast<void*>(&ctx_), 0, sizeof ctx_);
  ctx_.locals = locals;
  test::Program p = test::Assemble("pop.v.v local.100001");
  // Called directly, the handler gets the instruction word and a pointer to the operand word after
  // it. It returns the new stack pointer and leaves the test stack's own unchanged, hence the
  // comparison with sp + 16.
  uint8_t* sp = DoPopLocalFast(p.words[0], s.sp(), p.words.data() + 1, &ctx_);
  EXPECT_EQ(sp, s.sp() + 16);
  RValue* slot = locals->m_members->Find(100001);
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot->pRefString->text, "kept");
  // The reference moved from the stack to the local. A count of 2 would mean the store had added
  // one without the stack giving up its own.
  EXPECT_EQ(slot->pRefString->refCount.load(), 1);
  VM_ReleaseLocals(locals);
}

// Each pairing of what a local holds and what is stored over it: numbers over
// numbers are plain copies, anything that holds a reference is released and
// counted as before.
TEST_F(VarOps, PopLocalFastStoresOverEveryKindOfValue) {
  const struct {
    const char* what;
    bool stringBefore;
    bool stringStored;
  } cases[] = {
      {"number over number", false, false},
      {"string over number", false, true},
      {"number over string", true, false},
      {"string over string", true, true},
  };
  test::Program p = test::Assemble("pop.v.v local.100001");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QVObjectBase* locals = VM_MakeLocals(2);
    RValue before = c.stringBefore ? opstest::StringValue("before") : vmtest::Real(1);
    RefCountedString* old = c.stringBefore ? before.pRefString : nullptr;
    if (old != nullptr) old->refCount.fetch_add(1);  // held here to watch it drop
    *locals->FindOrAllocSlot(100001) = before;
    OpStack s;
    RValue stored = c.stringStored ? opstest::StringValue("stored") : vmtest::Real(2);
    // Set on the stack value so that the check below can tell that the flags were stored along
    // with the payload.
    stored.flags = ERV_Default;
    s.v(stored);
    memset(static_cast<void*>(&ctx_), 0, sizeof ctx_);
    ctx_.locals = locals;
    EXPECT_EQ(DoPopLocalFast(p.words[0], s.sp(), p.words.data() + 1, &ctx_), s.sp() + 16);
    RValue* slot = locals->m_members->Find(100001);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->flags, ERV_Default);
    if (c.stringStored) {
      ASSERT_EQ(GetRValueKind(slot), VALUE_STRING);
      EXPECT_STREQ(slot->pRefString->text, "stored");
      EXPECT_EQ(slot->pRefString->refCount.load(), 1);
    } else {
      ASSERT_EQ(GetRValueKind(slot), VALUE_REAL);
      EXPECT_EQ(slot->val, 2.0);
    }
    if (old != nullptr) {
      EXPECT_EQ(old->refCount.load(), 1) << "the local's reference was released";
      ReleaseRefString(old);
    }
    VM_ReleaseLocals(locals);
  }
}

// ---- dup and branches --------------------------------------------------------

TEST_F(VarOps, DupRepeatsTheTopItems) {
  // The operand is the count less one. dup.v 0 copies one value, and dup.v 1 then copies the top
  // two, both the string by now, so its count goes 1, 2, 4 and the depth 32, 48, 80. Five pops
  // empty the stack and release the string.
  RValue text = opstest::StringValue("t");
  OpStack s;
  s.v(vmtest::Real(1)).v(text);
  ASSERT_EQ(Step(s, "dup.v 0"), 0);
  EXPECT_EQ(s.Depth(), 48);
  EXPECT_EQ(s.V().pRefString, text.pRefString);
  EXPECT_EQ(text.pRefString->refCount.load(), 2);
  ASSERT_EQ(Step(s, "dup.v 1"), 0);
  ASSERT_EQ(s.Depth(), 80);
  RValue top[2];
  memcpy(static_cast<void*>(top), s.sp(), 32);
  EXPECT_EQ(top[0].pRefString, text.pRefString);  // same order as below
  EXPECT_EQ(top[1].kind, uint32_t(VALUE_STRING));
  EXPECT_EQ(text.pRefString->refCount.load(), 4);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Step(s, "popz.v"), 0);
  EXPECT_EQ(s.Depth(), 0);

  // A raw string is duplicated into a record of its own and not shared by count, so each of the
  // two pops frees a different record.
  OpStack raw;
  raw.s("abc");
  ASSERT_EQ(Step(raw, "dup.s 0"), 0);
  RefCountedString* copy = raw.S();
  RefCountedString* original;
  memcpy(&original, raw.sp() + 8, 8);
  EXPECT_NE(copy, original);
  EXPECT_STREQ(copy->text, "abc");
  EXPECT_EQ(copy->refCount.load(), 1);
  ASSERT_EQ(Step(raw, "popz.s"), 0);
  ASSERT_EQ(Step(raw, "popz.s"), 0);
}

TEST_F(VarOps, DupSwapMovesTheTopItemsBelow) {
  OpStack s;
  s.i(3).i(2).i(1);  // from the top: x = 1, y = 2, z = 3
  // The first number is how many top items move, the second how many they move below. Here 1 goes
  // under 2 and 3, giving 2, 3, 1 from the top; the next case moves 1 and 2 together under 3 and
  // keeps their order.
  ASSERT_EQ(Step(s, "dup.i swap 1 2"), 0);
  ASSERT_EQ(s.Depth(), 12);
  int32_t items[3];
  memcpy(items, s.sp(), 12);
  EXPECT_EQ(items[0], 2);
  EXPECT_EQ(items[1], 3);
  EXPECT_EQ(items[2], 1);

  OpStack v;
  v.v(vmtest::Real(3)).v(vmtest::Real(2)).v(vmtest::Real(1));
  ASSERT_EQ(Step(v, "dup.v swap 2 1"), 0);
  RValue values[3];
  memcpy(static_cast<void*>(values), v.sp(), 48);
  EXPECT_EQ(values[0].val, 3.0);
  EXPECT_EQ(values[1].val, 1.0);
  EXPECT_EQ(values[2].val, 2.0);

  OpStack d;
  d.d(1).d(2);
  ErrorLog log;
  // An unsupported type is only reported: the step returns 0 and does not end the run.
  ASSERT_EQ(Step(d, "dup.d swap 1 1"), 0);
  char expected[128];
  snprintf(expected, sizeof expected, "[Argument type %d currently unhandled by DoDup swap mode]", VMT_DOUBLE);
  EXPECT_EQ(log.Joined(), expected);
}

TEST_F(VarOps, DupOfItemsThatAreNotThereIsRefused) {
  OpStack s;
  s.v(vmtest::Real(1));
  ErrorLog log;
  // 41 values need 656 bytes and the stack holds 16. The refusal must come before anything is
  // copied, so the depth is unchanged.
  EXPECT_EQ(Step(s, "dup.v 40"), -1);  // 41 values asked for, one there
  EXPECT_EQ(s.Depth(), 16);
}

TEST_F(VarOps, ConditionalBranchesAlwaysPopTheirBool) {
  // The branch jumps over a store of 7 into a global preset to 5. The first two conditions do not
  // match, so the store runs and gives 7; the last two jump and leave 5.
  const struct {
    const char* source;
    double expected;
  } cases[] = {
      {"push.b false\nbt skip\npush.d 7\npop.v.d global.100020\nskip:\npush.v global.100020\nret.v", 7},
      {"push.b true\nbf skip\npush.d 7\npop.v.d global.100020\nskip:\npush.v global.100020\nret.v", 7},
      {"push.b true\nbt skip\npush.d 7\npop.v.d global.100020\nskip:\npush.v global.100020\nret.v", 5},
      {"push.b false\nbf skip\npush.d 7\npop.v.d global.100020\nskip:\npush.v global.100020\nret.v", 5},
  };
  for (const auto& c : cases) {
    RValue five = vmtest::Real(5);
    Variable_Global_SetValue(100020, kWhole, &five);
    RValue result = vmtest::Unset();
    ErrorLog log;
    ASSERT_EQ(RunWith(Code(c.source), nullptr, &result), 0) << c.source << log.Joined();
    EXPECT_EQ(result.val, c.expected) << c.source;
  }
}

// At namespace scope so that the hook, a lambda that captures nothing, can count in it.
int g_Pumps = 0;

TEST_F(VarOps, EveryFourThousandNinetySixthBranchPumpsMessagesOnce) {
  std::string source;
  // Offsets count from the branch's own word, so +1 goes to the next instruction and each of the
  // 4096 branches is taken once.
  for (int i = 0; i < 4096; ++i) source += "b +1\n";
  source += "push.d 1\nret.v";
  CCode* code = Code(source);
  SetPumpWindowMessagesHook([] { ++g_Pumps; });
  g_Pumps = 0;
  // The counter is global and also counts branches run by other tests, so it is set to a known
  // start. From 0 the run ends on 4096, from 1 on 4097, and both cross a single multiple of 4096.
  g_BranchCount = 0;
  RValue result = vmtest::Unset();
  ASSERT_EQ(RunWith(code, nullptr, &result), 0);
  EXPECT_EQ(g_Pumps, 1);
  g_BranchCount = 1;  // the next 4096 branches cross one multiple again
  ASSERT_EQ(RunWith(code, nullptr, &result), 0);
  EXPECT_EQ(g_Pumps, 2);
  // The hook is global and has to be removed so that later tests do not run it.
  SetPumpWindowMessagesHook(nullptr);
}

}  // namespace
