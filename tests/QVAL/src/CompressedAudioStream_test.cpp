/*
 * Exercises the WAV and Ogg Vorbis streams, the whole-sound decoder and the stream slots on files
 * and byte blocks built by test helpers. A stream is opened first and reports the outcome as a
 * state, Ready or Failed, with an error text. Read then fills a PCMChunk laid over a buffer the
 * test owns, counts bytes and loop markers there, and leaves the stream Ended when the data runs
 * out. The log and the allocator functions are shared state, so the log is cleared before its
 * lines are counted and the allocator is put back after use.
 */
#include "QVAL/src/CompressedAudioStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QVAL/src/BufferQueue.h"
#include "support/AudioLibraryFixture.h"
#include "support/ScratchFolder.h"

namespace {

class StreamTest : public test::AudioVoiceFixture {
 protected:
  // Binary mode keeps the bytes exactly as given, which matters because the tests check byte
  // offsets and sizes. Writing the same name twice replaces the first file.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder_.Path(name);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
  }
  // The counter gives each WAV its own name, s0.wav, s1.wav and so on, so a later case in a loop
  // does not overwrite the file of an earlier one.
  std::string WavPath(const test::WavFile& w) { return Write("s" + std::to_string(files_++) + ".wav", w.Bytes()); }
  test::ScratchFolder folder_;
  int files_ = 0;
};

// The known codes form two runs, -1 to -3 and -128 to -138. The codes -4, -127 and -139 sit right
// outside those runs and catch a range test that is off by one, while 0 and 7 cover values that
// are not negative.
TEST(VorbisErrorTextTest, KnownCodesHaveTheirTextsAndEveryOtherIsUnknown) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {-1, "The call returned a 'false' status.\n"},
      {-2, "Reached end of file.\n"},
      {-3,
       "There was an interruption in the data (one of: garbage between pages, loss of sync followed by recapture, or "
       "a corrupt page)\n"},
      {-128, "A read from media returned an error.\n"},
      {-129, "Internal logic fault; indicates a bug or heap/stack corruption.\n"},
      {-130, "The bitstream makes use of a feature not implemented in this library version.\n"},
      {-131, "Invalid argument value.\n"},
      {-132, "Bitstream/page/packet is not Vorbis data.\n"},
      {-133, "Invalid Vorbis bitstream header.\n"},
      {-134, "Vorbis version mismatch.\n"},
      {-135, "Packet data submitted to vorbis_synthesis is not audio data.\n"},
      {-136, "Invalid packet submitted to vorbis_synthesis.\n"},
      {-137, "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n"},
      {-138, "Bitstream is not seekable.\n"},
      {0, "Unknown error code.\n"},
      {7, "Unknown error code.\n"},
      {-4, "Unknown error code.\n"},
      {-127, "Unknown error code.\n"},
      {-139, "Unknown error code.\n"},
  };
  for (const Case& c : cases) EXPECT_STREQ(VorbisErrorText(c.code), c.text) << c.code;
}

TEST_F(StreamTest, WavHeadersAreCheckedFieldByField) {
  struct Case {
    const char* what;
    test::WavFile file;
    const char* error;  // null: opens
  };
  // Starts from a valid file of ten frames and lets the case change it, so a refusal can only come
  // from the field that case touched. The samples are set before the change runs, which lets a
  // change replace them too.
  auto make = [](auto change) {
    test::WavFile w;
    w.pcm = test::ConstantPcm16(5, 10);
    change(w);
    return w;
  };
  // The cuts follow the header layout: the RIFF header takes bytes 0 to 11 and the fmt chunk bytes
  // 12 to 35. A cut at 10 therefore breaks the first, 28 breaks the second, and 36 leaves both
  // whole with no data chunk after them. Of the junk sizes, 0xFFFFFFF8 plus the 8-byte chunk
  // header wraps to 0 in 32 bits, and 0x80000000 is negative as a signed 32-bit number.
  const Case cases[] = {
      {"plain", make([](test::WavFile&) {}), nullptr},
      {"96 kHz", make([](test::WavFile& w) { w.rate = 96000; }),
       "Invalid 'fmt' subchunk: Sample rate is not supported\n"},
      {"24 bits", make([](test::WavFile& w) { w.bits = 24; }), "Invalid 'fmt' subchunk: Bit depth is not supported\n"},
      {"3 channels", make([](test::WavFile& w) { w.channels = 3; }),
       "Invalid 'fmt' subchunk: Number of channels is not supported\n"},
      {"float", make([](test::WavFile& w) { w.formatTag = 3; }),
       "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n"},
      {"cut after the header", make([](test::WavFile& w) { w.cutAfter = 36; }), "Failed to find 'data' subchunk\n"},
      {"cut inside RIFF", make([](test::WavFile& w) { w.cutAfter = 10; }), "Failed to read RIFF header\n"},
      {"cut inside fmt", make([](test::WavFile& w) { w.cutAfter = 28; }), "Failed to read 'fmt' subchunk\n"},
      // A chunk that claims to run past the file's end, by any size word.
      {"junk of 0xFFFFFFF8", make([](test::WavFile& w) { w.listBefore = "junk", w.listClaims = 0xFFFFFFF8u; }),
       "Failed to find 'data' subchunk\n"},
      {"junk of 2^31", make([](test::WavFile& w) { w.listBefore = "junk", w.listClaims = 0x80000000u; }),
       "Failed to find 'data' subchunk\n"},
      {"junk past the end", make([](test::WavFile& w) { w.listBefore = "junk", w.listClaims = 0x1000; }),
       "Failed to find 'data' subchunk\n"},
  };
  for (const Case& c : cases) {
    WavFileStream s(WavPath(c.file).c_str());
    // The tests learn the outcome of Open from the state and the error text, so both are checked
    // after it.
    s.Open();
    if (c.error == nullptr) {
      EXPECT_EQ(s.GetState(), Ready) << c.what;
      // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header put the first sample
      // at byte 44.
      EXPECT_EQ(s.Header().dataOffset, 44u) << c.what;
      EXPECT_EQ(s.length, 10);
      EXPECT_EQ(s.info.sampleRate, 22050);
    } else {
      EXPECT_EQ(s.GetState(), Failed) << c.what;
      EXPECT_STREQ(s.GetErrorText(), c.error) << c.what;
    }
  }
  WavFileStream missing(folder_.Path("none.wav").c_str());
  missing.Open();
  EXPECT_STREQ(missing.GetErrorText(), "Failed to open file stream\n");
}

TEST_F(StreamTest, AListChunkBeforeTheDataIsSkippedAndTheSamplesComeOutExactly) {
  test::WavFile w;
  w.listBefore = "INFOabc";  // odd: padded
  w.pcm = test::SinePcm16(441, 22050, 300);
  WavFileStream s(WavPath(w).c_str());
  s.Open();
  ASSERT_EQ(s.GetState(), Ready) << s.GetErrorText();
  // The extra chunk has an 8-byte header and 7 bytes of text. RIFF chunks are padded to an even
  // size, so the text takes 8 bytes and the samples start at 60 instead of 44. Without the pad
  // byte the search would go on from an odd offset and miss the data chunk.
  EXPECT_EQ(s.Header().dataOffset, 44u + 8u + 8u);
  std::vector<uint8_t> out(2000);
  PCMChunk chunk(out.data(), out.size(), 0);
  // The chunk has more room than the sound needs, so a single read takes all samples and also
  // meets the end of the data.
  s.Read(&chunk);
  EXPECT_EQ(chunk.WrittenBytes(), w.pcm.size());
  EXPECT_TRUE(std::equal(w.pcm.begin(), w.pcm.end(), out.begin()));
  EXPECT_EQ(s.GetState(), Ended);
  EXPECT_EQ(chunk.Format(), AL_FORMAT_MONO16);
}

TEST_F(StreamTest, ALoopInsideTheSoundWrapsAndMarksTheNewPosition) {
  test::WavFile w;
  std::vector<uint8_t> pcm;
  // Each sample holds its own frame number, so any output sample tells which source frame it was
  // read from.
  for (uint16_t i = 0; i < 100; ++i) test::PutLE16(pcm, i);
  w.pcm = pcm;
  WavFileStream s(WavPath(w).c_str());
  s.Open();
  ASSERT_EQ(s.GetState(), Ready);
  // Loop points are given in seconds and stored as frames, so dividing by the rate of 22050 sets
  // them to exact frames.
  s.SetLoopEnd(40.0 / 22050);
  s.SetLoopStart(10.0 / 22050);
  EXPECT_EQ(s.loopStart, 10);
  EXPECT_EQ(s.loopEnd, 40);
  s.SetLoopEnabled(true);
  std::vector<uint8_t> out(100 * 2);
  PCMChunk chunk(out.data(), out.size(), 0);
  s.Read(&chunk);
  EXPECT_EQ(chunk.WrittenBytes(), 200u) << "the loop keeps the chunk filling";
  // Joins two little-endian bytes into the sample at output frame i.
  auto sample = [&](size_t i) { return static_cast<uint16_t>(out[2 * i] | (out[2 * i + 1] << 8)); };
  EXPECT_EQ(sample(39), 39);
  EXPECT_EQ(sample(40), 10) << "after the loop end comes the loop start";
  // The loop is 30 frames long. Output frames 0 to 39 are source frames 0 to 39, output 40 to 69
  // repeats source 10 to 39, and output 70 is source frame 10 once more.
  EXPECT_EQ(sample(70), 10);
  ASSERT_GE(chunk.Markers().size(), 2u);
  EXPECT_EQ(chunk.Markers()[0], (std::pair<uint64_t, uint64_t>{0, 0}));
  // A marker pairs a frame in the chunk with the stream position it was read from, both counted in
  // frames and not in bytes. The wrap at output frame 40, which is byte 80, is stored as 40 and
  // 10.
  EXPECT_EQ(chunk.Markers()[1], (std::pair<uint64_t, uint64_t>{40, 10}));
  EXPECT_EQ(s.GetState(), Ready);
  // Loop-point clipping, and leaving the end state.
  struct Case {
    bool end;
    double frames;
    int64_t stored;
  } cases[] = {{true, 0, 100}, {true, 5, 11}, {true, 500, 100}, {false, 100, 99}, {false, -3, 0}};
  for (const Case& c : cases) {
    // Puts the start back to frame 10 before each case. The end of 5 is then below the start and
    // is raised to 11, which keeps one frame in the loop.
    s.SetLoopStart(10.0 / 22050);
    if (c.end) s.SetLoopEnd(c.frames / 22050);
    else s.SetLoopStart(c.frames / 22050);
    EXPECT_EQ(c.end ? s.loopEnd : s.loopStart, c.stored) << c.end << " " << c.frames;
    // An end of 0 stands for the whole length, here 100 frames. Restoring it lets the next case
    // meet the limits of the sound and not an end left over, as where a start of 100 is clipped to
    // 99.
    s.SetLoopEnd(0);
  }
  s.SetLoopEnabled(false);
  // The first read filled the chunk completely, so it has to be emptied before another read can
  // make progress. With looping off, that read runs on to the end of the data.
  chunk.Reset();
  s.Read(&chunk);
  EXPECT_EQ(s.GetState(), Ended);
  s.Seek(0.0);
  EXPECT_EQ(s.GetState(), Ready) << "seeking back into the data";
  EXPECT_EQ(s.position, 0);
}

TEST_F(StreamTest, RandomBytesAreNoOggAndDecodeToNothing) {
  // The fixed seed yields the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(4096);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  VorbisMemoryStream s(noise.data(), static_cast<uint32_t>(noise.size()));
  s.Open();
  EXPECT_EQ(s.GetState(), Failed);
  EXPECT_STRNE(s.GetErrorText(), "");
  // Cleared so that the single line expected below can only come from the decode.
  test::AudioLog::Get().Clear();
  EXPECT_EQ(DecodeVorbisMemory(noise.data(), static_cast<uint32_t>(noise.size())), nullptr);
  ASSERT_EQ(test::AudioLog::Get().Lines().size(), 1u);
  EXPECT_EQ(test::AudioLog::Get().Lines()[0].second, s.GetErrorText());
  StreamInfo info;
  GetVorbisMemoryInfo(noise.data(), static_cast<uint32_t>(noise.size()), &info);
  // The probe does not report failure here. A caller can tell from the duration, which keeps its
  // initial -1.
  EXPECT_DOUBLE_EQ(info.duration, -1.0) << "a failed probe leaves the info";
  // As a sound decoded at registration it leaves no buffer, and a good sound
  // beside it still plays.
  const int32_t broken = AddSound("noise", noise, 103, 1.0f);
  // The sound still gets an id and an asset after its decode fails. The zero buffer marks it as
  // unplayable, and Play answers -1 for it.
  EXPECT_EQ(Audio_GetAssetFromId(broken)->buffer, 0);
  EXPECT_EQ(Play(broken), -1);
  EXPECT_GT(Play(AddTone("t")), 0);
}

TEST_F(StreamTest, StreamSlotsAreReusedAndProbedAtCreation) {
  test::WavFile w;
  w.pcm = test::ConstantPcm16(1, 2205);
  const std::string wav = WavPath(w);
  uint32_t a = 0, b = 0, c = 0;
  EXPECT_EQ(QVAL_StreamCreate(wav.c_str(), false, &a), QVAL_OK);
  EXPECT_EQ(QVAL_StreamCreate(folder_.Path("missing.ogg").c_str(), true, &b), QVAL_OK)
      << "a missing file still makes a stream";
  EXPECT_EQ(a, 300000u);
  EXPECT_EQ(b, 300001u);
  float seconds = 0.0f;
  EXPECT_EQ(QVAL_AudioGetDuration(static_cast<int32_t>(a), &seconds), QVAL_OK);
  // 2205 frames at 22050 Hz last 0.1 s. The length is known although nothing has been played.
  EXPECT_FLOAT_EQ(seconds, 0.1f);
  EXPECT_EQ(QVAL_StreamFree(a), QVAL_OK);
  EXPECT_EQ(QVAL_StreamCreate(wav.c_str(), false, &c), QVAL_OK);
  // The freed slot is handed out again while 300001 is still in use, so an id kept after
  // StreamFree may later name a different stream.
  EXPECT_EQ(c, 300000u);
  // 299999 lies just below the first stream id and 300002 just above the last one handed out, so
  // both ends of the range are tried.
  EXPECT_EQ(QVAL_StreamFree(299999), QVAL_ERROR_BAD_INDEX);
  EXPECT_STREQ(QVAL_GetLastErrorText(), "Index did not map to an existing audio stream\n");
  EXPECT_EQ(QVAL_StreamFree(300002), QVAL_ERROR_BAD_INDEX);
  EXPECT_EQ(QVAL_StreamCreate("x", true, nullptr), QVAL_ERROR_INVALID_ARGUMENT);
}

}  // namespace

namespace {

// Root mean square of one channel of interleaved samples, scaled so that full level is 1. The
// caller passes a pointer to the first sample of the wanted channel, and the stride skips the
// others. The count is in frames and must be above 0, as the sum is divided by it.
double Rms(const int16_t* pcm, int channels, int64_t count) {
  double sum = 0;
  for (int64_t i = 0; i < count; ++i) sum += (pcm[i * channels] / 32768.0) * (pcm[i * channels] / 32768.0);
  return std::sqrt(sum / static_cast<double>(count));
}

TEST_F(StreamTest, InMemoryOggDecodesWholeToTheSourceSignal) {
  for (const char* name : {"tone440_mono_22050", "tone1000_stereo_44100"}) {
    const OggFixture& f = test::OggFixtureNamed(name);
    const std::vector<uint8_t> ogg = test::OggFixtureFile(name);
    ASSERT_FALSE(ogg.empty()) << name;
    StreamInfo info;
    GetVorbisMemoryInfo(ogg.data(), static_cast<uint32_t>(ogg.size()), &info);
    EXPECT_EQ(info.sampleRate, f.rate);
    EXPECT_EQ(info.channels, f.channels);
    EXPECT_NEAR(info.duration, static_cast<double>(f.frames) / f.rate, 1e-9);
    test::AudioLog::Get().Clear();
    PCMChunk* chunk = DecodeVorbisMemory(ogg.data(), static_cast<uint32_t>(ogg.size()));
    ASSERT_NE(chunk, nullptr) << name;
    EXPECT_TRUE(test::AudioLog::Get().Lines().empty()) << "it ends where it should";
    EXPECT_EQ(chunk->WrittenBytes(), static_cast<uint64_t>(f.frames) * f.channels * 2);
    const auto* pcm = reinterpret_cast<const int16_t*>(chunk->Data());
    for (int c = 0; c < f.channels; ++c) {
      // Leaves out 1000 frames at either end and compares the rest. The pointer and the source
      // position both start at frame 1000, and they must move together or the two signals would be
      // out of phase.
      EXPECT_GT(test::CorrelateWithSource(f, pcm + 1000 * f.channels + c, f.channels, 1000, f.frames - 2000), 0.99)
          << name << " " << c;
      // A sine's root mean square is its amplitude divided by the square root of 2.
      EXPECT_NEAR(Rms(pcm + c, f.channels, f.frames), f.amplitude / std::sqrt(2.0), 0.02) << name;
    }
    // A decoded chunk belongs to the caller and has to be given back with this call.
    FreeDecodedChunk(chunk);
  }
}

TEST_F(StreamTest, AnOggFileStreamLoopsAndSeeksThroughTheHostsFiles) {
  const OggFixture& f = test::OggFixtureNamed("tone300_mono_44100_long");
  StreamInfo info;
  GetVorbisFileInfo(test::OggFixturePath(f.name).c_str(), &info);
  EXPECT_EQ(info.sampleRate, 44100);
  VorbisFileStream s(test::OggFixturePath(f.name).c_str());
  s.Open();
  ASSERT_EQ(s.GetState(), Ready) << s.GetErrorText();
  EXPECT_EQ(s.length, f.frames);
  s.SetLoopEnd(0.5);
  s.SetLoopStart(0.25);
  s.SetLoopEnabled(true);
  std::vector<uint8_t> out(44100 * 2);
  // One second of output, 44100 frames, is longer than the loop end at 0.5 s, so the read has to
  // wrap.
  PCMChunk chunk(out.data(), out.size(), 0);
  s.Read(&chunk);
  EXPECT_EQ(chunk.WrittenBytes(), out.size());
  ASSERT_GE(chunk.Markers().size(), 2u);
  EXPECT_EQ(chunk.Markers()[1], (std::pair<uint64_t, uint64_t>{22050, 11025})) << "the wrap is marked";
  const auto* pcm = reinterpret_cast<const int16_t*>(out.data());
  // The loop runs from frame 11025 to 22050, so output frame 22050 holds source frame 11025. The
  // 11025 frames compared are exactly one pass through the loop.
  EXPECT_GT(test::CorrelateWithSource(f, pcm + 22050, 1, 11025, 11025), 0.99) << "after the wrap, the loop start";
  s.Seek(1.5);
  // 1.5 s at 44100 Hz is frame 66150. This lies behind the loop end, so looping is turned off next
  // to let the read go on to the end of the sound.
  EXPECT_EQ(s.position, 66150);
  s.SetLoopEnabled(false);
  chunk.Reset();
  s.Read(&chunk);
  EXPECT_EQ(s.GetState(), Ended);
  EXPECT_EQ(chunk.WrittenBytes(), static_cast<uint64_t>(f.frames - 66150) * 2);
  VorbisFileStream missing(folder_.Path("none.ogg").c_str());
  missing.Open();
  EXPECT_STREQ(missing.GetErrorText(), "Failed to open file stream\n");
}

TEST_F(StreamTest, AnInMemoryOggLoopsAtItsEndBackToItsStart) {
  const OggFixture& f = test::OggFixtureNamed("tone300_mono_44100_long");
  const std::vector<uint8_t> ogg = test::OggFixtureFile(f.name);
  VorbisMemoryStream s(ogg.data(), static_cast<uint32_t>(ogg.size()));
  s.Open();
  ASSERT_EQ(s.GetState(), Ready);
  s.SetLoopEnabled(true);
  // Room for the whole sound and 5000 frames more. No loop points are set, so the wrap comes at
  // the sound's end and leaves the position at 5000.
  std::vector<uint8_t> out(static_cast<size_t>(f.frames + 5000) * 2);
  PCMChunk chunk(out.data(), out.size(), 0);
  s.Read(&chunk);
  EXPECT_EQ(s.GetState(), Ready) << s.GetErrorText();
  EXPECT_EQ(chunk.WrittenBytes(), out.size());
  EXPECT_EQ(s.position, 5000);
  const auto* pcm = reinterpret_cast<const int16_t*>(out.data());
  EXPECT_GT(test::CorrelateWithSource(f, pcm + f.frames, 1, 0, 5000), 0.99) << "the start again";
}

TEST_F(StreamTest, AnOggDecodedAtRegistrationPlaysAtItsLevel) {
  const OggFixture& f = test::OggFixtureNamed("tone440_mono_22050");
  const int32_t sound = AddSound("ogg", test::OggFixtureFile(f.name), 103, 1.0f);
  ASSERT_GT(Audio_GetAssetFromId(sound)->buffer, 0);
  ASSERT_GT(Play(sound), 0);
  // This first stretch of output is thrown away, so the level is measured on what follows it.
  Pass(4096);
  const std::vector<float> out = Pass(8192);
  double sum = 0;
  for (size_t i = 0; i < 8192; ++i) sum += out[2 * i] * out[2 * i];
  // Mono at the centre of a stereo device: each side at 1/sqrt(2).
  EXPECT_NEAR(std::sqrt(sum / 8192), f.amplitude / std::sqrt(2.0) / std::sqrt(2.0), 0.02);
}

// The largest sample block asked for since the last reset.
std::atomic<uint64_t> g_LargestSampleBlock{0};
void* RecordingAlloc(uint64_t size) {
  uint64_t seen = g_LargestSampleBlock.load();
  // Keeps a maximum without a lock. A failed exchange reloads seen, so if seen was 100, size is
  // 200 and another thread has just stored 300, the loop ends and 300 stays.
  while (size > seen && !g_LargestSampleBlock.compare_exchange_weak(seen, size)) {}
  return malloc(size);
}
void* RecordingAligned(uint64_t alignment, uint64_t size) {
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 100
  // bytes at alignment 16 become 112.
  return aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
// Memory from malloc and from aligned_alloc is released by the same free, so one function serves
// both allocators above.
void RecordingFree(void* block) { free(block); }
// An allocator out of sample memory past 16 KiB.
void* ScarceAlloc(uint64_t size) { return size > 16384 ? nullptr : malloc(size); }

// A whole-sound decode grows its block with what the stream really holds, and
// refuses a claimed length past its ceiling without allocating for it.
TEST_F(StreamTest, AWholeDecodeTakesOnlyWhatTheStreamHoldsUpToItsCeiling) {
  const OggFixture& f = test::OggFixtureNamed("tone440_mono_22050");
  const std::vector<uint8_t> ogg = test::OggFixtureFile(f.name);
  ASSERT_FALSE(ogg.empty());
  const uint64_t real = static_cast<uint64_t>(f.frames) * f.channels * 2;
  struct Case {
    const char* what;
    uint64_t granule;
    bool decoded;
  };
  // The fixture is mono with 2 bytes a frame, so 300000000 frames claim 600 MB and 2^29 + 1 frames
  // claim 2 bytes more than 1 GiB. The last claim has 2^20 as its low 32 bits, so a length cut to
  // 32 bits would look acceptable.
  const Case cases[] = {
      {"as encoded", static_cast<uint64_t>(f.frames), true},
      {"claims 600 MB", 300000000u, true},
      {"claims past 1 GiB", (uint64_t(1) << 29) + 1, false},
      {"claims 2^40 frames", (uint64_t(1) << 40) + (uint64_t(1) << 20), false},
  };
  static const QVAL_AllocatorFunctions recording{RecordingAlloc, RecordingAligned, RecordingFree};
  for (const Case& c : cases) {
    // The granule position of the last Ogg page states the stream's length in frames. Changing it
    // alters the claimed length while the audio packets stay the same.
    const std::vector<uint8_t> bytes = test::OggWithLastGranule(ogg, c.granule);
    ASSERT_EQ(QVAL_SetAllocatorFunctions(&recording), QVAL_OK);
    g_LargestSampleBlock = 0;
    test::AudioLog::Get().Clear();
    PCMChunk* chunk = DecodeVorbisMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const uint64_t largest = g_LargestSampleBlock.load();
    // Comes before the checks, because a failing ASSERT leaves the test at once and would skip it.
    ASSERT_EQ(QVAL_SetAllocatorFunctions(nullptr), QVAL_OK);
    // Holds for the 600 MB claim too, which shows that blocks are not sized from the claimed
    // length. The figure is the largest single request, not the sum of them.
    EXPECT_LE(largest, uint64_t(2) << 20) << c.what;
    EXPECT_EQ(chunk != nullptr, c.decoded) << c.what;
    if (chunk != nullptr) {
      // A claim past what the stream holds gives all of it, the last packet
      // untrimmed.
      EXPECT_GE(chunk->WrittenBytes(), real - 4096) << c.what;
      EXPECT_LE(chunk->WrittenBytes(), real + 4096) << c.what;
      EXPECT_EQ(chunk->FreeBytes(), 0u) << c.what << ": the block fits what was decoded";
      FreeDecodedChunk(chunk);
    } else {
      ASSERT_FALSE(test::AudioLog::Get().Lines().empty()) << c.what;
      EXPECT_EQ(test::AudioLog::Get().Lines()[0].first, 2) << c.what;
    }
  }
  // Without memory for the block the decode fails with a logged line.
  static const QVAL_AllocatorFunctions scarce{ScarceAlloc, RecordingAligned, RecordingFree};
  ASSERT_EQ(QVAL_SetAllocatorFunctions(&scarce), QVAL_OK);
  test::AudioLog::Get().Clear();
  PCMChunk* starved = DecodeVorbisMemory(ogg.data(), static_cast<uint32_t>(ogg.size()));
  ASSERT_EQ(QVAL_SetAllocatorFunctions(nullptr), QVAL_OK);
  EXPECT_EQ(starved, nullptr);
  // 44100 bytes are above the 16384 that ScarceAlloc grants, so the request for the block is
  // refused.
  EXPECT_EQ(test::AudioLog::Get().Count("Error: Failed to allocate 44100 bytes for a decoded sound\n"), 1u);
  // As a sound decoded at registration, the refused one leaves no buffer.
  const std::vector<uint8_t> huge = test::OggWithLastGranule(ogg, (uint64_t(1) << 40) + (uint64_t(1) << 20));
  EXPECT_EQ(Audio_GetAssetFromId(AddSound("huge", huge, 103, 1.0f))->buffer, 0);
}

// A chunk whose free space does not fit the decoder's int is read in parts.
TEST_F(StreamTest, AReadIntoAChunkLargerThanAnIntStillDecodes) {
  const OggFixture& f = test::OggFixtureNamed("short_mono_22050");
  const std::vector<uint8_t> ogg = test::OggFixtureFile(f.name);
  ASSERT_FALSE(ogg.empty());
  VorbisMemoryStream s(ogg.data(), static_cast<uint32_t>(ogg.size()));
  s.Open();
  ASSERT_EQ(s.GetState(), Ready) << s.GetErrorText();
  // Only the decoded bytes are ever written; the claimed room is never touched.
  std::vector<uint8_t> room(static_cast<size_t>(f.frames) * 2 + 65536);
  // 3 GiB is 3221225472, above the largest 32-bit int of 2147483647, and would turn into
  // -1073741824 if cast to one. The real room is far smaller, which works only because the sound
  // ends long before it is full.
  PCMChunk chunk(room.data(), uint64_t(3) << 30, 0);
  s.Read(&chunk);
  EXPECT_EQ(s.GetState(), Ended) << s.GetErrorText();
  EXPECT_EQ(chunk.WrittenBytes(), static_cast<uint64_t>(f.frames) * 2);
}

}  // namespace
