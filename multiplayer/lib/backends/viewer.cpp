#include "multiplayer/lib/backends/viewer.h"

#include <arpa/inet.h>

#include <cstring>

#include "multiplayer/lib/address.h"
#include "multiplayer/lib/log.h"

SpectatorBackend::SpectatorBackend(SessionCallbacks* callbacks, int32_t num_players, int32_t input_size,
                                   uint16_t local_port, const char* host, uint16_t host_port)
    : _callbacks(callbacks), _input_size(input_size), _num_players(num_players) {
  _udp.Init(local_port, &_poll, this);
  uint32_t ip = 0;
  if (!ParseHostAddress(host != nullptr ? host : "", &ip)) {
    Log("Failed to parse host address %s\n", host != nullptr ? host : "");
    ip = 0;
  }
  _host._expected_input_size = num_players * input_size;
  _host._session_generation = &_generation;
  _host.Init(&_udp, &_poll, 0, ip, htons(host_port), nullptr, nullptr, 0);
  _host.Synchronize();
}

SpectatorBackend::~SpectatorBackend() {
  _udp.Release();
  _poll.Clear();
}

ErrorCode SpectatorBackend::DoPoll() {
  _poll.Pump();
  HandleEvents();
  return ErrorCode::Ok;
}

void SpectatorBackend::HandleEvents() {
  UdpProtocol::Event event;
  while (_host.GetEvent(&event)) OnHostEvent(event);
}

ErrorCode SpectatorBackend::SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) {
  if (_synchronizing) return ErrorCode::NotSynchronized;
  const GameInput& e = _inputs[_next_input_to_send % kRing];
  if (e.frame < _next_input_to_send) return ErrorCode::PredictionThreshold;
  if (e.frame > _next_input_to_send) return ErrorCode::GeneralFailure;
  const int needed = _input_size * _num_players;
  // A caller's buffer that cannot take a whole frame gets nothing.
  if (size < needed) return ErrorCode::InvalidRequest;
  std::memcpy(values, e.bits, static_cast<size_t>(needed));
  if (disconnect_flags != nullptr) *disconnect_flags = 0;
  ++_next_input_to_send;
  return ErrorCode::Ok;
}

ErrorCode SpectatorBackend::AdvanceFrame() {
  Log("End of frame (%d)...\n", _next_input_to_send - 1);
  DoPoll();
  HandleEvents();
  return ErrorCode::Ok;
}

void SpectatorBackend::OnMsg(const PeerAddress& from, const uint8_t* msg, int length) {
  if (_host.Matches(from, msg, length)) _host.OnMsg(msg, length);
}

void SpectatorBackend::OnHostEvent(const UdpProtocol::Event& event) {
  SessionEvent e{};
  switch (event.type) {
    case UdpProtocol::Event::Connected:
      e.code = ConnectedToPeer;
      _callbacks->OnEvent(&e);
      break;
    case UdpProtocol::Event::Synchronizing:
      e.code = SynchronizingWithPeer;
      e.u.synchronizing.count = event.count;
      e.u.synchronizing.total = event.total;
      _callbacks->OnEvent(&e);
      break;
    case UdpProtocol::Event::Synchronized:
      if (!_synchronizing) break;
      e.code = SynchronizedWithPeer;
      _callbacks->OnEvent(&e);
      e = SessionEvent{};
      e.code = Running;
      _callbacks->OnEvent(&e);
      _synchronizing = false;
      break;
    case UdpProtocol::Event::Input:
      _host.SendInputAck();
      if (event.input.frame >= 0) _inputs[event.input.frame % kRing] = event.input;
      break;
    case UdpProtocol::Event::Disconnected:
      e.code = DisconnectedFromPeer;
      _callbacks->OnEvent(&e);
      break;
    case UdpProtocol::Event::NetworkInterrupted:
      e.code = ConnectionInterrupted;
      e.u.connection_interrupted.disconnect_timeout = event.disconnect_timeout;
      _callbacks->OnEvent(&e);
      break;
    case UdpProtocol::Event::NetworkResumed:
      e.code = ConnectionResumed;
      _callbacks->OnEvent(&e);
      break;
  }
}

ErrorCode RollbackSession_StartSpectating(SessionHolder* holder, SessionCallbacks* callbacks, void*, int num_players,
                                          int input_size, uint16_t local_port, const char* host, uint16_t host_port) {
  delete holder->session;
  holder->session = nullptr;
  holder->session = new SpectatorBackend(callbacks, num_players, input_size, local_port, host, host_port);
  return ErrorCode::Ok;
}
