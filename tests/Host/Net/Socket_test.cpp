/*
 * Drives the host::net socket calls over loopback connections and checks peer naming, injected
 * faults, sends to a closed peer and the text of addresses. The accept test connects to a
 * Listener, one IPv6 socket with V6Only off, so the same handle takes IPv4 and IPv6 clients.
 * LastError is read straight after the failing call, because a later call could replace the value.
 * InjectFault takes no handle, so a fault is not tied to one socket and the test that sets faults
 * clears them before it ends.
 */
#include "Host/Net/Socket.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "support/NetPeer.h"

namespace {

// A dual-stack listener on a port the system picks.
struct Listener {
  int32_t handle = -1;
  int port = 0;
  Listener() {
    handle = host::net::OpenSocket(true);
    host::net::SetOption(handle, host::net::Option::V6Only, 0);
    host::net::Address any;
    // On failure the port stays 0, which the test checks for before it uses the listener; the
    // destructor still closes the handle.
    if (host::net::Bind(handle, any) != 0 || host::net::Listen(handle, 5) != 0) return;
    sockaddr_in6 a{};
    socklen_t size = sizeof a;
    getsockname(handle, reinterpret_cast<sockaddr*>(&a), &size);
    port = ntohs(a.sin6_port);
  }
  ~Listener() { host::net::Close(handle); }
};

TEST(HostNetTest, AnAcceptedPeerIsNamedAsTheSystemNamesIt) {
  Listener listener;
  ASSERT_GT(listener.port, 0);
  struct Case {
    int family;
    const char* connectTo;
    const char* named;
  };
  for (const Case& c : {Case{AF_INET, "127.0.0.1", "::ffff:127.0.0.1"}, Case{AF_INET6, "::1", "::1"}}) {
    SCOPED_TRACE(c.connectTo);
    const int client = socket(c.family, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    sockaddr_storage to{};
    socklen_t size = 0;
    if (c.family == AF_INET) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(to);
      v4 = test::NetPeer::Loopback(listener.port);
      size = sizeof v4;
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(to);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = in6addr_loopback;
      v6.sin6_port = htons(static_cast<uint16_t>(listener.port));
      size = sizeof v6;
    }
    // The system completes the connection from the listen backlog, so one thread can connect first
    // and accept afterwards.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), size), 0);
    host::net::Address peer;
    const int32_t accepted = host::net::Accept(listener.handle, &peer);
    ASSERT_GE(accepted, 0);
    std::string name;
    uint16_t port = 0;
    ASSERT_EQ(host::net::PeerName(accepted, &name, &port), 0);
    EXPECT_EQ(name, c.named);
    sockaddr_in6 local{};
    socklen_t localSize = sizeof local;
    getsockname(client, reinterpret_cast<sockaddr*>(&local), &localSize);
    // For the IPv4 client the system fills in a sockaddr_in, whose port lies at the same offset as
    // sin6_port, so this read serves both families.
    EXPECT_EQ(port, ntohs(local.sin6_port));
    EXPECT_EQ(peer.port, port);
    // Accepted sockets never wait: nothing has been sent yet.
    char byte;
    EXPECT_EQ(host::net::Receive(accepted, &byte, 1), -1);
    EXPECT_EQ(host::net::LastError(), EAGAIN);
    host::net::Close(accepted);
    close(client);
  }
}

TEST(HostNetTest, AFaultTakesOverOnlyItsCallForItsCount) {
  const int32_t s = host::net::OpenSocket(false);
  ASSERT_GE(s, 0);
  const uint8_t group[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // The count of 2 covers exactly the two joins below; the leave gets its own fault, where error 0
  // stands for success.
  host::net::InjectFault(host::net::FaultCall::JoinGroup, ENODEV, 2);
  EXPECT_EQ(host::net::JoinGroup(s, group, 1), -1);
  EXPECT_EQ(host::net::LastError(), ENODEV);
  EXPECT_EQ(host::net::JoinGroup(s, group, 1), -1);
  host::net::InjectFault(host::net::FaultCall::LeaveGroup, 0, 1);
  EXPECT_EQ(host::net::LeaveGroup(s, group, 1), 0);  // pretended
  host::net::ClearFaults();
  host::net::Close(s);
}

TEST(HostNetTest, ASendToAPeerThatClosedFailsWithoutASignal) {
  // With the default action a SIGPIPE would end the test program.
  void (*previous)(int) = signal(SIGPIPE, SIG_DFL);
  test::NetPeer listener, client, accepted;
  ASSERT_TRUE(listener.Listen());
  ASSERT_TRUE(client.Connect(listener.Port()));
  ASSERT_TRUE(listener.AcceptInto(&accepted));
  accepted.Close();
  const char bytes[] = "after the close";
  // The first send can still be taken before the peer's reset comes back.
  int32_t sent = host::net::Send(client.Handle(), bytes, sizeof bytes);
  if (sent >= 0) {
    // The reset shows as an error on the handle (bounded wait).
    pollfd p{client.Handle(), 0, 0};
    // With no events requested, poll still reports an error or hang-up, so it wakes for the reset
    // and not for mere writability.
    poll(&p, 1, 5000);
    sent = host::net::Send(client.Handle(), bytes, sizeof bytes);
  }
  EXPECT_LT(sent, 0);
  const int error = host::net::LastError();
  EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
  signal(SIGPIPE, previous);
}

TEST(HostNetTest, AddressesReadDottedWhenMapped) {
  host::net::Address a;
  a.bytes[10] = a.bytes[11] = 0xFF;
  a.bytes[12] = 10;
  a.bytes[15] = 7;
  EXPECT_EQ(host::net::NumericText(a), "10.0.0.7");
  // One changed byte breaks the ::ffff prefix, so the last four bytes 10, 0, 0, 7 now read as the
  // hex groups a00 and 7.
  a.bytes[11] = 0xFE;
  EXPECT_EQ(host::net::NumericText(a), "::fffe:a00:7");
}

}  // namespace
