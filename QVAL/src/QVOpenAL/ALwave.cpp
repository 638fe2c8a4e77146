/*
 * Turns raw samples or a WAV file held in memory into a sound buffer and returns its name, or 0 on
 * failure. The WAV path walks the chunks, takes the format from one and passes the samples of the
 * first data chunk to the PCM path, so the format must come before the data.
 */
#include <cstring>

#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

// A cursor over the image; every read is checked against its end.
struct Reader {
  // U32 and U16 do not test the bounds themselves: ask Has for the bytes before calling them. Tag
  // moves on only if it matches.
  const uint8_t* data;
  uint64_t size;
  uint64_t at = 0;
  bool Has(uint64_t n) const { return at + n <= size; }
  bool Tag(const char* four) {
    if (!Has(4) || memcmp(data + at, four, 4) != 0) return false;
    at += 4;
    return true;
  }
  uint32_t U32() {
    // Least significant byte first: 44 AC 00 00 in hex is 44100. The top byte is widened to
    // unsigned first, since shifting it as an int could overflow into the sign.
    const uint32_t v = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    at += 4;
    return v;
  }
  uint16_t U16() {
    const uint16_t v = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    at += 2;
    return v;
  }
};

}  // namespace

// Takes 8 or 16 bits in mono or stereo. With other layouts format stays 0 and the new buffer is
// deleted again, so a failure leaves none behind.
uint32_t CreateBufferFromPCM(const void* data, uint32_t size, uint32_t channels, uint32_t bits, uint32_t rate) {
  uint32_t buffer = 0;
  qvalGenBuffers(1, &buffer);
  if (qvalGetError() != AL_NO_ERROR || buffer == 0) return 0;
  uint32_t format = 0;
  if (channels == 1 && bits == 8) format = AL_FORMAT_MONO8;
  if (channels == 1 && bits == 16) format = AL_FORMAT_MONO16;
  if (channels == 2 && bits == 8) format = AL_FORMAT_STEREO8;
  if (channels == 2 && bits == 16) format = AL_FORMAT_STEREO16;
  if (format != 0) {
    qvalBufferData(buffer, format, data, static_cast<int>(size), rate);
    if (qvalGetError() == AL_NO_ERROR) return buffer;
  }
  qvalDeleteBuffers(1, &buffer);
  return 0;
}

uint32_t CreateBufferFromWavImage(const void* image, uint32_t size) {
  Reader r{static_cast<const uint8_t*>(image), size};
  if (image == nullptr || size < 4) return 0;
  if (!r.Tag("RIFF") || !r.Has(4)) return 0;
  // The overall size field is skipped; the limits come from the size argument.
  r.at += 4;
  if (!r.Tag("WAVE")) return 0;
  bool haveFormat = false;
  uint32_t channels = 0, rate = 0, bits = 0;
  for (;;) {
    // Running out of chunks without meeting a data chunk ends here with 0.
    if (!r.Has(8)) return 0;
    char id[4];
    memcpy(id, r.data + r.at, 4);
    r.at += 4;
    const uint32_t chunk = r.U32();
    if (memcmp(id, "fmt ", 4) == 0) {
      if (chunk < 16 || !r.Has(16)) return 0;
      const uint16_t tag = r.U16();
      channels = r.U16();
      rate = r.U32();
      r.at += 6;  // byte rate and block align
      bits = r.U16();
      // Longer format chunks carry extra bytes, which are stepped over: a chunk of 18 leaves 2.
      const uint32_t rest = chunk - 16;
      if (rest > size) return 0;
      r.at += rest;
      // Only plain PCM, tag 1, is accepted.
      if (tag != 1) return 0;
      haveFormat = true;
    } else if (memcmp(id, "data", 4) == 0) {
      if (!haveFormat) return 0;
      // A data size past the image's end is cut to what the image holds.
      const uint64_t held = r.at <= r.size ? r.size - r.at : 0;
      const uint32_t bytes = static_cast<uint32_t>(chunk < held ? chunk : held);
      return CreateBufferFromPCM(r.data + r.at, bytes, channels, bits, rate);
    } else {
      if (chunk > size) return 0;
      r.at += chunk;
    }
    // RIFF chunks begin at even offsets, so a chunk of 5 bytes is followed by one byte of padding.
    if (chunk % 2 != 0) r.at += 1;
  }
}
