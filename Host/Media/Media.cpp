/*
 * Opens a media file or network address with FFmpeg and turns its first video and first audio
 * stream into timed samples of BGRX pixels and 16-bit PCM. Create probes the source and leaves its
 * streams discarded until SetCurrentMediaType opens a decoder for one. ReadSample then serves a
 * shared queue and calls Pump when it is empty; Pump reads one packet, and Receive turns the
 * decoder's frames into queue entries. Pictures wait there undecorated by conversion, while sound
 * is resampled at once. A seek flushes the decoders and empties the queue, and samples that end by
 * the target are dropped as they are decoded.
 */
#include "Host/Media/Media.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "Host/Media/PictureScaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace host::media {

namespace {

// Atomic, so a test may switch it on one thread while another asks for a library.
std::atomic<bool> s_MissingForTests{false};

// The libraries at run time must be the ones the reader was built against.
bool SameMajor(unsigned runtime, unsigned built) { return (runtime >> 16) == built; }

// The containers a source is opened as. Raw bitstreams, playlists and
// formats that open further files are left out: a file opens only itself.
constexpr const char* kContainers = "avi,matroska,webm,mov,mp4,mpeg,mpegts,ogg,nut,flv,asf,wav,mp3";

// Decoded sound is handed out in blocks no larger than one buffer of the
// player's audio output, so a long decoded frame is not cut short there.
constexpr size_t kMaxSoundBlock = 4096;
// A decoded frame of sound larger than this many samples is damage.
constexpr int kMaxSoundFrameSamples = 1 << 20;
// Checked before the audio decoder is opened. At 8 channels a sample frame takes 16 bytes, so a
// 4096-byte block still holds 256 of them and the split in EmitSound moves forward.
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxSampleRate = 384000;
constexpr int64_t kUnits = 10000000;  // 100-nanosecond units a second
constexpr AVRational kUnitBase{1, static_cast<int>(kUnits)};
// Reads that ask to be tried again (never expected of a local file).
constexpr int kMaxRetries = 64;

// Times from a damaged file can be anything: they are kept where sums of
// two of them still fit.
constexpr int64_t kTimeLimit = int64_t{1} << 60;
int64_t Bounded(int64_t t) { return std::clamp(t, -kTimeLimit, kTimeLimit); }
// Rescales a stream time to 100-nanosecond units and makes it relative to the origin. The inner
// bound comes first so that the subtraction cannot overflow; the outer one restores the limit.
// With a base of 1/90000, ts 90000 becomes 10000000, and an origin of 5000000 leaves 5000000, half
// a second.
int64_t Units(int64_t ts, AVRational base, int64_t origin) { return Bounded(Bounded(av_rescale_q(ts, base, kUnitBase)) - origin); }

// The address schemes a name may start with; any other name is a file's.
// Nested opens (an https connection's tls and tcp, a redirect) keep to the
// same list, so an address never reaches a local file.
constexpr const char* kAddressSchemes[] = {"http", "https", "tcp", "tls"};
// FFmpeg takes the list as one comma-separated string. It has to name the same schemes as the
// array above, so change both together.
constexpr const char* kAddressProtocols = "http,https,tcp,tls";

// The name with its scheme in lower case when it starts with an address
// scheme and "://"; empty otherwise.
std::string AddressOf(const char* name) {
  const char* colon = strstr(name, "://");
  if (colon == nullptr) return {};
  std::string scheme(name, colon);
  // Plain ASCII arithmetic, so the result does not depend on the locale.
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* known : kAddressSchemes)
    if (scheme == known) return scheme + colon;
  return {};
}

// Maps FFmpeg's error to the platform's code. AVERROR_EXIT is what a call cut off by the interrupt
// callback returns, so a passed deadline reads as a timeout. Errors not listed count as a format
// that cannot be read.
Result OpenFailure(int err) {
  if (err == AVERROR(ETIMEDOUT) || err == AVERROR_EXIT) return kTimedOut;
  if (err == AVERROR(ENOENT) || err == AVERROR(ENOTDIR) || err == AVERROR_HTTP_NOT_FOUND) return kFileNotFound;
  if (err == AVERROR(EACCES) || err == AVERROR(EPERM)) return kAccessDenied;
  if (err == AVERROR(ENOMEM)) return kOutOfMemory;
  if (err == AVERROR_DECODER_NOT_FOUND) return kCodecNotFound;
  return kUnsupportedByteStream;
}

Result DecodeFailure(int err) { return err == AVERROR(ENOMEM) ? kOutOfMemory : kInvalidStreamData; }

// The log level belongs to the whole process, so it is set once, however many readers are created.
void QuietLibrariesOnce() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

// Loads nothing: the libraries are already linked, and the answer is whether their major versions
// match the headers. A null or unknown name answers false.
bool LoadLibrary(const char* name) {
  if (s_MissingForTests.load() || name == nullptr) return false;
  if (strcmp(name, "mfplat.dll") == 0) return SameMajor(avutil_version(), LIBAVUTIL_VERSION_MAJOR);
  if (strcmp(name, "mfreadwrite.dll") == 0)
    return SameMajor(avformat_version(), LIBAVFORMAT_VERSION_MAJOR) &&
           SameMajor(avcodec_version(), LIBAVCODEC_VERSION_MAJOR) &&
           SameMajor(swscale_version(), LIBSWSCALE_VERSION_MAJOR) &&
           SameMajor(swresample_version(), LIBSWRESAMPLE_VERSION_MAJOR);
  return false;
}
// Nothing was loaded, so there is nothing to release.
void UnloadLibrary(const char*) {}
void SetLibrariesMissingForTests(bool missing) { s_MissingForTests.store(missing); }

// Takes the decoded PCM type, not a stream's native one, whose subtype is kCompressed. On failure
// the output is left as it was. Stereo, 16 bits at 48000 Hz gives a block of 2 * 16 / 8 = 4 bytes
// and 192000 bytes a second.
Result WaveFormatFromMediaType(const MediaType& type, WaveFormat* out) {
  if (type.major != Major::kAudio || type.subtype != Subtype::kPCM || type.channels == 0 || type.sampleRate == 0 ||
      type.bitsPerSample == 0)
    return kInvalidMediaType;
  out->formatTag = 1;
  out->channels = static_cast<uint16_t>(type.channels);
  out->samplesPerSec = type.sampleRate;
  out->bitsPerSample = static_cast<uint16_t>(type.bitsPerSample);
  out->blockAlign = static_cast<uint16_t>(type.channels * type.bitsPerSample / 8);
  out->avgBytesPerSec = type.sampleRate * out->blockAlign;
  out->extraSize = 0;
  return kOk;
}

// One stream being decoded.
struct Decoder {
  int index = -1;
  AVCodecContext* codec = nullptr;
  bool ended = false;
  MediaType current;
  int64_t next = 0;  // where a sample without a time stamp goes
  // A stream that was never selected and one that has finished look the same here: neither takes
  // packets.
  bool Live() const { return codec != nullptr && !ended; }
};

// Owns the FFmpeg objects of one open source, along with the queue and the timing that the
// reader's calls share. The format context's interrupt callback keeps a raw pointer to it, so it
// must stay at one address; moving the unique_ptr that holds it does not move it.
struct SourceReader::State {
  AVFormatContext* fmt = nullptr;
  ReaderLimits limits;
  // Set once by Create; -1 means the source has no such stream, and Resolve passes that on as an
  // invalid one.
  int firstVideo = -1, firstAudio = -1;
  Decoder video, audio;
  PictureScaler scaler;
  SwrContext* swr = nullptr;
  // The layout, format and rate the resampler was built to take. EmitSound compares each frame
  // with them and builds a new resampler when they differ.
  AVChannelLayout swrIn{};
  int swrInFormat = -1, swrInRate = -1;
  // One packet and one frame are reused throughout, so each must be unreferenced before the next
  // is read into it.
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
  };
  using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
  // For sound the picture is null and the sample's data is filled. For video the picture is set
  // and the data stays empty until ReadSample converts it.
  struct Pending {
    int index;
    std::unique_ptr<Sample> sample;
    FramePtr picture;  // a picture not yet converted
  };
  std::deque<Pending> pending;
  Result error = kOk;  // a decode failure to report on the next read
  int64_t origin = 0;  // the presentation's start, 100-nanosecond units
  // The starting value lies before every bounded time, so nothing is dropped until the first seek.
  int64_t skipUntil = INT64_MIN;  // after a seek: samples that end before it are dropped
  // An address's calls give up at this time (microseconds of the library's
  // monotonic clock); 0 for a file, which never waits on anyone.
  int64_t deadline = 0;
  bool address = false;

  // FFmpeg calls this while it waits on input; a 1 makes it give up the blocking call.
  static int Interrupted(void* opaque) {
    const State* s = static_cast<const State*>(opaque);
    return s->deadline != 0 && av_gettime_relative() > s->deadline ? 1 : 0;
  }
  // The deadline is one moment for a whole public call, however many packets that call reads. A
  // call that may touch the network has to start with this, or it runs against the previous call's
  // deadline, which may have passed already.
  void StartCall() {
    if (address) deadline = av_gettime_relative() + limits.addressCallMicros;
  }

  // Also runs when Create gives up halfway, so members may still be null; these free functions
  // accept that.
  ~State() {
    pending.clear();
    avcodec_free_context(&video.codec);
    avcodec_free_context(&audio.codec);
    swr_free(&swr);
    av_channel_layout_uninit(&swrIn);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avformat_close_input(&fmt);
  }

  // Gives the stream's index, or -1. kAnyStream is no index and also gives -1, so ReadSample tests
  // for it beforehand.
  int Resolve(uint32_t stream) const {
    if (stream == kFirstVideoStream) return firstVideo;
    if (stream == kFirstAudioStream) return firstAudio;
    return stream < fmt->nb_streams ? static_cast<int>(stream) : -1;
  }

  // Describes a stream as stored in the source. An attached picture, such as cover art, keeps the
  // major type kOther, so Create does not take it for the first video stream.
  MediaType Native(int index) const {
    AVStream* st = fmt->streams[index];
    const AVCodecParameters* par = st->codecpar;
    MediaType t;
    t.subtype = Subtype::kCompressed;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
      t.major = Major::kVideo;
      if (par->width > 0 && par->height > 0) {
        t.hasFrameSize = true;
        t.width = static_cast<uint32_t>(par->width);
        t.height = static_cast<uint32_t>(par->height);
      }
      const AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
      if (rate.num > 0 && rate.den > 0) {
        t.hasFrameRate = true;
        t.frameRateNum = static_cast<uint32_t>(rate.num);
        t.frameRateDen = static_cast<uint32_t>(rate.den);
      }
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      t.major = Major::kAudio;
      t.channels = par->ch_layout.nb_channels > 0 ? static_cast<uint32_t>(par->ch_layout.nb_channels) : 0;
      t.sampleRate = par->sample_rate > 0 ? static_cast<uint32_t>(par->sample_rate) : 0;
      // Zero for codecs without a fixed size per sample, so compressed sound commonly reports no
      // bit depth.
      const int bits = av_get_bits_per_sample(par->codec_id);
      t.bitsPerSample = bits > 0 ? static_cast<uint32_t>(bits) : 0;
    }
    return t;
  }

  Decoder* DecoderOf(int index) {
    if (index >= 0 && index == video.index && video.codec != nullptr) return &video;
    if (index >= 0 && index == audio.index && audio.codec != nullptr) return &audio;
    return nullptr;
  }

  // Opens a decoder for the stream and installs it in d. The new context is complete before the
  // old one is freed, so a failure leaves d as it was.
  Result OpenDecoder(Decoder* d, int index) {
    const AVCodecParameters* par = fmt->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) return kCodecNotFound;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) return kOutOfMemory;
    if (avcodec_parameters_to_context(ctx, par) < 0) {
      avcodec_free_context(&ctx);
      return kInvalidMediaType;
    }
    // Tells the decoder the unit of the packets' time stamps.
    ctx->pkt_timebase = fmt->streams[index]->time_base;
    // One thread: pictures come out in the order they go in, with no
    // decoder threads of its own beside the main thread.
    ctx->thread_count = 1;
    // Computed in 64 bits and then capped, since the square can pass what an int holds: 16384
    // squared is 268435456 and fits, 65535 squared does not.
    const int64_t side = limits.maxFrameSide;
    ctx->max_pixels = side * side > INT_MAX ? INT_MAX : side * side;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
      avcodec_free_context(&ctx);
      return kCodecNotFound;
    }
    avcodec_free_context(&d->codec);
    d->codec = ctx;
    d->index = index;
    d->ended = false;
    d->next = 0;
    // Undoes the discard set by Create, so that packets of this stream start to arrive.
    fmt->streams[index]->discard = AVDISCARD_DEFAULT;
    return kOk;
  }

  // Ends the stream and keeps the first error until ReadSample has handed out the samples queued
  // before it.
  void Fail(Decoder* d, Result code) {
    d->ended = true;
    if (error == kOk) error = code;
  }

  void Push(int index, std::unique_ptr<Sample> sample, FramePtr picture = nullptr) {
    pending.push_back(Pending{index, std::move(sample), std::move(picture)});
  }

  // A decoded picture waits as the decoder's own frame; it becomes 32-bit
  // pixels only when it is read, so the pictures a decoder gives up at once
  // never all stand in that form together.
  Result EmitPicture() {
    const AVFrame* f = frame;
    const uint32_t side = limits.maxFrameSide;
    // A picture's size can change in mid-stream, and the decoder's own ceiling is on area alone.
    // With a side limit of 16384, a picture of 1 by 200000 passes that one and is refused here.
    if (f->width <= 0 || f->height <= 0 || static_cast<uint32_t>(f->width) > side ||
        static_cast<uint32_t>(f->height) > side)
      return kInvalidStreamData;
    auto sample = std::make_unique<Sample>();
    const AVRational base = fmt->streams[video.index]->time_base;
    const int64_t ts = f->best_effort_timestamp;
    sample->time = ts == AV_NOPTS_VALUE ? video.next : Units(ts, base, origin);
    if (f->pkt_duration > 0) {
      // The origin is 0 because this is a length, not a position.
      sample->duration = Units(f->pkt_duration, base, 0);
    } else if (video.current.hasFrameRate) {
      // At 25/1 frames a second this gives 10000000 * 1 / 25 = 400000 units, or 40 ms. The
      // numerator cannot be zero: SetCurrentMediaType sets hasFrameRate only for positive values.
      sample->duration = kUnits * video.current.frameRateDen / video.current.frameRateNum;
    } else {
      sample->durationKnown = false;
    }
    // Updated before the skip test, so that a picture without a time stamp is placed correctly
    // even after dropped ones.
    video.next = Bounded(sample->time + (sample->durationKnown ? sample->duration : 0));
    // A picture that ends exactly at the target is dropped. One of unknown length is judged by its
    // start.
    const bool before = sample->durationKnown ? sample->time + sample->duration <= skipUntil : sample->time < skipUntil;
    if (before) return kOk;
    // A clone holds its own reference to the pixels, so they outlive the unref that Receive does
    // on the shared frame.
    FramePtr picture(av_frame_clone(f));
    if (picture == nullptr) return kOutOfMemory;
    Push(video.index, std::move(sample), std::move(picture));
    return kOk;
  }

  // Scales and converts a picture to the chosen size in blue, green, red and
  // an unused byte.
  Result Convert(const AVFrame* f, Sample* out) {
    // The size is the output type's, not the frame's; the scaler bridges the two. Rows are packed
    // without padding, so 1920 by 1080 takes 8294400 bytes.
    const int w = static_cast<int>(video.current.width), h = static_cast<int>(video.current.height);
    out->data.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return scaler.Scale(f, w, h, out->data.data()) ? kOk : kInvalidStreamData;
  }

  // The pictures still waiting go with their stream's end.
  void DropPictures() {
    // Only video entries carry a picture, so queued sound stays and keeps its order.
    std::erase_if(pending, [](const Pending& p) { return p.picture != nullptr; });
  }

  // Resamples one decoded frame to interleaved 16-bit PCM at the chosen rate and channel count,
  // then queues it in blocks of at most kMaxSoundBlock bytes.
  Result EmitSound() {
    AVFrame* f = frame;
    const int channels = static_cast<int>(audio.current.channels);
    const int rate = static_cast<int>(audio.current.sampleRate);
    if (f->nb_samples <= 0) return kOk;
    if (f->nb_samples > kMaxSoundFrameSamples || f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0)
      return kInvalidStreamData;
    // Sound may change format, rate or layout in mid-stream. The resampler is rebuilt for the new
    // input while its output stays the same, so the reader's current type remains true.
    if (swr == nullptr || f->format != swrInFormat || f->sample_rate != swrInRate ||
        av_channel_layout_compare(&f->ch_layout, &swrIn) != 0) {
      swr_free(&swr);
      av_channel_layout_uninit(&swrIn);
      AVChannelLayout out{};
      av_channel_layout_default(&out, channels);
      const int made = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, rate, &f->ch_layout,
                                           static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&out);
      if (made < 0 || swr_init(swr) < 0) {
        swr_free(&swr);
        return kInvalidStreamData;
      }
      if (av_channel_layout_copy(&swrIn, &f->ch_layout) < 0) return kOutOfMemory;
      swrInFormat = f->format;
      swrInRate = f->sample_rate;
    }
    // An upper bound that also counts samples the resampler still holds from earlier frames;
    // swr_convert returns how many were really written.
    const int room = swr_get_out_samples(swr, f->nb_samples);
    if (room < 0 || room > 2 * kMaxSoundFrameSamples) return kInvalidStreamData;
    const size_t frameBytes = static_cast<size_t>(channels) * 2;
    std::vector<uint8_t> pcm(static_cast<size_t>(room) * frameBytes);
    uint8_t* out[1] = {pcm.data()};
    const int got = swr_convert(swr, out, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (got < 0) return kInvalidStreamData;

    const AVRational base = fmt->streams[audio.index]->time_base;
    const int64_t ts = f->best_effort_timestamp;
    const int64_t start = ts == AV_NOPTS_VALUE ? audio.next : Units(ts, base, origin);
    // Stereo has 4 bytes a sample frame, so a block holds 1024. If got is 2500, the loop makes
    // blocks of 1024, 1024 and 452.
    const size_t perBlock = kMaxSoundBlock / frameBytes;
    for (size_t done = 0; done < static_cast<size_t>(got);) {
      const size_t n = std::min(perBlock, static_cast<size_t>(got) - done);
      auto sample = std::make_unique<Sample>();
      // Counted from the frame's start and not by adding up block durations, so rounding does not
      // build up. At 48000 Hz the second stereo block starts 1024 * 10000000 / 48000 = 213333
      // units in.
      sample->time = Bounded(start + static_cast<int64_t>(done) * kUnits / rate);
      sample->duration = static_cast<int64_t>(n) * kUnits / rate;
      // Blocks are kept or dropped whole, so the first one after a seek may begin a little before
      // the target.
      if (sample->time + sample->duration > skipUntil) {
        sample->data.assign(pcm.begin() + static_cast<ptrdiff_t>(done * frameBytes),
                            pcm.begin() + static_cast<ptrdiff_t>((done + n) * frameBytes));
        Push(audio.index, std::move(sample));
      }
      done += n;
    }
    audio.next = Bounded(start + static_cast<int64_t>(got) * kUnits / rate);
    return kOk;
  }

  // Takes frames until the decoder asks for more input, which leaves it ready for the next packet.
  // One packet can yield no frame or several.
  void Receive(Decoder* d) {
    for (;;) {
      const int r = avcodec_receive_frame(d->codec, frame);
      if (r == AVERROR(EAGAIN)) return;
      if (r == AVERROR_EOF) {
        d->ended = true;
        return;
      }
      if (r < 0) {
        Fail(d, DecodeFailure(r));
        return;
      }
      const Result made = d == &video ? EmitPicture() : EmitSound();
      // Done before the result is looked at, so the frame is released on failure too.
      av_frame_unref(frame);
      if (made < 0) {
        Fail(d, made);
        return;
      }
    }
  }

  // A null packet tells the decoder that no more input comes, and it then gives up the frames it
  // held back. It takes packets again only after a flush, which SetCurrentPosition does.
  void Drain(Decoder* d) {
    if (!d->Live()) return;
    if (avcodec_send_packet(d->codec, nullptr) < 0) {
      d->ended = true;
      return;
    }
    Receive(d);
    d->ended = true;
  }

  bool AllEnded() const { return !video.Live() && !audio.Live(); }

  // Reads one packet and decodes it; at the file's end (or where it can no
  // longer be read) the decoders give up what they hold.
  void Pump() {
    int r = 0;
    // The read itself stands in the condition. If the retries run out, the last result is still
    // negative and is handled as the end below.
    for (int tries = 0; (r = av_read_frame(fmt, packet)) == AVERROR(EAGAIN) && tries < kMaxRetries; ++tries) {
    }
    if (r < 0) {
      Drain(&video);
      Drain(&audio);
      return;
    }
    // Packets can still turn up for a stream without a decoder or one that has ended; they are
    // released unread.
    Decoder* d = DecoderOf(packet->stream_index);
    if (d == nullptr || !d->Live()) {
      av_packet_unref(packet);
      return;
    }
    const int sent = avcodec_send_packet(d->codec, packet);
    av_packet_unref(packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      Fail(d, DecodeFailure(sent));
      return;
    }
    Receive(d);
  }
};

SourceReader::SourceReader(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defined here because the unique_ptr can only destroy State where the type is complete.
SourceReader::~SourceReader() = default;

// Opens the source, probes its streams and picks the first video and audio ones. The output is
// cleared first and set only at the end, so after a failure it is empty; the early returns leave
// the clean-up to State's destructor.
Result SourceReader::Create(const char* path, std::unique_ptr<SourceReader>* out, const ReaderLimits& limits) {
  out->reset();
  if (path == nullptr) return kFileNotFound;
  QuietLibrariesOnce();
  auto s = std::make_unique<State>();
  s->limits = limits;
  const std::string address = AddressOf(path);
  s->address = !address.empty();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kContainers, 0);
  std::string url;
  if (s->address) {
    av_dict_set(&options, "protocol_whitelist", kAddressProtocols, 0);
    // A server that goes silent fails the wait: connecting, and each read.
    av_dict_set_int(&options, "rw_timeout", s->limits.addressWaitMicros, 0);
    av_dict_set_int(&options, "timeout", s->limits.addressWaitMicros, 0);
    av_dict_set(&options, "tls_verify", "1", 0);
    // Allocated ahead of the open so that the interrupt callback is already in place while the
    // connection is made.
    s->fmt = avformat_alloc_context();
    if (s->fmt == nullptr) {
      av_dict_free(&options);
      return kOutOfMemory;
    }
    // One that trickles is cut off when the whole open has taken too long.
    s->fmt->interrupt_callback = AVIOInterruptCB{&State::Interrupted, s.get()};
    s->StartCall();
    url = address;
  } else {
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // A file's name: "file:" keeps a colon in it from naming a protocol.
    url = std::string("file:") + path;
  }
  // On failure FFmpeg frees the context and clears the pointer, so the destructor has nothing left
  // to close. The dictionary comes back holding the options that were not used and still has to be
  // freed.
  int r = avformat_open_input(&s->fmt, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) return OpenFailure(r);
  // The probe decodes a few pictures: it keeps to the same ceiling.
  const unsigned streams = s->fmt->nb_streams;
  // One dictionary for each stream known so far. The count is taken beforehand because probing may
  // add streams, and the loop further down reads the count afresh for that reason.
  std::vector<AVDictionary*> probe(streams, nullptr);
  const int64_t side = limits.maxFrameSide;
  for (AVDictionary*& d : probe) av_dict_set_int(&d, "max_pixels", side * side > INT_MAX ? INT_MAX : side * side, 0);
  r = avformat_find_stream_info(s->fmt, probe.empty() ? nullptr : probe.data());
  for (AVDictionary*& d : probe) av_dict_free(&d);
  if (r < 0) return OpenFailure(r);
  s->packet = av_packet_alloc();
  s->frame = av_frame_alloc();
  if (s->packet == nullptr || s->frame == nullptr) return kOutOfMemory;
  // Sample times are counted from here, so a source whose first time stamp is not zero still
  // starts near zero.
  if (s->fmt->start_time != AV_NOPTS_VALUE) s->origin = Units(s->fmt->start_time, AV_TIME_BASE_Q, 0);
  for (unsigned i = 0; i < s->fmt->nb_streams; ++i) {
    const Major major = s->Native(static_cast<int>(i)).major;
    if (major == Major::kVideo && s->firstVideo < 0) s->firstVideo = static_cast<int>(i);
    if (major == Major::kAudio && s->firstAudio < 0) s->firstAudio = static_cast<int>(i);
    // Nothing is demuxed for a stream until it has a decoder.
    s->fmt->streams[i]->discard = AVDISCARD_ALL;
  }
  // Plain new, because make_unique cannot reach the private constructor.
  out->reset(new SourceReader(std::move(s)));
  return kOk;
}

Result SourceReader::GetNativeMediaType(uint32_t stream, uint32_t typeIndex, MediaType* out) const {
  const int index = s_->Resolve(stream);
  if (index < 0) return kInvalidStreamNumber;
  if (typeIndex > 0) return kNoMoreTypes;
  *out = s_->Native(index);
  return kOk;
}

Result SourceReader::GetCurrentMediaType(uint32_t stream, MediaType* out) const {
  const int index = s_->Resolve(stream);
  if (index < 0) return kInvalidStreamNumber;
  if (index == s_->video.index && s_->video.codec != nullptr) {
    *out = s_->video.current;
  } else if (index == s_->audio.index && s_->audio.codec != nullptr) {
    *out = s_->audio.current;
  } else {
    *out = s_->Native(index);
  }
  return kOk;
}

// The request is checked before OpenDecoder runs, so a refused type leaves an earlier choice
// working.
Result SourceReader::SetCurrentMediaType(uint32_t stream, const MediaType& type) {
  State& s = *s_;
  const int index = s.Resolve(stream);
  if (index < 0) return kInvalidStreamNumber;
  const MediaType native = s.Native(index);
  if (type.major != native.major) return kInvalidMediaType;
  if (type.major == Major::kVideo) {
    // Only the first video stream is decoded.
    if (index != s.firstVideo) return kInvalidRequest;
    if (type.subtype != Subtype::kRGB32) return kInvalidMediaType;
    // A requested size wins over the stream's own, and pictures are scaled to it: asking for 640
    // by 360 of a 1920 by 1080 stream gives 640 by 360, with a stride of 2560 bytes.
    const MediaType& sized = type.hasFrameSize ? type : native;
    if (!sized.hasFrameSize || sized.width == 0 || sized.height == 0 || sized.width > s.limits.maxFrameSide ||
        sized.height > s.limits.maxFrameSide)
      return kInvalidMediaType;
    if (const Result r = s.OpenDecoder(&s.video, index); r < 0) return r;
    MediaType current;
    current.major = Major::kVideo;
    current.subtype = Subtype::kRGB32;
    current.hasFrameSize = true;
    current.width = sized.width;
    current.height = sized.height;
    // The rate does not change which pictures come out. It only supplies a duration for those that
    // carry none.
    const MediaType& rated = type.hasFrameRate ? type : native;
    if (rated.hasFrameRate && rated.frameRateNum > 0 && rated.frameRateDen > 0) {
      current.hasFrameRate = true;
      current.frameRateNum = rated.frameRateNum;
      current.frameRateDen = rated.frameRateDen;
    }
    current.hasDefaultStride = true;
    current.defaultStride = static_cast<int32_t>(sized.width * 4);
    s.video.current = current;
    s.scaler.Reset();
    return kOk;
  }
  if (type.major == Major::kAudio) {
    if (index != s.firstAudio) return kInvalidRequest;
    if (type.subtype != Subtype::kPCM) return kInvalidMediaType;
    // Rate and channel count are taken from the stream; values in the request are not looked at.
    if (native.channels == 0 || native.channels > kMaxChannels || native.sampleRate == 0 ||
        native.sampleRate > kMaxSampleRate)
      return kInvalidMediaType;
    if (const Result r = s.OpenDecoder(&s.audio, index); r < 0) return r;
    MediaType current;
    current.major = Major::kAudio;
    current.subtype = Subtype::kPCM;
    current.channels = native.channels;
    current.sampleRate = native.sampleRate;
    current.bitsPerSample = 16;
    s.audio.current = current;
    // Freed so that the next frame builds a resampler for the output type just set.
    swr_free(&s.swr);
    return kOk;
  }
  return kInvalidMediaType;
}

// An unknown or non-positive length is reported as a missing attribute, and the output is left
// untouched.
Result SourceReader::GetDuration(int64_t* duration) const {
  const int64_t d = s_->fmt->duration;
  if (d == AV_NOPTS_VALUE || d <= 0) return kAttributeNotFound;
  *duration = Units(d, AV_TIME_BASE_Q, 0);
  return kOk;
}

uint32_t SourceReader::Characteristics() const {
  const AVIOContext* pb = s_->fmt->pb;
  // Depends on the input, not the format: a local file can normally seek, while a plain network
  // stream may not.
  const bool seekable = pb != nullptr && (pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
  return kSourceCanPause | (seekable ? kSourceCanSeek : 0);
}

// The stream argument is only checked for validity. The sample comes from whichever decoded stream
// is next in the queue, and actualStream names it.
Result SourceReader::ReadSample(uint32_t stream, int32_t* actualStream, uint32_t* flags, int64_t* time,
                                std::unique_ptr<Sample>* sample) {
  State& s = *s_;
  *actualStream = -1;
  *flags = 0;
  *time = 0;
  sample->reset();
  if (stream != kAnyStream && s.Resolve(stream) < 0) return kInvalidStreamNumber;
  s.StartCall();
  for (;;) {
    // The order matters: queued samples first, then a stored error, then the end. Samples decoded
    // before a failure are thus still delivered.
    if (!s.pending.empty()) {
      State::Pending next = std::move(s.pending.front());
      s.pending.pop_front();
      if (next.picture != nullptr) {
        if (const Result r = s.Convert(next.picture.get(), next.sample.get()); r < 0) {
          // The failure is returned right here and so is not stored as well. Video ends, while
          // queued and later sound can still be read.
          s.video.ended = true;
          s.DropPictures();
          *flags = kReadError;
          return r;
        }
      }
      *actualStream = next.index;
      *time = next.sample->time;
      *sample = std::move(next.sample);
      return kOk;
    }
    if (s.error < 0) {
      const Result e = s.error;
      // Cleared so that the error is reported once; the next read goes on with the other stream or
      // reaches the end.
      s.error = kOk;
      *flags = kReadError;
      return e;
    }
    // Also true when no decoder was ever opened; the read then reports the end with stream -1.
    if (s.AllEnded()) {
      *actualStream = s.video.codec != nullptr ? s.video.index : s.audio.index;
      *flags = kReadEndOfStream;
      return kOk;
    }
    s.Pump();
  }
}

Result SourceReader::SetCurrentPosition(int64_t time) {
  State& s = *s_;
  if ((Characteristics() & kSourceCanSeek) == 0) return kInvalidRequest;
  // Keeps the sum with the origin below from overflowing.
  time = std::clamp<int64_t>(time, 0, kTimeLimit);
  // Back to the source's own clock, in microseconds: 25000000 with an origin of 5000000 becomes
  // 3000000.
  const int64_t target = av_rescale_q(time + s.origin, kUnitBase, AV_TIME_BASE_Q);
  s.StartCall();
  // The target is also the upper bound, so the seek lands at or before it. If both attempts fail,
  // the queue and decoders are left as they were.
  int r = avformat_seek_file(s.fmt, -1, INT64_MIN, target, target, 0);
  if (r < 0) r = av_seek_frame(s.fmt, -1, target, AVSEEK_FLAG_BACKWARD);
  if (r < 0) return kFail;
  for (Decoder* d : {&s.video, &s.audio}) {
    if (d->codec == nullptr) continue;
    avcodec_flush_buffers(d->codec);
    // Brings back a stream that had reached its end or failed.
    d->ended = false;
    d->next = time;
  }
  // The resampler may still hold sound from before the seek, which must not run into the new
  // position.
  swr_free(&s.swr);
  s.pending.clear();
  s.error = kOk;
  // Decoding restarts at an earlier key frame. For a target of 25000000, a picture at 24600000
  // lasting 400000 ends right there and is dropped, and the one at 25000000 is the first returned.
  s.skipUntil = time;
  return kOk;
}

}  // namespace host::media
