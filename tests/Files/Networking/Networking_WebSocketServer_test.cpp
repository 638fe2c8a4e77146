/*
 * Drives the server's side of WebSocket, from the upgrade answer to writing and reading frames,
 * with one client socket on a Unix socket pair. The tests hand request or frame bytes straight to
 * the functions, so no listener, thread or event loop takes part. What the reader delivers comes
 * back through the Collect callback into messages, while what the server writes is read from the
 * other end of the pair. Console output is captured and compared, so the log texts are part of
 * what is tested. Frames cut across reads, skipped bytes and budgeted leftovers live in the client
 * between calls, so the order of the reads within a test matters.
 */
#include "Files/Networking/Networking_WebSocketServer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Networking/Networking_Packet.h"
#include "Host/Net/Socket.h"
#include "support/ConsoleCapture.h"

namespace {

// This key and the accept value expected in the tests below belong together: change one and the
// other must change in each place.
constexpr char kExampleKey[] = "dGhlIHNhbXBsZSBub25jZQ==";

// Each line in headers must bring its own CRLF; the one added here makes the blank line that ends
// the request.
std::string Request(const std::string& headers) {
  return "GET /chat HTTP/1.1\r\nHost: server.example.com\r\n" + headers + "\r\n";
}
const std::string kGoodHeaders = std::string("Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ") +
                                 kExampleKey + "\r\nSec-WebSocket-Version: 13\r\n";

// A server's client on one end of a socket pair; the test holds the other.
class WebSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair_), 0);
    client.handle = pair_[0];
    // A send needs an owner: SendWebSocket answers -1 for a socket that has none.
    client.owner = &server;
    client.id = 21;
    // In this state the reader parses frames. In state 4 it hands the bytes on untouched, as the
    // last test checks.
    client.state = 2;
    client.raw = true;  // a raw server: each WebSocket message is one game message
  }
  void TearDown() override { ::close(pair_[1]); }

  // Takes what one recv finds, after waiting up to five seconds. A time-out, a closed peer and an
  // error all give an empty string, and two answers sent back to back would come joined.
  std::string PeerRead() {
    if (!host::net::WaitReadable(pair_[1], 5000)) return "";
    char buffer[70000];
    const ssize_t n = recv(pair_[1], buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
  // Does not wait, so it tells something only after the call that might have sent has returned.
  bool PeerWaiting() { return host::net::WaitReadable(pair_[1], 0) == 1; }

  // The defaulted comparison lets a test compare the whole list at once, so order, count, bytes
  // and type are all checked.
  struct Message {
    std::string bytes;
    int32_t type;  // 0: none given
    bool operator==(const Message&) const = default;
  };
  // The reader's callback, static with the fixture passed as context. It copies the bytes, so
  // messages does not depend on the reader's buffer, and returning false tells the reader to stop.
  static bool Collect(void* context, qvSocket*, const uint8_t* data, int32_t length, const int32_t* type) {
    auto* self = static_cast<WebSocketTest*>(context);
    self->messages.push_back(
        {std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)), type != nullptr ? *type : 0});
    return self->keepGoing;
  }
  // One read's bytes through the frame reader.
  void Read(std::string bytes, int32_t budget = INT32_MAX) {
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    data.reserve(1);  // a read of no new bytes still has somewhere to point
    // The result is 1 for every read here, also for one that ends at a close, an unknown opcode or
    // a refused delivery, so tests must look at messages and the console to tell these apart.
    EXPECT_EQ(
        WebSocket_ReadFrames(&client, data.data(), static_cast<int32_t>(data.size()), {&Collect, this}, budget), 1);
  }

  // A client frame: masked unless told otherwise.
  static std::string Frame(uint8_t first, const std::string& payload, bool masked = true) {
    // The first byte holds the final-frame bit and the opcode: 0x81 is a whole text message, 0x01
    // opens a fragmented one, 0x00 continues it and 0x80 ends it.
    std::string f(1, static_cast<char>(first));
    // The mask bit shares its byte with the 7-bit length, so a masked payload of 5 bytes gives
    // 0x85.
    const uint8_t maskBit = masked ? 0x80 : 0;
    const size_t n = payload.size();
    if (n <= 125) {
      f += static_cast<char>(maskBit | n);
    } else if (n < 65536) {
      // Lengths go high byte first: 300 becomes 126, 0x01, 0x2C, the 126 carrying the mask bit
      // when masked.
      f += static_cast<char>(maskBit | 126);
      f += static_cast<char>(n >> 8);
      f += static_cast<char>(n);
    } else {
      f += static_cast<char>(maskBit | 127);
      for (int i = 0; i < 8; ++i) f += static_cast<char>(static_cast<uint64_t>(n) >> (56 - 8 * i));
    }
    if (!masked) return f + payload;
    const char key[4] = {0x37, static_cast<char>(0xFA), 0x21, 0x3D};
    f.append(key, 4);
    // The four key bytes repeat over the payload, so byte 5 uses key[1]. The same XOR undoes the
    // mask.
    for (size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ key[i & 3]);
    return f;
  }

  test::ConsoleCapture console;
  // Declared before client, so it is destroyed after it and the owner pointer holds for the
  // client's whole life. The reader goes by client.raw: tests clear only that flag to get packets
  // cut from messages.
  qvServer server{true};
  qvSocket client{eSocketType_ws, kServerMessageLimit};
  std::vector<Message> messages;
  bool keepGoing = true;

 private:
  int pair_[2] = {-1, -1};
};

TEST_F(WebSocketTest, TheUpgradeAnswersWithTheAcceptKey) {
  // Room for the 28 characters of the accept value and the terminating zero that the comparison
  // needs.
  char accept[30];
  WebSocket_AcceptKey(reinterpret_cast<const uint8_t*>(kExampleKey), static_cast<int32_t>(strlen(kExampleKey)), accept);
  EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

  const std::string request = Request(kGoodHeaders);
  EXPECT_TRUE(WebSocket_ProcessUpgrade(&client, reinterpret_cast<const uint8_t*>(request.data()),
                                       static_cast<int32_t>(request.size())));
  EXPECT_EQ(PeerRead(),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
  EXPECT_EQ(console.All(), "Socket(21): WebSocket handshake completed, switching to WS protocol.\n");
}

// All cases share one client, so a refused request must leave it able to accept a later one.
// Header names and the Upgrade value are case-sensitive, while Connection need only contain its
// word.
TEST_F(WebSocketTest, UpgradeRequestsAreMatchedExactlyAsWritten) {
  const std::string key = std::string("Sec-WebSocket-Key: ") + kExampleKey + "\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* reason;  // null: accepted
  };
  // The key is looked for first: a request lacking all three headers is refused for the key.
  const Case cases[] = {
      {"not a GET", "POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
      {"too short", "GET", "first packet isn't a HTTP request"},
      {"no key", Request("Upgrade: websocket\r\nConnection: Upgrade\r\n"), "'Sec-WebSocket-Key' was not sent"},
      {"no Upgrade", Request("Connection: Upgrade\r\n" + key), "'Upgrade' was not sent"},
      {"no Connection", Request("Upgrade: websocket\r\n" + key), "'Connection' was not sent"},
      {"key missing first of all", Request(""), "'Sec-WebSocket-Key' was not sent"},
      {"Upgrade in another case", Request("Upgrade: WebSocket\r\nConnection: Upgrade\r\n" + key),
       "'Upgrade' is not 'websocket'"},
      {"a lower-case header name is not seen", Request("upgrade: websocket\r\nConnection: Upgrade\r\n" + key),
       "'Upgrade' was not sent"},
      {"no space after the colon", Request("Upgrade:websocket\r\nConnection: Upgrade\r\n" + key),
       "'Upgrade' is not 'websocket'"},
      {"an empty Upgrade", Request("Upgrade:\r\nConnection: Upgrade\r\n" + key), "'Upgrade' is not 'websocket'"},
      {"a lower-case Connection value", Request("Upgrade: websocket\r\nConnection: upgrade\r\n" + key),
       "'Connection' does not contain 'Upgrade'"},
      {"Upgrade among the tokens", Request("Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n" + key), nullptr},
      {"lines ended by LF alone",
       "GET / HTTP/1.1\nUpgrade: websocket\nConnection: Upgrade\n" + key.substr(0, key.size() - 2) + "\n\n", nullptr},
      {"the first half of a split request", Request(kGoodHeaders).substr(0, 40), "'Sec-WebSocket-Key' was not sent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console.Clear();
    const bool taken = WebSocket_ProcessUpgrade(&client, reinterpret_cast<const uint8_t*>(c.request.data()),
                                                static_cast<int32_t>(c.request.size()));
    EXPECT_EQ(taken, c.reason == nullptr);
    if (c.reason != nullptr) {
      // Searching backwards from position 0 makes this a test of the beginning only, since a
      // request dump may follow the reason.
      EXPECT_EQ(console.All().rfind(std::string("Socket(21): WS handshake failed (") + c.reason + ").\n", 0), 0u)
          << console.All();
      EXPECT_FALSE(PeerWaiting());
    } else {
      EXPECT_NE(PeerRead().find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"), std::string::npos);
    }
  }
  // Ten megabytes of request: read to the end, refused for want of a key.
  console.Clear();
  // The filler line has no line end, so the search must stop at the length given.
  std::string huge = "GET / HTTP/1.1\r\nX-Filler: " + std::string(10 * 1024 * 1024, 'f');
  EXPECT_FALSE(WebSocket_ProcessUpgrade(&client, reinterpret_cast<const uint8_t*>(huge.data()),
                                        static_cast<int32_t>(huge.size())));
  EXPECT_EQ(console.All(), "Socket(21): WS handshake failed ('Sec-WebSocket-Key' was not sent).\n");
  // A refused first packet is shown byte by byte.
  console.Clear();
  // Printable bytes are shown as themselves and others as two hex digits, which is why the last
  // byte appears as 01.
  const std::string odd = "PUT\x01";
  WebSocket_ProcessUpgrade(&client, reinterpret_cast<const uint8_t*>(odd.data()), 4);
  EXPECT_EQ(console.All(),
            "Socket(21): WS handshake failed (first packet isn't a HTTP request).\nRequest data: P U T 01\n");
}

TEST_F(WebSocketTest, FramesUseTheShortestLengthForm) {
  struct Case {
    size_t length;
    std::vector<uint8_t> header;
  };
  // The lengths sit on both sides of each change of form: 125 is the last to fit in 7 bits, 65535
  // the last in 16.
  const Case cases[] = {
      {125, {0x82, 125}},
      {126, {0x82, 126, 0, 126}},
      {65535, {0x82, 126, 0xFF, 0xFF}},
      {65536, {0x82, 127, 0, 0, 0, 0, 0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::vector<uint8_t> payload(c.length, 0x5A);
    // Size goes in as the room offered and comes out as the room needed. With no buffer the call
    // returns false but still sets it, for 125 bytes to 2 + 125 = 127, and the second call then
    // has enough.
    size_t size = 10;
    EXPECT_FALSE(WriteWebSocketFrame(nullptr, &size, payload.data(), c.length, false));
    EXPECT_EQ(size, c.header.size() + c.length);
    std::vector<uint8_t> out(size);
    ASSERT_TRUE(WriteWebSocketFrame(out.data(), &size, payload.data(), c.length, false));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.header.size()), c.header);
    // What the server writes, its own reader takes back.
    messages.clear();
    Read(std::string(out.begin(), out.end()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].bytes.size(), c.length);
    EXPECT_EQ(messages[0].type, kWebSocketBinary);
  }
  // More room than needed: size must come back as the 4 bytes written, not stay 16.
  size_t size = 16;
  uint8_t out[16];
  ASSERT_TRUE(WriteWebSocketFrame(out, &size, reinterpret_cast<const uint8_t*>("hi"), 2, true));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), "\x81\x02hi");
}

TEST_F(WebSocketTest, MessagesAreSentAsOneFrameWithOrWithoutTheHeader) {
  struct Case {
    bool withHeader, isText;
    std::string frame;
  };
  // The count of 12 is needed because the header contains zero bytes, at which a plain literal
  // would end. Its last four bytes hold the payload's length, 2, low byte first.
  const std::string framed = std::string("\xDE\xC0\xAD\xDE\x0C\0\0\0\x02\0\0\0", 12) + "hi";
  const Case cases[] = {
      {false, true, "\x81\x02hi"},
      {false, false, "\x82\x02hi"},
      {true, false, std::string("\x82\x0E", 2) + framed},
  };
  const auto* hi = reinterpret_cast<const uint8_t*>("hi");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // The result counts the payload alone: 2, although 4 or 16 bytes go out.
    EXPECT_EQ(qvSocket::SendWebSocket(&client, hi, 2, c.withHeader, c.isText), 2);
    EXPECT_EQ(PeerRead(), c.frame);
  }
  qvSocket unowned(eSocketType_ws, kSocketMessageLimit);
  EXPECT_EQ(qvSocket::SendWebSocket(&unowned, hi, 2, false, true), -1);
  EXPECT_EQ(qvSocket::SendWebSocket(&client, hi, -1, false, true), -1);
  EXPECT_FALSE(PeerWaiting());
}

TEST_F(WebSocketTest, FragmentsPingsAndClosesAreRead) {
  // A masked text message in three fragments arrives once, whole.
  Read(Frame(0x01, "Hel") + Frame(0x00, "lo, ") + Frame(0x80, "world"));
  // The type comes from the first fragment, as the continuation frames carry opcode 0.
  EXPECT_EQ(messages, (std::vector<Message>{{"Hello, world", kWebSocketText}}));

  // A ping is answered with the same bytes; the frame after it is read.
  messages.clear();
  Read(Frame(0x89, "ping") + Frame(0x82, "after"));
  // The answer goes out unmasked, and the ping itself is not delivered as a message.
  EXPECT_EQ(PeerRead(), "\x8A\x04ping");
  EXPECT_EQ(messages, (std::vector<Message>{{"after", kWebSocketBinary}}));

  // A close ends the read: what follows it is not delivered.
  messages.clear();
  Read(Frame(0x88, std::string("\x03\xe8", 2) + "bye") + Frame(0x81, "lost"));
  // A close drops only the rest of its own read: this second one is parsed afresh. Without a
  // payload there is no code to report.
  Read(Frame(0x88, "", false) + Frame(0x81, "lost"));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(console.All(),
            "Socket(21): Connection closed, error code 1000.\nSocket(21): Connection closed, no error.\n");

  // An unknown opcode drops the rest of the read.
  console.Clear();
  // The logged length is all that was left of the read, not the frame's own: 5 bytes for this
  // frame and 6 for the next make 11.
  const std::string unknown = Frame(0x83, "abc", false) + Frame(0x81, "lost", false);
  Read(unknown);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(console.All(), "Socket(21): Unknown WebSocket opcode 3 (header is 0x83, length is 11)\n");
}

TEST_F(WebSocketTest, SplitFramesWaitUntilComplete) {
  // The header takes 2 + 2 + 4 = 8 bytes, so the key lies at bytes 4 to 7 and a cut at 6 splits
  // it.
  const std::string frame = Frame(0x82, std::string(300, 'q'));  // 16-bit length and a mask key
  // Cut after the first byte, inside the length, inside the key and inside the payload.
  for (size_t cut : {1u, 3u, 6u, 40u}) {
    SCOPED_TRACE(cut);
    messages.clear();
    Read(frame.substr(0, cut));
    EXPECT_TRUE(messages.empty());
    Read(frame.substr(cut) + Frame(0x81, "next"));
    EXPECT_EQ(messages, (std::vector<Message>{{std::string(300, 'q'), kWebSocketBinary}, {"next", kWebSocketText}}));
    // Once the split frame is complete, nothing of it may stay behind to be put before the next
    // read.
    EXPECT_EQ(client.wsPartial.length, 0);
  }
  // Byte by byte.
  messages.clear();
  for (char c : Frame(0x81, "slow")) Read(std::string(1, c));
  EXPECT_EQ(messages, (std::vector<Message>{{"slow", kWebSocketText}}));
}

TEST_F(WebSocketTest, OversizeFramesAndMessagesAreDroppedNeverKept) {
  client.maxMessageSize = 100;
  const auto warned = [&](int length) {
    return console.All().find("WARNING: Discarding " + std::to_string(length) + " byte message on socket 21") !=
           std::string::npos;
  };
  // Exactly the limit passes; one more is skipped, across reads too.
  Read(Frame(0x82, std::string(100, 'a')));
  // With its 6 header bytes the frame is 107 long. The first read brings 50, so the second must
  // skip exactly 57 before "ok" begins.
  const std::string over = Frame(0x82, std::string(101, 'b'));
  Read(over.substr(0, 50));
  Read(over.substr(50) + Frame(0x81, "ok"));
  EXPECT_EQ(messages, (std::vector<Message>{{std::string(100, 'a'), kWebSocketBinary}, {"ok", kWebSocketText}}));
  EXPECT_TRUE(warned(101));

  // A 2^63 length is refused and only counted down.
  messages.clear();
  // The length is one more than a signed 64-bit integer can hold, so it must not turn into a
  // negative number that passes the limit check.
  Read(std::string("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10) + "xyz");
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(client.wsSkipBytes, INT64_MAX - 2);  // 2^63 less the three bytes that came
  // No buffer was set aside for the announced length.
  EXPECT_EQ(client.wsPartial.capacity, 0);
  // Without this reset the frames below would be swallowed as part of the huge payload.
  client.wsSkipBytes = 0;

  // Fragments that pass the limit together drop their message only.
  console.Clear();
  // 60 + 60 = 120 passes the limit of 100 at the second fragment. The closing "e" must be dropped
  // as well, not taken for a message of its own.
  Read(Frame(0x02, std::string(60, 'c')) + Frame(0x00, std::string(60, 'd')) + Frame(0x80, "e") + Frame(0x82, "fine"));
  EXPECT_EQ(messages, (std::vector<Message>{{"fine", kWebSocketBinary}}));
  EXPECT_TRUE(warned(120));
  EXPECT_LE(client.wsMessage.capacity, 100);
}

// Every frame counts against a read's budget, pings and empty ones too, and
// so does every packet handed on from a message: past it the rest waits, in
// order, for a call that brings no new bytes.
TEST_F(WebSocketTest, FramesAndPacketsPastTheBudgetWaitForTheNextCall) {
  // "a" costs two, as a frame and as a message, and the ping is the third, so the empty frame is
  // the first to wait.
  Read(Frame(0x82, "a") + Frame(0x89, "p") + Frame(0x82, "") + Frame(0x82, "b") + Frame(0x81, "c"), 3);
  EXPECT_EQ(messages, (std::vector<Message>{{"a", kWebSocketBinary}}));
  EXPECT_EQ(PeerRead(), "\x8A\x01p");
  // The flag tells that complete input is still held, which a read without new bytes can go on
  // with.
  EXPECT_TRUE(client.backlog);
  // The empty frame, then "b" as a frame and a message.
  Read("", 3);
  EXPECT_EQ(messages, (std::vector<Message>{{"a", kWebSocketBinary}, {"b", kWebSocketBinary}}));
  EXPECT_TRUE(client.backlog);
  Read("", 3);
  EXPECT_EQ(messages, (std::vector<Message>{{"a", kWebSocketBinary}, {"b", kWebSocketBinary}, {"c", kWebSocketText}}));
  EXPECT_FALSE(client.backlog);

  client.raw = false;
  const auto framed = [](const std::string& payload) {
    std::string h(12, '\0');
    WritePacketHeader(reinterpret_cast<uint8_t*>(h.data()), static_cast<int32_t>(payload.size()));
    return h + payload;
  };
  messages.clear();
  // The budget of 2 can run out inside a message: the frame and "one" use it up, "two" and "three"
  // take the next call, and the second frame with "four" the last.
  Read(Frame(0x81, framed("one") + framed("two") + framed("three")) + Frame(0x82, framed("four")), 2);
  EXPECT_EQ(messages, (std::vector<Message>{{"one", kWebSocketText}}));
  Read("", 2);
  EXPECT_EQ(messages.size(), 3u);
  EXPECT_TRUE(client.backlog);
  Read("", 2);
  EXPECT_EQ(messages, (std::vector<Message>{{"one", kWebSocketText},
                                            {"two", kWebSocketText},
                                            {"three", kWebSocketText},
                                            {"four", kWebSocketBinary}}));
  EXPECT_FALSE(client.backlog);
  // Leftovers are kept at two levels, cut packets here and cut frames in wsPartial, and both must
  // end empty.
  EXPECT_EQ(client.partialLength, 0);
  EXPECT_EQ(client.wsPartial.length, 0);
}

TEST_F(WebSocketTest, MessagesOfAFramedServerAreCutIntoPackets) {
  client.raw = false;
  const auto framed = [](const std::string& payload) {
    std::string h(12, '\0');
    WritePacketHeader(reinterpret_cast<uint8_t*>(h.data()), static_cast<int32_t>(payload.size()));
    return h + payload;
  };
  Read(Frame(0x82, framed("one") + framed("two")));
  EXPECT_EQ(messages, (std::vector<Message>{{"one", kWebSocketBinary}, {"two", kWebSocketBinary}}));

  // A delivery that frees the socket stops the reader at once.
  messages.clear();
  // Collect now returns false at the first packet, so neither the rest of that message nor the
  // next frame may be delivered.
  keepGoing = false;
  Read(Frame(0x82, framed("one") + framed("two")) + Frame(0x82, framed("three")));
  EXPECT_EQ(messages.size(), 1u);

  // Before the upgrade every byte goes on as the request.
  messages.clear();
  keepGoing = true;
  client.state = 4;
  Read("GET / HTTP/1.1\r\n");
  // Type 0 means that the callback was given no type, as these bytes came from no frame.
  EXPECT_EQ(messages, (std::vector<Message>{{"GET / HTTP/1.1\r\n", 0}}));
}

}  // namespace
