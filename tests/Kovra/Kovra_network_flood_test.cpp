// Written games under a flood from a peer of the test's own on loopback: a
// WebSocket server and client, datagrams, a framed server and client, each
// sending tiny messages for as long as the game runs. The game counts what
// its networking event gets and ends itself at its own step; the peers stop
// when the game's end closes their connection (the datagram peer when the
// run is over), or after a count far past what a run reads.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/Networking/Networking_Packet.h"
#include "support/Assembler.h"
#include "support/FramedServerPeer.h"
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

constexpr int32_t kCreate = 0, kStep = 3, kOther = 7, kNetworking = 68;
constexpr int32_t kEndStep = 60;
// Far past what a run reads: a bound, never reached while the game runs.
constexpr uint32_t kSendBound = 1u << 30;
constexpr int32_t kBatch = 4096;

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}

// A framed packet carrying its number.
std::string Numbered(uint32_t n) {
  std::string packet(kPacketHeaderSize, '\0');
  WritePacketHeader(reinterpret_cast<uint8_t*>(packet.data()), 4);
  return packet + Le32(n);
}

// Sends batch after batch of what make gives for each number, until the
// game's end closes the connection.
void Stream(test::NetPeer& peer, const std::function<std::string(uint32_t)>& make) {
  std::string batch;
  for (uint32_t n = 0; n < kSendBound;) {
    batch.clear();
    for (int32_t i = 0; i < kBatch; ++i, ++n) batch += make(n);
    if (!peer.Send(batch)) return;
  }
}

std::string Async(const PackageScript& prog, const std::string& key) {
  return Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text(key)});
}

std::string Increment(const std::string& global) {
  return "push.v global." + global + "\npush.d 1\nadd.d.v\npop.v.v global." + global + "\n";
}

// What each flood's game does: `setup` opens its socket in the create
// event; every data event reads the number at the start of its buffer
// (`width` bytes) and counts one; a number other than the next (on a
// datagram socket: one not past the last) counts as bad. At its step the
// game says how many it took and how many were bad, and ends.
struct FloodGame {
  int32_t width = 4;  // 1: a byte, counting round from 255 to 0
  bool lossless = true;
};

test::Package WriteFloodGame(test::PackageWriter& w, const PackageScript& prog, const std::string& setup,
                             const FloodGame& game) {
  std::string create = "push.d 0\nconv.d.v\npop.v.v global.steps\n";
  create += "push.d 0\nconv.d.v\npop.v.v global.taken\n";
  create += "push.d 0\nconv.d.v\npop.v.v global.bad\n";
  create += "push.d 0\nconv.d.v\npop.v.v global.next\n";
  create += setup;

  std::string step =
      Increment("steps") + "push.v global.steps\npush.d " + std::to_string(kEndStep) + "\nset.d.v eq\nbf running\n";
  step += prog.Say("taken", prog.Global("taken")) + prog.Say("bad", prog.Global("bad"));
  step += Call("game_end", {}) + Discard() + "running:\n";

  std::string networking = Async(prog, "type") + "push.d 3\nset.d.v eq\nbf done\n";
  networking +=
      Call("buffer_peek", {Async(prog, "buffer"), Arg(0), Arg(game.width == 1 ? 1 : 5)}) + "pop.v.v global.got\n";
  networking += "push.v global.got\npush.v global.next\nset.v.v " + std::string(game.lossless ? "ne" : "lt") +
                "\nbf inorder\n" + Increment("bad") + "inorder:\n";
  networking += "push.v global.got\npush.d 1\nadd.d.v\npop.v.v global.next\n" + Increment("taken");
  if (game.width == 1)
    networking += "push.v global.next\npush.d 256\nset.d.v eq\nbf done\npush.d 0\nconv.d.v\npop.v.v global.next\n";
  networking += "done:\n";

  const auto program = [&](const std::string& name, const std::string& text) {
    return w.addProgram("krl_Object_flooded_" + name, test::Assembler().allowUnboundNames().assemble(text));
  };
  test::ObjectDef o;
  o.name = "flooded";
  o.events = {{kCreate, 0, program("Create_0", create)},
              {kStep, 0, program("Step_0", step)},
              {kOther, kNetworking, program("Other_68", networking)}};
  return test::OneInstanceGame(w, {o});
}

// Where the game finds its peer: the port it opens or connects to, and
// where it says that its server is up (0: it need not).
struct Ports {
  int port = 0;
  int ready = 0;
};

struct Flood {
  const char* name;
  FloodGame game;
  // The create event's socket code.
  std::function<std::string(const PackageScript&, const Ports&)> setup;
  // Opens the peer: its ports, and its work while the game runs, which
  // ends by itself once the game has (over is set when the run is).
  std::function<Ports(std::function<void()>*, const std::atomic<bool>& over)> peer;
};

class NetworkFloodRun : public test::RunnerFolderTest, public ::testing::WithParamInterface<Flood> {};

// The game keeps its steps under the flood and ends at its own: every
// message it took came in order, and it took some.
TEST_P(NetworkFloodRun, TheGameReachesItsStepAndTakesWhatCameInOrder) {
  const Flood& flood = GetParam();
  std::function<void()> work;
  std::atomic<bool> over{false};
  const Ports ports = flood.peer(&work, over);
  ASSERT_GT(ports.port, 0);
  std::thread peer(work);
  test::PackageWriter w;
  const PackageScript prog(w);
  const test::ProcessResult r =
      RunPackage(WriteFloodGame(w, prog, flood.setup(prog, ports), flood.game), {"-noerrors"});
  over = true;
  peer.join();
  EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 4000);
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 2u) << r.out.substr(0, 4000);
  ASSERT_EQ(said[0].rfind("taken=", 0), 0u) << said[0];
  EXPECT_GT(std::stoll(said[0].substr(6)), 0) << said[0];
  EXPECT_EQ(said[1], "bad=0");
}

// A WebSocket server that sends an empty message and a one-byte one, over
// and over, as fast as the connection takes them.
Ports WebSocketServer(std::function<void()>* work, const std::atomic<bool>&) {
  auto listener = std::make_shared<test::NetPeer>();
  if (!listener->Listen()) return {};
  *work = [listener] {
    test::NetPeer ws;
    if (!test::AcceptWebSocket(*listener, &ws)) return;
    Stream(ws, [](uint32_t n) { return std::string("\x82\x00\x82\x01", 4) + static_cast<char>(n & 0xFF); });
  };
  return {listener->Port()};
}

// Framed datagrams sent at a port as fast as the system takes them, until
// the run is over.
Ports DatagramSender(std::function<void()>* work, const std::atomic<bool>& over) {
  const int port = test::FreeDatagramPort();
  *work = [port, &over] {
    test::NetPeer sender;
    if (!sender.OpenDatagram()) return;
    for (uint32_t n = 0; n < kSendBound && !over; ++n) sender.SendTo(port, Numbered(n));
  };
  return {port};
}

// A framed server: greets its client, checks the reply, answers, then
// streams packets.
Ports FramedServer(std::function<void()>* work, const std::atomic<bool>&) {
  auto listener = std::make_shared<test::NetPeer>();
  if (!listener->Listen()) return {};
  *work = [listener] {
    test::NetPeer client;
    if (!test::AcceptFramedClient(*listener, &client)) return;
    Stream(client, Numbered);
  };
  return {listener->Port()};
}

// A framed client of the game's server: it connects once the game, its
// server up, connects to the peer's listener; it logs in and streams.
Ports FramedClient(std::function<void()>* work, const std::atomic<bool>&) {
  auto listener = std::make_shared<test::NetPeer>();
  if (!listener->Listen()) return {};
  const int port = test::ClosedLoopbackPort();
  *work = [listener, port] {
    test::NetPeer greeter, client;
    if (!listener->AcceptInto(&greeter, 20000) || !client.Connect(port)) return;
    if (test::ReadExactly(client, kHandshakeGreetingSize).size() != kHandshakeGreetingSize) return;
    std::string reply(kHandshakeReplySize, '\0');
    WriteHandshakeReply(reinterpret_cast<uint8_t*>(reply.data()));
    if (!client.Send(reply) || test::ReadExactly(client, kHandshakeAnswerSize).size() != kHandshakeAnswerSize) return;
    Stream(client, Numbered);
  };
  return {port, listener->Port()};
}

// A client of the game's WebSocket server: upgraded, it sends masked
// empty and one-byte messages as fast as the connection takes them.
Ports WebSocketClient(std::function<void()>* work, const std::atomic<bool>&) {
  auto listener = std::make_shared<test::NetPeer>();
  if (!listener->Listen()) return {};
  const int port = test::ClosedLoopbackPort();
  *work = [listener, port] {
    test::NetPeer greeter, client;
    if (!listener->AcceptInto(&greeter, 20000) || !client.Connect(port)) return;
    if (!client.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"))
      return;
    std::string answer;
    while (answer.find("\r\n\r\n") == std::string::npos) {
      const std::string part = client.Read(4096, 20000);
      if (part.empty()) return;
      answer += part;
    }
    // A zero mask key leaves the payload as it is.
    Stream(client, [](uint32_t n) {
      return std::string("\x82\x80\0\0\0\0\x82\x81\0\0\0\0", 12) + static_cast<char>(n & 0xFF);
    });
  };
  return {port, listener->Port()};
}

std::string ServerSetup(const PackageScript& prog, const Ports& ports, const char* create, int kind) {
  std::string code = Call(create, {Arg(kind), Arg(ports.port), Arg(4)}) + prog.Store("server");
  code += Call("network_create_socket", {Arg(0)}) + prog.Store("greeter");
  return code + Call("network_connect_raw", {prog.Global("greeter"), prog.Text("127.0.0.1"), Arg(ports.ready)}) +
         Discard();
}

std::string WebSocketSetup(const PackageScript& prog, const Ports& ports) {
  const std::string url = "ws://127.0.0.1:" + std::to_string(ports.port) + "/";
  return Call("network_create_socket", {Arg(6)}) + prog.Store("socket") +
         Call("network_connect_raw", {prog.Global("socket"), prog.Text(url), Arg(ports.port)}) + Discard();
}

std::string DatagramSocketSetup(const PackageScript& prog, const Ports& ports) {
  return Call("network_create_socket_ext", {Arg(1), Arg(ports.port)}) + prog.Store("socket");
}

std::string DatagramServerSetup(const PackageScript& prog, const Ports& ports) {
  return Call("network_create_server", {Arg(1), Arg(ports.port), Arg(4)}) + prog.Store("server");
}

std::string FramedClientSetup(const PackageScript& prog, const Ports& ports) {
  return Call("network_create_socket", {Arg(0)}) + prog.Store("socket") +
         Call("network_connect", {prog.Global("socket"), prog.Text("127.0.0.1"), Arg(ports.port)}) + Discard();
}

std::string FramedServerSetup(const PackageScript& prog, const Ports& ports) {
  return ServerSetup(prog, ports, "network_create_server", 0);
}

std::string WebSocketServerSetup(const PackageScript& prog, const Ports& ports) {
  return ServerSetup(prog, ports, "network_create_server_raw", 6);
}

INSTANTIATE_TEST_SUITE_P(
    Floods, NetworkFloodRun,
    ::testing::Values(Flood{"WebSocketServerOfEmptyAndOneByteMessages", {1, true}, WebSocketSetup, WebSocketServer},
                      Flood{"DatagramsAtASocket", {4, false}, DatagramSocketSetup, DatagramSender},
                      Flood{"DatagramsAtAServer", {4, false}, DatagramServerSetup, DatagramSender},
                      Flood{"FramedServerToTheGamesClient", {4, true}, FramedClientSetup, FramedServer},
                      Flood{"FramedClientOfTheGamesServer", {4, true}, FramedServerSetup, FramedClient},
                      Flood{"WebSocketClientOfTheGamesServer", {1, true}, WebSocketServerSetup, WebSocketClient}),
    [](const ::testing::TestParamInfo<Flood>& info) { return std::string(info.param.name); });

}  // namespace
