#pragma once
// The live wallpaper's link to its companion program: one TCP connection to
// the local machine, made once per process and kept across reloads. Frames
// are a 32-bit little-endian length and that many bytes of JSON. Main thread
// only.
#include <cstdint>
#include <vector>

struct NetworkManager {
  int32_t socket = -1;  // -1: disconnected
  int32_t bufferSize = 65536;  // each receive
  int64_t lastPing = 0;  // microseconds
  const char* host = "127.0.0.1";
  int32_t port = 38183;
  int64_t pingInterval = 10000000;  // microseconds

  // Starts a connection when there is none; it completes in the background.
  // "Connecting to %s:%i...\n"; when it cannot even start, the error line
  // and false.
  bool Connect();
  void DestroySocket();
  // One framed send; the bytes sent, or -1 (no socket, or the send failed).
  // A frame the system takes only part of drops the link.
  int32_t Send(const char* data, int32_t length);
  // Once a frame: the ping (or the reconnect) when it is due, then the
  // whole messages waiting, up to a frame's budget (the rest next frame).
  void Process(int64_t now);
  void HandleMessage(const char* text);

 private:
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> pending_;
  bool backlog_ = false;  // pending_ holds what the last poll's budget left
};
extern NetworkManager* g_NetworkManager;  // null until the wallpaper starts
