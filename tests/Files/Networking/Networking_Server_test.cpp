// Servers and sockets over the loopback interface, driven by the network
// update as the frame drives it, with the events read from the async queue.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Files/Networking/Networking_Events.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Rely.h"
#include "Files/Networking/Networking_Server.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Platform/MemoryManager.h"
#include "support/AsyncEventFixture.h"
#include "support/DebugRequest.h"
#include "support/FakeClock.h"
#include "support/LoopbackSettle.h"
#include "support/NetPeer.h"
#include "support/NetworkEventRecorder.h"

namespace {

using nettest::EventBuffers;
using nettest::RecordWithBuffer;

using test::LocalPort;

// Lets a test compare the exact set of field names, so a field too many fails just as a missing
// one does.
std::set<std::string> Keys(const asynctest::Event& e) {
  std::set<std::string> keys;
  for (const auto& [key, field] : e.fields) keys.insert(key);
  return keys;
}

// The servers listen on IPv6 sockets that also take IPv4, where an IPv4 peer shows up in this
// mapped form. Datagram events give the plain dotted form instead.
const std::string kMappedLoopback = "::ffff:127.0.0.1";

// Each test drives the real path: Network_Update moves the bytes and queues events, and Pump hands
// them to the dispatcher, which fills events and EventBuffers. Nothing arrives between those
// calls, so a test that waits has to keep running frames.
class NetworkServerTest : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    asynctest::AsyncEventTest::SetUp();
    // Set after the base set-up, so this dispatcher is the one in force whatever the base
    // installs. It keeps each event's buffer text at the same index as the event.
    SetAsyncEventDispatcher(&RecordWithBuffer);
    EventBuffers().clear();
    Network_ClearSocketTable();
    // Network timeouts follow the frame loop's clock, which the fake clock drives, so they pass
    // only when a test advances it.
    g_NetworkClock = [] { return GetFrameLoopClock().now(); };
  }
  void TearDown() override {
    // The sockets go while the fixture's event recording still stands; the global clock and
    // connect mode are restored before the base takes itself down.
    Network_FreeAllSockets();
    g_NetworkClock = &Timing_GetTime;
    g_NetworkAsyncConnect = false;
    asynctest::AsyncEventTest::TearDown();
  }

  // A server entry as the server builtins make one, on a port the system picks.
  int32_t OpenServer(int32_t type, bool raw, int32_t maxClients = 1014) {
    const int32_t id = AllocSocketSlot();
    auto* server = new qvServer(raw);
    g_SocketTable[id].server = server;
    EXPECT_EQ(server->Open(type, 0, maxClients, false), 0);
    // Open does not know the table slot, so the ids are filled in here: events name the server by
    // them. The listener asked for port 0, so the port the system chose is read back and stored
    // for PortOf and for the connect event.
    server->id = id;
    server->listener->id = id;
    server->listener->port = LocalPort(server->listener->handle);
    return id;
  }
  static qvServer* Server(int32_t id) { return g_SocketTable[id].server; }
  static int32_t PortOf(int32_t serverId) { return Server(serverId)->listener->port; }

  // Runs frames until the condition holds; false when it never did.
  bool Until(const std::function<bool()>& done) {
    // Bounded at 4000 rounds of about 5 ms, some 20 seconds, so a lost event fails the test
    // instead of hanging it. The condition is tested after the update and the pump, and therefore
    // sees what this very frame delivered.
    for (int i = 0; i < 4000; ++i) {
      Network_Update();
      Pump();
      if (done()) return true;
      poll(nullptr, 0, 5);
    }
    return false;
  }
  // Counts all events since the last clear and accepts more than asked for; a test that needs an
  // exact number checks the size afterwards.
  bool UntilEvents(size_t count) {
    return Until([&] { return events.size() >= count; });
  }
  // The id of the entry a server admitted last.
  static int32_t LastClient(int32_t serverId) {
    // Keeps the highest slot the server owns. Since the table hands out the lowest free slot, that
    // is the latest admission as long as no lower slot was freed in between. With no client it
    // gives -1.
    int32_t found = -1;
    for (int32_t i = 0; i < kSocketSlotCount; ++i)
      if (g_SocketTable[i].owner == Server(serverId)) found = i;
    return found;
  }

  test::FakeClock clock;
};

// Follows one client through its three events: type 1 on accept, 3 for data and 2 on close. The
// accept and close events carry the server in "id" and the client in "socket", while the data
// event carries the client in "id" and the server in "server".
TEST_F(NetworkServerTest, ARawServerReportsItsClientFromAcceptToClose) {
  const int32_t serverId = OpenServer(eSocketType_tcp, true);
  test::NetPeer peer;
  ASSERT_TRUE(peer.Connect(PortOf(serverId)));
  ASSERT_TRUE(UntilEvents(1));
  const int32_t clientId = LastClient(serverId);
  // A copy and not a reference, because later events grow the vector and this one is still
  // compared with the close event.
  const asynctest::Event connected = events[0];
  EXPECT_EQ(connected.subtype, 68);
  EXPECT_EQ(Keys(connected), (std::set<std::string>{"type", "id", "socket", "port", "other_port", "ip"}));
  EXPECT_EQ(connected.Number("type"), 1);
  EXPECT_EQ(connected.Number("id"), serverId);
  EXPECT_EQ(connected.Number("socket"), clientId);
  EXPECT_EQ(connected.Number("port"), PortOf(serverId));
  EXPECT_EQ(connected.Number("other_port"), LocalPort(peer.Handle()));
  EXPECT_EQ(connected.Text("ip"), kMappedLoopback);
  test::SettleLoopback();
  EXPECT_FALSE(peer.WaitReadable(0));  // no greeting
  // A raw client has no handshake to finish, so it is in state 2 straight from the accept.
  EXPECT_EQ(g_SocketTable[clientId].socket->state, 2);

  ASSERT_TRUE(peer.Send("hello"));
  ASSERT_TRUE(UntilEvents(2));
  const asynctest::Event data = events[1];
  EXPECT_EQ(Keys(data), (std::set<std::string>{"type", "id", "size", "server", "buffer", "ip", "port"}));
  EXPECT_EQ(data.Number("type"), 3);
  EXPECT_EQ(data.Number("id"), clientId);
  EXPECT_EQ(data.Number("server"), serverId);
  EXPECT_EQ(data.Number("size"), 5);
  EXPECT_EQ(EventBuffers()[1], "hello");
  EXPECT_EQ(data.Text("ip"), kMappedLoopback);
  // For a stream client of a server this is the server's port. A datagram event gives the sender's
  // port instead.
  EXPECT_EQ(data.Number("port"), PortOf(serverId));

  peer.Close();
  ASSERT_TRUE(UntilEvents(3));
  const asynctest::Event gone = events[2];
  EXPECT_EQ(gone.Number("type"), 2);
  EXPECT_EQ(gone.Number("id"), serverId);
  EXPECT_EQ(gone.Number("socket"), clientId);
  EXPECT_EQ(gone.Number("other_port"), connected.Number("other_port"));
  EXPECT_FALSE(g_SocketTable[clientId].inUse);
  EXPECT_EQ(Server(serverId)->clientCount, 0);
  EXPECT_EQ(console.All(), "Client(" + std::to_string(clientId) + ") Connected: " + kMappedLoopback + "\n" +
                               "Client(" + std::to_string(clientId) + ") Disconnected: " + kMappedLoopback + "\n");
}

TEST_F(NetworkServerTest, AClientOverTheLimitIsToldGoodbyeAndTheFirstIsKept) {
  // Both kinds are tried because the refusal is the same plain text for each: a framed client gets
  // no packet header around it and no greeting before it.
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "framed");
    const int32_t serverId = OpenServer(eSocketType_tcp, raw, 1);
    test::NetPeer first;
    ASSERT_TRUE(first.Connect(PortOf(serverId)));
    ASSERT_TRUE(Until([&] { return Server(serverId)->clientCount == 1; }));
    const int32_t firstId = LastClient(serverId);
    if (!raw) {
      EXPECT_EQ(first.Read(64), std::string(kHandshakeGreeting, kHandshakeGreetingSize));
    }
    console.Clear();
    test::NetPeer second;
    ASSERT_TRUE(second.Connect(PortOf(serverId)));
    std::string said;
    // The refusal is written by the network update, so frames have to run before anything can be
    // read.
    ASSERT_TRUE(Until([&] { return second.WaitReadable(0); }));
    said = second.Read(64);
    EXPECT_EQ(said, "KV:BYE");
    EXPECT_EQ(second.Read(64), "");  // then closed
    EXPECT_EQ(console.All(), "Client Refused: " + kMappedLoopback + "\n");
    EXPECT_EQ(Server(serverId)->clientCount, 1);
    EXPECT_EQ(LastClient(serverId), firstId);
    // The listener and the first client; the refused one was not left in the polled set.
    EXPECT_EQ(Server(serverId)->set->count, 2);
    test::SettleLoopback();
    EXPECT_FALSE(first.WaitReadable(0));
    // Freeing the server with its client may queue events, so they are pumped and thrown away
    // before the second round counts its own.
    FreeSocket(serverId);
    Pump();
    events.clear();
    console.Clear();
  }
}

// A framed client is announced only once it has answered the greeting. This one leaves in state 1,
// so the scripts hear neither of its coming nor of its going, and only the console line tells of
// it.
TEST_F(NetworkServerTest, AFramedClientGoneBeforeItsAnswerIsNoEvent) {
  const int32_t serverId = OpenServer(eSocketType_tcp, false);
  test::NetPeer peer;
  ASSERT_TRUE(peer.Connect(PortOf(serverId)));
  ASSERT_TRUE(Until([&] { return Server(serverId)->clientCount == 1; }));
  const int32_t clientId = LastClient(serverId);
  EXPECT_EQ(g_SocketTable[clientId].socket->state, 1);
  EXPECT_EQ(peer.Read(64), std::string(kHandshakeGreeting, kHandshakeGreetingSize));
  peer.Close();
  ASSERT_TRUE(Until([&] { return !g_SocketTable[clientId].inUse; }));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Server(serverId)->clientCount, 0);
  EXPECT_TRUE(console.Contains("Client(" + std::to_string(clientId) + ") Disconnected: "));
}

// The client sits in state 4 and is sent nothing until its upgrade request comes. Unlike a framed
// client that leaves early, its close is reported even though no connect event came before it.
TEST_F(NetworkServerTest, AWebSocketClientWaitsForItsUpgradeAndItsCloseIsReported) {
  const int32_t serverId = OpenServer(eSocketType_ws, false);
  test::NetPeer peer;
  ASSERT_TRUE(peer.Connect(PortOf(serverId)));
  ASSERT_TRUE(Until([&] { return Server(serverId)->clientCount == 1; }));
  const int32_t clientId = LastClient(serverId);
  EXPECT_EQ(g_SocketTable[clientId].socket->state, 4);
  test::SettleLoopback();
  EXPECT_FALSE(peer.WaitReadable(0));
  EXPECT_TRUE(events.empty());
  peer.Close();
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(events[0].Number("type"), 2);
  EXPECT_EQ(events[0].Number("socket"), clientId);
}

TEST_F(NetworkServerTest, TheListenerAnd63ClientsArePolledAndLaterOnesOnlyCounted) {
  const int32_t serverId = OpenServer(eSocketType_tcp, true);
  // Three more than fit: the polled set takes 64 entries, one of them the listener, which leaves
  // 63 for clients.
  constexpr int kPeers = 66;
  std::vector<std::unique_ptr<test::NetPeer>> peers;
  // One at a time, so the listener's short backlog never holds a connect up.
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<test::NetPeer>());
    ASSERT_TRUE(peers.back()->Connect(PortOf(serverId)));
    ASSERT_TRUE(Until([&] { return Server(serverId)->clientCount == i + 1; }));
  }
  // The clients in admission order: the table gives the lowest ids first.
  std::vector<int32_t> admitted;
  for (int32_t i = 0; i < kSocketSlotCount; ++i)
    if (g_SocketTable[i].owner == Server(serverId)) admitted.push_back(i);
  ASSERT_EQ(admitted.size(), static_cast<size_t>(kPeers));
  events.clear();
  EventBuffers().clear();
  for (auto& p : peers) ASSERT_TRUE(p->Send("x"));
  ASSERT_TRUE(UntilEvents(63));
  // Gives the last three clients twenty more chances to be read, so that the exact count below
  // proves they are left out and not just late.
  for (int i = 0; i < 20; ++i) Network_Update();
  Pump();
  EXPECT_EQ(events.size(), 63u);
  std::set<int32_t> read;
  for (const auto& e : events) read.insert(static_cast<int32_t>(e.Number("id")));
  // The ones read are the first 63 admitted. The other three count as clients, but their bytes
  // stay unread.
  EXPECT_EQ(read, std::set<int32_t>(admitted.begin(), admitted.begin() + 63));
}

// A datagram server has no client entries: it reads on its listener, names each sender in the
// event and has to enlarge its buffer when a datagram does not fit.
TEST_F(NetworkServerTest, ADatagramServerNamesItsSendersAndGrowsForALargeDatagram) {
  const int32_t serverId = OpenServer(eSocketType_udp, false);
  qvServer* server = Server(serverId);
  const int serverPort = PortOf(serverId);  // the listener's port becomes its last sender's
  EXPECT_NE(server->listener->replyBuffer, nullptr);
  // A small buffer, so the next datagram is larger than it.
  QV_FREE(server->recvBuffer);
  // Allocated the way the old buffer was freed, since the server goes on to own this one and
  // replaces it when it grows.
  server->recvBuffer = static_cast<uint8_t*>(QV_ALLOC(1024));
  server->recvBufferSize = 1024;
  test::NetPeer peer;
  ASSERT_TRUE(peer.OpenDatagram());
  std::string large(5000, '\0');
  // A changing pattern, so that a cut, repeated or shifted piece would not compare equal the way a
  // run of one character might.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(peer.SendTo(serverPort, large));
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(EventBuffers()[0], large);
  EXPECT_GE(server->recvBufferSize, 5000);
  const asynctest::Event e = events[0];
  EXPECT_EQ(Keys(e), (std::set<std::string>{"type", "id", "size", "buffer", "ip", "port"}));
  EXPECT_EQ(e.Number("id"), serverId);
  EXPECT_EQ(e.Number("size"), 5000);
  EXPECT_EQ(e.Text("ip"), "127.0.0.1");  // the mapped sender, dotted
  EXPECT_EQ(e.Number("port"), peer.Port());
  // The sender's port is also kept on the listener, so it changes with each datagram from somebody
  // else.
  EXPECT_EQ(server->listener->otherPort, peer.Port());

  // An IPv6 sender keeps its own text.
  const int v6 = socket(AF_INET6, SOCK_DGRAM, 0);
  ASSERT_GE(v6, 0);
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_addr = in6addr_loopback;
  to.sin6_port = htons(static_cast<uint16_t>(serverPort));
  ASSERT_EQ(sendto(v6, "six", 3, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 3);
  ASSERT_TRUE(UntilEvents(2));
  EXPECT_EQ(events[1].Text("ip"), "::1");
  EXPECT_EQ(events[1].Number("port"), LocalPort(v6));
  EXPECT_EQ(EventBuffers()[1], "six");
  close(v6);
}

TEST_F(NetworkServerTest, EachDatagramOfASocketIsAnEventWithItsOwnBuffer) {
  const int32_t id = Network_NewSocketEntry(eSocketType_udp);
  qvSocket* s = g_SocketTable[id].socket;
  ASSERT_EQ(s->CreateSocket(), 0);
  ASSERT_EQ(s->Bind(host::net::Address{}), 0);
  test::NetPeer peer;
  ASSERT_TRUE(peer.OpenDatagram());
  // Both are sent before any frame runs, so they can be waiting together; each must still become
  // an event of its own and not be joined as stream bytes would be.
  ASSERT_TRUE(peer.SendTo(LocalPort(s->handle), "first"));
  ASSERT_TRUE(peer.SendTo(LocalPort(s->handle), "second!"));
  ASSERT_TRUE(UntilEvents(2));
  // UntilEvents is content with two or more, so the exact number is checked here.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(EventBuffers(), (std::vector<std::string>{"first", "second!"}));
  for (const auto& e : events) {
    EXPECT_EQ(Keys(e), (std::set<std::string>{"type", "id", "size", "buffer", "ip", "port"}));
    EXPECT_EQ(e.Number("id"), id);
    EXPECT_EQ(e.Text("ip"), "127.0.0.1");
    EXPECT_EQ(e.Number("port"), peer.Port());
  }
  EXPECT_EQ(events[0].Number("size"), 5);
  EXPECT_EQ(events[1].Number("size"), 7);
}

TEST_F(NetworkServerTest, ADatagramLargerThanTheBufferArrivesWhole) {
  const int32_t id = Network_NewSocketEntry(eSocketType_udp);
  qvSocket* s = g_SocketTable[id].socket;
  s->AllocReceiveBuffer(1024);
  ASSERT_EQ(s->CreateSocket(), 0);
  ASSERT_EQ(s->Bind(host::net::Address{}), 0);
  test::NetPeer peer;
  ASSERT_TRUE(peer.OpenDatagram());
  std::string large(50000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 + 1);
  ASSERT_TRUE(peer.SendTo(LocalPort(s->handle), large));
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(EventBuffers()[0], large);
  // One step gives 1024 + 32768 = 33792, still under 50000, and the second gives 66560, which is
  // enough. The larger buffer is kept after the read.
  EXPECT_EQ(s->recvBufferSize, 1024 + 2 * 32768);  // in datagram-sized steps
}

TEST_F(NetworkServerTest, AWebSocketMessageNamesItsTypeAndItsServer) {
  const int32_t serverId = OpenServer(eSocketType_ws, false);
  const int32_t clientId = AllocSocketSlot();
  // The client is put together by hand without a connection, because PostDataEvent needs only its
  // fields. The owner is set here and on the table entry, and it is what puts the "server" field
  // into the event.
  auto* client = new qvSocket(kNoHandle, eSocketType_ws, true);
  client->id = clientId;
  client->owner = Server(serverId);
  snprintf(client->ip, sizeof client->ip, "%s", "::1");
  client->port = 77;
  g_SocketTable[clientId].socket = client;
  g_SocketTable[clientId].owner = Server(serverId);
  const uint8_t text[] = {'h', 'i'};
  // The message type goes in by pointer and null stands for none: the third event then has no
  // "message_type" field at all, rather than one with a zero.
  for (int32_t type : {2, 1}) qvSocket::PostDataEvent(client, 2, text, &type);
  qvSocket::PostDataEvent(client, 2, text, nullptr);
  Pump();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(Keys(events[0]),
            (std::set<std::string>{"type", "id", "size", "server", "buffer", "ip", "port", "message_type"}));
  EXPECT_EQ(events[0].Number("message_type"), 2);
  EXPECT_EQ(events[1].Number("message_type"), 1);
  EXPECT_FALSE(events[2].Has("message_type"));
  EXPECT_EQ(events[0].Number("server"), serverId);
  EXPECT_EQ(events[0].Number("id"), clientId);
  EXPECT_EQ(events[0].Text("ip"), "::1");
  EXPECT_EQ(events[0].Number("port"), 77);
  EXPECT_EQ(EventBuffers(), (std::vector<std::string>{"hi", "hi", "hi"}));
}

// Uses a datagram socket so that bytes can arrive without a connection; the flag alone is what
// holds them back.
TEST_F(NetworkServerTest, ASocketStillConnectingIsNotRead) {
  const int32_t id = Network_NewSocketEntry(eSocketType_udp);
  qvSocket* s = g_SocketTable[id].socket;
  ASSERT_EQ(s->CreateSocket(), 0);
  ASSERT_EQ(s->Bind(host::net::Address{}), 0);
  s->wsConnecting = true;
  test::NetPeer peer;
  ASSERT_TRUE(peer.OpenDatagram());
  ASSERT_TRUE(peer.SendTo(LocalPort(s->handle), "waiting"));
  // Makes sure the datagram is there before the frame runs. Otherwise an empty event list could
  // just mean that it was still on its way.
  ASSERT_EQ(host::net::WaitReadable(s->handle, 5000), 1);
  Network_Update();
  Pump();
  EXPECT_TRUE(events.empty());
  EXPECT_GT(s->BytesAvailable(), 0u);
  // Nothing is sent again: the event that follows comes from the datagram that waited in the
  // socket.
  s->wsConnecting = false;
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(EventBuffers()[0], "waiting");
}

TEST_F(NetworkServerTest, AStreamSocketHandsOnWhatItReads) {
  test::NetPeer listener;
  ASSERT_TRUE(listener.Listen());
  const int32_t id = Network_NewSocketEntry(eSocketType_tcp);
  qvSocket* s = g_SocketTable[id].socket;
  // Raw, so that the plain bytes from the peer are handed on as they come and not looked at for a
  // packet header.
  s->raw = true;
  ASSERT_EQ(s->Connect("127.0.0.1", listener.Port()), 0);
  test::NetPeer accepted;
  ASSERT_TRUE(listener.AcceptInto(&accepted));
  ASSERT_TRUE(accepted.Send("stream bytes"));
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(EventBuffers()[0], "stream bytes");
  EXPECT_EQ(Keys(events[0]), (std::set<std::string>{"type", "id", "size", "buffer", "ip", "port"}));
  EXPECT_EQ(events[0].Number("id"), id);
  // A connected client socket reports the remote port it connected to.
  EXPECT_EQ(events[0].Number("port"), listener.Port());
}

TEST_F(NetworkServerTest, AnAsynchronousConnectEndsInAnEventEitherWay) {
  struct Case {
    bool listening;
    double succeeded;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.listening);
    test::NetPeer listener;
    int port = 0;
    if (c.listening) {
      ASSERT_TRUE(listener.Listen());
      port = listener.Port();
    } else {
      // A loopback port with no listener, so the connect is refused quickly and does not wait for
      // a timeout.
      port = test::ClosedLoopbackPort();
    }
    const int32_t id = Network_NewSocketEntry(eSocketType_tcp);
    qvSocket* s = g_SocketTable[id].socket;
    g_NetworkAsyncConnect = true;
    // The result is 0 in both cases, since it only says that the attempt was started. The outcome
    // arrives later in the type 4 event.
    ASSERT_EQ(s->Connect("127.0.0.1", port), 0);
    EXPECT_TRUE(s->connecting);
    ASSERT_TRUE(UntilEvents(1));
    const asynctest::Event e = events[0];
    EXPECT_EQ(Keys(e), (std::set<std::string>{"type", "socket", "id", "succeeded", "ip", "port"}));
    EXPECT_EQ(e.Number("type"), 4);
    EXPECT_EQ(e.Number("socket"), id);
    EXPECT_EQ(e.Number("id"), id);
    EXPECT_EQ(e.Number("succeeded"), c.succeeded);
    // Here the address text carries brackets and the port as well, unlike the bare address in the
    // other events.
    EXPECT_EQ(e.Text("ip"), "[" + kMappedLoopback + "]:" + std::to_string(port));
    EXPECT_EQ(e.Number("port"), port);
    EXPECT_FALSE(s->connecting);
    if (!c.listening) {
      // A failed connect closes its handle but keeps the table entry, which is why the entry is
      // freed below in both cases. The printed 10061 is the Windows socket code for a refused
      // connection.
      EXPECT_EQ(s->handle, kNoHandle);
      EXPECT_EQ(console.All(), "Socket(" + std::to_string(id) + "): Connection failed (10061)\n");
    }
    FreeSocket(id);
    events.clear();
    console.Clear();
  }
}

TEST_F(NetworkServerTest, AConnectThatNeverFinishesTimesOut) {
  // A socket without a handle polls as pending for ever.
  const int32_t id = Network_NewSocketEntry(eSocketType_tcp);
  qvSocket* s = g_SocketTable[id].socket;
  // The connecting state is set by hand, with the start time that the timeout is measured from.
  s->connecting = true;
  s->connectStart = clock.Now();
  const int64_t start = clock.Now();
  // The limit is 50000 ms, or 50,000,000 on this microsecond clock. The comparison is strict, so
  // reaching it exactly is not a timeout and one microsecond more is.
  clock.Advance(int64_t{50000} * 1000);  // exactly the limit: still waiting
  Network_Update();
  Pump();
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(s->connecting);
  clock.Advance(1);
  Network_Update();
  Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("type"), 4);
  EXPECT_EQ(events[0].Number("succeeded"), 0);
  EXPECT_FALSE(s->connecting);
  EXPECT_EQ(console.All(), "Socket(" + std::to_string(id) + "): Socket connection timed out (start=" +
                               std::to_string(start) + ", now=" + std::to_string(clock.Now()) + ")\n");
}

TEST_F(NetworkServerTest, TheTableGivesOutEveryIdOnceThenRefuses) {
  // Ids come out in rising order from 0. These entries are never given a system socket here, so
  // the table is what runs out.
  for (int32_t i = 0; i < kSocketSlotCount; ++i) ASSERT_EQ(Network_NewSocketEntry(eSocketType_reserved3), i);
  EXPECT_EQ(Network_NewSocketEntry(eSocketType_reserved3), -1);
  EXPECT_EQ(call.errors, (std::vector<std::string>{"Cannot allocate any more sockets"}));
  // The only free slot in a full table, so the next entry has to get exactly this id.
  FreeSocket(5);
  EXPECT_EQ(Network_NewSocketEntry(eSocketType_reserved3), 5);
  EXPECT_EQ(g_SocketTable[5].socket->recvBufferSize, 65536);
  EXPECT_EQ(g_SocketTable[5].socket->maxMessageSize, kSocketMessageLimit);
}

// -- Whole paths: this runner's sockets and servers (or a raw peer) talking
// over loopback, everything moved by the frame's network update.

std::string Le32Text(uint32_t v) {
  std::string s(4, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}

// A framed message is three little-endian words, the magic, the header's size and the payload's
// size, followed by the payload. The second word does not include the payload.
std::string FramedText(const std::string& payload) {
  return Le32Text(kPacketMagic) + Le32Text(kPacketHeaderSize) + Le32Text(static_cast<uint32_t>(payload.size())) +
         payload;
}

// One client frame (payloads under 126 bytes), masked as a browser masks.
std::string MaskedFrame(uint8_t first, const std::string& payload) {
  // The key travels in the frame, so any four bytes would serve.
  const uint8_t key[4] = {0x37, 0xFA, 0x21, 0x3D};
  // The top bit of the second byte says that the frame is masked and the low seven bits hold the
  // length. Lengths of 126 and 127 mark longer length fields in the WebSocket format, which is why
  // payloads must stay shorter.
  std::string frame{static_cast<char>(first), static_cast<char>(0x80 | payload.size())};
  frame.append(reinterpret_cast<const char*>(key), 4);
  for (size_t i = 0; i < payload.size(); ++i) frame += static_cast<char>(payload[i] ^ key[i % 4]);
  return frame;
}

// Adds the state of the reliable layer, which is global like the socket table: with the counter
// back at 1, a test can expect its first datagram to be number 1.
class NetworkPathTest : public NetworkServerTest {
 protected:
  void SetUp() override {
    NetworkServerTest::SetUp();
    g_relyNextSequence = 1;
    RelyPending_Clear();
    g_relyPeers.clear();
  }
  void TearDown() override {
    g_NetworkDebug = false;
    RelyPending_Clear();
    g_relyPeers.clear();
    NetworkServerTest::TearDown();
  }
  static qvSocket* SocketOf(int32_t id) { return g_SocketTable[id].socket; }
  // Waits (bounded) until the socket has at least that many bytes waiting.
  static bool UntilWaiting(qvSocket* s, uint32_t bytes) {
    // Runs no network update, so the bytes pile up in the socket and a following single update
    // meets them all at once.
    for (int i = 0; i < 4000 && s->BytesAvailable() < bytes; ++i) poll(nullptr, 0, 5);
    return s->BytesAvailable() >= bytes;
  }
  // Reads from the peer, running frames meanwhile, until it has that many bytes.
  std::string ReadWhileUpdating(test::NetPeer* peer, size_t bytes) {
    // The peer is read inside the condition, so frames and reads take turns; an answer that needs
    // several frames would not come otherwise. The text may be longer than asked for, or shorter
    // after a timeout, so callers compare the whole of it.
    std::string got;
    Until([&] {
      if (peer->WaitReadable(0)) got += peer->Read();
      return got.size() >= bytes;
    });
    return got;
  }
  std::vector<asynctest::Event> EventsOfType(double type) const {
    std::vector<asynctest::Event> found;
    for (const auto& e : events)
      if (e.Number("type") == type) found.push_back(e);
    return found;
  }
  static int32_t UdpSocket() {
    const int32_t id = Network_NewSocketEntry(eSocketType_udp);
    EXPECT_EQ(SocketOf(id)->CreateSocket(), 0);
    EXPECT_EQ(SocketOf(id)->Bind(host::net::Address{}), 0);
    // Turns the socket's incoming datagrams over to the reliable layer, which strips the header
    // and drops duplicates before an event is posted.
    SocketOf(id)->reliableUdp = true;
    return id;
  }
};

TEST_F(NetworkPathTest, AFramedClientAndServerShakeHandsThenCutEachMessageOfARead) {
  const int32_t serverId = OpenServer(eSocketType_tcp, false);
  const int32_t clientId = Network_NewSocketEntry(eSocketType_tcp);
  qvSocket* client = SocketOf(clientId);
  client->handshakeEnabled = client->wantHandshake = true;
  g_NetworkAsyncConnect = true;
  ASSERT_EQ(client->Connect("127.0.0.1", PortOf(serverId)), 0);
  // One event tells of the client's connect and the other of the server's accept. They come from
  // the two ends, so they are looked up by type and not by position.
  ASSERT_TRUE(UntilEvents(2));
  const std::string id = std::to_string(clientId);
  EXPECT_TRUE(console.Contains("Starting KVR handshake for socket(" + id + ") at t="));
  EXPECT_TRUE(console.Contains("Socket(" + id + "): Handshake step 1 completed.\n"));
  EXPECT_TRUE(console.Contains("Socket(" + id + "): Handshake completed.\n"));
  ASSERT_EQ(EventsOfType(4).size(), 1u);
  EXPECT_EQ(EventsOfType(4)[0].Number("succeeded"), 1);
  EXPECT_EQ(EventsOfType(4)[0].Number("id"), clientId);
  ASSERT_EQ(EventsOfType(1).size(), 1u);
  const int32_t acceptedId = LastClient(serverId);
  EXPECT_EQ(EventsOfType(1)[0].Number("socket"), acceptedId);
  EXPECT_EQ(SocketOf(acceptedId)->state, 2);
  EXPECT_FALSE(client->handshaking);

  struct Case {
    const char* name;
    int32_t from, to;
    bool fromServer;
  };
  for (const Case& c :
       {Case{"to the server", clientId, acceptedId, false}, Case{"to the client", acceptedId, clientId, true}}) {
    SCOPED_TRACE(c.name);
    events.clear();
    EventBuffers().clear();
    for (const std::string payload : {"first", "second!"})
      ASSERT_GT(qvSocket::SendPacket(SocketOf(c.from), reinterpret_cast<const uint8_t*>(payload.data()),
                                     static_cast<int32_t>(payload.size())),
                0);
    // Waits for both packets in full: two headers plus 5 + 7 payload bytes. Running frames while
    // waiting could deliver them in two reads and miss the case tested here.
    ASSERT_TRUE(UntilWaiting(SocketOf(c.to), 2 * kPacketHeaderSize + 12));
    Network_Update();  // both arrive in this one read
    Pump();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(EventBuffers(), (std::vector<std::string>{"first", "second!"}));
    for (const auto& e : events) {
      EXPECT_EQ(e.Number("type"), 3);
      EXPECT_EQ(e.Number("id"), c.to);
      // The field is there only when the receiving socket belongs to a server, that is, in the
      // direction to the server.
      EXPECT_EQ(e.Has("server"), !c.fromServer);
    }
    EXPECT_EQ(events[0].Number("size"), 5);
    EXPECT_EQ(events[1].Number("size"), 7);
  }
}

TEST_F(NetworkPathTest, AWebSocketClientUpgradesAndAFragmentedTextMessageArrivesOnce) {
  const std::string request =
      "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  const std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n";
  // A raw server reports the client as soon as the upgrade is done. A framed one first runs the
  // greeting, reply and answer of the plain TCP handshake inside WebSocket frames.
  for (bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "framed");
    events.clear();
    EventBuffers().clear();
    const int32_t serverId = OpenServer(eSocketType_ws, raw);
    test::NetPeer peer;
    ASSERT_TRUE(peer.Connect(PortOf(serverId)));
    ASSERT_TRUE(Until([&] { return LastClient(serverId) >= 0; }));
    const int32_t clientId = LastClient(serverId);
    EXPECT_EQ(SocketOf(clientId)->state, 4);
    ASSERT_TRUE(peer.Send(request));
    if (raw) {
      EXPECT_EQ(ReadWhileUpdating(&peer, answer.size()), answer);
    } else {
      // The answer, then the greeting as one binary frame.
      const std::string greeting(kHandshakeGreeting, kHandshakeGreetingSize);
      // 0x82 marks a final binary frame. The length byte has no mask bit, because a WebSocket
      // server sends its frames unmasked.
      const std::string greetingFrame = std::string("\x82", 1) + static_cast<char>(greeting.size()) + greeting;
      EXPECT_EQ(ReadWhileUpdating(&peer, answer.size() + greetingFrame.size()), answer + greetingFrame);
      // The upgrade alone does not make a framed client known; the connect event waits for its
      // reply.
      EXPECT_TRUE(events.empty());
      std::string reply = Le32Text(kHandshakeClientWord1) + Le32Text(kHandshakeClientWord2) +
                          Le32Text(kHandshakeReplySize) + Le32Text(0);
      ASSERT_TRUE(peer.Send(MaskedFrame(0x82, reply)));
      const std::string loginAnswer =
          Le32Text(kHandshakeServerWord1) + Le32Text(kHandshakeServerWord2) + Le32Text(kHandshakeAnswerSize);
      // 14 bytes: two of frame header, then an answer of three words, 12 bytes (0x0c).
      EXPECT_EQ(ReadWhileUpdating(&peer, 14), std::string("\x82\x0c", 2) + loginAnswer);
    }
    ASSERT_TRUE(UntilEvents(1));
    EXPECT_EQ(events[0].Number("type"), 1);
    EXPECT_EQ(events[0].Number("socket"), clientId);
    EXPECT_EQ(SocketOf(clientId)->state, 2);
    EXPECT_TRUE(console.Contains("Socket(" + std::to_string(clientId) +
                                 "): WebSocket handshake completed, switching to WS protocol.\n"));

    // Text, continuation, final continuation: a framed message's header is
    // split across the fragments too.
    const std::string message = raw ? std::string("hello, whole world") : FramedText("hello, whole world");
    // The cuts fall after 5 and 15 bytes. The raw text becomes "hello", ", whole wo" and "rld".
    // The framed message has 12 header bytes, of which 5 lie in the first fragment and 7 in the
    // second. The first bytes 0x01, 0x00 and 0x80 mean text with more to come, continuation, and
    // last continuation.
    ASSERT_TRUE(peer.Send(MaskedFrame(0x01, message.substr(0, 5)) + MaskedFrame(0x00, message.substr(5, 10)) +
                          MaskedFrame(0x80, message.substr(15))));
    ASSERT_TRUE(UntilEvents(2));
    // A few more frames, in which a message wrongly delivered twice or in pieces would show up.
    for (int i = 0; i < 3; ++i) Network_Update();
    Pump();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].Number("type"), 3);
    // A message begun by a text frame is reported as 2, which is not the frame's own opcode 1.
    EXPECT_EQ(events[1].Number("message_type"), 2);
    EXPECT_EQ(events[1].Number("id"), clientId);
    EXPECT_EQ(events[1].Number("server"), serverId);
    EXPECT_EQ(EventBuffers()[1], "hello, whole world");
    FreeSocket(serverId);
  }
}

// The whole life of one reliable datagram: damaged, resent, delivered, repeated and at last
// acknowledged. Both sockets know the relay as their peer, so the messages name its port and each
// side's answers pass through the test's hands.
TEST_F(NetworkPathTest, AReliableDatagramWithAFlippedBitIsResentAndDeliveredOnce) {
  const int32_t sender = UdpSocket();
  const int32_t receiver = UdpSocket();
  const int receiverPort = LocalPort(SocketOf(receiver)->handle);
  const int senderPort = LocalPort(SocketOf(sender)->handle);
  // Every datagram goes through the relay, which can spoil or repeat it.
  test::NetPeer relay;
  ASSERT_TRUE(relay.OpenDatagram());
  const std::string relayed = "127.0.0.1:" + std::to_string(relay.Port());
  const uint8_t payload[] = {'r', 'e', 'l', 'y'};
  ASSERT_EQ(Rely_SendReliable(sender, "127.0.0.1", relay.Port(), payload, 4), 4);
  std::string datagram = relay.Read();
  ASSERT_EQ(datagram.size(), kRelyHeader + 4u);
  std::string spoiled = datagram;
  // Damages the second payload byte, turning 'e' (0x65) into 'a' (0x61), with the checksum left as
  // it was.
  spoiled[kRelyHeader + 1] ^= 0x04;
  ASSERT_TRUE(relay.SendTo(receiverPort, spoiled));
  ASSERT_TRUE(UntilWaiting(SocketOf(receiver), 1));
  Network_Update();
  Pump();
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(console.Contains("RELY: crc on incoming packet from " + relayed + " does not match, discarding!\n"));

  clock.Advance(2000000);  // an acknowledgement would be due, a resend not yet
  Network_Update();
  test::SettleLoopback();
  EXPECT_FALSE(relay.WaitReadable(0));
  clock.Advance(1000001);
  Network_Update();
  // The resend is the same bytes again, number and checksum included, which is how the receiver
  // can tell a repeat.
  EXPECT_EQ(relay.Read(), datagram);
  // Twice over: the second is a duplicate.
  ASSERT_TRUE(relay.SendTo(receiverPort, datagram));
  ASSERT_TRUE(relay.SendTo(receiverPort, datagram));
  // The duplicate is seen only through its console line, so this waits for that line; the first
  // copy has been delivered by then and the event count is final.
  ASSERT_TRUE(Until([&] { return console.Contains("Already received packet 1 from " + relayed + "\n"); }));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(EventBuffers()[0], "rely");
  EXPECT_EQ(events[0].Number("id"), receiver);
  EXPECT_EQ(events[0].Text("ip"), "127.0.0.1");
  EXPECT_EQ(events[0].Number("port"), relay.Port());

  // More than a second after the delivery, which makes the acknowledgement due.
  clock.Advance(1000001);
  Network_Update();  // the acknowledgement goes back through the relay
  const std::string ack = relay.Read();
  ASSERT_GE(ack.size(), static_cast<size_t>(kRelyHeader));
  EXPECT_EQ(static_cast<uint8_t>(ack[4]), kRelyAck);
  ASSERT_TRUE(relay.SendTo(senderPort, ack));
  ASSERT_TRUE(UntilWaiting(SocketOf(sender), static_cast<uint32_t>(ack.size())));
  Network_Update();
  // Acknowledgements are kept for resending too: only the sender's own record is gone.
  for (const RelyPending& kept : g_relyPending) EXPECT_NE(kept.socket, sender);
  // Past the resend time counted from the last resend, so a record still kept for the datagram
  // would send it now.
  clock.Advance(3000001);
  Network_Update();
  test::SettleLoopback();
  while (relay.WaitReadable(0)) EXPECT_NE(relay.Read(), datagram);  // acknowledged: never resent
  Pump();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(NetworkPathTest, NetworkDebugDumpsWhatIsWrittenAndReceived) {
  g_NetworkDebug = true;
  test::NetPeer listener;
  ASSERT_TRUE(listener.Listen());
  const int32_t id = Network_NewSocketEntry(eSocketType_tcp);
  qvSocket* s = SocketOf(id);
  s->raw = true;
  ASSERT_EQ(s->Connect("127.0.0.1", listener.Port()), 0);
  test::NetPeer accepted;
  ASSERT_TRUE(listener.AcceptInto(&accepted));
  console.Clear();
  const uint8_t hi[] = {'h', 'i'};
  ASSERT_GT(qvSocket::SendPacket(s, hi, 2), 0);
  // A row is the offset, the bytes in hex, a tab and the same bytes as characters. No header
  // appears because the socket is raw.
  EXPECT_EQ(console.All(), "WRI : 00000000 ::  68 69\t h i\n");
  console.Clear();
  // 18 bytes fill one row of 16 and leave two for a second row at offset 0x10. The last byte has
  // no printable form and shows as a dot.
  ASSERT_TRUE(accepted.Send(std::string("0123456789abcdefX\x01", 18)));
  ASSERT_TRUE(UntilEvents(1));
  EXPECT_EQ(console.All(),
            "RCV : 00000000 ::  30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66\t 0 1 2 3 4 5 6 7 8 9 a b c d e f\n"
            "00000010 ::  58 01\t X .\n");
}

// A debugger server in the table, driven by the network update, and the
// IDE's side as a raw peer that logs in over the framed handshake.
class NetworkDebuggerTest : public NetworkPathTest {
 protected:
  void SetUp() override {
    NetworkPathTest::SetUp();
    // The debugger's state is global and these tests pause it, connect it and set breakpoints, so
    // it is saved whole and put back in the tear-down.
    saved_ = DebuggerState;
    savedDiscovery_ = DebugDiscoverySocket;
    savedPicked_ = Debug_PickedInstance;
    Debug_SetServices({});
    serverId_ = AllocSocketSlot();
    auto* server = new qvServer(false);
    g_SocketTable[serverId_].server = server;
    // The last argument makes this a debugger server, and one client is its limit. Its clients get
    // no table entry and post no events.
    ASSERT_EQ(server->Open(eSocketType_tcp, 0, 1, true), 0);
    server->id = serverId_;
    server->listener->id = serverId_;
    server->listener->port = LocalPort(server->listener->handle);
  }
  void TearDown() override {
    ide.Close();
    NetworkPathTest::TearDown();
    // Comes before the saved state is copied back, because it has to work on the breakpoints the
    // test left behind.
    Debug_ClearBreakpoints();
    DebuggerState = saved_;
    DebugDiscoverySocket = savedDiscovery_;
    Debug_PickedInstance = savedPicked_;
  }

  static std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
  // Writes each word lowest byte first by shifting, whatever the byte order of the machine.
  static std::string Words(std::initializer_list<uint32_t> words) {
    std::string b;
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(w >> (8 * i)));
    return b;
  }
  // The greeting, the reply and the server's answer.
  bool LogIn() {
    // The order is fixed: the server greets first, the reply is sent only after the greeting has
    // come in full, and the answer ends the login. Frames run during both reads, since the server
    // speaks only from the network update.
    if (!ide.Connect(PortOf(serverId_))) return false;
    if (ReadWhileUpdating(&ide, kHandshakeGreetingSize) != std::string(kHandshakeGreeting, kHandshakeGreetingSize))
      return false;
    uint8_t reply[kHandshakeReplySize];
    WriteHandshakeReply(reply);
    if (!ide.Send(std::string(reinterpret_cast<char*>(reply), sizeof reply))) return false;
    uint8_t answer[kHandshakeAnswerSize];
    WriteHandshakeAnswer(answer);
    return ReadWhileUpdating(&ide, kHandshakeAnswerSize) == std::string(reinterpret_cast<char*>(answer), sizeof answer);
  }
  // Sends the bytes and then the picked-instance request, whose answer comes
  // last: what arrives before it is all that the bytes were answered with.
  std::string AnswersTo(const std::string& bytes) {
    // A value known beforehand, so that the closing answer can be recognised by its bytes.
    Debug_PickedInstance = 77;
    if (!ide.Send(bytes + Bytes(dbgtest::Request(15).Packet()))) return "<not sent>";
    // The closing answer is four words: the magic, its length of 16 bytes, the request id 15 and
    // the value 77. It is looked for at the end of what has arrived and then cut off, so a request
    // without an answer gives an empty string and needs no timeout.
    const std::string fence = Words({0xBE11C0DE, 16, 15, 77});
    std::string got;
    Until([&] {
      if (ide.WaitReadable(0)) got += ide.Read();
      return got.size() >= fence.size() && got.compare(got.size() - fence.size(), fence.size(), fence) == 0;
    });
    return got.size() >= fence.size() ? got.substr(0, got.size() - fence.size()) : "<no fence>";
  }

  test::NetPeer ide;
  int32_t serverId_ = -1;
  DebuggerStateRecord saved_;
  DebugDiscoverySocketRecord savedDiscovery_;
  int32_t savedPicked_ = -1;
};

TEST_F(NetworkDebuggerTest, TheLoginClosesTheDiscoverySocketAndPostsNoEvent) {
  const int32_t discovery = AllocSocketSlot();
  DebugDiscoverySocket = {discovery, 1};
  ASSERT_TRUE(LogIn());
  // The state is waited for separately, because LogIn ends as soon as the answer's bytes have
  // arrived.
  ASSERT_TRUE(Until([] { return DebuggerState.connected; }));
  EXPECT_TRUE(console.Contains("DebuggerDestroyIPSocket " + std::to_string(discovery) + "\nDebugger connected\n"));
  EXPECT_FALSE(g_SocketTable[discovery].inUse);
  EXPECT_EQ(DebugDiscoverySocket.id, -1);
  EXPECT_EQ(DebugDiscoverySocket.pingReady, 0);
  EXPECT_EQ(LastClient(serverId_), -1);  // a debugger client has no table entry
  EXPECT_EQ(Server(serverId_)->clientCount, 1);
  EXPECT_TRUE(events.empty());
}

// A debugger client whose greeting cannot be sent is out of the set and
// has no table entry: it is let go at once (the leak checker sees one kept).
TEST_F(NetworkDebuggerTest, AClientWhoseGreetingFailsIsLetGo) {
  // The next stream send fails once with a reset, and that send is the greeting. The connect
  // itself still succeeds, since the system completes it before the server writes anything.
  host::net::InjectFault(host::net::FaultCall::StreamSend, ECONNRESET, 1);
  ASSERT_TRUE(ide.Connect(PortOf(serverId_)));
  EXPECT_TRUE(Until([&] { return console.Contains("send error"); }));
  host::net::ClearFaults();
  EXPECT_EQ(Server(serverId_)->clientCount, 0);
  EXPECT_FALSE(DebuggerState.connected);
}

TEST_F(NetworkDebuggerTest, EachRequestIsAnsweredOnTheStreamWithItsOwnLength) {
  ASSERT_TRUE(LogIn());
  using dbgtest::Request;
  struct Case {
    const char* name;
    std::string request;
    std::string answers;
    const char* printed;  // "" for none
  } cases[] = {
      {"id 0", Bytes(Request(0).Packet()), "", "ProcessDebugPacket called with unknown command 0\n"},
      {"id 5", Bytes(Request(5).U32(1).Packet()), "", "ProcessDebugPacket called with unknown command 5\n"},
      {"id 22", Bytes(Request(22).U32(1).Packet()), "", "ProcessDebugPacket called with unknown command 22\n"},
      {"empty batch", Bytes(Request(19).S32(0).Packet()), Words({0xBE11C0DE, 16, 19, 0}), ""},
      {"no debug information", Bytes(Request(21).Packet()), Words({0xBE11C0DE, 12, 0}),
       "Debug_SendQVDebug: packet size 12\n"},
      {"two in one read", Bytes(Request(21).Packet()) + Bytes(Request(19).S32(0).Packet()),
       Words({0xBE11C0DE, 12, 0, 0xBE11C0DE, 16, 19, 0}), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.Clear();
    const std::string got = AnswersTo(c.request);
    EXPECT_EQ(got, c.answers);
    // Every answer's length word is the bytes it took on the stream.
    size_t at = 0;
    // Steps from answer to answer by the length word at offset 4. For two in one read it goes 12
    // and then 16 bytes, ending at 28. The lower bound of 12 also keeps a zero length from looping
    // for ever.
    while (at + 8 <= got.size()) {
      uint32_t length = 0;
      memcpy(&length, got.data() + at + 4, 4);
      ASSERT_GE(length, 12u);
      at += length;
    }
    // Ending exactly at the last byte means that no length word is too large or too small for what
    // was sent.
    EXPECT_EQ(at, got.size());
    if (*c.printed != '\0') {
      EXPECT_TRUE(console.Contains(c.printed)) << console.All();
    }
    EXPECT_FALSE(console.Contains("unknown command") && *c.printed == '\0') << console.All();
  }
  EXPECT_TRUE(events.empty());
}

TEST_F(NetworkDebuggerTest, AClosingDebuggerForgetsBreakpointsResumesAndPostsNoEvent) {
  ASSERT_TRUE(LogIn());
  // Request 3 pauses the runner and has no answer of its own.
  ASSERT_EQ(AnswersTo(Bytes(dbgtest::Request(3).Packet())), "");
  ASSERT_TRUE(DebuggerState.paused);
  uint32_t word = VM_BREAKPOINT_WORD;  // as written into the code
  // A plain variable plays the patched instruction: its value is the breakpoint word, and the
  // original is kept in the entry. Removing the breakpoint has to write that original back.
  DebuggerState.breakpoints[0].address = &word;
  DebuggerState.breakpoints[0].savedWord = 0x0F000001u;
  console.Clear();
  ide.Close();
  ASSERT_TRUE(Until([] { return !DebuggerState.connected; }));
  EXPECT_TRUE(console.Contains("Debugger disconnected\n")) << console.All();
  // This address marks an unused entry, so all entries must hold it once the debugger is gone.
  for (const DebugBreakpoint& b : DebuggerState.breakpoints)
    ASSERT_EQ(reinterpret_cast<uintptr_t>(b.address), uintptr_t{0xFFFFFFFF});
  EXPECT_EQ(word, 0x0F000001u);
  // Without this the runner would stay paused with nobody left to resume it.
  EXPECT_FALSE(DebuggerState.paused);
  EXPECT_EQ(Server(serverId_)->clientCount, 0);
  EXPECT_TRUE(events.empty());
}

}  // namespace

namespace {

TEST(ServerOpenTest, AServerThatCannotOpenSaysWhyAndKeepsNoListener) {
  test::ConsoleCapture console;
  test::NetPeer holder;
  // Holds a port open for the last case, so that a real bind on it fails.
  ASSERT_TRUE(holder.Listen());
  struct Case {
    int32_t type;
    int port;
    int32_t result;
    std::string printed;
  };
  // 0x2740 is 10048, the Windows socket code for an address in use. The bind is tried again with
  // SO_REUSEADDR, which does not help against a port that is being listened on, so both failures
  // are printed.
  const std::string inUse = "Error (0x    2740): Can't bind port\nSetting SO_REUSEADDR and retrying...Error (0x    2740): "
                            "Can't bind port even with SO_REUSEADDR\ncannot bind port ";
  // The first two types are turned away without a word, while the reserved ones get as far as the
  // attempt to open a socket and say so. Only the last case reaches the bind.
  const Case cases[] = {
      {eSocketType_bluetooth, 0, -1, ""},
      {8, 0, -1, ""},
      {eSocketType_reserved3, 0, -1, "Error: Can't open main server socket\n"},
      {eSocketType_reserved4, 0, -1, "Error: Can't open main server socket\n"},
      {eSocketType_tcp, holder.Port(), -1, inUse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    console.Clear();
    qvServer server(false);
    EXPECT_EQ(server.Open(c.type, c.port, 3, false), c.result);
    EXPECT_EQ(server.listener, nullptr);
    // The type and the client limit are stored even when opening fails; only the listener is
    // missing.
    EXPECT_EQ(server.type, c.type);
    EXPECT_EQ(server.maxClients, 3);
    EXPECT_EQ(console.All(), c.printed);
  }
}

}  // namespace
