#pragma once
// The one video player (null while no video is open) as the draw pass
// advances it: its state, volume, playback clock, the source it reads its
// samples from and its audio output.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t kVideoOpening = 1;
constexpr int32_t kVideoPlaying = 2;
constexpr int32_t kVideoPaused = 5;
constexpr int32_t kVideoFinished = 8;
constexpr int32_t kVideoFinishedHandled = 9;

// The source's capability bit that allows seeking.
constexpr uint32_t kVideoCanSeek = 0x2;

// Flags of a sample read.
constexpr uint32_t kVideoReadEndOfStream = 0x2;
constexpr uint32_t kVideoReadNewStream = 0x4;
constexpr uint32_t kVideoReadNativeTypeChanged = 0x10;
constexpr uint32_t kVideoReadCurrentTypeChanged = 0x20;

struct VideoSample {
  int64_t duration = 0;  // 100-nanosecond units
  bool durationKnown = true;
  std::vector<uint8_t> data;  // a picture's rows, or 16-bit PCM
};

// Where the decoded samples come from. Results are system result codes:
// 0 (or positive) success, negative failure.
class VideoSourceReader {
 public:
  virtual ~VideoSourceReader() = default;
  // The next sample of any stream; sample stays empty when the read gives
  // none (at the end of a stream).
  virtual int32_t ReadSample(int32_t* stream, uint32_t* flags, int64_t* time, std::unique_ptr<VideoSample>* sample) = 0;
  // Moves the read position (100-nanosecond units).
  virtual int32_t SetPosition(int64_t position) = 0;
  // The default stride of the first video stream's current type.
  virtual int32_t CurrentStride() = 0;
};

constexpr int32_t kVideoAudioBuffers = 16;
constexpr int32_t kVideoAudioBufferBytes = 4096;

struct VideoAudioOutput {
  int32_t queueId = -1;
  int32_t soundId = -1;
  double volume = 1.0;
  std::vector<uint8_t> buffers[kVideoAudioBuffers];
  int32_t nextBuffer = 0;
  int32_t freeBuffers = kVideoAudioBuffers;
};

struct VideoPlayer {
  std::atomic<int32_t> state{0};
  double volume = 1.0;  // as last applied
  double wantedVolume = 1.0;  // video_set_volume
  bool firstSampleRead = false;  // the clock runs once a sample arrived
  int64_t clock = 0;  // 100-nanosecond units
  int64_t duration = 0;
  int64_t position = 0;  // end time of the newest picture read
  bool loop = false;
  uint32_t frameWidth = 0, frameHeight = 0;
  int32_t stride = 0;  // bytes per picture row, kept positive
  uint32_t capabilities = 0;
  int32_t audioStream = -1, videoStream = -1;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  std::unique_ptr<VideoSourceReader> reader;
  VideoAudioOutput* audio = nullptr;  // owned
};
extern VideoPlayer* g_VideoPlayer;

// 0 until the first open tries to load the media libraries, then 1 when
// they are missing (video disabled) or 2 when they loaded.
extern int32_t g_VideoLibraryState;

// Tries the media libraries once: the state becomes 1, and 2 only when
// both load; a failure is reported on the error console.
void VideoPlayer_LoadLibraries();
// Opens a file path or an address. Without the media libraries the first
// call reports it and every later one returns at once; no player is made.
void VideoPlayer_Open(const char* path);

// Reads samples until the newest picture is due and converts it into
// width x height RGBA rows at destination (skipped when null): 1 a new
// picture, 2 nothing new, 0 no reader or a picture too small for its rows.
int32_t VideoPlayer_ReadFrame(uint8_t* destination, int32_t width, int32_t height);

// One draw pass's share: the volume, the clock, and the end of a finished
// video (its audio let go and the "video_end" event posted once).
void VideoPlayer_Update(VideoPlayer* player, int64_t deltaMicroseconds);

// The builtins' requests; each does nothing without a player.
void VideoPlayer_Seek(double milliseconds);
void VideoPlayer_SetVolume(double volume);
double VideoPlayer_GetVolume();  // 1 without a player or audio output
void VideoPlayer_Close();
void VideoPlayer_Pause();
void VideoPlayer_Resume();
void VideoPlayer_SetLoop(bool loop);

// Frees the player (game end; tests).
void VideoPlayer_Free();

// The audio calls the video makes, bound to the audio library's wrappers
// where it runs; null entries are skipped (no queue is made).
struct VideoAudioCalls {
  int32_t (*queueCreate)(int32_t format, uint32_t sampleRate, bool stereo, int32_t flags, int32_t* outId) = nullptr;
  int32_t (*queueGetNumBuffers)(int32_t queue, int32_t* count) = nullptr;
  void (*queueBuffer)(int32_t queue, const uint8_t* data, int32_t offset, int32_t length) = nullptr;
  int32_t (*soundPlay)(int32_t queue, double gain) = nullptr;
  bool (*soundIsPlaying)(int32_t sound) = nullptr;
  void (*soundSetGain)(int32_t sound, double gain, int32_t milliseconds) = nullptr;
};
void VideoPlayer_SetAudioCalls(const VideoAudioCalls& calls);
const VideoAudioCalls& VideoPlayer_AudioCalls();
