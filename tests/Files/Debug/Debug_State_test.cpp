// The state update and call stack as seen from a builtin called by a script
// that another code block called.
#include <gtest/gtest.h>

#include "support/DebugTestSupport.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "support/VMTest.h"

namespace {

using dbgtest::Reader;

// The real conversion instruction, so that numbers can be pushed as values.
class DebugCallStackTest : public vmtest::VMTest {
 protected:
  void SetUp() override {
    VM_InitHandlers();
    const VMHandler conv = g_VMHandlerTable[7];
    vmtest::VMTest::SetUp();
    g_VMHandlerTable[7] = conv;
  }
};

// A null self or other: no instance id, then the unset kind word.
void ExpectNoInstance(Reader& r) {
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.U32(), 0x00FFFFFFu);
}

TEST_F(DebugCallStackTest, StateUpdateInsideAScriptCall) {
  IBuffer buffer(512, BUFFER_GROW, 1);
  const uint32_t* scriptWords = nullptr;
  int32_t scriptPc = -1;
  const int32_t probe = AddBuiltin([&](VMExecContext* ctx, int32_t, RValue*, RValue*) {
    scriptWords = ctx->body->words;
    scriptPc = ctx->currentPc;
    Debug_WriteStateUpdate(&buffer, DEBUG_REQUEST_CALL_STACK);
  });
  const int32_t script = Script("call.i " + std::to_string(probe) + " 0\nret.v", 1, "callee");
  CCode* outer = Code("push.d 7\nconv.d.v\ncall.i " + std::to_string(script) + " 1\nret.v");
  RValue result = Run(outer);
  FreeRValue(&result);
  ASSERT_NE(scriptWords, nullptr);
  EXPECT_NE(scriptWords, outer->body->words);

  Reader r(buffer);
  EXPECT_EQ(r.U64(), reinterpret_cast<uintptr_t>(scriptWords));
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(scriptPc));
  ExpectNoInstance(r);  // self
  ExpectNoInstance(r);  // other
  EXPECT_EQ(r.U32(), 0u);  // locals not asked for
  EXPECT_EQ(r.U32(), 0u);  // no self record
  // The running script's argument.
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.F64(), 7.0);
  // One frame: the outer block's position at the call.
  ASSERT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U64(), reinterpret_cast<uintptr_t>(outer->body->words));
  const uint32_t offset = r.U32();
  EXPECT_GT(offset, 0u);
  EXPECT_LE(offset, static_cast<uint32_t>(outer->body->length));
  ExpectNoInstance(r);
  ExpectNoInstance(r);
  EXPECT_EQ(r.U32(), 0u);  // the outer block had no arguments
  EXPECT_EQ(r.U32(), 0u);  // nor locals
  // Then the globals, console, counts and room list.
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.Text(), "");
  r.Skip(24);
  EXPECT_EQ(r.U32(), 0u);
  EXPECT_EQ(r.U32(), 0u);  // no graphics
  EXPECT_EQ(r.U32(), 0u);  // no textures
  EXPECT_EQ(r.U32(), 0u);  // nor surfaces
  EXPECT_EQ(r.Text(), "");
  EXPECT_EQ(r.Left(), 0u);
}

}  // namespace

namespace {

int64_t g_ProfileNow = 0;
int64_t ProfileClock() { return g_ProfileNow += 10; }

TEST_F(DebugCallStackTest, CodeExecuteTimesEachRunUnderItsCodeIndex) {
  CCode* code = Code("push.d 1\nconv.d.v\nret.v");
  code->index = 3;
  code->kind = 1;
  Profiler::SetClock(&ProfileClock);
  Profiler::Start(nullptr, 0);
  g_Profiler.requested = true;
  Profiler::BeginFrame();
  for (int run = 0; run < 2; ++run) {
    RValue result = vmtest::Unset();
    Code_Execute(nullptr, nullptr, code, &result);
    EXPECT_EQ(result.val, 1.0);
  }
  Profiler::EndFrame();
  ASSERT_EQ(g_Profiler.nodeCount, 2);
  EXPECT_EQ(g_Profiler.nodes[1].key, (PROFILE_CODE << 28) | 3u);
  EXPECT_EQ(g_Profiler.nodes[1].calls, 2u);
  EXPECT_GT(g_Profiler.nodes[1].total, 0u);
  EXPECT_EQ(g_Profiler.stackCount, 0);
  Profiler::Shutdown();
  Profiler::SetClock(nullptr);
}

}  // namespace

// The debugger state as error reports and the pause loop see it.
namespace {

TEST(DebuggerState, StartsDetachedWithFreeBreakpoints) {
  EXPECT_EQ(DebuggerState.attached, nullptr);
  EXPECT_EQ(DebuggerState.stepMode, DEBUG_STEP_NONE);
  for (const DebugBreakpoint& b : DebuggerState.breakpoints)
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b.address), uintptr_t{0xFFFFFFFF});
}

bool g_resume = false;
bool g_pausedDuringLoop = false;

TEST(DebuggerState, PauseLoopMarksThePauseAndAnswersTheDebugger) {
  EXPECT_FALSE(Debug_PauseLoop());  // no debugger link: nothing can resume
  EXPECT_FALSE(DebuggerState.paused);

  DebuggerServices services;
  services.pauseLoop = [] {
    g_pausedDuringLoop = DebuggerState.paused;
    return g_resume;
  };
  Debug_SetServices(services);
  g_resume = true;
  EXPECT_TRUE(Debug_PauseLoop());
  EXPECT_TRUE(g_pausedDuringLoop);
  g_resume = false;
  EXPECT_FALSE(Debug_PauseLoop());
  EXPECT_FALSE(DebuggerState.paused);
  Debug_SetServices({});
}

}  // namespace
