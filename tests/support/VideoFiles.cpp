/*
 * Makes small video files with the FFmpeg libraries: pictures of one flat colour that changes at a
 * chosen frame, and a sine tone. WriteVideo has Write open the encoders and the file, feed
 * pictures and sound in time order, drain the encoders and write the trailer, and may then patch
 * the finished file's codec tag. Each step returns false after printing its reason, and the
 * Writer's destructor releases whatever was opened by then. A failed run can leave a partial file
 * behind.
 */
#include "support/VideoFiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace test {

namespace {

// Owns the contexts, the frame and the packet, so each early return cleans up. The two streams
// belong to out and are freed with it. The one frame and one packet are reused for pictures and
// sound alike.
struct Writer {
  AVFormatContext* out = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Writer() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (out != nullptr) {
      // Freeing the format context does not close its file, so that has to happen first.
      if (out->pb != nullptr) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }
};

bool Fail(const char* what) {
  fprintf(stderr, "test video: %s\n", what);
  return false;
}

// Sends one frame (null: the end) and writes every packet it gives.
bool Encode(Writer& w, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  // A null frame starts draining; after it the encoder takes no more frames.
  if (avcodec_send_frame(codec, frame) < 0) return Fail("send frame");
  for (;;) {
    const int r = avcodec_receive_packet(codec, w.packet);
    // EAGAIN means the encoder wants another frame before it gives more, EOF that it is drained.
    // Both are normal ends of this loop.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail("receive packet");
    // The muxer may have chosen another time base for the stream when the header was written, so
    // the encoder's times must be converted.
    av_packet_rescale_ts(w.packet, codec->time_base, stream->time_base);
    w.packet->stream_index = stream->index;
    // This call takes over the packet's data and leaves the packet blank, ready for the next
    // receive.
    if (av_interleaved_write_frame(w.out, w.packet) < 0) return Fail("write packet");
  }
}

// BT.601 studio-range luma and chroma of a colour.
void ToYuv(const uint8_t rgb[3], uint8_t yuv[3]) {
  const double r = rgb[0], g = rgb[1], b = rgb[2];
  // Pure red (255, 0, 0) gives 82, 90, 240.
  yuv[0] = static_cast<uint8_t>(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
  yuv[1] = static_cast<uint8_t>(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
  yuv[2] = static_cast<uint8_t>(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
}

bool WritePicture(Writer& w, const VideoRecipe& recipe, int index) {
  AVFrame* f = w.frame;
  // Drops the last buffer and resets every field, including those set for sound. The encoder may
  // still hold its own reference to the old data.
  av_frame_unref(f);
  f->format = AV_PIX_FMT_YUV420P;
  f->width = recipe.width;
  f->height = recipe.height;
  if (av_frame_get_buffer(f, 0) < 0) return Fail("picture buffer");
  uint8_t yuv[3];
  ToYuv(index < recipe.switchFrame ? recipe.first : recipe.second, yuv);
  // Rows are filled one by one because linesize can be larger than the width.
  for (int y = 0; y < recipe.height; ++y) memset(f->data[0] + y * f->linesize[0], yuv[0], recipe.width);
  // Chroma planes have half the size, rounded up: a height of 5 needs 3 rows.
  for (int y = 0; y < (recipe.height + 1) / 2; ++y) {
    memset(f->data[1] + y * f->linesize[1], yuv[1], (recipe.width + 1) / 2);
    memset(f->data[2] + y * f->linesize[2], yuv[2], (recipe.width + 1) / 2);
  }
  // The encoder's time base is one frame, so the index is the time.
  f->pts = index;
  return Encode(w, w.video, w.videoStream, f);
}

bool WriteSound(Writer& w, const VideoRecipe& recipe, int64_t first, int count, bool damaged) {
  // A damaged packet skips the encoder: its single byte is too short for even one 16-bit sample.
  // It keeps the time and duration of the sound it replaces, so later packets stay in place.
  if (damaged) {
    av_packet_unref(w.packet);
    if (av_new_packet(w.packet, 1) < 0) return Fail("damaged packet");
    w.packet->data[0] = 0x55;
    w.packet->pts = w.packet->dts = av_rescale_q(first, w.audio->time_base, w.audioStream->time_base);
    w.packet->duration = av_rescale_q(count, w.audio->time_base, w.audioStream->time_base);
    w.packet->stream_index = w.audioStream->index;
    return av_interleaved_write_frame(w.out, w.packet) >= 0 || Fail("write damaged packet");
  }
  AVFrame* f = w.frame;
  av_frame_unref(f);
  f->format = AV_SAMPLE_FMT_S16;
  f->sample_rate = recipe.audioRate;
  av_channel_layout_default(&f->ch_layout, recipe.channels);
  f->nb_samples = count;
  if (av_frame_get_buffer(f, 0) < 0) return Fail("sound buffer");
  auto* pcm = reinterpret_cast<int16_t*>(f->data[0]);
  for (int i = 0; i < count; ++i) {
    // Time counts from the start of the file, not of the packet, which keeps the tone free of
    // jumps between packets.
    const double t = static_cast<double>(first + i) / recipe.audioRate;
    // An amplitude above 1 could exceed the 16-bit range.
    const auto s = static_cast<int16_t>(std::lround(recipe.amplitude * 32767.0 * std::sin(2 * M_PI * recipe.toneHz * t)));
    for (int c = 0; c < recipe.channels; ++c) pcm[i * recipe.channels + c] = s;
  }
  f->pts = first;
  return Encode(w, w.audio, w.audioStream, f);
}

// Stores the context in the Writer before anything else can fail, so that it is freed on every
// path. The output context must already exist, as its format decides a flag and it receives the
// new stream.
bool OpenEncoder(Writer& w, AVCodecID id, AVCodecContext** ctx, AVStream** stream, const VideoRecipe& recipe) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) return Fail("no encoder");
  *ctx = avcodec_alloc_context3(codec);
  AVCodecContext* c = *ctx;
  if (id == AV_CODEC_ID_MPEG4) {
    c->width = recipe.width;
    c->height = recipe.height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, recipe.fps};
    c->framerate = AVRational{recipe.fps, 1};
    c->gop_size = recipe.keyInterval;
    // Without B-frames, packets leave in display order.
    c->max_b_frames = 0;
    // Asks for a fixed quantiser of 2 instead of a bit rate, which keeps the flat colours close to
    // the recipe.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
  } else {
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = recipe.audioRate;
    av_channel_layout_default(&c->ch_layout, recipe.channels);
    c->time_base = AVRational{1, recipe.audioRate};
  }
  // Must be set before the encoder opens: such containers want the codec's setup data in the file
  // header, not in the packets.
  if (w.out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) return Fail("open encoder");
  *stream = avformat_new_stream(w.out, nullptr);
  if (*stream == nullptr) return Fail("new stream");
  (*stream)->time_base = c->time_base;
  // Copied after opening, when the setup data exists.
  if (avcodec_parameters_from_context((*stream)->codecpar, c) < 0) return Fail("stream parameters");
  return true;
}

bool Write(const std::string& path, const VideoRecipe& recipe) {
  av_log_set_level(AV_LOG_QUIET);
  Writer w;
  if (avformat_alloc_output_context2(&w.out, nullptr, recipe.container, path.c_str()) < 0) return Fail("output");
  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  if (recipe.video && !OpenEncoder(w, AV_CODEC_ID_MPEG4, &w.video, &w.videoStream, recipe)) return false;
  if (recipe.audio && !OpenEncoder(w, AV_CODEC_ID_PCM_S16LE, &w.audio, &w.audioStream, recipe)) return false;
  if (avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail("open file");
  if (avformat_write_header(w.out, nullptr) < 0) return Fail("header");
  // The sound lasts as long as the pictures: 50 frames at 25 per second and 48000 Hz give 96000
  // samples. The recipe's frame count matters even without pictures.
  const int64_t totalSamples = static_cast<int64_t>(recipe.frames) * recipe.audioRate / recipe.fps;
  int picture = 0, soundPacket = 0;
  int64_t sample = 0;
  // Pictures and sound in time order, so the file interleaves them.
  for (;;) {
    const bool morePictures = recipe.video && picture < recipe.frames;
    const bool moreSound = recipe.audio && sample < totalSamples;
    if (!morePictures && !moreSound) break;
    // Compares sample / audioRate with picture / fps, multiplied out to avoid rounding. At 48000
    // Hz and 25 fps, picture 1 is due at sample 1920: sample 1024 goes before it (25600 < 48000),
    // sample 2048 after it. On a tie the picture goes first.
    const bool soundFirst =
        moreSound && (!morePictures || sample * recipe.fps < static_cast<int64_t>(picture) * recipe.audioRate);
    if (soundFirst) {
      // The last packet holds just what is left.
      const int count = static_cast<int>(std::min<int64_t>(recipe.samplesPerPacket, totalSamples - sample));
      // Damaged packets are counted too; an index that is never reached damages nothing.
      if (!WriteSound(w, recipe, sample, count, soundPacket++ == recipe.damagedSoundPacket)) return false;
      sample += count;
    } else {
      if (!WritePicture(w, recipe, picture)) return false;
      ++picture;
    }
  }
  // Both encoders must be drained before the trailer, or packets they still hold would be lost.
  if (recipe.video && !Encode(w, w.video, w.videoStream, nullptr)) return false;
  if (recipe.audio && !Encode(w, w.audio, w.audioStream, nullptr)) return false;
  if (av_write_trailer(w.out) < 0) return Fail("trailer");
  return true;
}

}  // namespace

bool WriteVideo(const std::string& path, const VideoRecipe& recipe) {
  // The Writer is gone once Write returns, so the file is closed and complete before it is read
  // back.
  if (!Write(path, recipe)) return false;
  if (recipe.unknownVideoCodec) {
    // The picture stream's tag, in its stream header and its format block.
    std::vector<uint8_t> bytes = ReadBytes(path);
    int replaced = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
      if (memcmp(&bytes[i], "FMP4", 4) == 0) {
        memcpy(&bytes[i], "QQQQ", 4);
        ++replaced;
      }
    // A container or encoder that stores no such tag would leave the file playable, so this counts
    // as a failure.
    if (replaced == 0) return Fail("no codec tag to replace");
    WriteBytes(path, bytes);
  }
  return true;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Replaces any earlier content. The temporary stream closes at the end of the statement, so the
  // bytes can be read back right after.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace test
