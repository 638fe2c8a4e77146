// The frame reader of a WebSocket server's client, the input split into
// reads: messages keep to the size limit, the kept frame and the joined
// message never outgrow what came or the limit, and every read ends.
// Input: byte 0 bit 0 a framed (not raw) server, bit 1 the upgrade still
// awaited, bits 4-7 the limit (16 << n); byte 1 the read size.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Networking/Networking_WebSocketServer.h"

namespace {

struct Seen {
  int64_t messages = 0;
  int64_t bytes = 0;
  int32_t limit = 0;
  bool upgrade = false;
};

bool Count(void* context, qvSocket*, const uint8_t* data, int32_t length, const int32_t* type) {
  auto* seen = static_cast<Seen*>(context);
  FUZZ_CHECK(length >= 0 && (length == 0 || data != nullptr));
  if (!seen->upgrade) {
    FUZZ_CHECK(length <= seen->limit);
    FUZZ_CHECK(type != nullptr && (*type == kWebSocketBinary || *type == kWebSocketText));
  }
  ++seen->messages;
  seen->bytes += length;
  return true;
}

}  // namespace

KOVRA_FUZZ_TARGET(websocketframes) {
  if (size < 2) return;
  fuzz::Guarded([&] {
    const uint8_t mode = data[0];
    qvServer server((mode & 1) == 0);
    qvSocket s(eSocketType_ws, 16 << (mode >> 4));
    s.owner = &server;
    s.raw = server.raw;
    s.state = (mode & 2) != 0 ? 4 : 2;
    Seen seen;
    seen.limit = s.maxMessageSize;
    seen.upgrade = s.state == 4;
    const size_t step = 1 + data[1] % 64;
    int64_t came = 0;
    for (size_t at = 2; at < size; at += step) {
      const size_t n = std::min(step, size - at);
      came += static_cast<int64_t>(n);
      std::vector<uint8_t> read(data + at, data + at + n);  // unmasked in place
      FUZZ_CHECK(WebSocket_ReadFrames(&s, read.data(), static_cast<int32_t>(n), {&Count, &seen}) == 1);
      FUZZ_CHECK(s.wsPartial.length >= 0 && s.wsPartial.length <= came);
      FUZZ_CHECK(s.wsPartial.capacity <= std::max<int64_t>(came * 3 / 2, 64) + 64);
      FUZZ_CHECK(s.wsMessage.length <= s.maxMessageSize && s.wsMessage.capacity <= s.maxMessageSize * 3 / 2 + 64);
      FUZZ_CHECK(s.wsSkipBytes >= 0);
    }
  });
}
