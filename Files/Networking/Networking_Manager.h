#pragma once
// The live wallpaper's link to its companion program: one TCP connection to
// the local machine, made once per process and kept across reloads.
#include <cstdint>

struct NetworkManager {
  int32_t socket = -1;  // -1: not connected
  int32_t receiveBufferSize = 65536;
  const char* host = "127.0.0.1";
  int32_t port = 38183;
  int64_t pingInterval = 10000000;  // microseconds

  // "Connecting to %s:%i...\n"; on failure the error line, and false.
  bool Connect();
  void Disconnect();
  // Services the link once a step.
  void Process();
};
extern NetworkManager* g_NetworkManager;  // null until the wallpaper starts
