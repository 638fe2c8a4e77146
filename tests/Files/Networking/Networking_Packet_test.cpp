#include "Files/Networking/Networking_Packet.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code_Runner.h"
#include "Files/Networking/Networking_Rely.h"
#include "Host/Net/Socket.h"
#include "Platform/FrameClock.h"
#include "support/ConsoleCapture.h"
#include "support/NetPeer.h"

namespace {

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(s.data()), v);
  return s;
}

std::string Framed(const std::string& payload) {
  return Le32(kPacketMagic) + Le32(12) + Le32(static_cast<uint32_t>(payload.size())) + payload;
}

std::string Header(uint32_t magic, uint32_t word, int32_t length) {
  return Le32(magic) + Le32(word) + Le32(static_cast<uint32_t>(length));
}

// Feeds each read to the cutter as a stream socket's read loop does and
// collects the messages.
std::vector<std::string> Cut(qvSocket& s, const std::vector<std::string>& reads, bool once = false) {
  std::vector<std::string> out;
  for (const std::string& read : reads) {
    const auto* cursor = reinterpret_cast<const uint8_t*>(read.data());
    const uint8_t* end = cursor + read.size();
    const uint8_t* message = nullptr;
    int32_t length = 0;
    while (UnpackKVR(&s, &cursor, &end, &message, &length)) {
      out.emplace_back(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
      if (once) break;
    }
  }
  return out;
}

class PacketTest : public ::testing::Test {
 protected:
  void TearDown() override { g_NetworkDebug = false; }
  test::ConsoleCapture console;
};

TEST_F(PacketTest, TheHeaderIsMagicTwelveAndLengthLittleEndian) {
  uint8_t header[12];
  WritePacketHeader(header, 0x01020304);
  const uint8_t expected[12] = {0xDE, 0xC0, 0xAD, 0xDE, 12, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(memcmp(header, expected, 12), 0);

  // A framed send puts header and payload out in one piece.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  qvSocket s(eSocketType_tcp, kSocketMessageLimit);
  s.handle = pair[0];
  EXPECT_EQ(qvSocket::SendPacket(&s, reinterpret_cast<const uint8_t*>("hello"), 5), 17);
  char got[64] = {};
  ASSERT_EQ(recv(pair[1], got, sizeof got, 0), 17);
  EXPECT_EQ(std::string(got, 17), Framed("hello"));
  ::close(pair[1]);
}

TEST_F(PacketTest, StreamsAreCutBackIntoTheMessagesSent) {
  const std::string a = Framed("first"), b = Framed("second!");
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> messages;
  };
  const std::string big = Framed(std::string(40, 'x'));
  const Case cases[] = {
      {"two in one read, in order", {a + b}, {"first", "second!"}},
      {"split over three reads", {a.substr(0, 3), a.substr(3, 10), a.substr(13)}, {"first"}},
      {"split inside the header and joined to the next", {a.substr(0, 7), a.substr(7) + b}, {"first", "second!"}},
      {"an empty payload", {Framed("") + a}, {"", "first"}},
      {"debugger packets pass whole",
       {Header(kDebugPacketMagic, 44, 16) + "ABCD" + a},
       {Header(kDebugPacketMagic, 44, 16) + "ABCD", "first"}},
      {"a split debugger packet waits",
       {Header(kDebugPacketMagic, 44, 14), "xy"},
       {Header(kDebugPacketMagic, 44, 14) + "xy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvSocket s(eSocketType_tcp, kSocketMessageLimit);
    EXPECT_EQ(Cut(s, c.reads), c.messages);
    EXPECT_EQ(s.partialLength, 0);
    EXPECT_EQ(console.All(), "");
  }
}

TEST_F(PacketTest, TheMessageLimitDropsWithAWarningAndTheStreamGoesOn) {
  const std::string warning =
      "WARNING: Discarding 17 byte message on socket 3 - use network_set_config() to increase message size limit\n";
  qvSocket s(eSocketType_tcp, 16);
  s.id = 3;
  const std::string exact = Framed(std::string(16, 'e')), over = Framed(std::string(17, 'o'));
  EXPECT_EQ(Cut(s, {exact + over + Framed("next")}), (std::vector<std::string>{std::string(16, 'e'), "next"}));
  EXPECT_EQ(console.All(), warning);

  // The tail of a dropped message arrives in later reads and is skipped.
  console.Clear();
  EXPECT_EQ(Cut(s, {over.substr(0, 15), over.substr(15, 6), over.substr(21) + Framed("after")}),
            std::vector<std::string>{"after"});
  EXPECT_EQ(console.All(), warning);
  EXPECT_EQ(s.skipBytes, 0);

  // A length word of 0x7FFFFFFF is never kept, only counted down.
  console.Clear();
  qvSocket big(eSocketType_tcp, kServerMessageLimit);
  EXPECT_TRUE(Cut(big, {Header(kPacketMagic, 12, 0x7FFFFFFF) + std::string(100, 'z')}).empty());
  EXPECT_EQ(big.skipBytes, 0x7FFFFFFF - 100);
  EXPECT_EQ(big.partialCapacity, 0);
  EXPECT_NE(console.All().find("Discarding 2147483647 byte message"), std::string::npos);

  // A debugger packet's limit counts its own words: 16 bytes pass, 17 are
  // dropped, skipped across reads when their tail comes later.
  console.Clear();
  const std::string debugExact = Header(kDebugPacketMagic, 44, 16) + "ABCD";
  const std::string debugOver = Header(kDebugPacketMagic, 44, 17) + "ABCDE";
  EXPECT_EQ(Cut(s, {debugExact + debugOver + Framed("next")}), (std::vector<std::string>{debugExact, "next"}));
  EXPECT_EQ(Cut(s, {debugOver.substr(0, 13), debugOver.substr(13) + Framed("after")}),
            std::vector<std::string>{"after"});
  EXPECT_EQ(s.skipBytes, 0);
  const std::string debugWarning =
      "WARNING: Discarding 17 byte message on socket 3 - use network_set_config() to increase message size limit\n";
  EXPECT_EQ(console.All(), debugWarning + debugWarning);
}

TEST_F(PacketTest, StrayAndMalformedBytesOnAStream) {
  const std::string malformed =
      "WARNING: Discarding malformed data on socket 4 - are you mixing raw/non-raw network APIs?\n";
  struct Case {
    const char* name;
    std::string read;
    bool warned;
    int32_t kept;
  };
  const Case cases[] = {
      {"five stray bytes wait", "12345", false, 5},
      {"twelve bytes without the magic", "abcdefghijkl", true, 0},
      {"a negative length", Header(kPacketMagic, 12, -1) + "tail", true, 0},
      {"a header size other than 12", Header(kPacketMagic, 16, 1) + "t", true, 0},
      {"a debugger packet shorter than its own words", Header(kDebugPacketMagic, 44, 11) + "more", true, 0},
      {"a debugger magic with another word", Header(kDebugPacketMagic, 45, 12), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.Clear();
    qvSocket s(eSocketType_tcp, kSocketMessageLimit);
    s.id = 4;
    EXPECT_TRUE(Cut(s, {c.read}).empty());
    EXPECT_EQ(console.All(), c.warned ? malformed : "");
    EXPECT_EQ(s.partialLength, c.kept);
    // Whatever came before, the next read's message arrives when nothing waits.
    if (c.kept == 0) {
      EXPECT_EQ(Cut(s, {Framed("ok")}), std::vector<std::string>{"ok"});
    }
  }
}

TEST_F(PacketTest, RawStreamsAndDatagramsAreHandedOnAsTheyCame) {
  qvSocket raw(eSocketType_tcp, kSocketMessageLimit);
  raw.raw = true;
  EXPECT_EQ(Cut(raw, {"ab", Framed("x"), "c"}), (std::vector<std::string>{"ab", Framed("x"), "c"}));

  struct Case {
    const char* name;
    std::string datagram;
    std::string message;
  };
  const Case cases[] = {
      {"ten bytes", "0123456789", "0123456789"},
      {"no magic", "this is not framed", "this is not framed"},
      {"framed", Framed("payload"), "payload"},
      {"shorter than its length says", Framed("payload").substr(0, 15), Framed("payload").substr(0, 15)},
      {"a negative length", Header(kPacketMagic, 12, -5) + "abc", Header(kPacketMagic, 12, -5) + "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvSocket s(eSocketType_udp, kSocketMessageLimit);
    EXPECT_EQ(Cut(s, {c.datagram}, true), std::vector<std::string>{c.message});
    EXPECT_EQ(s.partialLength, 0);
  }
  EXPECT_EQ(console.All(), "");

  // A datagram over the limit is dropped alone; the next one arrives whole.
  qvSocket limited(eSocketType_udp, 8);
  limited.id = 2;
  EXPECT_TRUE(Cut(limited, {Framed(std::string(40, 'l')).substr(0, 20)}, true).empty());
  EXPECT_EQ(Cut(limited, {Framed("short")}, true), std::vector<std::string>{"short"});
  EXPECT_EQ(
      console.All(),
      "WARNING: Discarding 40 byte message on socket 2 - use network_set_config() to increase message size limit\n");
}

TEST_F(PacketTest, AcceptedClientsAwaitingALoginOrAnUpgrade) {
  qvServer server(false);
  qvSocket s(eSocketType_tcp, kServerMessageLimit);
  s.owner = &server;
  s.state = 1;  // the 16-byte reply is cut out, whatever follows it
  uint8_t reply[16];
  WriteHandshakeReply(reply);
  const std::string r(reinterpret_cast<char*>(reply), 16);
  EXPECT_TRUE(Cut(s, {r.substr(0, 9)}).empty());
  EXPECT_EQ(s.partialLength, 9);
  EXPECT_EQ(Cut(s, {r.substr(9) + "rest"}, true), std::vector<std::string>{r});
  EXPECT_TRUE(IsHandshakeReply(reply, 16));
  EXPECT_TRUE(IsHandshakeReply(reply, 12));
  EXPECT_FALSE(IsHandshakeReply(reply, 11));
  reply[8] = 12;
  EXPECT_FALSE(IsHandshakeReply(reply, 16));

  qvSocket ws(eSocketType_ws, kServerMessageLimit);
  ws.owner = &server;
  ws.state = 4;
  EXPECT_EQ(Cut(ws, {"GET / HTTP/1.1\r\n"}), std::vector<std::string>{"GET / HTTP/1.1\r\n"});
}

TEST_F(PacketTest, TheServerGreetsAndChecksTheLoginReply) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  qvSocket client(eSocketType_tcp, kServerMessageLimit);
  client.handle = pair[0];
  const auto readPeer = [&] {
    char got[64];
    if (host::net::WaitReadable(pair[1], 0) != 1) return std::string();
    const ssize_t n = recv(pair[1], got, sizeof got, 0);
    return std::string(got, n > 0 ? static_cast<size_t>(n) : 0);
  };
  const std::string greeting("KV:Trellan-Connect\0", 19);
  EXPECT_EQ(SendHandshakeGreeting(&client, false), 19);
  EXPECT_EQ(readPeer(), greeting);
  EXPECT_EQ(SendHandshakeGreeting(&client, true), 19);
  EXPECT_EQ(readPeer(), "\x82\x13" + greeting);

  uint8_t reply[16];
  WriteHandshakeReply(reply);
  const std::string answer = Le32(kHandshakeServerWord1) + Le32(kHandshakeServerWord2) + Le32(12);
  EXPECT_TRUE(ProcessLoginReply(&client, reply, 16, false));
  EXPECT_EQ(readPeer(), answer);
  EXPECT_TRUE(ProcessLoginReply(&client, reply, 12, true));
  EXPECT_EQ(readPeer(), "\x82\x0c" + answer);
  EXPECT_EQ(console.All(), "");
  reply[4] ^= 1;
  EXPECT_FALSE(ProcessLoginReply(&client, reply, 16, false));
  EXPECT_EQ(readPeer(), "");
  EXPECT_EQ(console.All(), "ERROR: login failed\n");
  ::close(pair[1]);
}

TEST_F(PacketTest, ADatagramLosesItsHeaderOnlyWhenItHoldsTheWholePayload) {
  struct Case {
    std::string datagram;
    std::string payload;
  };
  const Case cases[] = {
      {Header(kPacketMagic, 12, 8) + "12345678", "12345678"},
      {Header(kPacketMagic, 12, 8) + "12345678tail", "12345678"},
      {Header(kPacketMagic, 12, 9) + "12345678", Header(kPacketMagic, 12, 9) + "12345678"},
      {Header(kPacketMagic, 12, -1) + "12345678", Header(kPacketMagic, 12, -1) + "12345678"},
      {Header(kPacketMagic, 11, 0), Header(kPacketMagic, 11, 0)},
      {"short", "short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const auto* data = reinterpret_cast<const uint8_t*>(c.datagram.data());
    int32_t length = static_cast<int32_t>(c.datagram.size());
    StripPacketHeader(&data, &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)), c.payload);
  }
}

// The socket core's one call per read: messages come out through the sink.
struct Delivered {
  std::vector<std::string> messages;
  std::vector<int32_t> types;  // 0: none given
  static bool Take(void* context, qvSocket*, const uint8_t* data, int32_t length, const int32_t* type) {
    auto* self = static_cast<Delivered*>(context);
    self->messages.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    self->types.push_back(type != nullptr ? *type : 0);
    return true;
  }
  MessageSink Sink() { return {&Take, this}; }
};

TEST_F(PacketTest, OneCallPerReadHandsOnEveryMessage) {
  std::string read = Framed("a") + Framed("bc");
  Delivered got;
  qvSocket tcp(eSocketType_tcp, kSocketMessageLimit);
  EXPECT_EQ(
      DeliverStreamBytes(&tcp, reinterpret_cast<uint8_t*>(read.data()), static_cast<int32_t>(read.size()), got.Sink()),
      1);
  EXPECT_EQ(got.messages, (std::vector<std::string>{"a", "bc"}));

  // A WebSocket server's client reads frames first.
  qvServer server(true);
  qvSocket ws(eSocketType_ws, kServerMessageLimit);
  ws.owner = &server;
  ws.raw = true;
  ws.state = 2;
  std::string frame = "\x81\x02hi";
  got = {};
  DeliverStreamBytes(&ws, reinterpret_cast<uint8_t*>(frame.data()), static_cast<int32_t>(frame.size()), got.Sink());
  EXPECT_EQ(got.messages, std::vector<std::string>{"hi"});
  EXPECT_EQ(got.types, std::vector<int32_t>{2});

  // Datagrams: the reliable header comes off first; one cut each.
  g_relyPeers.clear();
  qvSocket udp(eSocketType_udp, 8);
  udp.id = 600;
  snprintf(udp.ip, sizeof udp.ip, "%s", "10.9.9.9");
  udp.port = 1234;
  std::string plain = Framed("12345678") + Framed("next");
  got = {};
  DeliverDatagram(&udp, reinterpret_cast<uint8_t*>(plain.data()), static_cast<int32_t>(plain.size()), got.Sink());
  DeliverDatagram(&udp, reinterpret_cast<uint8_t*>(plain.data()), 0, got.Sink());
  EXPECT_EQ(got.messages, std::vector<std::string>{"12345678"});
  std::string over = Framed("123456789");
  DeliverDatagram(&udp, reinterpret_cast<uint8_t*>(over.data()), static_cast<int32_t>(over.size()), got.Sink());
  EXPECT_NE(console.All().find("Got a UDP packet, but UnpackKVR() didn't like it, dropping!\n"), std::string::npos);
  udp.reliableUdp = true;
  std::string reliable = std::string(4, '\0') + std::string("\x01\0\0\0", 4) + Le32(3) + "rel";
  WriteLE32(reinterpret_cast<uint8_t*>(reliable.data()),
            Rely_Checksum(reinterpret_cast<const uint8_t*>(reliable.data()), static_cast<int32_t>(reliable.size())));
  got = {};
  DeliverDatagram(&udp, reinterpret_cast<uint8_t*>(reliable.data()), static_cast<int32_t>(reliable.size()), got.Sink());
  EXPECT_EQ(got.messages, std::vector<std::string>{"rel"});
  ASSERT_NE(RelyPeer_Find("10.9.9.9", 1234, 600), nullptr);
  g_relyPeers.clear();
}

// A read that brings more whole messages than a frame's budget hands on
// that many; the rest, whole and incomplete alike, comes first next time,
// with no new bytes, and in order with the bytes that follow.
TEST_F(PacketTest, MessagesPastTheBudgetWaitInOrderForTheNextCall) {
  qvSocket tcp(eSocketType_tcp, kSocketMessageLimit);
  const std::string sixth = Framed("6");
  std::string read = Framed("1") + Framed("2") + Framed("3") + Framed("4") + Framed("5") + sixth.substr(0, 7);
  std::string none(1, '\0');
  Delivered got;
  const auto deliver = [&](std::string& bytes, int32_t length) {
    got = {};
    DeliverStreamBytes(&tcp, reinterpret_cast<uint8_t*>(bytes.data()), length, got.Sink(), 2);
    return got.messages;
  };
  EXPECT_EQ(deliver(read, static_cast<int32_t>(read.size())), (std::vector<std::string>{"1", "2"}));
  EXPECT_TRUE(tcp.backlog);
  EXPECT_EQ(deliver(none, 0), (std::vector<std::string>{"3", "4"}));
  EXPECT_TRUE(tcp.backlog);
  // Only an incomplete message is left: nothing more to hand on without new bytes.
  EXPECT_EQ(deliver(none, 0), std::vector<std::string>{"5"});
  EXPECT_FALSE(tcp.backlog);
  std::string rest = sixth.substr(7) + Framed("7");
  EXPECT_EQ(deliver(rest, static_cast<int32_t>(rest.size())), (std::vector<std::string>{"6", "7"}));
  // A budget spent on the last whole message leaves nothing waiting.
  EXPECT_FALSE(tcp.backlog);
  EXPECT_EQ(tcp.partialLength, 0);
}

// How one kind of stream send puts a message on the wire, and the send.
struct StreamSend {
  const char* name;
  int32_t type;
  bool accepted;  // a server's client (WebSocket frames go out framed so)
  std::function<int32_t(qvSocket*, const std::string&)> send;
  std::function<std::string(const std::string&)> wire;  // what the peer gets for it
  int32_t answer(const std::string& payload) const {
    return std::string(name) == "framed" ? static_cast<int32_t>(payload.size()) + 12
                                         : static_cast<int32_t>(payload.size());
  }
};

void PrintTo(const StreamSend& kind, std::ostream* out) { *out << kind.name; }

std::string WebSocketWire(const std::string& payload) {
  std::string frame(1, '\x82');
  const size_t n = payload.size();
  if (n <= 125) {
    frame += static_cast<char>(n);
  } else if (n < 65536) {
    frame += '\x7E';
    frame += static_cast<char>(n >> 8);
    frame += static_cast<char>(n & 0xFF);
  } else {
    frame += '\x7F';
    for (int i = 7; i >= 0; --i) frame += static_cast<char>((static_cast<uint64_t>(n) >> (8 * i)) & 0xFF);
  }
  return frame + payload;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t Size(const std::string& s) { return static_cast<int32_t>(s.size()); }

class StreamSendTest : public ::testing::TestWithParam<StreamSend> {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    // Small buffers on both sides: the system takes a message in pieces.
    const int small = 4096;
    setsockopt(pair_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(pair_[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    host::net::SetNonBlocking(pair_[0], true);
    host::net::SetNonBlocking(pair_[1], true);
    socket_.handle = pair_[0];
    socket_.type = GetParam().type;
    if (GetParam().accepted) {
      socket_.owner = &server_;
      socket_.state = 2;
    }
  }
  void TearDown() override {
    socket_.owner = nullptr;
    ::close(pair_[1]);
  }
  // Reads what has come, at most max bytes.
  void ReadSome(size_t max) {
    char chunk[4096];
    while (max > 0) {
      const ssize_t n = ::recv(pair_[1], chunk, std::min(max, sizeof chunk), 0);
      if (n <= 0) break;
      got_.append(chunk, static_cast<size_t>(n));
      max -= static_cast<size_t>(n);
    }
  }
  // Sends one numbered message; keeps what the peer must get for it.
  void SendNumbered(size_t size) {
    std::string payload(size, static_cast<char>('a' + sent_ % 26));
    WriteLE32(reinterpret_cast<uint8_t*>(payload.data()), sent_++);
    const StreamSend& kind = GetParam();
    const int32_t answer = kind.send(&socket_, payload);
    // Whole or not at all: nothing in between.
    ASSERT_TRUE(answer == kind.answer(payload) || answer == -1) << answer;
    if (answer == -1) {
      ++refused_;
      return;
    }
    expected_ += kind.wire(payload);
  }
  // The peer reads until every byte held has gone.
  void Drain() {
    for (int i = 0; i < 100000 && (socket_.HeldBytes() > 0 || got_.size() < expected_.size()); ++i) {
      ReadSome(65536);
      qvSocket::FlushHeld(&socket_);
    }
    ReadSome(1 << 30);
  }

  int pair_[2] = {-1, -1};
  qvServer server_{true};
  qvSocket socket_{eSocketType_tcp, kSocketMessageLimit};
  std::string got_, expected_;
  uint32_t sent_ = 0;
  int32_t refused_ = 0;
  test::ConsoleCapture console_;
};

// A peer that reads slowly gets every message the sends took, whole and in
// the order sent: what the system does not take is kept and written first.
TEST_P(StreamSendTest, ASlowReaderGetsEveryMessageWholeAndInOrder) {
  for (int32_t round = 0; round < 40; ++round) {
    for (int32_t i = 0; i < 8; ++i) SendNumbered(3000 + 7 * static_cast<size_t>(i));
    ReadSome(5000);
  }
  EXPECT_GT(socket_.HeldBytes(), 0) << "the system took everything: nothing was held";
  Drain();
  EXPECT_EQ(refused_, 0);
  EXPECT_EQ(socket_.HeldBytes(), 0);
  EXPECT_EQ(got_.size(), expected_.size());
  EXPECT_TRUE(got_ == expected_) << "the stream differs from the messages sent";
}

// A peer that reads nothing: the hold stops at its bound and later sends
// are refused whole; once it reads, it gets every message taken, in order.
TEST_P(StreamSendTest, ANonReadingPeerMeetsTheBoundAndThenGetsWhatWasTaken) {
  constexpr size_t kMessage = size_t{1} << 20;
  for (int32_t i = 0; i < 24; ++i) SendNumbered(kMessage);
  EXPECT_GT(refused_, 0);
  EXPECT_LE(socket_.HeldBytes(), kSendHoldLimit + static_cast<int64_t>(kMessage) + 16);
  SendNumbered(10);  // past the bound: refused as well
  EXPECT_GT(refused_, 1);
  Drain();
  SendNumbered(10);  // read again: taken
  Drain();
  EXPECT_EQ(got_.size(), expected_.size());
  EXPECT_TRUE(got_ == expected_) << "the stream differs from the messages taken";
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamSendTest,
                         ::testing::Values(StreamSend{"framed", eSocketType_tcp, false,
                                                      [](qvSocket* s, const std::string& p) {
                                                        return qvSocket::SendPacket(s, Bytes(p), Size(p));
                                                      },
                                                      [](const std::string& p) { return Framed(p); }},
                                           StreamSend{"raw", eSocketType_tcp, false,
                                                      [](qvSocket* s, const std::string& p) {
                                                        return qvSocket::SendWhole(s, p.data(), Size(p));
                                                      },
                                                      [](const std::string& p) { return p; }},
                                           StreamSend{"serverWebSocket", eSocketType_ws, true,
                                                      [](qvSocket* s, const std::string& p) {
                                                        return qvSocket::SendWebSocket(s, Bytes(p), Size(p), false,
                                                                                       false);
                                                      },
                                                      WebSocketWire}),
                         [](const ::testing::TestParamInfo<StreamSend>& info) { return std::string(info.param.name); });

// What a closed connection held never reaches the socket's next one.
TEST(StreamHoldTest, AClosedConnectionsHoldIsNotSentOnTheNext) {
  test::ConsoleCapture console;
  int first[2], second[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
  host::net::SetNonBlocking(first[0], true);
  qvSocket s(eSocketType_tcp, kSocketMessageLimit);
  s.handle = first[0];
  const std::string big(1 << 20, 'o');
  for (int i = 0; i < 64 && s.HeldBytes() == 0; ++i) qvSocket::SendPacket(&s, Bytes(big), Size(big));
  ASSERT_GT(s.HeldBytes(), 0);
  s.Close();
  EXPECT_EQ(s.HeldBytes(), 0);
  s.handle = second[0];
  EXPECT_EQ(qvSocket::SendPacket(&s, Bytes(std::string("next")), 4), 16);
  char got[64] = {};
  ASSERT_EQ(recv(second[1], got, sizeof got, 0), 16);
  EXPECT_EQ(std::string(got, 16), Framed("next"));
  ::close(first[1]);
  ::close(second[1]);
}

TEST_F(PacketTest, TheNetworkDebugDumpLaysOutSixteenBytesALine) {
  g_NetworkDebug = true;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  qvSocket s(eSocketType_tcp, kSocketMessageLimit);
  s.handle = pair[0];
  const std::string payload =
      "Hello, world!\n\x01\xff"
      "ab";
  qvSocket::SendPacket(&s, reinterpret_cast<const uint8_t*>(payload.data()), static_cast<int32_t>(payload.size()));
  EXPECT_EQ(console.All(),
            "WRI : "
            "00000000 ::  48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 0a 01 ff\t H e l l o . . w o r l d . . . .\n"
            "00000010 ::  61 62\t a b\n");
  ::close(pair[1]);
}

// The client half of the handshake against a peer that plays the server.
class HandshakeTest : public ::testing::Test {
 protected:
  static int64_t FakeNow() { return now; }
  void SetUp() override {
    now = 5000000;
    g_NetworkClock = &FakeNow;
    ASSERT_TRUE(server.Listen());
    ASSERT_EQ(client.CreateSocket(), 0);
    ASSERT_EQ(client.Connect("127.0.0.1", server.Port()), 0);
    ASSERT_TRUE(server.AcceptInto(&peer));
    client.id = 7;
    client.handshakeEnabled = true;
  }
  void TearDown() override {
    g_NetworkClock = &Timing_GetTime;
    g_NetworkConnectTimeout = 50000;
  }
  // Steps the handshake once the peer's bytes have arrived.
  int32_t StepAfterArrival() {
    host::net::WaitReadable(client.handle, 5000);
    return qvSocket::ProcessKVRHandshake(&client);
  }
  static std::string Greeting() { return std::string(kHandshakeGreeting, kHandshakeGreetingSize); }
  static std::string Answer(uint32_t word1, uint32_t word2, uint32_t size) {
    return Le32(word1) + Le32(word2) + Le32(size);
  }

  static inline int64_t now = 0;
  test::ConsoleCapture console;
  test::NetPeer server, peer;
  qvSocket client{eSocketType_tcp, kSocketMessageLimit};
};

TEST_F(HandshakeTest, AClientAndServerPairCompleteTheHandshake) {
  EXPECT_EQ(kHandshakeGreetingSize, 19);
  // The accepted end plays the server half: greeting, reply check, answer.
  qvServer owner(false);
  qvSocket served(::dup(peer.Handle()), eSocketType_tcp, true);
  served.owner = &owner;
  served.state = 1;
  EXPECT_EQ(qvSocket::ProcessKVRHandshake(&client), 1);
  EXPECT_EQ(qvSocket::ProcessKVRHandshake(&client), 1);  // nothing yet
  EXPECT_EQ(SendHandshakeGreeting(&served, false), 19);
  EXPECT_EQ(StepAfterArrival(), 1);
  EXPECT_EQ(client.handshakeStep, 3);

  ASSERT_EQ(host::net::WaitReadable(served.handle, 5000), 1);
  uint8_t read[64];
  const int32_t n = host::net::Receive(served.handle, read, sizeof read);
  const uint8_t* cursor = read;
  const uint8_t* end = read + std::max(n, 0);
  const uint8_t* reply = nullptr;
  int32_t length = 0;
  ASSERT_TRUE(UnpackKVR(&served, &cursor, &end, &reply, &length));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply), static_cast<size_t>(length)),
            Le32(kHandshakeClientWord1) + Le32(kHandshakeClientWord2) + Le32(16) + Le32(0));
  EXPECT_TRUE(ProcessLoginReply(&served, reply, length, false));

  EXPECT_EQ(StepAfterArrival(), 2);
  EXPECT_EQ(console.All(),
            "Starting KVR handshake for socket(7) at t=5000000\n"
            "Socket(7): Handshake step 1 completed.\n"
            "ProcessKVRHandshakeData2 returning true 7\n"
            "Socket(7): Handshake completed.\n");
}

TEST_F(HandshakeTest, WrongGreetingsAndAnswersFailTheirStep) {
  qvSocket::ProcessKVRHandshake(&client);
  // As many bytes as the greeting, one of them wrong.
  std::string wrong = Greeting();
  wrong[3] = 't';
  ASSERT_TRUE(peer.Send(wrong));
  EXPECT_EQ(StepAfterArrival(), 0);
  EXPECT_NE(console.All().find("Socket(7): Handshake step 1 failed (format mismatch).\n"), std::string::npos);

  // A good greeting, then an answer with the wrong size word.
  client.handshakeStep = 1;
  console.Clear();
  ASSERT_TRUE(peer.Send(Greeting()));
  EXPECT_EQ(StepAfterArrival(), 1);
  ASSERT_TRUE(peer.Send(Answer(kHandshakeServerWord1, kHandshakeServerWord2, 16)));
  EXPECT_EQ(StepAfterArrival(), 0);
  EXPECT_NE(console.All().find("ProcessKVRHandshakeData2 failed SIG1 1263944770 SIG2 1330331993 Size 16\n"
                               "Socket(7): Handshake step 2 failed (format mismatch).\n"),
            std::string::npos);
}

// A peer that closes before the record is all there (a full server's
// goodbye word, or nothing) fails the step at once: the clock stands still,
// so no time-out can be what ends it.
TEST_F(HandshakeTest, APeerThatClosesEarlyFailsTheStepAtOnce) {
  struct Case {
    const char* name;
    bool greeted;  // the greeting came whole before the close
    std::string bytes;  // what came before the close
  };
  const std::vector<Case> cases = {
      {"goodbye", false, "KV:BYE"}, {"nothing", false, ""}, {"part of the answer", true, "abcde"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.Close();
    server.Close();
    client.Close();
    ASSERT_TRUE(server.Listen());
    ASSERT_EQ(client.CreateSocket(), 0);
    ASSERT_EQ(client.Connect("127.0.0.1", server.Port()), 0);
    ASSERT_TRUE(server.AcceptInto(&peer));
    client.handshakeStep = 0;
    console.Clear();
    EXPECT_EQ(qvSocket::ProcessKVRHandshake(&client), 1);
    if (c.greeted) {
      ASSERT_TRUE(peer.Send(Greeting()));
      EXPECT_EQ(StepAfterArrival(), 1);
      ASSERT_EQ(client.handshakeStep, 3);
      EXPECT_EQ(peer.Read(kHandshakeReplySize).size(), static_cast<size_t>(kHandshakeReplySize));
    }
    if (!c.bytes.empty()) ASSERT_TRUE(peer.Send(c.bytes));
    peer.Close();
    EXPECT_EQ(StepAfterArrival(), 0);
    EXPECT_NE(console.All().find(c.greeted ? "Socket(7): Handshake step 2 failed (format mismatch).\n"
                                           : "Socket(7): Handshake step 1 failed (format mismatch).\n"),
              std::string::npos)
        << console.All();
    EXPECT_EQ(console.All().find("timed out"), std::string::npos);
    client.Close();
  }
}

TEST_F(HandshakeTest, ASilentServerTimesOutAfterTheConnectTimeOut) {
  g_NetworkConnectTimeout = 2000;
  qvSocket::ProcessKVRHandshake(&client);
  now += 2000999;  // 2000 whole milliseconds: not yet over
  EXPECT_EQ(qvSocket::ProcessKVRHandshake(&client), 1);
  now += 1;
  EXPECT_EQ(qvSocket::ProcessKVRHandshake(&client), 0);
  EXPECT_NE(console.All().find("Socket(7): Handshake step 1 timed out (start=5000000, now=7001000).\n"),
            std::string::npos);

  // Without the handshake switched on, the step says so and counts as done.
  qvSocket other(eSocketType_tcp, kSocketMessageLimit);
  other.id = 9;
  console.Clear();
  EXPECT_EQ(qvSocket::ProcessKVRHandshake(&other), 2);
  EXPECT_EQ(console.All(), "ProcessKVRHandshake shouldn't happen 9\n");
}

}  // namespace
