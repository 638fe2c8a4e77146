#pragma once
// The server half of a framed connection for the network tests' own peers:
// takes a client from a listener and goes through the greeting, the
// client's reply and the answer, so that packets of the test's making follow.
#include <string>

#include "Files/Networking/Networking_Packet.h"
#include "support/NetPeer.h"

namespace test {

// Reads until count bytes came or the peer stays silent for 20 s.
inline std::string ReadExactly(NetPeer& peer, size_t count) {
  std::string got;
  while (got.size() < count) {
    const std::string part = peer.Read(count - got.size(), 20000);
    if (part.empty()) break;
    got += part;
  }
  return got;
}

// Takes the listener's next connection into client and shakes hands; false
// when no client came or its reply was cut short.
inline bool AcceptFramedClient(NetPeer& listener, NetPeer* client) {
  if (!listener.AcceptInto(client, 20000)) return false;
  if (!client->Send(std::string(kHandshakeGreeting, kHandshakeGreetingSize))) return false;
  if (ReadExactly(*client, kHandshakeReplySize).size() != static_cast<size_t>(kHandshakeReplySize)) return false;
  std::string answer(kHandshakeAnswerSize, '\0');
  WriteHandshakeAnswer(reinterpret_cast<uint8_t*>(answer.data()));
  return client->Send(answer);
}

}  // namespace test
