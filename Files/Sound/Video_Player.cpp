#include "Files/Sound/Video_Player.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Media/Media.h"

VideoPlayer* g_VideoPlayer = nullptr;
VideoAudio* g_VideoAudio = nullptr;
int32_t g_VideoLibraryState = 0;

namespace {

constexpr int32_t kAsyncVideo = 70;
constexpr double kVideoAudioPriority = 100.0;

int32_t State(const VideoPlayer* p) { return p->state.load(std::memory_order_seq_cst); }
void SetState(VideoPlayer* p, int32_t state) { p->state.store(state, std::memory_order_seq_cst); }
int32_t PositiveStride(int32_t stride) { return stride < 0 ? -stride : stride; }

bool VoicePlaying(const VideoAudio& out) { return out.voice != -1 && Audio_SoundIsPlaying(out.voice); }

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
    // A read without a sample ends the frame's reading: a reader that keeps
    // giving none would otherwise hold the frame for ever.
    if (sample == nullptr) break;
    p->firstSampleRead = true;
    if (stream == p->videoStream) {
      if (p->stride == 0) p->stride = PositiveStride(p->reader->CurrentStride());
      if (sample->durationKnown) {
        p->position = time + sample->duration;
        newest = std::move(sample);
        if (p->position > p->clock) break;
      }
    } else if (stream == p->audioStream && g_VideoAudio != nullptr) {
      VideoAudio_Submit(sample->data.data(), static_cast<uint32_t>(sample->data.size()), p->sampleRate, p->channels);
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

VideoAudio* VideoAudio_Create() {
  if (g_VideoAudio != nullptr) return g_VideoAudio;
  auto* out = new VideoAudio();
  for (int32_t i = 0; i < kVideoAudioBuffers; ++i) {
    out->bufferIndices[i] = Buffer_Create(kVideoAudioBufferBytes, BUFFER_FAST, 2);
    out->buffers[i] = Buffer_GetByIndex(out->bufferIndices[i]);
  }
  g_VideoAudio = out;
  return out;
}

void VideoAudio_Submit(const uint8_t* data, uint32_t size, uint32_t sampleRate, uint16_t channels) {
  VideoAudio* out = g_VideoAudio;
  // An empty block would only be refused by the queue.
  if (out == nullptr || size == 0) return;
  if (out->queue != -1) {
    out->freeBuffers = g_NoAudio ? kVideoAudioBuffers
                                 : kVideoAudioBuffers - static_cast<int32_t>(Audio_QueueGetNumBuffers(out->queue));
    if (out->freeBuffers <= 0) return;
  }
  const uint32_t length = std::min<uint32_t>(size, kVideoAudioBufferBytes);
  if (out->queue == -1)
    out->queue = Audio_QueueCreate(BUFFER_S16, static_cast<int32_t>(sampleRate), channels == 1 ? 0 : 1, false);
  const int32_t slot = out->nextBuffer;
  if (IBuffer* buffer = out->buffers[slot]) {
    memcpy(buffer->data, data, length);
    buffer->usedSize = static_cast<int32_t>(length);
    // Without a queue there is nothing to feed: the library would refuse
    // every block and every play.
    if (out->queue != -1) Audio_QueueBuffer(out->queue, out->bufferIndices[slot], 0, static_cast<int32_t>(length));
  }
  --out->freeBuffers;
  out->nextBuffer = (slot + 1) % kVideoAudioBuffers;
  if (out->queue == -1 || VoicePlaying(*out)) return;
  SoundPlayParams params = SoundPlayParams_Defaults();
  params.soundId = out->queue;
  params.priority = kVideoAudioPriority;
  params.gain = out->volume;
  out->voice = Audio_SoundPlay(params);
}

void VideoAudio_Stop() {
  VideoAudio* out = g_VideoAudio;
  if (out == nullptr) return;
  if (VoicePlaying(*out)) Audio_SoundStop(out->voice);
  if (out->queue != -1) Audio_QueueFree(out->queue);
  out->voice = -1;
  out->queue = -1;
}

double VideoAudio_GetVolume() {
  const VideoAudio* out = g_VideoAudio;
  return out != nullptr && VoicePlaying(*out) ? out->volume : 0.0;
}

void VideoAudio_SetVolume(double volume) {
  VideoAudio* out = g_VideoAudio;
  if (out == nullptr) return;
  out->volume = volume;
  if (VoicePlaying(*out)) Audio_SoundSetGain(out->voice, static_cast<float>(volume), 0);
}

void VideoAudio_Free() {
  VideoAudio* out = g_VideoAudio;
  if (out == nullptr) return;
  VideoAudio_Stop();
  // The queue held references to the buffers; they go with the output.
  for (int32_t index : out->bufferIndices) Buffer_FreeIndex(index);
  delete out;
  g_VideoAudio = nullptr;
}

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
    VideoAudio_SetVolume(player->wantedVolume);
  }
  const int32_t state = State(player);
  if (state == kVideoPlaying && player->firstSampleRead) player->clock += deltaMicroseconds * 10;
  if (state != kVideoFinished) return;
  SetState(player, kVideoFinishedHandled);
  VideoAudio_Free();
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
  VideoAudio_SetVolume(volume);
}

double VideoPlayer_GetVolume() {
  if (g_VideoPlayer == nullptr || g_VideoAudio == nullptr) return 1.0;
  return VideoAudio_GetVolume();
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
  VideoAudio_Free();
  delete g_VideoPlayer;
  g_VideoPlayer = nullptr;
}
