/*
 * Turns relay messages into bytes and back, checks what was decoded, and logs it. One field walk
 * serves both directions: Serialize runs it with a ByteWriter and Deserialize with a ByteReader,
 * so the wire order is written down once. The type byte in the common header selects the body, and
 * variable bodies carry their length ahead of their data. A receiver must deserialize first and
 * then call CheckRelayMsg, since the check compares the datagram's length with a size computed
 * from the decoded fields. Sizes are kept by hand in EncodedSize and must follow each change to
 * the field walk.
 */
#include "multiplayer/lib/network/udp_relay_msg.h"

#include <cstring>
#include <type_traits>

#include "multiplayer/lib/log.h"

// Eight characters with no terminating zero, so it must be copied or compared by length, not as a
// C string.
const uint8_t kRelayMagic[8] = {'t', 'u', 'v', 'r', 'e', 'l', 'a', 'y'};

// A write that does not fit is skipped whole and the position stays put: with capacity 10 and
// position 8, four bytes are dropped, yet two bytes would still go in. No error is returned, so
// only Position() reveals it.
void ByteWriter::WriteBytes(uint32_t count, const void* data) {
  // The sum is taken in 64 bits because a 32-bit one could wrap: 16 + 0xFFFFFFF8 would come out as
  // 8 and pass the test.
  if (static_cast<uint64_t>(_position) + count > _capacity) return;
  std::memcpy(_buffer + _position, data, count);
  _position += count;
}

// Shifting the bytes out, lowest first, makes the wire order independent of the host's: 0x01020304
// goes out as 04 03 02 01.
void ByteWriter::Write32(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  WriteBytes(4, b);
}

void ByteWriter::Write64(uint64_t v) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  WriteBytes(8, b);
}

// Like WriteBytes, all or nothing: when too few bytes remain, the destination and the position are
// both left as they were.
void ByteReader::ReadBytes(uint32_t count, void* data) {
  if (static_cast<uint64_t>(_position) + count > _size) return;
  std::memcpy(data, _buffer + _position, count);
  _position += count;
}

void ByteReader::Read32(uint32_t* v) {
  uint8_t b[4];
  // Tested here as well as in ReadBytes, which would return without filling b; the value would
  // then be built from uninitialised bytes.
  if (static_cast<uint64_t>(_position) + 4 > _size) return;
  ReadBytes(4, b);
  *v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
       static_cast<uint32_t>(b[3]) << 24;
}

void ByteReader::Read32(int32_t* v) {
  // Seeded with the current value so that a short read, which leaves u alone, writes the same
  // number back.
  uint32_t u = static_cast<uint32_t>(*v);
  Read32(&u);
  *v = static_cast<int32_t>(u);
}

void ByteReader::Read64(uint64_t* v) {
  uint8_t b[8];
  if (static_cast<uint64_t>(_position) + 8 > _size) return;
  ReadBytes(8, b);
  uint64_t out = 0;
  for (int i = 0; i < 8; ++i) out |= static_cast<uint64_t>(b[i]) << (8 * i);
  *v = out;
}

// Zeroing the whole object first gives each body field a defined value, which matters because
// short reads leave fields untouched and fixed-size text is sent in full. The header is filled in
// afterwards, or the memset would erase it.
UdpRelayMsg::UdpRelayMsg(uint8_t t) {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  std::memcpy(magic, kRelayMagic, 8);
  version[0] = 1;
  version[1] = 8;
  version[2] = 0;
  type = t;
}

namespace {

// Limits the bytes copied to the size of the destination array. The walk and EncodedSize both use
// it, so they agree on oversized lengths; the length field itself keeps the value received.
uint32_t Capped(uint32_t length, uint32_t cap) { return length < cap ? length : cap; }

// Writes and reads share one walk over the fields.
template <typename Io, typename Msg>
void Fields(Io& io, Msg& m) {
  // The choice is made at compile time, as each Io type offers only its own half of the calls.
  auto b8 = [&](auto& v) {
    if constexpr (std::is_same_v<Io, ByteWriter>) io.Write8(v); else io.Read8(&v);
  };
  auto b32 = [&](auto& v) {
    // The cast lets signed fields share the unsigned write: -1 travels as FF FF FF FF and the
    // signed Read32 restores it.
    if constexpr (std::is_same_v<Io, ByteWriter>) io.Write32(static_cast<uint32_t>(v)); else io.Read32(&v);
  };
  auto b64 = [&](auto& v) {
    if constexpr (std::is_same_v<Io, ByteWriter>) io.Write64(v); else io.Read64(&v);
  };
  auto bytes = [&](uint32_t n, auto* p) {
    if constexpr (std::is_same_v<Io, ByteWriter>) io.WriteBytes(n, p); else io.ReadBytes(n, p);
  };
  bytes(8, m.magic);
  b8(m.version[0]);
  b8(m.version[1]);
  b8(m.version[2]);
  b8(m.type);
  b32(m.message_id);
  auto& u = m.u;
  // When reading, the type has just been decoded by the walk above, so the header must come before
  // this switch.
  switch (m.type) {
    case UdpRelayMsg::RequestInfo:
      b32(u.request_info.relay_session_value);
      b64(u.request_info.relay_connect_value);
      bytes(16, u.request_info.user_token);
      b8(u.request_info.use_player_prefs);
      b32(u.request_info.average_rtt);
      break;
    case UdpRelayMsg::ConnectionRejected:
      b8(u.connection_rejected.reason);
      bytes(UdpRelayMsg::kTextBytes, u.connection_rejected.text);
      break;
    case UdpRelayMsg::ResponseInfo:
      b8(u.response_info.room_size);
      b8(u.response_info.you);
      b32(u.response_info.start_frame);
      b32(u.response_info.player_mask);
      break;
    case UdpRelayMsg::Ping: b64(u.ping.time); break;
    case UdpRelayMsg::Pong: b64(u.pong.time); break;
    case UdpRelayMsg::MsgAck: b32(u.msg_ack.id); break;
    case UdpRelayMsg::StartGameRequest:
    // Both types use the start_game body, so request and answer have the same layout.
    case UdpRelayMsg::StartGame:
      b32(u.start_game.peers);
      b32(u.start_game.sequence);
      break;
    case UdpRelayMsg::EndGame: bytes(UdpRelayMsg::kTextBytes, u.end_game.text); break;
    case UdpRelayMsg::ChecksumReport:
      b32(u.checksum_report.frame);
      b32(u.checksum_report.checksum);
      break;
    case UdpRelayMsg::ChatMsg:
      b32(u.chat.src);
      b32(u.chat.dest);
      b32(u.chat.sequence);
      bytes(UdpRelayMsg::kChatBytes, u.chat.content);
      break;
    case UdpRelayMsg::PlayerPrefs:
      b32(u.player_prefs.player);
      b32(u.player_prefs.sequence);
      b32(u.player_prefs.length);
      // The length has to be walked before the data, because on reading it decides how many bytes
      // to take.
      bytes(Capped(u.player_prefs.length, UdpRelayMsg::kPrefsBytes), u.player_prefs.data);
      break;
    case UdpRelayMsg::DropPlayer: b32(u.drop_player.player); break;
    case UdpRelayMsg::PlayerDropped: b32(u.player_dropped.player); break;
    case UdpRelayMsg::JoinPlayer:
      b8(u.join_player.player);
      b32(u.join_player.frame);
      break;
    case UdpRelayMsg::FrameReport: b32(u.frame_report.frame); break;
    case UdpRelayMsg::StateRequested: b32(u.state_requested.frame); break;
    case UdpRelayMsg::StateResponse:
      b8(u.state_response.is_compressed);
      b8(u.state_response.num_slices);
      b8(u.state_response.slice_index);
      b32(u.state_response.length);
      b32(u.state_response.frame);
      b32(u.state_response.generation);
      bytes(Capped(u.state_response.length, kMaxGameStateSliceSize), u.state_response.data);
      break;
    // An unknown type moves the header alone, matching the kHeaderSize that EncodedSize gives for
    // it.
    default: break;
  }
}

}  // namespace

// The const_cast only satisfies the shared walk's signature; with a ByteWriter the fields are read
// and never assigned.
void UdpRelayMsg::Serialize(ByteWriter& writer) const { Fields(writer, const_cast<UdpRelayMsg&>(*this)); }
void UdpRelayMsg::Deserialize(ByteReader& reader) { Fields(reader, *this); }

// Header plus body, in bytes on the wire rather than in memory. The header is 8 magic + 3 version
// + 1 type + 4 id = 16, so RequestInfo is 16 + 4 + 8 + 16 + 1 + 4 = 49.
int UdpRelayMsg::EncodedSize() const {
  switch (type) {
    case RequestInfo: return 49;
    case ConnectionRejected: return 16 + 1 + kTextBytes;
    case ResponseInfo: return 26;
    case Ping:
    case Pong: return 24;
    case MsgAck: return 20;
    case StartGameRequest:
    case StartGame: return 24;
    case EndGame: return 16 + kTextBytes;
    case ChecksumReport: return 24;
    case ChatMsg: return 28 + kChatBytes;
    case PlayerPrefs: return 28 + static_cast<int>(Capped(u.player_prefs.length, kPrefsBytes));
    case DropPlayer:
    case PlayerDropped:
    case FrameReport:
    case StateRequested: return 20;
    case JoinPlayer: return 21;
    case StateResponse: return 31 + static_cast<int>(Capped(u.state_response.length, kMaxGameStateSliceSize));
    default: return kHeaderSize;
  }
}

// The buffer must have room for kRelayBuffer bytes whatever the message, since that is the
// capacity the writer is given. Returns the number of bytes written.
int EncodeRelayMsg(const UdpRelayMsg& msg, uint8_t* buffer) {
  ByteWriter writer(buffer, kRelayBuffer);
  msg.Serialize(writer);
  return static_cast<int>(writer.Position());
}

// On failure *why points to a literal that needs no freeing; on success it is not touched.
bool CheckRelayMsg(const UdpRelayMsg& msg, int length, const char** why) {
  // The match is exact, so truncated and padded datagrams both fail: a StateResponse with length
  // 100 must arrive as 31 + 100 = 131 bytes.
  if (length != msg.EncodedSize()) {
    *why = "wrong length";
    return false;
  }
  if (msg.type == UdpRelayMsg::StateResponse) {
    const auto& s = msg.u.state_response;
    // Slice indexes count from zero: with 3 slices, 0 to 2 pass and 3 is refused.
    if (s.num_slices == 0 || s.slice_index >= s.num_slices) {
      *why = "slice index out of range";
      return false;
    }
    // Not covered by the size test above: EncodedSize caps the length, so a full-sized slice
    // claiming more than the maximum would still match.
    if (s.length > kMaxGameStateSliceSize) {
      *why = "slice too long";
      return false;
    }
  }
  if (msg.type == UdpRelayMsg::ResponseInfo) {
    const auto& r = msg.u.response_info;
    // The player's own index is zero-based and must lie inside the room: a room of 2 accepts 0 and
    // 1.
    if (r.room_size < 1 || r.room_size > 4 || r.you >= r.room_size) {
      *why = "bad room";
      return false;
    }
  }
  return true;
}

const char* RelayMsgName(int type) {
  // The position in the table is the type number, so a new type needs its name at the matching
  // index and a higher bound below.
  static const char* const kNames[] = {"unknown",          "request-info",     "connection-rejected", "response-info",
                                       "ping",             "pong",             "msg-ack",             "start-game-request",
                                       "start-game",       "end-game",         "checksum-report",     "chat-msg",
                                       "player-prefs",     "drop-player",      "player-dropped",      "join-player",
                                       "frame-report",     "state-requested",  "state-response"};
  return type >= 0 && type <= 18 ? kNames[type] : "unknown";
}

void LogRelayMsg(const char* prefix, const UdpRelayMsg& msg) {
  // Leaves early so that the text copies below cost nothing while logging is off.
  if (!LogEnabled()) return;
  const auto& u = msg.u;
  switch (msg.type) {
    case UdpRelayMsg::RequestInfo: Log("%s request-info (%d).\n", prefix, u.request_info.relay_session_value); break;
    case UdpRelayMsg::ConnectionRejected: Log("%s connection-rejected.\n", prefix); break;
    case UdpRelayMsg::ResponseInfo:
      Log("%s response-info room_size: %d, you: %d.\n", prefix, u.response_info.room_size, u.response_info.you);
      break;
    case UdpRelayMsg::Ping: Log("%s ping (%d).\n", prefix, static_cast<int>(u.ping.time)); break;
    case UdpRelayMsg::Pong: Log("%s pong (%d).\n", prefix, static_cast<int>(u.pong.time)); break;
    case UdpRelayMsg::MsgAck: Log("%s msg-ack (%d).\n", prefix, u.msg_ack.id); break;
    case UdpRelayMsg::StartGameRequest: Log("%s start-game-request (peers: %d).\n", prefix, u.start_game.peers); break;
    case UdpRelayMsg::StartGame: Log("%s start-game (peers: %d).\n", prefix, u.start_game.peers); break;
    case UdpRelayMsg::EndGame: {
      // The wire text may fill its array with no terminator; the extra zeroed byte ends the string
      // for %s. Chat content below is handled the same way.
      char text[UdpRelayMsg::kTextBytes + 1] = {};
      std::memcpy(text, u.end_game.text, UdpRelayMsg::kTextBytes);
      Log("%s end-game (message: %s).\n", prefix, text);
      break;
    }
    case UdpRelayMsg::ChatMsg: {
      char text[UdpRelayMsg::kChatBytes + 1] = {};
      std::memcpy(text, u.chat.content, UdpRelayMsg::kChatBytes);
      Log("%s chat-msg (content: %s, src: %d, dest: %d).\n", prefix, text, u.chat.src, u.chat.dest);
      break;
    }
    case UdpRelayMsg::PlayerPrefs:
      Log("%s player-prefs (player: %d, length: %d).\n", prefix, u.player_prefs.player, u.player_prefs.length);
      break;
    case UdpRelayMsg::DropPlayer: Log("%s drop-player (player: %d).\n", prefix, u.drop_player.player); break;
    case UdpRelayMsg::PlayerDropped: Log("%s player-dropped (player: %d).\n", prefix, u.player_dropped.player); break;
    case UdpRelayMsg::JoinPlayer:
      Log("%s join-player (player: %d, frame: %d).\n", prefix, u.join_player.player, u.join_player.frame);
      break;
    case UdpRelayMsg::FrameReport: Log("%s frame-report (frame: %d).\n", prefix, u.frame_report.frame); break;
    case UdpRelayMsg::StateRequested: Log("%s state-requested (frame: %d).\n", prefix, u.state_requested.frame); break;
    case UdpRelayMsg::StateResponse:
      Log("%s state-response (frame: %d, generation: %d, is_compressed: %d, length: %d).\n", prefix,
          u.state_response.frame, u.state_response.generation, u.state_response.is_compressed,
          u.state_response.length);
      break;
    default: Log("Unknown UdpRelayMsg type: %u.\n", msg.type); break;
  }
}
