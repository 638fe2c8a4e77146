#pragma once
// Watches a host: its combined confirmed input, frame by frame.
#include <cstdint>

#include "multiplayer/lib/network/poll.h"
#include "multiplayer/lib/network/udp.h"
#include "multiplayer/lib/network/udp_proto.h"
#include "multiplayer/lib/session.h"

class SpectatorBackend : public RollbackSession, public TransportCallbacks {
 public:
  static constexpr int kRing = 64;

  SpectatorBackend(SessionCallbacks* callbacks, int32_t num_players, int32_t input_size, uint16_t local_port,
                   const char* host, uint16_t host_port);
  ~SpectatorBackend() override;

  ErrorCode DoPoll() override;
  ErrorCode AddPlayer(RollbackPlayer*, int*) override { return ErrorCode::Unsupported; }
  ErrorCode AddLocalInput(int, const uint8_t*, int) override { return ErrorCode::Ok; }
  ErrorCode SynchronizeInput(uint8_t* values, int size, int* disconnect_flags) override;
  ErrorCode AdvanceFrame() override;
  ErrorCode DisconnectPlayer(int) override { return ErrorCode::Unsupported; }
  ErrorCode GetNetworkStats(NetworkStats*, int) override { return ErrorCode::Unsupported; }
  ErrorCode SetFrameDelay(int) override { return ErrorCode::Unsupported; }
  ErrorCode SetDisconnectTimeout(int) override { return ErrorCode::Unsupported; }
  ErrorCode SetDisconnectNotifyStart(int) override { return ErrorCode::Unsupported; }

  void OnMsg(const PeerAddress& from, const uint8_t* msg, int length) override;
  uint16_t BoundPort() const { return _udp.Socket() != nullptr ? _udp.Socket()->BoundPort() : 0; }

 private:
  void HandleEvents();
  void OnHostEvent(const UdpProtocol::Event& event);

  SessionCallbacks* _callbacks;
  Poll _poll;
  Udp _udp;
  UdpProtocol _host;
  // The host sends spectators every input in this one generation.
  const int32_t _generation = -1;
  bool _synchronizing = true;
  int32_t _input_size;
  int32_t _num_players;
  int32_t _next_input_to_send = 0;
  GameInput _inputs[kRing];
};

ErrorCode RollbackSession_StartSpectating(SessionHolder* holder, SessionCallbacks* callbacks, void* ignored,
                                          int num_players, int input_size, uint16_t local_port, const char* host,
                                          uint16_t host_port);
