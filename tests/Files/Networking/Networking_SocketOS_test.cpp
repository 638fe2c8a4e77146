/*
 * Exercises the OS-facing half of the sockets: error numbers, address text, resolving, connecting,
 * receiving, binding, broadcasting and multicast groups. Some tests talk to real peers over
 * loopback, while others plant an error in the host layer with InjectFault so that no network is
 * needed. Results are checked along three paths: return values, fields of the socket, and the text
 * gathered by the console capture. Fault settings, the async flag and the interface list are
 * globals shared by the whole process, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "Files/Networking/Networking_Sockets.h"
#include "Host/Net/Socket.h"
#include "support/ConsoleCapture.h"
#include "support/NetPeer.h"

namespace {

// TearDown also runs when an ASSERT leaves a test early, so a planted fault or a switched-on async
// flag can't leak into the next test. Sockets local to a test body are destroyed before it, while
// the faults are still in force.
class SocketOSTest : public ::testing::Test {
 protected:
  void TearDown() override {
    host::net::ClearFaults();
    g_NetworkAsyncConnect = false;
    g_NetworkInterfaces.clear();
  }
  test::ConsoleCapture console;
};

TEST_F(SocketOSTest, SystemErrorsTakeTheirWinsockNumbersAndTexts) {
  struct Case {
    int error;
    int32_t code;
    // Compared with the whole captured output, so "" demands that nothing at all is printed.
    const char* printed;  // "" when the number has no text
  };
  const Case cases[] = {
      {EWOULDBLOCK, 10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
      {EINPROGRESS, 10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
      {ECONNREFUSED, 10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
      {ETIMEDOUT, 10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
      {EPROTONOSUPPORT, 10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
      {ENETUNREACH, 10051, ""},
      {EADDRINUSE, 10048, ""},
      {ENOENT, ENOENT, ""},  // outside the table: kept, and printed by no text
  };
  qvSocket s(eSocketType_udp, kSocketMessageLimit);
  ASSERT_EQ(s.CreateSocket(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(Network_ErrorCode(c.error), c.code);
    // A join taken over by the test leaves exactly that error behind.
    host::net::InjectFault(host::net::FaultCall::JoinGroup, c.error, 1);
    // The remaining 14 bytes are zero, which makes the group FF02::. The planted fault lasts for
    // one call, so each case uses up its own.
    const uint8_t group[16] = {0xFF, 2};
    ASSERT_EQ(host::net::JoinGroup(s.handle, group, 1), -1);
    console.Clear();
    // Takes no argument and reports the error the failed join left behind. A system call added
    // between the join and this line could replace that error.
    qvSocket::ReportLastError();
    EXPECT_EQ(console.All(), c.printed);
  }
}

TEST_F(SocketOSTest, AddressesReadAsTheScriptsSeeThem) {
  struct Case {
    std::string bytes;  // 16
    uint32_t scope;
    const char* text;
  };
  // The explicit length 6 matters: the bytes contain a zero, and without a length the string would
  // end after FF FF C0, giving 13 bytes instead of the 16 that memcpy reads below.
  const std::string mapped = std::string(10, '\0') + std::string("\xFF\xFF\xC0\x00\x02\x01", 6);
  const std::string linkLocal = std::string("\xFE\x80", 2) + std::string(13, '\0') + "\x01";
  const std::string global = std::string("\x20\x01\x0D\xB8", 4) + std::string(11, '\0') + "\x01";
  const std::string loopback = std::string(15, '\0') + "\x01";
  const Case cases[] = {
      {mapped, 0, "192.0.2.1"},
      {linkLocal, 12, "fe80::1%12"},
      {global, 5, "2001:db8::1"},  // the scope only for link-local addresses
      {loopback, 0, "::1"},
  };
  for (const Case& c : cases) {
    host::net::Address a;
    memcpy(a.bytes, c.bytes.data(), 16);
    a.scopeId = c.scope;
    char text[64];
    EXPECT_TRUE(AddressToString(a, text, sizeof text));
    EXPECT_STREQ(text, c.text);
  }
  host::net::Address a;
  memcpy(a.bytes, linkLocal.data(), 16);
  a.scopeId = 12;
  // "fe80::1%12" needs 11 bytes with its terminator, so 6 are too few. The starting "x" shows that
  // a failed call empties the buffer and doesn't just leave it alone or cut the text short.
  char small[6] = "x";
  EXPECT_FALSE(AddressToString(a, small, sizeof small));
  EXPECT_STREQ(small, "");
}

TEST_F(SocketOSTest, LocalhostResolvesToTheMappedLoopback) {
  host::net::Address a;
  ASSERT_TRUE(qvSocket::ResolveAddress("localhost", &a));
  EXPECT_EQ(g_NetworkLastResult, 0);
  char text[64];
  ASSERT_TRUE(AddressToString(a, text, sizeof text));
  EXPECT_STREQ(text, "127.0.0.1");
  const uint8_t kMapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};
  EXPECT_EQ(memcmp(a.bytes, kMapped, 16), 0);
  EXPECT_EQ(a.port, 0);
  // The .invalid domain is reserved, so no real host can ever answer to this name.
  EXPECT_FALSE(qvSocket::ResolveAddress("no-such-host.invalid", &a));
  EXPECT_NE(g_NetworkLastResult, 0);
}

TEST_F(SocketOSTest, ABlockingConnectToAClosedPortIsRefused) {
  const int port = test::ClosedLoopbackPort();
  qvSocket s(eSocketType_tcp, kSocketMessageLimit);
  s.id = 7;
  EXPECT_EQ(s.Connect("127.0.0.1", port), -1);
  EXPECT_EQ(console.All(), "Socket(7): Connection to 127.0.0.1 failed (10061)\n");
  // A refused blocking connect leaves no handle behind on the socket.
  EXPECT_EQ(s.handle, kNoHandle);
  EXPECT_EQ(g_NetworkLastResult, -1);
}

TEST_F(SocketOSTest, AnAsynchronousConnectReportsItsRefusalLater) {
  const int port = test::ClosedLoopbackPort();
  qvSocket s(eSocketType_tcp, kSocketMessageLimit);
  s.id = 3;
  g_NetworkAsyncConnect = true;
  // Here 0 means only that the attempt has started. The outcome comes from PollConnect, so callers
  // must look at connecting before they use the socket.
  EXPECT_EQ(s.Connect("localhost", port), 0);
  EXPECT_TRUE(s.connecting);
  EXPECT_EQ(console.All(), "");
  // The refusal has come back (a read wait leaves the socket's error for the poll).
  host::net::WaitReadable(s.handle, 5000);
  EXPECT_EQ(s.PollConnect(), -1);
  EXPECT_EQ(console.All(), "Socket(3): Connection failed (10061)\n");
}

TEST_F(SocketOSTest, AConnectReachesAListenerAndNamesItsTarget) {
  test::NetPeer listener;
  ASSERT_TRUE(listener.Listen());
  qvSocket s(eSocketType_tcp, kSocketMessageLimit);
  // One thread can play both sides because the system completes the handshake for a listening
  // socket before accept is called.
  ASSERT_EQ(s.Connect("localhost", listener.Port()), 0);
  EXPECT_EQ(std::string(s.ip), "[::ffff:127.0.0.1]:" + std::to_string(listener.Port()));
  EXPECT_EQ(s.port, listener.Port());
  EXPECT_FALSE(s.connecting);
  test::NetPeer accepted;
  ASSERT_TRUE(listener.AcceptInto(&accepted));
  // A peer that has gone: the sends fail and no signal stops the process.
  accepted.Close();
  int32_t sent = 0;
  // The first sends may still succeed, because the system takes the bytes before the peer's reset
  // comes back. The wait gives the reset time to arrive, and 200 rounds of 50 ms cap the loop at
  // about 10 seconds.
  for (int i = 0; i < 200 && sent >= 0; ++i) {
    host::net::WaitReadable(s.handle, 50);
    sent = host::net::Send(s.handle, "ping", 4);
  }
  EXPECT_EQ(sent, -1);
  EXPECT_EQ(Network_ErrorCode(host::net::LastError()), 10054);
}

TEST_F(SocketOSTest, ADatagramNamesItsIPv4SenderDotted) {
  qvSocket s(eSocketType_udp, kSocketMessageLimit);
  ASSERT_EQ(s.CreateSocket(), 0);
  // A default address has port 0, which lets the system choose a free one. It has to be asked for
  // with getsockname before the peer can send to it.
  host::net::Address any;
  ASSERT_EQ(s.Bind(any), 0);
  // The port the system picked, read back through a send to ourselves.
  test::NetPeer peer;
  ASSERT_TRUE(peer.OpenDatagram());
  sockaddr_in6 self{};
  socklen_t size = sizeof self;
  ASSERT_EQ(getsockname(s.handle, reinterpret_cast<sockaddr*>(&self), &size), 0);
  ASSERT_TRUE(peer.SendTo(ntohs(self.sin6_port), "hello"));
  ASSERT_EQ(host::net::WaitReadable(s.handle, 5000), 1);
  char buffer[16];
  const char* from = nullptr;
  int32_t fromPort = 0;
  EXPECT_EQ(s.ReceiveFrom(buffer, sizeof buffer, &from, &fromPort), 5);
  // The socket is IPv6, so an IPv4 sender reaches it as a mapped address; the caller still gets
  // the dotted text.
  EXPECT_STREQ(from, "127.0.0.1");
  EXPECT_EQ(fromPort, peer.Port());
}

TEST_F(SocketOSTest, BindingAPortInUseRetriesWithReuse) {
  test::NetPeer holder;
  // Linux lets two UDP sockets share a port through SO_REUSEADDR only if both have set it, so the
  // retry below depends on how the holder was opened.
  ASSERT_TRUE(holder.OpenDatagram(true));
  qvSocket s(eSocketType_udp, kSocketMessageLimit);
  ASSERT_EQ(s.CreateSocket(), 0);
  host::net::Address any;
  any.port = static_cast<uint16_t>(holder.Port());
  EXPECT_EQ(s.Bind(any), 0);
  // This message prints the code in hex, padded with spaces to eight places: 0x2740 is 10048, the
  // number for EADDRINUSE. Bind still returns 0 because the second attempt succeeds.
  EXPECT_EQ(console.All(), "Error (0x    2740): Can't bind port\nSetting SO_REUSEADDR and retrying...");
}

TEST_F(SocketOSTest, ABroadcastCountsEveryFailingSend) {
  qvSocket s(eSocketType_udp, kSocketMessageLimit);
  ASSERT_EQ(s.CreateSocket(), 0);
  s.multicast = true;
  g_NetworkInterfaces = {1, 4};
  // Every send stays in the test's hands: nothing reaches a network.
  host::net::InjectFault(host::net::FaultCall::BroadcastSend, 0, -1);
  host::net::InjectFault(host::net::FaultCall::MulticastSend, ENETUNREACH, -1);
  EXPECT_EQ(s.Broadcast(6510, "hi", 2), -2);
  EXPECT_TRUE(s.broadcastEnabled);
  EXPECT_EQ(console.All(),
            "Failed to send multicast message to [FF02::1%1]:6510: (10051)\n"
            "Failed to send multicast message to [FF02::1%4]:6510: (10051)\n");
  console.Clear();
  host::net::InjectFault(host::net::FaultCall::MulticastSend, 0, -1);
  EXPECT_EQ(s.Broadcast(6510, "hi", 2), 0);
  EXPECT_EQ(console.All(), "");
  host::net::InjectFault(host::net::FaultCall::BroadcastSend, ENETUNREACH, -1);
  // The multicast fault still reports success here, so the one line printed comes from the
  // broadcast send. The result is -2 again, so it can't be read as the number of lines printed.
  EXPECT_EQ(s.Broadcast(6510, "hi", 2), -2);
  EXPECT_EQ(console.All(), "Error sending broadcast message to 255.255.255.255:6510 (10051)\n");
}

TEST_F(SocketOSTest, AFailedJoinIsTriedAgainAndAFailedLeaveIsDropped) {
  qvSocket s(eSocketType_udp, kSocketMessageLimit);
  ASSERT_EQ(s.CreateSocket(), 0);
  s.id = 9;
  host::net::InjectFault(host::net::FaultCall::JoinGroup, ENODEV, 1);
  // The argument is the full set of interfaces wanted, not a change to it. A failed join isn't
  // recorded, which is why the same call below tries again. ENODEV has no Winsock number in the
  // table and shows up as plain 19.
  s.UpdateMulticast({2});
  EXPECT_TRUE(s.joinedInterfaces.empty());
  EXPECT_EQ(console.All(), "[Socket 9] Failed to join multicast group FF02::1%2 (error code 19)\n");
  console.Clear();
  host::net::InjectFault(host::net::FaultCall::JoinGroup, 0, -1);
  s.UpdateMulticast({2});
  EXPECT_EQ(s.joinedInterfaces, (std::set<uint32_t>{2}));
  EXPECT_EQ(console.All(), "");
  host::net::InjectFault(host::net::FaultCall::LeaveGroup, ENODEV, 1);
  s.UpdateMulticast({});
  EXPECT_TRUE(s.joinedInterfaces.empty());
  EXPECT_EQ(console.All(), "[Socket 9] Failed to leave multicast group FF02::1%2 (error code 19)\n");
  console.Clear();
  // The failed leave already removed interface 2 from joinedInterfaces, so nothing is left to
  // leave and no second message appears.
  s.UpdateMulticast({});
  EXPECT_EQ(console.All(), "");
}

}  // namespace
