/*
 * Plays one video at a time, its pictures and sound read as samples from a single media reader.
 * After VideoPlayer_Open the host has to keep calling VideoPlayer_Update, which moves the clock,
 * and VideoPlayer_ReadFrame, which reads until the picture has caught up with that clock and
 * passes sound on to a queue fed from held buffers. Times inside the player are in units of 100
 * nanoseconds. Closing or reaching the end only marks the state as finished; the next update
 * releases sound and reader and posts the end event. After that the same player object can be
 * opened again.
 */
#include "Files/Sound/Video_Player.h"

#include <algorithm>
#include <climits>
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

constexpr double kVideoAudioPriority = 100.0;

int32_t State(const VideoPlayer* p) { return p->state.load(std::memory_order_seq_cst); }
void SetState(VideoPlayer* p, int32_t state) { p->state.store(state, std::memory_order_seq_cst); }
int32_t PositiveStride(int32_t stride) { return stride < 0 ? -stride : stride; }

namespace media = host::media;

void ReportFailure(const char* message, int32_t hr) {
  ErrorConsole->Output("%s", message);
  ErrorConsole->Output(" Error: %.2X.\n", static_cast<uint32_t>(hr));
}

// The type's stride, or one worked out from its subtype and width (and kept
// in the type).
int32_t GetDefaultStride(media::MediaType* type, int32_t* stride) {
  if (!type->hasDefaultStride) {
    if (type->subtype != media::Subtype::kRGB32 || !type->hasFrameSize) return media::kAttributeNotFound;
    type->hasDefaultStride = true;
    type->defaultStride = static_cast<int32_t>(type->width * 4);
  }
  *stride = type->defaultStride;
  return media::kOk;
}

enum class MediaAttribute { kFrameSize, kFrameRate };

int32_t CopyAttribute(const media::MediaType& from, media::MediaType* to, MediaAttribute key) {
  switch (key) {
    case MediaAttribute::kFrameSize:
      if (!from.hasFrameSize) return media::kAttributeNotFound;
      to->hasFrameSize = true;
      to->width = from.width;
      to->height = from.height;
      return media::kOk;
    case MediaAttribute::kFrameRate:
      if (!from.hasFrameRate) return media::kAttributeNotFound;
      to->hasFrameRate = true;
      to->frameRateNum = from.frameRateNum;
      to->frameRateDen = from.frameRateDen;
      return media::kOk;
  }
  return media::kAttributeNotFound;
}

// The media host's source reader as the player reads it.
class MediaSourceReader final : public VideoSourceReader {
 public:
  explicit MediaSourceReader(std::unique_ptr<media::SourceReader> reader) : reader_(std::move(reader)) {}
  int32_t ReadSample(int32_t* stream, uint32_t* flags, int64_t* time, std::unique_ptr<VideoSample>* sample) override {
    std::unique_ptr<media::Sample> got;
    const int32_t hr = reader_->ReadSample(media::kAnyStream, stream, flags, time, &got);
    // A read can succeed without a sample. *sample then stays as the caller passed it, so the
    // caller must start it at null.
    if (got != nullptr) {
      auto out = std::make_unique<VideoSample>();
      out->duration = got->duration;
      out->durationKnown = got->durationKnown;
      out->data = std::move(got->data);
      *sample = std::move(out);
    }
    return hr;
  }
  int32_t SetPosition(int64_t position) override { return reader_->SetCurrentPosition(position); }
  int32_t CurrentStride() override {
    media::MediaType type;
    int32_t stride = 0;
    if (reader_->GetCurrentMediaType(media::kFirstVideoStream, &type) >= 0) GetDefaultStride(&type, &stride);
    return stride;
  }
  media::SourceReader& source() { return *reader_; }

 private:
  std::unique_ptr<media::SourceReader> reader_;
};

int32_t CreateSourceReader(const char* path, std::unique_ptr<media::SourceReader>* reader) {
  const int32_t hr = media::SourceReader::Create(path, reader);
  if (hr < 0) ReportFailure("Failed to create media source resolver for file.", hr);
  return hr;
}

// The open's work from the reader on; false when a step failed (reported).
bool OpenSource(VideoPlayer* p, const char* path) {
  std::unique_ptr<media::SourceReader> made;
  int32_t hr = CreateSourceReader(path, &made);
  if (hr < 0) {
    ReportFailure("Failed to get file video source.", hr);
    return false;
  }
  // The reference is taken before the move and stays valid after it, because moving the pointer
  // hands over the object without relocating it.
  media::SourceReader& reader = *made;
  p->reader = std::make_unique<MediaSourceReader>(std::move(made));

  media::MediaType native;
  if ((hr = reader.GetCurrentMediaType(media::kFirstVideoStream, &native)) < 0) {
    ReportFailure("Error retrieving current media type from first video stream.", hr);
    return false;
  }
  if (!native.hasFrameSize) {
    ReportFailure("Unable to retrieve frame size from video", media::kAttributeNotFound);
    return false;
  }
  p->frameWidth = native.width;
  p->frameHeight = native.height;

  media::MediaType output;
  output.major = media::Major::kVideo;
  output.subtype = media::Subtype::kRGB32;
  if ((hr = CopyAttribute(native, &output, MediaAttribute::kFrameSize)) < 0) {
    ReportFailure("Failed to copy video frame size attribute to media type.", hr);
    return false;
  }
  if ((hr = CopyAttribute(native, &output, MediaAttribute::kFrameRate)) < 0) {
    ReportFailure("Failed to copy video frame rate attribute to media type.", hr);
    return false;
  }
  if ((hr = reader.SetCurrentMediaType(media::kFirstVideoStream, output)) < 0) {
    ReportFailure("Failed to set output media type on source reader.", hr);
    return false;
  }

  media::MediaType audio;
  // Sound is optional: without an audio stream the open goes on, but a stream that refuses PCM
  // makes it fail.
  if (reader.GetCurrentMediaType(media::kFirstAudioStream, &audio) >= 0) {
    media::MediaType pcm;
    pcm.major = media::Major::kAudio;
    pcm.subtype = media::Subtype::kPCM;
    if ((hr = reader.SetCurrentMediaType(media::kFirstAudioStream, pcm)) < 0) {
      ReportFailure("Failed to set output media type on source reader.", hr);
      return false;
    }
    media::MediaType decoded;
    media::WaveFormat format;
    // The type is read back because the PCM request named no channels or rate, and
    // VideoAudio_Submit needs both. A failure here is reported but does not fail the open.
    if ((hr = reader.GetCurrentMediaType(media::kFirstAudioStream, &decoded)) < 0) {
      ReportFailure("Failed to get audio media type", hr);
    } else if (media::WaveFormatFromMediaType(decoded, &format) >= 0) {
      p->channels = format.channels;
      p->sampleRate = format.samplesPerSec;
    }
  }
  return true;
}

// Each stream's types: the last stream of each kind is the one the player
// reads, and the first sound type makes the audio output.
bool EnumerateStreams(VideoPlayer* p, media::SourceReader& reader) {
  for (uint32_t stream = 0;; ++stream) {
    for (uint32_t index = 0;; ++index) {
      media::MediaType type;
      const int32_t hr = reader.GetNativeMediaType(stream, index, &type);
      // This code and the next mark normal ends, no more types in this stream and no more streams,
      // so they are tested before the general failure.
      if (hr == media::kNoMoreTypes) break;
      if (hr == media::kInvalidStreamNumber) return true;
      if (hr < 0) return false;
      if (type.major == media::Major::kAudio) {
        p->audioStream = static_cast<int32_t>(stream);
        VideoAudio_Create();
      } else if (type.major == media::Major::kVideo) {
        p->videoStream = static_cast<int32_t>(stream);
      }
    }
  }
}

bool VoicePlaying(const VideoAudio& out) { return out.voice != -1 && Audio_SoundIsPlaying(out.voice); }

// Samples until the picture has caught up with the clock; the newest
// picture read, or null.
std::unique_ptr<VideoSample> ReadUntilCaughtUp(VideoPlayer* p) {
  std::unique_ptr<VideoSample> newest;
  // position is the end time of the newest picture, so reading goes on while that picture is
  // already over. With pictures of 333,333 units and the clock at 400,000, the first ends at
  // 333,333 and is replaced by the second, which ends at 666,666 and stops the loop. A pending
  // seek reads on even if the old position lies ahead of the clock.
  while (State(p) != kVideoPaused && (p->seekPending || p->position <= p->clock)) {
    int32_t stream = -1;
    uint32_t flags = 0;
    int64_t time = 0;
    std::unique_ptr<VideoSample> sample;
    if (p->reader->ReadSample(&stream, &flags, &time, &sample) < 0) break;
    bool last = false;
    if ((flags & kVideoReadEndOfStream) != 0) {
      p->seekPending = false;
      if (!p->loop) {
        SetState(p, kVideoFinished);
        // A sample delivered together with the end flag is still used; last ends the loop after
        // it.
        last = true;
      } else {
        if (p->reader->SetPosition(0) < 0) {
          const int32_t again = p->reader->SetPosition(0);
          ErrorConsole->Output("Failed to reset source reader position.");
          ErrorConsole->Output(" Error: %.2X.\n", static_cast<uint32_t>(again));
        }
        // Clock and position restart together, so the position does not lie ahead of the clock and
        // reading can go on from the beginning.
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
    // The clock stands still until this is set, which keeps the time spent on loading from
    // counting as played time.
    p->firstSampleRead = true;
    if (stream == p->videoStream) {
      if (p->stride == 0) p->stride = PositiveStride(p->reader->CurrentStride());
      // The position is worked out from the duration, so a picture without one is passed over and
      // the loop reads on.
      if (sample->durationKnown) {
        p->seekPending = false;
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
    // The script sees the blocks in its table; the player's own hold keeps
    // them from being deleted or resized under it for its whole life.
    out->buffers[i] = Buffer_CreateHeld(kVideoAudioBufferBytes, BUFFER_FAST, 2, &out->bufferIndices[i]);
  }
  g_VideoAudio = out;
  return out;
}

void VideoAudio_Submit(const uint8_t* data, uint32_t size, uint32_t sampleRate, uint16_t channels) {
  VideoAudio* out = g_VideoAudio;
  // An empty block would only be refused by the queue.
  if (out == nullptr || size == 0) return;
  if (out->queue != -1) {
    // Blocks still held by the queue must not be overwritten. When all of them are queued the
    // count is 0 and the sample is dropped.
    out->freeBuffers = g_NoAudio ? kVideoAudioBuffers
                                 : kVideoAudioBuffers - static_cast<int32_t>(Audio_QueueGetNumBuffers(out->queue));
    if (out->freeBuffers <= 0) return;
  }
  const uint32_t length = std::min<uint32_t>(size, kVideoAudioBufferBytes);
  // The queue is made with the first block, since the sample rate and channels come with it.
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
  // The slots form a ring: after kVideoAudioBuffers - 1 comes 0 again, so the block filled next is
  // the one filled longest ago.
  out->nextBuffer = (slot + 1) % kVideoAudioBuffers;
  // A voice that is still playing goes on with the queue; one that has ended is replaced by a new
  // play, which needs the block queued first.
  if (out->queue == -1 || VoicePlaying(*out)) return;
  SoundPlayParams params = SoundPlayParams_Defaults();
  params.soundId = out->queue;
  params.priority = kVideoAudioPriority;
  // Carries over a volume that was set while nothing was playing.
  params.gain = out->volume;
  out->voice = Audio_SoundPlay(params);
}

// The voice is stopped before its queue is freed. Setting both to -1 makes the next
// VideoAudio_Submit build a new queue and start a new voice.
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
  // The queue let go of its blocks when it was freed; the player's hold goes
  // last (a game change may have emptied the table since).
  for (int32_t i = 0; i < kVideoAudioBuffers; ++i) Buffer_FreeHeld(out->bufferIndices[i], out->buffers[i]);
  delete out;
  g_VideoAudio = nullptr;
}

void VideoPlayer_LoadLibraries() {
  // The states are 0 for untried, 1 for failed and 2 for loaded. Failure is assumed first, so both
  // early returns leave 1 behind and VideoPlayer_Open does not try again.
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
  if (g_VideoLibraryState == 0) VideoPlayer_LoadLibraries();
  if (g_VideoLibraryState == 1) return;
  // A closed player still counts as busy until VideoPlayer_Update has handled the end, since its
  // sound and reader are kept until then.
  if (g_VideoPlayer != nullptr && State(g_VideoPlayer) != kVideoFinishedHandled) {
    ErrorConsole->Output("Please close video player before attempting to play a new one\n");
    return;
  }
  // A closed player is used again as it stands; what the open reads overwrites it.
  if (g_VideoPlayer == nullptr) g_VideoPlayer = new VideoPlayer();
  VideoPlayer* p = g_VideoPlayer;
  // -1.0 differs from the wanted 1.0, so the first VideoPlayer_Update pushes the volume to the
  // sound output.
  p->volume = -1.0;
  p->wantedVolume = 1.0;
  bool opened = OpenSource(p, path);
  if (opened) {
    SetState(p, kVideoOpening);
    auto& reader = static_cast<MediaSourceReader&>(*p->reader).source();
    int64_t duration = 0;
    if (reader.GetDuration(&duration) >= 0) p->duration = duration;
    p->capabilities = reader.Characteristics();
    p->stride = 0;
    p->audioStream = p->videoStream = -1;
    opened = EnumerateStreams(p, reader);
    const int32_t map = CreateDsMap(1, "type", 0.0, "video_start");
    if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_VIDEO);
    p->firstSampleRead = false;
    p->position = 0;
    p->clock = 0;
    p->seekPending = false;
    SetState(p, kVideoPlaying);
  }
  if (!opened) {
    ErrorConsole->Output("Video player being freed\n");
    VideoPlayer_Free();
  }
}

// Returns 1 for a new picture, 2 to keep the one already shown, and 0 when there is no reader or
// the picture is too small for the requested size. destination needs width * height * 4 bytes;
// null skips the copy, but the picture still counts as read.
int32_t VideoPlayer_ReadFrame(uint8_t* destination, int32_t width, int32_t height) {
  VideoPlayer* p = g_VideoPlayer;
  if (p == nullptr || p->reader == nullptr) return 0;
  if (State(p) == kVideoPaused || (p->position > p->clock && !p->seekPending)) return 2;
  const std::unique_ptr<VideoSample> picture = ReadUntilCaughtUp(p);
  if (picture == nullptr) return 2;
  const int64_t needed = static_cast<int64_t>(p->stride) * height;
  if (static_cast<int64_t>(picture->data.size()) < needed || p->stride < width * 4) return 0;
  // Clearing the low two bits cannot bring the stride below width * 4, itself a multiple of 4: a
  // stride of 2562 with a width of 640 reads rows 2560 bytes apart.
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
  // Microseconds times 10 gives the reader's units: a tick of 16,667 adds 166,670.
  if (state == kVideoPlaying && player->firstSampleRead) player->clock += deltaMicroseconds * 10;
  if (state != kVideoFinished) return;
  // Leaving the finished state here makes the release and the end event happen once per video. The
  // player object itself stays for the next open.
  SetState(player, kVideoFinishedHandled);
  VideoAudio_Free();
  player->reader.reset();
  const int32_t map = CreateDsMap(1, "type", 0.0, "video_end");
  if (map >= 0) PostAsyncEvent(map, ASYNC_EVENT_VIDEO);
}

void VideoPlayer_Seek(double milliseconds) {
  VideoPlayer* p = g_VideoPlayer;
  if (p == nullptr) return;  // no video: nothing to seek in
  if ((p->capabilities & kVideoCanSeek) == 0 || p->reader == nullptr) {
    ErrorConsole->Output("Error seeking video (No capability)\n");
    return;
  }
  // A time no integer holds (or none at all) goes to the nearest end.
  const double units = milliseconds * 10000.0;
  // 1,500 ms is 15,000,000 units. A negative time or NaN fails the test against 0.0 and goes to 0;
  // the cut at 9.2e18 lies just under INT64_MAX, so the cast cannot overflow.
  const int64_t target = !(units > 0.0) ? 0 : units >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(units);
  const int32_t hr = p->reader->SetPosition(target);
  if (hr < 0) {
    ErrorConsole->Output("Error seeking video");
    ErrorConsole->Output(" Error: %.2X.\n", static_cast<uint32_t>(hr));
    return;
  }
  // The clock moves to the samples' new time base; the position follows
  // with the first picture read there.
  p->clock = target;
  p->seekPending = true;
}

void VideoPlayer_SetVolume(double volume) {
  VideoPlayer* p = g_VideoPlayer;
  if (p == nullptr || volume == p->volume) return;
  // The volume is applied at once here; VideoPlayer_Update then sees the difference, applies it
  // once more and records it in volume.
  p->wantedVolume = volume;
  VideoAudio_SetVolume(volume);
}

double VideoPlayer_GetVolume() {
  // The answer is 1.0 without a video or a sound output, but 0.0 when the output exists and its
  // voice is not playing.
  if (g_VideoPlayer == nullptr || g_VideoAudio == nullptr) return 1.0;
  return VideoAudio_GetVolume();
}

// A video whose end was already handled is left alone, so a second close brings no second end
// event.
void VideoPlayer_Close() {
  if (VideoPlayer* p = g_VideoPlayer; p != nullptr && State(p) != kVideoFinishedHandled) SetState(p, kVideoFinished);
}
// While paused the clock stands still and VideoPlayer_ReadFrame gives 2 without reading.
void VideoPlayer_Pause() {
  if (VideoPlayer* p = g_VideoPlayer; p != nullptr && State(p) == kVideoPlaying) SetState(p, kVideoPaused);
}
void VideoPlayer_Resume() {
  if (VideoPlayer* p = g_VideoPlayer; p != nullptr && State(p) == kVideoPaused) SetState(p, kVideoPlaying);
}
void VideoPlayer_SetLoop(bool loop) {
  if (g_VideoPlayer != nullptr) g_VideoPlayer->loop = loop;
}

// Releases everything at once and posts no end event; deleting the player destroys its reader as
// well. Without a player or sound output it has no effect.
void VideoPlayer_Free() {
  VideoAudio_Free();
  delete g_VideoPlayer;
  g_VideoPlayer = nullptr;
}
