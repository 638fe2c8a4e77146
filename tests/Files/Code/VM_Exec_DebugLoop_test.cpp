// The debugging loop: dispatch from the words through the generic table,
// pause requests and the stepping rules.
#include <string>
#include <utility>

#include "Files/Debug/Debug_State.h"
#include "support/VMTest.h"

namespace vmtest {
namespace {

// Runs small scripts with a debugger attached and records where the interpreter breaks. The
// fixture makes every specialised handler report a failure and installs TestBreak as the break
// handler, which logs the stop and then executes the real instruction. Tests set the request or
// step fields in DebuggerState before a run, then compare the shared break log and the result.
uint8_t* RefuseSpecialised(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext*) {
  ADD_FAILURE() << "the debugging loop ran a specialised handler";
  return sp;
}

// Code name and byte offset of each stop, in order. The log is global, so it is cleared before
// each test and each stepping case.
std::vector<std::pair<std::string, int32_t>> g_breaks;
std::vector<uint32_t> g_breakWords;

// Stands in for the breakpoint operation: notes where it stopped, then runs
// the instruction it was put in front of.
uint8_t* TestBreak(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  g_breakWords.push_back(word);
  g_breaks.emplace_back(ctx->name, ctx->currentPc);
  // pc already points past the word being run. For a stop at 0 it goes from 4 back to 0 to fetch
  // words[0], then returns to 4, where the real instruction expects its operands.
  ctx->pc -= 4;
  uint32_t real = ctx->words[ctx->pc >> 2];
  ctx->pc += 4;
  return VM_ExecuteInstruction(real, sp, ctx);
}

class VMDebugLoop : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    g_VMHandlerTable[31] = TestBreak;
    for (VMHandler& h : g_VMSpecialHandlers) h = RefuseSpecialised;
    // Saved before it is overwritten, so that TearDown can restore the earlier value.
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
    // stepCode points at a code record made by a test and must not be carried into the next one.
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
  // The handler receives the break word, not the push.d stored at offset 0, which is why TestBreak
  // has to fetch the real one.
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
  // Stepping over from depth 1 ignores the callee at depth 2, and stepping out finds nothing
  // shallower. With the step recorded at depth 2, the caller at depth 1 is already shallower, so
  // the break comes at its first instruction, before the call.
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
    // Line and self stay the same in all cases, leaving mode, code and depth to decide.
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
