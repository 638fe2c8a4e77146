#pragma once
// The one video player (null while no video is open) as the draw pass
// advances it: its state, volume, playback clock and the source it reads its
// samples from; and its audio output, which plays the video's sound through
// a play queue fed from buffers of the buffer table.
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

class IBuffer;

struct VideoAudio {
  int32_t queue = -1;
  int32_t voice = -1;  // the voice playing the queue
  double volume = 1.0;
  int32_t bufferIndices[kVideoAudioBuffers] = {};  // fast buffers of the buffer table
  IBuffer* buffers[kVideoAudioBuffers] = {};
  int32_t nextBuffer = 0;
  int32_t freeBuffers = kVideoAudioBuffers;
};
// The audio output of the open video, null while it has none.
extern VideoAudio* g_VideoAudio;

// Makes the audio output with its buffers when none exists.
VideoAudio* VideoAudio_Create();
// Copies a block of 16-bit PCM (its tail past a buffer cut off) into the
// next buffer and queues it, making the queue on the first block and
// playing it when its voice does not play; dropped while every buffer is
// queued.
void VideoAudio_Submit(const uint8_t* data, uint32_t size, uint32_t sampleRate, uint16_t channels);
// Stops a playing voice and frees the queue.
void VideoAudio_Stop();
double VideoAudio_GetVolume();  // 0 unless the voice plays
void VideoAudio_SetVolume(double volume);
// Stops the output, destroys its buffers and clears g_VideoAudio.
void VideoAudio_Free();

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
  // Set by a seek: the next draw reads from the new place even when the
  // picture it showed last ends past the clock.
  bool seekPending = false;
  std::unique_ptr<VideoSourceReader> reader;
};
extern VideoPlayer* g_VideoPlayer;

// 0 until the first open tries to load the media libraries, then 1 when
// they are missing (video disabled) or 2 when they loaded.
extern int32_t g_VideoLibraryState;

// Tries the media libraries once: the state becomes 1, and 2 only when
// both load; a failure is reported on the error console.
void VideoPlayer_LoadLibraries();
// Opens a file path (UTF-8). Without the media libraries the first call
// reports it and every later one returns at once; no player is made. A file
// that cannot be read, or has no picture it can decode, is reported and
// frees the player.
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

// Frees the player and its audio output (game end; tests).
void VideoPlayer_Free();
