// The debugger holding the game: the interpreter stops at a breakpoint or a
// step on the test's thread, in the pause loop, while the IDE (the test
// client) drives it from a thread of its own; the start-up wait; a runtime
// error shown through the debugger; and the dialog pump answering while the
// main thread is blocked. The client's waits are bounded and the two sides
// meet only through the socket.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_ScriptTable.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Script/Script_Main.h"
#include "support/ConsoleCapture.h"
#include "support/DebugClient.h"
#include "support/DebugTestSupport.h"
#include "support/DebugExpressionBlock.h"
#include "support/DebugLink.h"
#include "support/DebugRequest.h"
#include "support/ScriptRunFixture.h"

namespace {

using dbgtest::Request;
using test::Bytes;
using test::DebugClient;
using ReplyReader = dbgtest::Reader;

// Where a break-state reply says the game stopped.
struct Position {
  uint64_t code = 0;
  uint32_t pc = 0;
};

// The IDE's side, on its own thread: every call blocks on the socket only.
class IDE {
 public:
  bool Attach() { return client_.ConnectAndLogin(g_DebugPort); }
  Bytes Ask(const Request& r) {
    Bytes reply;
    if (client_.Send(r)) client_.ReadReply(&reply, {}, 4);
    return reply;
  }
  void Tell(const Request& r) { client_.Send(r); }
  // Asks for the status until it says paused (bounded).
  bool WaitPaused() {
    for (int i = 0; i < 10000; ++i) {
      const Bytes status = Ask(Request(1).U32(static_cast<uint32_t>(i)).S32(0));
      if (status.size() < 16) return false;
      if (dbgtest::WordOf(status, 12) == 1) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  Position Where() {
    const Bytes state = Ask(Request(11).S32(0));
    ReplyReader r(state, 12);
    Position p;
    if (r.U32() != 1) return p;
    r.U32();
    r.U64();
    p.code = r.U64();
    if (p.code != ~0ull) p.pc = r.U32();
    return p;
  }
  // The error text at the end of a break state of a game stopped outside scripts.
  std::string ErrorText() {
    const Bytes state = Ask(Request(11).S32(0));
    ReplyReader r(state, 12);
    if (r.U32() != 1) return "<running>";
    r.U32();
    r.U64();
    if (r.U64() != ~0ull) return "<in a script>";
    r.U32();
    r.Text();
    for (int i = 0; i < 6; ++i) r.U32();
    for (int i = 0; i < 4; ++i) r.U32();
    return r.Text();
  }
  // Nothing comes back within a tenth of a second.
  bool Quiet() { return !client_.AnythingArrives({}, 20); }
  void Close() { client_.Close(); }

 private:
  DebugClient client_;
};

// Puts a test's code record into the list of loaded code, as the package's
// are, so breakpoints may name it; its destructor takes it out again.
CCode* Listed(CCode* code) {
  code->next = g_pFirstCode;
  g_pFirstCode = code;
  code->notListed = 0;
  ++g_TotalCodeBlocks;
  return code;
}

// Serves the link on this thread until the condition holds (bounded).
template <typename Condition>
bool ServeUntil(Condition done) {
  for (int i = 0; i < 20000 && !done(); ++i) {
    TickDebugger();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class DebugPauseTest : public extest::ScriptRunTest {
 protected:
  void SetUp() override {
    extest::ScriptRunTest::SetUp();
    test::DebugLinkScope::Start();
  }
  void TearDown() override {
    if (ide_.joinable()) ide_.join();
    Debug_ClearBreakpoints();
    extest::ScriptRunTest::TearDown();
  }
  // The IDE logs in while this thread serves, then goes on alone.
  template <typename Script>
  void StartIDE(Script script) {
    ide_ = std::thread([this, script] {
      if (!client_.Attach()) return;
      attached_ = true;
      script(client_);
    });
    ASSERT_TRUE(ServeUntil([this] { return attached_.load(); }));
  }
  test::DebugLinkScope link_;
  IDE client_;
  std::atomic<bool> attached_{false};
  std::thread ide_;
  test::ConsoleCapture console_;
};

// Three lines that each call a script of two lines.
constexpr char kCallerText[] = "inner();\ninner();\nend();\n";
constexpr char kInnerText[] = "mark();\ndone();\n";

TEST_F(DebugPauseTest, ABreakpointPausesAndStepsFollowTheLines) {
  Script("inner", "push.d 1\nconv.d.v\ncall.i record 1\npopz.v\nsecond:\nexit.i",
         {{0, 0}, {LabelOffset("push.d 1\nconv.d.v\ncall.i record 1\npopz.v\nsecond:\nexit.i", "second"), 8}},
         kInnerText);
  const std::string caller = "call.i inner 0\npopz.v\nline2:\ncall.i inner 0\npopz.v\nline3:\nexit.i";
  const int32_t line2 = LabelOffset(caller, "line2");
  const int32_t line3 = LabelOffset(caller, "line3");
  CCode* code = Listed(Code(caller, "caller", {{0, 0}, {line2, 9}, {line3, 18}}, kCallerText));
  const auto callerId = reinterpret_cast<uintptr_t>(code->body->words);
  const auto innerId = reinterpret_cast<uintptr_t>(ScriptTable.items[0]->code->body->words);

  std::vector<Position> stops;
  bool pausedAtHit = false;
  StartIDE([&](IDE& ide) {
    ide.Tell(Request(9).U32(1).Breakpoint(code->body->words, true));
    pausedAtHit = ide.WaitPaused();
    stops.push_back(ide.Where());
    ide.Tell(Request(6).U32(DEBUG_STEP_OVER));  // over the call: the next line here
    ide.WaitPaused();
    stops.push_back(ide.Where());
    ide.Tell(Request(6).U32(DEBUG_STEP_INTO));  // into the second call
    ide.WaitPaused();
    stops.push_back(ide.Where());
    ide.Tell(Request(6).U32(DEBUG_STEP_OUT));  // back out to the caller
    ide.WaitPaused();
    stops.push_back(ide.Where());
    ide.Tell(Request(4));
  });
  ASSERT_TRUE(ServeUntil([] { return DebuggerState.breakpointsReceived; }));
  TickDebugger();  // the breakpoint goes into the code after the poll
  RValue r = Run(code);
  FreeRValue(&r);
  ide_.join();

  EXPECT_TRUE(pausedAtHit);
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0].code, callerId);
  EXPECT_EQ(stops[0].pc, 0u) << "at the breakpoint";
  EXPECT_EQ(stops[1].code, callerId) << "step over stays in the caller";
  EXPECT_EQ(stops[1].pc, static_cast<uint32_t>(line2));
  EXPECT_EQ(stops[2].code, innerId) << "step into enters the script";
  EXPECT_EQ(stops[3].code, callerId) << "step out returns to the caller";
  EXPECT_GT(stops[3].pc, static_cast<uint32_t>(line2));
  EXPECT_FALSE(DebuggerState.paused);
  EXPECT_EQ(Recorded().size(), 2u) << "both calls ran to their end";
}

TEST_F(DebugPauseTest, ConditionalBreakpointsStopAboveAHalf) {
  const std::string source =
      "a:\npush.d 1\nconv.d.v\ncall.i record 1\npopz.v\nb:\npush.d 2\nconv.d.v\ncall.i record 1\npopz.v\nexit.i";
  CCode* code = Listed(Code(source));
  const uint32_t* at = code->body->words;
  const uint32_t* bAt = at + LabelOffset(source, "b") / 4;
  const Bytes half = test::BlockBytes({"push.d 0.5\nconv.d.v\nret.v", {}, {}});
  const Bytes more = test::BlockBytes({"push.d 0.6\nconv.d.v\nret.v", {}, {}});
  std::vector<Position> stops;
  StartIDE([&](IDE& ide) {
    ide.Tell(Request(9).U32(2).Breakpoint(at, true, half).Breakpoint(bAt, true, more));
    if (!ide.WaitPaused()) return;
    stops.push_back(ide.Where());
    ide.Tell(Request(4));
  });
  ASSERT_TRUE(ServeUntil([] { return DebuggerState.breakpointsReceived; }));
  TickDebugger();
  RValue r = Run(code);
  FreeRValue(&r);
  ide_.join();
  ASSERT_EQ(stops.size(), 1u) << "only the condition above a half stops";
  EXPECT_EQ(stops[0].pc, static_cast<uint32_t>(LabelOffset(source, "b")));
  EXPECT_EQ(Recorded().size(), 2u);
}

TEST_F(DebugPauseTest, LosingTheDebuggerWhilePausedResumesWithoutBreakpoints) {
  CCode* code = Listed(Code("push.d 5\nconv.d.v\ncall.i record 1\npopz.v\nexit.i"));
  StartIDE([&](IDE& ide) {
    ide.Tell(Request(9).U32(1).Breakpoint(code->body->words, true));
    ide.WaitPaused();
    ide.Close();
  });
  ASSERT_TRUE(ServeUntil([] { return DebuggerState.breakpointsReceived; }));
  TickDebugger();
  RValue r = Run(code);
  FreeRValue(&r);
  ide_.join();
  EXPECT_EQ(Recorded().size(), 1u) << "the code ran on";
  EXPECT_FALSE(DebuggerState.paused);
  EXPECT_FALSE(DebuggerState.connected);
  for (const DebugBreakpoint& b : DebuggerState.breakpoints)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.address), uintptr_t{0xFFFFFFFF});
  EXPECT_EQ(code->body->words[0], test::Assemble("push.d 5").words[0]) << "the instruction is back";
  EXPECT_TRUE(console_.Contains("Debugger disconnected\n"));
}

TEST_F(DebugPauseTest, ARuntimeErrorPausesForTheIDEAndItsTextArrivesOnce) {
  std::string first;
  std::string second;
  StartIDE([&](IDE& ide) {
    if (!ide.WaitPaused()) return;
    first = ide.ErrorText();
    second = ide.ErrorText();
    ide.Tell(Request(4));
  });
  ErrorDialog("boom");
  ide_.join();
  EXPECT_NE(first.find("boom"), std::string::npos) << first;
  EXPECT_EQ(second, "");
  EXPECT_FALSE(DebuggerState.paused);
}

TEST_F(DebugPauseTest, TheStartUpWaitsForTheLoginAndTheBreakpoints) {
  DebuggerState.waitRequest = true;
  std::atomic<bool> sent{false};
  std::thread ide([&] {
    IDE client;
    if (!client.Attach()) return;
    // Something else first: the wait goes on until the breakpoint list.
    client.Ask(Request(15));
    sent = true;
    client.Tell(Request(9).U32(0));
  });
  ASSERT_TRUE(Script_Prepare());
  const bool breakpointsFirst = sent.load();
  ide.join();
  EXPECT_TRUE(breakpointsFirst) << "the game started before the IDE had sent its breakpoints";
  EXPECT_TRUE(DebuggerState.breakpointsReceived);
  EXPECT_FALSE(DebuggerState.waitRequest);
  EXPECT_TRUE(console_.Contains("Waiting for debugger to connect...\n"));
}

TEST_F(DebugPauseTest, TheDialogPumpAnswersWhileTheMainThreadIsBlocked) {
  std::atomic<int> answered{0};
  std::atomic<bool> closed{false};
  std::atomic<bool> silentAfter{false};
  StartIDE([&](IDE& client) {
    // The main thread now sits in the dialog.
    for (int i = 0; i < 5; ++i)
      if (client.Ask(Request(1).U32(static_cast<uint32_t>(i)).S32(0)).size() > 16) ++answered;
    while (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Nobody serves the link any more.
    client.Tell(Request(15));
    silentAfter = client.Quiet();
  });
  Debug_StartDialogPumpThread();
  EXPECT_TRUE(DebuggerState.halted);
  // The dialog: the main thread waits for the IDE's five answers.
  for (int i = 0; i < 20000 && answered < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Debug_StopDialogPumpThread();
  EXPECT_FALSE(DebuggerState.halted);
  closed = true;
  ide_.join();
  EXPECT_EQ(answered.load(), 5);
  EXPECT_TRUE(silentAfter);
}

}  // namespace
