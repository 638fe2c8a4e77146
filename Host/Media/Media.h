#pragma once
// The platform's media libraries, loaded by name on demand, and the source
// reader they offer: a file opened for decoding, its streams and their media
// types, decoded output in the types asked for (32-bit BGRX pictures, 16-bit
// PCM), samples with their stream, flags and times, seeking. Here the two
// library names stand for the linked FFmpeg libraries, and the reader is
// built over libavformat, libavcodec, libswscale and libswresample.
#include <cstdint>
#include <memory>
#include <vector>

namespace host::media {

bool LoadLibrary(const char* name);
void UnloadLibrary(const char* name);
// Test seam: while set, every load answers false as on a machine without them.
void SetLibrariesMissingForTests(bool missing);

// System result codes: negative is a failure; messages print them.
using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kFail = static_cast<Result>(0x80004005);
constexpr Result kOutOfMemory = static_cast<Result>(0x8007000E);
constexpr Result kFileNotFound = static_cast<Result>(0x80070002);
constexpr Result kAccessDenied = static_cast<Result>(0x80070005);
constexpr Result kInvalidRequest = static_cast<Result>(0xC00D36B2);
constexpr Result kInvalidStreamNumber = static_cast<Result>(0xC00D36B3);
constexpr Result kInvalidMediaType = static_cast<Result>(0xC00D36B4);
constexpr Result kNoMoreTypes = static_cast<Result>(0xC00D36B9);
constexpr Result kUnsupportedByteStream = static_cast<Result>(0xC00D36C4);
constexpr Result kInvalidStreamData = static_cast<Result>(0xC00D36CB);
constexpr Result kAttributeNotFound = static_cast<Result>(0xC00D36E6);
constexpr Result kCodecNotFound = static_cast<Result>(0xC00D5212);
constexpr Result kTimedOut = static_cast<Result>(0x800705B4);

// Stream selectors beside plain stream indices.
constexpr uint32_t kFirstVideoStream = 0xFFFFFFFC;
constexpr uint32_t kFirstAudioStream = 0xFFFFFFFD;
constexpr uint32_t kAnyStream = 0xFFFFFFFE;

// Flags of a sample read.
constexpr uint32_t kReadError = 0x1;
constexpr uint32_t kReadEndOfStream = 0x2;

// Source characteristics.
constexpr uint32_t kSourceCanSeek = 0x2;
constexpr uint32_t kSourceCanPause = 0x4;

enum class Major : uint8_t { kOther, kVideo, kAudio };
enum class Subtype : uint8_t { kNone, kCompressed, kRGB32, kPCM };

// A media type as a set of attributes, each present or not.
struct MediaType {
  Major major = Major::kOther;
  Subtype subtype = Subtype::kNone;
  bool hasFrameSize = false;
  uint32_t width = 0, height = 0;
  bool hasFrameRate = false;
  uint32_t frameRateNum = 0, frameRateDen = 0;
  bool hasDefaultStride = false;
  int32_t defaultStride = 0;
  // Audio.
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t bitsPerSample = 0;
};

// The decoded audio format of a PCM type, laid out as the player keeps it.
struct WaveFormat {
  uint16_t formatTag = 0;  // 1: integer PCM
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t extraSize = 0;
};
Result WaveFormatFromMediaType(const MediaType& type, WaveFormat* out);

struct Sample {
  int64_t time = 0;  // 100-nanosecond units from the presentation's start
  int64_t duration = 0;
  bool durationKnown = true;
  std::vector<uint8_t> data;  // BGRX rows, or interleaved 16-bit PCM
};

// Ceilings a reader keeps to, whatever the file claims.
struct ReaderLimits {
  uint32_t maxFrameSide = 16384;
  // For an address: the longest wait for a connection or for more data,
  // and the longest that an open, one read or one seek may take in all.
  // The reader runs on the game's frame, which stands still meanwhile.
  int64_t addressWaitMicros = 5'000'000;
  int64_t addressCallMicros = 10'000'000;
};

class SourceReader {
 public:
  // Opens a UTF-8 name for reading: a local file's path, or an address
  // when the name starts with http://, https://, tcp:// or tls:// (the
  // scheme in any case).
  static Result Create(const char* path, std::unique_ptr<SourceReader>* out, const ReaderLimits& limits = {});
  ~SourceReader();
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  // Type index 0 of each stream is its one native type; kNoMoreTypes past
  // it, kInvalidStreamNumber past the last stream.
  Result GetNativeMediaType(uint32_t stream, uint32_t typeIndex, MediaType* out) const;
  // The native type until an output type is set, then the decoded type.
  Result GetCurrentMediaType(uint32_t stream, MediaType* out) const;
  // Opens the stream's decoder for RGB32 (at the type's frame size) or PCM
  // (at the stream's rate and channel count); only those two are offered.
  Result SetCurrentMediaType(uint32_t stream, const MediaType& type);

  Result GetDuration(int64_t* duration) const;  // 100-nanosecond units
  uint32_t Characteristics() const;

  // The next decoded sample of the decoded streams in presentation order
  // within each stream. At the end of every stream the flags carry
  // kReadEndOfStream and no sample comes. A decode error fails the read
  // once and ends that stream.
  Result ReadSample(uint32_t stream, int32_t* actualStream, uint32_t* flags, int64_t* time,
                    std::unique_ptr<Sample>* sample);
  // Moves to the key frame at or before the time (100-nanosecond units) and
  // decodes forward, so the first samples read are those that reach it.
  Result SetCurrentPosition(int64_t time);

  struct State;

 private:
  explicit SourceReader(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace host::media
