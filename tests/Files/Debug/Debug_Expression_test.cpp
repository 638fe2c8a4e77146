// Watch expressions and breakpoint conditions as the IDE sends them: code
// blocks with link tables, linked against the game's names and run where the
// game stopped, errors kept quiet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Debug/Debug_Expression.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Object/Object_Instance.h"
#include "support/Assembler.h"
#include "support/ConsoleCapture.h"
#include "support/DebugClient.h"
#include "support/DebugTestSupport.h"
#include "support/DebugExpressionBlock.h"
#include "support/DebugLink.h"
#include "support/DebugRequest.h"
#include "support/ScriptRunFixture.h"

namespace {

using test::Bytes;
using ReplyReader = dbgtest::Reader;

constexpr int32_t kCounter = 100050;  // the id the game gives "counter"

using Block = test::ExpressionBlock;

// Runs command 10's evaluation on a request of the blocks, with ids 1, 2, ...
std::vector<dbgtest::DecodedValue> Evaluate(const std::vector<Block>& blocks) {
  Bytes request;
  const auto count = static_cast<uint32_t>(blocks.size());
  request.insert(request.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = i + 1;
    request.insert(request.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
    blocks[i].Write(&request);
  }
  IBuffer in(static_cast<int32_t>(request.size()), BUFFER_FIXED, 1);
  memcpy(in.data, request.data(), request.size());
  IBuffer out(64, BUFFER_GROW, 1);
  DebugRequestReader reader{&in};
  Debug_EvaluateWatches(&out, reader);
  Bytes reply(out.data, out.data + out.usedSize);
  ReplyReader r(reply);
  std::vector<dbgtest::DecodedValue> values;
  const uint32_t n = r.U32();
  for (uint32_t i = 0; i < n; ++i) {
    EXPECT_EQ(r.U32(), i + 1) << "watch ids in order";
    values.push_back(r.Value());
  }
  EXPECT_EQ(r.Left(), 0u);
  return values;
}

const Block kLocalCounter{"push.l.v local.0\nret.v", {{"counter", 1, {0}}}, {}};

double Condition(const Block& block) {
  Bytes bytes;
  block.Write(&bytes);
  IBuffer in(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
  memcpy(in.data, bytes.data(), bytes.size());
  return Debug_EvaluateCondition(&in);
}

// The real interpreter; "stop" evaluates the watches given to it from
// inside the running code, as the debugger does while the code is stopped.
class DebugExpressionTest : public extest::ScriptRunTest {
 protected:
  void SetUp() override {
    extest::ScriptRunTest::SetUp();
    saved_ = DebuggerState;
    Variable_MapName("counter", kCounter);
    Function_Add("stop", &Stop, 0);
  }
  void TearDown() override {
    DebuggerState = saved_;
    Seen().clear();
    extest::ScriptRunTest::TearDown();
  }
  static std::vector<dbgtest::DecodedValue>& Seen() {
    static std::vector<dbgtest::DecodedValue> seen;
    return seen;
  }
  static void Stop(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Seen() = Evaluate({kLocalCounter}); }
  DebuggerStateRecord saved_;
  test::ConsoleCapture console_;
};

TEST_F(DebugExpressionTest, AWatchReadsTheStoppedScriptsLocal) {
  CCode* code = Code("push.d 7\npop.v.d local." + std::to_string(kCounter) + "\ncall.i stop 0\npopz.v\nexit.i");
  code->localsCount = 2;
  RValue r = Run(code);
  FreeRValue(&r);
  ASSERT_EQ(Seen().size(), 1u);
  EXPECT_EQ(Seen()[0].kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(Seen()[0].number, 7.0);
}

// Stopped in a called script whose locals its frame made: the watch reads
// the local stored, and one the script names but has not stored yet cannot
// be evaluated, as one it never names; the stopped script then reads and
// stores its locals as before.
TEST_F(DebugExpressionTest, AWatchInACalledScriptSeesOnlyTheLocalsItStored) {
  constexpr int32_t kLater = kCounter + 1;
  Variable_MapName("later", kLater);
  const std::string counter = "local." + std::to_string(kCounter), later = "local." + std::to_string(kLater);
  struct Stopper {
    static void Stop(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      Seen() = Evaluate({kLocalCounter, {"push.l.v local.0\nret.v", {{"later", 1, {0}}}, {}}});
    }
  };
  Function_Add("peek", &Stopper::Stop, 0);
  Script("peeking", "push.d 7\nconv.d.v\npop.v.v " + counter + "\ncall.i peek 0\npopz.v\npush.l.v " + counter +
                        "\npop.v.v " + later + "\npush.l.v " + later + "\nret.v");
  ScriptTable.items[ScriptTable.count - 1]->code->localsCount = 2;
  // The second call takes the locals the first one's return left.
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    RValue r = Run(Code("call.i peeking 0\nret.v"));
    EXPECT_EQ(r.val, 7.0);
    FreeRValue(&r);
    ASSERT_EQ(Seen().size(), 2u);
    EXPECT_EQ(Seen()[0].number, 7.0);
    EXPECT_EQ(Seen()[1].kind, static_cast<uint32_t>(VALUE_STRING));
    EXPECT_EQ(Seen()[1].text, "Unable to evaluate");
  }
}

TEST_F(DebugExpressionTest, WatchesThatCannotBeEvaluatedSayIt) {
  const std::vector<Block> blocks = {
      {"push.d 6\npush.d 7\nmul.d.d\nconv.d.v\nret.v", {}, {}},
      {"push.v self.0\nret.v", {{"nowhere", 0, {0}}}, {}},  // a name this game does not have
      {"push.i 1\npush.i 0\ndiv.i.i\nret.v", {}, {}},
      {"push.v self.0\nret.v", {{"counter", 0, {0}}}, {}},  // known, but the placeholder has none
      {"push.ds 0\nconv.s.v\nret.v", {}, {"from the IDE"}},
      kLocalCounter,  // no script runs: a fresh "Locals" without it
  };
  const std::vector<dbgtest::DecodedValue> values = Evaluate(blocks);
  ASSERT_EQ(values.size(), blocks.size());
  EXPECT_EQ(values[0].number, 42.0);
  for (size_t i : {1, 2, 3, 5}) {
    EXPECT_EQ(values[i].kind, static_cast<uint32_t>(VALUE_STRING)) << i;
    EXPECT_EQ(values[i].text, "Unable to evaluate") << i;
  }
  EXPECT_EQ(values[4].text, "from the IDE");
  EXPECT_EQ(console_.All(), "") << "nothing on any console";
  EXPECT_TRUE(Evaluate({}).empty()) << "an empty list answers 0";
}

TEST_F(DebugExpressionTest, ConditionsBreakAboveAHalfOrOnAnError) {
  struct Case {
    const char* source;
    double value;
    bool regardless;
  };
  const Case cases[] = {
      {"push.d 0.5\nconv.d.v\nret.v", 0.5, false},
      {"push.d 0.6\nconv.d.v\nret.v", 0.6, false},
      {"push.i 1\npush.i 0\ndiv.i.i\nret.v", 1.0, true},
      {"push.b true\nconv.b.v\nret.v", 1.0, false},
  };
  for (const Case& c : cases) {
    DebuggerState.breakRegardless = false;
    EXPECT_DOUBLE_EQ(Condition({c.source, {}, {}}), c.value) << c.source;
    EXPECT_EQ(DebuggerState.breakRegardless, c.regardless) << c.source;
  }
  // A condition naming an unknown variable still runs, with the id's bits all set.
  DebuggerState.breakRegardless = false;
  EXPECT_DOUBLE_EQ(Condition({"push.v self.0\nret.v", {{"nowhere", 0, {0}}}, {}}), 1.0);
  EXPECT_TRUE(DebuggerState.breakRegardless) << "reading it fails, which breaks";
  // Bytes that are no block break too.
  IBuffer junk(3, BUFFER_FIXED, 1);
  DebuggerState.breakRegardless = false;
  EXPECT_EQ(Debug_EvaluateCondition(&junk), 1.0);
  EXPECT_TRUE(DebuggerState.breakRegardless);
  EXPECT_EQ(console_.All(), "");
}

// A watch whose code reaches the interpreter's own service of the link, or
// the pause loop, while the link is handling the watch's packet: neither
// reads the link.
class DebugWatchOverTheLinkTest : public DebugExpressionTest {
 protected:
  void SetUp() override {
    DebugExpressionTest::SetUp();
    Function_Add("serve_link", &ServeLink, 0);
    Function_Add("pause_link", &PauseLink, 0);
    test::DebugLinkScope::Start();
  }
  static void ServeLink(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t before = g_DebugFrameRateSampleCount;
    TickDebugger();
    SetRValueReal(result, g_DebugFrameRateSampleCount - before);
  }
  // 1 when a buffer was deleted.
  static void DeleteBufferZero(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetRValueReal(result, buffer_delete(0) ? 1 : 0);
  }
  // 1 when the pause loop returned false and left the game paused. A pause
  // loop that did run would end at its first check (the runner quitting).
  static void PauseLink(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    DebuggerState.quitRequested = true;
    const bool resumed = Debug_PauseLoop();
    DebuggerState.quitRequested = false;
    SetRValueReal(result, !resumed && DebuggerState.paused ? 1 : 0);
  }
  test::DebugLinkScope link_;
};

TEST_F(DebugWatchOverTheLinkTest, TheServiceCalledFromAWatchDoesNothing) {
  test::DebugClient client;
  ASSERT_TRUE(client.ConnectAndLogin(g_DebugPort, test::DebugLinkScope::Serve));
  Block serve{"call.i 0 0\nret.v", {}, {}, {{"serve_link", {4}}}};
  Bytes request = dbgtest::Request(10).U32(1).U32(9).Packet();
  const Bytes block = test::BlockBytes(serve);
  request.insert(request.end(), block.begin(), block.end());
  const uint32_t size = static_cast<uint32_t>(request.size());
  memcpy(request.data() + 8, &size, 4);
  ASSERT_TRUE(client.Send(request));
  Bytes reply;
  ASSERT_TRUE(client.ReadReply(&reply, test::DebugLinkScope::Serve));
  ReplyReader r(reply, 12);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 9u);
  const dbgtest::DecodedValue v = r.Value();
  EXPECT_EQ(v.kind, static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(v.number, 0.0) << "the nested service took no frame sample";
}

TEST_F(DebugWatchOverTheLinkTest, ThePauseLoopCalledFromAWatchReturnsAtOnce) {
  test::DebugClient client;
  ASSERT_TRUE(client.ConnectAndLogin(g_DebugPort, test::DebugLinkScope::Serve));
  ASSERT_TRUE(client.Send(dbgtest::Request(3)));
  for (int i = 0; i < 100 && !DebuggerState.paused; ++i) test::DebugLinkScope::Serve();
  ASSERT_TRUE(DebuggerState.paused);
  // The watch, and a status request behind it in the same write.
  Block pause{"call.i 0 0\nret.v", {}, {}, {{"pause_link", {4}}}};
  dbgtest::Request watch(10);
  watch.U32(1).U32(9);
  const Bytes block = test::BlockBytes(pause);
  watch.Bytes(block.data(), block.size());
  Bytes both = watch.Packet();
  const Bytes status = dbgtest::Request(1).U32(3).S32(0).Packet();
  both.insert(both.end(), status.begin(), status.end());
  ASSERT_TRUE(client.Send(both));
  Bytes reply;
  ASSERT_TRUE(client.ReadReply(&reply, test::DebugLinkScope::Serve));
  ReplyReader r(reply, 8);
  ASSERT_EQ(r.U32(), 10u) << "the watch is answered first";
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 9u);
  EXPECT_EQ(r.Value().number, 1.0) << "returned at once, the game still paused";
  ASSERT_TRUE(client.ReadReply(&reply, test::DebugLinkScope::Serve));
  EXPECT_EQ(dbgtest::WordOf(reply, 8), 1u);
  EXPECT_EQ(dbgtest::WordOf(reply, 12), 1u) << "paused";
  EXPECT_EQ(dbgtest::WordOf(reply, 16), 3u);
}


// The request of a watch list is read while its watches run; a watch may
// delete any buffer of the script's table (here the first index, while the
// game has none), and the next watch is still read from the request.
TEST_F(DebugWatchOverTheLinkTest, AWatchDeletingBufferZeroLeavesTheRequestReadable) {
  Buffer_FreeAll();
  Function_Add("delete_buffer_zero", &DeleteBufferZero, 0);
  test::DebugClient client;
  ASSERT_TRUE(client.ConnectAndLogin(g_DebugPort, test::DebugLinkScope::Serve));
  Block drop{"call.i 0 0\nret.v", {}, {}, {{"delete_buffer_zero", {4}}}};
  Block answer{"push.d 42\nconv.d.v\nret.v", {}, {}};
  dbgtest::Request watches(10);
  watches.U32(2).U32(1);
  Bytes block = test::BlockBytes(drop);
  watches.Bytes(block.data(), block.size());
  watches.U32(2);
  block = test::BlockBytes(answer);
  watches.Bytes(block.data(), block.size());
  ASSERT_TRUE(client.Send(watches.Packet()));
  Bytes reply;
  ASSERT_TRUE(client.ReadReply(&reply, test::DebugLinkScope::Serve));
  ReplyReader r(reply, 12);
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.Value().number, 0.0) << "no buffer of the script's was there to delete";
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.Value().number, 42.0);
}

}  // namespace
