// The network builtins called as scripts call them, over loopback: servers
// and sockets of this runner, plain peers standing in for other programs,
// and the events read from the asynchronous queue.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <string>

#include "Files/Code/Code_Runner.h"
#include "Files/Function/Function_Networking.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "support/AsyncEventFixture.h"
#include "support/NetPeer.h"
#include "support/NetworkEventRecorder.h"

namespace {

using nettest::EventBuffers;

using test::LocalPort;

// Gives the bytes a framed send should put on the wire: a 12 byte header, then the payload. The
// header comes from the same writer the runner offers, so comparisons show that a frame is there
// and fits its payload, not that the header layout is right in itself.
std::string Framed(const std::string& payload) {
  std::string out(12, '\0');
  WritePacketHeader(reinterpret_cast<uint8_t*>(out.data()), static_cast<int32_t>(payload.size()));
  return out + payload;
}

class NetworkBuiltinsTest : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    // The base setup runs first so that nothing it installs can replace the dispatcher chosen on
    // the next line.
    asynctest::AsyncEventTest::SetUp();
    SetAsyncEventDispatcher(&nettest::RecordWithBuffer);
    // The buffer list lives outside the fixture. Entries left by an earlier test would shift it
    // against events, and the tests read both with the same index.
    EventBuffers().clear();
    Networking_RegisterFunctions();
    // Shorter than the 50000 that teardown puts back, so a connect that gets no answer holds up
    // the run for less time.
    g_NetworkConnectTimeout = 5000;
  }
  void TearDown() override {
    // These settings are reset here and not at the end of the tests that change them, because a
    // failed ASSERT leaves a test early and would carry them into the next one.
    Network_FreeAllSockets();
    g_NetworkAsyncConnect = false;
    g_NetworkConnectTimeout = 50000;
    LiveWallpaperMode = 0;
    asynctest::AsyncEventTest::TearDown();
  }

  double Number(const char* name, std::initializer_list<RValue> args) { return call.Number(name, args); }
  // The text is copied out before the value is freed, since a string result may hold storage of
  // its own.
  std::string Text(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    std::string text = asynctest::TextOf(&r);
    FreeRValue(&r);
    return text;
  }
  // A server of the builtins on a port the system picks: its id and port.
  int32_t Server(int32_t kind, int* port, bool raw = false) {
    // Port 0 lets the system choose, which keeps tests from colliding on a fixed number; the
    // chosen port is then read back from the listener's handle. Kind 0 is a stream server and 1 a
    // datagram server, and 8 is the client limit.
    const int32_t id =
        static_cast<int32_t>(Number(raw ? "network_create_server_raw" : "network_create_server", {N(kind), N(0), N(8)}));
    EXPECT_GE(id, 0);
    // A failed creation must not index the socket table. The check before it is an EXPECT because
    // ASSERT cannot be used in a function that returns a value; port then keeps what the caller
    // put in it.
    if (id >= 0) *port = LocalPort(g_SocketTable[id].server->listener->handle);
    return id;
  }
  int32_t Buffer(const std::string& bytes) {
    // The buffer is exactly as long as the bytes, so a send that asks for more has a known end to
    // be cut at.
    const int32_t b = NewBuffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED);
    Fill(b, bytes);
    return b;
  }
  // Drives the network and delivers queued events until done() holds. Both ends of a connection
  // within the runner move forward here, so waiting without these calls would get nowhere. The
  // 10000 rounds sleep 2 ms each, so it gives up after roughly 20 seconds and returns false, which
  // callers have to assert on.
  bool Until(const std::function<bool()>& done) {
    for (int i = 0; i < 10000; ++i) {
      Network_Update();
      Pump();
      if (done()) return true;
      // With no descriptors to watch, poll is just a 2 ms sleep that keeps the loop from spinning.
      poll(nullptr, 0, 2);
    }
    return false;
  }
  // A TCP socket connected raw to a plain listener, and the listener's side.
  int32_t RawPeer(test::NetPeer* listener, test::NetPeer* accepted) {
    EXPECT_TRUE(listener->Listen());
    const int32_t id = static_cast<int32_t>(Number("network_create_socket", {N(0)}));
    // The connect can finish before anyone accepts, because the system completes it for a
    // listening socket. That is why Listen comes first and AcceptInto may follow on the same
    // thread.
    EXPECT_EQ(Number("network_connect_raw", {N(id), S("127.0.0.1"), N(listener->Port())}), 0);
    EXPECT_TRUE(listener->AcceptInto(accepted));
    return id;
  }

  test::BuiltinCaller call;
};

TEST_F(NetworkBuiltinsTest, ServerAndSocketArgumentsAreCheckedFirst) {
  const struct {
    const char* name;
    int32_t kind;
    int32_t maxClients;
    const char* error;
  } cases[] = {
      {"network_create_server", 0, 1015, "Maximum number of clients for server must be less than 1014 on this platform"},
      {"network_create_server", 0, 0, "Maximum number of clients for server cannot be less than 1"},
      {"network_create_server_raw", 0, -3, "Maximum number of clients for server cannot be less than 1"},
      {"network_create_server", 2, 4, "Error: Bluetooth not yet implemented"},
      {"network_create_server", 7, 4, "Error: WSS not yet implemented"},
  };
  for (const auto& c : cases) {
    // The rows with a bad kind use a valid client count of 4, and the rows with a bad count use
    // kind 0, so each row has one thing wrong and one expected message.
    EXPECT_EQ(Number(c.name, {N(c.kind), N(0), N(c.maxClients)}), -1) << c.error;
    EXPECT_EQ(call.TakeErrors(), c.error);
  }
  // 1014 is itself accepted; the refused row above starts at 1015.
  const double id = Number("network_create_server", {N(0), N(0), N(1014)});
  EXPECT_GE(id, 0);
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(g_SocketTable[static_cast<int32_t>(id)].server->maxClients, 1014);

  EXPECT_EQ(Number("network_create_socket", {N(2)}), -1);
  EXPECT_EQ(call.TakeErrors(), "Error: Bluetooth not yet implemented");
  // Datagram sockets get their OS socket at once, stream sockets when they connect.
  const auto udp = static_cast<int32_t>(Number("network_create_socket", {N(1)}));
  const auto tcp = static_cast<int32_t>(Number("network_create_socket", {N(0)}));
  EXPECT_NE(g_SocketTable[udp].socket->handle, kNoHandle);
  EXPECT_EQ(g_SocketTable[tcp].socket->handle, kNoHandle);
}

TEST_F(NetworkBuiltinsTest, AConnectToAServerOfTheSameRunnerCompletesAndCarriesPackets) {
  int port = 0;
  const int32_t server = Server(0, &port);
  const auto sock = static_cast<int32_t>(Number("network_create_socket", {N(0)}));
  EXPECT_EQ(Number("network_connect", {N(sock), S("127.0.0.1"), N(port)}), 0);
  // Nothing has called Network_Update since the connect, so the call itself must have taken the
  // handshake to its end before it returned 0.
  EXPECT_TRUE(console.Contains("Socket(" + std::to_string(sock) + "): Synchronous connection completed\n"));
  EXPECT_TRUE(console.Contains("Socket(" + std::to_string(sock) + "): Handshake completed.\n"));

  const int32_t b = Buffer("hello");
  // The result counts the frame as well: 12 header bytes and 5 of payload make 17.
  EXPECT_EQ(Number("network_send_packet", {N(sock), B(b), N(5)}), 17);
  // A size past the buffer's end sends the buffer.
  EXPECT_EQ(Number("network_send_packet", {N(sock), B(b), N(500)}), 17);
  // One connect event for the server (type 1) and two data events (type 3) are due. Buffers are
  // recorded in step with events, so index 1 and 2 are the two packets.
  ASSERT_TRUE(Until([&] { return events.size() >= 3; }));
  EXPECT_EQ(events[0].Number("type"), 1);
  EXPECT_EQ(events[0].Number("id"), server);
  EXPECT_EQ(events[1].Number("type"), 3);
  EXPECT_EQ(EventBuffers()[1], "hello");
  EXPECT_EQ(EventBuffers()[2], "hello");

  // Sends from a server entry or a datagram socket are refused.
  EXPECT_EQ(Number("network_send_packet", {N(server), B(b), N(5)}), -1);
  EXPECT_TRUE(console.Contains("network_send_packet() - can only be used on TCP sockets (not servers)\n"));
  const auto udp = Number("network_create_socket", {N(1)});
  EXPECT_EQ(Number("network_send_raw", {N(udp), B(b), N(5)}), -1);
  EXPECT_TRUE(console.Contains("network_send_raw() - can only be used on TCP sockets\n"));
  // Here the socket is fine and the buffer id does not exist.
  EXPECT_EQ(Number("network_send_packet", {N(sock), N(9999), N(5)}), -1);
}

TEST_F(NetworkBuiltinsTest, AnAsynchronousConnectReturnsAtOnceAndReportsLater) {
  int port = 0;
  Server(0, &port);
  const auto sock = static_cast<int32_t>(Number("network_create_socket", {N(0)}));
  // Success is told by the socket's own id, unlike network_connect, which answers 0.
  EXPECT_EQ(Number("network_connect_async", {N(sock), S("127.0.0.1"), N(port)}), sock);
  EXPECT_FALSE(g_NetworkAsyncConnect) << "the setting is put back after the call";
  EXPECT_TRUE(console.Contains("ConnectWrap with g_network_async_connect setting handshake state to 1 " +
                               std::to_string(sock) + "\n"));
  // The server's own connect event can arrive first, so the list is searched for type 4 instead of
  // looking at the first entry.
  ASSERT_TRUE(Until([&] {
    for (const auto& e : events)
      if (e.Number("type") == 4) return true;
    return false;
  }));
  for (const auto& e : events)
    if (e.Number("type") == 4) EXPECT_EQ(e.Number("succeeded"), 1);

  // Connects made asynchronous for good answer 0 at once and report later too.
  const auto later = static_cast<int32_t>(Number("network_create_socket", {N(0)}));
  EXPECT_EQ(Number("network_set_config", {N(1), N(1)}), 0);
  // Drops the first connect's events, but not the recorded buffers. From here the two lists no
  // longer share an index, which does no harm as long as this test reads no buffers.
  events.clear();
  EXPECT_EQ(Number("network_connect", {N(later), S("127.0.0.1"), N(port)}), 0);
  EXPECT_FALSE(console.Contains("Socket(" + std::to_string(later) + "): Synchronous connection completed"));
  // The id is compared too, and a connect reported as failed keeps the condition false, so it
  // shows up as a timeout of Until.
  ASSERT_TRUE(Until([&] {
    for (const auto& e : events)
      if (e.Number("type") == 4 && e.Number("id") == later) return e.Number("succeeded") == 1;
    return false;
  }));
  // Turns the global setting off again, so the last case depends on network_connect_async alone.
  EXPECT_EQ(Number("network_set_config", {N(1), N(0)}), 0);

  // Nothing listening: the id still comes back, the failure arrives as the event.
  const auto lost = static_cast<int32_t>(Number("network_create_socket", {N(0)}));
  events.clear();
  EXPECT_EQ(Number("network_connect_async", {N(lost), S("127.0.0.1"), N(test::ClosedLoopbackPort())}), lost);
  ASSERT_TRUE(Until([&] { return !events.empty(); }));
  EXPECT_EQ(events[0].Number("type"), 4);
  EXPECT_EQ(events[0].Number("succeeded"), 0);
}

TEST_F(NetworkBuiltinsTest, ARawConnectNeverHandshakesAndSendsWhatItIsGiven) {
  test::NetPeer listener, accepted;
  const int32_t sock = RawPeer(&listener, &accepted);
  EXPECT_FALSE(console.Contains("Starting KVR handshake"));
  const int32_t b = Buffer("abc");
  // No header is added: 3 bytes are asked for, 3 are reported and the peer reads just those.
  EXPECT_EQ(Number("network_send_raw", {N(sock), B(b), N(3)}), 3);
  EXPECT_EQ(accepted.Read(64), "abc");

  // A framed send on the raw socket warns and still frames.
  EXPECT_EQ(Number("network_send_packet", {N(sock), B(b), N(3)}), 15);
  EXPECT_TRUE(console.Contains(
      "WARNING: network_send_packet() called on RAW socket - you appear to be mixing raw/non-raw APIs.\n"));
  EXPECT_EQ(accepted.Read(64), Framed("abc"));

  // Options meant for WebSocket sockets are reported, and the bytes still go.
  const struct {
    int32_t options;
    const char* errors;
  } cases[] = {
      {3, "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
      {2, "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"},
      {1, "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
      {8, "network_send_raw() - Invalid 'options' parameter"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Number("network_send_raw", {N(sock), B(b), N(2), N(c.options)}), 2) << c.options;
    // Only the beginning of the message is compared, so text that follows it does not matter.
    EXPECT_EQ(call.TakeErrors().substr(0, strlen(c.errors)), c.errors);
    EXPECT_EQ(accepted.Read(64), "ab");
  }
}

TEST_F(NetworkBuiltinsTest, ARawSendOnAFramedSocketWarnsAndSendsTheBareBytes) {
  test::NetPeer listener, accepted;
  ASSERT_TRUE(listener.Listen());
  const auto sock = static_cast<int32_t>(Number("network_create_socket", {N(0)}));
  // A plain listener never answers the handshake, so a synchronous network_connect would wait for
  // a reply that does not come. The asynchronous form returns first and leaves the socket in
  // framed mode.
  ASSERT_EQ(Number("network_connect_async", {N(sock), S("127.0.0.1"), N(listener.Port())}), sock);
  ASSERT_TRUE(listener.AcceptInto(&accepted));
  qvSocket* socket = g_SocketTable[sock].socket;
  // Only the TCP connection has to be up at this point; the handshake stays unfinished, and the
  // raw send works regardless.
  ASSERT_TRUE(Until([&] { return !socket->connecting; }));
  const int32_t b = Buffer("xyz");
  EXPECT_EQ(Number("network_send_raw", {N(sock), B(b), N(3)}), 3);
  EXPECT_TRUE(console.Contains(
      "WARNING: network_send_raw() called on NON-RAW socket - you appear to be mixing raw/non-raw APIs.\n"));
  EXPECT_EQ(accepted.Read(64), "xyz");
}

TEST_F(NetworkBuiltinsTest, ConnectArgumentsAreCheckedBeforeAnythingIsRead) {
  // No socket has been created yet, but the complaint is about the argument count, so the count is
  // checked before the index.
  EXPECT_EQ(Number("network_connect", {N(0), S("127.0.0.1")}), 0);
  EXPECT_EQ(call.TakeErrors(), "Illegal argument count");
  const auto sock = Number("network_create_socket", {N(0)});
  int port = 0;
  const int32_t server = Server(0, &port);
  // An illegal index covers negative numbers, numbers too large, free entries such as 77 and
  // entries that hold a server. network_connect answers 0 for these while the other three variants
  // answer -1, so 0 alone does not tell a script that it connected.
  const struct {
    const char* name;
    double socket;
    double result;
  } cases[] = {
      {"network_connect", -1, 0},          {"network_connect", 1024, 0},
      {"network_connect", server, 0},      {"network_connect_async", -1, -1},
      {"network_connect_raw", 77, -1},     {"network_connect_raw_async", server, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Number(c.name, {N(c.socket), S("127.0.0.1"), N(port)}), c.result) << c.name << " " << c.socket;
    EXPECT_EQ(call.TakeErrors(), "Illegal socket index") << c.name << " " << c.socket;
  }
  // A failing plain connect gives its error.
  EXPECT_LT(Number("network_connect_raw", {N(sock), S("127.0.0.1"), N(test::ClosedLoopbackPort())}), 0);
  EXPECT_LT(Number("network_connect", {N(sock), S("127.0.0.1"), N(test::ClosedLoopbackPort())}), 0);
  EXPECT_TRUE(console.Contains("Socket ConnectWrap failed error:"));
}

TEST_F(NetworkBuiltinsTest, ConfigurationOptions) {
  int port = 0;
  const int32_t server = Server(1, &port);
  const auto udp = static_cast<int32_t>(Number("network_create_socket_ext", {N(1), N(0)}));
  ASSERT_GE(udp, 0);
  // Options 2 and 3 switch reliable UDP on and off, and the server rows show that they refuse a
  // server entry with an error yet still answer 0. An unknown option is the case that gives -1.
  const struct {
    double option;
    double id;
    double result;
    const char* error;
  } cases[] = {
      {2, server, 0, "unable to enable reliable UDP on a server it must be a socket"},
      {3, server, 0, "unable to disable reliable UDP on a server it must be a socket"},
      {9, udp, -1, "network_set_config : unknown parameter"},
      {-1, udp, -1, "network_set_config : unknown parameter"},
      {2, 5000, 0, ""},  // outside the table: nothing happens
      {4, 600, 0, ""},  // a free entry: nothing happens
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Number("network_set_config", {N(c.option), N(c.id)}), c.result) << c.option;
    EXPECT_EQ(call.TakeErrors(), c.error) << c.option;
  }
  EXPECT_EQ(Number("network_set_config", {N(2), N(udp)}), 0);
  EXPECT_TRUE(g_SocketTable[udp].socket->reliableUdp);
  EXPECT_EQ(Number("network_set_config", {N(3), N(udp)}), 0);
  EXPECT_FALSE(g_SocketTable[udp].socket->reliableUdp);
  // Option 5 takes its text as a third argument and stores it on the socket; the same call on a
  // server entry changes nothing there and reports an error.
  EXPECT_EQ(Number("network_set_config", {N(5), N(udp), S("chat")}), 0);
  EXPECT_EQ(g_SocketTable[udp].socket->wsProtocol, "chat");
  EXPECT_EQ(Number("network_set_config", {N(5), N(server), S("chat")}), 0);
  EXPECT_EQ(call.TakeErrors(), "unable to set WS Protocol on a server it must be a socket");
  // Options 0 and 1 change global settings, so their second argument is the new value and not a
  // socket id.
  EXPECT_EQ(Number("network_set_config", {N(0), N(1234)}), 0);
  EXPECT_EQ(g_NetworkConnectTimeout, 1234);
  EXPECT_EQ(Number("network_set_config", {N(1), N(1)}), 0);
  EXPECT_TRUE(g_NetworkAsyncConnect);
  EXPECT_EQ(Number("network_set_config", {N(1), N(0)}), 0);
  EXPECT_FALSE(g_NetworkAsyncConnect);

  // The message size limit: 1,000 passes, 1,001 is dropped with the warning.
  EXPECT_EQ(Number("network_set_config", {N(8), N(udp), N(1000)}), 0);
  test::NetPeer peer;
  ASSERT_TRUE(peer.OpenDatagram());
  const int udpPort = LocalPort(g_SocketTable[udp].socket->handle);
  // The oversized message goes out first, so when the first recorded event holds the y payload,
  // the other was dropped and is not merely late. The limit counts payload only: 1000 bytes pass
  // although the datagram is 1012 long.
  ASSERT_TRUE(peer.SendTo(udpPort, Framed(std::string(1001, 'x'))));
  ASSERT_TRUE(peer.SendTo(udpPort, Framed(std::string(1000, 'y'))));
  ASSERT_TRUE(Until([&] { return !events.empty(); }));
  EXPECT_EQ(EventBuffers()[0], std::string(1000, 'y'));
  EXPECT_TRUE(console.Contains("WARNING: Discarding 1001 byte message on socket " + std::to_string(udp) +
                               " - use network_set_config() to increase message size limit\n"));

  // The first time is for receiving and the second for sending; different values would expose a
  // swap.
  EXPECT_EQ(Number("network_set_timeout", {N(udp), N(250), N(300)}), 0);
  EXPECT_EQ(g_SocketTable[udp].socket->recvTimeout, 250u);
  EXPECT_EQ(g_SocketTable[udp].socket->sendTimeout, 300u);
  // An entry that holds no socket is skipped without an error result.
  EXPECT_EQ(Number("network_set_timeout", {N(900), N(250), N(300)}), 0);
}

TEST_F(NetworkBuiltinsTest, ResolvingGivesDottedTextOrNothing) {
  EXPECT_EQ(Text("network_resolve", {S("localhost")}), "127.0.0.1");
  EXPECT_EQ(Text("network_resolve", {S("127.0.0.1")}), "127.0.0.1");
  // The invalid top-level domain is reserved and never resolves, so this needs no outside name to
  // stay unregistered.
  EXPECT_EQ(Text("network_resolve", {S("no-such-host.invalid")}), "");
}

TEST_F(NetworkBuiltinsTest, BroadcastAndDatagramSendsNeedDatagramSockets) {
  const int32_t b = Buffer("ping");
  // Both the socket and the buffer are bad here, and the error names the buffer, so that is looked
  // at first.
  EXPECT_EQ(Number("network_send_broadcast", {N(0), N(5000), N(9999), N(4)}), -1);
  EXPECT_EQ(call.TakeErrors(), "Illegal Buffer ID");
  EXPECT_EQ(Number("network_send_broadcast", {N(300), N(5000), B(b), N(4)}), -1);
  EXPECT_TRUE(console.Contains("network_send_broadcast - invalid socket ID specified (300)\n"));
  const auto tcp = Number("network_create_socket", {N(0)});
  EXPECT_EQ(Number("network_send_broadcast", {N(tcp), N(5000), B(b), N(4)}), -1);
  EXPECT_TRUE(console.Contains("network_send_broadcast - can only send broadcast on UDP sockets\n"));
  // Both variants refuse a stream socket, an unknown buffer and a free entry in the same way; they
  // differ only in whether a header is added.
  for (const char* name : {"network_send_udp", "network_send_udp_raw"}) {
    EXPECT_EQ(Number(name, {N(tcp), S("127.0.0.1"), N(5000), B(b), N(4)}), -1);
    EXPECT_TRUE(console.Contains(std::string(name) + "() - can only send UDP on UDP sockets\n"));
    EXPECT_EQ(Number(name, {N(tcp), S("127.0.0.1"), N(5000), N(9999), N(4)}), -1);
    EXPECT_EQ(Number(name, {N(700), S("127.0.0.1"), N(5000), B(b), N(4)}), -1);
  }

  test::NetPeer peer;
  ASSERT_TRUE(peer.OpenDatagram());
  const auto udp = Number("network_create_socket", {N(1)});
  // A framed datagram reports 12 + 4 = 16 bytes, while the raw one below reports the bare 4.
  EXPECT_EQ(Number("network_send_udp", {N(udp), S("127.0.0.1"), N(peer.Port()), B(b), N(4)}), 16);
  EXPECT_EQ(peer.Read(), Framed("ping"));
  EXPECT_EQ(Number("network_send_udp_raw", {N(udp), S("127.0.0.1"), N(peer.Port()), B(b), N(4)}), 4);
  EXPECT_EQ(peer.Read(), "ping");

  // Through a server: its listener sends a plain framed datagram, whatever
  // its reliable setting says.
  int port = 0;
  const int32_t server = Server(1, &port);
  // Set directly on the listener because network_set_config refuses to do this for a server.
  g_SocketTable[server].server->listener->reliableUdp = true;
  EXPECT_EQ(Number("network_send_udp", {N(server), S("127.0.0.1"), N(peer.Port()), B(b), N(4)}), 16);
  EXPECT_EQ(peer.Read(), Framed("ping"));
}

TEST_F(NetworkBuiltinsTest, InALiveWallpaperEveryBuiltinSaysItIsInvalid) {
  LiveWallpaperMode = 1;
  // The name in the message is not always the one called: network_create_socket_ext reports itself
  // as network_create_socket.
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"network_create_socket", "network_create_socket"},
      {"network_create_socket_ext", "network_create_socket"},
      {"network_create_server", "network_create_server"},
      {"network_create_server_raw", "network_create_server_raw"},
      {"network_connect", "network_connect"},
      {"network_connect_raw", "network_connect_raw"},
      {"network_connect_async", "network_connect_async"},
      {"network_connect_raw_async", "network_connect_raw_async"},
      {"network_send_packet", "network_send_packet"},
      {"network_send_raw", "network_send_raw"},
      {"network_send_broadcast", "network_send_broadcast"},
      {"network_send_udp", "network_send_udp"},
      {"network_send_udp_raw", "network_send_udp_raw"},
      {"network_resolve", "network_resolve"},
      {"network_destroy", "network_destroy"},
      {"network_set_timeout", "network_set_timeout"},
      {"network_set_config", "network_set_config"},
  };
  for (const auto& c : cases) {
    // Calling without arguments shows that the wallpaper message comes ahead of any argument
    // check.
    RValue r = call.Call(c.name, {});
    FreeRValue(&r);
    const std::string errors = call.TakeErrors();
    // The builtin goes on after its message and may report more about the absent arguments, so
    // only the text before the first '|' is compared; without a '|' the whole text is.
    EXPECT_EQ(errors.substr(0, errors.find('|')), std::string("Error :: ") + c.shown + " invalid in a Live Wallpaper\n")
        << c.name;
  }
  // The builtin still does its work afterwards.
  EXPECT_GE(Number("network_create_socket", {N(0)}), 0);
}

}  // namespace
