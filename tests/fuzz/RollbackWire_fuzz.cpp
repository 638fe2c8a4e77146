// The rollback session library's readers of what peers and the relay send:
// the peer message reader, the relay message reader, a running peer
// endpoint fed datagrams and the relay protocol fed relay datagrams. Nothing
// a datagram says may stop the session (a library check ends the process,
// which reads here as a finding).
// Input: byte 0 bits 0-1 the part (0 peer reader, 1 relay reader, 2 endpoint,
// 3 relay protocol); the readers take the rest as one datagram. The endpoint
// and the protocol take byte 1 as their set-up (endpoint: the input size it
// expects, 0 any; protocol: its state, 0 to 4), then datagrams, each a flags
// byte and a 16-bit little-endian length. Flags: bit 0 writes the endpoint's
// peer magic (the relay magic for the protocol), bit 1 the next sequence
// number, bit 2 first sends a local input, bits 3-7 the milliseconds (x 8)
// the clock moves on after it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Host/Clock/Clock.h"
#include "multiplayer/lib/bitvector.h"
#include "multiplayer/lib/network/udp_msg.h"
#include "multiplayer/lib/network/udp_proto.h"
#include "multiplayer/lib/network/udp_relay_msg.h"
#include "multiplayer/lib/network/udp_relay_proto.h"

namespace {

int64_t& NowMs() {
  static int64_t now = 0;
  return now;
}
int64_t ReadClock() { return NowMs() * 1000000; }

struct Datagrams {
  const uint8_t* data;
  size_t size;
  size_t at;
  // The next datagram and its flags; false at the end.
  bool Next(uint8_t* flags, std::vector<uint8_t>* bytes) {
    if (size - at < 3) return false;
    *flags = data[at];
    size_t n = static_cast<size_t>(data[at + 1] | data[at + 2] << 8);
    at += 3;
    n = std::min({n, size - at, static_cast<size_t>(Udp::kReceiveBuffer)});
    bytes->assign(data + at, data + at + n);
    at += n;
    return true;
  }
};

void PeerReader(const uint8_t* data, size_t size) {
  UdpMsg msg;
  const char* why = "";
  const int length = static_cast<int>(std::min<size_t>(size, Udp::kReceiveBuffer));
  if (!ReadUdpMsg(data, length, &msg, &why)) return;
  FUZZ_CHECK(msg.PacketSize() == length);
  std::vector<uint8_t> once(static_cast<size_t>(length)), twice(static_cast<size_t>(length));
  msg.Write(once.data());
  UdpMsg again;
  FUZZ_CHECK(ReadUdpMsg(once.data(), length, &again, &why));
  again.Write(twice.data());
  FUZZ_CHECK(once == twice);
  if (msg.hdr.type != UdpMsg::Input || msg.u.input.num_bits == 0) return;
  // The coded inputs were found complete: decoding them stays inside them.
  const auto& in = msg.u.input;
  FUZZ_CHECK(in.num_bits < MAX_COMPRESSED_BITS && in.input_size >= 1 && in.input_size <= GameInput::kCapacity);
  GameInput input;
  input.init(nullptr, in.input_size);
  BitVectorReader reader(in.bits, in.num_bits);
  while (reader.GetOffset() < in.num_bits) DecodeInput(input, reader, true);
  FUZZ_CHECK(reader.GetOffset() == in.num_bits);
}

void RelayReader(const uint8_t* data, size_t size) {
  const int length = static_cast<int>(std::min<size_t>(size, kRelayBuffer));
  UdpRelayMsg msg(0);
  ByteReader reader(data, static_cast<uint32_t>(length));
  msg.Deserialize(reader);
  const char* why = "";
  if (!CheckRelayMsg(msg, length, &why)) return;
  std::vector<uint8_t> once(kRelayBuffer), twice(kRelayBuffer);
  const int n = EncodeRelayMsg(msg, once.data());
  FUZZ_CHECK(n > 0 && n <= kRelayBuffer && n == msg.EncodedSize());
  UdpRelayMsg again(0);
  ByteReader back(once.data(), static_cast<uint32_t>(n));
  again.Deserialize(back);
  FUZZ_CHECK(EncodeRelayMsg(again, twice.data()) == n);
  FUZZ_CHECK(std::memcmp(once.data(), twice.data(), static_cast<size_t>(n)) == 0);
}

// The generator primed so that the next value drawn is the one returned.
uint32_t Primed(unsigned seed) {
  std::srand(seed);
  const auto value = static_cast<uint32_t>(std::rand());
  std::srand(seed);
  return value;
}

void Deliver(UdpProtocol& endpoint, const UdpMsg& msg) {
  std::vector<uint8_t> bytes(static_cast<size_t>(msg.PacketSize()));
  msg.Write(bytes.data());
  endpoint.OnMsg(bytes.data(), static_cast<int>(bytes.size()));
}

// Every Input event continues the one before it in its generation; a newer
// generation starts at or after the frame naming it.
struct InputOrder {
  int32_t generation = -1, frame = -1;
  void Check(const GameInput& input, int32_t expected_size) {
    FUZZ_CHECK(input.size >= 1 && input.size <= GameInput::kCapacity);
    FUZZ_CHECK(expected_size == 0 || input.size == expected_size);
    FUZZ_CHECK(input.generation >= generation);
    if (input.generation == generation) {
      FUZZ_CHECK(input.frame == frame + 1);
    } else {
      FUZZ_CHECK(input.frame >= input.generation);
    }
    generation = input.generation;
    frame = input.frame;
  }
};

void Endpoint(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // A transport without a socket: the endpoint polls and queues, and what it
  // sends is only counted.
  static Udp udp;
  Poll poll;
  ConnectStatus status[UDP_MSG_MAX_PLAYERS] = {};
  int32_t player_frames[UDP_MSG_MAX_PLAYERS] = {};
  UdpProtocol endpoint;
  std::srand(1);
  endpoint.Init(&udp, &poll, 1, 0, 0, status, player_frames, 0);
  // Each sync request draws one value; the reply to it carries that value
  // while the generator is primed for the next request.
  const uint16_t magic = 0x1234;
  uint32_t current = Primed(100);
  endpoint.Synchronize();
  for (unsigned round = 0; round < UdpProtocol::kSyncRoundtrips; ++round) {
    UdpMsg reply(UdpMsg::SyncReply);
    reply.hdr.magic = magic;
    reply.u.sync_reply.random_reply = current;
    const uint32_t next = Primed(101 + round);
    Deliver(endpoint, reply);
    current = next;
  }
  FUZZ_CHECK(endpoint.IsRunning());
  const int32_t expected_size = data[0] % (GameInput::kCapacity + 1);
  endpoint._expected_input_size = expected_size;
  UdpProtocol::Event event;
  while (endpoint.GetEvent(&event)) {
  }

  InputOrder order;
  Datagrams datagrams{data + 1, size - 1, 0};
  uint8_t flags = 0;
  std::vector<uint8_t> bytes;
  uint16_t sequence = 1;
  int32_t local_frame = 0;
  for (int round = 0; round < 512 && datagrams.Next(&flags, &bytes); ++round) {
    if ((flags & 4) != 0) {
      GameInput local;
      local.init(&flags, 1);
      local.generation = 0;
      local.frame = local_frame++;
      endpoint.SendInput(local);
    }
    if ((flags & 1) != 0 && bytes.size() >= 7) {
      bytes[5] = static_cast<uint8_t>(magic);
      bytes[6] = static_cast<uint8_t>(magic >> 8);
    }
    if ((flags & 2) != 0 && bytes.size() >= 9) {
      bytes[7] = static_cast<uint8_t>(sequence);
      bytes[8] = static_cast<uint8_t>(sequence >> 8);
      ++sequence;
    }
    endpoint.OnMsg(bytes.data(), static_cast<int>(bytes.size()));
    NowMs() += (flags >> 3) * 8;
    poll.Pump();
    endpoint.SetLocalFrameNumber(local_frame, 5);
    while (endpoint.GetEvent(&event)) {
      if (event.type == UdpProtocol::Event::Input) order.Check(event.input, expected_size);
    }
    FUZZ_CHECK(endpoint._round_trip_time >= 0);
    const int32_t delay = endpoint.RecommendFrameDelay();
    FUZZ_CHECK(delay >= 0 && delay <= 9);
  }
}

void RelayProtocol(const uint8_t* data, size_t size) {
  if (size < 1) return;
  // No transport: the protocol handles what comes and sends nothing.
  UdpRelayProtocol relay(nullptr, 77, 0, 0, 5, true);
  relay._state = data[0] % 5;
  Datagrams datagrams{data + 1, size - 1, 0};
  uint8_t flags = 0;
  std::vector<uint8_t> bytes;
  RelayEvent event;
  for (int round = 0; round < 512 && datagrams.Next(&flags, &bytes); ++round) {
    if ((flags & 1) != 0 && bytes.size() >= 8) std::memcpy(bytes.data(), kRelayMagic, 8);
    const int length = static_cast<int>(bytes.size());
    if (length >= 8 && std::memcmp(bytes.data(), kRelayMagic, 8) == 0) {
      UdpRelayMsg msg(0);
      ByteReader reader(bytes.data(), static_cast<uint32_t>(length));
      msg.Deserialize(reader);
      const char* why = "";
      if (CheckRelayMsg(msg, length, &why)) relay.OnRelayMsg(msg);
    }
    NowMs() += (flags >> 3) * 8;
    while (relay.PopEvent(&event)) {
      FUZZ_CHECK(event.kind >= RelayEvent::kConnected && event.kind <= RelayEvent::kGameState);
      switch (event.kind) {
        case RelayEvent::kGameState:
          FUZZ_CHECK(event.data.size() <= static_cast<size_t>(kMaxSlices) * kMaxGameStateSliceSize);
          break;
        case RelayEvent::kChatMsg:
          FUZZ_CHECK(event.data.size() == UdpRelayMsg::kChatBytes + 1 && event.data.back() == 0);
          break;
        case RelayEvent::kPlayerPrefs: FUZZ_CHECK(event.data.size() <= UdpRelayMsg::kPrefsBytes); break;
        default: break;
      }
    }
    // One waiting event per sequence number, within the gap waited for.
    FUZZ_CHECK(relay.PendingEvents() <= 2 * 256);
  }
}

}  // namespace

KOVRA_FUZZ_TARGET(rollbackwire) {
  if (size < 1) return;
  host::clock::SetCounterSource(&ReadClock);
  NowMs() = 50000;
  const bool finished = fuzz::Guarded([&] {
    switch (data[0] & 3) {
      case 0: PeerReader(data + 1, size - 1); break;
      case 1: RelayReader(data + 1, size - 1); break;
      case 2: Endpoint(data + 1, size - 1); break;
      default: RelayProtocol(data + 1, size - 1); break;
    }
  });
  host::clock::SetCounterSource(nullptr);
  FUZZ_CHECK(finished);
}
