// The debugger link end to end in one process: the server started as the
// runner's start-up does, on loopback, and the test client as the IDE,
// each request answered by a frame service the client runs between its
// waits.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Main.h"
#include "Files/Debug/Debug_Commands.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_DialogPump.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Debug_Server.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Debug/Profiler.h"
#include "Files/Game/Game_Load.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Platform/FrameClock.h"
#include "support/ConsoleCapture.h"
#include "support/DebugClient.h"
#include "support/DebugTestSupport.h"
#include "support/DebugLink.h"
#include "support/DebugRequest.h"
#include "support/NetPeer.h"

namespace {

using dbgtest::Request;
using test::Bytes;
using test::DebugClient;
using ReplyReader = dbgtest::Reader;

// The server started as the runner's start-up does; the client's waits serve it.
class DebugLinkTest : public ::testing::Test {
 protected:
  static void Start(const char* ideHost = nullptr, int32_t idePort = 0) { test::DebugLinkScope::Start(ideHost, idePort); }
  void Attach(DebugClient* client) { ASSERT_TRUE(client->ConnectAndLogin(g_DebugPort, serve_)) << console_.All(); }
  Bytes Ask(DebugClient& client, const Request& request) { return client.Ask(request, serve_); }
  // The server started and an IDE with small socket buffers attached, so it
  // falls behind at once; the answer is a buffer for its status requests to
  // read (-1 when none could be made).
  int32_t StartForFlood(DebugClient* client) {
    Start();
    const int32_t buffer = Buffer_Create(1024, BUFFER_FIXED, 1);
    client->SetSocketBuffers(4096, 4096);
    Attach(client);
    return buffer;
  }

  test::DebugLinkScope link_;
  const test::ServeFn serve_ = test::DebugLinkScope::Serve;
  int64_t& g_fakeNow = test::DebugLinkScope::Clock();
  test::ConsoleCapture console_;
};

// ---------------------------------------------------------------------------
// Start-up, greeting and login

TEST_F(DebugLinkTest, StartUpListensOnTheDebugPortOrTheNextFreeOne) {
  for (const bool taken : {false, true}) {
    test::NetPeer holder;
    if (taken) {
      ASSERT_TRUE(holder.ListenAt(g_DebugPort));
    }
    const int asked = g_DebugPort;
    const int expected = taken ? asked + 1 : asked;
    console_.Clear();
    Debug_InitRemoteInterface(nullptr, 0);
    const std::string said = console_.All();
    EXPECT_NE(said.find("Start debug server2\n"), std::string::npos) << taken;
    EXPECT_NE(said.find("Creating Debugger server port:" + std::to_string(asked) + "\n"), std::string::npos);
    EXPECT_NE(said.find("[DbgServer]" + std::to_string(expected) + "\n"), std::string::npos) << said;
    EXPECT_EQ(g_DebugPort, expected) << "the port that worked is kept";
    EXPECT_TRUE(DebuggerState.waitRequest);
    DebugClient client;
    EXPECT_TRUE(client.Connect(expected));
    EXPECT_TRUE(client.ReadGreeting(serve_));
    DestroyDebugServer();
    g_DebugPort = test::ClosedLoopbackPort();
  }
}

TEST_F(DebugLinkTest, FiveTakenPortsLeaveTheGameWithoutADebugger) {
  // Five consecutive ports held by listeners of our own.
  std::vector<std::unique_ptr<test::NetPeer>> held;
  int base = 0;
  for (int attempt = 0; attempt < 50 && held.size() < 5; ++attempt) {
    held.clear();
    base = test::ClosedLoopbackPort();
    for (int i = 0; i < 5; ++i) {
      auto peer = std::make_unique<test::NetPeer>();
      if (!peer->ListenAt(base + i)) break;
      held.push_back(std::move(peer));
    }
  }
  ASSERT_EQ(held.size(), 5u);
  g_DebugPort = base;
  Debug_InitRemoteInterface(nullptr, 0);
  const std::string said = console_.All();
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(said.find("Creating Debugger server port:" + std::to_string(base + i) + "\n"), std::string::npos);
  EXPECT_NE(said.find("[DbgServer]Failed\n"), std::string::npos);
  EXPECT_EQ(DebuggerState.attached, nullptr);
  EXPECT_FALSE(DebuggerState.waitRequest) << "the game runs without waiting";
  EXPECT_EQ(DebugServer, nullptr);
}

TEST_F(DebugLinkTest, APackageWithDebuggingOffNeverListens) {
  GeneralInfo.debugDisabled = 1;
  Debug_InitRemoteInterface("127.0.0.1", 7777);
  EXPECT_EQ(DebuggerState.attached, nullptr);
  EXPECT_FALSE(DebuggerState.waitRequest);
  EXPECT_EQ(console_.All().find("Start debug server2"), std::string::npos);
  DebugClient client;
  EXPECT_FALSE(client.Connect(g_DebugPort));
}

TEST_F(DebugLinkTest, GreetingLoginAndRefusal) {
  Start();
  DebugClient first;
  ASSERT_TRUE(first.Connect(g_DebugPort));
  Bytes greeting;
  ASSERT_TRUE(first.ReadExactly(19, &greeting, serve_));
  EXPECT_EQ(std::string(greeting.begin(), greeting.end()), std::string("KV:Trellan-Connect", 19));
  Bytes answer;
  ASSERT_TRUE(first.Login(serve_, &answer));
  EXPECT_EQ(answer.size(), 12u);
  EXPECT_TRUE(console_.Contains("Debugger connected\n"));
  EXPECT_TRUE(DebuggerState.connected);

  DebugClient second;
  ASSERT_TRUE(second.Connect(g_DebugPort));
  Bytes bye;
  ASSERT_TRUE(second.ReadExactly(6, &bye, serve_));
  EXPECT_EQ(std::string(bye.begin(), bye.end()), "KV:BYE");
  EXPECT_TRUE(second.SeesClose(serve_));
  EXPECT_TRUE(console_.Contains("Client Refused: "));
  EXPECT_TRUE(DebuggerState.connected) << "the first client is kept";
}

TEST_F(DebugLinkTest, AWrongLoginIsDroppedAndTheNextClientMayTry) {
  struct Case {
    uint32_t w1, w2, size;
  };
  Start();
  for (const Case c : {Case{kHandshakeClientWord1, kHandshakeClientWord2, 12}, Case{1, kHandshakeClientWord2, 16},
                       Case{kHandshakeClientWord1, 2, 16}}) {
    console_.Clear();
    DebugClient client;
    ASSERT_TRUE(client.Connect(g_DebugPort));
    ASSERT_TRUE(client.ReadGreeting(serve_));
    ASSERT_TRUE(client.SendLogin(c.w1, c.w2, c.size, 0));
    EXPECT_TRUE(client.SeesClose(serve_));
    EXPECT_TRUE(console_.Contains("ERROR: login failed\n"));
    EXPECT_FALSE(DebuggerState.connected);
  }
  DebugClient good;
  Attach(&good);
  EXPECT_TRUE(DebuggerState.connected);
}

TEST_F(DebugLinkTest, ReconnectAfterTheDebuggerWentAway) {
  Start();
  {
    DebugClient client;
    Attach(&client);
  }
  for (int i = 0; i < 200 && DebuggerState.connected; ++i) TickDebugger();
  EXPECT_FALSE(DebuggerState.connected);
  EXPECT_TRUE(console_.Contains("Debugger disconnected\n"));
  DebugClient again;
  Attach(&again);
  const Bytes reply = Ask(again, Request(19).S32(0));
  EXPECT_EQ(reply.size(), 16u);
}

// ---------------------------------------------------------------------------
// Discovery pings

TEST_F(DebugLinkTest, PingsGoToTheIDEEveryHalfSecondUntilTheLogin) {
  test::DiscoveryListener ide;
  ASSERT_GT(ide.Port(), 0);
  Start("127.0.0.1", ide.Port());
  EXPECT_TRUE(console_.Contains("DebuggerCreateIPSocket\n"));
  const uint8_t expected[20] = {0xDE, 0xC0, 0xAD, 0xDE, 0x0C, 0, 0, 0, 8, 0, 0, 0, 'K', 'V', 'R', ':', 'P', 'i', 'n', 'g'};
  // Due, not yet due, due again.
  struct Step {
    int64_t advance;
    size_t pings;
  };
  for (const Step s : {Step{0, 1}, Step{400000, 0}, Step{100001, 1}, Step{200000, 0}, Step{400000, 1}}) {
    g_fakeNow += s.advance;
    TickDebugger();
    const std::vector<Bytes> got = ide.Drain();
    ASSERT_EQ(got.size(), s.pings) << s.advance;
    for (const Bytes& d : got) EXPECT_EQ(d, Bytes(expected, expected + 20));
  }
  EXPECT_TRUE(console_.Contains("PingIP 127.0.0.1 Port:" + std::to_string(ide.Port()) + "\n"));
  DebugClient client;
  Attach(&client);
  EXPECT_EQ(DebugDiscoverySocket.id, -1);
  for (int i = 0; i < 3; ++i) {
    g_fakeNow += 600000;
    TickDebugger();
  }
  EXPECT_TRUE(ide.Drain().empty()) << "no ping after the login";
}

TEST_F(DebugLinkTest, TheIDEAddressDecidesWhetherPingsGoOut) {
  // Without a port the pings name port 0; without a host none are sent.
  Start("127.0.0.1", 0);
  g_fakeNow += 600000;
  TickDebugger();
  EXPECT_TRUE(console_.Contains("PingIP 127.0.0.1 Port:0\n"));
  DestroyDebugServer();
  DebuggerDestroyIPSocket();
  console_.Clear();
  Start(nullptr, 0);
  g_fakeNow += 600000;
  TickDebugger();
  EXPECT_EQ(DebugDiscoverySocket.pingReady, 0);
  EXPECT_FALSE(console_.Contains("PingIP"));
  EXPECT_FALSE(console_.Contains("DebuggerCreateIPSocket"));
}

// ---------------------------------------------------------------------------
// Packets on the stream and the replies' frame

TEST_F(DebugLinkTest, PacketsAreCutFromTheStreamWhateverTheReads) {
  Start();
  DebugClient client;
  Attach(&client);
  const Bytes batch = Request(19).S32(0).Packet();
  // One packet over three sends: nothing until it is whole.
  client.Send(Bytes(batch.begin(), batch.begin() + 5));
  EXPECT_FALSE(client.AnythingArrives(serve_, 5));
  client.Send(Bytes(batch.begin() + 5, batch.begin() + 14));
  EXPECT_FALSE(client.AnythingArrives(serve_, 5));
  client.Send(Bytes(batch.begin() + 14, batch.end()));
  Bytes reply;
  ASSERT_TRUE(client.ReadReply(&reply, serve_));
  EXPECT_EQ(reply.size(), 16u);
  EXPECT_FALSE(client.AnythingArrives(serve_, 5)) << "answered once";

  // Two packets in one send: both answered, in order.
  Bytes two = Request(15).Packet();
  const Bytes status = Request(1).U32(77).S32(0).Packet();
  two.insert(two.end(), status.begin(), status.end());
  client.Send(two);
  Bytes a;
  Bytes b;
  ASSERT_TRUE(client.ReadReply(&a, serve_));
  ASSERT_TRUE(client.ReadReply(&b, serve_));
  EXPECT_EQ(dbgtest::WordOf(a, 8), 15u);
  EXPECT_EQ(dbgtest::WordOf(a, 12), 0xFFFFFFFFu) << "no instance picked";
  EXPECT_EQ(dbgtest::WordOf(b, 8), 1u);
  EXPECT_EQ(dbgtest::WordOf(b, 16), 77u) << "the tick comes back";
}

TEST_F(DebugLinkTest, AnOversizedPacketIsDiscardedWithAWarning) {
  Start();
  DebugClient client;
  Attach(&client);
  const uint32_t size = 5 * 1024 * 1024;
  Bytes huge = Request(19).Packet();
  memcpy(huge.data() + 8, &size, 4);
  huge.resize(size, 0);
  ASSERT_TRUE(client.Send(huge, serve_));
  for (int i = 0; i < 400 && !console_.Contains("WARNING: Discarding"); ++i) TickDebugger();
  const std::string said = console_.All();
  const size_t at = said.find("WARNING: Discarding " + std::to_string(size) + " byte message on socket ");
  ASSERT_NE(at, std::string::npos) << said.substr(0, 2000);
  EXPECT_NE(said.find(" - use network_set_config() to increase message size limit\n", at), std::string::npos);
  // The link goes on: once the skipped bytes are through, the next packet is answered.
  Bytes reply;
  client.Send(Request(19).S32(0).Packet());
  ASSERT_TRUE(client.ReadReply(&reply, serve_, 2000));
  EXPECT_EQ(reply.size(), 16u);
}

TEST_F(DebugLinkTest, RepliesAndUnknownCommands) {
  Start();
  DebugClient client;
  Attach(&client);
  // An empty batch: magic, size, 19, count 0.
  const Bytes batch = Ask(client, Request(19).S32(0));
  EXPECT_EQ(batch, (Bytes{0xDE, 0xC0, 0x11, 0xBE, 16, 0, 0, 0, 19, 0, 0, 0, 0, 0, 0, 0}));
  // No debug information: magic, 12, 0.
  const Bytes info = Ask(client, Request(21));
  EXPECT_EQ(info, (Bytes{0xDE, 0xC0, 0x11, 0xBE, 12, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(console_.Contains("Debug_SendQVDebug: packet size 12\n"));
  for (uint32_t id : {5u, 99u}) {
    console_.Clear();
    client.Send(Request(id));
    EXPECT_FALSE(client.AnythingArrives(serve_, 5)) << id;
    EXPECT_TRUE(console_.Contains("ProcessDebugPacket called with unknown command " + std::to_string(id) + "\n"));
  }
  // Inside a batch an unknown id is named and adds nothing after its id.
  console_.Clear();
  const Bytes mixed = Ask(client, Request(19).S32(2).S32(3).S32(15));
  ReplyReader r(mixed, 8);
  EXPECT_EQ(r.U32(), 19u);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 3u);
  EXPECT_EQ(r.U32(), 15u);
  EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.Left(), 0u);
  EXPECT_TRUE(console_.Contains("Debug_ReadCommand: unknown command 3\n"));
}

TEST_F(DebugLinkTest, MalformedRequestsAreAnsweredOrDroppedAndTheLinkGoesOn) {
  Start();
  DebugClient client;
  Attach(&client);
  struct Case {
    const char* name;
    Bytes packet;
    bool answered;
  };
  // A request of 12 bytes has no command.
  Bytes twelve = Request(1).Packet();
  twelve.resize(12);
  const uint32_t twelveSize = 12;
  memcpy(twelve.data() + 8, &twelveSize, 4);
  const Case cases[] = {
      {"12 bytes", twelve, false},
      {"huge count, no entries", Request(19).U32(0x80000000u).Packet(), true},
      {"instances: huge count", Request(7).U32(0x80000000u).Packet(), true},
      {"text past the packet", Request(17).U32(0).U32(0).U32(0).U32(0).U32(1).U32(1000).Packet(), true},
      {"breakpoint cut mid-entry", Request(9).U32(3).U64(0x1000).U32(1).Packet(), false},
      {"buffers: negative count", Request(16).S32(-5).Packet(), true},
  };
  for (const Case& c : cases) {
    client.Send(c.packet);
    if (c.answered) {
      Bytes reply;
      ASSERT_TRUE(client.ReadReply(&reply, serve_)) << c.name;
      EXPECT_EQ(dbgtest::WordOf(reply, 4), reply.size()) << c.name;
    } else {
      EXPECT_FALSE(client.AnythingArrives(serve_, 3)) << c.name;
    }
    // Either way the next request gets its own reply.
    const Bytes next = Ask(client, Request(15));
    EXPECT_EQ(next.size(), 16u) << c.name;
    EXPECT_EQ(dbgtest::WordOf(next, 8), 15u) << c.name;
  }
  EXPECT_TRUE(console_.Contains("ProcessDebugPacket called with unknown command 0\n"));
}

// ---------------------------------------------------------------------------
// An IDE that does not read its answers

// An IDE that reads nothing, sending requests with large answers (a status
// and four pages of a buffer in each batch) from small socket buffers: the
// answers queue in the runner, and once the queue passes its bound the
// runner reads no more requests, so the IDE's sends stall while frame after
// frame is served. Says whether they stalled with the queue past its bound
// (a busy machine may hold the sends up for a while before that: only a
// stall the runner chose counts).
bool FloodUntilHeldBack(DebugClient& client, test::StatusFlood& flood) {
  int stalled = 0;
  auto heldBack = [&] { return stalled >= 50 && Debugger_QueuedAnswerBytes() >= kDebugAnswerQueueBound; };
  for (int round = 0; round < 400000 && !heldBack() && !flood.AllSent(); ++round) {
    const uint32_t sent = flood.Sent();
    if (!flood.SendSome(client)) return false;
    TickDebugger();
    stalled = flood.Sent() == sent ? stalled + 1 : 0;
  }
  return heldBack();
}

// Held back, then reading: every answer comes whole and in order, and the
// rest of the requests are answered.
TEST_F(DebugLinkTest, AnIDEThatReadsNothingIsHeldBackAndLaterGetsEveryAnswerInOrder) {
  DebugClient client;
  const int32_t buffer = StartForFlood(&client);
  ASSERT_GE(buffer, 0);
  constexpr uint32_t kRequests = 20000;
  test::StatusFlood flood(kRequests, buffer, 4);
  EXPECT_TRUE(FloodUntilHeldBack(client, flood)) << flood.Sent() << " requests taken";
  EXPECT_GE(Debugger_QueuedAnswerBytes(), kDebugAnswerQueueBound);
  const uint32_t heldAt = flood.Sent();
  for (int round = 0; round < 400000 && flood.Answered() < kRequests && flood.InOrder(); ++round) {
    ASSERT_TRUE(flood.SendSome(client));
    TickDebugger();
    ASSERT_TRUE(flood.ReadSome(client));
  }
  EXPECT_TRUE(flood.InOrder()) << flood.Fault();
  EXPECT_EQ(flood.Answered(), kRequests) << "held at " << heldAt;
  EXPECT_EQ(Debugger_QueuedAnswerBytes(), 0);
  Buffer_FreeIndex(buffer);
}

// Held back, then gone: the queue that can no longer be written goes, the
// server sees the loss, and the next IDE logs in and is answered.
TEST_F(DebugLinkTest, AnIDEThatLeavesWithAnswersQueuedIsSeenGone) {
  int32_t buffer = -1;
  {
    DebugClient client;
    buffer = StartForFlood(&client);
    ASSERT_GE(buffer, 0);
    test::StatusFlood flood(20000, buffer, 4);
    ASSERT_TRUE(FloodUntilHeldBack(client, flood));
  }
  for (int i = 0; i < 200 && !console_.Contains("Debugger disconnected\n"); ++i) TickDebugger();
  EXPECT_TRUE(console_.Contains("Debugger disconnected\n")) << console_.All().substr(0, 2000);
  EXPECT_EQ(Debugger_QueuedAnswerBytes(), 0);
  DebugClient next;
  Attach(&next);
  EXPECT_EQ(dbgtest::WordOf(Ask(next, Request(15)), 8), 15u);
  Buffer_FreeIndex(buffer);
}

}  // namespace
