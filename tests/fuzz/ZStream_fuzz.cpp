// Compressed blocks: the inflated stream holds exactly what zlib itself
// makes of the block, and damaged data gives no stream. The input is the
// source stream (u32 length, then the zlib data).
#include <zlib.h>

#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Support/Support_Stream.h"

namespace {

// zlib's own reading of the block: the bytes, or false when the stream is
// damaged or ends early.
bool Reference(const uint8_t* block, size_t length, std::vector<uint8_t>* out) {
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<uint8_t*>(block);
  z.avail_in = static_cast<uInt>(length);
  uint8_t chunk[4096];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    out->insert(out->end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

}  // namespace

KOVRA_FUZZ_TARGET(zstream) {
  auto* bytes = new uint8_t[size > 0 ? size : 1];
  if (size > 0) memcpy(bytes, data, size);
  fuzz::Guarded([&] {
    CStream source(bytes, static_cast<int64_t>(size));
    CStream* inflated = ZDecompressStream(&source);
    FUZZ_CHECK(source.position >= 0 && source.position <= source.size);
    std::vector<uint8_t> expected;
    bool valid = false;
    // A source too short for the length reads as length 0: the whole source.
    uint32_t length = 0;
    if (size >= 4) memcpy(&length, bytes, 4);
    if (length == 0) valid = Reference(bytes, size, &expected);
    else if (length <= size - 4) valid = Reference(bytes + 4, length, &expected);
    FUZZ_CHECK((inflated != nullptr) == valid);
    if (inflated != nullptr) {
      FUZZ_CHECK(inflated->position == 0 && inflated->size >= static_cast<int64_t>(expected.size()));
      if (!expected.empty()) FUZZ_CHECK(memcmp(inflated->data, expected.data(), expected.size()) == 0);
    }
    delete inflated;
  });
  delete[] bytes;
}
