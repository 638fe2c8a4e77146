// The extended operations of opcode 0xFF and the breakpoint path.
#include <string>
#include <vector>

#include "Files/Debug/Profiler.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VMBuffer.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Debug/Debug_State.h"
#include "support/ReportCapture.h"
#include "support/VMTest.h"

namespace vmtest {
namespace {

// Runs short assembled scripts through the interpreter to check the extended operations, the
// breakpoint path and a buffer laid over existing memory. Scripts get their input from a builtin
// that hands out value_ and pass intermediate results to another that records them with the
// current array owner. Faults are run once for the reported text and once with errors suppressed,
// to see whether the run was abandoned. The breakpoint fixture builds on this one: a test fills a
// table slot, inserts the breakpoints, runs the code and takes them out again.
class VMExt : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    // The scripts below turn raw numbers into values and back with conv, so its handler is put
    // into the table once the base fixture is set up.
    g_VMHandlerTable[VMH_CONV] = DoConv;
    // The builtin reads value_ when it is called, so a test can change value_ between runs and use
    // the same script text.
    make_ = AddBuiltin([this](VMExecContext*, int32_t, RValue*, RValue* result) { AssignRValue(result, &value_); });
    probe_ = AddBuiltin([this](VMExecContext*, int32_t argc, RValue* args, RValue*) {
      // Arguments are kept by plain assignment, without a release later; the tests pass numbers
      // here.
      for (int32_t i = 0; i < argc; ++i) probed_.push_back(args[i]);
      // One owner is recorded per call, even when the call has no arguments, so Probe(0) can be
      // used to look at the owner alone.
      owners_.push_back(g_CurrentArrayOwner);
    });
  }
  void TearDown() override {
    FreeRValue(&value_);
    // A test may leave these pointing at an array it has already freed, as the save and restore
    // test does, so they are cleared before the next test can see them.
    g_LastWrittenArray = nullptr;
    g_SavedLastWrittenArray = nullptr;
    VMTest::TearDown();
  }

  std::string Make() const { return "call.i " + std::to_string(make_) + " 0\n"; }
  // The popz.v drops the call's own result, so that after the probe the stack holds what lay
  // beneath the arguments.
  std::string Probe(int argc) const {
    return "call.i " + std::to_string(probe_) + " " + std::to_string(argc) + "\npopz.v\n";
  }

  // Runs the source and answers its result (the caller releases it).
  RValue RunSource(const std::string& source) { return Run(Code(source)); }

  // The code is assembled before the capture starts, so the text comes from the run and the
  // release of its result. An empty string means that nothing was reported.
  std::string MessageOf(const std::string& source) {
    CCode* code = Code(source);
    return ReportCapture::MessageOf([&] {
      RValue r = Run(code);
      FreeRValue(&r);
    });
  }

  // Whether the run was abandoned at the fault (interpreter path) rather than
  // carried on (runtime error path): the code ends by returning 1.0.
  bool AbandonedWhenSuppressed(const std::string& source) {
    // With errors suppressed a fault sets g_ErrorFlag and Run comes back to the test. The flag is
    // cleared first, so that finding it set afterwards proves that this source did fault; without
    // that check, a source with no fault would look like one that carried on.
    g_ErrorSuppressed = true;
    g_ErrorFlag = false;
    RValue r = RunSource(source + "\npush.d 1\nconv.d.v\nret.v");
    g_ErrorSuppressed = false;
    EXPECT_TRUE(g_ErrorFlag) << source;
    // Reaching the appended tail gives the real 1.0. The kind is tested before val, as val means
    // nothing for other kinds.
    bool abandoned = !(GetRValueKind(&r) == VALUE_REAL && r.val == 1.0);
    FreeRValue(&r);
    return abandoned;
  }

  // An array value of numbers and nested arrays.
  static RValue Array(const std::vector<RValue>& items) {
    RValue a = Undefined();
    a.pArray = AllocScriptArray();
    // The kind is set before the elements are stored, because SetVariableArrayElement is handed
    // this value as the array to write to. With no items the loop is skipped and the array stays
    // as allocated.
    a.kind = VALUE_ARRAY;
    for (size_t i = 0; i < items.size(); ++i) {
      RValue item = items[i];
      SetVariableArrayElement(&a, &item, nullptr, static_cast<int32_t>(i));
    }
    return a;
  }

  // An integer result, however conv.i.v made it.
  static int32_t AsInt(const RValue& v) {
    return GetRValueKind(&v) == VALUE_INT32 ? v.v32 : static_cast<int32_t>(v.val);
  }

  int32_t make_ = 0;
  int32_t probe_ = 0;
  // The fixture releases this value in TearDown. A test that puts a borrowed pointer here must
  // therefore set it back to undefined before it ends.
  RValue value_ = Undefined();
  // Collects the arguments of all probe calls in call order, across runs too, until a test clears
  // it.
  std::vector<RValue> probed_;
  std::vector<int64_t> owners_;
};

TEST_F(VMExt, ChkIndexAcceptsZeroTo31999) {
  struct Case {
    int32_t index;
    const char* message;
  };
  const Case cases[] = {
      {0, ""},
      {31999, ""},
      {32000, "Array index must be < 32000"},
      {INT32_MAX, "Array index must be < 32000"},
      {-1, "Array index must be positive"},
  };
  for (const Case& c : cases) {
    // The index is left on the stack by chkindex, so the accepted cases can convert and return it;
    // the refused ones are given a popz.i to drop it before the tail that returns 1.0.
    std::string source = "push.i " + std::to_string(c.index) + "\nchkindex";
    EXPECT_EQ(MessageOf(source + "\nconv.i.v\nret.v"), c.message) << c.index;
    if (c.message[0] == 0) {
      // The index stays on the stack.
      RValue r = RunSource(source + "\nconv.i.v\nret.v");
      EXPECT_EQ(AsInt(r), c.index);
    } else {
      EXPECT_TRUE(AbandonedWhenSuppressed(source + "\npopz.i")) << c.index;
    }
  }
}

TEST_F(VMExt, PushRefMakesTheReferenceTypeFromTheTypeByte) {
  struct Case {
    uint32_t type;
    uint32_t refType;
  };
  // The type goes into the high 32 bits and the operand into the low 32. Types 0, 5 and 255 are
  // added to 0x01000000, while 14 and 15 have types of their own: 14 with operand 0xABCDEF gives
  // 0x0400000100ABCDEF.
  const Case cases[] = {{5, 0x01000005}, {0, 0x01000000}, {14, 0x04000001}, {15, 0x04000004}, {255, 0x010000FF}};
  for (const Case& c : cases) {
    RValue r = RunSource("pushref " + std::to_string(c.type) + " 0xABCDEF\nret.v");
    EXPECT_EQ(GetRValueKind(&r), VALUE_REF);
    EXPECT_EQ(static_cast<uint64_t>(r.v64), (uint64_t{c.refType} << 32) | 0xABCDEFu) << c.type;
    EXPECT_EQ(r.flags, 0u);
  }
}

TEST_F(VMExt, UnknownSubOperationsAreInterpreterFaults) {
  // 0xFFF0 is no operation; a pushref word without its operand cannot be read.
  const std::pair<const char*, const char*> cases[] = {
      {"break 0xFFF0", "Unhandled break instruction ff0ffff0"},
      {".word 0xFF0FFFF5", "Unhandled break instruction ff0ffff5"},
  };
  // The report prints the whole instruction word in hex, and the suppressed run must not get as
  // far as the appended return.
  for (const auto& [source, message] : cases) {
    EXPECT_EQ(MessageOf(source), message);
    EXPECT_TRUE(AbandonedWhenSuppressed(source)) << source;
  }
}

TEST_F(VMExt, IsNullishTestsTheTopValueAndKeepsIt) {
  RValue nullPointer = Undefined();
  nullPointer.ptr = nullptr;
  nullPointer.kind = VALUE_PTR;
  RValue pointer = nullPointer;
  // Any address that is not null will do here, so the value points at itself.
  pointer.ptr = &pointer;
  // Undefined and a null pointer are nullish. The number 0 and the unset kind are not, so the test
  // looks at more than an empty payload.
  const std::pair<RValue, int32_t> cases[] = {
      {Undefined(), 1}, {nullPointer, 1}, {Real(0), 0}, {pointer, 0}, {Unset(), 0},
  };
  for (const auto& [value, expected] : cases) {
    value_ = value;
    // The first run returns the answer. The second drops the answer and returns what lies under
    // it, which shows that the tested value stayed on the stack with its kind and all 64 payload
    // bits.
    RValue r = RunSource(Make() + "isnullish\nconv.i.v\nret.v");
    EXPECT_EQ(AsInt(r), expected) << value.kind;
    RValue kept = RunSource(Make() + "isnullish\npopz.i\nret.v");
    EXPECT_EQ(kept.kind, value.kind);
    EXPECT_EQ(kept.v64, value.v64);
  }
  value_ = Undefined();
}

TEST_F(VMExt, SetOwnerPopsTheOwnerId) {
  // The 7 lies under the owner id. If setowner left its int32 behind, ret.v would take the wrong
  // bytes and not return 7.
  RValue r = RunSource("push.d 7\nconv.d.v\npush.i 1234\nsetowner\n" + Probe(0) + "ret.v");
  EXPECT_EQ(r.val, 7.0) << "setowner pops its int32";
  EXPECT_EQ(owners_, std::vector<int64_t>{1234});
}

TEST_F(VMExt, SaveAndRestoreTheLastWrittenArray) {
  RValue a = Array({Real(1)});
  ArrayObject* holder = a.pArray->holder;
  // The builtins set, clear and observe the two globals from inside the run, between the
  // instructions under test.
  int32_t set = AddBuiltin([holder](VMExecContext*, int32_t, RValue*, RValue*) { g_LastWrittenArray = holder; });
  int32_t clear = AddBuiltin([](VMExecContext*, int32_t, RValue*, RValue*) { g_LastWrittenArray = nullptr; });
  std::vector<std::pair<ArrayObject*, ArrayObject*>> seen;
  int32_t look = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue*) {
    seen.emplace_back(g_LastWrittenArray, g_SavedLastWrittenArray);
  });
  auto call = [](int32_t id) { return "call.i " + std::to_string(id) + " 0\npopz.v\n"; };
  // The last written array is cleared after savearef, so restorearef has to bring it back from the
  // saved slot. The first look sees null and holder, the second holder and null, which shows that
  // restoring also empties the slot.
  RValue r = RunSource(call(set) + "savearef\n" + call(clear) + call(look) + "restorearef\n" + call(look));
  FreeRValue(&r);
  const std::vector<std::pair<ArrayObject*, ArrayObject*>> expected = {{nullptr, holder}, {holder, nullptr}};
  EXPECT_EQ(seen, expected);
  FreeRValue(&a);
}

TEST_F(VMExt, StaticStructIsMadeOnDemandAndMarkedBySetStatic) {
  // The same code record is run twice. In the first run isstaticok gives 0, then 1 after
  // setstatic; in the second it gives 1 from the start, because the struct stays with the record.
  CCode* code =
      Code("isstaticok\nconv.i.v\n" + Probe(1) + "setstatic\nisstaticok\nconv.i.v\n" + Probe(1), 0, 0, "ctor_static");
  RValue r = Run(code);
  FreeRValue(&r);
  ASSERT_EQ(probed_.size(), 2u);
  EXPECT_EQ(AsInt(probed_[0]), 0);
  EXPECT_EQ(AsInt(probed_[1]), 1);
  ASSERT_NE(code->staticStruct, nullptr);
  EXPECT_STREQ(code->staticStruct->m_class, "ctor_static");
  // The mark lives in the code record's struct: the next run sees it at once.
  probed_.clear();
  r = Run(code);
  FreeRValue(&r);
  ASSERT_EQ(probed_.size(), 2u);
  EXPECT_EQ(AsInt(probed_[0]), 1);
}

// ---------------------------------------------------------------------------
// Element references

TEST_F(VMExt, PushAfReadsAnElementOfAnArrayOrOfAReferencedArray) {
  // The value is [[1, 2], 20]. Index 1 on the array itself gives 20; pushac with 0 makes a
  // reference to [1, 2], and pushaf with 1 then reads 2 through it.
  value_ = Array({Array({Real(1), Real(2)}), Real(20)});
  struct Case {
    const char* name;
    std::string source;
    double expected;
  };
  const Case cases[] = {
      {"array on the stack", Make() + "push.i 1\npushaf\nret.v", 20},
      {"element reference", Make() + "push.i 0\npushac\npush.i 1\npushaf\nret.v", 2},
  };
  for (const Case& c : cases) {
    RValue r = RunSource(c.source);
    EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << c.name;
    EXPECT_EQ(r.val, c.expected) << c.name;
  }
}

TEST_F(VMExt, PushAcGrowsTheArrayAndPopAfStoresThroughTheReference) {
  value_ = Array({Real(10), Real(20)});
  // The stack order is the value to store, the array, then the index. Here pushac 3 grows [10, 20]
  // to length 4 and turns element 3 into an array, and popaf 2 grows that one to length 3 with the
  // 7 at its end.
  RValue r = RunSource("push.d 7\nconv.d.v\n" + Make() + "push.i 3\npushac\npush.i 2\npopaf");
  FreeRValue(&r);
  // The script wrote to the same array that value_ holds, so the result can be read here after the
  // run.
  ScriptArray* a = value_.pArray;
  ASSERT_EQ(a->length, 4);
  EXPECT_EQ(GetRValueKind(&a->items[2]), VALUE_REAL) << "new elements are the number 0";
  EXPECT_EQ(a->items[2].val, 0.0);
  ASSERT_EQ(GetRValueKind(&a->items[3]), VALUE_ARRAY) << "the element became an array";
  ScriptArray* inner = a->items[3].pArray;
  ASSERT_EQ(inner->length, 3);
  EXPECT_EQ(inner->items[2].val, 7.0);
  EXPECT_EQ(g_LastWrittenArray, nullptr) << "popaf clears the last written array";
  // An element that holds a number is replaced by an array as well.
  r = RunSource("push.d 8\nconv.d.v\n" + Make() + "push.i 0\npushac\npush.i 0\npopaf");
  FreeRValue(&r);
  ASSERT_EQ(GetRValueKind(&a->items[0]), VALUE_ARRAY);
  EXPECT_EQ(a->items[0].pArray->items[0].val, 8.0);
}

// grid[1][f()] = 9, where f first writes every element of a 60 x 50 array:
// the reference to grid[1] stays good across the 3,000 references f makes,
// through the call and its return.
TEST_F(VMExt, ElementReferencesOutliveThousandsOfOthersThroughCalls) {
  // f writes to a separate array, so the references it makes have nothing to do with the one
  // waiting on the caller's stack.
  RValue walked = Array({});
  const int32_t walkedArray =
      AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue* result) { AssignRValue(result, &walked); });
  std::string walk;
  for (int i = 0; i < 60; ++i) {
    for (int j = 0; j < 50; ++j) {
      // Each round stores walked[i][j] = j through a new reference, 60 * 50 = 3000 in all, which
      // is why walked[59][49] is 49 at the end.
      walk += "push.d " + std::to_string(j) + "\nconv.d.v\ncall.i " + std::to_string(walkedArray) + " 0\npush.i " +
              std::to_string(i) + "\npushac\npush.i " + std::to_string(j) + "\npopaf\n";
    }
  }
  // f returns 3, and the caller uses that as the inner index after conv.v.i.
  const int32_t f = Script(walk + "push.d 3\nconv.d.v\nret.v");
  value_ = Array({Real(0), Real(0)});
  // The reference to element 1 is made before the call and used after it, so it lies on the stack
  // all the while f runs.
  const std::string source = "push.d 9\nconv.d.v\n" + Make() + "push.i 1\npushac\ncall.i " + std::to_string(f) +
                             " 0\nconv.v.i\npopaf\npush.d 1\nconv.d.v\nret.v";
  EXPECT_EQ(MessageOf(source), "");
  const RValue& row = value_.pArray->items[1];
  // Element 1 was the number 0. It has become an array of length 4, since storing at index 3 makes
  // room for indexes 0 to 3.
  ASSERT_TRUE(GetRValueKind(&row) == VALUE_ARRAY && row.pArray->length == 4);
  EXPECT_EQ(row.pArray->items[3].val, 9.0);
  ASSERT_EQ(walked.pArray->length, 60);
  const RValue& last = walked.pArray->items[59];
  ASSERT_TRUE(GetRValueKind(&last) == VALUE_ARRAY && last.pArray->length == 50);
  EXPECT_EQ(last.pArray->items[49].val, 49.0);
  // TearDown releases value_ but knows nothing of this array, so the test frees it.
  FreeRValue(&walked);
}

TEST_F(VMExt, ElementReferenceErrorsAreRuntimeErrors) {
  struct Case {
    const char* name;
    RValue value;
    std::string source;
    const char* message;
  };
  // Reading past the end with pushaf is an error, whereas pushac would grow the array there; a
  // negative index is refused by both. For popaf -1 the reported range is the length of the inner
  // array, 2.
  const std::vector<Case> cases = {
      {"pushac -1", Array({Real(1), Real(2)}), Make() + "push.i -1\npushac\npopz.v",
       "Variable Index [-1] out of range [2]"},
      {"pushaf past the end", Array({Real(1), Real(2)}), Make() + "push.i 2\npushaf\npopz.v",
       "Variable Index [2] out of range [2]"},
      {"pushaf -1", Array({Real(1), Real(2)}), Make() + "push.i -1\npushaf\npopz.v",
       "Variable Index [-1] out of range [2]"},
      {"pushac on a number", Real(3), Make() + "push.i 0\npushac\npopz.v", "variable is not an array"},
      {"pushaf on a number", Real(3), Make() + "push.i 0\npushaf\npopz.v", "variable is not an array"},
      {"popaf without a reference", Array({Real(1)}), "push.d 7\nconv.d.v\n" + Make() + "push.i 0\npopaf",
       "Array setup incorrect"},
      {"popaf -1", Array({Array({Real(1), Real(2)})}),
       "push.d 7\nconv.d.v\n" + Make() + "push.i 0\npushac\npush.i -1\npopaf", "Variable Index [-1] out of range [2]"},
  };
  for (const Case& c : cases) {
    // The previous array is released before value_ takes over the next one; the last is left for
    // TearDown.
    FreeRValue(&value_);
    value_ = c.value;
    EXPECT_EQ(MessageOf(c.source), c.message) << c.name;
    // These errors are reported and the script goes on, so the suppressed run reaches the appended
    // return of 1.0.
    EXPECT_FALSE(AbandonedWhenSuppressed(c.source)) << c.name;
  }
}

TEST_F(VMExt, PointersTheInterpreterDidNotMakeAreRefused) {
  // The canary stands where a crafted pointer value points.
  RValue canary = Real(5);
  RValue pointer = Undefined();
  pointer.ptr = &canary;
  pointer.kind = VALUE_PTR;
  QVObjectBase* object = QVObjectBase::Alloc(4, VALUE_UNSET, OBJECT_KIND_STRUCT);
  RValue objectPointer = pointer;
  objectPointer.ptr = object;
  struct Case {
    const char* name;
    RValue value;
    std::string source;
    const char* message;  // prefix
    bool interpreterFault;
  };
  // A plain pointer (as ptr() makes) to an element the interpreter has just
  // referenced is no reference either.
  RValue referenced = Array({Real(5)});
  FreeRValue(&value_);
  value_ = referenced;
  // This makes a real reference to element 0 and drops it again, so the address used next is one
  // the interpreter has just handed out itself.
  RValue r = RunSource(Make() + "push.i 0\npushac\npopz.v");
  FreeRValue(&r);
  RValue elementPointer = pointer;
  // The address is that of the referenced element, but the value is an ordinary pointer, and popaf
  // still has to refuse it.
  elementPointer.ptr = &referenced.pArray->items[0];
  const std::vector<Case> cases = {
      {"pushac", pointer, Make() + "push.i 0\npushac\npopz.v", "pushac :: invalid pointer value", true},
      {"popaf through a referenced element", elementPointer, "push.d 7\nconv.d.v\n" + Make() + "push.i 0\npopaf",
       "popaf :: invalid pointer value", true},
      {"pushaf", pointer, Make() + "push.i 0\npushaf\npopz.v", "pushaf :: invalid pointer value", true},
      {"popaf", pointer, "push.d 7\nconv.d.v\n" + Make() + "push.i 0\npopaf", "popaf :: invalid pointer value", true},
      {"pushaf of an object", objectPointer, Make() + "push.i 0\npushaf\npopz.v", "variable is not an array", false},
  };
  for (const Case& c : cases) {
    value_ = c.value;
    std::string message = MessageOf(c.source);
    // Finding the text at position 0 makes this a test of how the message begins, so whatever
    // follows the prefix is ignored.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
    // A pointer that is no reference abandons the run. A pointer to an object is merely not an
    // array, which is a runtime error the script survives.
    EXPECT_EQ(AbandonedWhenSuppressed(c.source), c.interpreterFault) << c.name;
    EXPECT_EQ(GetRValueKind(&canary), VALUE_REAL) << c.name;
    EXPECT_EQ(canary.val, 5.0) << c.name;
  }
  // value_ holds a borrowed address at this point, and TearDown would otherwise hand it to
  // FreeRValue.
  value_ = Undefined();
}

// ---------------------------------------------------------------------------
// Breakpoints

int g_pauses = 0;
// The debugger callbacks capture nothing, so they count into globals, which SetUp puts back to 0.
int g_evaluations = 0;
// The evaluator stub returns this in place of working out the condition.
double g_conditionValue = 0.0;
// What the evaluator was handed.
struct {
  const uint8_t* data;
  const uint8_t* block;
  int32_t size;
  int32_t type;
  int32_t alignment;
  uint8_t ownsBlock;
} g_conditionSeen;

class VMBreakpoint : public VMExt {
 protected:
  void SetUp() override {
    VMExt::SetUp();
    savedAttached_ = DebuggerState.attached;
    // A pointer that is not null selects the debugging path; tests of the plain loop set it back
    // to null themselves.
    DebuggerState.attached = this;
    DebuggerState.pauseRequest = false;
    DebuggerState.breakRegardless = false;
    DebuggerState.breakpointsSuspended = false;
    g_pauses = 0;
    g_evaluations = 0;
    DebuggerServices services;
    services.pauseLoop = [] {
      ++g_pauses;
      DebuggerState.pauseRequest = false;  // the debugger resumes the game
      return true;
    };
    services.evaluate = [](IBuffer* condition) {
      ++g_evaluations;
      g_conditionSeen.data = condition->data;
      g_conditionSeen.block = condition->block;
      g_conditionSeen.size = condition->size;
      g_conditionSeen.type = condition->type;
      g_conditionSeen.alignment = condition->alignment;
      g_conditionSeen.ownsBlock = condition->ownsBlock;
      return g_conditionValue;
    };
    Debug_SetServices(services);
    counted_ = AddBuiltin([this](VMExecContext*, int32_t, RValue*, RValue*) { ++runs_; });
  }
  void TearDown() override {
    // Conditions point at arrays local to a test, so no entry may keep one once the test is over.
    // The address written here is also what the tests give a slot they have finished with.
    for (DebugBreakpoint& b : DebuggerState.breakpoints) {
      b.address = reinterpret_cast<uint32_t*>(uintptr_t{0xFFFFFFFF});
      b.condition = nullptr;
      b.conditionLength = 0;
      b.savedWord = 0;
    }
    g_conditionSeen.data = nullptr;
    g_conditionSeen.block = nullptr;
    Debug_SetServices({});
    DebuggerState.attached = savedAttached_;
    DebuggerState.pauseRequest = false;
    DebuggerState.breakRegardless = false;
    VMExt::TearDown();
  }

  // Puts breakpoint `slot` on the word at byte offset `at` of the code.
  void Place(int slot, CCode* code, int32_t at, const uint8_t* condition = nullptr, int32_t length = 0) {
    DebugBreakpoint& b = DebuggerState.breakpoints[slot];
    // Offsets are in bytes and words are 4 bytes wide, so offset 12 is word 3.
    b.address = code->body->words + at / 4;
    b.savedWord = *b.address;
    b.condition = condition;
    b.conditionLength = length;
  }

  // The real the code returns (-1 for anything else) and what it reported.
  std::string ValueAndReport(CCode* code) {
    RValue r = Unset();
    const std::string message = ReportCapture::MessageOf([&] { r = Run(code); });
    const double value = GetRValueKind(&r) == VALUE_REAL ? r.val : -1;
    FreeRValue(&r);
    return std::to_string(value) + " / " + message;
  }

  void* savedAttached_ = nullptr;
  int32_t counted_ = 0;
  int runs_ = 0;
};

TEST_F(VMBreakpoint, ConditionDecidesThePauseAndTheInstructionRunsOnce) {
  // The evaluator stub does not interpret these bytes; the test checks that their address and
  // length arrive unchanged.
  const uint8_t condition[] = {0x10, 0x20, 0x30, 0x40, 0x50};
  struct Case {
    const char* name;
    bool withCondition;
    double value;
    bool regardless;
    int pauses;
  };
  // The condition must be greater than 0.5 to pause, so 0.5 itself does not. Break regardless
  // overrides a condition of 0.4, and a breakpoint without a condition pauses and calls no
  // evaluator.
  const Case cases[] = {
      {"0.4", true, 0.4, false, 0},
      {"0.5", true, 0.5, false, 0},
      {"0.6", true, 0.6, false, 1},
      {"0.4 but break regardless", true, 0.4, true, 1},
      {"unconditional", false, 0.0, false, 1},
  };
  for (const Case& c : cases) {
    // The breakpoint replaces the call, the second instruction.
    CCode* code = Code("push.d 1\ncall.i " + std::to_string(counted_) + " 0\npopz.v\npush.d 3\nconv.d.v\nret.v");
    // push.d takes one word for the instruction and two for its double, 12 bytes, so the call
    // starts at byte 12.
    Place(3, code, 12, c.withCondition ? condition : nullptr, c.withCondition ? 5 : 0);
    const uint32_t saved = DebuggerState.breakpoints[3].savedWord;
    VM_InsertBreakpoints();
    EXPECT_EQ(code->body->words[3], VM_BREAKPOINT_WORD);
    g_conditionValue = c.value;
    DebuggerState.breakRegardless = c.regardless;
    g_pauses = g_evaluations = runs_ = 0;
    // Profiling is switched on before the run, so that the flag shows whether a pause took place.
    g_Profiler.requested = true;
    RValue r = Run(code);
    EXPECT_EQ(g_Profiler.requested, c.pauses == 0) << c.name << ": a pause switches profiling off";
    g_Profiler.requested = false;
    EXPECT_EQ(r.val, 3.0) << c.name;
    EXPECT_EQ(runs_, 1) << c.name << ": the replaced instruction runs exactly once";
    EXPECT_EQ(g_pauses, c.pauses) << c.name;
    EXPECT_EQ(g_evaluations, c.withCondition ? 1 : 0) << c.name;
    // Break regardless holds for one hit: it is cleared again by the time the run ends.
    EXPECT_FALSE(DebuggerState.breakRegardless) << c.name;
    if (c.pauses == 0) {
      EXPECT_FALSE(DebuggerState.pauseRequest) << c.name;
    }
    EXPECT_EQ(code->body->words[3], VM_BREAKPOINT_WORD) << "inserted again after the hit";
    VM_RemoveBreakpoints();
    EXPECT_EQ(code->body->words[3], saved);
    DebuggerState.breakpoints[3].address = reinterpret_cast<uint32_t*>(uintptr_t{0xFFFFFFFF});
  }
  // The evaluator read the stored bytes in place through a buffer that does
  // not own them.
  EXPECT_EQ(g_conditionSeen.data, condition);
  EXPECT_EQ(g_conditionSeen.block, condition);
  EXPECT_EQ(g_conditionSeen.size, 5);
  EXPECT_EQ(g_conditionSeen.type, BUFFER_FAST);
  EXPECT_EQ(g_conditionSeen.alignment, 1);
  EXPECT_EQ(g_conditionSeen.ownsBlock, 0);
  EXPECT_EQ(condition[0], 0x10);
}

TEST_F(VMBreakpoint, ABreakpointInALoopIsHitOnEveryPass) {
  // Three passes over the call: counter in the builtin, loop through bt.
  int32_t more = AddBuiltin([this](VMExecContext*, int32_t, RValue*, RValue* result) {
    result->val = runs_ < 3 ? 1.0 : 0.0;
    result->kind = VALUE_REAL;
  });
  CCode* code = Code("top:\ncall.i " + std::to_string(counted_) + " 0\npopz.v\ncall.i " + std::to_string(more) +
                     " 0\nconv.v.b\nbt top");
  // The breakpoint sits on the branch target. It has to be back in place after each hit, or the
  // second and third pass would run by without a pause.
  Place(0, code, 0);
  VM_InsertBreakpoints();
  RValue r = Run(code);
  FreeRValue(&r);
  EXPECT_EQ(runs_, 3);
  EXPECT_EQ(g_pauses, 3);
  VM_RemoveBreakpoints();
}

// A breakpoint written over a word inside a fused run after the code was
// decoded, in the plain loop: the run goes unfused, so its instructions do
// what they do unfused, and removing the breakpoint fuses it again.
TEST_F(VMBreakpoint, ABreakpointInsideAFusedRunRunsItUnfused) {
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  DebuggerState.attached = nullptr;  // the plain loop
  const std::string source =
      "push.d 1\nconv.d.v\npop.v.v local.100001\npush.l.v local.100001\npush.d 2\nadd.d.v\npop.v.v local.100001\n"
      "push.l.v local.100001\nret.v";
  // The instructions before the add take 12 + 4 + 8 + 8 + 12 = 44 bytes.
  constexpr int32_t kAdd = 44;  // byte offset of add.d.v, which fused runs never read
  auto run = [&](CCode* code) { return ValueAndReport(code); };
  CCode* fused = Code(source, 0, 2);
  // This run has to come before the breakpoint is placed, so that the code is already decoded when
  // its word changes.
  EXPECT_EQ(run(fused), std::to_string(3.0) + " / ");  // decoded with the run fused
  const VMHandler standard = g_VMHandlerTable[VMH_ADD];
  // The wrapper adds exactly as DoAdd does but is a different function, which keeps the run from
  // being fused. The second code must run while it is in the table; after that the standard
  // handler can return.
  g_VMHandlerTable[VMH_ADD] = [](uint32_t w, uint8_t* sp, const uint32_t* o, VMExecContext* c) {
    return DoAdd(w, sp, o, c);
  };
  CCode* unfused = Code(source, 0, 2);
  EXPECT_EQ(run(unfused), std::to_string(3.0) + " / ");
  g_VMHandlerTable[VMH_ADD] = standard;

  Place(0, fused, kAdd);
  Place(1, unfused, kAdd);
  VM_InsertBreakpoints();
  EXPECT_TRUE(g_VMBreakpointsInserted);
  const std::string patched = run(fused);
  // Both codes carry a breakpoint on the same add, so value and report must agree whether or not
  // the run was fused before.
  EXPECT_EQ(patched, run(unfused));
  VM_RemoveBreakpoints();
  EXPECT_FALSE(g_VMBreakpointsInserted);
  EXPECT_EQ(run(fused), std::to_string(3.0) + " / ");
}

// In the plain loop, a breakpoint on any instruction of a loop stops there,
// whether it was written after the code was decoded (the decoding learns of
// it) or before (the instructions keep the layout of the saved words); taken
// back, the instruction runs its own form again.
TEST_F(VMBreakpoint, APlainLoopStopsAtABreakpointOnEveryInstruction) {
  g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = DoPopLocalFast;
  DebuggerState.attached = nullptr;  // the plain loop
  // The local counts from 0 to 5 and is then added to itself, which gives 10. A skipped or
  // repeated instruction would most likely show in that result.
  const std::string source =
      "push.d 0\nconv.d.v\npop.v.v local.100001\n"
      "top:\npush.l.v local.100001\npush.d 1\nadd.d.v\npop.v.v local.100001\n"
      "push.l.v local.100001\npush.e 5\nset.i.v lt\nbt top\n"
      "push.l.v local.100001\npush.l.v local.100001\nadd.v.v\nret.v";
  auto run = [&](CCode* code) { return ValueAndReport(code); };
  const std::string expected = std::to_string(10.0) + " / ";
  CCode* probe = Code(source, 0, 2);
  std::vector<int32_t> offsets;
  // The instruction length is in bytes, so the walk stops at the first word of each instruction
  // and passes over its operands. This code is used for its layout alone.
  for (int32_t off = 0; off < probe->body->length;
       off += static_cast<int32_t>(VM_InstructionLength(probe->body->words[off / 4])))
    offsets.push_back(off);
  ASSERT_EQ(offsets.size(), 15u);
  for (const bool decodedFirst : {true, false}) {
    for (const int32_t at : offsets) {
      const std::string where = std::string(decodedFirst ? "written after decoding" : "decoded while written") +
                                ", breakpoint at byte " + std::to_string(at);
      // Each round takes new code, so no decoding is carried over from the round before.
      CCode* code = Code(source, 0, 2);
      // Running once first gets the code decoded before the breakpoint goes in; otherwise the
      // first decoding meets the breakpoint word.
      if (decodedFirst) EXPECT_EQ(run(code), expected) << where;
      Place(0, code, at);
      VM_InsertBreakpoints();
      DebuggerState.pauseRequest = false;
      EXPECT_EQ(run(code), expected) << where;
      // The plain loop leaves the request standing, so the flag shows that the breakpoint was
      // reached, while the result of 10 shows that the replaced instruction still ran.
      EXPECT_TRUE(DebuggerState.pauseRequest) << where << ": the breakpoint was reached";
      DebuggerState.pauseRequest = false;
      VM_RemoveBreakpoints();
      EXPECT_EQ(run(code), expected) << where << ", taken back";
      EXPECT_FALSE(DebuggerState.pauseRequest) << where << ", taken back";
      DebuggerState.breakpoints[0].address = reinterpret_cast<uint32_t*>(uintptr_t{0xFFFFFFFF});
    }
  }
}

TEST_F(VMBreakpoint, SuspendedBreakpointsAreNotInserted) {
  CCode* code = Code("call.i " + std::to_string(counted_) + " 0\npopz.v");
  Place(0, code, 0);
  const uint32_t saved = code->body->words[0];
  DebuggerState.breakpointsSuspended = true;
  VM_InsertBreakpoints();
  // The flag is taken back before the run, so the missing pause comes from the breakpoint not
  // having been written into the code.
  DebuggerState.breakpointsSuspended = false;
  EXPECT_EQ(code->body->words[0], saved);
  RValue r = Run(code);
  FreeRValue(&r);
  EXPECT_EQ(g_pauses, 0);
  EXPECT_EQ(runs_, 1);
}

TEST_F(VMBreakpoint, AStrayBreakpointWordPausesAndGoesOn) {
  // No table entry and nothing saved under it: it pauses once and is passed.
  RValue r = RunSource("break\ncall.i " + std::to_string(counted_) + " 0\npopz.v\npush.d 4\nconv.d.v\nret.v");
  EXPECT_EQ(r.val, 4.0);
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(runs_, 1);
}

// ---------------------------------------------------------------------------
// Buffer over existing memory

TEST(VMBufferTest, AlignmentIsAPowerOfTwoOverTheLowNineBits) {
  // The request is cut to its low nine bits and rounded up to a power of two, with 1 for zero. 600
  // leaves 88 and gives 128, 512 and 1536 leave 0 and give 1, and -1 leaves 511 and gives 512.
  const std::pair<int32_t, int32_t> cases[] = {{0, 1},     {1, 1},   {2, 2},     {3, 4},    {8, 8},
                                               {511, 512}, {512, 1}, {600, 128}, {1536, 1}, {-1, 512}};
  for (const auto& [requested, expected] : cases) {
    uint8_t bytes[4] = {};
    VMBuffer b(bytes, 4, BUFFER_FAST, requested, false);
    EXPECT_EQ(b.alignment, expected) << requested;
    // The block size counts the alignment on top of the 4 data bytes, so an alignment of 512 gives
    // 516.
    EXPECT_EQ(b.blockSize, 4u + static_cast<uint32_t>(expected)) << requested;
  }
}

TEST(VMBufferTest, ReadsTheGivenMemoryInPlace) {
  uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    VMBuffer b(bytes, 8, BUFFER_FAST, 1, false);
    // Both pointers are the caller's own array: nothing is moved to an aligned place or copied.
    EXPECT_EQ(b.data, bytes);
    EXPECT_EQ(b.block, bytes);
    EXPECT_EQ(b.size, 8);
    EXPECT_EQ(b.type, BUFFER_FAST);
    EXPECT_EQ(b.position, 0);
    EXPECT_EQ(b.usedSize, 0);
    EXPECT_EQ(b.refCount, 0);
    EXPECT_EQ(b.ownsBlock, 0);
    uint8_t out[3] = {};
    // ReadBytes answers the number of bytes it read, starting from position 0, so the third byte
    // out is 3.
    EXPECT_EQ(b.ReadBytes(out, 3), 3);
    EXPECT_EQ(out[2], 3);
  }
  EXPECT_EQ(bytes[0], 1) << "a buffer that does not own the memory leaves it alone";
  // An owning buffer frees the engine allocator's block with itself (the leak
  // checker sees it otherwise).
  auto* owned = static_cast<uint8_t*>(MemoryManager::Alloc(16, __FILE__, __LINE__, true));
  { VMBuffer b(owned, 16, BUFFER_FIXED, 4, true); }
  // A negative size reads nothing.
  VMBuffer empty(bytes, -5, BUFFER_FAST, 1, false);
  // The -5 is stored as 0, so code that uses the size does not meet a negative number.
  EXPECT_EQ(empty.size, 0);
}

}  // namespace
}  // namespace vmtest
