#pragma once
// The server side of handshakes and the WebSocket frames. Filled by the
// server handshake code; until then a connected client's messages, and every
// message of a datagram server, go to the game.
#include <cstdint>

#include "Files/Networking/Networking_Sockets.h"

inline void ProcessData(qvServer* server, qvSocket* client, const uint8_t* data, int32_t length,
                        const int32_t* messageType) {
  if (client->state == 2 || IsDatagramKind(server->type))
    qvSocket::PostDataEvent(client, length, data, messageType);
}
inline bool ReadWebSocketFrame(qvSocket*, const uint8_t** cursor, const uint8_t** end, const uint8_t**, int32_t*,
                               bool*) {
  *cursor = *end;
  return false;
}
