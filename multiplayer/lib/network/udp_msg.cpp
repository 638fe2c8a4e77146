/*
 * Turns peer messages into bytes and back, building each number by shifts so that neither the
 * host's byte order nor struct padding reaches the wire. Write and ReadUdpMsg mirror each other
 * offset by offset, so a layout change has to be made in both and in the payload sizes. Reading
 * checks the type and the length before it touches the payload, and for inputs also the bit count,
 * the input size and the structure of the coded bits. A failed read may leave the message partly
 * filled.
 */
#include "multiplayer/lib/network/udp_msg.h"

#include <cstring>

#include "multiplayer/lib/log.h"

namespace {

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Gives -1 for types without a fixed size: Input, whose size follows from its bit count, and
// unknown values, which ReadUdpMsg rejects and PayloadSize asserts on.
int FixedPayload(int type) {
  switch (type) {
    case UdpMsg::SyncRequest: return 7;
    case UdpMsg::SyncReply: return 4;
    case UdpMsg::QualityReport: return 6;
    case UdpMsg::QualityReply: return 4;
    case UdpMsg::KeepAlive: return 0;
    case UdpMsg::InputAck: return 8;
    default: return -1;
  }
}

}  // namespace

int UdpMsg::PayloadSize() const {
  // Bits round up to whole bytes: 9 bits take 2 bytes, for a payload of 53.
  if (hdr.type == Input) return kInputHeadSize + (u.input.num_bits + 7) / 8;
  const int size = FixedPayload(hdr.type);
  ROLLBACK_ASSERT(size >= 0);
  return size;
}

void UdpMsg::Write(uint8_t* out) const {
  // Clearing first gives bytes that no case writes a fixed value: a sync request has 7 payload
  // bytes and only 4 are set below.
  std::memset(out, 0, static_cast<size_t>(PacketSize()));
  Put32(out, hdr.routing);
  out[4] = hdr.queue;
  Put16(out + 5, hdr.magic);
  Put16(out + 7, hdr.sequence_number);
  out[9] = hdr.type;
  out[10] = 1;
  out[11] = 0;
  uint8_t* p = out + kHeaderSize;
  switch (hdr.type) {
    case SyncRequest: Put32(p, u.sync_request.random_request); break;
    case SyncReply: Put32(p, u.sync_reply.random_reply); break;
    case QualityReport:
      p[0] = static_cast<uint8_t>(u.quality_report.frame_rate);
      p[1] = static_cast<uint8_t>(u.quality_report.frame_delay);
      Put32(p + 2, u.quality_report.ping);
      break;
    case QualityReply: Put32(p, u.quality_reply.pong); break;
    case InputAck:
      Put32(p, u.input_ack.ack_generation);
      // Bit 31 is cleared, so the frame must fit in 31 signed bits. Frame -1 goes out as
      // 0x7FFFFFFF, and the reader's sign extension turns it back into -1.
      Put32(p + 4, static_cast<uint32_t>(u.input_ack.ack_frame) & 0x7FFFFFFFu);
      break;
    case Input: {
      for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
        Put32(p + i * 8, u.input.peer_connect_status[i].flags);
        Put32(p + i * 8 + 4, static_cast<uint32_t>(u.input.peer_connect_status[i].last_frame));
      }
      Put32(p + 32, static_cast<uint32_t>(u.input.generation));
      Put32(p + 36, static_cast<uint32_t>(u.input.start_frame));
      Put32(p + 40, static_cast<uint32_t>(u.input.ack_generation));
      // The ack frame and the disconnect flag share one word: frame 5 with the flag set is written
      // as 11, and the reader gets the flag from bit 0 and the frame from 11 >> 1.
      Put32(p + 44, (static_cast<uint32_t>(u.input.ack_frame) << 1) | (u.input.disconnect_requested ? 1u : 0u));
      Put16(p + 48, u.input.num_bits);
      p[50] = u.input.input_size;
      std::memcpy(p + 51, u.input.bits, static_cast<size_t>((u.input.num_bits + 7) / 8));
      break;
    }
    default: break;
  }
}

// Walks the codes without storing anything. An unchanged input is a single 0 bit; a changed one is
// a 1 bit, a 2-bit kind and its data. Kind 2 carries the whole input, kinds 0 and 1 carry entries
// that each follow a 1 bit and end with a 0 bit, and kind 3 is refused. The grammar must stay in
// step with EncodeInput and DecodeInput, because OnInput decodes until the bits run out.
bool CodedInputsComplete(const uint8_t* bits, uint32_t num_bits, int input_size) {
  uint32_t at = 0;
  // Values read are at most 2 bits wide; longer runs are only stepped over.
  auto take = [&](uint32_t count, uint32_t* value) {
    // `at` never passes num_bits, so this subtraction cannot wrap.
    if (num_bits - at < count) return false;
    if (value == nullptr) {
      at += count;
      return true;
    }
    uint32_t v = 0;
    for (uint32_t k = 0; k < count; ++k, ++at) {
      if ((bits[at / 8] >> (at % 8)) & 1) v |= 1u << k;
    }
    *value = v;
    return true;
  };
  // Entry lengths depend on the input size: 2 bytes give entries of 5 bits for kind 0 and 12 for
  // kind 1, while 4 bytes give 9 and 12.
  const uint32_t bit_width = input_size * 8 <= 16 ? 4 : 8;
  const uint32_t byte_width = input_size <= 16 ? 4 : 8;
  while (at < num_bits) {
    uint32_t changed = 0;
    if (!take(1, &changed)) return false;
    if (changed == 0) continue;
    uint32_t kind = 0;
    if (!take(2, &kind)) return false;
    if (kind == 2) {
      if (!take(static_cast<uint32_t>(input_size) * 8, nullptr)) return false;
      continue;
    }
    if (kind == 3) return false;
    const uint32_t entry = kind == 0 ? bit_width + 1 : byte_width + 8;
    for (;;) {
      uint32_t more = 0;
      if (!take(1, &more)) return false;
      if (more == 0) break;
      if (!take(entry, nullptr)) return false;
    }
  }
  return true;
}

bool ReadUdpMsg(const uint8_t* data, int length, UdpMsg* msg, const char** why) {
  // Has to precede the read of the type at data[9] and of the other header fields.
  if (length < UdpMsg::kHeaderSize) {
    *why = "shorter than a header";
    return false;
  }
  *msg = UdpMsg(static_cast<UdpMsg::MsgType>(data[9]));
  msg->hdr.routing = Get32(data);
  msg->hdr.queue = data[4];
  msg->hdr.magic = Get16(data + 5);
  msg->hdr.sequence_number = Get16(data + 7);
  const uint8_t* p = data + UdpMsg::kHeaderSize;
  const int payload = length - UdpMsg::kHeaderSize;
  // An exact length match here keeps the fixed-offset reads of the switch inside the datagram;
  // Input checks its own length in its case.
  if (msg->hdr.type != UdpMsg::Input) {
    const int expected = FixedPayload(msg->hdr.type);
    if (expected < 0) {
      *why = "unknown type";
      return false;
    }
    if (payload != expected) {
      *why = "wrong length";
      return false;
    }
  }
  switch (msg->hdr.type) {
    case UdpMsg::SyncRequest: msg->u.sync_request.random_request = Get32(p); break;
    case UdpMsg::SyncReply: msg->u.sync_reply.random_reply = Get32(p); break;
    case UdpMsg::QualityReport:
      msg->u.quality_report.frame_rate = static_cast<int8_t>(p[0]);
      msg->u.quality_report.frame_delay = static_cast<int8_t>(p[1]);
      msg->u.quality_report.ping = Get32(p + 2);
      break;
    case UdpMsg::QualityReply: msg->u.quality_reply.pong = Get32(p); break;
    case UdpMsg::InputAck: {
      msg->u.input_ack.ack_generation = Get32(p);
      // Bits 0 to 30 hold the frame, sign-extended from bit 30.
      msg->u.input_ack.ack_frame = static_cast<int32_t>(Get32(p + 4) << 1) >> 1;
      break;
    }
    case UdpMsg::Input: {
      // The fixed head must be complete before num_bits and input_size can be read from it.
      if (payload < UdpMsg::kInputHeadSize) {
        *why = "wrong length";
        return false;
      }
      auto& in = msg->u.input;
      for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
        in.peer_connect_status[i].flags = Get32(p + i * 8);
        in.peer_connect_status[i].last_frame = static_cast<int32_t>(Get32(p + i * 8 + 4));
      }
      in.generation = static_cast<int32_t>(Get32(p + 32));
      in.start_frame = static_cast<int32_t>(Get32(p + 36));
      in.ack_generation = static_cast<int32_t>(Get32(p + 40));
      const uint32_t word = Get32(p + 44);
      in.disconnect_requested = (word & 1) != 0;
      in.ack_frame = static_cast<int32_t>(word) >> 1;
      in.num_bits = Get16(p + 48);
      in.input_size = p[50];
      // At most 4095 bits pass, which round up to 512 bytes, exactly the size of `bits`, so the
      // copy below cannot overrun it.
      if (in.num_bits >= MAX_COMPRESSED_BITS) {
        *why = "too many bits";
        return false;
      }
      if (payload != UdpMsg::kInputHeadSize + (in.num_bits + 7) / 8) {
        *why = "wrong length";
        return false;
      }
      // A message without bits carries only statuses and acks, so its input size is not checked.
      if (in.num_bits > 0) {
        if (in.input_size < 1 || in.input_size > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS) {
          *why = "bad input size";
          return false;
        }
        std::memcpy(in.bits, p + 51, static_cast<size_t>((in.num_bits + 7) / 8));
        if (!CodedInputsComplete(in.bits, in.num_bits, in.input_size)) {
          *why = "coded inputs end inside an input";
          return false;
        }
      }
      break;
    }
    default: break;
  }
  return true;
}

// Takes a plain int so that OnMsg can name the raw type byte of a datagram that failed to parse.
const char* UdpMsgName(int type) {
  switch (type) {
    case UdpMsg::SyncRequest: return "sync-request";
    case UdpMsg::SyncReply: return "sync-reply";
    case UdpMsg::Input: return "game-compressed-input";
    case UdpMsg::QualityReport: return "quality report";
    case UdpMsg::QualityReply: return "quality reply";
    case UdpMsg::KeepAlive: return "keep alive";
    case UdpMsg::InputAck: return "input ack";
    default: return "unknown";
  }
}

void LogMsg(const char* prefix, const UdpMsg& msg) {
  switch (msg.hdr.type) {
    case UdpMsg::SyncRequest: Log("%s sync-request (%d).\n", prefix, msg.u.sync_request.random_request); break;
    case UdpMsg::SyncReply: Log("%s sync-reply (%d).\n", prefix, msg.u.sync_reply.random_reply); break;
    case UdpMsg::Input:
      Log("%s game-compressed-input (%d, %d) (+ %d bits).\n", prefix, msg.u.input.generation, msg.u.input.start_frame,
          msg.u.input.num_bits);
      break;
    case UdpMsg::QualityReport: Log("%s quality report.\n", prefix); break;
    case UdpMsg::QualityReply: Log("%s quality reply.\n", prefix); break;
    case UdpMsg::KeepAlive: Log("%s keep alive.\n", prefix); break;
    case UdpMsg::InputAck: Log("%s input ack.\n", prefix); break;
    default: break;
  }
}
