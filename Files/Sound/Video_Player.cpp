#include "Files/Sound/Video_Player.h"

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Media/Media.h"

VideoPlayer* g_VideoPlayer = nullptr;
int32_t g_VideoLibraryState = 0;

namespace {

constexpr int32_t kAsyncVideo = 70;
constexpr uint32_t kLowestRate = 8000, kHighestRate = 48000;
constexpr int32_t kSampleFormat16Bit = 2;

VideoAudioCalls s_AudioCalls;

int32_t State(const VideoPlayer* p) { return p->state.load(std::memory_order_seq_cst); }
void SetState(VideoPlayer* p, int32_t state) { p->state.store(state, std::memory_order_seq_cst); }
int32_t PositiveStride(int32_t stride) { return stride < 0 ? -stride : stride; }

bool VoicePlaying(const VideoAudioOutput& out) {
  const VideoAudioCalls& a = s_AudioCalls;
  return out.soundId != -1 && a.soundIsPlaying != nullptr && a.soundIsPlaying(out.soundId);
}

void ApplyGain(const VideoAudioOutput& out, double volume) {
  if (VoicePlaying(out) && s_AudioCalls.soundSetGain != nullptr) s_AudioCalls.soundSetGain(out.soundId, volume, 0);
}

int32_t CreatePlayQueue(const VideoPlayer* p) {
  if (p->sampleRate < kLowestRate || p->sampleRate > kHighestRate) {
    ErrorConsole->Output("audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
    return -1;
  }
  const VideoAudioCalls& a = s_AudioCalls;
  if (!Audio_Guard("QVAL_QueueCreate") || a.queueCreate == nullptr) return -1;
  int32_t id = -1;
  if (a.queueCreate(kSampleFormat16Bit, p->sampleRate, p->channels != 1, 0, &id) != 0) return -1;
  return id;
}

// One sample of the video's sound into the next free buffer of the queue.
void FeedAudio(VideoPlayer* p, const VideoSample& sample) {
  VideoAudioOutput& out = *p->audio;
  const VideoAudioCalls& a = s_AudioCalls;
  const auto length =
      static_cast<int32_t>(sample.data.size() < kVideoAudioBufferBytes ? sample.data.size() : kVideoAudioBufferBytes);
  if (out.queueId != -1) {
    int32_t held = 0;
    if (g_NoAudio) held = 0;
    else if (a.queueGetNumBuffers != nullptr) a.queueGetNumBuffers(out.queueId, &held);
    out.freeBuffers = kVideoAudioBuffers - held;
    if (out.freeBuffers <= 0) return;
  } else {
    out.queueId = CreatePlayQueue(p);
  }
  std::vector<uint8_t>& buffer = out.buffers[out.nextBuffer];
  buffer.assign(sample.data.begin(), sample.data.begin() + length);
  if (out.queueId != -1 && a.queueBuffer != nullptr && Audio_Guard("Audio_QueueBuffer"))
    a.queueBuffer(out.queueId, buffer.data(), 0, length);
  --out.freeBuffers;
  out.nextBuffer = (out.nextBuffer + 1) % kVideoAudioBuffers;
  if (out.queueId == -1 || a.soundPlay == nullptr) return;
  if (!VoicePlaying(out) && Audio_Guard("Audio_SoundPlay")) out.soundId = a.soundPlay(out.queueId, out.volume);
}

// Samples until the picture has caught up with the clock; the newest
// picture read, or null.
std::unique_ptr<VideoSample> ReadUntilCaughtUp(VideoPlayer* p) {
  std::unique_ptr<VideoSample> newest;
  while (State(p) != kVideoPaused && p->position <= p->clock) {
    int32_t stream = -1;
    uint32_t flags = 0;
    int64_t time = 0;
    std::unique_ptr<VideoSample> sample;
    if (p->reader->ReadSample(&stream, &flags, &time, &sample) < 0) break;
    bool last = false;
    if ((flags & kVideoReadEndOfStream) != 0) {
      if (!p->loop) {
        SetState(p, kVideoFinished);
        last = true;
      } else {
        if (p->reader->SetPosition(0) < 0) {
          const int32_t again = p->reader->SetPosition(0);
          ErrorConsole->Output("Failed to reset source reader position.");
          ErrorConsole->Output(" Error: %.2X.\n", static_cast<uint32_t>(again));
        }
        p->position = 0;
        p->clock = 0;
      }
    }
    if ((flags & kVideoReadNewStream) != 0)
      ErrorConsole->Output("New stream detected in VideoPlayer index:%d\n", stream);
    if ((flags & kVideoReadNativeTypeChanged) != 0)
      ErrorConsole->Output("Native type changed in VideoPlayer index:%d\n", stream);
    if ((flags & kVideoReadCurrentTypeChanged) != 0) {
      ErrorConsole->Output("Current type changed in VideoPlayer index:%d\n", stream);
      p->stride = PositiveStride(p->reader->CurrentStride());
    }
    if (sample != nullptr) {
      p->firstSampleRead = true;
      if (stream == p->videoStream) {
        if (p->stride == 0) p->stride = PositiveStride(p->reader->CurrentStride());
        if (sample->durationKnown) {
          p->position = time + sample->duration;
          newest = std::move(sample);
          if (p->position > p->clock) break;
        }
      } else if (stream == p->audioStream && p->audio != nullptr) {
        FeedAudio(p, *sample);
      }
    }
    if (last) break;
  }
  return newest;
}

// Blue, green, red and an unread byte per source pixel become red, green,
// blue and an opaque alpha, the rows packed without gaps.
void ConvertPicture(const VideoSample& picture, int32_t stride, int32_t width, int32_t height, uint8_t* out) {
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* in = picture.data.data() + static_cast<size_t>(row) * static_cast<size_t>(stride);
    for (int32_t x = 0; x < width; ++x, in += 4, out += 4) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;
    }
  }
}

}  // namespace

void VideoPlayer_LoadLibraries() {
  g_VideoLibraryState = 1;
  if (!host::media::LoadLibrary("mfplat.dll")) {
    ErrorConsole->Output("Unable to load mfplat.dll, disabling video playback\n");
    return;
  }
  if (!host::media::LoadLibrary("mfreadwrite.dll")) {
    host::media::UnloadLibrary("mfplat.dll");
    ErrorConsole->Output("Unable to load mfreadwrite.dll, disabling video playback\n");
    return;
  }
  g_VideoLibraryState = 2;
}

void VideoPlayer_Open(const char* path) {
  (void)path;
  if (g_VideoLibraryState == 0) VideoPlayer_LoadLibraries();
  if (g_VideoLibraryState == 1) return;
  if (g_VideoPlayer != nullptr && State(g_VideoPlayer) != kVideoFinishedHandled) {
    ErrorConsole->Output("Please close video player before attempting to play a new one\n");
    return;
  }
  // No source reader can be made on this platform, so no open gets further.
}

int32_t VideoPlayer_ReadFrame(uint8_t* destination, int32_t width, int32_t height) {
  VideoPlayer* p = g_VideoPlayer;
  if (p == nullptr || p->reader == nullptr) return 0;
  if (State(p) == kVideoPaused || p->position > p->clock) return 2;
  const std::unique_ptr<VideoSample> picture = ReadUntilCaughtUp(p);
  if (picture == nullptr) return 2;
  const int64_t needed = static_cast<int64_t>(p->stride) * height;
  if (static_cast<int64_t>(picture->data.size()) < needed || p->stride < width * 4) return 0;
  if (destination != nullptr) ConvertPicture(*picture, p->stride & ~3, width, height, destination);
  return 1;
}

void VideoPlayer_Update(VideoPlayer* player, int64_t deltaMicroseconds) {
  if (player == nullptr) return;
  if (player->volume != player->wantedVolume) {
    player->volume = player->wantedVolume;
    if (player->audio != nullptr) {
      player->audio->volume = player->wantedVolume;
      ApplyGain(*player->audio, player->wantedVolume);
    }
  }
  const int32_t state = State(player);
  if (state == kVideoPlaying && player->firstSampleRead) player->clock += deltaMicroseconds * 10;
  if (state != kVideoFinished) return;
  SetState(player, kVideoFinishedHandled);
  delete player->audio;
  player->audio = nullptr;
  player->reader.reset();
  const int32_t map = CreateDsMap(1, "type", 0.0, "video_end");
  if (map >= 0) PostAsyncEvent(map, kAsyncVideo);
}

void VideoPlayer_Seek(double milliseconds) {
  VideoPlayer* p = g_VideoPlayer;
  if (p == nullptr || (p->capabilities & kVideoCanSeek) == 0 || p->reader == nullptr) {
    ErrorConsole->Output("Error seeking video (No capability)\n");
    return;
  }
  const int32_t hr = p->reader->SetPosition(static_cast<int64_t>(milliseconds * 10000.0));
  if (hr < 0) {
    ErrorConsole->Output("Error seeking video");
    ErrorConsole->Output(" Error: %.2X.\n", static_cast<uint32_t>(hr));
  }
}

void VideoPlayer_SetVolume(double volume) {
  VideoPlayer* p = g_VideoPlayer;
  if (p == nullptr || volume == p->volume) return;
  p->wantedVolume = volume;
  if (p->audio == nullptr) return;
  p->audio->volume = volume;
  ApplyGain(*p->audio, volume);
}

double VideoPlayer_GetVolume() {
  const VideoPlayer* p = g_VideoPlayer;
  if (p == nullptr || p->audio == nullptr) return 1.0;
  return VoicePlaying(*p->audio) ? p->audio->volume : 0.0;
}

void VideoPlayer_Close() {
  if (VideoPlayer* p = g_VideoPlayer; p != nullptr && State(p) != kVideoFinishedHandled) SetState(p, kVideoFinished);
}
void VideoPlayer_Pause() {
  if (VideoPlayer* p = g_VideoPlayer; p != nullptr && State(p) == kVideoPlaying) SetState(p, kVideoPaused);
}
void VideoPlayer_Resume() {
  if (VideoPlayer* p = g_VideoPlayer; p != nullptr && State(p) == kVideoPaused) SetState(p, kVideoPlaying);
}
void VideoPlayer_SetLoop(bool loop) {
  if (g_VideoPlayer != nullptr) g_VideoPlayer->loop = loop;
}

void VideoPlayer_Free() {
  if (g_VideoPlayer == nullptr) return;
  delete g_VideoPlayer->audio;
  delete g_VideoPlayer;
  g_VideoPlayer = nullptr;
}

void VideoPlayer_SetAudioCalls(const VideoAudioCalls& calls) { s_AudioCalls = calls; }
const VideoAudioCalls& VideoPlayer_AudioCalls() { return s_AudioCalls; }
