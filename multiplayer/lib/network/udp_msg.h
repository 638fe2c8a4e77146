#pragma once
// Peer messages: a 12-byte header and a payload by type, little-endian,
// written and read field by field.
#include <cstdint>
#include <cstring>

#include "multiplayer/lib/sync.h"

#define UDP_MSG_MAX_PLAYERS 4
#define MAX_COMPRESSED_BITS 4096

// The generation rides in bits 1 to 31 of a connect status word.
inline int32_t StatusGeneration(const ConnectStatus& s) { return static_cast<int32_t>(s.flags) >> 1; }
inline bool StatusDisconnected(const ConnectStatus& s) { return (s.flags & 1) != 0; }
inline void SetStatusGeneration(ConnectStatus& s, int32_t generation) {
  s.flags = (static_cast<uint32_t>(generation) << 1) | (s.flags & 1);
}

struct UdpMsg {
  enum MsgType : uint8_t {
    Invalid = 0,
    SyncRequest = 1,
    SyncReply = 2,
    Input = 3,
    QualityReport = 4,
    QualityReply = 5,
    KeepAlive = 6,
    InputAck = 7,
  };
  static constexpr int kHeaderSize = 12;
  static constexpr int kInputHeadSize = 51;
  static constexpr int kMaxBitBytes = MAX_COMPRESSED_BITS / 8;

  struct {
    uint32_t routing;
    uint8_t queue;
    uint16_t magic;
    uint16_t sequence_number;
    uint8_t type;
  } hdr{};
  union {
    struct {
      uint32_t random_request;
    } sync_request;
    struct {
      uint32_t random_reply;
    } sync_reply;
    struct {
      int8_t frame_rate;
      int8_t frame_delay;
      uint32_t ping;
    } quality_report;
    struct {
      uint32_t pong;
    } quality_reply;
    struct {
      uint32_t ack_generation;
      int32_t ack_frame;
    } input_ack;
    struct {
      ConnectStatus peer_connect_status[UDP_MSG_MAX_PLAYERS];
      int32_t generation;
      int32_t start_frame;
      int32_t ack_generation;
      bool disconnect_requested;
      int32_t ack_frame;
      uint16_t num_bits;
      uint8_t input_size;
      uint8_t bits[kMaxBitBytes];
    } input;
  } u{};

  // All zero but the type: an empty brace initialises only the union's
  // first member, and some compilers leave the rest as the memory was.
  explicit UdpMsg(MsgType type = Invalid) {
    std::memset(&u, 0, sizeof u);
    hdr.type = type;
  }

  int PayloadSize() const;
  int PacketSize() const { return kHeaderSize + PayloadSize(); }
  // Writes PacketSize() bytes.
  void Write(uint8_t* out) const;
};

// The datagram as a message, after every check a received message must pass;
// false with the reason otherwise (the message is then dropped).
bool ReadUdpMsg(const uint8_t* data, int length, UdpMsg* msg, const char** why);
// Whether the coded inputs end exactly at num_bits, never inside an input.
bool CodedInputsComplete(const uint8_t* bits, uint32_t num_bits, int input_size);
const char* UdpMsgName(int type);
void LogMsg(const char* prefix, const UdpMsg& msg);
