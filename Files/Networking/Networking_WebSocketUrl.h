#pragma once
// ws and wss addresses as the WebSocket client sockets are given them.
#include <cstdint>
#include <string>

struct WebSocketUrl {
  uint32_t scheme = 0;  // 0 ws, 1 wss
  std::string host;  // never empty
  uint16_t port = 80;
  std::string path = "/";  // begins with "/", the query kept
  // The port shows only when it is not the scheme's own.
  std::string ToString() const;
};

// False (error "Invalid WebSocket URL '<url>'") when the text is no ws or
// wss URL; defaultScheme applies when it names no scheme.
bool ParseWebSocketUrl(const char* url, uint32_t defaultScheme, WebSocketUrl* out, std::string* error);
