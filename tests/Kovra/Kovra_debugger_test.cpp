// The built runner with the debugger link: a written package with debugging
// on runs offscreen, listening on loopback only; the test client plays the
// IDE from another thread. It reads the game description and a batch, quits
// the link and finds the server gone, and the game then ends itself from an
// alarm; it sets breakpoints on instruction and operand words of code that
// has not run yet; and it sends watches that meet a break word, running and
// paused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/Assembler.h"
#include "support/DebugClient.h"
#include "support/DebugDescription.h"
#include "support/DebugExpressionBlock.h"
#include "support/DebugTestSupport.h"
#include "support/DebugRequest.h"
#include "support/NetPeer.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/ScriptText.h"

namespace {

using namespace test::script;
using dbgtest::Request;

constexpr int kDebugPort = 6502;

// The code assembled, its strings in the package's table.
int32_t AddCode(test::PackageWriter& w, const std::string& name, const std::string& code) {
  const test::Program program = test::Assembler().allowUnboundNames().assemble(code);
  w.addStrings(program.strings);
  return w.addProgram(name, program);
}

// A package with debugging on at `port`: the object given, and one room,
// rm_main, holding an instance of it.
test::Package DebugGame(test::PackageWriter& w, uint32_t port, const test::ObjectDef& object) {
  w.header().debugDisabled = 0;
  w.header().debuggerPort = port;
  w.linkReferences();
  w.header().roomOrder = {0};
  w.header().facilityMask = ~0ull;
  test::WriteObjectChunk(w, {object}, 17);
  test::RoomDef room;
  room.name = "rm_main";
  room.instances = {test::RoomInstanceDef{0, 0, 0, 100001}};
  room.creationOrder = {100001};
  test::WriteRoomChunk(w, {room});
  return w.build();
}

// The waits for the runner, 10 ms apart, last as long as the run's guard: a
// runner that never gets there ends or is ended first, so a loaded machine
// fails no step by its slowness.
constexpr int kGuardPolls = test::kRunGuardMs / 10;

// Connects to the runner while it starts: bounded retries until it listens.
bool ConnectWhileStarting(test::DebugClient& client, int port) {
  for (int i = 0; i < kGuardPolls; ++i) {
    if (client.Connect(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

test::Package Game() {
  test::PackageWriter w;
  test::ObjectDef timer;
  timer.name = "obj_timer";
  const int32_t createCode =
      AddCode(w, "krl_Object_obj_timer_Create_0", Call("alarm_set", {Arg(0), Arg(20)}) + Discard() + "exit.i\n");
  const int32_t alarmCode =
      AddCode(w, "krl_Object_obj_timer_Alarm_0", Call("game_end", {Arg(0)}) + Discard() + "exit.i\n");
  timer.events = {{0, 0, createCode}, {2, 0, alarmCode}};
  return DebugGame(w, kDebugPort, timer);
}

// What the IDE saw.
struct Session {
  bool connected = false;
  bool loggedIn = false;
  std::string versionTag;
  uint32_t version = 0;
  bool batchAnswered = false;
  bool refusedAfterQuit = false;
};

void PlayTheIDE(Session* s) {
  test::DebugClient client;
  s->connected = ConnectWhileStarting(client, kDebugPort);
  if (!s->connected) return;
  s->loggedIn = client.ReadGreeting() && client.Login();
  if (!s->loggedIn) return;
  test::Bytes description;
  if (client.Send(Request(2)) && client.ReadReply(&description)) {
    dbgtest::Reader r(description, 8);
    if (r.U32() == 2) {
      s->versionTag = r.Tag();
      s->version = r.U32();
    }
  }
  test::Bytes batch;
  if (client.Send(Request(19).S32(1).S32(11).S32(0)) && client.ReadReply(&batch))
    s->batchAnswered = dbgtest::WordOf(batch, 8) == 19 && dbgtest::WordOf(batch, 12) == 1 &&
                       dbgtest::WordOf(batch, 16) == 11;
  client.Send(Request(20));
  client.Close();
  // The server goes with the link: a new connection finds nothing listening.
  for (int i = 0; i < kGuardPolls && !s->refusedAfterQuit; ++i) {
    test::DebugClient late;
    if (!late.Connect(kDebugPort)) {
      s->refusedAfterQuit = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class DebuggerRun : public test::RunnerFolderTest {};

TEST_F(DebuggerRun, TheIDEReadsTheGameQuitsTheLinkAndTheGameEndsItself) {
  Session session;
  std::thread ide(PlayTheIDE, &session);
  const test::ProcessResult r = RunOffscreen(Game(), {"-debugloopback", "-noerrors"}, test::kRunGuardMs);
  ide.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_TRUE(session.connected);
  EXPECT_TRUE(session.loggedIn);
  EXPECT_EQ(session.versionTag, "_REV");
  EXPECT_EQ(session.version, 22u);
  EXPECT_TRUE(session.batchAnswered);
  EXPECT_TRUE(session.refusedAfterQuit);
  const std::string all = r.out + r.err;
  for (const char* line : {"Start debug server2\n", "[DbgServer]6502\n", "Waiting for debugger to connect...\n",
                           "Debugger connected\n", "Got Debugger quit command\n", "Debugger disconnected\n"})
    EXPECT_NE(all.find(line), std::string::npos) << line << all;
  EXPECT_LT(all.find("Got Debugger quit command\n"), all.find("Debugger disconnected\n"));
}

// ---------------------------------------------------------------------------
// Breakpoints and watches in a game held at start-up

// The probe's create event: push.i at 0 (its operand at 4), conv.i.v at 8,
// call.i at 12 (its operand, the builtin's id, at 16), then the game ends.
test::Package ProbeGame(int port) {
  test::PackageWriter w;
  const std::string create = "push.i 1234567\nconv.i.v\ncall.i show_debug_message 1\npopz.v\n" +
                             Call("game_end", {Arg(0)}) + Discard() + "exit.i\n";
  test::ObjectDef probe;
  probe.name = "obj_probe";
  probe.events = {{0, 0, AddCode(w, "krl_Object_obj_probe_Create_0", create)}};
  return DebugGame(w, static_cast<uint32_t>(port), probe);
}

// Each wait for a reply ends after two quiet polls of 5 s: a runner that never
// answers fails the step rather than the test's time-out.
constexpr int kReplyRounds = 2;

// The IDE's side of one run; every step says whether it went as it should,
// and the first that does not ends the session.
class ProbeIde {
 public:
  explicit ProbeIde(int port) : port_(port) {}

  bool Connect() { return ConnectWhileStarting(client_, port_) && client_.ReadGreeting() && client_.Login(); }
  // The create event's code identity, from the game description.
  bool ReadProbeCode() {
    test::Bytes reply;
    if (!client_.Send(Request(2)) || !client_.ReadReply(&reply, {}, kReplyRounds)) return false;
    const dbgtest::Description d = dbgtest::DecodeDescription(reply);
    if (!d.complete || d.objects.empty() || d.objects[0].handlers.empty() || d.objects[0].handlers[0].empty())
      return false;
    code_ = d.objects[0].handlers[0][0].identity;
    return code_ != 0;
  }
  bool SetBreakpoints(const std::vector<uint32_t>& offsets, bool set) {
    Request r(9);
    r.U32(static_cast<uint32_t>(offsets.size()));
    for (uint32_t offset : offsets) r.U64(code_ + offset).U32(set ? 1 : 0).U32(0);
    return client_.Send(r);
  }
  // Asks for the status until it says paused; bounded.
  bool WaitPaused() {
    for (int i = 0; i < kGuardPolls; ++i) {
      test::Bytes reply;
      if (!client_.Send(Request(1).U32(0).S32(0)) || !client_.ReadReply(&reply, {}, kReplyRounds)) return false;
      if (dbgtest::WordOf(reply, 8) == 1 && dbgtest::WordOf(reply, 12) == 1) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // The break state's position: the running code's identity and offset.
  bool PausedAt(uint64_t* code, uint32_t* offset) {
    test::Bytes reply;
    if (!client_.Send(Request(11).S32(0)) || !client_.ReadReply(&reply, {}, kReplyRounds)) return false;
    dbgtest::Reader r(reply, 8);
    if (r.U32() != 11 || r.U32() != 1) return false;
    r.U32();
    r.U64();
    *code = r.U64();
    *offset = r.U32();
    return !r.Overran();
  }
  // Two watches, one running into a break word and one computing 6 * 7,
  // sent with a status request behind them in one write: the watch reply
  // comes first and whole, then the status reply.
  bool WatchesMeetingABreakWordAnswer(std::string* failure) {
    const test::ExpressionBlock breaks{"break\npush.d 1\nconv.d.v\nret.v", {}, {}, {}};
    const test::ExpressionBlock sum{"push.d 6\npush.d 7\nmul.d.d\nconv.d.v\nret.v", {}, {}, {}};
    Request watches(10);
    watches.U32(2);
    for (uint32_t id : {1u, 2u}) {
      const test::Bytes block = test::BlockBytes(id == 1 ? breaks : sum);
      watches.U32(id).Bytes(block.data(), block.size());
    }
    test::Bytes both = watches.Packet();
    const test::Bytes status = Request(1).U32(5).S32(0).Packet();
    both.insert(both.end(), status.begin(), status.end());
    test::Bytes reply;
    if (!client_.Send(both) || !client_.ReadReply(&reply, {}, kReplyRounds)) return Fail(failure, "no watch reply");
    dbgtest::Reader r(reply, 8);
    if (r.U32() != 10) return Fail(failure, "the first reply is not the watches'");
    if (r.U32() != 2 || r.U32() != 1) return Fail(failure, "the watch reply does not list both");
    const dbgtest::DecodedValue broke = r.Value();
    if (broke.kind != 1 || broke.text != "Unable to evaluate") return Fail(failure, "the break word's watch: " + broke.text);
    if (r.U32() != 2 || r.Value().number != 42.0 || r.Left() != 0) return Fail(failure, "the second watch");
    if (!client_.ReadReply(&reply, {}, kReplyRounds)) return Fail(failure, "no status reply");
    if (dbgtest::WordOf(reply, 8) != 1 || dbgtest::WordOf(reply, 16) != 5) return Fail(failure, "the status reply");
    return true;
  }
  bool Resume() { return client_.Send(Request(4)); }
  void Close() { client_.Close(); }
  uint64_t code() const { return code_; }

 private:
  static bool Fail(std::string* failure, const std::string& what) {
    *failure = what;
    return false;
  }
  int port_;
  test::DebugClient client_;
  uint64_t code_ = 0;
};

class DebuggerProbeRun : public test::RunnerFolderTest {
 protected:
  // Runs the probe game with the IDE's session on another thread.
  test::ProcessResult Run(const std::function<void(ProbeIde&)>& session) {
    const int port = test::ClosedLoopbackPort();
    ProbeIde ide(port);
    std::thread thread([&] {
      session(ide);
      // Leaving resumes a game still held.
      ide.Close();
    });
    const test::ProcessResult r = RunOffscreen(ProbeGame(port), {"-debugloopback", "-noerrors"}, test::kRunGuardMs);
    thread.join();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    return r;
  }
};

TEST_F(DebuggerProbeRun, BreakpointsOnOperandWordsOfCodeNotYetRunAreIgnored) {
  std::string step;
  uint64_t pausedCode = 0;
  uint32_t pausedOffset = 0;
  uint64_t code = 0;
  const test::ProcessResult r = Run([&](ProbeIde& ide) {
    if (!ide.Connect() || !ide.ReadProbeCode()) return;
    code = ide.code();
    step = "set";
    // The operands of push.i and call.i, a word's middle, and conv.i.v.
    if (!ide.SetBreakpoints({4, 16, 2, 8}, true)) return;
    step = "paused";
    if (!ide.WaitPaused()) return;
    step = "position";
    if (!ide.PausedAt(&pausedCode, &pausedOffset)) return;
    step = "resumed";
    if (!ide.SetBreakpoints({8}, false) || !ide.Resume()) return;
    step = "done";
  });
  EXPECT_EQ(step, "done") << r.out << r.err;
  EXPECT_EQ(pausedCode, code);
  EXPECT_EQ(pausedOffset, 8u) << "only the instruction's breakpoint was hit";
  EXPECT_NE(r.out.find("\n1234567\n"), std::string::npos) << "the operand is the code's own: " << r.out;
  EXPECT_EQ((r.out + r.err).find("no builtin function"), std::string::npos) << r.out << r.err;
}

TEST_F(DebuggerProbeRun, AWatchMeetingABreakWordFailsAndTheLinkKeepsItsFraming) {
  std::string failure = "not connected";
  bool running = false, paused = false, stillPaused = false;
  const test::ProcessResult r = Run([&](ProbeIde& ide) {
    if (!ide.Connect()) return;
    // Held at start-up, no script running.
    failure.clear();
    running = ide.WatchesMeetingABreakWordAnswer(&failure);
    if (!running || !ide.ReadProbeCode() || !ide.SetBreakpoints({8}, true) || !ide.WaitPaused()) return;
    // Stopped at a breakpoint, in the pause loop.
    paused = ide.WatchesMeetingABreakWordAnswer(&failure);
    stillPaused = paused && ide.WaitPaused();
    if (stillPaused) ide.Resume();
  });
  EXPECT_TRUE(running) << failure;
  EXPECT_TRUE(paused) << failure;
  EXPECT_TRUE(stillPaused) << "the watch did not resume the game";
  EXPECT_NE(r.out.find("\n1234567\n"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// An IDE that floods the link with status requests

// The game makes buffer 0 (a page the IDE may read) and ends itself from an
// alarm at step 300, saying so.
test::Package StepGame(int port) {
  test::PackageWriter w;
  test::ObjectDef timer;
  timer.name = "obj_timer";
  const int32_t createCode = AddCode(w, "krl_Object_obj_timer_Create_0",
                                     Call("buffer_create", {Arg(1024), Arg(0), Arg(1)}) + Discard() +
                                         Call("alarm_set", {Arg(0), Arg(300)}) + Discard() + "exit.i\n");
  const int32_t alarmCode = AddCode(w, "krl_Object_obj_timer_Alarm_0",
                                    Call("show_debug_message", {"push.s \"ended at step 300\"\nconv.s.v\n"}) +
                                        Discard() + Call("game_end", {Arg(0)}) + Discard() + "exit.i\n");
  timer.events = {{0, 0, createCode}, {2, 0, alarmCode}};
  return DebugGame(w, static_cast<uint32_t>(port), timer);
}

// Far more requests than a game of 300 steps answers: the flood lasts the
// game's whole life.
constexpr uint32_t kFloodRequests = 4000000;
// Waits of a second in which the link moved nothing, before the IDE gives
// up: longer than the run's guard.
constexpr int kPatience = 150;

struct Flood {
  bool loggedIn = false;
  bool heldBack = false;  // a second passed in which the link took no request
  bool runnerWent = false;
  uint32_t sent = 0;
  uint32_t answered = 0;
  uint32_t mostInOneFrame = 0;
  std::string fault;
};

// The IDE logs in, sends its (empty) breakpoint list and then status
// requests without end, until the runner goes: plain ones whose answers it
// reads, or, never reading, ones with four pages of buffer 0 behind each
// and small socket buffers of its own, so that its unread answers back up
// into the runner after a few.
void FloodTheLink(int port, bool reads, Flood* out) {
  test::DebugClient client;
  if (!reads) client.SetSocketBuffers(4096, 4096);
  out->loggedIn =
      ConnectWhileStarting(client, port) && client.ReadGreeting() && client.Login() && client.Send(Request(9).U32(0));
  if (!out->loggedIn) return;
  test::StatusFlood flood(kFloodRequests, 0, reads ? 0 : 4);
  for (int idle = 0; idle < kPatience;) {
    const uint32_t sent = flood.Sent();
    const uint32_t answered = flood.Answered();
    if (!flood.SendSome(client) || (reads && !flood.ReadSome(client))) {
      out->runnerWent = true;
      break;
    }
    if (!flood.InOrder()) break;
    if (flood.Sent() != sent || flood.Answered() != answered) continue;
    const int ready = client.Wait(1000, !flood.AllSent(), reads);
    if (ready < 0) {
      out->runnerWent = true;
      break;
    }
    if (ready == 0) {
      ++idle;
      if (!flood.AllSent()) out->heldBack = true;
    }
  }
  out->sent = flood.Sent();
  out->answered = flood.Answered();
  out->mostInOneFrame = flood.MostAnsweredInOneFrame();
  out->fault = flood.Fault();
}

class DebuggerFloodRun : public test::RunnerFolderTest, public ::testing::WithParamInterface<bool> {};

// Reading its answers or not, the IDE's flood leaves the game its frames:
// the game ends itself at its step. An IDE that never reads is held back
// once its unread answers pass the link's bound; one that reads gets every
// answer, whole and in order.
TEST_P(DebuggerFloodRun, TheGameEndsAtItsStepUnderAStatusFlood) {
  const bool reads = GetParam();
  const int port = test::ClosedLoopbackPort();
  Flood flood;
  std::thread ide(FloodTheLink, port, reads, &flood);
  const test::ProcessResult r = RunOffscreen(StepGame(port), {"-debugloopback", "-noerrors"}, test::kRunGuardMs);
  ide.join();
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 4000) << r.err.substr(0, 4000);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 4000);
  EXPECT_NE(r.out.find("ended at step 300\n"), std::string::npos) << r.out.substr(0, 4000);
  EXPECT_TRUE(flood.loggedIn);
  EXPECT_TRUE(flood.runnerWent) << "the IDE gave up first";
  EXPECT_LT(flood.sent, kFloodRequests);
  if (reads) {
    EXPECT_TRUE(flood.fault.empty()) << flood.fault;
    EXPECT_GT(flood.answered, 0u);
    // One frame's read takes a bounded number of requests, small beside a frame.
    EXPECT_LE(flood.mostInOneFrame, 4096u);
  } else {
    EXPECT_TRUE(flood.heldBack) << flood.sent << " requests taken";
    EXPECT_EQ(flood.answered, 0u);
  }
  std::printf("IDE %s: %u requests sent, %u answered, at most %u in one frame\n", reads ? "reading" : "not reading",
              flood.sent, flood.answered, flood.mostInOneFrame);
}

INSTANTIATE_TEST_SUITE_P(IDE, DebuggerFloodRun, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Reading" : "NeverReading");
});

}  // namespace

