#include "Files/Networking/Networking_WebSocketUrl.h"

#include <cstring>

namespace {

uint16_t DefaultPort(uint32_t scheme) { return scheme == 1 ? 443 : 80; }

}  // namespace

std::string WebSocketUrl::ToString() const {
  std::string text = scheme == 1 ? "wss://" : "ws://";
  text += host;
  if (port != DefaultPort(scheme)) text += ":" + std::to_string(port);
  text += path;
  return text;
}

bool ParseWebSocketUrl(const char* url, uint32_t defaultScheme, WebSocketUrl* out, std::string* error) {
  const std::string u = url != nullptr ? url : "";
  const auto invalid = [&] {
    if (error != nullptr) *error = "Invalid WebSocket URL '" + u + "'";
    return false;
  };
  const size_t n = u.size();
  WebSocketUrl parsed;
  parsed.scheme = defaultScheme;
  size_t at = 0;
  const size_t mark = n >= 3 ? u.find("://") : std::string::npos;
  if (mark != std::string::npos) {
    const std::string scheme = u.substr(0, mark);
    if (scheme == "ws") parsed.scheme = 0;
    else if (scheme == "wss") parsed.scheme = 1;
    else return invalid();
    at = mark + 1;
    while (at < n && u[at] == '/') ++at;
    if (at == n) return invalid();
  }
  const size_t hostEnd = u.find_first_of(":/", at);
  parsed.host = u.substr(at, hostEnd == std::string::npos ? std::string::npos : hostEnd - at);
  if (parsed.host.empty()) return invalid();
  at = hostEnd == std::string::npos ? n : hostEnd;
  parsed.port = DefaultPort(parsed.scheme);
  if (at < n && u[at] == ':') {
    ++at;
    const size_t digits = at;
    uint32_t port = 0;
    // Growth stops once the value passes 65535, so it never exceeds 655359 and cannot wrap back
    // into range.
    while (at < n && u[at] >= '0' && u[at] <= '9') {
      // Anything past 65535 is refused, however many digits follow.
      if (port < 65536) port = port * 10 + static_cast<uint32_t>(u[at] - '0');
      ++at;
    }
    if (at == digits || port >= 65536) return invalid();
    parsed.port = static_cast<uint16_t>(port);
  }
  if (at == n) {
    parsed.path = "/";
  } else if (u[at] == '/') {
    parsed.path = u.substr(at);
  } else {
    // Reached when something other than a slash follows the port, as in "a:80?x".
    return invalid();
  }
  *out = std::move(parsed);
  return true;
}
