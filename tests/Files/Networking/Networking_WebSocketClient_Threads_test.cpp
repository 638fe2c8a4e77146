// The WebSocket client (its connection serviced on a thread of its own)
// against this runner's own WebSocket server over loopback, the server read
// by the test's thread as the frame reads it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Files/Function/Function_Networking.h"
#include "Files/Networking/Networking_Events.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Platform/FrameClock.h"
#include "Host/Http/WebSocket.h"
#include "support/AsyncEventFixture.h"
#include "support/HttpTestServer.h"
#include "support/NetPeer.h"
#include "support/NetworkEventRecorder.h"

namespace {

// A bound on every connect wait, so a connect that never settles fails the
// test instead of hanging it.
constexpr int32_t kSettleMs = 20000;

using nettest::EventBuffers;

using test::LocalPort;

void Print(const std::string& line) { ErrorConsole->Output("%s", line.c_str()); }

class WebSocketClientTest : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    asynctest::AsyncEventTest::SetUp();
    SetAsyncEventDispatcher(&nettest::RecordWithBuffer);
    EventBuffers().clear();
    Network_ClearSocketTable();
  }
  void TearDown() override {
    client_.reset();
    Network_FreeAllSockets();
    g_NetworkAsyncConnect = false;
    g_NetworkClock = &Timing_GetTime;
    asynctest::AsyncEventTest::TearDown();
  }

  // A raw WebSocket server of the table: its messages reach the game as they came.
  int32_t OpenServer(bool raw = true) {
    const int32_t id = AllocSocketSlot();
    auto* server = new qvServer(raw);
    g_SocketTable[id].server = server;
    EXPECT_EQ(server->Open(eSocketType_ws, 0, 8, false), 0);
    server->id = id;
    server->listener->id = id;
    port_ = LocalPort(server->listener->handle);
    return id;
  }

  host::http::WebSocketClient& Connect(const std::string& path = "/") {
    host::http::WebSocketTarget target;
    target.host = "127.0.0.1";
    target.port = static_cast<uint16_t>(port_);
    target.path = path;
    client_ = std::make_unique<host::http::WebSocketClient>(7, target, nullptr, &Print);
    return *client_;
  }

  // Runs the server's side until done holds; false when it never did (a
  // bound on the tries, not a timing the test depends on).
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 10000; ++i) {
      Network_Update();
      Pump();
      if (done()) return true;
      poll(nullptr, 0, 2);
    }
    return false;
  }
  bool Connected() {
    return Until([&] { return client_->GetStatus() != 0; }) && client_->GetStatus() == 1;
  }
  // Client ids the server admitted.
  static int32_t LastClient(int32_t serverId) {
    int32_t found = -1;
    for (int32_t i = 0; i < kSocketSlotCount; ++i)
      if (g_SocketTable[i].inUse && g_SocketTable[i].owner == g_SocketTable[serverId].server) found = i;
    return found;
  }

  std::unique_ptr<host::http::WebSocketClient> client_;
  int port_ = 0;
};

TEST_F(WebSocketClientTest, ConnectsAndItsTextMessagesArriveInOrderAsText) {
  OpenServer();
  auto& client = Connect("/chat?x=1");
  EXPECT_EQ(client.WaitForConnection(0), 0);  // the upgrade cannot be done before the server has read it
  ASSERT_TRUE(Connected());
  EXPECT_TRUE(console.Contains("Socket(7): WebSocket connection established\n"));

  const std::string first = "first message", second = "second message";
  ASSERT_TRUE(client.Send(reinterpret_cast<const uint8_t*>(first.data()), static_cast<int32_t>(first.size()), true));
  ASSERT_TRUE(client.Send(reinterpret_cast<const uint8_t*>(second.data()), static_cast<int32_t>(second.size()), true));
  const uint8_t* data = nullptr;
  int32_t size = 0;
  bool isText = false;
  // The second goes out once the first is written.
  ASSERT_TRUE(Until([&] {
    client.Receive(&data, &size, &isText);
    return EventBuffers().size() >= 3;
  }));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Number("type"), 1);  // the connection
  EXPECT_EQ(EventBuffers()[1], first);
  EXPECT_EQ(EventBuffers()[2], second);
  EXPECT_EQ(events[1].Number("message_type"), 2);
  EXPECT_EQ(events[2].Number("message_type"), 2);
}

TEST_F(WebSocketClientTest, ALargeMessageComesWholeAfterThreeReadSteps) {
  const int32_t serverId = OpenServer();
  auto& client = Connect();
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(Until([&] { return LastClient(serverId) >= 0; }));
  std::string big(10000, 'a');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  qvSocket* accepted = g_SocketTable[LastClient(serverId)].socket;
  ASSERT_EQ(qvSocket::SendWebSocket(accepted, reinterpret_cast<const uint8_t*>(big.data()),
                                    static_cast<int32_t>(big.size()), false, true),
            10000);
  const uint8_t* data = nullptr;
  int32_t size = 0;
  bool isText = false;
  int calls = 0;
  ASSERT_TRUE(Until([&] {
    ++calls;
    return client.Receive(&data, &size, &isText);
  }));
  EXPECT_GE(calls, 3);
  ASSERT_EQ(size, 10000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), big);
  EXPECT_TRUE(isText);

  const uint8_t binary[3] = {1, 2, 3};
  ASSERT_EQ(qvSocket::SendWebSocket(accepted, binary, 3, false, false), 3);
  ASSERT_TRUE(Until([&] { return client.Receive(&data, &size, &isText); }));
  EXPECT_EQ(size, 3);
  EXPECT_FALSE(isText);
}

// A server that sends faster than Receive takes: once more than the bound
// waits, the client stops reading, so the server's sends stall in the
// transport; as Receive takes the bytes, reading starts again and every
// message arrives whole and in order. The test takes bytes only while the
// client has stopped reading (or all is sent), so without the stop all of
// it would pile up in the client.
TEST_F(WebSocketClientTest, ReadingStopsPastTheBoundAndStartsAgainAsReceiveTakesTheBytes) {
  const int32_t serverId = OpenServer();
  auto& client = Connect();
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(Until([&] { return LastClient(serverId) >= 0; }));
  const int handle = g_SocketTable[LastClient(serverId)].socket->handle;
  constexpr size_t kPayload = 65536, kMessages = 1024;  // 64 MiB in all
  auto frameOf = [&](size_t index) {
    std::string frame = {'\x82', '\x7F', 0, 0, 0, 0, 0, 1, 0, 0};  // binary, a 64-bit length of 65,536
    frame += std::string(kPayload, static_cast<char>('a' + index % 26));
    memcpy(&frame[10], &index, sizeof index);
    return frame;
  };
  size_t sentMessages = 0, sentBytes = 0, got = 0, most = 0, stops = 0;
  std::string frame = frameOf(0);
  bool whole = true, wasPaused = false;
  for (int round = 0; round < 400000 && got < kMessages; ++round) {
    bool moved = false;
    while (sentMessages < kMessages) {
      const int32_t n =
          host::net::Send(handle, frame.data() + sentBytes, static_cast<int32_t>(frame.size() - sentBytes));
      if (n <= 0) break;
      moved = true;
      sentBytes += static_cast<size_t>(n);
      if (sentBytes == frame.size()) {
        sentBytes = 0;
        frame = frameOf(++sentMessages);
      }
    }
    bool paused = false;
    {
      std::lock_guard<std::mutex> hold(client.receiveLock_);
      most = std::max(most, client.queued_);
      paused = client.paused_;
    }
    if (paused && !wasPaused) ++stops;
    wasPaused = paused;
    if (sentMessages < kMessages && !paused) {
      int32_t error = 0;
      if (!moved) host::net::WaitWritable(handle, 10, &error);
      continue;
    }
    // Reading has stopped, or all is sent: take up to 256 KiB.
    for (int i = 0; i < 64; ++i) {
      const uint8_t* data = nullptr;
      int32_t size = 0;
      bool isText = true;
      if (!client.Receive(&data, &size, &isText)) continue;
      size_t index = 0;
      memcpy(&index, data, sizeof index);
      whole = whole && size == static_cast<int32_t>(kPayload) && !isText && index == got &&
              data[kPayload - 1] == static_cast<uint8_t>('a' + got % 26);
      ++got;
      moved = true;
    }
    if (!moved) poll(nullptr, 0, 1);
  }
  EXPECT_EQ(got, kMessages);
  EXPECT_TRUE(whole);
  // The stop comes after the piece that passed the bound.
  EXPECT_LE(most, host::http::WebSocketClient::kReceiveBound + host::http::WebSocketClient::kReadStep) << most;
  EXPECT_GE(stops, 2u) << "reading stopped, and stopped again after it started";
}

// A completed write starts the next: twenty messages sent at once all reach
// the server though the test never calls Receive, which would otherwise be
// what starts each next one.
TEST_F(WebSocketClientTest, EachCompletedWriteStartsTheNextWithoutAReceive) {
  OpenServer();
  auto& client = Connect();
  ASSERT_TRUE(Connected());
  const std::string payload(1024, 'k');
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(
        client.Send(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()), false));
  // The connect event and the twenty messages.
  EXPECT_TRUE(Until([&] { return EventBuffers().size() >= 21; })) << EventBuffers().size() << " events";
  for (size_t i = 1; i < EventBuffers().size(); ++i) EXPECT_EQ(EventBuffers()[i], payload);
}

// A server that reads nothing: the queue stops at its bound and later sends
// are refused, so the runner holds a bounded amount for it.
TEST_F(WebSocketClientTest, SendsPastTheBoundAreRefused) {
  const int32_t serverId = OpenServer();
  auto& client = Connect();
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(Until([&] { return LastClient(serverId) >= 0; }));
  // From here the server is never read again.
  const std::string payload(size_t{1} << 20, 'q');
  int taken = 0, refused = 0;
  size_t most = 0;
  for (int i = 0; i < 64; ++i) {
    if (client.Send(reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()), false))
      ++taken;
    else ++refused;
    most = std::max(most, client.QueuedSendBytes());
  }
  EXPECT_GT(refused, 0) << taken << " taken";
  EXPECT_LE(most, host::http::WebSocketClient::kSendBound + payload.size());
  // Empty messages meet the bound too: each costs the queue an entry.
  constexpr int kEmpties = 100000;
  int emptiesTaken = 0;
  for (int i = 0; i < kEmpties; ++i)
    if (client.Send(nullptr, 0, false)) ++emptiesTaken;
  EXPECT_LT(emptiesTaken, kEmpties);
  EXPECT_LE(client.QueuedSendBytes(), host::http::WebSocketClient::kSendBound + payload.size());
  EXPECT_FALSE(console.Contains("Attempted to send")) << "a full queue is not a closed connection";
}

// Empty messages cost the client memory too: a server that sends nothing
// but empty frames is stopped past the bound as one that sends large ones,
// and every message still arrives, in order, as the test takes them. The
// test takes messages only while the client has stopped reading, or once it
// holds the last one, so without the stop all of them would pile up in it.
TEST_F(WebSocketClientTest, EmptyMessagesStopReadingPastTheBoundToo) {
  const int32_t serverId = OpenServer();
  auto& client = Connect();
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(Until([&] { return LastClient(serverId) >= 0; }));
  const int handle = g_SocketTable[LastClient(serverId)].socket->handle;
  // Empty binary frames, every 1024th one carrying its number instead, and
  // last a text message of one byte, the only text.
  constexpr uint32_t kMessages = 400000, kMarkEvery = 1024;
  std::string wire;
  for (uint32_t i = 0; i + 1 < kMessages; ++i) {
    if (i % kMarkEvery != 0) {
      wire += std::string{'\x82', '\x00'};
      continue;
    }
    wire += std::string{'\x82', '\x04'};
    wire.append(reinterpret_cast<const char*>(&i), sizeof i);
  }
  wire += std::string{'\x81', '\x01', 'E'};
  size_t sent = 0, most = 0, stops = 0;
  uint32_t got = 0;
  bool whole = true, wasPaused = false, holdsLast = false;
  for (int round = 0; round < 400000 && got < kMessages; ++round) {
    bool moved = false;
    while (sent < wire.size()) {
      const size_t chunk = std::min<size_t>(wire.size() - sent, 65536);
      const int32_t n = host::net::Send(handle, wire.data() + sent, static_cast<int32_t>(chunk));
      if (n <= 0) break;
      moved = true;
      sent += static_cast<size_t>(n);
    }
    bool paused = false;
    {
      std::lock_guard<std::mutex> hold(client.receiveLock_);
      most = std::max(most, client.arrived_.size());
      paused = client.paused_;
      holdsLast = holdsLast || (!client.arrived_.empty() && client.arrived_.back().isText);
    }
    if (paused && !wasPaused) ++stops;
    wasPaused = paused;
    if (!paused && !holdsLast) {
      int32_t error = 0;
      if (sent < wire.size() && !moved) host::net::WaitWritable(handle, 10, &error);
      if (sent == wire.size()) poll(nullptr, 0, 1);
      continue;
    }
    for (int i = 0; i < 64 && got < kMessages; ++i) {
      const uint8_t* data = nullptr;
      int32_t size = 0;
      bool isText = false;
      if (!client.Receive(&data, &size, &isText)) continue;
      uint32_t index = got;
      if (got + 1 == kMessages) {
        whole = whole && isText && size == 1 && data[0] == 'E';
      } else if (got % kMarkEvery == 0) {
        whole = whole && !isText && size == 4;
        if (size == 4) memcpy(&index, data, sizeof index);
      } else {
        whole = whole && !isText && size == 0;
      }
      whole = whole && index == got;
      ++got;
      moved = true;
    }
    if (!moved) poll(nullptr, 0, 1);
  }
  EXPECT_EQ(got, kMessages);
  EXPECT_TRUE(whole);
  // Each waiting message counts for its bookkeeping as well as its bytes;
  // the stop comes after the piece that passed the bound.
  constexpr size_t kMostPieces = host::http::WebSocketClient::kReceiveBound / host::http::WebSocketClient::kPieceCost;
  EXPECT_LE(most, kMostPieces + 1) << most;
  EXPECT_GE(stops, 2u) << "reading stopped, and stopped again after it started";
}

TEST_F(WebSocketClientTest, AfterTheServersCloseSendsAreRefused) {
  const int32_t serverId = OpenServer();
  auto& client = Connect();
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(Until([&] { return LastClient(serverId) >= 0; }));
  qvSocket* accepted = g_SocketTable[LastClient(serverId)].socket;
  const uint8_t close[4] = {0x88, 0x02, 0x03, 0xE8};  // a close frame, status 1000
  ASSERT_EQ(host::net::Send(accepted->handle, close, 4), 4);
  ASSERT_TRUE(Until([&] { return client.IsClosed(); }));
  EXPECT_TRUE(console.Contains("Socket(7) - Lost connection to 127.0.0.1\n"));
  const uint8_t byte = 1;
  EXPECT_FALSE(client.Send(&byte, 1, false));
  EXPECT_TRUE(console.Contains("Attempted to send packet on closed WebSocket\n"));
  EXPECT_EQ(client.GetStatus(), 1);  // connected is never cleared
}

TEST_F(WebSocketClientTest, AnAnswerOtherThanTheUpgradeFailsTheConnection) {
  test::HttpTestServer http;
  test::HttpAnswer answer;
  answer.status = 404;
  answer.body = "no such place\nreally\n";
  http.Answer("/ws", answer);
  const std::string url = http.Url("/ws");
  port_ = std::stoi(url.substr(url.rfind(':') + 1));
  auto& client = Connect("/ws");
  EXPECT_EQ(client.WaitForConnection(kSettleMs), 2);
  EXPECT_EQ(client.GetStatus(), 2);
  EXPECT_TRUE(console.Contains("Socket(7): Bad HTTP response code from server (404)\n")) << console.All();
}

TEST_F(WebSocketClientTest, FailuresToConnectPrintTheirNumber) {
  test::NetPeer hangsUp;  // takes the connection and closes it unanswered
  ASSERT_TRUE(hangsUp.Listen());
  const struct {
    const char* host;
    int port;
    bool closeAccepted;
    const char* line;
  } cases[] = {
      {"127.0.0.1", test::HttpTestServer::ClosedPort(), false, "(error code 12029)"},
      {"no-such-host.invalid", 80, false, "(error code 12007)"},
      {"127.0.0.1", hangsUp.Port(), true, "(error code 12030)"},
  };
  for (const auto& c : cases) {
    console.Clear();
    host::http::WebSocketTarget target;
    target.host = c.host;
    target.port = static_cast<uint16_t>(c.port);
    client_ = std::make_unique<host::http::WebSocketClient>(7, target, nullptr, &Print);
    if (c.closeAccepted) {
      test::NetPeer accepted;
      ASSERT_TRUE(hangsUp.AcceptInto(&accepted));
      accepted.Close();
    }
    EXPECT_EQ(client_->WaitForConnection(kSettleMs), 2) << c.host;
    EXPECT_TRUE(console.Contains(std::string("Socket(7): WebSocket connection failed ") + c.line + "\n"))
        << console.All();
    const uint8_t byte = 1;
    EXPECT_FALSE(client_->Send(&byte, 1, false));
    EXPECT_FALSE(console.Contains("Attempted to send")) << "a failed connection is not a closed one";
  }
}

// WebSocket client sockets through the builtins.
class WebSocketConnectTest : public WebSocketClientTest {
 protected:
  void SetUp() override {
    WebSocketClientTest::SetUp();
    Networking_RegisterFunctions();
    g_NetworkConnectTimeout = 10000;
  }
  void TearDown() override {
    g_NetworkConnectTimeout = 50000;
    WebSocketClientTest::TearDown();
  }
  int32_t Socket(int32_t kind) { return static_cast<int32_t>(call.Number("network_create_socket", {N(kind)})); }
  static const WebSocketUrl& UrlOf(int32_t id) { return *g_SocketTable[id].socket->wsUrl; }
  int32_t Buffer(const std::string& bytes) {
    const int32_t b = NewBuffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED);
    Fill(b, bytes);
    return b;
  }
  test::BuiltinCaller call;
};

TEST_F(WebSocketConnectTest, ASynchronousConnectToAServerOfTheSameRunnerHandshakesAndCarriesPackets) {
  const int32_t server = OpenServer(false);
  const int32_t sock = Socket(eSocketType_ws);
  const std::string url = "ws://127.0.0.1:" + std::to_string(port_) + "/game";
  EXPECT_EQ(call.Number("network_connect", {N(sock), S(url.c_str()), N(0)}), 0);
  const std::string id = std::to_string(sock);
  EXPECT_TRUE(console.Contains("Socket(" + id + "): Waiting for synchronous connection to 127.0.0.1 to complete...\n"));
  EXPECT_TRUE(console.Contains("Socket(" + id + "): Handshake completed.\n"));
  EXPECT_TRUE(console.Contains("Socket(" + id + "): Synchronous connection completed\n"));
  EXPECT_EQ(UrlOf(sock).path, "/game");

  const int32_t b = Buffer("over ws");
  EXPECT_EQ(call.Number("network_send_packet", {N(sock), B(b), N(7)}), 7);
  ASSERT_TRUE(Until([&] {
    for (const std::string& bytes : EventBuffers())
      if (bytes == "over ws") return true;
    return false;
  }));
  // And back: the server's client answers, the socket's frame read delivers it.
  qvSocket* accepted = g_SocketTable[LastClient(server)].socket;
  ASSERT_EQ(qvSocket::SendWebSocket(accepted, reinterpret_cast<const uint8_t*>("back"), 4, true, false), 4);
  ASSERT_TRUE(Until([&] {
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].Number("id") == sock && EventBuffers()[i] == "back") return events[i].Number("message_type") == 1;
    return false;
  }));
}

TEST_F(WebSocketConnectTest, AddressesTakeTheirSchemeAndPortFromTheSocketKindAndThePortArgument) {
  g_NetworkAsyncConnect = true;  // the addresses matter here, not the connections
  const struct {
    int32_t kind;
    const char* address;
    int32_t port;
    uint32_t scheme;
    uint16_t wantPort;
    bool upgraded;
  } cases[] = {
      {eSocketType_ws, "127.0.0.1", 0, 0, 80, false},
      {eSocketType_wss, "127.0.0.1", 0, 1, 443, false},
      {eSocketType_wss, "ws://127.0.0.1:80/", 0, 1, 443, true},
      {eSocketType_wss, "ws://127.0.0.1:8080/", 0, 1, 8080, true},
      {eSocketType_ws, "ws://127.0.0.1:8080/", 0, 0, 8080, false},
      {eSocketType_ws, "ws://127.0.0.1:8080/", 9000, 0, 9000, false},
      {eSocketType_wss, "wss://127.0.0.1/", 65537, 1, 1, false},  // kept as 16 bits
  };
  for (const auto& c : cases) {
    console.Clear();
    const int32_t sock = Socket(c.kind);
    EXPECT_EQ(call.Number("network_connect_raw", {N(sock), S(c.address), N(c.port)}), 0) << c.address;
    EXPECT_EQ(UrlOf(sock).scheme, c.scheme) << c.address;
    EXPECT_EQ(UrlOf(sock).port, c.wantPort) << c.address;
    EXPECT_EQ(console.Contains(std::string("Socket type is eSocketType_wss, but URL (") + c.address +
                               ") is insecure - upgrading to wss://\n"),
              c.upgraded)
        << c.address;
    call.Number("network_destroy", {N(sock)});
  }
}

TEST_F(WebSocketConnectTest, AnUnparsableAddressKeepsTheOldOne) {
  g_NetworkAsyncConnect = true;
  const int32_t sock = Socket(eSocketType_ws);
  ASSERT_EQ(call.Number("network_connect_raw", {N(sock), S("ws://127.0.0.1:1234/a"), N(0)}), 0);
  EXPECT_EQ(call.Number("network_connect", {N(sock), S("http://127.0.0.1/"), N(0)}), -1);
  EXPECT_TRUE(console.Contains("Unable to parse WebSocket URL 'http://127.0.0.1/'\n"));
  EXPECT_EQ(UrlOf(sock).ToString(), "ws://127.0.0.1:1234/a");
  // A second connect replaces the client (the first is let go, not leaked).
  ASSERT_EQ(call.Number("network_connect_raw", {N(sock), S("ws://127.0.0.1:1235/b"), N(0)}), 0);
  EXPECT_EQ(UrlOf(sock).ToString(), "ws://127.0.0.1:1235/b");
  EXPECT_NE(g_SocketTable[sock].socket->wsClient, nullptr);
}

int64_t g_FakeNow = 0;

TEST_F(WebSocketConnectTest, AnUpgradeThatNeverComesTimesOutInTheUpdate) {
  test::NetPeer silent;  // accepts and never answers
  ASSERT_TRUE(silent.Listen());
  g_FakeNow = 1000000;
  g_NetworkClock = [] { return g_FakeNow; };
  const int32_t sock = Socket(eSocketType_ws);
  const std::string url = "ws://127.0.0.1:" + std::to_string(silent.Port()) + "/";
  g_NetworkConnectTimeout = 500;
  EXPECT_EQ(call.Number("network_connect_raw_async", {N(sock), S(url.c_str()), N(0)}), sock);
  test::NetPeer accepted;
  ASSERT_TRUE(silent.AcceptInto(&accepted));
  Network_Update();
  Pump();
  EXPECT_TRUE(events.empty()) << "still within its time";
  g_FakeNow += 500001;
  Network_Update();
  Pump();
  g_NetworkClock = &Timing_GetTime;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("type"), 4);
  EXPECT_EQ(events[0].Number("succeeded"), 0);
  EXPECT_TRUE(console.Contains("Socket(" + std::to_string(sock) +
                               "): WebSocket connection timed out (start=1000000, now=1500001)\n"));
  EXPECT_EQ(g_SocketTable[sock].socket->wsClient, nullptr);
  EXPECT_FALSE(g_SocketTable[sock].socket->wsConnecting);
}

TEST_F(WebSocketConnectTest, AFramedConnectToAServerThatNeverGreetsFailsAndLetsTheClientGo) {
  OpenServer(true);  // a raw server sends no greeting
  const int32_t sock = Socket(eSocketType_ws);
  const std::string url = "ws://127.0.0.1:" + std::to_string(port_) + "/";
  // A clock that moves a millisecond a reading: the upgrade has hundreds of
  // waits to complete in, however slowly it goes, and the greeting's wait
  // ends after a fixed number of tries.
  g_FakeNow = 0;
  g_NetworkClock = [] { return g_FakeNow += 1000; };
  g_NetworkConnectTimeout = 300;
  const double result = call.Number("network_connect", {N(sock), S(url.c_str()), N(0)});
  g_NetworkClock = &Timing_GetTime;
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(console.Contains("Socket(" + std::to_string(sock) + "): WebSocket connection established\n"));
  EXPECT_TRUE(console.Contains("Socket(" + std::to_string(sock) + "): Handshake step 1 timed out"));
  EXPECT_EQ(g_SocketTable[sock].socket->wsClient, nullptr);
  EXPECT_FALSE(console.Contains("Synchronous connection completed"));
}

// A server that drops the connection after the upgrade, before its
// greeting: the framed handshake fails at once. The clock stands still, so
// no time-out can be what ends it.
TEST_F(WebSocketConnectTest, AServerThatClosesBeforeItsGreetingFailsTheHandshakeAtOnce) {
  const int32_t server = OpenServer(true);  // raw: no greeting after the upgrade
  const int32_t sock = Socket(eSocketType_ws);
  g_NetworkClock = [] { return int64_t{1000}; };
  const std::string url = "ws://127.0.0.1:" + std::to_string(port_) + "/";
  EXPECT_EQ(call.Number("network_connect_async", {N(sock), S(url.c_str()), N(0)}), sock);
  ASSERT_TRUE(Until([&] { return g_SocketTable[sock].socket->handshaking && LastClient(server) >= 0; }));
  FreeSocket(LastClient(server));
  auto outcome = [&] {
    for (const auto& e : events)
      if (e.Number("type") == 4 && e.Number("id") == sock) return e.Number("succeeded");
    return -1.0;
  };
  ASSERT_TRUE(Until([&] { return outcome() >= 0; }));
  EXPECT_EQ(outcome(), 0);
  EXPECT_TRUE(console.Contains("Socket(" + std::to_string(sock) + "): Handshake step 1 failed")) << console.All();
  EXPECT_FALSE(console.Contains("timed out"));
}

TEST_F(WebSocketConnectTest, TheUpgradeRequestCarriesThePathTheAgentAndTheSocketsProtocol) {
  test::HttpTestServer http;
  test::HttpAnswer refused;
  refused.status = 400;
  http.Answer("/room/1?seat=2", refused);
  const std::string url = http.Url("/room/1?seat=2");
  const int32_t sock = Socket(eSocketType_ws);
  EXPECT_EQ(call.Number("network_set_config", {N(5), N(sock), S("kovra-game")}), 0);
  EXPECT_EQ(call.Number("network_connect_raw_async", {N(sock), S(("ws" + url.substr(4)).c_str()), N(0)}), sock);
  ASSERT_TRUE(Until([&] {
    for (const auto& e : events)
      if (e.Number("type") == 4) return true;
    return false;
  }));
  EXPECT_EQ(events.back().Number("succeeded"), 0);
  EXPECT_TRUE(console.Contains("Socket(" + std::to_string(sock) + "): Bad HTTP response code from server (400)\n"));
  const std::vector<test::HttpReceived> seen = http.Received();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/room/1?seat=2");
  EXPECT_EQ(seen[0].Header("Upgrade"), "websocket");
  EXPECT_EQ(seen[0].Header("Sec-WebSocket-Protocol"), "kovra-game");
  EXPECT_EQ(seen[0].Header("User-Agent"), "Kovra");
  EXPECT_EQ(seen[0].HeaderCount("User-Agent"), 1);
}

TEST_F(WebSocketConnectTest, AnAsynchronousConnectEndsInAnEventEitherWay) {
  OpenServer();
  const int32_t sock = Socket(eSocketType_ws);
  const std::string url = "ws://127.0.0.1:" + std::to_string(port_) + "/";
  EXPECT_EQ(call.Number("network_connect_raw_async", {N(sock), S(url.c_str()), N(0)}), sock);
  const int32_t lost = Socket(eSocketType_ws);
  EXPECT_EQ(call.Number("network_connect_async", {N(lost), S("127.0.0.1"), N(test::HttpTestServer::ClosedPort())}),
            lost);
  auto outcome = [&](int32_t id) {
    for (const auto& e : events)
      if (e.Number("type") == 4 && e.Number("id") == id) return e.Number("succeeded");
    return -1.0;
  };
  ASSERT_TRUE(Until([&] { return outcome(sock) >= 0 && outcome(lost) >= 0; }));
  EXPECT_EQ(outcome(sock), 1);
  EXPECT_EQ(outcome(lost), 0);
  EXPECT_EQ(g_SocketTable[lost].socket->wsClient, nullptr) << "a failed client is let go";

  // A raw text send goes out as a text message.
  const int32_t b = Buffer("text!");
  EXPECT_EQ(call.Number("network_send_raw", {N(sock), B(b), N(5), N(2)}), 5);
  ASSERT_TRUE(Until([&] {
    for (size_t i = 0; i < events.size(); ++i)
      if (EventBuffers()[i] == "text!") return events[i].Number("message_type") == 2;
    return false;
  }));
}

}  // namespace
