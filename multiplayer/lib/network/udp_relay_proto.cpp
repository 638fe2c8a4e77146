/*
 * Drives the talk with the relay from a poll loop: three answered pings measure the latency, then
 * the introduction goes out and the relay's answer becomes an event. Messages that need an
 * acknowledgement get a number and stay in _msg_by_id, where PumpReliable sends them again on
 * later polls until AckMsg removes them. Incoming messages enter through OnRelayMsg, wait in a
 * queue while a latency is simulated, and turn into events that PopEvent hands out. Chats use one
 * number sequence, preferences and game starts share another, so both come out in order even when
 * the datagrams do not.
 */
#include "multiplayer/lib/network/udp_relay_proto.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "multiplayer/lib/log.h"

const char* RelayEventName(int32_t kind) {
  static const char* const kNames[] = {"kConnected", "kConnectionRejected", "kGameFull", "kStartGame",
                                       "kEndGame", "kNotSupportedProtocolVersion", "kChatMsg", "kPlayerPrefs",
                                       "kHighLatency", "kDropPlayer", "kJoinPlayer", "kStateRequest", "kGameState"};
  // The names are indexed by the value of RelayEvent::Kind, so a new kind needs its name at the
  // same place and a higher bound here.
  return kind >= 0 && kind <= 12 ? kNames[kind] : "unknown event";
}

namespace {

constexpr uint32_t kCountedBytes = 1032;
constexpr uint32_t kMaxSequenceGap = 256;

// A fixed text field as a terminated text.
std::vector<uint8_t> Text(const char* field, size_t size) {
  // The extra byte matters because a text that fills the whole field arrives without a terminator;
  // a full 128-byte chat becomes 129 bytes here.
  std::vector<uint8_t> out(size + 1, 0);
  std::memcpy(out.data(), field, size);
  out[size] = 0;
  return out;
}

}  // namespace

UdpRelayProtocol::UdpRelayProtocol(Udp* udp, int32_t relay_session_value, uint32_t relay_ip, uint16_t relay_port,
                                   uint64_t relay_connect_value, bool use_player_prefs)
    : _udp(udp),
      _relay_session_value(relay_session_value),
      _relay_addr{relay_ip, relay_port},
      _relay_connect_value(relay_connect_value),
      _use_player_prefs(use_player_prefs) {}

UdpRelayProtocol::~UdpRelayProtocol() = default;

// A text that does not parse leaves the earlier token in place. SendRequestInfo copies the token
// when it builds its message, so a later change does not reach an introduction already queued.
ErrorCode UdpRelayProtocol::SetUserToken(const char* text) {
  const UserToken token = ParseUserToken(text);
  if (!token.ok) return ErrorCode::InvalidUserToken;
  std::memcpy(_user_token, token.bytes, sizeof _user_token);
  return ErrorCode::Ok;
}

// Spreads the simulated delay from two thirds to four thirds of _send_latency. With 90 the sum is
// 90 to 179, which gives 60 to 119 ms; zero or less gives no delay and keeps the modulo from
// dividing by zero.
uint32_t UdpRelayProtocol::Jitter() const {
  const int32_t l = _send_latency;
  if (l <= 0) return 0;
  return static_cast<uint32_t>((std::rand() % l + l) * 2 / 3);
}

bool UdpRelayProtocol::OnLoopPoll() {
  if (_udp == nullptr) return true;
  const uint32_t now = RollbackTimeMs();
  // Only the front is tested, so messages are handled in arrival order even when a later one drew
  // a shorter delay. The signed difference keeps the test right when the millisecond clock wraps,
  // and turning the latency off drains the queue at once.
  while (!_receive_delay_queue.empty() &&
         (_send_latency <= 0 || static_cast<int32_t>(now - _receive_delay_queue.front().time) >= 0)) {
    std::unique_ptr<UdpRelayMsg> msg = std::move(_receive_delay_queue.front().msg);
    _receive_delay_queue.pop_front();
    HandleRelayMsg(*msg);
  }
  PumpReliable();
  // State 0 starts a fresh round of pings and falls through to state 1 in the same poll. State 1
  // may send, 2 waits for a pong, 3 waits for the answer to the introduction, and 4 has had that
  // answer.
  if (_state == 0) {
    _state = 1;
    _latency.pings_sent = 0;
    _latency.pongs_received = 0;
  }
  if (_state == 1) {
    // Each pong brings state 2 back to 1, so this is reached with three pings sent and the last
    // one answered. The average is then ready to go into the introduction.
    if (_latency.pings_sent >= 3) {
      SendRequestInfo();
      _state = 3;
    } else {
      SendPing();
    }
  } else if (_state == 2) {
    // A pong missing for more than two seconds restarts the count, so the three pings have to be
    // answered in one unbroken run.
    if (now - _latency.last_ping_time > 2000) _state = 0;
  } else if (_state == 4) {
    // Once the relay has answered, pings go on about once a second to keep the average current;
    // they leave the state alone.
    if (now - _latency.last_ping_time > 1000) SendPing();
  }
  return true;
}

void UdpRelayProtocol::SendRequestInfo() {
  auto msg = NewMsg(UdpRelayMsg::RequestInfo);
  msg->u.request_info.relay_session_value = _relay_session_value;
  msg->u.request_info.relay_connect_value = _relay_connect_value;
  std::memcpy(msg->u.request_info.user_token, _user_token, 16);
  msg->u.request_info.use_player_prefs = _use_player_prefs ? 1 : 0;
  msg->u.request_info.average_rtt = static_cast<uint32_t>(_latency.average);
  SendReliable(std::move(msg));
}

void UdpRelayProtocol::SendPing() {
  auto msg = NewMsg(UdpRelayMsg::Ping);
  const uint32_t now = RollbackTimeMs();
  // The pong handler subtracts the time carried in the pong from the clock to get the round trip,
  // so no table of open pings is needed.
  msg->u.ping.time = now;
  _latency.last_ping_time = now;
  SendUnreliable(std::move(msg));
  // Only a ping of the opening round counts and moves to waiting; a ping from state 4 must not
  // start the introduction again.
  if (_state == 1) {
    ++_latency.pings_sent;
    _state = 2;
  }
}

void UdpRelayProtocol::SendMsgAck(uint32_t id) {
  auto msg = NewMsg(UdpRelayMsg::MsgAck);
  msg->u.msg_ack.id = id;
  LogRelayMsg("relay-send-msg-ack", *msg);
  SendUnreliable(std::move(msg));
}

void UdpRelayProtocol::SendStartGameRequest(uint32_t peers) {
  auto msg = NewMsg(UdpRelayMsg::StartGameRequest);
  msg->u.start_game.peers = peers;
  // The number comes from the preferences counter, which places the request after the preferences
  // sent before it.
  msg->u.start_game.sequence = _send_prefs_sequence++;
  SendReliable(std::move(msg));
}

void UdpRelayProtocol::SendChat(const char* text, int32_t dest) {
  auto msg = NewMsg(UdpRelayMsg::ChatMsg);
  msg->u.chat.src = -1;
  msg->u.chat.dest = dest;
  msg->u.chat.sequence = _send_chat_sequence++;
  // strncpy zero-fills behind a short text but adds no terminator to one of 128 bytes or more,
  // which is cut to the field. A null text leaves the zero-filled content, an empty chat.
  if (text != nullptr) std::strncpy(msg->u.chat.content, text, UdpRelayMsg::kChatBytes);
  SendReliable(std::move(msg));
}

void UdpRelayProtocol::SendPlayerPrefs(const uint8_t* data, int32_t length) {
  auto msg = NewMsg(UdpRelayMsg::PlayerPrefs);
  msg->u.player_prefs.player = -1;
  msg->u.player_prefs.sequence = _send_prefs_sequence++;
  // Longer data is cut to the 800 bytes of the field, and a negative length becomes 0, in which
  // case data is not read and may be null.
  const int32_t n = std::clamp(length, 0, UdpRelayMsg::kPrefsBytes);
  msg->u.player_prefs.length = static_cast<uint32_t>(n);
  if (n > 0) std::memcpy(msg->u.player_prefs.data, data, static_cast<size_t>(n));
  SendReliable(std::move(msg));
}

void UdpRelayProtocol::SendChecksumReport(int32_t frame, uint32_t checksum) {
  auto msg = NewMsg(UdpRelayMsg::ChecksumReport);
  msg->u.checksum_report.frame = frame;
  msg->u.checksum_report.checksum = checksum;
  SendReliable(std::move(msg));
}

void UdpRelayProtocol::SendPlayerDropped(int32_t player) {
  auto msg = NewMsg(UdpRelayMsg::PlayerDropped);
  msg->u.player_dropped.player = player;
  SendReliable(std::move(msg));
}

void UdpRelayProtocol::SendFrameReport(int32_t frame) {
  auto msg = NewMsg(UdpRelayMsg::FrameReport);
  msg->u.frame_report.frame = frame;
  SendUnreliable(std::move(msg));
}

bool UdpRelayProtocol::SendGameState(int32_t frame, int32_t generation, const uint8_t* data, int32_t length) {
  // Rounds up to whole slices: 2500 bytes give (2500 + 999) / 1000 = 3, sent as 1000, 1000 and
  // 500. A length of 0 gives no slices, so nothing is sent and the result is still true.
  const int32_t num_slices = (length + kMaxGameStateSliceSize - 1) / kMaxGameStateSliceSize;
  // The slice count travels in one byte, so 255 slices or 255000 bytes is the most; 256 would be
  // written as 0, which HandleSlice refuses.
  if (length < 0 || num_slices >= kMaxSlices) return false;
  for (int32_t k = 0; k < num_slices; ++k) {
    auto msg = NewMsg(UdpRelayMsg::StateResponse);
    auto& s = msg->u.state_response;
    const int32_t offset = k * kMaxGameStateSliceSize;
    const int32_t size = std::min(kMaxGameStateSliceSize, length - offset);
    // Nothing here compresses: the flag is set on all slices, so the caller has to pass data that
    // is already compressed.
    s.is_compressed = 1;
    s.num_slices = static_cast<uint8_t>(num_slices);
    s.slice_index = static_cast<uint8_t>(k);
    s.length = static_cast<uint32_t>(size);
    s.frame = frame;
    s.generation = generation;
    std::memcpy(s.data, data + offset, static_cast<size_t>(size));
    SendReliable(std::move(msg));
  }
  return true;
}

// Takes ownership and keeps the message until it is acknowledged. The counters grow once per
// message by a fixed amount, so repeats from PumpReliable are not in them. Without a simulated
// delay the send time is now, and the pump at the end sends the message before this returns,
// unless it is a chat held back by the limit.
void UdpRelayProtocol::SendReliable(std::unique_ptr<UdpRelayMsg> msg) {
  LogRelayMsg("relay-send", *msg);
  ++_packets_sent;
  _bytes_sent += kCountedBytes;
  msg->message_id = _next_message_id++;
  ROLLBACK_ASSERT(_msg_by_id.find(msg->message_id) == _msg_by_id.end());
  const uint32_t id = msg->message_id;
  _msg_by_id[id] = Pending{RollbackTimeMs() + Jitter(), std::move(msg)};
  Log("Added msg: %u to _msg_by_id. size: %u.\n", id, static_cast<unsigned>(_msg_by_id.size()));
  PumpReliable();
}

// With a simulated delay the message waits its turn in the reliable list,
// which lets it go once sent; without one it goes at once.
void UdpRelayProtocol::SendUnreliable(std::unique_ptr<UdpRelayMsg> msg) {
  // Without a socket the message is dropped here, while SendReliable would still store it.
  if (_udp == nullptr) return;
  if (_send_latency > 0) {
    SendReliable(std::move(msg));
    return;
  }
  LogRelayMsg("relay-send-unreliable-msg", *msg);
  ++_packets_sent;
  _bytes_sent += kCountedBytes;
  SendEncoded(*msg);
}

void UdpRelayProtocol::SendEncoded(const UdpRelayMsg& msg) {
  if (_udp == nullptr) return;
  uint8_t buffer[kRelayBuffer];
  const int length = EncodeRelayMsg(msg, buffer);
  _udp->SendTo(buffer, length, _relay_addr);
}

// Sends what is due in order of message number. There is no wait between repeats: a message
// without an acknowledgement goes out again on each call, whether from a poll or from
// SendReliable.
void UdpRelayProtocol::PumpReliable() {
  if (_udp == nullptr) return;
  const uint32_t now = RollbackTimeMs();
  for (auto it = _msg_by_id.begin(); it != _msg_by_id.end();) {
    if (static_cast<int32_t>(now - it->second.send_time) < 0) {
      ++it;
      continue;
    }
    const UdpRelayMsg& msg = *it->second.msg;
    if (msg.type == UdpRelayMsg::ChatMsg) {
      // Chats go out at most one every 100 ms.
      if (_chat_sent && now - _last_chat_send_time < 100) {
        ++it;
        continue;
      }
      _chat_sent = true;
      _last_chat_send_time = now;
    }
    SendEncoded(msg);
    // These types get no acknowledgement and would otherwise be repeated forever. The erase also
    // destroys msg, so nothing may read it afterwards.
    if (msg.type == UdpRelayMsg::Ping || msg.type == UdpRelayMsg::Pong || msg.type == UdpRelayMsg::MsgAck) {
      it = _msg_by_id.erase(it);
    } else {
      ++it;
    }
  }
}

void UdpRelayProtocol::OnRelayMsg(const UdpRelayMsg& msg) {
  LogRelayMsg("relay-recv", msg);
  if (_send_latency <= 0) {
    HandleRelayMsg(msg);
    return;
  }
  // The message is copied because the delayed handling happens in a later OnLoopPoll, after the
  // caller's object may be gone.
  _receive_delay_queue.push_back(Delayed{RollbackTimeMs() + Jitter(), std::make_unique<UdpRelayMsg>(msg)});
}

// False means the number is not waiting, as when a second acknowledgement arrives for a repeated
// message.
bool UdpRelayProtocol::AckMsg(uint32_t id) { return _msg_by_id.erase(id) != 0; }

void UdpRelayProtocol::HandleRelayMsg(const UdpRelayMsg& msg) {
  switch (msg.type) {
    case UdpRelayMsg::MsgAck: AckMsg(msg.u.msg_ack.id); break;
    case UdpRelayMsg::Pong: {
      const uint32_t sample = static_cast<uint32_t>(RollbackTimeMs() - static_cast<uint32_t>(msg.u.pong.time));
      // A pong answers a ping of ours: one from later than now was never sent.
      if (static_cast<int32_t>(sample) < 0) {
        Log("Ignoring pong from the future (time: %u).\n", static_cast<uint32_t>(msg.u.pong.time));
        break;
      }
      // The ten slots form a ring whose sum is kept up to date by taking out the old value. With
      // ten samples of 50 the sum is 500; a new 150 makes it 600 and the average 60. Unused slots
      // hold 0, so early on only the divisor changes: 40, 50 and 60 give 150 / 3.
      uint32_t& slot = _latency.samples[_latency.sample_count % 10];
      _latency.sample_sum = _latency.sample_sum - slot + sample;
      slot = sample;
      ++_latency.sample_count;
      _latency.average =
          static_cast<float>(_latency.sample_sum) / static_cast<float>(std::min(_latency.sample_count, 10));
      // Outside the opening round a pong only refreshes the average.
      if (_state == 2) {
        ++_latency.pongs_received;
        _state = 1;
      }
      break;
    }
    // Kept apart from the default so that an incoming ping is not acknowledged like a reliable
    // message.
    case UdpRelayMsg::Ping: break;
    default: HandleReliableMsg(msg); break;
  }
}

void UdpRelayProtocol::HandleReliableMsg(const UdpRelayMsg& msg) {
  // The acknowledgement goes out before any check, also for repeats and for messages ignored
  // below. If an earlier one was lost, the sender would otherwise keep repeating.
  SendMsgAck(msg.message_id);
  const auto& u = msg.u;
  RelayEvent event;
  switch (msg.type) {
    case UdpRelayMsg::ConnectionRejected: {
      // Only the first answer to the introduction counts. It moves the state to 4, so a repeated
      // rejection or response makes no second event.
      if (_state != 3) return;
      _state = 4;
      switch (u.connection_rejected.reason) {
        case 2:
        case 3:
        case 5: event.kind = RelayEvent::kConnectionRejected; break;
        case 4:
          event.kind = RelayEvent::kNotSupportedProtocolVersion;
          event.reason = u.connection_rejected.reason;
          event.data = Text(u.connection_rejected.text, UdpRelayMsg::kTextBytes);
          break;
        case 6: event.kind = RelayEvent::kHighLatency; break;
        // Reasons without a case of their own are reported as a full game.
        default: event.kind = RelayEvent::kGameFull; break;
      }
      break;
    }
    case UdpRelayMsg::ResponseInfo:
      if (_state != 3) return;
      _state = 4;
      event.kind = RelayEvent::kConnected;
      event.room_size = u.response_info.room_size;
      event.you = u.response_info.you;
      event.start_frame = u.response_info.start_frame;
      event.player_mask = u.response_info.player_mask;
      break;
    case UdpRelayMsg::StartGame:
      event.kind = RelayEvent::kStartGame;
      event.player_mask = u.start_game.peers;
      event.sequence = u.start_game.sequence;
      break;
    case UdpRelayMsg::EndGame:
      event.kind = RelayEvent::kEndGame;
      event.data = Text(u.end_game.text, UdpRelayMsg::kTextBytes);
      break;
    case UdpRelayMsg::ChatMsg:
      event.kind = RelayEvent::kChatMsg;
      event.src = u.chat.src;
      event.dest = u.chat.dest;
      event.sequence = u.chat.sequence;
      event.data = Text(u.chat.content, UdpRelayMsg::kChatBytes);
      break;
    case UdpRelayMsg::PlayerPrefs: {
      event.kind = RelayEvent::kPlayerPrefs;
      event.player = u.player_prefs.player;
      event.sequence = u.player_prefs.sequence;
      // The length comes from the message, so it is capped at the field size before it bounds the
      // copy.
      const uint32_t n = std::min<uint32_t>(u.player_prefs.length, UdpRelayMsg::kPrefsBytes);
      event.data.assign(u.player_prefs.data, u.player_prefs.data + n);
      break;
    }
    case UdpRelayMsg::DropPlayer:
      event.kind = RelayEvent::kDropPlayer;
      event.player = u.drop_player.player;
      break;
    case UdpRelayMsg::JoinPlayer:
      event.kind = RelayEvent::kJoinPlayer;
      event.player = u.join_player.player;
      event.frame = u.join_player.frame;
      break;
    case UdpRelayMsg::StateRequested:
      event.kind = RelayEvent::kStateRequest;
      event.frame = u.state_requested.frame;
      break;
    case UdpRelayMsg::StateResponse: HandleSlice(msg); return;
    // Types without a case have been acknowledged above and make no event.
    default: return;
  }
  QueueEvent(std::move(event));
}

void UdpRelayProtocol::HandleSlice(const UdpRelayMsg& msg) {
  const auto& s = msg.u.state_response;
  // The index selects an entry in have and an offset in data, and the length bounds the copy, so
  // all three are checked before anything is stored.
  if (s.num_slices == 0 || s.slice_index >= s.num_slices || s.length > kMaxGameStateSliceSize) return;
  // The first valid slice fixes the frame and slice count and sizes the buffer for full slices;
  // slices may then arrive in any order.
  if (_waiting_game_state_frame == -1) {
    _waiting_game_state_frame = s.frame;
    _assembly.num_slices = s.num_slices;
    _assembly.received = 0;
    _assembly.total_length = 0;
    _assembly.generation = s.generation;
    _assembly.is_compressed = s.is_compressed;
    std::fill(std::begin(_assembly.have), std::end(_assembly.have), false);
    _assembly.data.assign(static_cast<size_t>(s.num_slices) * kMaxGameStateSliceSize, 0);
  }
  // One state per protocol object: a slice of another state or another
  // slicing is refused rather than mixed in.
  if (_waiting_game_state_frame != s.frame || _assembly.num_slices != s.num_slices) {
    Log("dropping malformed %s message (%s)\n", "state-response", "slice of another state");
    return;
  }
  // Unacknowledged slices are sent again. Counting a repeat would complete the state while another
  // slice is still absent.
  if (_assembly.have[s.slice_index]) return;
  _assembly.have[s.slice_index] = true;
  ++_assembly.received;
  std::memcpy(_assembly.data.data() + static_cast<size_t>(s.slice_index) * kMaxGameStateSliceSize, s.data, s.length);
  _assembly.total_length += s.length;
  if (_assembly.received < _assembly.num_slices) return;
  RelayEvent event;
  event.kind = RelayEvent::kGameState;
  event.is_compressed = _assembly.is_compressed;
  event.frame = s.frame;
  event.generation = _assembly.generation;
  // The buffer has room for full slices, and the summed length cuts the unused end: three slices
  // of 1000, 1000 and 500 give 2500 of 3000 bytes. This relies on only the last slice being short,
  // as SendGameState makes them.
  event.data.assign(_assembly.data.begin(), _assembly.data.begin() + _assembly.total_length);
  // The frame and the have flags stay set, so a late repeat of a slice stops at the have check and
  // does not reach the emptied buffer.
  _assembly.data.clear();
  QueueEvent(std::move(event));
}

void UdpRelayProtocol::QueueEvent(RelayEvent event) {
  Log("%s (event: %s).\n", "relay-event", RelayEventName(event.kind));
  const bool chat = event.kind == RelayEvent::kChatMsg;
  if (!chat && event.kind != RelayEvent::kPlayerPrefs && event.kind != RelayEvent::kStartGame) {
    _event_queue.push_back(std::move(event));
    return;
  }
  uint32_t& expected = chat ? _receive_chat_sequence : _receive_prefs_sequence;
  // Only a short gap can be waited for; a number far ahead would wait forever.
  if (event.sequence > expected && event.sequence - expected > kMaxSequenceGap) {
    Log("dropping malformed %s message (%s)\n", RelayEventName(event.kind), "sequence far ahead");
    return;
  }
  // A lower number has been delivered already, so this is a repeat.
  if (event.sequence < expected) return;
  // A repeat of a number already waiting adds nothing: the first copy stays.
  std::map<uint32_t, RelayEvent>& pending = chat ? _pending_chats : _pending_prefs;
  const uint32_t sequence = event.sequence;
  pending.try_emplace(sequence, std::move(event));
  // Releases the unbroken run from the expected number. With 5 expected, 6 and 7 wait in the map;
  // when 5 arrives all three move to the queue and 8 is expected next.
  for (auto it = pending.begin(); it != pending.end() && it->first == expected; it = pending.erase(it)) {
    _event_queue.push_back(std::move(it->second));
    ++expected;
  }
}

// Returns false and leaves *event untouched when nothing is ready; callers can loop until then.
bool UdpRelayProtocol::PopEvent(RelayEvent* event) {
  if (_event_queue.empty()) return false;
  *event = std::move(_event_queue.front());
  _event_queue.pop_front();
  return true;
}

void UdpRelayProtocol::UpdateNetworkStats() {
  const uint32_t now = RollbackTimeMs();
  // Zero stands for not started. The first call only sets the start, since the elapsed time is 0
  // and the rates below would divide by it.
  if (_stats_start_time == 0) _stats_start_time = now;
  const float seconds = static_cast<float>(now - _stats_start_time) / 1000.0f;
  if (seconds <= 0) return;
  const float bandwidth = static_cast<float>(_bytes_sent) / seconds;
  // Kilobytes per second over the whole run, cut to an integer: 103200 bytes in 10 seconds are
  // 10320 per second, stored as 10.
  _kbps_sent = static_cast<int32_t>(bandwidth / 1024);
  Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f %%.\n", bandwidth / 1024,
      _packets_sent, static_cast<float>(_packets_sent) / seconds, static_cast<float>(_bytes_sent) / 1024.0f);
}
