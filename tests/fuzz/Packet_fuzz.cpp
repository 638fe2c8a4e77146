// The framing cutter over a stream or datagram socket, the input split into
// reads: every message lies inside the read or the socket's partial block,
// framed stream messages keep to the size limit, each read ends, and nothing is
// held beyond the bytes that came.
// Input: byte 0 bit 0 datagram, bit 1 raw, bits 2-3 an accepting server's
// state (none, 1, 4, 2), bits 4-7 the limit (16 << n); byte 1 the read size.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "FuzzTarget.h"
#include "Files/Networking/Networking_Packet.h"

namespace {

bool Within(const uint8_t* p, int64_t length, const uint8_t* block, int64_t size) {
  std::less_equal<const uint8_t*> le;
  return length >= 0 && block != nullptr && le(block, p) && le(p + length, block + size);
}

}  // namespace

KOVRA_FUZZ_TARGET(packet) {
  if (size < 2) return;
  fuzz::Guarded([&] {
    const uint8_t mode = data[0];
    const bool datagram = (mode & 1) != 0;
    qvServer server(false);
    qvSocket s(datagram ? eSocketType_udp : eSocketType_tcp, 16 << (mode >> 4));
    s.raw = (mode & 2) != 0;
    const int owner = (mode >> 2) & 3;
    if (owner != 0) {
      s.owner = &server;
      s.state = owner == 1 ? 1 : owner == 2 ? 4 : 2;
    }
    const size_t step = 1 + data[1] % 64;
    const bool framed = owner != 2 && !(s.raw && !datagram);
    int64_t seen = 0;
    for (size_t at = 2; at < size; at += step) {
      const size_t n = std::min(step, size - at);
      seen += static_cast<int64_t>(n);
      const uint8_t* cursor = data + at;
      const uint8_t* end = cursor + n;
      const uint8_t* message = nullptr;
      int32_t length = 0;
      int64_t rounds = 0;
      while (UnpackKVR(&s, &cursor, &end, &message, &length)) {
        FUZZ_CHECK(++rounds <= seen + 1);
        FUZZ_CHECK(Within(message, length, data + at, static_cast<int64_t>(n)) ||
                   Within(message, length, s.partial, s.partialCapacity));
        if (framed && !datagram && owner != 1) FUZZ_CHECK(length <= s.maxMessageSize);
        if (datagram) break;
      }
      FUZZ_CHECK(s.partialLength >= 0 && s.partialLength <= s.partialCapacity && s.partialLength <= seen);
      FUZZ_CHECK(s.partialCapacity <= std::max<int64_t>(seen * 3 / 2, 64) + 64);
      FUZZ_CHECK(s.skipBytes >= 0);
    }
  });
}
