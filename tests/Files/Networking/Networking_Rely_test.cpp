/*
 * Checks the reliable layer over UDP by building and parsing its datagrams by hand, so the
 * expected wire layout is written down apart from the sending code. The fixture opens two real
 * sockets and a loopback peer, while timing runs on a clock that the tests move in microseconds.
 * Sent data stays in g_relyPending until an acknowledgement lists its number, and received numbers
 * are remembered per peer in g_relyPeers. Timed resends and acknowledgements go out in
 * Rely_Update, so a test moves the clock first and then calls it. These tables are global and are
 * cleared around each test.
 */
#include "Files/Networking/Networking_Rely.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Host/Net/Socket.h"
#include "Platform/FrameClock.h"
#include "support/ConsoleCapture.h"
#include "support/LoopbackSettle.h"
#include "support/NetPeer.h"

namespace {

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}

// A reliable-UDP datagram as a peer would send it.
std::string Datagram(uint8_t kind, uint32_t sequence, const std::string& payload) {
  // The header starts with four zero bytes that hold the checksum's place, then the kind and three
  // zero bytes. With a number and "hello" the datagram is 4 + 4 + 4 + 5 = 17 bytes.
  std::string d = Le32(0) + std::string(1, static_cast<char>(kind)) + std::string(3, '\0');
  // Kind 0 carries no number, so its payload starts at byte 8 instead of 12.
  if (kind != 0) d += Le32(sequence);
  d += payload;
  const std::string crc =
      Le32(Rely_Checksum(reinterpret_cast<const uint8_t*>(d.data()), static_cast<int32_t>(d.size())));
  // The checksum leaves out its own four bytes, so putting it in place afterwards does not change
  // its value.
  return d.replace(0, 4, crc);
}

// An acknowledgement has a number of its own in the header; the numbers it confirms are its
// payload, four bytes each.
std::string AckOf(uint32_t sequence, const std::vector<uint32_t>& numbers) {
  std::string list;
  for (uint32_t n : numbers) list += Le32(n);
  return Datagram(2, sequence, list);
}

struct Parsed {
  uint8_t kind;
  uint32_t sequence;
  std::vector<uint32_t> acked;
  std::string payload;
  bool crcGood;
};
// Reads the 12-byte numbered header, so it fits kinds 1 and 2 only. Anything shorter, an empty
// read included, comes back all zero with crcGood false, which makes the caller's expectations
// fail instead of reading past the end.
Parsed Parse(const std::string& d) {
  Parsed p{};
  const auto* b = reinterpret_cast<const uint8_t*>(d.data());
  if (d.size() < 12) return p;
  p.kind = b[4];
  p.sequence = ReadLE32(b + 8);
  p.crcGood = ReadLE32(b) == Rely_Checksum(b, static_cast<int32_t>(d.size()));
  p.payload = d.substr(12);
  if (p.kind == 2)
    for (size_t at = 12; at + 4 <= d.size(); at += 4) p.acked.push_back(ReadLE32(b + at));
  return p;
}

class RelyTest : public ::testing::Test {
 protected:
  static int64_t FakeNow() { return now; }
  void SetUp() override {
    now = 10000000;
    g_NetworkClock = &FakeNow;
    Network_ClearSocketTable();
    // The counter is global; starting it at 1 lets the tests name the numbers they expect.
    g_relyNextSequence = 1;
    RelyPending_Clear();
    g_relyPeers.clear();
    sender = NewUdpSocket();
    receiver = NewUdpSocket();
    ASSERT_TRUE(peer.OpenDatagram());
  }
  void TearDown() override {
    // The timings, the clock and the tables outlive the fixture, so what a test changed is put
    // back for the next one.
    Network_FreeAllSockets();
    RelyPending_Clear();
    g_relyPeers.clear();
    g_relyResendTime = 3.0f;
    g_relyAckSendTime = 1.0f;
    g_NetworkClock = &Timing_GetTime;
  }
  // A UDP socket entry bound to a port of its own on every address.
  static int32_t NewUdpSocket() {
    const int32_t id = AllocSocketSlot();
    auto* s = new qvSocket(eSocketType_udp, kSocketMessageLimit);
    g_SocketTable[id].socket = s;
    s->id = id;
    s->reliableUdp = true;
    EXPECT_EQ(s->CreateSocket(), 0);
    EXPECT_EQ(s->Bind(host::net::Address{}), 0);
    return id;
  }
  static qvSocket& Socket(int32_t id) { return *g_SocketTable[id].socket; }
  static int32_t PortOf(int32_t id) {
    sockaddr_in6 a{};
    socklen_t size = sizeof a;
    getsockname(Socket(id).handle, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin6_port);
  }
  // The next datagram that reached the socket, with its sender's text and port.
  static std::string Take(int32_t id, std::string* ip = nullptr, int32_t* port = nullptr) {
    // The wait is bounded. A timeout gives the same empty string as an empty datagram.
    if (host::net::WaitReadable(Socket(id).handle, 5000) != 1) return "";
    char buffer[4096];
    const char* from = nullptr;
    int32_t fromPort = 0;
    const int32_t n = Socket(id).ReceiveFrom(buffer, sizeof buffer, &from, &fromPort);
    if (ip != nullptr) *ip = from;
    if (port != nullptr) *port = fromPort;
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  static bool Waiting(int32_t id) { return host::net::WaitReadable(Socket(id).handle, 0) == 1; }
  // Rely_Receive over an exactly sized copy: the payload, or nothing when dropped.
  static std::optional<std::string> Receive(int32_t id, const std::string& d, const char* ip, int32_t port) {
    std::vector<uint8_t> bytes(d.begin(), d.end());
    // The result points into the buffer passed in, so the payload's length is what remains after
    // it: a numbered "once" is 16 bytes with the payload at 12, leaving 4. Null also comes back
    // for an acknowledgement, which has nothing for the caller.
    const uint8_t* payload = Rely_Receive(id, bytes.data(), static_cast<int32_t>(bytes.size()), ip, port);
    if (payload == nullptr) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(payload),
                       bytes.size() - static_cast<size_t>(payload - bytes.data()));
  }
  // Gives the payload's size without the header, or -1 when the send is refused.
  int32_t Send(int32_t id, const std::string& to, int32_t port, const std::string& payload) {
    return Rely_SendReliable(id, to.c_str(), port, reinterpret_cast<const uint8_t*>(payload.data()),
                             static_cast<int32_t>(payload.size()));
  }

  static inline int64_t now = 0;
  test::ConsoleCapture console;
  test::NetPeer peer;
  int32_t sender = -1, receiver = -1;
};

TEST_F(RelyTest, TheChecksumIsTheUninvertedCrcOfEverythingAfterIt) {
  // The usual CRC-32 of "123456789" is 0xCBF43926; without the final inversion it is the complement.
  const std::string d = std::string("\xAA\xBB\xCC\xDD", 4) + "123456789";
  // The four leading bytes are not zero, which shows that they are skipped and not merely
  // harmless.
  EXPECT_EQ(Rely_Checksum(reinterpret_cast<const uint8_t*>(d.data()), static_cast<int32_t>(d.size())), 0x340BC6D9u);
}

// Data and acknowledgements draw on one counter: the data takes 1 and the acknowledgement 2. The
// peer's number 40 belongs to the peer's own count and is only echoed in the list.
TEST_F(RelyTest, TheFirstDatagramIsNumberOneAndTheNextAcknowledgementTwo) {
  EXPECT_EQ(Send(sender, "127.0.0.1", peer.Port(), "hello"), 5);
  const Parsed sent = Parse(peer.Read());
  EXPECT_TRUE(sent.crcGood);
  EXPECT_EQ(sent.kind, 1);
  EXPECT_EQ(sent.sequence, 1u);
  EXPECT_EQ(sent.payload, "hello");

  EXPECT_EQ(Receive(sender, Datagram(1, 40, "data"), "127.0.0.1", peer.Port()), "data");
  now += 1000000;  // not more than a second yet
  Rely_Update();
  now += 1;
  Rely_Update();
  const Parsed ack = Parse(peer.Read());
  EXPECT_TRUE(ack.crcGood);
  EXPECT_EQ(ack.kind, 2);
  EXPECT_EQ(ack.sequence, 2u);
  EXPECT_EQ(ack.acked, std::vector<uint32_t>{40});
  EXPECT_EQ(console.All(), "");
}

TEST_F(RelyTest, AFlippedBitIsDroppedUnacknowledgedAndResent) {
  ASSERT_EQ(Send(sender, "127.0.0.1", PortOf(receiver), "payload"), 7);
  std::string ip;
  int32_t port = 0;
  std::string d = Take(receiver, &ip, &port);
  EXPECT_EQ(ip, "127.0.0.1");
  // Byte 14 is the third of the payload, after the 12-byte header: 'y' (0x79) becomes 'i' (0x69)
  // while the checksum stays as sent.
  d[14] ^= 0x10;
  EXPECT_FALSE(Receive(receiver, d, ip.c_str(), port).has_value());
  EXPECT_EQ(console.All(),
            "RELY: crc on incoming packet from 127.0.0.1:" + std::to_string(port) + " does not match, discarding!\n");

  // Two seconds is past the acknowledgement delay of 1 but short of the resend time of 3, so
  // silence here means the damaged datagram was not noted as received.
  now += 2000000;
  Rely_Update();
  EXPECT_FALSE(Waiting(sender));  // no acknowledgement
  EXPECT_FALSE(Waiting(receiver));  // no resend yet
  now += 1000001;
  Rely_Update();
  // The good copy is accepted under the same number, so the damaged one cannot have been
  // remembered as a duplicate.
  EXPECT_EQ(Receive(receiver, Take(receiver), ip.c_str(), port), "payload");
  // One resend a frame, and the record stays until acknowledged.
  EXPECT_EQ(g_relyPending.size(), 1u);
  // A resend restarts the wait: the next one is counted from this moment and not from the first
  // send.
  EXPECT_EQ(g_relyPending.front().sentTime, now);
}

// A peer that acknowledges nothing: what is kept for resending stops at the
// bound, and later sends are refused whole, nothing of them sent; an
// acknowledgement makes room again.
TEST_F(RelyTest, WhatIsKeptForAPeerThatNeverAnswersIsBounded) {
  // 320 sends offer 19,200,000 payload bytes, which has to exceed kSendHoldLimit for any refusal
  // to happen.
  const std::string payload(60000, 'r');
  int32_t refused = 0;
  std::vector<uint32_t> taken;
  for (int32_t i = 0; i < 320; ++i) {
    // Read before the send, because a successful send moves the counter on; this is the number the
    // peer must acknowledge later.
    const uint32_t next = g_relyNextSequence;
    const int32_t answer = Send(sender, "127.0.0.1", peer.Port(), payload);
    if (answer == -1) {
      ++refused;
      EXPECT_EQ(g_relyNextSequence, next) << "a refused send takes no number";
    } else {
      taken.push_back(next);
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_LE(RelyPending_Bytes(sender), kSendHoldLimit);
  int64_t kept = 0;
  // The bound counts whole datagrams, headers included, so each of these weighs 60,012 bytes.
  for (const RelyPending& p : g_relyPending) kept += static_cast<int64_t>(p.datagram.size());
  EXPECT_EQ(kept, RelyPending_Bytes(sender));
  // The peer answers: the room is back.
  EXPECT_FALSE(Receive(sender, AckOf(90000, taken), "127.0.0.1", peer.Port()).has_value());
  EXPECT_EQ(RelyPending_Bytes(sender), 0);
  EXPECT_EQ(Send(sender, "127.0.0.1", peer.Port(), payload), 60000);
}

TEST_F(RelyTest, ADuplicateReachesTheGameOnce) {
  const std::string d = Datagram(1, 9, "once");
  EXPECT_EQ(Receive(receiver, d, "10.0.0.2", 5555), "once");
  EXPECT_FALSE(Receive(receiver, d, "10.0.0.2", 5555).has_value());
  EXPECT_EQ(console.All(), "Already received packet 9 from 10.0.0.2:5555\n");
  // Another port, or another receiving socket, is another peer.
  EXPECT_EQ(Receive(receiver, d, "10.0.0.2", 5556), "once");
  EXPECT_EQ(Receive(sender, d, "10.0.0.2", 5555), "once");
  // The three peers are the receiver with port 5555, the receiver with 5556 and the sender with
  // 5555.
  EXPECT_EQ(g_relyPeers.size(), 3u);
}

TEST_F(RelyTest, AFullRingIsAcknowledgedAtOnce) {
  std::vector<uint32_t> numbers;
  for (uint32_t n = 100; n < 100 + 254; ++n) {
    // Number 353 is the 254th (353 - 100 + 1). The check stands before it is delivered, when 253
    // are waiting.
    if (n == 353) {
      test::SettleLoopback();
      EXPECT_FALSE(peer.WaitReadable(0));  // 253 waiting: not yet
    }
    numbers.push_back(n);
    ASSERT_TRUE(Receive(receiver, Datagram(1, n, "x"), "127.0.0.1", peer.Port()).has_value());
  }
  // The clock has not moved and Rely_Update was not called, so Rely_Receive itself sent this one.
  const Parsed ack = Parse(peer.Read());
  EXPECT_EQ(ack.kind, 2);
  EXPECT_EQ(ack.acked, numbers);
  // A number of the ring is still known after the acknowledgement.
  EXPECT_FALSE(Receive(receiver, Datagram(1, 300, "x"), "127.0.0.1", peer.Port()).has_value());
}

TEST_F(RelyTest, AnAcknowledgedDatagramIsNeverResent) {
  Send(sender, "127.0.0.1", peer.Port(), "x");
  ASSERT_EQ(Parse(peer.Read()).sequence, 1u);
  // An acknowledgement of a number never sent changes nothing.
  EXPECT_FALSE(Receive(sender, AckOf(50, {999}), "127.0.0.1", peer.Port()).has_value());
  ASSERT_EQ(g_relyPending.size(), 1u);
  EXPECT_EQ(g_relyPending.front().sequence, 1u);
  EXPECT_FALSE(Receive(sender, AckOf(51, {1}), "127.0.0.1", peer.Port()).has_value());
  EXPECT_TRUE(g_relyPending.empty());

  // Later frames send the acknowledgements of those acknowledgements, never the datagram.
  for (int frame = 0; frame < 5; ++frame) {
    // 3.1 seconds is more than both the acknowledgement delay and the resend time, so every frame
    // has the chance to send either.
    now += 3100000;
    Rely_Update();
  }
  int acks = 0;
  test::SettleLoopback();
  while (peer.WaitReadable(0)) {
    const Parsed p = Parse(peer.Read());
    EXPECT_EQ(p.kind, 2);
    // Acknowledgements are themselves kept and resent, so the same list may arrive several times;
    // only a minimum is checked below.
    if (p.kind == 2 && p.acked == std::vector<uint32_t>{50, 51}) ++acks;
  }
  EXPECT_GE(acks, 1);
}

TEST_F(RelyTest, ShortAndUnknownDatagramsAreDroppedWithoutReadingPastThem) {
  const std::string malformed = "RELY: malformed packet from 10.1.1.1:77 (unknown type).  discarding!\n";
  struct Case {
    const char* name;
    std::string datagram;
    bool kept;
  };
  std::vector<Case> cases;
  for (size_t n = 0; n < 8; ++n) cases.push_back({"shorter than any header", std::string(n, '\x01'), false});
  // Lengths 8 to 11 reach past the kind byte but end inside the number.
  for (uint8_t kind : {1, 2})
    for (size_t n = 8; n < 12; ++n)
      cases.push_back({"shorter than a numbered header", Datagram(kind, 5, "").substr(0, n), false});
  for (Case& c : cases) {
    // Give the cut datagrams a good checksum, so only their length drops them.
    if (c.datagram.size() >= 8) {
      auto* b = reinterpret_cast<uint8_t*>(c.datagram.data());
      WriteLE32(b, Rely_Checksum(b, static_cast<int32_t>(c.datagram.size())));
    }
  }
  cases.push_back({"an unknown kind", Datagram(5, 1, "zz"), false});
  cases.push_back({"an unnumbered payload", Datagram(0, 0, "free"), true});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.datagram.size()));
    console.Clear();
    const auto payload = Receive(receiver, c.datagram, "10.1.1.1", 77);
    EXPECT_EQ(payload.has_value(), c.kept);
    EXPECT_EQ(console.All(), c.kept ? "" : malformed);
  }
  // The same unnumbered datagram is delivered again: without a number there is no duplicate check,
  // and no peer record is made.
  EXPECT_EQ(Receive(receiver, Datagram(0, 0, "free"), "10.1.1.1", 77), "free");
  EXPECT_TRUE(g_relyPeers.empty());
}

TEST_F(RelyTest, ResendsGiveUpOnAGoneSocketAndGoOneAFrame) {
  Send(sender, "127.0.0.1", peer.Port(), "a");
  Send(receiver, "127.0.0.1", peer.Port(), "b");
  Send(receiver, "127.0.0.1", peer.Port(), "c");
  // Takes the three first sends off the peer, so that the next read can only be a resend.
  for (int i = 0; i < 3; ++i) peer.Read();
  FreeSocket(sender);
  now += 3000001;
  Rely_Update();  // "a" cannot go and is given up; "b" goes, and the frame's resend is spent
  EXPECT_EQ(Parse(peer.Read()).payload, "b");
  test::SettleLoopback();
  EXPECT_FALSE(peer.WaitReadable(0));
  ASSERT_EQ(g_relyPending.size(), 2u);
  // "b" (number 2) went to the back when it was resent, leaving "c" (number 3) next in turn.
  EXPECT_EQ(g_relyPending.front().sequence, 3u);
  EXPECT_EQ(g_relyPending.back().sequence, 2u);
}

TEST_F(RelyTest, TimingsAreSetFromTextWithinTheirLimits) {
  struct Case {
    const char* name;
    const char* text;
    float resend, ack;
  };
  // The rows build on each other: each expects both values as all rows so far have left them. A
  // value over its limit or an unknown name changes nothing, so 31 leaves 5.5 standing, and 10 is
  // accepted where 10.5 is not.
  const Case cases[] = {
      {"resend_time", "5.5", 5.5f, 1.0f},     {"resend_time", "31", 5.5f, 1.0f}, {"ack_send_time", "10", 5.5f, 10.0f},
      {"ack_send_time", "10.5", 5.5f, 10.0f}, {"other", "2", 5.5f, 10.0f},
  };
  for (const Case& c : cases) {
    Rely_SetTiming(c.name, c.text);
    EXPECT_EQ(g_relyResendTime, c.resend) << c.name << " " << c.text;
    EXPECT_EQ(g_relyAckSendTime, c.ack) << c.name << " " << c.text;
  }
}

}  // namespace
