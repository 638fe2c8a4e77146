// What the debugger's commands change: connection, pause, step, quit,
// restart and the breakpoint table over real code blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Files/Game/Game_Load.h"
#include "support/Assembler.h"
#include "support/ConsoleCapture.h"
#include "support/DebugRequest.h"
#include "support/VMTest.h"

namespace {

using dbgtest::Request;

// Calls the debugger's command functions directly and checks what they leave in the shared
// DebuggerState, in the profiler and runner flags, and in the words of real code blocks.
// Breakpoint requests are built as packets for Debug_SetBreakpoints, which only fills the table;
// VM_InsertBreakpoints then writes the held entries into the code, and clearing puts the words
// back. The first fixture saves those globals and restores them after each test. The second runs
// code in the interpreter, because a step takes its origin from the function that is running. A
// table entry is free when its address is 0xFFFFFFFF, not when it is null.
bool IsFree(const DebugBreakpoint& b) { return reinterpret_cast<uintptr_t>(b.address) == uintptr_t{0xFFFFFFFF}; }

// Scans the whole table instead of stopping at the first free entry, because removing a breakpoint
// leaves a hole: entry 0 can be free while entry 1 is still held.
int UsedEntries() {
  int n = 0;
  for (const DebugBreakpoint& b : DebuggerState.breakpoints) n += IsFree(b) ? 0 : 1;
  return n;
}

// The debugger's state and the runner flags it touches, put back after each test.
class DebugControlTest : public ::testing::Test {
 protected:
  // Saves but resets nothing, so the tests that count entries or look at entry 0 rely on the table
  // being empty when they start.
  void SetUp() override {
    saved_ = DebuggerState;
    savedRoomChange_ = PendingRoomChange;
    savedDebugDisabled_ = GeneralInfo.debugDisabled;
    savedLog_ = g_DebugEventLog;
    savedRequested_ = g_Profiler.requested;
    savedEnabled_ = g_Profiler.enabled;
  }
  void TearDown() override {
    // Must come first: clearing needs the table's addresses, which the next line overwrites, and
    // the code blocks, which the last loop deletes.
    Debug_ClearBreakpoints();
    DebuggerState = saved_;
    PendingRoomChange = savedRoomChange_;
    GeneralInfo.debugDisabled = savedDebugDisabled_;
    g_DebugEventLog = savedLog_;
    g_Profiler.requested = savedRequested_;
    g_Profiler.enabled = savedEnabled_;
    for (CCode* code : codes_) delete code;
  }

  // A listed code block (as the package's are) over assembled words,
  // decoded so that its operand words are known.
  CCode* Block(const std::string& source) {
    // The words are kept in words_ because the block is built on a pointer to them. Growing words_
    // moves the inner vectors, but a moved vector keeps its heap storage, so earlier pointers stay
    // valid.
    words_.push_back(test::Assemble(source).words);
    std::vector<uint32_t>& w = words_.back();
    auto* code = new CCode(static_cast<int32_t>(codes_.size()));
    // The length is in bytes, so four assembled words give 16.
    code->body = new VMCodeBlock(w.data(), static_cast<int32_t>(4 * w.size()), 0, 0);
    VM_DecodeCodeBlock(code->body);
    codes_.push_back(code);
    return code;
  }
  // A listed block of n one-word instructions.
  CCode* Block(int n) {
    // With one word to each instruction, words + i is the start of instruction i. The tests never
    // run these blocks, so it does not matter that nothing was pushed.
    std::string source;
    for (int i = 0; i < n; ++i) source += "popz.v\n";
    return Block(source);
  }

  // The packet is gone when this returns, so a condition read from the table afterwards has to be
  // the debugger's own copy.
  static void SetBreakpoints(const Request& request) {
    const std::vector<uint8_t> packet = request.Packet();
    Debug_SetBreakpoints(packet.data(), static_cast<int32_t>(packet.size()));
  }

  DebuggerStateRecord saved_;
  int32_t savedRoomChange_ = 0;
  uint8_t savedDebugDisabled_ = 0;
  DebugEventLogSink savedLog_ = nullptr;
  bool savedRequested_ = false;
  uint8_t savedEnabled_ = 0;
  std::vector<CCode*> codes_;
  std::vector<std::vector<uint32_t>> words_;
  test::ConsoleCapture console_;
};

TEST_F(DebugControlTest, ConnectingAndLosingTheDebugger) {
  Debug_SetConnected(true);
  EXPECT_TRUE(DebuggerState.connected);
  EXPECT_EQ(console_.Text(), "Debugger connected\n");

  // Captured text accumulates; without this the second comparison would see both messages.
  console_.Clear();
  // These three start at the opposite of what is expected, so the checks below show that
  // disconnecting wrote them.
  DebuggerState.pacingEnabled = false;
  g_Profiler.requested = true;
  g_Profiler.enabled = 1;
  Debug_SetConnected(false);
  EXPECT_FALSE(DebuggerState.connected);
  EXPECT_EQ(console_.Text(), "Debugger disconnected\n");
  EXPECT_TRUE(DebuggerState.pacingEnabled);
  EXPECT_FALSE(g_Profiler.requested);
  EXPECT_EQ(g_Profiler.enabled, 0);
}

TEST_F(DebugControlTest, PausingAndResumingForgetTheStepOrigin) {
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "pause" : "resume");
    // Starts from the opposite state, so a call that changed nothing would fail in both rounds.
    DebuggerState.paused = DebuggerState.halted = !pause;
    DebuggerState.stepLine = 12;
    // Not a real code block: the test just needs a non-null pointer whose clearing it can see.
    DebuggerState.stepCode = reinterpret_cast<CCode*>(this);
    DebuggerState.stepSelf = this;
    g_Profiler.requested = true;
    g_Profiler.enabled = 1;
    Debug_SetPauseState(pause);
    EXPECT_EQ(DebuggerState.paused, pause);
    EXPECT_EQ(DebuggerState.halted, pause);
    EXPECT_EQ(DebuggerState.stepLine, -1);
    EXPECT_EQ(DebuggerState.stepCode, nullptr);
    EXPECT_EQ(DebuggerState.stepSelf, nullptr);
    // Only a pause stops the call-tree profiler.
    EXPECT_EQ(g_Profiler.requested, !pause);
  }
}

TEST_F(DebugControlTest, QuitAsksForTheServerToGo) {
  // The command raises a flag and returns; the process goes on, and acting on killRequest is left
  // to whoever reads it.
  Debug_Quit();
  EXPECT_TRUE(DebuggerState.killRequest);
  EXPECT_EQ(console_.Text(), "Got Debugger quit command\n");
}

TEST_F(DebugControlTest, RestartTakesTheBreakpointsOutAndResumes) {
  CCode* code = Block(4);
  // Read before the insertion, as afterwards this place holds the breakpoint word.
  const uint32_t word = code->body->words[2];
  SetBreakpoints(Request(9).U32(1).Breakpoint(code->body->words + 2, true));
  VM_InsertBreakpoints();
  ASSERT_EQ(code->body->words[2], VM_BREAKPOINT_WORD);
  GeneralInfo.debugDisabled = 0;
  // The log sink is a plain function pointer, so its lambda cannot capture; a static is reachable
  // without that. It outlives the test, hence the clear.
  static std::vector<std::string> logged;
  logged.clear();
  g_DebugEventLog = [](int32_t category, const char* text) {
    logged.push_back(std::to_string(category) + ":" + text);
  };
  DebuggerState.paused = DebuggerState.halted = true;

  Debug_RestartGame();
  EXPECT_EQ(code->body->words[2], word);
  EXPECT_TRUE(DebuggerState.breakpointsSuspended);
  EXPECT_EQ(UsedEntries(), 1);  // kept for the restarted game
  VM_InsertBreakpoints();  // suspended: nothing is written
  EXPECT_EQ(code->body->words[2], word);
  EXPECT_EQ(PendingRoomChange, kRoomChangeRestart);
  // Joining category and text lets one comparison check both, and also that exactly one event was
  // logged.
  EXPECT_EQ(logged, std::vector<std::string>{"2:Game restarted"});
  EXPECT_FALSE(DebuggerState.paused);
  EXPECT_FALSE(DebuggerState.halted);
}

TEST_F(DebugControlTest, StepOutsideScriptsStartsFromNowhere) {
  DebuggerState.paused = true;
  DebuggerState.stepLine = 3;
  DebuggerState.stepDepth = 4;
  Debug_Step(DEBUG_STEP_OVER);
  EXPECT_EQ(DebuggerState.stepMode, DEBUG_STEP_OVER);
  EXPECT_EQ(DebuggerState.stepLine, -1);
  EXPECT_EQ(DebuggerState.stepCode, nullptr);
  EXPECT_EQ(DebuggerState.stepSelf, nullptr);
  EXPECT_EQ(DebuggerState.stepDepth, 0);
  EXPECT_FALSE(DebuggerState.paused);
}

TEST_F(DebugControlTest, SetAndClearBreakpoints) {
  CCode* code = Block(8);
  uint32_t* words = code->body->words;
  const std::vector<uint8_t> condition = {1, 2, 3, 4, 5};
  // Three entries are sent but two are held. The duplicate carries no condition, and the checks
  // below show that it does not wipe the first one's five bytes.
  SetBreakpoints(Request(9)
                     .U32(3)
                     .Breakpoint(words + 1, true, condition)
                     .Breakpoint(words + 1, true)  // already held: ignored
                     .Breakpoint(words + 5, true));
  EXPECT_TRUE(DebuggerState.breakpointsReceived);
  ASSERT_EQ(UsedEntries(), 2);
  const DebugBreakpoint& first = DebuggerState.breakpoints[0];
  EXPECT_EQ(first.address, words + 1);
  // The original word is recorded when the breakpoint is set; the code itself is still unchanged
  // at this point.
  EXPECT_EQ(first.savedWord, words[1]);
  ASSERT_EQ(first.conditionLength, 5);
  ASSERT_NE(first.condition, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(first.condition, first.condition + 5), condition);
  EXPECT_EQ(DebuggerState.breakpoints[1].address, words + 5);
  EXPECT_EQ(DebuggerState.breakpoints[1].condition, nullptr);

  // Removal is the same request with the flag false. Entry 1 is not moved down, so a hole is left
  // at index 0.
  SetBreakpoints(Request(9).U32(1).Breakpoint(words + 1, false));
  EXPECT_TRUE(IsFree(DebuggerState.breakpoints[0]));
  EXPECT_EQ(DebuggerState.breakpoints[0].savedWord, 0u);
  EXPECT_EQ(DebuggerState.breakpoints[0].condition, nullptr);
  // The freed entry is the first free one again.
  SetBreakpoints(Request(9).U32(1).Breakpoint(words + 7, true));
  EXPECT_EQ(DebuggerState.breakpoints[0].address, words + 7);
}

TEST_F(DebugControlTest, AddressesOutsideInstructionsArePassedOver) {
  CCode* code = Block("push.d 7\npopz.v\n");  // a double: two operand words
  uint32_t* words = code->body->words;
  // The double takes words 0 to 2 (the instruction and two operand words) and popz.v is word 3, so
  // only words 0 and 3 start an instruction.
  const uint32_t before[4] = {words[0], words[1], words[2], words[3]};
  uint32_t notCode = 0;
  struct Case {
    const char* name;
    const void* address;
  } cases[] = {
      {"an operand word", words + 1},
      {"the second operand word", words + 2},
      {"inside a word", reinterpret_cast<const uint8_t*>(words) + 2},
      {"past the block", words + 4},
      {"before the block", words - 1},
      {"memory that is no code", &notCode},
      {"null", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetBreakpoints(Request(9).U32(1).Breakpoint(c.address, true));
    EXPECT_EQ(UsedEntries(), 0);
  }
  // With no entry held, inserting must not touch the block; a breakpoint word written over an
  // operand would corrupt the pushed double.
  VM_InsertBreakpoints();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(words[i], before[i]);
  // The counterpart to the refusals: the same request with the address of popz.v is accepted, so
  // it was the addresses that were turned down.
  SetBreakpoints(Request(9).U32(1).Breakpoint(words + 3, true));
  EXPECT_EQ(UsedEntries(), 1);
}

TEST_F(DebugControlTest, AtMost255Breakpoints) {
  CCode* code = Block(300);
  Request request(9);
  request.U32(300);
  for (int i = 0; i < 300; ++i) request.Breakpoint(code->body->words + i, true);
  SetBreakpoints(request);
  // Requests 0 to 254 fill the table's entries in order and 255 to 299 are dropped. Entry 255
  // exists but stays free.
  EXPECT_EQ(UsedEntries(), 255);
  EXPECT_TRUE(IsFree(DebuggerState.breakpoints[255]));
  EXPECT_EQ(DebuggerState.breakpoints[254].address, code->body->words + 254);
}

TEST_F(DebugControlTest, ATruncatedRequestKeepsTheEntriesBeforeTheCut) {
  CCode* code = Block(4);
  // Each packet has one whole entry followed by a broken one. The hand-written pieces are a 64-bit
  // address, the set flag and a condition length with no bytes behind it. A length of 0xFFFFFFFF
  // is -1 when read as signed and can wrap when added to an offset, so it tests the bounds check
  // differently from 99.
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
  } cases[] = {
      {"condition longer than the rest", Request(9).U32(2).Breakpoint(code->body->words, true).U64(0).U32(1).U32(99).Packet()},
      {"condition length of 2^32-1", Request(9).U32(2).Breakpoint(code->body->words, true).U64(0).U32(1).U32(0xFFFFFFFFu).Packet()},
      {"entry cut in its address", Request(9).U32(2).Breakpoint(code->body->words, true).U32(0).Packet()},
      {"count beyond the entries", Request(9).U32(0x7FFFFFFF).Breakpoint(code->body->words, true).Packet()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console_.Clear();
    Debug_SetBreakpoints(c.packet.data(), static_cast<int32_t>(c.packet.size()));
    EXPECT_EQ(UsedEntries(), 1);
    EXPECT_EQ(DebuggerState.breakpoints[0].address, code->body->words);
    // The index in the message counts from 0, so breakpoint 1 is the second entry.
    EXPECT_NE(console_.Text().find("Debug_SetBreakpoints: breakpoint 1 runs past the end of the request\n"),
              std::string::npos)
        << console_.Text();
    // Empties the table between cases. Otherwise the next case would find its address already held
    // and pass without storing anything.
    Debug_ForgetBreakpoints();
  }
  // Too short for its count: nothing to set, but the list has come.
  DebuggerState.breakpointsReceived = false;
  const std::vector<uint8_t> headerOnly = Request(9).Packet();
  Debug_SetBreakpoints(headerOnly.data(), static_cast<int32_t>(headerOnly.size()));
  EXPECT_TRUE(DebuggerState.breakpointsReceived);
  EXPECT_EQ(UsedEntries(), 0);
}

TEST_F(DebugControlTest, TheRequestBufferLeavesTheBufferTable) {
  CCode* code = Block(2);
  const std::vector<uint8_t> packet = Request(9).U32(1).Breakpoint(code->body->words, true).Packet();
  // Creating and freeing a buffer finds the index a new one is expected to take, so a request
  // buffer left in the table would show up there.
  const int32_t free = Buffer_CreateFromMemory(nullptr, 0, false, BUFFER_FIXED, 1);
  Buffer_FreeIndex(free);
  Debug_SetBreakpoints(packet.data(), static_cast<int32_t>(packet.size()));
  EXPECT_EQ(Buffer_GetByIndex(free), nullptr);
  EXPECT_EQ(UsedEntries(), 1);
}

TEST_F(DebugControlTest, ClearingPutsInsertedInstructionsBack) {
  CCode* code = Block(6);
  uint32_t* words = code->body->words;
  const std::vector<uint32_t> before(words, words + 6);
  SetBreakpoints(Request(9).U32(3).Breakpoint(words, true, {9}).Breakpoint(words + 2, true).Breakpoint(words + 4, true));
  VM_InsertBreakpoints();
  ASSERT_EQ(words[2], VM_BREAKPOINT_WORD);

  // Cleared while written into the code, as from the dialog pump.
  SetBreakpoints(Request(9).U32(1).Breakpoint(words + 2, false));
  // Removing one entry restores its word alone; the breakpoint at word 0 stays in the code until
  // everything is cleared.
  EXPECT_EQ(words[2], before[2]);
  EXPECT_EQ(words[0], VM_BREAKPOINT_WORD);

  Debug_ClearBreakpoints();
  EXPECT_EQ(std::vector<uint32_t>(words, words + 6), before);
  EXPECT_EQ(UsedEntries(), 0);
}

// Stepping from inside running code: the step starts from the innermost
// function and its depth in the chain of runs.
class DebugStepTest : public vmtest::VMTest {
 protected:
  void SetUp() override {
    vmtest::VMTest::SetUp();
    saved_ = DebuggerState;
  }
  void TearDown() override {
    // Put back before the base class tears down, as stepCode may still point at code the test
    // made.
    DebuggerState = saved_;
    vmtest::VMTest::TearDown();
  }
  DebuggerStateRecord saved_;
};

struct StepSeen {
  CCode* code;
  int32_t line;
  int32_t depth;
};

TEST_F(DebugStepTest, StepStartsFromTheInnermostFunction) {
  static StepSeen seen;
  // The step is requested from a builtin because an innermost function exists only while code
  // runs. The state is copied at once and compared after the run.
  const int32_t step = AddBuiltin([](VMExecContext*, int32_t, RValue*, RValue*) {
    Debug_Step(DEBUG_STEP_INTO);
    seen = {DebuggerState.stepCode, DebuggerState.stepLine, DebuggerState.stepDepth};
  });
  const std::string call = "call.i " + std::to_string(step) + " 0\nret.v";
  const int32_t script = Script(call, 0, "inner");
  CCode* direct = KeepCode(NewCode(test::Assemble(call).words, "direct", 0, 0, {{0, 7}}));
  // This block calls the script, which calls the builtin, so the step must start in the script and
  // one run deeper than in the direct case.
  CCode* outer = Code("call.i " + std::to_string(script) + " 0\nret.v");

  RValue r = Run(direct);
  FreeRValue(&r);
  EXPECT_EQ(seen.code, direct);
  EXPECT_EQ(seen.line, 7);
  // Kept as the base for the nested case, so that only the difference of one matters and not the
  // absolute depth.
  const int32_t directDepth = seen.depth;
  EXPECT_GT(directDepth, 0);

  r = Run(outer);
  FreeRValue(&r);
  EXPECT_NE(seen.code, outer);
  ASSERT_NE(seen.code, nullptr);
  EXPECT_STREQ(seen.code->name, "inner");
  EXPECT_EQ(seen.line, -1);  // no line table
  EXPECT_EQ(seen.depth, directDepth + 1);
  EXPECT_EQ(DebuggerState.stepMode, DEBUG_STEP_INTO);
}

}  // namespace
