#include "multiplayer/lib/address.h"

#include <cstdio>
#include <cstring>

#include "Host/Net/Socket.h"
#include "multiplayer/lib/log.h"

bool ResolveHost(const char* host, uint32_t* address) {
  uint8_t bytes[4];
  const int32_t rc = host::net::ResolveIpv4(host, bytes);
  if (rc != 0) {
    Log("Failed getting address info for: %s. Error code: %d\n", host, rc);
    return false;
  }
  std::memcpy(address, bytes, 4);
  return true;
}

// The two host patterns are matched by hand: "host:digits" with no colon in
// the host, and any one-line text for a host alone (a line end ends the match,
// as a dot of the pattern does not take it).
bool ParseAddress(const char* text, uint32_t* address, uint16_t* port) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr || colon == text || colon[1] == '\0') return false;
  uint64_t value = 0;
  for (const char* p = colon + 1; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    // More than 32 bits cannot be read as a port at all.
    if (value > 0xFFFFFFFFu) return false;
  }
  char host[1024];
  const size_t length = static_cast<size_t>(colon - text);
  if (length >= sizeof host) return false;
  std::memcpy(host, text, length);
  host[length] = '\0';
  uint32_t resolved = 0;
  if (!ResolveHost(host, &resolved)) return false;
  *address = resolved;
  *port = static_cast<uint16_t>(value);
  Log("ParseAddress r - addr: %d, port: %d\n", static_cast<int32_t>(resolved), *port);
  return true;
}

bool ParseHostAddress(const char* text, uint32_t* address) {
  if (text[0] == '\0' || std::strpbrk(text, "\r\n") != nullptr) {
    Log("Error parsing address: %s\n", text);
    return false;
  }
  uint32_t resolved = 0;
  if (!ResolveHost(text, &resolved)) return false;
  *address = resolved;
  Log("ParseAddress r - addr: %d, port: %d\n", static_cast<int32_t>(resolved), -1);
  return true;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

UserToken ParseUserToken(const char* token) {
  UserToken result;
  const size_t length = std::strlen(token);
  bool symbols_ok = length == 36;
  for (size_t i = 0; symbols_ok && i < length; ++i) symbols_ok = token[i] == '-' || HexValue(token[i]) >= 0;
  if (!symbols_ok) {
    std::printf("User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length: %s\n",
                token);
    return result;
  }
  // Every complete pair counts; only the first 16 are kept.
  int pairs = 0;
  int high = -1;
  for (size_t i = 0; i < length; ++i) {
    if (token[i] == '-') continue;
    if (high < 0) {
      high = HexValue(token[i]);
      continue;
    }
    if (pairs < 16) result.bytes[pairs] = static_cast<uint8_t>((high << 4) | HexValue(token[i]));
    ++pairs;
    high = -1;
  }
  if (pairs != 16) {
    std::printf("User token should be a valid UUID string. Wrong format: %s\n", token);
    std::memset(result.bytes, 0, sizeof result.bytes);
    return result;
  }
  result.ok = true;
  return result;
}
