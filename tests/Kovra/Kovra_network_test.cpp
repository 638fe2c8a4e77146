// Written games that talk to themselves over loopback, offscreen: the
// create event makes a server and a client socket on 127.0.0.1, connects
// and sends one framed packet; the networking event says what arrived and
// ends the game on the data. Others meet a peer of the test's own.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "support/Assembler.h"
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
  create += prog.Global("server") + "push.d 0\nset.d.v lt\nbf up\n" + Call("game_end", {}) + Discard() +
            "exit.i\nup:\n";
  create += Call("network_create_socket", {Arg(0)}) + prog.Store("greeter");
  create += Call("network_connect_raw", {prog.Global("greeter"), prog.Text("127.0.0.1"), Arg(listenerPort)}) +
            Discard();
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
      while (!connection.Read(4096, 20000).empty()) {
      }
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
      const ssize_t n = ::send(ws.Handle(), frame.data() + inFrame, frame.size() - inFrame, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) continue;
      sent += static_cast<size_t>(n);
      inFrame = (inFrame + static_cast<size_t>(n)) % frame.size();
    }
    test::NetPeer stop;
    if (!stop.Connect(stopPort)) return;
    while (!stop.Read(4096, 20000).empty()) {
    }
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

INSTANTIATE_TEST_SUITE_P(Sockets, NetworkRun,
                         ::testing::Values(Kinds{"tcp", 0, false}, Kinds{"websocket", 6, true}),
                         [](const ::testing::TestParamInfo<Kinds>& info) { return std::string(info.param.name); });

}  // namespace
