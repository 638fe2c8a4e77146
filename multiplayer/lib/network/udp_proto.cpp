/*
 * Runs the link to one peer: a handshake of echoed random numbers, then the exchange of inputs,
 * with timers for resends, quality reports, keep-alives and silence. Received datagrams pass OnMsg
 * and HandleMsg, which filters them before a handler runs; outgoing messages pass SendMsg, the
 * send queue and Transmit. Results reach the session as queued events taken with GetEvent. Inputs
 * stay in _pending_output until an ack covers them, and both ends must code from the same
 * reference input. Init has to precede Synchronize, since without a Udp nothing is transmitted or
 * polled.
 */
#include "multiplayer/lib/network/udp_proto.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "multiplayer/lib/bitvector.h"
#include "multiplayer/lib/log.h"

namespace {

constexpr uint32_t kSyncRetryInterval = 2000;
constexpr uint32_t kResendInterval = 200;
constexpr uint32_t kQualityReportInterval = 1000;
constexpr uint32_t kNetworkStatsInterval = 1000;
constexpr uint32_t kKeepAliveInterval = 200;
constexpr uint32_t kShutdownDelay = 5000;
constexpr int32_t kUdpHeaderSize = 28;

// Frame -1 means nothing yet, which makes frame 0 the next one expected.
void ResetInput(GameInput& input) {
  input.init(nullptr, 1);
  input.generation = -1;
  input.frame = -1;
}

// The signed difference keeps the order right across a clock wrap: now 5 and time 0xFFFFFFFB give
// 10, so the time is due. It holds for times less than 2^31 ms apart.
bool Due(uint32_t now, uint32_t time) { return static_cast<int32_t>(now - time) >= 0; }

}  // namespace

// Estimates how many frames this side is ahead of the peer. With a round trip of 100 ms, an input
// received 50 ms ago and a remote rate of 60, the peer has moved on (50 + 50) * 60 / 1000 = 6
// frames and the lead is 3; at local frame 110 with frame 100 received last, the result is 110 + 3
// - 6 - 100 = 7.
int32_t LocalFrameAdvantage(uint32_t now, uint32_t last_input_time, int32_t round_trip_time, int32_t remote_frame_rate,
                            int32_t local_frame, int32_t last_received_frame) {
  const int32_t half = round_trip_time / 2;
  const uint32_t remote_progress =
      ((now - last_input_time + static_cast<uint32_t>(half)) * static_cast<uint32_t>(remote_frame_rate)) / 1000u;
  const int64_t lead = static_cast<int64_t>(half) * 60 / 1000;
  const int64_t advantage = static_cast<int64_t>(local_frame) + lead - static_cast<int32_t>(remote_progress) -
                            static_cast<int64_t>(last_received_frame);
  return static_cast<int32_t>(std::clamp<int64_t>(advantage, INT32_MIN, INT32_MAX));
}

// The mean of the 40 samples is rounded, dropped to 0 below 3 and capped at 9. A sum of 100 is
// 2.5, which rounds to 3 and is returned as 3; a sum of 99 rounds to 2 and gives 0.
int32_t RecommendFrameDelayFrom(const int32_t (&advantages)[40]) {
  int64_t sum = 0;
  for (int32_t a : advantages) sum += a;
  const int32_t mean = static_cast<int32_t>(std::lround(static_cast<double>(sum) / 40.0));
  if (mean < 3) return 0;
  return mean > 9 ? 9 : mean;
}

// Both settings last for the endpoint's lifetime, as Reset does not touch them. Unset variables
// give 0, which turns the simulated delay and reordering off.
UdpProtocol::UdpProtocol() {
  _send_latency = GetEnvironmentNumber("rollback_network_delay");
  _oop_percent = GetEnvironmentNumber("rollback_oop_percent");
  Reset();
}

UdpProtocol::~UdpProtocol() = default;

// Clears the traffic state of the link. The socket pointer, the connection state and the
// disconnect timeouts are left as they are; Init and Synchronize set the first two.
void UdpProtocol::Reset() {
  _send_queue.clear();
  _receive_delay_queue.clear();
  _oo_packet_held = false;
  _event_queue.clear();
  _pending_output.clear();
  _connected = false;
  _start_frame = -1;
  _local_frame_advantage = 0;
  _local_frame_delay = 0;
  _remote_frame_delay = 0;
  _round_trip_time = 0;
  _packets_sent = 0;
  _bytes_sent = 0;
  _kbps_sent = 0;
  _stats_start_time = 0;
  // Zero times in here mean "never done", so the first poll in Running sends and reports at once.
  _running = {};
  _last_send_time = 0;
  _last_recv_time = 0;
  _last_sync_request_time = 0;
  _shutdown_timeout = 0;
  _last_input_time = 0;
  _disconnect_event_sent = false;
  _disconnect_notify_sent = false;
  _local_frame_rate = 60;
  _remote_frame_rate = 60;
  _next_send_seq = 0;
  _last_recv_seq = 0;
  // A reused endpoint may meet another peer: the old one's magic would make
  // it ignore every request of the new one.
  _remote_magic_number = 0;
  ResetInput(_last_received_input);
  ResetInput(_last_sent_input);
  ResetInput(_last_acked_input);
  for (ConnectStatus& s : _peer_connect_status) s = ConnectStatus{0, -1};
}

// The pointers are borrowed and must outlive their use here. Where not null, the status and frame
// arrays need UDP_MSG_MAX_PLAYERS entries. A relay_value other than 0 goes out as the routing of
// each message and makes Matches check the queue byte too.
void UdpProtocol::Init(Udp* udp, Poll* poll, int32_t queue, uint32_t ip, uint16_t port_network_order,
                       ConnectStatus* local_connect_status, int32_t* player_frames, int32_t relay_value) {
  _udp = udp;
  _queue = queue;
  _peer_addr = PeerAddress{ip, port_network_order};
  _local_connect_status = local_connect_status;
  _player_frames = player_frames;
  relay_session_value = relay_value;
  // Zero is kept out because a _remote_magic_number of 0 means that the peer's magic is not known
  // yet.
  do {
    _magic_number = static_cast<uint16_t>(std::rand() & 0x7FFF);
  } while (_magic_number == 0);
  poll->Register(this);
}

bool UdpProtocol::Matches(const PeerAddress& from, const uint8_t* data, int length) const {
  if (_udp == nullptr) return false;
  // Forwarded messages must also come from the relay itself.
  if (relay_session_value != 0) return from == _peer_addr && length > 0 && data[0] == static_cast<uint8_t>(_queue);
  return from == _peer_addr;
}

void UdpProtocol::Synchronize() {
  _sync.request_received = false;
  _current_state = Syncing;
  _sync.roundtrips_remaining = kSyncRoundtrips;
  SendSyncRequest();
}

// The Udp is kept for another 5000 ms, so messages still queued can leave before OnLoopPoll lets
// go of it.
void UdpProtocol::Disconnect() {
  _connected = false;
  _current_state = Disconnected;
  _shutdown_timeout = RollbackTimeMs() + kShutdownDelay;
}

void UdpProtocol::SendSyncRequest() {
  // Each request draws a new number, so only a reply to the latest request counts; OnSyncReply
  // ignores a late answer to an earlier one.
  _sync.random = static_cast<uint32_t>(std::rand());
  UdpMsg msg(UdpMsg::SyncRequest);
  msg.u.sync_request.random_request = _sync.random;
  _last_sync_request_time = RollbackTimeMs();
  SendMsg(msg);
}

void UdpProtocol::SendQualityReport() {
  const uint32_t now = RollbackTimeMs();
  _running.last_quality_report_time = now;
  UdpMsg msg(UdpMsg::QualityReport);
  msg.u.quality_report.frame_rate = static_cast<int8_t>(_local_frame_rate);
  msg.u.quality_report.frame_delay = static_cast<int8_t>(_local_frame_delay);
  // The peer echoes this value, so the round trip is measured on this side's clock alone and the
  // two clocks need not agree.
  msg.u.quality_report.ping = now;
  SendMsg(msg);
}

// Spreads the simulated latency between about 2/3 and 4/3 of the setting: 90 gives 60 to 119 ms.
// The early return also keeps the modulo from dividing by 0.
uint32_t UdpProtocol::Jitter() const {
  const int32_t l = _send_latency;
  if (l <= 0) return 0;
  return static_cast<uint32_t>((std::rand() % l + l) * 2 / 3);
}

// Numbers the message and queues a copy; Transmit fills in routing and queue later. Numbers follow
// the order of the calls, so a message held back on purpose arrives with an old number. The send
// time is taken here, which postpones the next keep-alive whatever the type of message.
void UdpProtocol::SendMsg(UdpMsg& msg) {
  LogMsg("send", msg);
  const uint32_t now = RollbackTimeMs();
  ++_packets_sent;
  _last_send_time = now;
  _bytes_sent += static_cast<uint32_t>(msg.PacketSize());
  msg.hdr.magic = _magic_number;
  msg.hdr.sequence_number = _next_send_seq++;
  _send_queue.push_back(Outgoing{now, _peer_addr, msg});
  PumpSendQueue();
}

void UdpProtocol::Transmit(const PeerAddress& dest, UdpMsg& msg) {
  // A peer whose address never resolved cannot be reached; its messages go
  // nowhere instead of ending the process.
  if (dest.ip == 0 || _udp == nullptr) return;
  msg.hdr.routing = static_cast<uint32_t>(relay_session_value);
  msg.hdr.queue = static_cast<uint8_t>(_queue);
  // Room for the largest message: 12 + 51 + 512 = 575 bytes.
  uint8_t buffer[UdpMsg::kHeaderSize + UdpMsg::kInputHeadSize + UdpMsg::kMaxBitBytes];
  msg.Write(buffer);
  _udp->SendTo(buffer, msg.PacketSize(), dest);
}

// Works from the front only, so an entry that is not due holds back those behind it. Without
// simulated latency the queue is emptied within the SendMsg call that filled it.
void UdpProtocol::PumpSendQueue() {
  const uint32_t now = RollbackTimeMs();
  while (!_send_queue.empty()) {
    Outgoing& entry = _send_queue.front();
    if (_send_latency > 0) {
      // The jitter is drawn again on each attempt, so an entry has no fixed release time.
      if (static_cast<int32_t>(now - (entry.queue_time + Jitter())) < 0) break;
    }
    // Only one message is held back at a time; while it waits, the others go out normally and
    // overtake it.
    if (_oop_percent > 0 && !_oo_packet_held && std::rand() % 100 < _oop_percent) {
      const int32_t l = _send_latency > 0 ? _send_latency : 0;
      // Without latency the range is (0 + 100) * 10, a delay of 0 to 999 ms.
      const uint32_t delay = static_cast<uint32_t>(std::rand() % ((l + 100) * 10));
      Log("creating rogue oop (seq: %d  delay: %d)\n", entry.msg.hdr.sequence_number, delay);
      _oo_packet = entry;
      _oo_send_time = now + delay;
      _oo_packet_held = true;
    } else {
      Transmit(entry.dest, entry.msg);
    }
    _send_queue.pop_front();
  }
  if (_oo_packet_held && static_cast<int32_t>(now - _oo_send_time) > 0) {
    Log("sending rogue oop!");
    Transmit(_oo_packet.dest, _oo_packet.msg);
    _oo_packet_held = false;
  }
}

// Parsing comes before the simulated delay, so the delay queue holds only well-formed messages.
// The type byte is read for the log only when a whole header is there.
void UdpProtocol::OnMsg(const uint8_t* data, int length) {
  UdpMsg msg;
  const char* why = "";
  if (!ReadUdpMsg(data, length, &msg, &why)) {
    Log("dropping malformed %s message (%s)\n", length >= UdpMsg::kHeaderSize ? UdpMsgName(data[9]) : "peer", why);
    return;
  }
  if (_send_latency >= 1) {
    _receive_delay_queue.push_back(Incoming{RollbackTimeMs() + Jitter(), msg});
    return;
  }
  HandleMsg(msg);
}

// Sync messages skip the magic and sequence checks, because the peer's magic is learned only when
// the handshake completes. For the others the checks run before any state changes, so a refused
// message leaves no trace in the link.
void UdpProtocol::HandleMsg(const UdpMsg& msg) {
  const uint8_t type = msg.hdr.type;
  if (type != UdpMsg::SyncRequest && type != UdpMsg::SyncReply) {
    if (msg.hdr.magic != _remote_magic_number) {
      LogMsg("recv rejecting", msg);
      return;
    }
    // The 16-bit difference survives the wrap: after 65535, number 2 is 3 ahead and passes. After
    // 10, number 8 gives 65534 and is dropped as old. A repeated number gives 0 and passes, so
    // handlers must tolerate duplicates.
    const uint16_t skipped = static_cast<uint16_t>(msg.hdr.sequence_number - _last_recv_seq);
    if (skipped > 32768) {
      Log("dropping out of order packet (seq: %d, last seq:%d)\n", msg.hdr.sequence_number, _last_recv_seq);
      return;
    }
  }
  if (type == UdpMsg::Input) {
    const char* why = "";
    if (!InputFits(msg, &why)) {
      Log("dropping malformed %s message (%s)\n", UdpMsgName(type), why);
      return;
    }
  }
  // Sync messages set this too, which gives the first checked message after the handshake a number
  // to be compared with.
  _last_recv_seq = msg.hdr.sequence_number;
  LogMsg("recv", msg);
  bool handled = false;
  switch (type) {
    case UdpMsg::SyncRequest: handled = OnSyncRequest(msg); break;
    case UdpMsg::SyncReply: handled = OnSyncReply(msg); break;
    case UdpMsg::Input: handled = OnInput(msg); break;
    case UdpMsg::QualityReport: handled = OnQualityReport(msg); break;
    case UdpMsg::QualityReply: handled = OnQualityReply(msg); break;
    case UdpMsg::KeepAlive: handled = OnKeepAlive(msg); break;
    case UdpMsg::InputAck: handled = OnInputAck(msg); break;
    default: handled = OnInvalid(msg); break;
  }
  // Only a message its handler accepted counts as a sign of life and can end an interruption.
  if (handled) {
    _last_recv_time = RollbackTimeMs();
    if (_disconnect_notify_sent && _current_state == Running) {
      Event e;
      e.type = Event::NetworkResumed;
      QueueEvent(e);
      _disconnect_notify_sent = false;
    }
  }
}

bool UdpProtocol::OnInvalid(const UdpMsg&) { return false; }

bool UdpProtocol::OnSyncRequest(const UdpMsg& msg) {
  if (_current_state == Disconnected) {
    Log("Ignoring sync request as current_state is Disconnected.\n");
    return false;
  }
  // Once the handshake has fixed the peer's magic, a request with another one is refused. The
  // known peer is still answered while Running, since its own handshake may finish later than
  // ours.
  if (_remote_magic_number != 0 && msg.hdr.magic != _remote_magic_number) {
    Log("Ignoring sync request from unknown endpoint (%d != %d).\n", msg.hdr.magic, _remote_magic_number);
    return false;
  }
  UdpMsg reply(UdpMsg::SyncReply);
  reply.u.sync_reply.random_reply = msg.u.sync_request.random_request;
  SendMsg(reply);
  if (!_sync.request_received) {
    _sync.request_received = true;
    // Our own request goes out at the next poll.
    _last_sync_request_time = 0;
  }
  return true;
}

bool UdpProtocol::OnSyncReply(const UdpMsg& msg) {
  if (_current_state != Syncing) {
    Log("Ignoring SyncReply while not synching.\n");
    // A late reply from the known peer changes nothing but still counts as a sign of life.
    return msg.hdr.magic == _remote_magic_number;
  }
  if (msg.u.sync_reply.random_reply != _sync.random) {
    Log("sync reply %d != %d.  Keep looking...\n", msg.u.sync_reply.random_reply, _sync.random);
    return false;
  }
  if (!_connected) {
    Event e;
    e.type = Event::Connected;
    QueueEvent(e);
    _connected = true;
  }
  Log("Checking sync state (%d round trips remaining).\n", _sync.roundtrips_remaining);
  // Each matched reply uses up one round trip and starts the next, so a handshake of n trips
  // queues n - 1 Synchronizing events and then one Synchronized.
  if (--_sync.roundtrips_remaining > 0) {
    Event e;
    e.type = Event::Synchronizing;
    e.total = kSyncRoundtrips;
    e.count = kSyncRoundtrips - _sync.roundtrips_remaining;
    QueueEvent(e);
    SendSyncRequest();
  } else {
    Log("Synchronized!\n");
    Event e;
    e.type = Event::Synchronized;
    QueueEvent(e);
    _current_state = Running;
    _last_received_input.frame = -1;
    // From here on HandleMsg lets the peer's other messages through; until now the expected magic
    // was 0, which Init never picks.
    _remote_magic_number = msg.hdr.magic;
  }
  return true;
}

bool UdpProtocol::OnQualityReport(const UdpMsg& msg) {
  UdpMsg reply(UdpMsg::QualityReply);
  reply.u.quality_reply.pong = msg.u.quality_report.ping;
  SendMsg(reply);
  // The rate feeds the next estimate in SetLocalFrameNumber.
  _remote_frame_rate = msg.u.quality_report.frame_rate;
  _remote_frame_delay = msg.u.quality_report.frame_delay;
  return true;
}

bool UdpProtocol::OnQualityReply(const UdpMsg& msg) {
  // A pong answers a ping of ours: one from later than now was never sent.
  const int32_t round_trip = static_cast<int32_t>(RollbackTimeMs() - msg.u.quality_reply.pong);
  if (round_trip < 0) {
    Log("Ignoring quality reply from the future (pong: %u).\n", msg.u.quality_reply.pong);
    return false;
  }
  _round_trip_time = round_trip;
  return true;
}

// Returning true is the whole effect: HandleMsg then refreshes _last_recv_time, so an idle peer
// does not time out.
bool UdpProtocol::OnKeepAlive(const UdpMsg&) { return true; }

bool UdpProtocol::OnLoopPoll() {
  if (_udp == nullptr) return true;
  const uint32_t now = RollbackTimeMs();
  while (!_receive_delay_queue.empty() && Due(now, _receive_delay_queue.front().time)) {
    // Copied out because the pop destroys the queued entry.
    const UdpMsg msg = _receive_delay_queue.front().msg;
    _receive_delay_queue.pop_front();
    HandleMsg(msg);
  }
  PumpSendQueue();
  switch (_current_state) {
    case Syncing:
      if (_last_sync_request_time + kSyncRetryInterval < now) {
        Log("No luck syncing after %d ms... Re-queueing sync packet.\n", kSyncRetryInterval);
        SendSyncRequest();
      }
      break;
    case Synchronized: Log("Synchronized.\n"); break;
    case Running: {
      if (_running.last_input_packet_recv_time == 0 || _running.last_input_packet_recv_time + kResendInterval < now) {
        Log("Haven't exchanged packets in a while (last received:%d  last sent:%d).  Resending.\n",
            _last_received_input.frame, _last_sent_input.frame);
        // Even with nothing pending this sends the current acks and connect statuses.
        SendPendingOutput();
        // Set although nothing was received, so that resends are spaced by the interval instead of
        // going out on every poll.
        _running.last_input_packet_recv_time = now;
      }
      if (_running.last_quality_report_time == 0 ||
          _running.last_quality_report_time + kQualityReportInterval < now) {
        SendQualityReport();
      }
      if (_running.last_network_stats_interval == 0 ||
          _running.last_network_stats_interval + kNetworkStatsInterval < now) {
        UpdateNetworkStats();
      }
      if (_last_send_time != 0 && _last_send_time + kKeepAliveInterval < now) {
        Log("Sending keep alive packet\n");
        UdpMsg msg(UdpMsg::KeepAlive);
        SendMsg(msg);
      }
      // Sent once per silence; HandleMsg clears the flag when the peer is heard again. Either
      // timeout at 0 turns the notice off. The event carries the time left: a timeout of 5000 with
      // a notice at 750 gives 4250.
      if (_disconnect_timeout != 0 && _disconnect_notify_start != 0 && !_disconnect_notify_sent &&
          _last_recv_time + static_cast<uint32_t>(_disconnect_notify_start) < now) {
        Log("Endpoint has stopped receiving packets for %d ms.  Sending notification.\n", _disconnect_notify_start);
        Event e;
        e.type = Event::NetworkInterrupted;
        e.disconnect_timeout = _disconnect_timeout - _disconnect_notify_start;
        QueueEvent(e);
        _disconnect_notify_sent = true;
      }
      // Only queues the event, once; the state stays Running until Disconnect is called.
      if (_disconnect_timeout != 0 && !_disconnect_event_sent &&
          _last_recv_time + static_cast<uint32_t>(_disconnect_timeout) < now) {
        Log("Endpoint has stopped receiving packets for %d ms.  Disconnecting.\n", _disconnect_timeout);
        Event e;
        e.type = Event::Disconnected;
        QueueEvent(e);
        _disconnect_event_sent = true;
      }
      break;
    }
    case Disconnected:
      if (_shutdown_timeout < now) {
        Log("Shutting down udp connection.\n");
        // Without a Udp later polls return at the top, and Matches claims no more datagrams.
        _udp = nullptr;
        _shutdown_timeout = 0;
      }
      break;
  }
  return true;
}

void UdpProtocol::UpdateNetworkStats() {
  const uint32_t now = RollbackTimeMs();
  if (_stats_start_time == 0) _stats_start_time = now;
  _running.last_network_stats_interval = now;
  const uint32_t total = _packets_sent * kUdpHeaderSize + _bytes_sent;
  const float seconds = static_cast<float>(now - _stats_start_time) / 1000.0f;
  // The first call has just set the start time, so it leaves here before dividing by 0 seconds.
  if (seconds <= 0 || _bytes_sent == 0) return;
  const float bandwidth = static_cast<float>(total) / seconds;
  // Kilobytes, cut to a whole number: 100 packets with 5200 bytes count as 8000 with headers,
  // which over 2 seconds is 4000 bytes a second and is stored as 3.
  _kbps_sent = static_cast<int32_t>(bandwidth / 1024);
  Log("Network Stats -- Bandwidth: %.2f KBps   Packets Sent: %5d (%.2f pps)   KB Sent: %.2f    UDP Overhead: %.2f "
      "%%.\n",
      bandwidth / 1024, _packets_sent, static_cast<float>(_packets_sent) / seconds, static_cast<float>(total) / 1024,
      static_cast<float>(_packets_sent) * kUdpHeaderSize * 100.0f / static_cast<float>(_bytes_sent));
}

void UdpProtocol::QueueEvent(const Event& event) {
  if (event.type == Event::Synchronized) Log("%s (event: Synchronized).\n", "Queuing event");
  _event_queue.push_back(event);
}

// Hands events out oldest first; on an empty queue *event is left untouched.
bool UdpProtocol::GetEvent(Event* event) {
  if (_event_queue.empty()) return false;
  *event = _event_queue.front();
  _event_queue.pop_front();
  return true;
}

void UdpProtocol::SetLocalFrameNumber(int32_t local_frame, int32_t local_delay) {
  _local_frame_delay = local_delay;
  // Until a first input arrives there is nothing to measure from, so the advantage keeps its
  // value, 0 after Reset.
  if (_last_input_time == 0) return;
  _local_frame_advantage = LocalFrameAdvantage(RollbackTimeMs(), _last_input_time, _round_trip_time,
                                               _remote_frame_rate, local_frame, _last_received_input.frame);
}

void UdpProtocol::GetNetworkStats(NetworkStats* stats) const {
  // Counts inputs the peer has not acknowledged, not datagrams waiting in _send_queue.
  stats->send_queue_len = static_cast<int32_t>(_pending_output.size());
  stats->recv_queue_len = 0;
  stats->ping = _round_trip_time;
  stats->kbps_sent = _kbps_sent;
  stats->local_frames_behind = _local_frame_advantage;
}

// Input exchange.

void UdpProtocol::SendInput(const GameInput& input) {
  if (_udp == nullptr || _current_state != Running || input.frame < _start_frame) return;
  // The double modulo keeps the slot in 0 to 39 for negative frames as well: frame 85 uses slot 5
  // and frame -1 slot 39.
  _frame_advantages[((input.frame % 40) + 40) % 40] = _local_frame_advantage;
  _pending_output.push_back(input);
  SendPendingOutput();
}

void UdpProtocol::SendInputAck() {
  UdpMsg msg(UdpMsg::InputAck);
  msg.u.input_ack.ack_generation = static_cast<uint32_t>(_last_received_input.generation);
  msg.u.input_ack.ack_frame = _last_received_input.frame;
  SendMsg(msg);
}

// Builds the message anew from the oldest unacknowledged inputs each time, so a lost datagram is
// made good by the next one. An empty queue still sends acks and statuses.
void UdpProtocol::SendPendingOutput() {
  UdpMsg msg(UdpMsg::Input);
  auto& in = msg.u.input;
  in.ack_generation = _last_received_input.generation;
  in.ack_frame = _last_received_input.frame;
  in.num_bits = 0;
  if (!_pending_output.empty()) {
    const GameInput& first = _pending_output.front();
    const GameInput& last = _last_acked_input;
    // Within a generation the queue must continue right after the last acked input; a gap would be
    // an input the peer can never get.
    ROLLBACK_ASSERT(last.frame == -1 || last.generation != first.generation || (last.frame + 1) == first.frame);
    GameInput reference = _last_acked_input;
    // A new generation is coded against all zero bits, matching OnInput, which clears its
    // reference when the generation changes.
    if (reference.generation != first.generation) std::memset(reference.bits, 0, sizeof reference.bits);
    in.generation = first.generation;
    in.start_frame = first.frame;
    in.input_size = static_cast<uint8_t>(first.size);
    BitVectorWriter writer(in.bits, MAX_COMPRESSED_BITS - 1);
    // Whole inputs only: a record that might not fit waits for the next message.
    const uint32_t worst = 3 + static_cast<uint32_t>(first.size) * 8;
    for (const GameInput& record : _pending_output) {
      // A message names one generation, so inputs of the next one wait until the older ones are
      // acked or discarded.
      if (record.generation != first.generation) break;
      // With inputs of 4 bytes the worst case is 3 + 32 = 35 bits, so a record is added only while
      // the offset is at most 4060.
      if (writer.GetOffset() + worst > MAX_COMPRESSED_BITS - 1) break;
      EncodeInput(record, reference, writer);
      // Each record is coded against the one before it, so the order in the message matters.
      reference = record;
      _last_sent_input = record;
    }
    in.num_bits = static_cast<uint16_t>(writer.GetOffset());
  }
  in.disconnect_requested = _current_state == Disconnected;
  if (_local_connect_status != nullptr) {
    std::memcpy(in.peer_connect_status, _local_connect_status, sizeof in.peer_connect_status);
  }
  ROLLBACK_ASSERT(in.num_bits < MAX_COMPRESSED_BITS);
  SendMsg(msg);
}

// An ack covers everything up to its generation and frame. With frames 10, 11 and 12 of a
// generation pending, an ack of 11 leaves 12 and makes 11 the reference for the next message.
// Inputs of older generations go whatever their frame.
void UdpProtocol::DiscardAckedPendingOutput(int32_t ack_generation, int32_t ack_frame) {
  while (!_pending_output.empty()) {
    const GameInput& oldest = _pending_output.front();
    if (oldest.generation > ack_generation || (oldest.generation == ack_generation && oldest.frame > ack_frame)) break;
    Log("Throwing away acked pending output frame (%d, %d)\n", oldest.generation, oldest.frame);
    // Must precede the pop, as `oldest` refers into the queue.
    _last_acked_input = oldest;
    _pending_output.pop_front();
  }
}

bool UdpProtocol::InputFits(const UdpMsg& msg, const char** why) const {
  const auto& in = msg.u.input;
  if (in.num_bits == 0) return true;
  if (_expected_input_size > 0 && in.input_size != _expected_input_size) {
    *why = "wrong input size";
    return false;
  }
  // The upper limit protects the frame counter in OnInput: an input takes at least one bit, so a
  // message holds fewer than MAX_COMPRESSED_BITS of them and the count cannot overflow.
  if (in.start_frame < _start_frame || in.start_frame > INT32_MAX - MAX_COMPRESSED_BITS) {
    *why = "start frame before the first frame";
    return false;
  }
  if (in.generation < _last_received_input.generation) {
    *why = "older generation";
    return false;
  }
  // A generation is named by its first frame.
  if (in.generation > _last_received_input.generation) {
    if (in.start_frame < in.generation) {
      *why = "new generation before its first frame";
      return false;
    }
    if (_saved_frames != nullptr && in.start_frame < _saved_frames->OldestSavedFrame()) {
      *why = "new generation before the saved frames";
      return false;
    }
    // A peer makes a generation only once it has every player's inputs up
    // to it, ours too, so the session makes the same one before it needs the
    // peer's inputs of it; until then the peer sends them again. Taken
    // earlier, a generation the session never makes would drop every input
    // of the current one for good.
    if (_session_generation != nullptr && in.generation > *_session_generation) {
      *why = "new generation ahead of the session";
      return false;
    }
    // Its inputs start at the frame naming it, or where this link's inputs
    // start (a late join) or go on: any later start would skip every input
    // before it.
    if (in.start_frame > std::max({in.generation, _start_frame, _last_received_input.frame + 1})) {
      *why = "new generation beyond its first frame";
      return false;
    }
  }
  // Overlap is fine and expected from resends: after frame 20, a start at 15 or 21 passes, while
  // 22 would leave a gap.
  if (in.generation == _last_received_input.generation && in.start_frame > _last_received_input.frame + 1) {
    *why = "start frame beyond the next frame";
    return false;
  }
  return true;
}

bool UdpProtocol::OnInput(const UdpMsg& msg) {
  const auto& in = msg.u.input;
  if (in.disconnect_requested) {
    if (_current_state != Disconnected && !_disconnect_event_sent) {
      Log("Disconnecting endpoint on remote request.\n");
      Event e;
      e.type = Event::Disconnected;
      QueueEvent(e);
      _disconnect_event_sent = true;
    }
  } else {
    for (int i = 0; i < UDP_MSG_MAX_PLAYERS; ++i) {
      ConnectStatus& ours = _peer_connect_status[i];
      const ConnectStatus& theirs = in.peer_connect_status[i];
      const int32_t player_frame = _player_frames != nullptr ? _player_frames[i] : 0;
      // A disconnect flag is taken over only while the player's frame here has not passed the last
      // frame known for that player. It is only added, never cleared, in this loop.
      if (player_frame <= ours.last_frame) ours.flags |= theirs.flags & 1;
      // Up to the generation already known, last_frame can only grow, so an outdated report cannot
      // move it back. A newer generation replaces it, even with a smaller frame.
      if (StatusGeneration(theirs) <= StatusGeneration(ours)) {
        if (theirs.last_frame > ours.last_frame) ours.last_frame = theirs.last_frame;
      } else {
        SetStatusGeneration(ours, StatusGeneration(theirs));
        ours.last_frame = theirs.last_frame;
      }
    }
  }
  if (in.num_bits == 0) {
    DiscardAckedPendingOutput(in.ack_generation, in.ack_frame);
    return true;
  }
  _last_received_input.size = in.input_size;
  if (in.generation != _last_received_input.generation) {
    _last_received_input.generation = in.generation;
    // Makes the message's first record the next one to apply.
    _last_received_input.frame = in.start_frame - 1;
    std::memset(_last_received_input.bits, 0, sizeof _last_received_input.bits);
  }
  const int32_t last_received_frame_number = _last_received_input.frame;
  BitVectorReader reader(in.bits, in.num_bits);
  bool used = false;
  for (int32_t current = in.start_frame; reader.GetOffset() < in.num_bits; ++current) {
    // After frame 20, a message with frames 18 to 22 has its first three records skipped and
    // applies 21 and 22.
    const bool apply = current == _last_received_input.frame + 1;
    // Skipped records are decoded too, because the reader has to move past their bits to reach the
    // next one.
    DecodeInput(_last_received_input, reader, apply);
    if (apply) {
      _last_received_input.frame = current;
      used = true;
      Event e;
      e.type = Event::Input;
      e.input = _last_received_input;
      QueueEvent(e);
      _running.last_input_packet_recv_time = RollbackTimeMs();
      if (LogEnabled()) {
        char desc[1024];
        _last_received_input.desc(desc, sizeof desc);
        Log("Sending frame (%d, %d) to queue %d (%s).\n", _last_received_input.generation, _last_received_input.frame,
            _queue, desc);
      }
    } else {
      Log("Skipping past frame:(%d, %d) current is (%d, %d).\n", in.generation, current,
          _last_received_input.generation, _last_received_input.frame);
    }
  }
  ROLLBACK_ASSERT(_last_received_input.frame >= last_received_frame_number);
  // Resent inputs already known do not refresh this time, which LocalFrameAdvantage uses to judge
  // how far the peer has moved since.
  if (used) _last_input_time = RollbackTimeMs();
  DiscardAckedPendingOutput(in.ack_generation, in.ack_frame);
  return true;
}

bool UdpProtocol::OnInputAck(const UdpMsg& msg) {
  DiscardAckedPendingOutput(static_cast<int32_t>(msg.u.input_ack.ack_generation), msg.u.input_ack.ack_frame);
  return true;
}

void UdpProtocol::OnNewGeneration(int32_t generation) {
  Log("OnNewGeneration generation: %d.\n", generation);
  std::memset(_last_acked_input.bits, 0, sizeof _last_acked_input.bits);
  for (auto it = _pending_output.begin(); it != _pending_output.end();) {
    if (it->generation == generation) break;
    // Pending inputs from the new generation's first frame on are obsolete, while earlier ones are
    // still owed to the peer: for generation 100, old entries 98 and 99 stay and 100 and 101 go.
    if (it->frame >= generation) {
      Log("Throwing away old generation pending output frame (%d, %d)\n", it->generation, it->frame);
      // The erase invalidates the iterator, so the loop continues from the one it returns.
      it = _pending_output.erase(it);
    } else {
      ++it;
    }
  }
}
