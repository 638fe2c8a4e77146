// The upgrade request reader over any bytes: it ends, and a taken request
// names a key whose accept text is always 28 characters.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Networking/Networking_WebSocketServer.h"

KOVRA_FUZZ_TARGET(websocketupgrade) {
  fuzz::Guarded([&] {
    qvSocket client(eSocketType_ws, kServerMessageLimit);  // no handle: the answer goes nowhere
    client.id = 1;
    std::vector<uint8_t> request(data, data + size);  // exactly the bytes, so a read past them is caught
    const bool taken =
        WebSocket_ProcessUpgrade(&client, request.empty() ? nullptr : request.data(), static_cast<int32_t>(size));
    if (taken) FUZZ_CHECK(size >= 4 && memcmp(data, "GET", 3) == 0);
    char accept[30];
    WebSocket_AcceptKey(request.data(), static_cast<int32_t>(size), accept);
    FUZZ_CHECK(strlen(accept) == 28);
  });
}
