#pragma once
// Framed packets and the client handshake. Filled by the framing code; until
// then every read passes whole and a handshake completes at once.
#include <cstdint>

#include "Files/Networking/Networking_Sockets.h"

// The greeting a framed server sends each client it admits, with its zero.
constexpr char kNetworkGreeting[] = "KV:Trellan-Connect";

inline bool UnpackKVR(qvSocket*, const uint8_t** cursor, const uint8_t** end, const uint8_t** message,
                      int32_t* length) {
  if (*cursor >= *end) return false;
  *message = *cursor;
  *length = static_cast<int32_t>(*end - *cursor);
  *cursor = *end;
  return true;
}
// 0 failed, 1 in progress, 2 completed.
inline int32_t ProcessKVRHandshake(qvSocket*) { return 2; }
inline void HexDump(const uint8_t*, int32_t) {}
