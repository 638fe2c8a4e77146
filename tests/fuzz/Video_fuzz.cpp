// The media host's source reader over a damaged video file: whatever the
// file claims, the open either refuses it or gives a reader whose pictures
// are the chosen frame size in 32-bit pixels, whose sound comes in whole
// 16-bit frames of at most one output buffer, whose reads end (with the end
// flag staying once reached) and whose seeks keep to the same rules. The
// first byte picks the file's extension, the rest is the file.
#include <cstdio>
#include <memory>
#include <string>

#include "FuzzTarget.h"
#include "Host/Media/Media.h"

namespace {

namespace media = host::media;

constexpr const char* kExtensions[] = {"avi", "mkv", "mp4", "nut", "ogg", "mpg", "wav", "flv"};
// Enough reads for the whole of any seed; each read is bounded by the file.
constexpr int kMaxReads = 3000;

struct Chosen {
  uint32_t width = 0, height = 0;
  uint32_t channels = 0;
};

// Reads until the end or the read budget; false when the end was not reached.
bool ReadAll(media::SourceReader& r, const Chosen& c, int budget) {
  for (int i = 0; i < budget; ++i) {
    int32_t stream = -1;
    uint32_t flags = 0;
    int64_t time = 0;
    std::unique_ptr<media::Sample> s;
    const media::Result hr = r.ReadSample(media::kAnyStream, &stream, &flags, &time, &s);
    if (hr < 0) {
      FUZZ_CHECK(s == nullptr);
      continue;
    }
    if ((flags & media::kReadEndOfStream) != 0) {
      FUZZ_CHECK(s == nullptr);
      r.ReadSample(media::kAnyStream, &stream, &flags, &time, &s);
      FUZZ_CHECK((flags & media::kReadEndOfStream) != 0 && s == nullptr);
      return true;
    }
    FUZZ_CHECK(s != nullptr);
    FUZZ_CHECK(s->time == time);
    media::MediaType t;
    FUZZ_CHECK(r.GetCurrentMediaType(static_cast<uint32_t>(stream), &t) >= 0);
    if (t.subtype == media::Subtype::kRGB32) {
      FUZZ_CHECK(s->data.size() == static_cast<size_t>(c.width) * c.height * 4);
    } else {
      FUZZ_CHECK(t.subtype == media::Subtype::kPCM);
      FUZZ_CHECK(s->data.size() <= 4096 && s->data.size() % (c.channels * 2) == 0 && !s->data.empty());
      FUZZ_CHECK(s->duration >= 0);
    }
  }
  return false;
}

}  // namespace

KOVRA_FUZZ_TARGET(video) {
  if (size < 1) return;
  const std::string path = fuzz::ScratchFolders().root + "/in." + kExtensions[data[0] % 8];
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);

  media::ReaderLimits limits;
  limits.maxFrameSide = 1024;  // the fuzzer's memory ceiling, not the runner's
  std::unique_ptr<media::SourceReader> r;
  if (media::SourceReader::Create(path.c_str(), &r, limits) < 0) {
    FUZZ_CHECK(r == nullptr);
    remove(path.c_str());
    return;
  }
  Chosen c;
  media::MediaType type;
  if (r->GetCurrentMediaType(media::kFirstVideoStream, &type) >= 0) {
    media::MediaType rgb;
    rgb.major = media::Major::kVideo;
    rgb.subtype = media::Subtype::kRGB32;
    if (r->SetCurrentMediaType(media::kFirstVideoStream, rgb) >= 0) {
      FUZZ_CHECK(r->GetCurrentMediaType(media::kFirstVideoStream, &type) >= 0);
      FUZZ_CHECK(type.subtype == media::Subtype::kRGB32 && type.width >= 1 && type.height >= 1);
      FUZZ_CHECK(type.width <= limits.maxFrameSide && type.height <= limits.maxFrameSide);
      FUZZ_CHECK(type.hasDefaultStride && type.defaultStride == static_cast<int32_t>(type.width * 4));
      c.width = type.width;
      c.height = type.height;
    }
  }
  if (r->GetCurrentMediaType(media::kFirstAudioStream, &type) >= 0) {
    media::MediaType pcm;
    pcm.major = media::Major::kAudio;
    pcm.subtype = media::Subtype::kPCM;
    if (r->SetCurrentMediaType(media::kFirstAudioStream, pcm) >= 0) {
      FUZZ_CHECK(r->GetCurrentMediaType(media::kFirstAudioStream, &type) >= 0);
      media::WaveFormat w;
      FUZZ_CHECK(media::WaveFormatFromMediaType(type, &w) >= 0);
      FUZZ_CHECK(w.channels >= 1 && w.channels <= 8 && w.bitsPerSample == 16);
      c.channels = type.channels;
    }
  }
  int64_t duration = 0;
  r->GetDuration(&duration);
  for (uint32_t stream = 0; stream < 64; ++stream)
    if (r->GetNativeMediaType(stream, 0, &type) < 0) break;
  ReadAll(*r, c, kMaxReads);
  if ((r->Characteristics() & media::kSourceCanSeek) != 0) {
    if (r->SetCurrentPosition(duration / 2) >= 0) ReadAll(*r, c, kMaxReads / 4);
    if (r->SetCurrentPosition(0) >= 0) ReadAll(*r, c, 8);
  }
  r.reset();
  remove(path.c_str());
}
