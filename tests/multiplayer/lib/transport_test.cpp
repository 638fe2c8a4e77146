/*
 * Sends real UDP datagrams over loopback and checks how they are received, sorted and counted. Udp
 * is given a Poll and a set of callbacks at Init, and arriving datagrams reach Recorder when the
 * poll is pumped, so the tests send, let the loopback settle, then pump. Datagrams that begin with
 * the relay's magic arrive decoded through OnRelayMsg, others as plain bytes through OnMsg. The
 * last test uses a bare socket and makes its receive call fail on purpose.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Host/Net/Socket.h"
#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_relay_msg.h"
#include "net_kit.h"
#include "support/LoopbackSettle.h"

namespace {

// Copies what it is handed, so the tests can examine the messages after the pump has returned.
struct Recorder : TransportCallbacks {
  void OnMsg(const PeerAddress&, const uint8_t* msg, int length) override { peer.emplace_back(msg, msg + length); }
  void OnRelayMsg(const PeerAddress&, const UdpRelayMsg& msg, int length) override {
    relay.push_back(msg);
    relayLengths.push_back(length);
  }
  std::vector<std::vector<uint8_t>> peer;
  std::vector<UdpRelayMsg> relay;
  std::vector<int> relayLengths;
};

// PeerAddress keeps address and port in network byte order, so host-order values are converted
// here.
PeerAddress Loopback(uint16_t port) { return PeerAddress{htonl(0x7F000001), htons(port)}; }

TEST(UdpTransportTest, BindsAndLogsThePortInHostOrder) {
  test::LogLines log;
  UdpSocket socket(0);
  ASSERT_TRUE(socket.Valid());
  const uint16_t port = socket.BoundPort();
  EXPECT_EQ(log.Count("UDP bound to port " + std::to_string(port) + ".\n"), 1);
  // A chosen port is logged as itself (7000), not byte-swapped (22555).
  UdpSocket chosen(7000);
  // Another program may hold port 7000, so either line is accepted as long as it shows the right
  // number. 7000 is 0x1B58, and with its bytes swapped 0x581B, or 22555.
  if (chosen.Valid()) {
    EXPECT_EQ(log.Count("UDP bound to port 7000.\n"), 1);
  } else {
    EXPECT_EQ(log.Count("UDP could not bind to port 7000.\n"), 1);
  }
}

// A transport on a port the system picks, and a socket that sends to it.
struct LoopbackTransport {
  LoopbackTransport() {
    udp.Init(0, &poll, &recorder);
    // The system picks the port during Init, so the address can be formed only afterwards.
    to = Loopback(udp.Socket()->BoundPort());
  }
  // Declared before udp, which was given pointers to both, so they are destroyed after it.
  Poll poll;
  Recorder recorder;
  Udp udp;
  UdpSocket sender{0};
  PeerAddress to;
};

TEST(UdpTransportTest, DatagramsAreToldApartByTheRelayMagic) {
  LoopbackTransport t;
  const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  t.sender.SendTo(seven, 7, 0, t.to);
  // Nine bytes: the eight of the magic and one version byte. That is enough to count as a relay
  // message, however short.
  t.sender.SendTo(reinterpret_cast<const uint8_t*>("tuvrelay\x02"), 9, 0, t.to);
  uint8_t chat[kRelayBuffer];
  UdpRelayMsg msg(UdpRelayMsg::ChatMsg);
  msg.u.chat.src = 2;
  const int n = EncodeRelayMsg(msg, chat);
  t.sender.SendTo(chat, n, 0, t.to);
  test::SettleLoopback();
  t.poll.Pump();
  ASSERT_EQ(t.recorder.peer.size(), 1u);
  EXPECT_EQ(t.recorder.peer[0].size(), 7u);
  ASSERT_EQ(t.recorder.relay.size(), 2u);
  EXPECT_EQ(t.recorder.relay[0].version[0], 2);  // read from the datagram
  EXPECT_EQ(t.recorder.relay[0].version[1], 8);  // defaults of the fields that did not fit
  EXPECT_EQ(t.recorder.relay[0].version[2], 0);
  EXPECT_EQ(t.recorder.relay[0].type, 0);
  EXPECT_EQ(t.recorder.relayLengths[0], 9);
  EXPECT_EQ(t.recorder.relay[1].u.chat.src, 2);
  EXPECT_EQ(t.udp._packets_received, 3u);
  // Payload bytes alone are counted, for both kinds of message.
  EXPECT_EQ(t.udp._bytes_received, static_cast<uint32_t>(7 + 9 + n));
}

// A flooded port gives one poll a bounded number of datagrams; the rest wait
// for the next poll, in the order they came.
TEST(UdpTransportTest, APollTakesABoundedNumberOfDatagramsAndTheRestWait) {
  LoopbackTransport t;
  // 72 more than one poll takes, so the second pump must deliver exactly the remainder.
  constexpr int kSent = Udp::kDatagramsPerPoll + 72;
  for (int i = 0; i < kSent; ++i) {
    // The running number is sent low byte first in two bytes, so numbers above 255 stay distinct
    // when the order is checked.
    const uint8_t number[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
    t.sender.SendTo(number, 2, 0, t.to);
  }
  test::SettleLoopback();
  t.poll.Pump();
  EXPECT_EQ(t.recorder.peer.size(), static_cast<size_t>(Udp::kDatagramsPerPoll));
  t.poll.Pump();
  ASSERT_EQ(t.recorder.peer.size(), static_cast<size_t>(kSent));
  for (int i = 0; i < kSent; ++i) EXPECT_EQ(t.recorder.peer[i][0] | t.recorder.peer[i][1] << 8, i);
}

TEST(UdpTransportTest, EmptyAndFailingReceives) {
  test::LogLines log;
  UdpSocket socket(0);
  uint8_t buffer[16];
  PeerAddress from;
  // An empty queue and a failed call both return -1. The log is what tells them apart, and an
  // empty queue writes nothing there.
  EXPECT_EQ(socket.RecvFrom(buffer, sizeof buffer, &from), -1);
  EXPECT_EQ(log.Count("recvfrom WSAGetLastError"), 0);
  host::net::InjectFault(host::net::FaultCall::DatagramReceive, ECONNREFUSED, 1);
  EXPECT_EQ(socket.RecvFrom(buffer, sizeof buffer, &from), -1);
  host::net::ClearFaults();
  EXPECT_EQ(log.Count("recvfrom WSAGetLastError returned " + std::to_string(ECONNREFUSED)), 1);
  // The two would-block errors are translated to 10035, the Winsock number for that condition,
  // while ECONNREFUSED above was logged under its own number.
  EXPECT_EQ(SocketErrorNumber(EWOULDBLOCK), 10035);
  EXPECT_EQ(SocketErrorNumber(EAGAIN), 10035);
}

}  // namespace
