#pragma once
// Host texts with or without a port become IPv4 addresses, and the user
// token text becomes its 16 bytes.
#include <cstdint>

// An address as a socket holds it: both fields in network byte order.
struct PeerAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const PeerAddress& o) const { return ip == o.ip && port == o.port; }
};

// The first IPv4 address of the host into *address (network order).
bool ResolveHost(const char* host, uint32_t* address);
// "host:port"; the port keeps its low 16 bits (host order in *port).
bool ParseAddress(const char* text, uint32_t* address, uint16_t* port);
bool ParseHostAddress(const char* text, uint32_t* address);

struct UserToken {
  uint8_t bytes[16] = {};
  bool ok = false;
};
UserToken ParseUserToken(const char* token);
