// The reliable-datagram reader over a run of datagrams from one peer: a
// payload lies inside its datagram past its header, and nothing sent is
// left acknowledged twice.
// Input: byte 0 bit 0 writes each datagram's checksum right (so mutations
// reach the kinds); then datagrams, each a length byte and its bytes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Rely.h"

KOVRA_FUZZ_TARGET(relyheader) {
  if (size < 1) return;
  fuzz::Guarded([&] {
    RelyPending_Clear();
    g_relyPeers.clear();
    const bool fixCrc = (data[0] & 1) != 0;
    for (size_t at = 1; at < size;) {
      const size_t n = std::min<size_t>(data[at], size - at - 1);
      std::vector<uint8_t> datagram(data + at + 1, data + at + 1 + n);
      at += 1 + n;
      if (fixCrc && n >= 4) WriteLE32(datagram.data(), Rely_Checksum(datagram.data(), static_cast<int32_t>(n)));
      const uint8_t* payload =
          Rely_Receive(1000, datagram.empty() ? nullptr : datagram.data(), static_cast<int32_t>(n), "192.0.2.1", 4000);
      if (payload == nullptr) continue;
      const int64_t header = payload - datagram.data();
      FUZZ_CHECK(header == kRelyShortHeader || header == kRelyHeader);
      FUZZ_CHECK(header <= static_cast<int64_t>(n));
    }
    // Socket 1000 has no entry, so the acknowledgements a full ring sends
    // could not go; they are still kept for resending.
    for (const RelyPeer& peer : g_relyPeers) FUZZ_CHECK(peer.head <= 254 && peer.tail <= 254);
    RelyPending_Clear();
    g_relyPeers.clear();
  });
}
