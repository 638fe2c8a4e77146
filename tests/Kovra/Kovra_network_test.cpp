// Written games that talk to themselves over loopback, offscreen: the
// create event makes a server and a client socket on 127.0.0.1, connects
// and sends one framed packet; the networking event says what arrived and
// ends the game on the data. Others meet a peer of the test's own.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Files/Networking/Networking_Packet.h"
#include "Host/Http/WebSocket.h"
#include "support/Assembler.h"
#include "support/FramedServerPeer.h"
#include "support/HttpTestServer.h"
#include "support/NetPeer.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/WebSocketPeer.h"

namespace {

using namespace test::script;

constexpr int32_t kCreate = 0, kOther = 7, kHttp = 62, kNetworking = 68;

struct Kinds {
  const char* name;
  int32_t kind;  // of the server and the client socket
  bool url;  // the client is given a ws address
};

class NetworkRun : public test::RunnerFolderTest, public ::testing::WithParamInterface<Kinds> {};
class NetworkPeerRun : public test::RunnerFolderTest {};

// The value of `key` in the async event's map.
std::string AsyncValue(const PackageScript& prog, const std::string& key) {
  return Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text(key)});
}

// A game of one object, `name`, whose create event runs `create` and whose
// asynchronous event `asyncEvent` (networking, HTTP) runs `handler`.
test::Package AsyncGame(test::PackageWriter& w, const std::string& name, const std::string& create, int32_t asyncEvent,
                        const std::string& handler) {
  const std::string object = "krl_Object_" + name + "_";
  test::ObjectDef o;
  o.name = name;
  o.events = {{kCreate, 0, w.addProgram(object + "Create_0", test::Assembler().allowUnboundNames().assemble(create))},
              {kOther, asyncEvent,
               w.addProgram(object + "Other_" + std::to_string(asyncEvent),
                            test::Assembler().allowUnboundNames().assemble(handler))}};
  return test::OneInstanceGame(w, {o});
}

// A networking event that ends the game once a client connects to the
// server in global `server`.
std::string EndOnAClientOf(const PackageScript& prog, const std::string& server) {
  std::string networking = AsyncValue(prog, "type") + "push.d 1\nset.d.v eq\nbf done\n";
  networking += AsyncValue(prog, "id") + prog.Global(server) + "set.v.v eq\nbf done\n";
  return networking + Call("game_end", {}) + Discard() + "done:\n";
}

TEST_P(NetworkRun, AClientOfTheGamesOwnServerSendsAPacketTheNetworkingEventReads) {
  const Kinds kinds = GetParam();
  test::PackageWriter w;
  const PackageScript prog(w);
  const int port = test::ClosedLoopbackPort();
  const std::string address = kinds.url ? "ws://127.0.0.1:" + std::to_string(port) + "/" : "127.0.0.1";

  std::string create = Call("network_create_server", {Arg(kinds.kind), Arg(port), Arg(4)}) + prog.Store("server");
  create += Call("network_create_socket", {Arg(kinds.kind)}) + prog.Store("client");
  create += prog.Say("connect", Call("network_connect", {prog.Global("client"), prog.Text(address), Arg(port)}));
  create += Call("buffer_create", {Arg(4), Arg(0), Arg(1)}) + prog.Store("buf");
  create += Call("buffer_write", {prog.Global("buf"), Arg(1), Arg(65)}) + Discard();
  create += prog.Say("sent", Call("network_send_packet", {prog.Global("client"), prog.Global("buf"), Arg(1)}));

  std::string networking = AsyncValue(prog, "type") + "pop.v.v self.t\n" + prog.Say("type", "push.v self.t\n");
  networking += "push.v self.t\npush.d 3\nset.d.v eq\nbf done\n";
  networking += prog.Say("size", AsyncValue(prog, "size"));
  networking += prog.Say("first", Call("buffer_peek", {AsyncValue(prog, "buffer"), Arg(0), Arg(1)}));
  networking += Call("game_end", {}) + Discard();
  networking += "done:\n";

  const test::ProcessResult r = RunPackage(AsyncGame(w, "net", create, kNetworking, networking), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The server's client connects (type 1), then its packet arrives (type 3).
  const std::string sent = kinds.url ? "sent=1" : "sent=13";
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"connect=0", sent, "type=1", "type=3", "size=1", "first=65"}))
      << r.out << r.err;
}

// An empty datagram between two others stops neither a datagram server nor
// a datagram socket: it ends that frame's reads, and the one after it
// arrives in a later frame. The game greets the test's peer first, so the
// peer sends only once both are bound.
TEST_F(NetworkPeerRun, AnEmptyDatagramHoldsUpNoDatagramAfterIt) {
  test::NetPeer peer;
  ASSERT_TRUE(peer.OpenDatagram());
  const int serverPort = test::FreeDatagramPort(), socketPort = test::FreeDatagramPort();
  std::thread sender([&] {
    if (!peer.WaitReadable(20000)) return;
    char greeting[16];
    if (::recv(peer.Handle(), greeting, sizeof greeting, 0) < 0) return;
    for (const int port : {serverPort, socketPort})
      for (const char* text : {"first", "", "second"}) peer.SendTo(port, text);
  });
  test::PackageWriter w;
  const PackageScript prog(w);
  std::string create = Call("network_create_server", {Arg(1), Arg(serverPort), Arg(10)}) + prog.Store("server");
  create += prog.Say("server", prog.Global("server"));
  create += Call("network_create_socket_ext", {Arg(1), Arg(socketPort)}) + prog.Store("socket");
  create += prog.Say("socket", prog.Global("socket"));
  create += "push.d 0\nconv.d.v\npop.v.v global.count\n";
  create += Call("buffer_create", {Arg(4), Arg(0), Arg(1)}) + prog.Store("buf");
  create += Call("buffer_write", {prog.Global("buf"), Arg(1), Arg(65)}) + Discard();
  create += Call("network_send_udp_raw",
                 {prog.Global("socket"), prog.Text("127.0.0.1"), Arg(peer.Port()), prog.Global("buf"), Arg(1)}) +
            Discard();
  // Each datagram says id * 100 + size; the fourth ends the game.
  std::string networking = AsyncValue(prog, "type") + "push.d 3\nset.d.v eq\nbf done\n";
  networking +=
      prog.Say("got", AsyncValue(prog, "id") + "push.d 100\nmul.d.v\n" + AsyncValue(prog, "size") + "add.v.v\n");
  networking += "push.v global.count\npush.d 1\nadd.d.v\npop.v.v global.count\n";
  networking += "push.v global.count\npush.d 4\nset.d.v eq\nbf done\n" + Call("game_end", {}) + Discard();
  networking += "done:\n";
  const test::ProcessResult r = RunPackage(AsyncGame(w, "net", create, kNetworking, networking), {"-noerrors"});
  sender.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_GE(said.size(), 2u) << r.out << r.err;
  EXPECT_EQ(said[0], "server=0");
  EXPECT_EQ(said[1], "socket=1");
  // The two sockets' frames may interleave; each keeps its own order.
  std::vector<std::string> server, socket;
  for (size_t i = 2; i < said.size(); ++i) (std::stoi(said[i].substr(4)) < 100 ? server : socket).push_back(said[i]);
  EXPECT_EQ(server, (std::vector<std::string>{"got=5", "got=6"})) << r.out << r.err;
  EXPECT_EQ(socket, (std::vector<std::string>{"got=105", "got=106"})) << r.out << r.err;
}

// A game whose server takes the port and, once up, connects to the test's
// listener; it ends when a client of its server connects, or at once when
// its server cannot be made.
test::Package ServerGame(test::PackageWriter& w, int port, int listenerPort) {
  const PackageScript prog(w);
  std::string create = Call("network_create_server_raw", {Arg(0), Arg(port), Arg(4)}) + prog.Store("server");
  create += prog.Say("server", prog.Global("server"));
  create +=
      prog.Global("server") + "push.d 0\nset.d.v lt\nbf up\n" + Call("game_end", {}) + Discard() + "exit.i\nup:\n";
  create += Call("network_create_socket", {Arg(0)}) + prog.Store("greeter");
  create +=
      Call("network_connect_raw", {prog.Global("greeter"), prog.Text("127.0.0.1"), Arg(listenerPort)}) + Discard();
  return AsyncGame(w, "net", create, kNetworking, EndOnAClientOf(prog, "server"));
}

// A game that ends while a client of its server is connected leaves the
// runner's end of that connection waiting out its close; the same game run
// again gets its server's port back. A port another socket listens on is
// still refused, with both bind messages.
TEST_F(NetworkPeerRun, ARestartedGameGetsItsServersPortBack) {
  const int port = test::ClosedLoopbackPort();
  for (int run = 0; run < 2; ++run) {
    test::NetPeer listener;
    ASSERT_TRUE(listener.Listen());
    std::thread client([&] {
      test::NetPeer greeter, connection;
      if (!listener.AcceptInto(&greeter, 20000) || !connection.Connect(port)) return;
      // The runner closes first: its end waits out the close.
      while (!connection.Read(4096, 20000).empty()) {}
    });
    test::PackageWriter w;
    const test::ProcessResult r = RunPackage(ServerGame(w, port, listener.Port()), {"-noerrors"});
    client.join();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::SaidLines(r.out), std::vector<std::string>{"server=0"}) << "run " << run << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("Can't bind port"), std::string::npos) << r.out << r.err;
  }
  test::NetPeer holder;
  const int taken = test::ClosedLoopbackPort();
  ASSERT_TRUE(holder.ListenAt(taken));
  test::PackageWriter w;
  const test::ProcessResult r = RunPackage(ServerGame(w, taken, test::ClosedLoopbackPort()), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 1u) << r.out << r.err;
  EXPECT_NE(said[0], "server=0");
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("Can't bind port\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Can't bind port even with SO_REUSEADDR\n"), std::string::npos) << all;
}

// A response that announces a body far larger than memory and sends a few
// bytes: the request fails as a read does, with what came, and the game
// goes on to its end.
TEST_F(NetworkPeerRun, AHugeAnnouncedLengthFailsTheRequestAndNotTheGame) {
  test::HttpTestServer server;
  server.Answer("/huge", test::HugeAnnouncedLength("partial"));
  test::PackageWriter w;
  const PackageScript prog(w);
  const std::string create = Call("http_get", {prog.Text(server.Url("/huge"))}) + Discard();
  // Progress events (status 1) come first while the body is read.
  std::string http = AsyncValue(prog, "status") + "push.d 1\nset.d.v eq\nbt done\n";
  http += prog.Say("status", AsyncValue(prog, "status"));
  http += prog.Say("http", AsyncValue(prog, "http_status"));
  http += prog.Say("result", AsyncValue(prog, "result"));
  http += Call("game_end", {}) + Discard() + "done:\n";
  const test::ProcessResult r = RunPackage(AsyncGame(w, "fetcher", create, kHttp, http), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"status=-1", "http=200", "result=partial"}))
      << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("HttpError:InternetReadFile: "), std::string::npos) << r.out << r.err;
}

// A WebSocket server of the test's own streams 32 KiB messages at a game
// that takes a few KiB a frame: its sends stall once the runner holds a
// bounded amount, instead of the runner taking in all it is sent. Then it
// ends the game by connecting to the game's other server.
TEST_F(NetworkPeerRun, AWebSocketServerSendingFasterThanTheGameReadsIsHeldBack) {
  constexpr size_t kOffered = size_t{160} << 20;
  test::NetPeer listener;
  ASSERT_TRUE(listener.Listen());
  const int stopPort = test::ClosedLoopbackPort();
  size_t sent = 0;
  bool upgraded = false, stalled = false;
  std::thread server([&] {
    test::NetPeer ws;
    if (!test::AcceptWebSocket(listener, &ws)) return;
    upgraded = true;
    std::string frame = {'\x82', '\x7E', '\x80', '\x00'};  // binary, a 16-bit length of 32,768
    frame += std::string(32768, 'm');
    size_t inFrame = 0;
    while (sent < kOffered) {
      pollfd p{ws.Handle(), POLLOUT, 0};
      if (::poll(&p, 1, 2000) != 1) {
        stalled = true;
        break;
      }
      const ssize_t n =
          ::send(ws.Handle(), frame.data() + inFrame, frame.size() - inFrame, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) continue;
      sent += static_cast<size_t>(n);
      inFrame = (inFrame + static_cast<size_t>(n)) % frame.size();
    }
    test::NetPeer stop;
    if (!stop.Connect(stopPort)) return;
    while (!stop.Read(4096, 20000).empty()) {}
  });
  test::PackageWriter w;
  const PackageScript prog(w);
  const std::string url = "ws://127.0.0.1:" + std::to_string(listener.Port()) + "/";
  // Five frames a second take at most a few tens of KiB a second.
  std::string create = Call("game_set_speed", {Arg(5), Arg(0)}) + Discard();
  create += Call("network_create_server_raw", {Arg(0), Arg(stopPort), Arg(1)}) + prog.Store("stop");
  create += Call("network_create_socket", {Arg(6)}) + prog.Store("ws");
  create += prog.Say("connect", Call("network_connect_raw", {prog.Global("ws"), prog.Text(url), Arg(listener.Port())}));
  const test::ProcessResult r =
      RunPackage(AsyncGame(w, "net", create, kNetworking, EndOnAClientOf(prog, "stop")), {"-noerrors"});
  server.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), std::vector<std::string>{"connect=0"}) << r.out << r.err;
  EXPECT_TRUE(upgraded);
  // What the runner holds, and the transport's buffers on both sides.
  EXPECT_TRUE(stalled) << sent << " bytes sent";
  EXPECT_LT(sent, size_t{64} << 20);
}

constexpr int32_t kStep = 3;

// A game of one object whose create, step and networking events run the
// codes given.
test::Package StepGame(test::PackageWriter& w, const std::string& create, const std::string& step,
                       const std::string& networking) {
  const auto program = [&](const std::string& name, const std::string& text) {
    return w.addProgram("krl_Object_sender_" + name, test::Assembler().allowUnboundNames().assemble(text));
  };
  test::ObjectDef o;
  o.name = "sender";
  o.events = {{kCreate, 0, program("Create_0", create)},
              {kStep, 0, program("Step_0", step)},
              {kOther, kNetworking, program("Other_68", networking)}};
  return test::OneInstanceGame(w, {o});
}

std::string Increment(const std::string& global) {
  return "push.v global." + global + "\npush.d 1\nadd.d.v\npop.v.v global." + global + "\n";
}
std::string Zero(const std::string& global) { return "push.d 0\nconv.d.v\npop.v.v global." + global + "\n"; }

// Runs body `times` times, counting in global `counter` (label names the loop).
std::string Repeat(const std::string& label, const std::string& counter, int times, const std::string& body) {
  return Zero(counter) + label + ":\npush.v global." + counter + "\npush.d " + std::to_string(times) +
         "\nset.d.v lt\nbf " + label + "_end\n" + body + Increment(counter) + "b " + label + "\n" + label + "_end:\n";
}

// At step `last` (counted in global steps) says each global named and ends
// the game; before it, goes on at label "running".
std::string EndAtStep(const PackageScript& prog, int last, const std::vector<std::string>& said) {
  std::string code = "push.v global.steps\npush.d " + std::to_string(last) + "\nset.d.v eq\nbf running\n";
  for (const std::string& name : said) code += prog.Say(name, prog.Global(name));
  return code + Call("game_end", {}) + Discard() + "running:\n";
}

// Counts the send's answer (left on the stack) in global ok when it is
// `whole`, failed when -1, and cut otherwise.
std::string CountAnswer(const std::string& label, double whole) {
  std::string code = "pop.v.v global.answer\n";
  code += "push.v global.answer\npush.d " + std::to_string(whole) + "\nset.d.v eq\nbf " + label + "_no\n" +
          Increment("ok") + "b " + label + "_done\n" + label + "_no:\n";
  code += "push.v global.answer\npush.d -1\nset.d.v eq\nbf " + label + "_cut\n" + Increment("failed") + "b " + label +
          "_done\n" + label + "_cut:\n" + Increment("cut") + label + "_done:\n";
  return code;
}

// The sizes of the WebSocket frames a client sent, read from a connection
// until it ends (the frames are masked, as a client's are).
struct FrameCounter {
  std::string bytes;
  size_t at = 0;
  std::vector<size_t> sizes;
  void Take(const std::string& more) {
    bytes += more;
    for (;;) {
      if (bytes.size() - at < 2) break;
      const auto* b = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
      uint64_t n = b[1] & 0x7F;
      size_t header = 2;
      if (n == 126) header = 4;
      if (n == 127) header = 10;
      header += (b[1] & 0x80) != 0 ? 4 : 0;
      if (bytes.size() - at < header) break;
      if (n == 126) n = (uint64_t{b[2]} << 8) | b[3];
      if (n == 127) {
        n = 0;
        for (int i = 0; i < 8; ++i) n = (n << 8) | b[2 + i];
      }
      if (bytes.size() - at < header + n) break;
      sizes.push_back(static_cast<size_t>(n));
      at += header + static_cast<size_t>(n);
    }
    if (at > (1u << 20)) {
      bytes.erase(0, at);
      at = 0;
    }
  }
};

// A WebSocket client that sends 20 messages of 1 KiB a step for 30 steps to
// a server that reads everything: a completed write starts the next, so
// most of the 600 arrive within the 40 steps the game runs, many a frame.
TEST_F(NetworkPeerRun, AWebSocketClientsMessagesGoOutManyAFrame) {
  test::NetPeer listener;
  ASSERT_TRUE(listener.Listen());
  FrameCounter frames;
  std::thread server([&] {
    test::NetPeer ws;
    if (!test::AcceptWebSocket(listener, &ws)) return;
    for (;;) {
      const std::string part = ws.Read(65536, 20000);
      if (part.empty()) return;
      frames.Take(part);
    }
  });
  test::PackageWriter w;
  const PackageScript prog(w);
  const std::string url = "ws://127.0.0.1:" + std::to_string(listener.Port()) + "/";
  std::string create = Zero("steps") + Zero("ok") + Zero("failed") + Zero("cut");
  create += Call("network_create_socket", {Arg(6)}) + prog.Store("ws");
  create += prog.Say("connect", Call("network_connect_raw", {prog.Global("ws"), prog.Text(url), Arg(listener.Port())}));
  create += Call("buffer_create", {Arg(1024), Arg(0), Arg(1)}) + prog.Store("buf");
  std::string step = Increment("steps");
  step += "push.v global.steps\npush.d 30\nset.d.v gt\nbt sent\n";
  step += Repeat("each", "i", 20,
                 Call("network_send_raw", {prog.Global("ws"), prog.Global("buf"), Arg(1024)}) + CountAnswer("a", 1024));
  step += "sent:\n" + EndAtStep(prog, 40, {"ok", "failed"});
  const test::ProcessResult r = RunPackage(StepGame(w, create, step, ""), {"-noerrors"});
  server.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"connect=0", "ok=600", "failed=0"})) << r.out << r.err;
  // One a frame would be some 40.
  EXPECT_GE(frames.sizes.size(), 300u);
  for (const size_t size : frames.sizes) EXPECT_EQ(size, 1024u);
}

// How a game meets a peer that reads nothing once connected.
struct Silent {
  const char* name;
  int32_t kind;
  const char* connect;  // the builtin
  const char* send;  // the builtin
  double whole;  // what a send of the MiB answers when taken
};

void PrintTo(const Silent& c, std::ostream* out) { *out << c.name; }

// A game that connects a socket to a peer of the test's that reads nothing
// once connected, and each step sends `size` bytes `perStep` times, counting
// the answers: `whole` in ok, -1 in failed, any other in cut. At step
// `steps` it says connect, ok, failed and cut, and ends. A receive buffer
// given is the peer's.
class SilentPeerRun : public test::RunnerFolderTest {
 protected:
  std::vector<std::string> Run(const Silent& c, int32_t size, int perStep, int steps, int receiveBuffer = 0) {
    test::NetPeer listener;
    EXPECT_TRUE(listener.Listen());
    if (receiveBuffer > 0) ::setsockopt(listener.Handle(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    std::atomic<bool> over{false};
    std::thread peer([&] {
      test::NetPeer client;
      if (c.kind == 6) {
        if (!test::AcceptWebSocket(listener, &client)) return;
      } else {
        if (!test::AcceptFramedClient(listener, &client)) return;
      }
      // Reads nothing more, and holds the connection until the run is over
      // (what the runner left unsent keeps its close from coming sooner).
      while (!over) ::poll(nullptr, 0, 20);
    });
    test::PackageWriter w;
    const PackageScript prog(w);
    const std::string address =
        c.kind == 6 ? "ws://127.0.0.1:" + std::to_string(listener.Port()) + "/" : std::string("127.0.0.1");
    std::string create = Zero("steps") + Zero("ok") + Zero("failed") + Zero("cut");
    create += Call("network_create_socket", {Arg(c.kind)}) + prog.Store("socket");
    create += prog.Say("connect", Call(c.connect, {prog.Global("socket"), prog.Text(address), Arg(listener.Port())}));
    create += Call("buffer_create", {Arg(size > 0 ? size : 1), Arg(0), Arg(1)}) + prog.Store("buf");
    std::string step = Increment("steps");
    step += Repeat("each", "i", perStep,
                   Call(c.send, {prog.Global("socket"), prog.Global("buf"), Arg(size)}) + CountAnswer("a", c.whole));
    step += EndAtStep(prog, steps, {"ok", "failed", "cut"});
    const test::ProcessResult r = RunPackage(StepGame(w, create, step, ""), {"-noerrors"});
    over = true;
    peer.join();
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::vector<std::string> said = test::SaidLines(r.out);
    EXPECT_EQ(said.size(), 4u) << r.out << r.err;
    if (said.size() != 4) return {};
    EXPECT_EQ(said[0], "connect=0");
    EXPECT_EQ(said[3], "cut=0");
    EXPECT_EQ(said[1].rfind("ok=", 0), 0u);
    EXPECT_EQ(said[2].rfind("failed=", 0), 0u);
    return said;
  }
  static int Count(const std::string& said) { return std::stoi(said.substr(said.find('=') + 1)); }
};

class NetworkSilentPeerRun : public SilentPeerRun, public ::testing::WithParamInterface<Silent> {};

// A MiB a step to a peer that reads nothing: past a bound the sends answer
// -1, none answers a cut count, and what the runner took stays within the
// bound and the transport's buffers.
TEST_P(NetworkSilentPeerRun, SendsPastTheBoundAnswerFailure) {
  const std::vector<std::string> said = Run(GetParam(), 1 << 20, 1, 60);
  ASSERT_EQ(said.size(), 4u);
  // The bound (16 MiB), one message past it, and the transport's buffers.
  EXPECT_LE(Count(said[1]), 40);
  EXPECT_GT(Count(said[2]), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, NetworkSilentPeerRun,
    ::testing::Values(Silent{"webSocketClient", 6, "network_connect_raw", "network_send_raw", 1 << 20},
                      Silent{"framedClient", 0, "network_connect", "network_send_packet", (1 << 20) + 12}),
    [](const ::testing::TestParamInfo<Silent>& info) { return std::string(info.param.name); });

// The most a TCP socket's send buffer grows to on this system.
long TcpSendBufferLimit() {
  std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
  long least = 0, initial = 0, most = 0;
  in >> least >> initial >> most;
  return in ? most : 4L << 20;
}

// Empty messages to a WebSocket server that reads nothing: each holds a
// place in the client's queue, so past its bound they are refused too,
// however many the game tries (before, every one was taken). The game
// tries more than the queue's bound in empty messages and all the system
// can hold of them on the way (the peer's receive buffer is small, the
// client's send buffer grows to the system's limit; a frame is 6 bytes).
TEST_F(SilentPeerRun, EmptyMessagesToASilentWebSocketServerMeetTheBound) {
  const long tries =
      static_cast<long>(host::http::WebSocketClient::kSendBound / host::http::WebSocketClient::kPieceCost) +
      TcpSendBufferLimit() / 6 + 100000;
  if (tries > 4000000) GTEST_SKIP() << "the system's send buffers hold more empty frames than the game can try";
  constexpr int kPerStep = 50000;
  const int steps = static_cast<int>((tries + kPerStep - 1) / kPerStep);
  const Silent empties{"webSocketClient", 6, "network_connect_raw", "network_send_raw", 0};
  const std::vector<std::string> said = Run(empties, 0, kPerStep, steps, 4096);
  ASSERT_EQ(said.size(), 4u);
  EXPECT_GT(Count(said[2]), 0);
  EXPECT_EQ(Count(said[1]) + Count(said[2]), kPerStep * steps);
}

// A server of the test's own with a tiny receive buffer that reads slowly:
// the game's framed client sends eight numbered 32 KiB packets a step, each
// numbered by the count of sends taken so far. Every send is taken whole or
// refused, and the server reads whole packets, numbered one after another,
// up to where the game's end closes the connection.
TEST_F(NetworkPeerRun, ASlowReaderWithATinyBufferGetsWholePacketsInOrder) {
  test::NetPeer listener;
  ASSERT_TRUE(listener.Listen());
  const int small = 4096;
  ::setsockopt(listener.Handle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  uint32_t whole = 0, bad = 0;
  std::thread server([&] {
    test::NetPeer client;
    if (!test::AcceptFramedClient(listener, &client)) return;
    std::string bytes;
    for (;;) {
      const std::string part = client.Read(4096, 20000);
      if (part.empty()) return;
      bytes += part;
      while (bytes.size() >= 12) {
        const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
        if (ReadLE32(b) != kPacketMagic || ReadLE32(b + 4) != 12 || ReadLE32(b + 8) != 32768) {
          ++bad;
          return;
        }
        if (bytes.size() < 12 + 32768) break;
        if (ReadLE32(b + 12) != whole || b[12 + 32767] != 'p') ++bad;
        ++whole;
        bytes.erase(0, 12 + 32768);
      }
      ::poll(nullptr, 0, 1);
    }
  });
  test::PackageWriter w;
  const PackageScript prog(w);
  std::string create = Zero("steps") + Zero("ok") + Zero("failed") + Zero("cut");
  create += Call("network_create_socket", {Arg(0)}) + prog.Store("socket");
  create += prog.Say("connect",
                     Call("network_connect", {prog.Global("socket"), prog.Text("127.0.0.1"), Arg(listener.Port())}));
  create += Call("buffer_create", {Arg(32768), Arg(0), Arg(1)}) + prog.Store("buf");
  create += Call("buffer_fill", {prog.Global("buf"), Arg(0), Arg(1), Arg('p'), Arg(32768)}) + Discard();
  std::string send = Call("buffer_poke", {prog.Global("buf"), Arg(0), Arg(5), prog.Global("ok")}) + Discard();
  send += Call("network_send_packet", {prog.Global("socket"), prog.Global("buf"), Arg(32768)}) +
          CountAnswer("a", 32768 + 12);
  std::string step = Increment("steps") + Repeat("each", "i", 8, send);
  step += EndAtStep(prog, 40, {"ok", "cut"});
  const test::ProcessResult r = RunPackage(StepGame(w, create, step, ""), {"-noerrors"});
  server.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 3u) << r.out << r.err;
  EXPECT_EQ(said[0], "connect=0");
  EXPECT_EQ(said[2], "cut=0");
  EXPECT_EQ(bad, 0u);
  EXPECT_GT(whole, 0u);
  EXPECT_LE(whole, static_cast<uint32_t>(std::stoi(said[1].substr(3)))) << said[1];
}

// A framed server of the game's own that takes one client turns a second
// away ("Client Refused", its goodbye word and a close): the second
// connect answers -1 as soon as the close is seen, and an asynchronous one
// gets its failure event within a few steps, neither waiting out the
// 20-second connect time-out.
// On a WebSocket server the refusal comes in place of the upgrade's answer.
TEST_P(NetworkRun, AFullServersRefusalEndsTheConnectAtOnce) {
  const Kinds kinds = GetParam();
  test::PackageWriter w;
  const PackageScript prog(w);
  const int port = test::ClosedLoopbackPort();
  const std::string address = kinds.url ? "ws://127.0.0.1:" + std::to_string(port) + "/" : "127.0.0.1";
  std::string create = Zero("steps");
  create += Call("network_set_config", {Arg(0), Arg(20000)}) + Discard();
  create += Call("network_create_server", {Arg(kinds.kind), Arg(port), Arg(1)}) + prog.Store("server");
  for (const char* name : {"first", "second"}) {
    create += Call("network_create_socket", {Arg(kinds.kind)}) + prog.Store(name);
    create += prog.Say(name, Call("network_connect", {prog.Global(name), prog.Text(address), Arg(port)}));
  }
  create += Call("network_create_socket", {Arg(kinds.kind)}) + prog.Store("third");
  create += Call("network_connect_async", {prog.Global("third"), prog.Text(address), Arg(port)}) + Discard();
  // The run ends by itself well before the connect time-out would.
  std::string step = Increment("steps") + EndAtStep(prog, 300, {"steps"});
  std::string networking = AsyncValue(prog, "type") + "push.d 4\nset.d.v eq\nbf done\n";
  networking += AsyncValue(prog, "id") + prog.Global("third") + "set.v.v eq\nbf done\n";
  networking += prog.Say("third", AsyncValue(prog, "succeeded")) + prog.Say("steps", prog.Global("steps"));
  networking += Call("game_end", {}) + Discard() + "done:\n";
  const test::ProcessResult r = RunPackage(StepGame(w, create, step, networking), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 4u) << r.out << r.err;
  EXPECT_EQ(said[0], "first=0");
  EXPECT_EQ(said[1], "second=-1");
  EXPECT_EQ(said[2], "third=0");
  ASSERT_EQ(said[3].rfind("steps=", 0), 0u);
  EXPECT_LE(std::stoi(said[3].substr(6)), 30) << said[3];
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("Client Refused: "), std::string::npos) << all;
  EXPECT_EQ(all.find("timed out"), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Sockets, NetworkRun, ::testing::Values(Kinds{"tcp", 0, false}, Kinds{"websocket", 6, true}),
                         [](const ::testing::TestParamInfo<Kinds>& info) { return std::string(info.param.name); });

}  // namespace
