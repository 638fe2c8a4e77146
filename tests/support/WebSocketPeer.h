#pragma once
// The server half of a WebSocket upgrade for the network tests' own peers:
// reads the client's request on a connection a listener took and answers
// it with the accept key, so that frames of the test's making follow.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Digest.h"
#include "support/NetPeer.h"
#include "support/ScriptText.h"

namespace test {

// The accept key a WebSocket server answers the client's key with.
inline std::string WebSocketAcceptKey(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  SHA1Context c;
  SHA1Reset(&c);
  SHA1Input(&c, text.data(), static_cast<uint32_t>(text.size()));
  SHA1Result(&c);
  std::vector<uint8_t> digest;
  for (const uint32_t word : c.intermediateHash)
    for (int shift = 24; shift >= 0; shift -= 8) digest.push_back(static_cast<uint8_t>(word >> shift));
  return script::Base64(digest);
}

// Takes the listener's next connection into ws and upgrades it; false when
// no client came or its request lacked a key.
inline bool AcceptWebSocket(NetPeer& listener, NetPeer* ws) {
  if (!listener.AcceptInto(ws, 20000)) return false;
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) {
    const std::string part = ws->Read(4096, 20000);
    if (part.empty()) return false;
    request += part;
  }
  std::string lower = request;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
  const size_t at = lower.find("sec-websocket-key:");
  if (at == std::string::npos) return false;
  size_t from = at + 18;
  while (request[from] == ' ') ++from;
  const std::string key = request.substr(from, request.find("\r\n", from) - from);
  return ws->Send("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  WebSocketAcceptKey(key) + "\r\n\r\n");
}

}  // namespace test
