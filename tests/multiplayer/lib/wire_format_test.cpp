/*
 * Pins the byte layout of the peer and relay messages and the checks made on them. A peer message
 * is written by Write and read back by ReadUdpMsg, which refuses a malformed datagram and gives a
 * reason. Input messages also carry a bit stream made by EncodeInput, so their length, bit count
 * and input size have to agree with one another. Relay messages are written by EncodeRelayMsg and
 * read by Deserialize, which leaves defaults in fields that do not fit; CheckRelayMsg then judges
 * length and values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "multiplayer/lib/bitvector.h"
#include "multiplayer/lib/network/udp_msg.h"
#include "multiplayer/lib/network/udp_relay_msg.h"

namespace {

// The buffer is sized from the message itself, so fields that affect the size, such as num_bits,
// must be set before this is called.
std::vector<uint8_t> Bytes(const UdpMsg& msg) {
  std::vector<uint8_t> out(static_cast<size_t>(msg.PacketSize()));
  msg.Write(out.data());
  return out;
}

// The bits themselves stay zero. The input size is 1 because the reader refuses 0.
UdpMsg InputWithBits(int num_bits) {
  UdpMsg msg(UdpMsg::Input);
  msg.u.input.num_bits = static_cast<uint16_t>(num_bits);
  msg.u.input.input_size = 1;
  return msg;
}

TEST(PeerMessageTest, SizesOnTheWire) {
  EXPECT_EQ(Bytes(UdpMsg(UdpMsg::KeepAlive)).size(), 12u);
  EXPECT_EQ(Bytes(UdpMsg(UdpMsg::SyncRequest)).size(), 19u);
  EXPECT_EQ(Bytes(UdpMsg(UdpMsg::InputAck)).size(), 20u);
  // An input message has 63 fixed bytes, then the bits rounded up to whole bytes: 10 bits take 2
  // bytes, which gives 65.
  EXPECT_EQ(Bytes(InputWithBits(10)).size(), 65u);
  EXPECT_EQ(Bytes(InputWithBits(0)).size(), 63u);
  const std::vector<uint8_t> keep = Bytes(UdpMsg(UdpMsg::KeepAlive));
  EXPECT_EQ(keep[9], UdpMsg::KeepAlive);
  EXPECT_EQ(keep[10], 1);
  EXPECT_EQ(keep[11], 0);
}

TEST(PeerMessageTest, AcknowledgedFrameMinusOneRoundTrips) {
  UdpMsg input = InputWithBits(0);
  // The flag occupies bit 0 of the same 32-bit word that holds the frame, so it is cleared to give
  // the word a known value. A frame of -1 is 31 one bits, moved up by one place.
  input.u.input.ack_frame = -1;
  input.u.input.disconnect_requested = false;
  std::vector<uint8_t> b = Bytes(input);
  uint32_t word;
  std::memcpy(&word, b.data() + 56, 4);
  EXPECT_EQ(word, 0xFFFFFFFEu);  // bits 1 to 31
  UdpMsg back;
  const char* why = "";
  ASSERT_TRUE(ReadUdpMsg(b.data(), static_cast<int>(b.size()), &back, &why)) << why;
  EXPECT_EQ(back.u.input.ack_frame, -1);
  EXPECT_FALSE(back.u.input.disconnect_requested);

  UdpMsg ack(UdpMsg::InputAck);
  ack.u.input_ack.ack_frame = -1;
  b = Bytes(ack);
  std::memcpy(&word, b.data() + 16, 4);
  EXPECT_EQ(word, 0x7FFFFFFFu);  // bits 0 to 30
  // In this message the frame sits in the low 31 bits. The reader has to extend the sign from bit
  // 30, or -1 would come back as 2147483647.
  ASSERT_TRUE(ReadUdpMsg(b.data(), static_cast<int>(b.size()), &back, &why)) << why;
  EXPECT_EQ(back.u.input_ack.ack_frame, -1);
}

// Every received peer datagram is checked before it is used.
// A new message is all zero but its type, whatever the memory held before:
// nothing of it goes out unset.
TEST(PeerMessageTest, ANewMessageIsZeroed) {
  alignas(UdpMsg) unsigned char storage[sizeof(UdpMsg)];
  for (uint8_t type = UdpMsg::SyncRequest; type <= UdpMsg::InputAck; ++type) {
    // Filled with a non-zero byte, so whatever the constructor leaves untouched lowers the count
    // of zero bytes below.
    std::memset(storage, 0xFB, sizeof storage);
    const UdpMsg* msg = new (storage) UdpMsg(static_cast<UdpMsg::MsgType>(type));
    const auto* u = reinterpret_cast<const unsigned char*>(&msg->u);
    EXPECT_EQ(std::count(u, u + sizeof msg->u, 0), static_cast<long>(sizeof msg->u)) << int{type};
    EXPECT_EQ(msg->hdr.type, type);
    EXPECT_EQ(msg->hdr.magic, 0);
  }
}

// Inputs of five bytes or more coded whole: the reader steps over their
// bytes and takes a complete run, and a run cut by one bit is refused.
TEST(PeerMessageTest, WholeInputsOfEveryWidthAreWalked) {
  // Widths on both sides of five bytes, up to 30, the largest size the reader accepts.
  for (int size : {1, 4, 5, 16, 17, 30}) {
    SCOPED_TRACE(size);
    UdpMsg msg(UdpMsg::Input);
    msg.u.input.input_size = static_cast<uint8_t>(size);
    std::vector<uint8_t> ones(static_cast<size_t>(size), 0xFF);
    GameInput zero, full;
    zero.init(nullptr, size);
    full.init(ones.data(), size);
    BitVectorWriter w(msg.u.input.bits, 4095);
    EncodeInput(full, zero, w);
    EncodeInput(zero, full, w);
    EncodeInput(zero, zero, w);
    const int bits = static_cast<int>(w.GetOffset());
    // A changed input costs 3 bits plus its bytes and an unchanged one a single bit. For size 5
    // that is 2 * (3 + 40) + 1 = 87.
    ASSERT_EQ(bits, 2 * (3 + 8 * size) + 1);  // mode 2 twice, then an unchanged input
    EXPECT_TRUE(CodedInputsComplete(msg.u.input.bits, static_cast<uint32_t>(bits), size));
    // Removing one bit would just drop the final unchanged input and leave a complete run of two.
    // The second bit removed is what cuts into an input.
    EXPECT_FALSE(CodedInputsComplete(msg.u.input.bits, static_cast<uint32_t>(bits - 2), size));
    msg.u.input.num_bits = static_cast<uint16_t>(bits);
    const std::vector<uint8_t> bytes = Bytes(msg);
    UdpMsg out;
    const char* why = "";
    EXPECT_TRUE(ReadUdpMsg(bytes.data(), static_cast<int>(bytes.size()), &out, &why)) << why;
  }
}

TEST(PeerMessageTest, MalformedDatagramsAreRefused) {
  // A valid input of two frames of one byte, coded whole.
  UdpMsg good(UdpMsg::Input);
  good.u.input.input_size = 1;
  BitVectorWriter w(good.u.input.bits, 4095);
  GameInput zero, a;
  zero.init(nullptr, 1);
  const uint8_t v = 0xA5;
  a.init(&v, 1);
  EncodeInput(a, zero, w);
  EncodeInput(zero, a, w);
  good.u.input.num_bits = static_cast<uint16_t>(w.GetOffset());
  const std::vector<uint8_t> input = Bytes(good);
  UdpMsg out;
  const char* why = "";
  ASSERT_TRUE(ReadUdpMsg(input.data(), static_cast<int>(input.size()), &out, &why));

  // Every message type cut at every length, and one byte too long.
  for (int type = 1; type <= 7; ++type) {
    // Input takes the prepared message, because a fresh one has input size 0 and would be refused
    // at its full length too.
    UdpMsg m = type == UdpMsg::Input ? good : UdpMsg(static_cast<UdpMsg::MsgType>(type));
    std::vector<uint8_t> b = Bytes(m);
    for (size_t cut = 0; cut < b.size(); ++cut) {
      EXPECT_FALSE(ReadUdpMsg(b.data(), static_cast<int>(cut), &out, &why)) << type << " cut at " << cut;
    }
    // A trailing byte is refused as well: the length must match exactly and not merely suffice.
    b.push_back(0);
    EXPECT_FALSE(ReadUdpMsg(b.data(), static_cast<int>(b.size()), &out, &why)) << type;
  }

  struct Broken {
    const char* name;
    void (*apply)(std::vector<uint8_t>&);
    const char* why;
  };
  // Each row damages a copy of the valid message and names the check that must catch it. Byte 9 is
  // the type, bytes 60 and 61 are the bit count, low byte first, and byte 62 is the input size.
  // The valid stream has 22 bits in 3 bytes. A count of 17 still needs 3 bytes, so the length
  // passes, but the stream then stops 6 bits into the second input, which starts at bit 11.
  const Broken broken[] = {
      {"unknown type", [](std::vector<uint8_t>& b) { b[9] = 9; }, "unknown type"},
      {"type zero", [](std::vector<uint8_t>& b) { b[9] = 0; }, "unknown type"},
      {"4095 bits, short body", [](std::vector<uint8_t>& b) { b[60] = 0xFF, b[61] = 0x0F; }, "wrong length"},
      {"4096 bits", [](std::vector<uint8_t>& b) { b[60] = 0x00, b[61] = 0x10; }, "too many bits"},
      {"input size 0", [](std::vector<uint8_t>& b) { b[62] = 0; }, "bad input size"},
      {"input size 31", [](std::vector<uint8_t>& b) { b[62] = 31; }, "bad input size"},
      {"inputs run out", [](std::vector<uint8_t>& b) { b[60] = 17; }, "coded inputs end inside an input"},
      {"size flipped", [](std::vector<uint8_t>& b) { b[62] = 8; }, "coded inputs end inside an input"},
  };
  for (const Broken& c : broken) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> b = input;
    c.apply(b);
    EXPECT_FALSE(ReadUdpMsg(b.data(), static_cast<int>(b.size()), &out, &why));
    EXPECT_STREQ(why, c.why);
  }
}

TEST(RelayMessageTest, SizesOnTheWire) {
  struct SizeCase {
    uint8_t type;
    int size;
  };
  // The last two rows are types without a body of their own, so they encode to the bare 16-byte
  // header.
  const SizeCase cases[] = {{UdpRelayMsg::Ping, 24},    {UdpRelayMsg::MsgAck, 20}, {UdpRelayMsg::RequestInfo, 49},
                            {UdpRelayMsg::ChatMsg, 156}, {UdpRelayMsg::ResponseInfo, 26}, {0, 16}, {30, 16}};
  for (const SizeCase& c : cases) {
    UdpRelayMsg m(c.type);
    uint8_t buffer[kRelayBuffer];
    EXPECT_EQ(EncodeRelayMsg(m, buffer), c.size) << int(c.type);
    EXPECT_EQ(m.EncodedSize(), c.size) << int(c.type);
    // Eight bytes of magic and three of version, which puts the type at byte 11.
    EXPECT_EQ(std::memcmp(buffer, "tuvrelay\x01\x08\x00", 11), 0);
    EXPECT_EQ(buffer[11], c.type);
  }
  UdpRelayMsg slice(UdpRelayMsg::StateResponse);
  // The size follows the length field and not the capacity of the slice: 31 fixed bytes plus 1000
  // make 1031.
  slice.u.state_response.length = 1000;
  slice.u.state_response.num_slices = 1;
  uint8_t buffer[kRelayBuffer];
  EXPECT_EQ(EncodeRelayMsg(slice, buffer), 1031);
}

TEST(RelayMessageTest, BoundedReadsKeepDefaults) {
  UdpRelayMsg prefs(UdpRelayMsg::PlayerPrefs);
  // More than the 800-byte array holds. The encoder stops at 800, after 28 fixed bytes, and the
  // reader stops there too, at 828, though the length field says 900.
  prefs.u.player_prefs.length = 900;
  for (int i = 0; i < UdpRelayMsg::kPrefsBytes; ++i) prefs.u.player_prefs.data[i] = static_cast<uint8_t>(i);
  uint8_t buffer[kRelayBuffer];
  const int n = EncodeRelayMsg(prefs, buffer);
  EXPECT_EQ(n, 28 + 800);
  UdpRelayMsg back(0);
  ByteReader reader(buffer, static_cast<uint32_t>(n));
  back.Deserialize(reader);
  EXPECT_EQ(reader.Position(), 828u);
  EXPECT_EQ(back.u.player_prefs.data[799], static_cast<uint8_t>(799));

  UdpRelayMsg chat(UdpRelayMsg::ChatMsg);
  chat.u.chat.src = 3;
  chat.u.chat.dest = 2;
  chat.u.chat.sequence = 9;
  std::strcpy(chat.u.chat.content, "hello");
  EncodeRelayMsg(chat, buffer);
  UdpRelayMsg cut(0);
  // 20 bytes are the 16-byte header and the 4-byte src. The fields behind it keep their defaults
  // even though the buffer holds their values.
  ByteReader short_reader(buffer, 20);
  cut.Deserialize(short_reader);
  EXPECT_EQ(cut.type, UdpRelayMsg::ChatMsg);
  EXPECT_EQ(cut.u.chat.src, 3);
  EXPECT_EQ(cut.u.chat.dest, 0);
  EXPECT_EQ(cut.u.chat.sequence, 0u);
  EXPECT_EQ(cut.u.chat.content[0], 0);

  UdpRelayMsg header(0);
  ByteReader header_reader(reinterpret_cast<const uint8_t*>("tuvrelayXY"), 10);
  header.Deserialize(header_reader);
  EXPECT_EQ(header.version[0], 'X');
  EXPECT_EQ(header.version[1], 'Y');
  EXPECT_EQ(header.version[2], 0);  // only whole fields are read: the rest keeps its default
  EXPECT_EQ(header.type, 0);
}

TEST(RelayMessageTest, MalformedMessagesAreRefused) {
  // The arguments are in the order count, index, length, which the rows below rely on.
  auto slice = [](uint8_t count, uint8_t index, uint32_t length) {
    UdpRelayMsg m(UdpRelayMsg::StateResponse);
    m.u.state_response.num_slices = count;
    m.u.state_response.slice_index = index;
    m.u.state_response.length = length;
    return m;
  };
  struct Case {
    const char* name;
    UdpRelayMsg msg;
    int length;  // -1: the encoded size
    bool ok;
  };
  UdpRelayMsg room(UdpRelayMsg::ResponseInfo);
  room.u.response_info.room_size = 4;
  room.u.response_info.you = 3;
  UdpRelayMsg big_room = room;
  big_room.u.response_info.room_size = 5;
  UdpRelayMsg you_out = room;
  you_out.u.response_info.you = 4;
  // Index 2 is the last valid one of 3 slices, and likewise seat 3 is the last in a room of 4,
  // since both count from 0. A room of 5 is over the limit of players, and 1001 is one over the
  // limit of a slice. The final two rows have sound contents but a wrong length: a chat message
  // needs 156 bytes and a ping exactly 24, so surplus bytes are refused like lacking ones.
  const Case cases[] = {
      {"slice", slice(3, 2, 500), -1, true},
      {"slice index past the count", slice(3, 44, 10), -1, false},
      {"no slices", slice(0, 0, 10), -1, false},
      {"slice too long", slice(2, 0, 1001), 1031, false},
      {"room", room, -1, true},
      {"five players", big_room, -1, false},
      {"you beyond the room", you_out, -1, false},
      {"cut chat", UdpRelayMsg(UdpRelayMsg::ChatMsg), 20, false},
      {"long ping", UdpRelayMsg(UdpRelayMsg::Ping), 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* why = "";
    EXPECT_EQ(CheckRelayMsg(c.msg, c.length < 0 ? c.msg.EncodedSize() : c.length, &why), c.ok) << why;
  }
}

}  // namespace
