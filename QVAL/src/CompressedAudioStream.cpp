/*
 * Decodes Ogg Vorbis and PCM WAV data into chunks of interleaved samples, and keeps the table of
 * streamed sounds that callers address by id. Open leads to Ready or Failed; Read then goes
 * through one shared fill loop, which advances the position, wraps at the loop end and sets Ended
 * when the source runs dry. Seeks and loop changes can turn Ended back into Ready. Failures go
 * through SetError, which releases the decoder or file before it records the text. File opens
 * report through host callbacks, so their result arrives there and not as a return value.
 * Whole-sound decoding and the info queries are built on the same openers and header checks.
 */
#include "QVAL/src/CompressedAudioStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/BufferQueue.h"

namespace {

// Memory reader callbacks over the stream's source, size and offset.
size_t MemoryRead(void* ptr, size_t size, size_t count, void* datasource) {
  // The Vorbis library reads with an element size of 1, so the byte count returned here is also
  // the element count it expects. A read at or past the end copies nothing and returns 0, which
  // the library takes as end of data.
  auto* s = static_cast<CompressedAudioStream*>(datasource);
  const int64_t left = s->memorySize - s->readOffset;
  const int64_t n = std::min<int64_t>(static_cast<int64_t>(size * count), left > 0 ? left : 0);
  if (n > 0) memcpy(ptr, reinterpret_cast<const uint8_t*>(s->source) + s->readOffset, static_cast<size_t>(n));
  s->readOffset += n;
  return static_cast<size_t>(n);
}

// The values 0, 1 and 2 are SEEK_SET, SEEK_CUR and SEEK_END. A target outside the data still moves
// the offset, to the nearer end, but reports -1; a target exactly at memorySize is valid.
int MemorySeek(void* datasource, ogg_int64_t offset, int whence) {
  auto* s = static_cast<CompressedAudioStream*>(datasource);
  int64_t target = 0;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = s->readOffset + offset; break;
    case 2: target = s->memorySize + offset; break;
    default: return -1;
  }
  if (target > s->memorySize) {
    s->readOffset = s->memorySize;
    return -1;
  }
  if (target < 0) {
    s->readOffset = 0;
    return -1;
  }
  s->readOffset = target;
  return 0;
}

// The stream borrows the bytes and doesn't own them, so there is nothing to release when ov_clear
// calls this.
int MemoryClose(void*) { return 0; }

long MemoryTell(void* datasource) {
  return static_cast<long>(static_cast<CompressedAudioStream*>(datasource)->readOffset);
}

// The host's file functions as decoder callbacks.
size_t FileRead(void* ptr, size_t size, size_t count, void* file) {
  return QVAL_GetFilesystemFunctions()->read(ptr, size, count, file);
}
int FileSeek(void* file, ogg_int64_t offset, int whence) {
  return QVAL_GetFilesystemFunctions()->seek(file, static_cast<int32_t>(offset), whence);
}
// Runs from ov_clear once a decoder has been opened on the file. When ov_open_callbacks fails the
// library leaves the file open, and the code that called it closes the handle.
int FileClose(void* file) { return QVAL_GetFilesystemFunctions()->close(file); }
long FileTell(void* file) { return QVAL_GetFilesystemFunctions()->tell(file); }

const ov_callbacks& FileCallbacks() {
  static std::once_flag once;
  static ov_callbacks callbacks;
  std::call_once(once, [] { callbacks = {FileRead, FileSeek, FileClose, FileTell}; });
  return callbacks;
}

// Truncates toward zero: 0.5 s at 44100 Hz is frame 22050, and any time shorter than one frame, on
// either side of zero, becomes frame 0.
int64_t Frames(const CompressedAudioStream& s, double seconds) {
  return static_cast<int64_t>(static_cast<double>(s.info.sampleRate) * seconds);
}

// Checks the decoder's info; reports to the stream or, without one, logs.
bool ReadVorbisInfo(OggVorbis_File* vf, StreamInfo* info, CompressedAudioStream* stream) {
  // Each later check runs only while this is null, so the first failure is the one reported and no
  // division sees a zero sample rate.
  const char* error = nullptr;
  ogg_int64_t encoded = 0;
  ogg_int64_t decoded = 0;
  const vorbis_info* vi = ov_info(vf, -1);
  if (vi == nullptr) {
    error = "Failed to retrieve vorbis info\n";
  } else {
    info->sampleRate = static_cast<int32_t>(vi->rate);
    if (info->sampleRate <= 0) error = "Sample rate was invalid\n";
    if (error == nullptr) {
      info->channels = vi->channels;
      if (info->channels <= 0) error = "Number of channels was invalid\n";
    }
  }
  if (error == nullptr) {
    encoded = ov_raw_total(vf, -1);
    // -131 is the library's invalid-argument code, which both totals return when the length can't
    // be determined, for example on an unseekable source.
    if (encoded == -131) error = "Failed to read the length of the encoded stream\n";
    else if (encoded <= 0) error = "Encoded stream contained no data\n";
  }
  if (error == nullptr) {
    decoded = ov_pcm_total(vf, -1);
    if (decoded == -131) error = "Failed to read the length of the decoded stream\n";
    else if (decoded <= 0) error = "Decoded stream contained no data\n";
  }
  if (error != nullptr) {
    // On a stream this also clears the decoder, so vf and vi must not be used afterwards.
    if (stream != nullptr) stream->SetError(error);
    else QVAL_Log(2, "%s", error);
    return false;
  }
  // Frames over rate: 441000 decoded frames at 44100 Hz give 10.0 seconds.
  info->duration = static_cast<double>(decoded) / info->sampleRate;
  if (stream != nullptr) {
    // Set only after all checks have passed. The loop end starts at the full length, replacing
    // whatever was set before the open.
    stream->sourceSize = encoded;
    stream->length = decoded;
    stream->loopEnd = decoded;
  }
  return true;
}

bool ReadExact(QVAL_FileHandle file, void* into, size_t bytes) {
  // With an element size of 1 the return value counts bytes, so a short read shows up as a
  // mismatch.
  return QVAL_GetFilesystemFunctions()->read(into, 1, bytes, file) == bytes;
}

// The top byte is widened before its shift because a value of 0x80 or more shifted by 24 would not
// fit a signed int. The bytes 44 AC 00 00 (hex) give 0xAC44, which is 44100.
uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Returns null when the format is supported. Passing also guarantees a blockAlign of 1 to 4, which
// the later divisions by it rely on.
const char* CheckFmt(const WavHeader& h) {
  if (h.audioFormat != 1) return "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n";
  if (h.channels != 1 && h.channels != 2) return "Invalid 'fmt' subchunk: Number of channels is not supported\n";
  static constexpr uint32_t kRates[] = {5512, 11025, 22050, 32000, 44100, 48000};
  if (std::find(std::begin(kRates), std::end(kRates), h.sampleRate) == std::end(kRates))
    return "Invalid 'fmt' subchunk: Sample rate is not supported\n";
  if (h.bitsPerSample != 8 && h.bitsPerSample != 16) return "Invalid 'fmt' subchunk: Bit depth is not supported\n";
  // The derived fields must agree with the basic ones: 16-bit stereo at 44100 Hz needs a byteRate
  // of 2 * 44100 * 2 = 176400 and a blockAlign of 4.
  if (h.byteRate != h.channels * h.sampleRate * (h.bitsPerSample / 8u))
    return "Invalid 'fmt' subchunk: Byte rate is invalid\n";
  if (h.blockAlign != h.channels * (h.bitsPerSample / 8u)) return "Invalid 'fmt' subchunk: Block align is invalid\n";
  return nullptr;
}

// Shared by the decoder and the file reads: fills the chunk's free space,
// wrapping at the loop end while looping is on.
template <typename ReadFn, typename TellFn, typename LoopFn>
void FillChunk(CompressedAudioStream& s, PCMChunk* chunk, uint32_t frameBytes, ReadFn read, TellFn tell, LoopFn loop) {
  // Ties a frame offset inside the chunk to a position in the stream, so that a place in the chunk
  // can be mapped back even after a loop jump.
  chunk->AddPositionMarker(chunk->WrittenBytes() / frameBytes, static_cast<uint64_t>(s.position));
  while (chunk->FreeBytes() > 0) {
    uint64_t want = chunk->FreeBytes();
    // Bounded at the loop end also from before the loop region, so that
    // nothing behind the loop end is heard.
    if (s.loopEnabled && s.position < s.loopEnd)
      want = std::min<uint64_t>(want / frameBytes, static_cast<uint64_t>(s.loopEnd - s.position)) * frameBytes;
    const int64_t got = read(chunk->WritePointer(), want);
    // Zero means the source has nothing more; the chunk keeps what it got so far and may be partly
    // filled.
    if (got == 0) {
      s.state = Ended;
      return;
    }
    if (got < 0) return;  // the reader set the error
    // Kept so that the wrap below happens only when this very read reaches the loop end, not when
    // playback began behind it.
    const int64_t before = s.position;
    chunk->Advance(static_cast<uint64_t>(got));
    // Asked from the source instead of being counted from the bytes, so the position follows where
    // the decoder or file really stands.
    s.position = tell();
    if (s.loopEnabled && before < s.loopEnd && s.position >= s.loopEnd) {
      // A false result means the callback has already put the stream into Failed.
      if (!loop()) return;
      s.position = tell();
      // Samples from here on come from the loop start, so they need their own marker. Wrapping
      // from 1000 to 200 after 100 written frames adds the pair 100 and 200; a short loop can add
      // several to one chunk.
      chunk->AddPositionMarker(chunk->WrittenBytes() / frameBytes, static_cast<uint64_t>(s.position));
    }
  }
}

}  // namespace

// Maps the Vorbis library's negative result codes to text. The results are string literals, so
// callers may hold the pointer and free nothing.
const char* VorbisErrorText(int32_t code) {
  switch (code) {
    case -1: return "The call returned a 'false' status.\n";
    case -2: return "Reached end of file.\n";
    case -3:
      return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
             "recapture, or a corrupt page)\n";
    case -128: return "A read from media returned an error.\n";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.\n";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.\n";
    case -131: return "Invalid argument value.\n";
    case -132: return "Bitstream/page/packet is not Vorbis data.\n";
    case -133: return "Invalid Vorbis bitstream header.\n";
    case -134: return "Vorbis version mismatch.\n";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.\n";
    case -136: return "Invalid packet submitted to vorbis_synthesis.\n";
    case -137: return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n";
    case -138: return "Bitstream is not seekable.\n";
    default: return "Unknown error code.\n";
  }
}

// The cases are tested in order. With length 5000 and loop end 1000, a start at frame 1200 becomes
// 999, the last frame before the loop end. On an unopened stream, where the length is 0, the start
// becomes 0.
void CompressedAudioStream::SetLoopStart(double seconds) {
  const int64_t f = Frames(*this, seconds);
  if (f >= length) loopStart = std::max<int64_t>(length - 1, 0);
  else if (f < 0) loopStart = 0;
  else if (f >= loopEnd) loopStart = std::max<int64_t>(loopEnd - 1, 0);
  else loopStart = f;
  RefreshEndState();
}

// Frame 0 stands for the end of the stream, as does anything past the length. An end at or before
// the loop start becomes one frame after it, so with a loop start of 500 a request for frame 300
// gives 501. Opening resets the loop end, so set it after the stream is Ready.
void CompressedAudioStream::SetLoopEnd(double seconds) {
  const int64_t f = Frames(*this, seconds);
  if (f == 0 || f > length) loopEnd = length;
  else if (f < 0) loopEnd = 1;
  else if (f <= loopStart) loopEnd = std::min<int64_t>(length, loopStart + 1);
  else loopEnd = f;
  RefreshEndState();
}

void CompressedAudioStream::SetLoopEnabled(bool on) {
  loopEnabled = on ? 1 : 0;
  RefreshEndState();
}

// Changes only Ended to Ready; Closed, Opening and Failed stay as they are. A stream standing at
// its full length remains Ended, even with looping on, until a seek moves it back.
void CompressedAudioStream::RefreshEndState() {
  if (state != Ended) return;
  if (position < length || (loopEnabled && loopStart <= position && position < loopEnd)) state = Ready;
}

VorbisStream::~VorbisStream() {
  // ov_clear also calls the close callback, which for a file stream closes the host's file. The
  // state check keeps it away from a decoder that was not opened or is already cleared.
  if (IsOpen()) ov_clear(&decoder_);
}

void VorbisStream::Close() {
  if (IsOpen()) ov_clear(&decoder_);
  state = Closed;
}

void VorbisStream::SetError(const char* text) {
  // Must come before the state changes, because IsOpen reads the state. When ov_open_callbacks
  // itself failed the state is still Opening, and the library has already cleaned up its decoder,
  // so nothing is cleared here.
  if (IsOpen()) ov_clear(&decoder_);
  state = Failed;
  errorText = text;
}

bool VorbisStream::Opened() {
  // Set before the checks so that a failure inside them finds the stream open and SetError clears
  // the decoder.
  state = Ready;
  return ReadVorbisInfo(&decoder_, &info, this);
}

void VorbisStream::Read(PCMChunk* chunk) {
  // The integer Vorbis decoder delivers 16-bit samples, hence 2 bytes per sample.
  chunk->SetFormat(static_cast<uint32_t>(info.sampleRate), static_cast<uint32_t>(info.channels), 2);
  const uint32_t frameBytes = static_cast<uint32_t>(info.channels) * 2;
  FillChunk(
      *this, chunk, frameBytes,
      [&](uint8_t* into, uint64_t want) -> int64_t {
        // The decoder takes an int: larger requests are cut to whole frames below it.
        const uint64_t most = (static_cast<uint64_t>(INT32_MAX) / frameBytes) * frameBytes;
        // One call usually returns less than was asked for, about a packet at most; the loop in
        // FillChunk keeps calling until the chunk is full.
        const long got =
            ov_read(&decoder_, reinterpret_cast<char*>(into), static_cast<int>(std::min(want, most)), nullptr);
        // Any negative code fails the stream, including -3 for an interruption in the data.
        if (got < 0) SetError(VorbisErrorText(static_cast<int32_t>(got)));
        return got;
      },
      [&] { return static_cast<int64_t>(ov_pcm_tell(&decoder_)); },
      [&] {
        const int r = ov_pcm_seek(&decoder_, loopStart);
        if (r != 0) SetError(VorbisErrorText(r));
        return r == 0;
      });
}

void VorbisStream::Seek(double seconds) {
  const int64_t target = Frames(*this, seconds);
  // Leaves the decoder and the state alone, so seeking an Ended stream to where it already stands
  // does not revive it.
  if (target == position) return;
  const int r = ov_pcm_seek(&decoder_, target);
  // The target is not clamped here: a position the decoder rejects puts the stream into Failed and
  // clears the decoder.
  if (r != 0) {
    SetError(VorbisErrorText(r));
    return;
  }
  position = ov_pcm_tell(&decoder_);
  RefreshEndState();
}

// Only the pointer is kept, so the data must outlive the stream.
VorbisMemoryStream::VorbisMemoryStream(const void* data, uint32_t size) {
  source = reinterpret_cast<intptr_t>(data);
  sourceSize = size;
  memorySize = size;
}

void VorbisMemoryStream::Open() {
  state = Opening;
  readOffset = 0;
  const ov_callbacks callbacks{MemoryRead, MemorySeek, MemoryClose, MemoryTell};
  // The stream itself is the data source. The callbacks cast it back to CompressedAudioStream,
  // which relies on that base starting at the object's own address.
  const int r = ov_open_callbacks(this, &decoder_, nullptr, 0, callbacks);
  if (r != 0) {
    SetError(VorbisErrorText(r));
    return;
  }
  // The result needs no check, since a failure has already been recorded in the state and error
  // text.
  Opened();
}

int64_t VorbisFileStream::OnOpen(QVAL_FileHandle file, void* context) {
  auto* s = static_cast<VorbisFileStream*>(context);
  const int r = ov_open_callbacks(file, &s->decoder_, nullptr, 0, FileCallbacks());
  if (r != 0) {
    // The decoder did not take the file over, so it is closed here. After a successful open the
    // decoder holds it and ov_clear closes it.
    QVAL_GetFilesystemFunctions()->close(file);
    s->SetError(VorbisErrorText(r));
    return 0;
  }
  s->source = reinterpret_cast<intptr_t>(file);
  s->Opened();
  return 0;
}

int64_t VorbisFileStream::OnFail(void* context) {
  static_cast<VorbisFileStream*>(context)->SetError("Failed to open file stream\n");
  return 0;
}

void VorbisFileStream::Open() {
  state = Opening;
  // The state stays Opening until one of the callbacks runs. They get this object as their
  // context, so it must stay alive until then.
  QVAL_GetFilesystemFunctions()->open(path_.c_str(), this, OnOpen, OnFail);
}

void ReadWavHeader(WavHeader* h, QVAL_FileHandle file) {
  h->file = file;
  const QVAL_FilesystemFunctions& fs = *QVAL_GetFilesystemFunctions();
  // Keeps the first error only, so the checks after the scan can't replace a more precise text.
  auto fail = [&](const char* text) {
    if (h->errorText.empty()) h->errorText = text;
  };
  uint8_t riff[12];
  if (!ReadExact(file, riff, sizeof riff)) {
    fail("Failed to read RIFF header\n");
  } else {
    memcpy(h->riffId, riff, 4);
    h->riffSize = LE32(riff + 4);
    memcpy(h->waveId, riff + 8, 4);
    if (memcmp(h->riffId, "RIFF", 4) != 0) fail("File is not of RIFF format\n");
    else if (h->riffSize < 4) fail("RIFF chunk size is invalid\n");
    else if (memcmp(h->waveId, "WAVE", 4) != 0) fail("File is not of WAV format\n");
  }
  bool fmt = false;
  bool data = false;
  // Stops as soon as both chunks are found. With the usual order, 'fmt' before 'data', the file is
  // then left at the first sample byte, where the first Read begins.
  while (h->errorText.empty() && !(fmt && data)) {
    uint8_t id[4];
    uint8_t size[4];
    // Running out of file is no error by itself; the checks after the loop name the chunk that was
    // not found.
    if (!ReadExact(file, id, 4) || !ReadExact(file, size, 4)) break;
    // Compares three bytes, so the fourth byte of the id, normally a space, is not checked.
    if (memcmp(id, "fmt", 3) == 0) {
      fmt = true;
      uint8_t body[16];
      if (!ReadExact(file, body, sizeof body)) {
        fail("Failed to read 'fmt' subchunk\n");
        break;
      }
      h->audioFormat = LE16(body);
      h->channels = LE16(body + 2);
      h->sampleRate = LE32(body + 4);
      h->byteRate = LE32(body + 8);
      h->blockAlign = LE16(body + 12);
      h->bitsPerSample = LE16(body + 14);
      if (const char* bad = CheckFmt(*h)) fail(bad);
    } else if (memcmp(id, "data", 4) == 0) {
      data = true;
      h->dataSize = LE32(size);
      // The position just behind the chunk's size field. In the plainest layout that is 12 + 8 +
      // 16 + 8 = 44.
      h->dataOffset = static_cast<uint32_t>(fs.tell(file));
    } else {
      // Chunks of odd size carry a pad byte. The scan only moves forward: a
      // chunk that would end past what a seek can reach ends it.
      const uint32_t skip = LE32(size);
      const int32_t here = fs.tell(file);
      // Summed in 64 bits so that a huge size can't wrap around to an earlier place. From offset
      // 44 a chunk of 5 bytes leads to 44 + 5 + 1 = 50.
      const uint64_t next = static_cast<uint64_t>(here) + skip + (skip & 1u);
      if (here < 0 || next > static_cast<uint64_t>(INT32_MAX) ||
          fs.seek(file, static_cast<int32_t>(next), SEEK_SET) != 0)
        break;
    }
  }
  if (!fmt) fail("Failed to find 'fmt' subchunk\n");
  if (!data) fail("Failed to find 'data' subchunk\n");
  // Forgetting the handle keeps ReleaseFile from closing it a second time after the caller has
  // done so.
  if (!h->errorText.empty()) h->file = nullptr;
}

WavFileStream::~WavFileStream() { ReleaseFile(); }

void WavFileStream::ReleaseFile() {
  // A null handle marks a header that owns no file, so releasing twice is harmless.
  if (header_.file == nullptr) return;
  QVAL_GetFilesystemFunctions()->close(header_.file);
  // Clears the format fields along with the handle. Read and Seek divide by blockAlign, so they
  // need an open stream.
  header_ = WavHeader{};
}

void WavFileStream::Close() {
  ReleaseFile();
  state = Closed;
}

void WavFileStream::SetError(const char* text) {
  // The copy must be made before ReleaseFile, which resets the header and with it the string that
  // text may point into.
  const std::string keep = text;  // the text may be the header's own
  ReleaseFile();
  state = Failed;
  errorText = keep;
}

int64_t WavFileStream::OnOpen(QVAL_FileHandle file, void* context) {
  auto* s = static_cast<WavFileStream*>(context);
  ReadWavHeader(&s->header_, file);
  if (!s->header_.errorText.empty()) {
    // The failed parse has already dropped the handle from the header, so SetError doesn't close
    // it and this is the one close.
    QVAL_GetFilesystemFunctions()->close(file);
    s->SetError(s->header_.errorText.c_str());
    return 0;
  }
  const WavHeader& h = s->header_;
  s->source = reinterpret_cast<intptr_t>(file);
  s->state = Ready;
  s->info.sampleRate = static_cast<int32_t>(h.sampleRate);
  s->info.channels = h.channels;
  // Bytes over bytes per second: 176400 bytes of 16-bit stereo at 44100 Hz last 1.0 second.
  s->info.duration = static_cast<double>(h.dataSize) / (static_cast<double>(h.blockAlign) * h.sampleRate);
  // All three are in frames here, whereas a Vorbis stream's sourceSize is in bytes. The division
  // drops a trailing partial frame: 1002 bytes of 4-byte frames give 250.
  s->length = s->sourceSize = s->loopEnd = h.dataSize / h.blockAlign;
  return 0;
}

int64_t WavFileStream::OnFail(void* context) {
  static_cast<WavFileStream*>(context)->SetError("Failed to open file stream\n");
  return 0;
}

void WavFileStream::Open() {
  state = Opening;
  QVAL_GetFilesystemFunctions()->open(path_.c_str(), this, OnOpen, OnFail);
}

void WavFileStream::Read(PCMChunk* chunk) {
  const QVAL_FilesystemFunctions& fs = *QVAL_GetFilesystemFunctions();
  chunk->SetFormat(header_.sampleRate, header_.channels, header_.bitsPerSample / 8u);
  const uint32_t frameBytes = header_.blockAlign;
  QVAL_FileHandle file = header_.file;
  // Reads stop at the data's end, not at whatever follows it in the file.
  const auto tell = [&] {
    // With data at offset 44 and 4-byte frames, file offset 444 is frame 100.
    return static_cast<int64_t>((static_cast<uint32_t>(fs.tell(file)) - header_.dataOffset) / header_.blockAlign);
  };
  FillChunk(
      *this, chunk, frameBytes,
      [&](uint8_t* into, uint64_t want) -> int64_t {
        const int64_t left = (length - position) * frameBytes;
        want = std::min<uint64_t>(want, static_cast<uint64_t>(left > 0 ? left : 0));
        // Returning 0 makes FillChunk mark the stream Ended.
        if (want == 0) return 0;
        const size_t got = fs.read(into, 1, static_cast<size_t>(want), file);
        if (got == 0) return 0;
        // A file cut off in the middle of a frame loses that partial frame; if less than one frame
        // was read, the result is 0 and the stream ends.
        return static_cast<int64_t>(got - got % frameBytes);
      },
      tell,
      [&] {
        // Turns a frame into a file offset, the reverse of tell: frame 100 with 4-byte frames and
        // data at 44 is 444.
        fs.seek(file, static_cast<int32_t>(loopStart * frameBytes + header_.dataOffset), SEEK_SET);
        if (!header_.errorText.empty()) {
          SetError(header_.errorText.c_str());
          return false;
        }
        return true;
      });
}

void WavFileStream::Seek(double seconds) {
  const int64_t target = Frames(*this, seconds);
  if (target == position) return;
  const QVAL_FilesystemFunctions& fs = *QVAL_GetFilesystemFunctions();
  fs.seek(header_.file, static_cast<int32_t>(header_.blockAlign * target + header_.dataOffset), SEEK_SET);
  if (!header_.errorText.empty()) {
    SetError(header_.errorText.c_str());
    return;
  }
  // Read back from the file instead of taken from the target, so the position matches the place
  // the next read starts from.
  position =
      static_cast<int64_t>((static_cast<uint32_t>(fs.tell(header_.file)) - header_.dataOffset) / header_.blockAlign);
  RefreshEndState();
}

namespace {

// A whole decoded sound never takes more than this.
constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 30;
// The first block; it doubles while the decoder fills it, so that a stream
// claiming far more than it holds costs only what it holds.
constexpr uint64_t kFirstDecodeBytes = uint64_t(1) << 20;

// A block of the given size holding the chunk's written bytes; false when
// none could be had (the chunk keeps its block).
bool MoveChunk(PCMChunk* chunk, uint64_t capacity) {
  auto* block = static_cast<uint8_t*>(Audio_AllocSamples(capacity));
  if (block == nullptr) {
    QVAL_Log(2, "Error: Failed to allocate %llu bytes for a decoded sound\n",
             static_cast<unsigned long long>(capacity));
    return false;
  }
  memcpy(block, chunk->Data(), chunk->WrittenBytes());
  Audio_FreeSamples(const_cast<uint8_t*>(chunk->Data()));
  chunk->MoveTo(block, capacity);
  return true;
}

}  // namespace

PCMChunk* DecodeVorbisMemory(const void* data, uint32_t size) {
  // Being a local, the stream clears its decoder in its destructor on each early return below.
  VorbisMemoryStream s(data, size);
  s.Open();
  if (s.GetState() != Ready) {
    QVAL_Log(2, "%s", s.GetErrorText());
    return nullptr;
  }
  const uint64_t frameBytes = static_cast<uint64_t>(s.info.channels) * 2;
  // Divides the limit instead of multiplying the length, which could overflow for a huge claimed
  // length. For stereo the limit is 2^30 / 4 = 268435456 frames.
  if (static_cast<uint64_t>(s.length) > kMaxDecodedBytes / frameBytes) {
    QVAL_Log(2, "Error: Decoded sound of %lld frames is longer than %llu bytes\n", static_cast<long long>(s.length),
             static_cast<unsigned long long>(kMaxDecodedBytes));
    return nullptr;
  }
  const uint64_t bytes = frameBytes * static_cast<uint64_t>(s.length);
  // Rounded down to whole frames: with 6 channels a frame is 12 bytes and the first block at most
  // 1048572. Doubling keeps it a multiple of the frame size.
  uint64_t capacity = std::min(bytes, kFirstDecodeBytes / frameBytes * frameBytes);
  auto* first = static_cast<uint8_t*>(Audio_AllocSamples(capacity));
  if (first == nullptr) {
    QVAL_Log(2, "Error: Failed to allocate %llu bytes for a decoded sound\n",
             static_cast<unsigned long long>(capacity));
    return nullptr;
  }
  auto* chunk = new PCMChunk(first, capacity, 0);
  s.Read(chunk);
  // A full chunk with the stream still Ready means more may follow. A stereo sound of 3000000
  // bytes goes through blocks of 1048576, 2097152 and 3000000; each Read continues where the last
  // one stopped.
  while (s.GetState() == Ready && chunk->FreeBytes() == 0 && capacity < bytes) {
    capacity = std::min(bytes, capacity * 2);
    if (!MoveChunk(chunk, capacity)) {
      FreeDecodedChunk(chunk);
      return nullptr;
    }
    s.Read(chunk);
  }
  if (s.GetState() == Failed) {
    QVAL_Log(2, "%s", s.GetErrorText());
    FreeDecodedChunk(chunk);
    return nullptr;
  }
  // The length comes from the stream's own data, so a mismatch is only logged and what was decoded
  // is still returned.
  if (chunk->FreeBytes() > 0 || s.position != s.length)
    QVAL_Log(3, "Warning: Memory stream did not finish where expected\n");
  // A stream that ended short gives back the block's unused tail (or keeps
  // the whole block when no smaller one can be had).
  if (chunk->FreeBytes() > 0 && chunk->WrittenBytes() > 0) MoveChunk(chunk, chunk->WrittenBytes());
  s.Close();
  return chunk;
}

void FreeDecodedChunk(PCMChunk* chunk) {
  if (chunk == nullptr) return;
  // The samples and the chunk object come from different allocators. The samples go first, because
  // their address is read from the chunk.
  Audio_FreeSamples(const_cast<uint8_t*>(chunk->Data()));
  delete chunk;
}

void GetVorbisMemoryInfo(const void* data, uint32_t size, StreamInfo* out) {
  VorbisMemoryStream s(data, size);
  s.Open();
  // On failure out keeps its former values and the error is only logged.
  if (s.GetState() == Ready) {
    *out = s.info;
    s.Close();
  } else {
    QVAL_Log(2, "%s", s.GetErrorText());
  }
}

void GetVorbisFileInfo(const char* path, StreamInfo* out) {
  // The lambdas capture nothing, so out travels as the context and must stay valid until a
  // callback has run.
  QVAL_GetFilesystemFunctions()->open(
      path, out,
      [](QVAL_FileHandle file, void* context) -> int64_t {
        OggVorbis_File vf{};
        const int r = ov_open_callbacks(file, &vf, nullptr, 0, FileCallbacks());
        if (r != 0) {
          QVAL_GetFilesystemFunctions()->close(file);
          QVAL_Log(2, "Error: Failed to open file stream: %s\n", VorbisErrorText(r));
          return 0;
        }
        // Works on a copy because ReadVorbisInfo can write the rate or channel count before a
        // later check fails; the caller's values change only on success.
        StreamInfo info = *static_cast<StreamInfo*>(context);
        if (ReadVorbisInfo(&vf, &info, nullptr)) *static_cast<StreamInfo*>(context) = info;
        // Closes the file as well, through the FileClose callback.
        ov_clear(&vf);
        return 0;
      },
      [](void*) -> int64_t {
        QVAL_Log(2, "Error: Failed to open file stream\n");
        return 0;
      });
}

void GetWavFileInfo(const char* path, StreamInfo* out) {
  QVAL_GetFilesystemFunctions()->open(
      path, out,
      [](QVAL_FileHandle file, void* context) -> int64_t {
        WavHeader h;
        ReadWavHeader(&h, file);
        // The info needs nothing beyond the header, so the file is closed at once, whether parsing
        // succeeded or not.
        QVAL_GetFilesystemFunctions()->close(file);
        if (!h.errorText.empty()) {
          QVAL_Log(2, "Error: Failed to open file stream: %s\n", h.errorText.c_str());
          return 0;
        }
        *static_cast<StreamInfo*>(context) = {
            static_cast<double>(h.dataSize) / (static_cast<double>(h.blockAlign) * h.sampleRate),
            static_cast<int32_t>(h.sampleRate), h.channels};
        return 0;
      },
      [](void*) -> int64_t {
        QVAL_Log(2, "Error: Failed to open file stream\n");
        return 0;
      });
}

// The compressed flag matters only for streamed assets; one held in memory is read as Vorbis
// either way.
void Audio_ReadStreamInfo(AudioAsset* a) {
  if (a->streamed && a->compressed) GetVorbisFileInfo(a->path.c_str(), &a->info);
  else if (a->streamed) GetWavFileInfo(a->path.c_str(), &a->info);
  else GetVorbisMemoryInfo(a->data, a->dataLength, &a->info);
}

int32_t QVAL_StreamCreate(const char* path, bool compressed, uint32_t* outId) {
  if (outId == nullptr || path == nullptr) return Audio_ErrorNullParameter();
  std::vector<AudioAsset*>& table = g_AudioTables.streams;
  size_t slot = 0;
  while (slot < table.size() && table[slot] != nullptr) ++slot;
  // The first empty slot is reused before the table grows, so an id that was freed can be handed
  // out again for another stream.
  if (slot == table.size()) table.push_back(nullptr);
  auto* a = new AudioAsset;
  table[slot] = a;
  a->buffer = 0;
  // Set before the info is read, and stays in place if that fails, because the readers leave the
  // info untouched on failure. The call returns QVAL_OK and an id in that case too.
  a->info.channels = 1;
  a->streamed = 1;
  a->compressed = compressed ? 1 : 0;
  a->name = path;
  a->path = path;
  Audio_ReadStreamInfo(a);
  *outId = static_cast<uint32_t>(QVAL_STREAM_BASE) + static_cast<uint32_t>(slot);
  return QVAL_OK;
}

int32_t QVAL_StreamFree(uint32_t id) {
  std::vector<AudioAsset*>& table = g_AudioTables.streams;
  // Computed in signed 64 bits so that an id below the base gives a negative index and not a huge
  // one.
  const int64_t index = static_cast<int64_t>(id) - QVAL_STREAM_BASE;
  if (index < 0 || index >= static_cast<int64_t>(table.size()) || table[static_cast<size_t>(index)] == nullptr)
    return Audio_ErrorBadIndex("Index did not map to an existing audio stream\n");
  // Voices refer to the stream by its id, so those playing it are stopped before the asset is
  // deleted.
  for (SoundNoise* v : g_AudioTables.voices)
    if (v->soundId == static_cast<int32_t>(id)) Audio_StopSoundNoise(v, false);
  delete table[static_cast<size_t>(index)];
  // The slot is emptied, not erased, because erasing would shift the streams behind it and change
  // what their ids refer to.
  table[static_cast<size_t>(index)] = nullptr;
  return QVAL_OK;
}
