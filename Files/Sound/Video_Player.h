#pragma once
// The one video player (null while no video is open) as the draw pass
// advances it: its state, volume, playback clock and audio output.
#include <atomic>
#include <cstdint>

constexpr int32_t kVideoPlaying = 2;
constexpr int32_t kVideoFinished = 8;
constexpr int32_t kVideoFinishedHandled = 9;

struct VideoAudioOutput {
  int32_t queueId = -1;
  int32_t soundId = -1;
  double volume = 1.0;
};

struct VideoPlayer {
  std::atomic<int32_t> state{0};
  double volume = 1.0;  // as last applied
  double wantedVolume = 1.0;  // video_set_volume
  bool firstSampleRead = false;
  int64_t clock = 0;  // 100-nanosecond units
  VideoAudioOutput* audio = nullptr;  // owned
};
extern VideoPlayer* g_VideoPlayer;

// One draw pass's share: the volume, the clock, and the end of a finished
// video (its audio let go and the "video_end" event posted once).
void VideoPlayer_Tick(VideoPlayer* player, int64_t deltaMicroseconds);
