#include "Files/Function/Function_Video.h"

#include <climits>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Video_Player.h"

namespace {

constexpr uint32_t kLowestRate = 8000, kHighestRate = 48000;
constexpr int32_t kSampleFormat16Bit = 2;

// The surface the pictures land on and the buffer they are converted in.
struct VideoDrawState {
  int32_t surface = -1;
  int32_t width = -1, height = -1;
  int32_t frameBuffer = -1;
};
VideoDrawState s_Draw;

VideoPlayer* Player() { return g_VideoPlayer; }
int32_t State(const VideoPlayer* p) { return p->state.load(std::memory_order_acquire); }
void SetState(VideoPlayer* p, int32_t state) { p->state.store(state, std::memory_order_release); }

void DropFrameBuffer() {
  if (s_Draw.frameBuffer >= 0 && Buffer_GetByIndex(s_Draw.frameBuffer) != nullptr) Buffer_FreeIndex(s_Draw.frameBuffer);
  s_Draw.frameBuffer = -1;
}

void DropSurface() {
  if (s_Draw.surface >= 0 && GR_Surface_Exists(s_Draw.surface)) {
    Graphics::Flush();
    GR_Surface_Free(s_Draw.surface, true);
  }
  s_Draw.surface = -1;
}

// A video surface without depth buffers, the setting kept as it was.
int32_t NewSurface(int32_t width, int32_t height) {
  const bool depth = g_Surfaces.depthEnabled;
  g_Surfaces.depthEnabled = false;
  const int32_t id = GR_Surface_Create(width, height, -1, kSurfaceRGBA8Unorm);
  g_Surfaces.depthEnabled = depth;
  return id;
}

void Answer(RValue* result, double status, int32_t surface) {
  MakeRealArrayResult(result, {status});
  RValue ref;
  SetRValueRef(&ref, REFID_SURFACE, surface);
  AppendArrayElement(result->pArray, &ref);
  SetRValueRef(&ref, REFID_SURFACE, -1);
  AppendArrayElement(result->pArray, &ref);
}

int32_t CreatePlayQueue(const VideoPlayer* p) {
  if (p->sampleRate < kLowestRate || p->sampleRate > kHighestRate) {
    ErrorConsole->Output("audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n");
    return -1;
  }
  const VideoAudioCalls& a = VideoPlayer_AudioCalls();
  if (!Audio_Guard("QVAL_QueueCreate") || a.queueCreate == nullptr) return -1;
  int32_t id = -1;
  if (a.queueCreate(kSampleFormat16Bit, p->sampleRate, p->channels != 1, 0, &id) != 0) return -1;
  return id;
}

// One sample of the video's sound into the next free buffer of the queue.
void FeedAudio(VideoPlayer* p, const VideoSample& sample) {
  VideoAudioOutput& out = *p->audio;
  const VideoAudioCalls& a = VideoPlayer_AudioCalls();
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
  const bool playing = out.soundId != -1 && a.soundIsPlaying != nullptr && a.soundIsPlaying(out.soundId);
  if (!playing && Audio_Guard("Audio_SoundPlay")) out.soundId = a.soundPlay(out.queueId, out.volume);
}

int32_t PositiveStride(int32_t stride) { return stride < 0 ? -stride : stride; }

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

void F_VideoOpen(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  const char* name = QVGS(args, 0);
  if (name == nullptr) name = "";
  char path[kLoadSavePathSize] = {};
  if (LoadSave_ResolveReadPath(path, name) == 0 && path[0] != '\0' && LoadSave_FileExists(path)) {
    VideoPlayer_Open(path);
    return;
  }
  ReleaseConsole->Output("Unable to find file in bundle, passing to video open as-is\n");
  VideoPlayer_Open(name);
}

void F_VideoClose(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  if (VideoPlayer* p = Player(); p != nullptr && State(p) != kVideoFinishedHandled) SetState(p, kVideoFinished);
}

void F_VideoPause(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  if (VideoPlayer* p = Player(); p != nullptr && State(p) == kVideoPlaying) SetState(p, kVideoPaused);
}

void F_VideoResume(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  if (VideoPlayer* p = Player(); p != nullptr && State(p) == kVideoPaused) SetState(p, kVideoPlaying);
}

void F_VideoEnableLoop(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  if (VideoPlayer* p = Player()) p->loop = QVGR(args, 0) > 0.5;
}

void F_VideoIsLooping(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  SetRValueReal(result, p != nullptr && p->loop ? 1.0 : 0.0);
}

void F_VideoSetVolume(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  VideoPlayer* p = Player();
  if (p == nullptr) return;
  const double v = QVGR(args, 0);
  if (v == p->volume) return;
  p->wantedVolume = v;
  if (p->audio == nullptr) return;
  p->audio->volume = v;
  const VideoAudioCalls& a = VideoPlayer_AudioCalls();
  if (p->audio->soundId != -1 && a.soundIsPlaying != nullptr && a.soundIsPlaying(p->audio->soundId) &&
      a.soundSetGain != nullptr)
    a.soundSetGain(p->audio->soundId, v, 0);
}

void F_VideoGetVolume(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  if (p == nullptr || p->audio == nullptr) {
    SetRValueReal(result, 1.0);
    return;
  }
  const VideoAudioCalls& a = VideoPlayer_AudioCalls();
  const bool playing = p->audio->soundId != -1 && a.soundIsPlaying != nullptr && a.soundIsPlaying(p->audio->soundId);
  SetRValueReal(result, playing ? p->audio->volume : 0.0);
}

void F_VideoGetDuration(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  SetRValueReal(result, p != nullptr ? static_cast<double>(p->duration / 10000) : 0.0);
}

void F_VideoGetPosition(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  SetRValueReal(result, p != nullptr ? static_cast<double>(p->position / 10000) : 0.0);
}

void F_VideoGetStatus(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  const VideoPlayer* p = Player();
  double status = 0.0;
  if (p != nullptr) {
    const int32_t s = State(p);
    status = s == kVideoOpening ? 1.0 : s == kVideoPlaying ? 2.0 : s == kVideoPaused ? 3.0 : 0.0;
  }
  SetRValueReal(result, status);
}

void F_VideoGetFormat(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetRValueReal(result, 0.0); }

void F_VideoSeekTo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, 0.0);
  VideoPlayer* p = Player();
  if (p == nullptr) return;
  const double ms = QVGR(args, 0);
  if ((p->capabilities & kVideoCanSeek) == 0 || p->reader == nullptr) {
    ErrorConsole->Output("Error seeking video (No capability)\n");
    return;
  }
  const int32_t hr = p->reader->SetPosition(static_cast<int64_t>(ms * 10000.0));
  if (hr < 0) {
    ErrorConsole->Output("Error seeking video");
    ErrorConsole->Output(" Error: %.2X.\n", static_cast<uint32_t>(hr));
  }
}

void F_VideoDraw(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, 0.0);
  VideoPlayer* p = Player();
  if (p == nullptr || State(p) == kVideoFinishedHandled) {
    Video_ReleaseDrawState();
    Answer(result, -1, -1);
    return;
  }
  if (State(p) == kVideoPaused) {
    Answer(result, 0, s_Draw.surface >= 0 && GR_Surface_Exists(s_Draw.surface) ? s_Draw.surface : -1);
    return;
  }
  if (s_Draw.surface < 0 || !GR_Surface_Exists(s_Draw.surface)) {
    s_Draw.width = s_Draw.height = 1;
    s_Draw.surface = NewSurface(1, 1);
    DropFrameBuffer();
    s_Draw.frameBuffer = Buffer_Create(4, BUFFER_FIXED, 1);
  }
  const auto fw = static_cast<int32_t>(p->frameWidth), fh = static_cast<int32_t>(p->frameHeight);
  // A picture too large for one buffer is never shown.
  const bool fits = fw > 0 && fh > 0 && int64_t{fw} * fh * 4 <= INT32_MAX;
  if (fits && (fw != s_Draw.width || fh != s_Draw.height)) {
    s_Draw.width = fw;
    s_Draw.height = fh;
    DropSurface();
    DropFrameBuffer();
    s_Draw.surface = NewSurface(fw, fh);
    s_Draw.frameBuffer = Buffer_Create(fw * fh * 4, BUFFER_FIXED, 1);
  }
  if (p->reader == nullptr) {
    Answer(result, -1, -1);
    return;
  }
  const std::unique_ptr<VideoSample> picture = ReadUntilCaughtUp(p);
  if (picture != nullptr) {
    const int64_t needed = static_cast<int64_t>(p->stride) * s_Draw.height;
    IBuffer* frame = Buffer_GetByIndex(s_Draw.frameBuffer);
    if (static_cast<int64_t>(picture->data.size()) < needed || p->stride < s_Draw.width * 4) {
      Answer(result, -1, -1);
      return;
    }
    if (frame != nullptr && frame->size >= s_Draw.width * s_Draw.height * 4) {
      ConvertPicture(*picture, p->stride, s_Draw.width, s_Draw.height, frame->data);
      frame->usedSize = frame->size;
      if (GR_Surface_Exists(s_Draw.surface)) frame->SetSurface(s_Draw.surface, 0);
    }
  }
  Answer(result, State(p) == kVideoFinishedHandled ? -1 : 0, s_Draw.surface);
}

}  // namespace

void Video_ReleaseDrawState() {
  DropSurface();
  DropFrameBuffer();
  s_Draw.width = s_Draw.height = -1;
}

int32_t Video_FrameBufferIndex() { return s_Draw.frameBuffer; }

void Video_RegisterFunctions() {
  static const FunctionEntry kFunctions[] = {
      {"video_open", F_VideoOpen, 1},
      {"video_close", F_VideoClose, 0},
      {"video_draw", F_VideoDraw, 0},
      {"video_set_volume", F_VideoSetVolume, 1},
      {"video_pause", F_VideoPause, 0},
      {"video_resume", F_VideoResume, 0},
      {"video_enable_loop", F_VideoEnableLoop, 1},
      {"video_seek_to", F_VideoSeekTo, 1},
      {"video_get_duration", F_VideoGetDuration, 0},
      {"video_get_position", F_VideoGetPosition, 0},
      {"video_get_status", F_VideoGetStatus, 0},
      {"video_get_format", F_VideoGetFormat, 0},
      {"video_is_looping", F_VideoIsLooping, 0},
      {"video_get_volume", F_VideoGetVolume, 0},
  };
  Function_AddTable(kFunctions);
}
