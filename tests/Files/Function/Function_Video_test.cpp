// The video builtins over a made-up player whose reader hands out synthetic
// pictures and 16-bit sound; without the media libraries; and over files
// the test writes, opened through the media host's reader.
#include "Files/Function/Function_Video.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_GpuServices.h"
#include "Files/Buffer/Buffer_Surface.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Sound/Audio_Interface.h"
#include "support/AudioLayerGuard.h"
#include "Files/Sound/Video_Player.h"
#include "Host/Media/Media.h"
#include "support/AsyncEventFixture.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/ScratchFolder.h"
#include "support/Values.h"
#include "support/VideoFiles.h"

namespace {

using test::Real;

// These indices tie the scripted reads to the player: MakePlayer stores them as videoStream and
// audioStream, and FakeReader reports one of them with each successful read.
constexpr int32_t kVideo = 0, kAudio = 1;

// One scripted answer of the reader. Times are in units of 100 ns, so a duration of 400000 is a
// picture of 40 ms.
struct Read {
  int32_t stream;
  uint32_t flags;
  int64_t time, duration;
  std::vector<uint8_t> data;  // empty: no sample
};

// Plays back `reads` in order, then gives `emptyReads` successes without a sample, then fails. It
// also records what the player asked of it, so a test can check that nothing was read or where a
// seek went.
class FakeReader : public VideoSourceReader {
 public:
  std::deque<Read> reads;
  int32_t readCount = 0;
  std::vector<int64_t> positions;
  int32_t seekResult = 0;
  int32_t emptyReads = 0;  // successful reads with no sample once the list is used up
  int32_t ReadSample(int32_t* stream, uint32_t* flags, int64_t* time, std::unique_ptr<VideoSample>* sample) override {
    // Counted before any outcome is chosen, so failed and empty reads show up too.
    ++readCount;
    if (reads.empty() && emptyReads > 0) {
      --emptyReads;
      *stream = kVideo;
      *flags = 0;
      *time = 0;
      return 0;
    }
    // With the script used up the read fails with a negative result, and the output arguments are
    // left alone.
    if (reads.empty()) return -1;
    const Read r = reads.front();
    reads.pop_front();
    *stream = r.stream;
    *flags = r.flags;
    *time = r.time;
    // Without data `*sample` is not touched, so the caller sees success and flags but gets no
    // picture. The end-of-stream test relies on this.
    if (!r.data.empty()) {
      *sample = std::make_unique<VideoSample>();
      (*sample)->duration = r.duration;
      (*sample)->data = r.data;
    }
    return 0;
  }
  // The position is recorded even when seekResult makes the call fail.
  int32_t SetPosition(int64_t position) override {
    positions.push_back(position);
    return seekResult;
  }
  // Four pixels of 4 bytes, with the sign that marks a bottom-up picture. The picture test expects
  // the player to store 16 and to keep the rows in the order they came.
  int32_t CurrentStride() override { return -16; }
};

// 4 x 2 pixels of blue, green, red and a filler byte.
std::vector<uint8_t> Picture(uint8_t base) {
  // Bytes differ by channel and pixel, so a swapped channel or a shifted pixel is noticed.
  // Picture(50) starts with 50, 60, 70, which becomes red 70, green 60, blue 50 in the frame
  // buffer. A base above 228 would wrap the last red values.
  std::vector<uint8_t> p;
  for (int i = 0; i < 8; ++i) {
    p.push_back(static_cast<uint8_t>(base + i));  // blue
    p.push_back(static_cast<uint8_t>(base + 10 + i));  // green
    p.push_back(static_cast<uint8_t>(base + 20 + i));  // red
    // Neither 0 nor 255, so a conversion that copied this byte into alpha would fail the opacity
    // checks.
    p.push_back(0x77);
  }
  return p;
}

// Runs the builtins by name against a player put together by hand. MakePlayer installs it in
// g_VideoPlayer, Draw calls the drawing builtin, and Frame looks at the converted pixels behind
// the surface.
class VideoTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    // This is the inherited Open without arguments, not the Open(path) that VideoFileTest adds. A
    // failure here leaves just this function; a derived SetUp still carries on with its own steps.
    ASSERT_TRUE(Open());
    Buffer_InstallGpuServices();
    // Emptied first so that the video builtins are the ones registered; a test that needs others,
    // such as the buffer builtins, adds them itself.
    Function_ResetRegistry();
    Video_RegisterFunctions();
    // The sound's way through the audio library has its own tests; here
    // the blocks only reach the output's buffers.
    g_NoAudio = true;
  }
  void TearDown() override {
    // The drawing state goes first, while the player and the buffer and surface tables still
    // exist, since releasing it removes the frame buffer from the table. The base fixture comes
    // last because the rest was built on top of it.
    Video_ReleaseDrawState();
    VideoPlayer_Free();
    // An open with the media library missing leaves this at 1 and later opens quiet. Back at 0,
    // the next test starts as if no open had been tried.
    g_VideoLibraryState = 0;
    Function_ResetRegistry();
    GR_Surface_FreeAll();
    Buffer_FreeAll();
    GraphicsFixture::TearDown();
  }
  // A playing 4 x 2 video with a sound stream.
  FakeReader* MakePlayer(uint32_t rate = 44100) {
    // Fills in by hand the fields these tests need, so no file is opened. The global is
    // overwritten, not freed, so there must be no current player when this is called.
    auto* p = new VideoPlayer();
    p->state.store(kVideoPlaying);
    p->frameWidth = 4;
    p->frameHeight = 2;
    p->videoStream = kVideo;
    p->audioStream = kAudio;
    p->sampleRate = rate;
    p->channels = 2;
    p->capabilities = kVideoCanSeek;
    VideoAudio_Create();
    auto reader = std::make_unique<FakeReader>();
    // Taken before the move, which empties `reader`. The player owns the object from then on, so
    // the returned pointer is good only until the player is freed.
    FakeReader* fake = reader.get();
    p->reader = std::move(reader);
    g_VideoPlayer = p;
    return fake;
  }
  // [status, surface, surface] as numbers.
  std::vector<double> Draw() {
    // The answer is flattened so that it can be compared as a whole. A result that is no array
    // gives an empty vector, which is why callers check the size or compare all three values.
    RValue r = call.Call("video_draw", {});
    std::vector<double> out;
    if (GetRValueKind(&r) == VALUE_ARRAY)
      for (int32_t i = 0; i < r.pArray->length; ++i) {
        // A surface comes as a reference with its index in the low 32 bits, while the status and a
        // missing surface (-1) are plain numbers.
        const RValue& e = r.pArray->items[i];
        out.push_back(GetRValueKind(&e) == VALUE_REF ? static_cast<double>(static_cast<int32_t>(e.v64 & 0xFFFFFFFF))
                                                     : e.val);
      }
    // The numbers have been copied out by now, so the vector outlives the array.
    FreeRValue(&r);
    return out;
  }
  static std::vector<uint8_t> Frame() {
    // Gives a copy, so a later draw does not change a result already taken, and an empty vector
    // when there is no frame buffer.
    IBuffer* b = Buffer_GetByIndex(Video_FrameBufferIndex());
    return b != nullptr ? std::vector<uint8_t>(b->data, b->data + b->size) : std::vector<uint8_t>{};
  }
  test::BuiltinCaller call;
  // As a member it exists from before SetUp changes g_NoAudio until after TearDown.
  test::AudioLayerGuard audioGuard_;
};

TEST_F(VideoTest, WithoutAPlayerEveryBuiltinGivesItsNoPlayerAnswer) {
  // The destructor switches the libraries back when the test's scope ends, however it ends, so
  // later tests find them again.
  struct Missing {
    Missing() { host::media::SetLibrariesMissingForTests(true); }
    ~Missing() { host::media::SetLibrariesMissingForTests(false); }
  } missing_;
  EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
  struct Case {
    const char* name;
    // Without a player the volume reads 1, whereas a player whose sound has not started reads 0,
    // as VolumeAndLoopSettings shows.
    double result;
  } cases[] = {{"video_get_status", 0},   {"video_get_volume", 1},   {"video_is_looping", 0},
               {"video_get_duration", 0}, {"video_get_position", 0}, {"video_get_format", 0},
               {"video_close", 0},        {"video_pause", 0},        {"video_resume", 0}};
  for (const Case& c : cases) EXPECT_EQ(call.Number(c.name, {}), c.result) << c.name;
  EXPECT_EQ(call.Number("video_seek_to", {Real(10)}), 0);
  EXPECT_FALSE(console.Contains("Error seeking video")) << "no player: nothing more";
  EXPECT_EQ(call.Number("video_enable_loop", {Real(1)}), 0);
  EXPECT_EQ(call.Number("video_set_volume", {Real(0.5)}), 0);
  // The media library is missing: the first open says so, later ones are quiet.
  RValue name = test::StringValue("clip.mp4");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(call.Number("video_open", {name}), 0);
  FreeRValue(&name);
  // A name longer than a 1,024-byte path buffer overflowed it.
  name = test::StringValue(std::string(1500, 'v').c_str());
  EXPECT_EQ(call.Number("video_open", {name}), 0);
  FreeRValue(&name);
  EXPECT_EQ(g_VideoLibraryState, 1);
  EXPECT_EQ(g_VideoPlayer, nullptr);
  const std::string all = console.All();
  const std::string missing = "Unable to load mfplat.dll, disabling video playback\n";
  // This check has to come with the next one: if the message were absent, find and rfind would
  // both give npos and count as equal. Together they prove it was printed exactly once over three
  // opens.
  EXPECT_NE(all.find(missing), std::string::npos) << all;
  EXPECT_EQ(all.find(missing), all.rfind(missing)) << all;
  EXPECT_NE(all.find("Unable to find file in bundle, passing to video open as-is\n"), std::string::npos);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(VideoTest, APictureReachesItsSurfaceAsOpaqueRgba) {
  FakeReader* reader = MakePlayer();
  // The sound block comes first, so the single draw below must pass it on to the sound output and
  // read again to reach the picture.
  reader->reads.push_back({kAudio, 0, 0, 0, std::vector<uint8_t>(100, 1)});
  reader->reads.push_back({kVideo, 0, 0, 400000, Picture(0)});
  const std::vector<double> first = Draw();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], 0);
  EXPECT_TRUE(GR_Surface_Exists(static_cast<int32_t>(first[1])));
  EXPECT_EQ(GR_Surface_GetWidth(static_cast<int32_t>(first[1])), 4);
  EXPECT_EQ(first[2], -1);
  const std::vector<uint8_t> frame = Frame();
  ASSERT_EQ(frame.size(), 32u);
  for (int i = 0; i < 8; ++i) {
    // The source order is blue, green, red, filler and the target order red, green, blue, alpha:
    // pixel 0 goes from 0, 10, 20, 0x77 to 20, 10, 0, 255.
    EXPECT_EQ(frame[i * 4 + 0], 20 + i) << i;
    EXPECT_EQ(frame[i * 4 + 1], 10 + i) << i;
    EXPECT_EQ(frame[i * 4 + 2], i) << i;
    EXPECT_EQ(frame[i * 4 + 3], 255) << i;
  }
  // The position is where the drawn picture ends: time 0 plus 400000 units, which
  // video_get_position reports as 40 ms.
  EXPECT_EQ(g_VideoPlayer->position, 400000);
  EXPECT_EQ(g_VideoPlayer->stride, 16);
  EXPECT_TRUE(g_VideoPlayer->firstSampleRead);
  ASSERT_NE(g_VideoAudio, nullptr);
  // One block was taken, so buffer 0 holds its 100 bytes and buffer 1 is next.
  EXPECT_EQ(g_VideoAudio->nextBuffer, 1);
  EXPECT_EQ(g_VideoAudio->buffers[0]->usedSize, 100);
  EXPECT_EQ(g_VideoAudio->queue, -1) << "no queue without audio";
  EXPECT_EQ(call.Number("video_get_position", {}), 40);
  // Paused: the same surface, nothing read.
  EXPECT_EQ(call.Number("video_pause", {}), 0);
  EXPECT_EQ(call.Number("video_get_status", {}), 3);
  const int32_t reads = reader->readCount;
  EXPECT_EQ(Draw(), first);
  EXPECT_EQ(reader->readCount, reads);
  call.Number("video_resume", {});
  EXPECT_EQ(call.Number("video_get_status", {}), 2);
}

// The buffer the pictures are converted in is in the script's table: the
// script can name it, not delete or resize it, and only it goes with the
// player's drawing state.
TEST_F(VideoTest, TheFrameBufferIsThePlayersOwn) {
  // Needed because SetUp emptied the registry and registered the video builtins alone.
  Buffer_InitFunctions();
  FakeReader* reader = MakePlayer();
  reader->reads.push_back({kVideo, 0, 0, 400000, Picture(0)});
  reader->reads.push_back({kVideo, 0, 0, 800000, Picture(50)});
  Draw();
  const int32_t frame = Video_FrameBufferIndex();
  call.Call("buffer_delete", {Real(frame)});
  call.Call("buffer_resize", {Real(frame), Real(4)});
  // Both refusals are collected, joined by a bar, and the buffer stays as it was.
  EXPECT_EQ(call.TakeErrors(),
            "Cannot delete buffer, it's in use by 1 others|Cannot resize buffer, it's in use by 1 others");
  // Made as large as the frame buffer (4 x 2 pixels of 4 bytes are 32), so a mix-up of the two
  // would go unnoticed by size and has to show in the contents.
  const RValue made = call.Call("buffer_create", {Real(32), Real(BUFFER_FIXED), Real(1)});
  const int32_t mine = static_cast<int32_t>(made.v64 & 0xFFFFFFFF);
  EXPECT_NE(mine, frame);
  // After the first picture the position is 400000 and the clock 0, so the next draw would find
  // nothing due. Setting both to 0 makes the second picture due at once.
  g_VideoPlayer->position = 0;
  g_VideoPlayer->clock = 0;
  Draw();
  EXPECT_EQ(Frame()[2], 50) << "the next picture in the player's own buffer";
  Video_ReleaseDrawState();
  // The release takes the player's buffer out of the table and leaves the script's one, whose byte
  // 2 would be 50 had the second picture landed there.
  EXPECT_EQ(Buffer_GetByIndex(frame), nullptr);
  ASSERT_NE(Buffer_GetByIndex(mine), nullptr);
  EXPECT_EQ(Buffer_GetByIndex(mine)->data[2], 0) << "the script's buffer untouched";
}

TEST_F(VideoTest, ReadingAFrameAnswersNewNothingNewOrUnusable) {
  // With no player the call answers before it needs the destination, so a null pointer is allowed
  // here.
  EXPECT_EQ(VideoPlayer_ReadFrame(nullptr, 4, 2), 0) << "no player";
  FakeReader* reader = MakePlayer();
  std::vector<uint8_t> rgba(32, 0);
  struct Case {
    std::vector<uint8_t> picture;
    int32_t answer;
  };
  // The answers are 1 for a new picture, 2 for nothing new and 0 for a picture that cannot be
  // used. The last case has 16 bytes where 4 x 2 pixels need 32.
  const Case cases[] = {
      {Picture(0), 1},
      {{}, 2},  // a read that gives no sample
      {std::vector<uint8_t>(16, 1), 0},  // shorter than its rows
  };
  for (const Case& c : cases) {
    // The first case moves the position on, so both values are reset to make a read due again in
    // the next pass.
    g_VideoPlayer->position = 0;
    g_VideoPlayer->clock = 0;
    reader->reads.push_back({kVideo, 0, 0, 400000, c.picture});
    EXPECT_EQ(VideoPlayer_ReadFrame(rgba.data(), 4, 2), c.answer) << c.picture.size();
  }
  // Still the first case's picture: neither the empty read nor the short one wrote over it. Byte
  // 31 is the alpha of the last pixel.
  EXPECT_EQ(rgba[0], 20);
  EXPECT_EQ(rgba[1], 10);
  EXPECT_EQ(rgba[2], 0);
  EXPECT_EQ(rgba[31], 255);
  // Paused, or with the picture ahead of the clock, nothing is read.
  g_VideoPlayer->position = 1;
  const int32_t reads = reader->readCount;
  EXPECT_EQ(VideoPlayer_ReadFrame(rgba.data(), 4, 2), 2);
  // Back at 0 a read would be due, so it is the pause alone that prevents it.
  g_VideoPlayer->position = 0;
  VideoPlayer_Pause();
  EXPECT_EQ(VideoPlayer_ReadFrame(rgba.data(), 4, 2), 2);
  EXPECT_EQ(reader->readCount, reads);
  VideoPlayer_Resume();
  EXPECT_EQ(g_VideoPlayer->state.load(), kVideoPlaying);
  // A reader that keeps answering with no sample is read once a frame.
  reader->emptyReads = 100000;
  const int32_t before = reader->readCount;
  EXPECT_EQ(VideoPlayer_ReadFrame(rgba.data(), 4, 2), 2);
  EXPECT_EQ(reader->readCount, before + 1);
}

TEST_F(VideoTest, TheEndOfTheStreamStopsOrRewinds) {
  for (bool loop : {false, true}) {
    FakeReader* reader = MakePlayer();
    g_VideoPlayer->loop = loop;
    // The clock lies past the position, so the draw is due for a read and meets the end of the
    // stream.
    g_VideoPlayer->clock = 900000;
    g_VideoPlayer->position = 500000;
    reader->reads.push_back({kVideo, kVideoReadEndOfStream, 0, 0, {}});
    reader->reads.push_back({kVideo, 0, 0, 400000, Picture(0)});
    const std::vector<double> drawn = Draw();
    if (!loop) {
      EXPECT_EQ(g_VideoPlayer->state.load(), kVideoFinished);
      EXPECT_EQ(call.Number("video_get_status", {}), 0);
      // The draw that meets the end still reports 0. The update that follows turns finished into
      // handled, and from then on draws give -1 three times.
      EXPECT_EQ(drawn[0], 0);
      VideoPlayer_Update(g_VideoPlayer, 0);
      EXPECT_EQ(g_VideoPlayer->state.load(), kVideoFinishedHandled);
      EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
    } else {
      // Looping asks the reader for position 0 once, and the clock and position go back with it.
      EXPECT_EQ(reader->positions, std::vector<int64_t>{0});
      EXPECT_EQ(g_VideoPlayer->clock, 0);
      EXPECT_EQ(g_VideoPlayer->position, 0) << "the end's read has no sample: the frame reads no further";
      EXPECT_EQ(g_VideoPlayer->state.load(), kVideoPlaying);
      Draw();
      EXPECT_EQ(g_VideoPlayer->position, 400000);  // the picture after the rewind, a frame later
    }
    // Freed before the next pass, since MakePlayer overwrites g_VideoPlayer. The `reader` pointer
    // of this pass ends with the player.
    Video_ReleaseDrawState();
    VideoPlayer_Free();
  }
}

TEST_F(VideoTest, SeekingAndTheSoundOfAnUnsupportedRate) {
  FakeReader* reader = MakePlayer(96000);
  EXPECT_EQ(call.Number("video_seek_to", {Real(12.5)}), 0);
  // Milliseconds become units of 100 ns: 12.5 x 10000 = 125000.
  EXPECT_EQ(reader->positions, std::vector<int64_t>{125000});
  // Negative as a signed number, so it counts as a failure; the message prints it as eight hex
  // digits.
  reader->seekResult = static_cast<int32_t>(0x80004005u);
  call.Number("video_seek_to", {Real(1)});
  EXPECT_TRUE(console.Contains("Error seeking video Error: 80004005.\n")) << console.All();
  g_VideoPlayer->capabilities = 0;
  call.Number("video_seek_to", {Real(1)});
  EXPECT_TRUE(console.Contains("Error seeking video (No capability)\n"));
  // The rate is refused before the library is asked for anything.
  g_NoAudio = false;
  g_AudioState = kAudioRunning;
  g_AudioThrowOnError = false;
  reader->reads.push_back({kAudio, 0, 0, 0, std::vector<uint8_t>(64, 1)});
  reader->reads.push_back({kVideo, 0, 0, 400000, Picture(0)});
  const std::vector<double> drawn = Draw();
  EXPECT_EQ(drawn[0], 0);
  EXPECT_TRUE(console.Contains(
      "Error: audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n"));
  EXPECT_EQ(g_VideoAudio->queue, -1);
  EXPECT_EQ(Frame()[3], 255);  // the picture still arrived
}

TEST_F(VideoTest, VolumeAndLoopSettings) {
  MakePlayer();
  EXPECT_EQ(call.Number("video_get_volume", {}), 0);  // no sound playing yet
  call.Number("video_set_volume", {Real(0.25)});
  EXPECT_EQ(g_VideoPlayer->wantedVolume, 0.25);
  EXPECT_EQ(g_VideoAudio->volume, 0.25);
  // Planted by hand to show that the next call is ignored: had it been taken, the value would be
  // 1.
  g_VideoPlayer->wantedVolume = 0.7;
  call.Number("video_set_volume", {Real(1)});  // the applied volume already
  EXPECT_EQ(g_VideoPlayer->wantedVolume, 0.7);
  // 0.6 counts as true, so the argument is read as a boolean and need not be exactly 1.
  call.Number("video_enable_loop", {Real(0.6)});
  EXPECT_EQ(call.Number("video_is_looping", {}), 1);
  call.Number("video_close", {});
  // Closing just marks the player finished; the object stays, and the next update does the rest.
  EXPECT_EQ(g_VideoPlayer->state.load(), kVideoFinished);
}

// Over written files: the events of each pass are recorded.
class VideoFileTest : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    ProcessAsyncRequests();  // what earlier tests left queued
    // The target list is set before the dispatcher that fills it, and after the leftovers are
    // drained, so events_ starts with this test's own events.
    asynctest::Recorded() = &events_;
    SetAsyncEventDispatcher(&asynctest::RecordEvent);
  }
  void TearDown() override {
    // Drained while the recorder and events_ are still in place. The pointer is then cleared
    // because events_ is a member and ends with this test.
    ProcessAsyncRequests();
    SetAsyncEventDispatcher(nullptr);
    asynctest::Recorded() = nullptr;
    VideoTest::TearDown();
  }
  std::string Write(const test::VideoRecipe& recipe = test::RedThenBlue(), const char* name = "clip.avi") {
    const std::string path = scratch_.Path(name);
    EXPECT_TRUE(test::WriteVideo(path, recipe));
    return path;
  }
  void Open(const std::string& path) {
    RValue name = test::StringValue(path.c_str());
    // The builtin is expected to give 0 for good and bad files alike, so tests tell success by
    // g_VideoPlayer and the console.
    EXPECT_EQ(call.Number("video_open", {name}), 0);
    FreeRValue(&name);
  }
  // The "type" of each video event posted since the last call.
  std::vector<std::string> VideoEvents() {
    // Events stay queued until processed, so clearing and then draining gives just those posted
    // since the last call. Some tests call this simply to discard them.
    events_.clear();
    ProcessAsyncRequests();
    std::vector<std::string> types;
    for (const asynctest::Event& e : events_)
      if (e.subtype == 70) types.push_back(e.Text("type"));
    return types;
  }
  // One frame: the draw, then the player's update over the frame's time.
  std::vector<double> Frame(int64_t microseconds) {
    // Drawing comes before the clock moves, so a jump in time shows in the next frame's picture.
    // That is why a long Frame is followed by Frame(0) before the colour is checked.
    const std::vector<double> drawn = Draw();
    if (g_VideoPlayer != nullptr) VideoPlayer_Update(g_VideoPlayer, microseconds);
    return drawn;
  }
  // The drawn picture's first pixel: 'r' red, 'b' blue, '?' else.
  static char Colour() {
    // Qualified because Frame(int64_t) in this class hides the inherited Frame.
    const std::vector<uint8_t> f = VideoTest::Frame();
    if (f.size() < 4) return '?';
    // The limits leave room for colours that come out of decoding a little off; alpha has to be
    // exact.
    if (f[0] > 200 && f[1] < 60 && f[2] < 60 && f[3] == 255) return 'r';
    if (f[2] > 200 && f[0] < 60 && f[1] < 60 && f[3] == 255) return 'b';
    return '?';
  }
  std::vector<asynctest::Event> events_;
  test::ScratchFolder scratch_;
};

TEST_F(VideoFileTest, AWrittenVideoOpensPlaysSeeksPausesAndCloses) {
  const std::string path = Write();
  Open(path);
  ASSERT_NE(g_VideoPlayer, nullptr) << console.All();
  // The reference stays good through the close further down, because closing keeps the player
  // object. It would not survive a failed open, which frees it.
  const VideoPlayer& p = *g_VideoPlayer;
  EXPECT_EQ(call.Number("video_get_status", {}), 2);
  EXPECT_NEAR(call.Number("video_get_duration", {}), 2000, 40);
  EXPECT_EQ(p.frameWidth, 64u);
  EXPECT_EQ(p.frameHeight, 48u);
  EXPECT_EQ(p.videoStream, 0);
  EXPECT_EQ(p.audioStream, 1);
  EXPECT_EQ(p.sampleRate, 44100u);
  EXPECT_EQ(p.channels, 1);
  EXPECT_EQ(p.capabilities & kVideoCanSeek, kVideoCanSeek);
  EXPECT_NE(g_VideoAudio, nullptr) << "the sound stream made the output";
  EXPECT_EQ(VideoEvents(), std::vector<std::string>{"video_start"});

  std::vector<double> drawn = Frame(16667);
  ASSERT_EQ(drawn[0], 0);
  EXPECT_EQ(GR_Surface_GetWidth(static_cast<int32_t>(drawn[1])), 64);
  EXPECT_EQ(GR_Surface_GetHeight(static_cast<int32_t>(drawn[1])), 48);
  EXPECT_EQ(p.stride, 64 * 4);
  EXPECT_EQ(Colour(), 'r');
  EXPECT_EQ(call.Number("video_get_position", {}), 40);
  // An open while a video is playing is refused with a message, and the current video carries on.
  Open(path);
  EXPECT_TRUE(console.Contains("Please close video player before attempting to play a new one\n"));

  // A second and a half later the picture is blue.
  Frame(1500000);
  // The clock now stands at 16.667 + 1500 = 1516.667 ms. The picture covering it runs from 1480 to
  // 1520 ms, and the position reported is its end.
  Frame(0);
  EXPECT_EQ(Colour(), 'b');
  EXPECT_EQ(call.Number("video_get_position", {}), 1520);
  // A seek back: the next draw reads from there.
  call.Number("video_seek_to", {Real(500)});
  EXPECT_EQ(call.Number("video_get_position", {}), 1520) << "not moved by the seek itself";
  Frame(0);
  EXPECT_EQ(Colour(), 'r');
  EXPECT_EQ(call.Number("video_get_position", {}), 520);
  // Paused, the clock and the picture hold.
  call.Number("video_seek_to", {Real(1500)});
  // Paused before a draw could fetch the blue picture, so red must stay. The clock keeps the
  // sought 1500 ms, 15000000 units, through five frames of 100 ms.
  call.Number("video_pause", {});
  for (int i = 0; i < 5; ++i) Frame(100000);
  EXPECT_EQ(Colour(), 'r');
  EXPECT_EQ(p.clock, 15000000);
  call.Number("video_resume", {});
  Frame(0);
  EXPECT_EQ(Colour(), 'b');

  // Closed: one update ends it with its event; the draw lets the surface go.
  call.Number("video_close", {});
  // The update inside this frame ends the player: it posts video_end and lets the sound output go.
  Frame(0);
  EXPECT_EQ(p.state.load(), kVideoFinishedHandled);
  EXPECT_EQ(g_VideoAudio, nullptr);
  EXPECT_EQ(VideoEvents(), std::vector<std::string>{"video_end"});
  EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
  // The player is used again for the next open.
  const VideoPlayer* before = g_VideoPlayer;
  Open(path);
  EXPECT_EQ(g_VideoPlayer, before);
  EXPECT_EQ(call.Number("video_get_status", {}), 2);
  EXPECT_EQ(VideoEvents(), std::vector<std::string>{"video_start"});
  Frame(0);
  EXPECT_EQ(Colour(), 'r');
}

TEST_F(VideoFileTest, TheEndStopsTheVideoOrStartsItAgain) {
  const std::string path = Write();
  for (bool loop : {true, false}) {
    Open(path);
    ASSERT_NE(g_VideoPlayer, nullptr);
    // Discards video_start, so the checks below see only what playing and ending post.
    VideoEvents();
    call.Number("video_enable_loop", {Real(loop ? 1 : 0)});
    bool rewound = false;
    int frames = 0;
    // A tenth of a second a frame: the end comes after some twenty.
    for (; frames < 60 && !rewound && g_VideoPlayer->state.load() != kVideoFinishedHandled; ++frames) {
      // A rewind shows as a clock lower than before the frame. It need not be 0, because the
      // update adds a tenth of a second right after the draw.
      const int64_t before = g_VideoPlayer->clock;
      Frame(100000);
      rewound = g_VideoPlayer->clock < before;
    }
    if (loop) {
      EXPECT_TRUE(rewound);
      EXPECT_GE(frames, 19);
      EXPECT_EQ(call.Number("video_get_status", {}), 2);
      // Starting again posts neither an end nor a start event.
      EXPECT_EQ(VideoEvents(), std::vector<std::string>{});
      Frame(0);
      EXPECT_EQ(Colour(), 'r');
      // A looping video does not end by itself, so it is closed here; otherwise the next pass
      // could not open the file and the video_end check would fail.
      call.Number("video_close", {});
      Frame(0);
    } else {
      EXPECT_FALSE(rewound);
      EXPECT_LT(frames, 30);
      EXPECT_EQ(call.Number("video_get_status", {}), 0);
    }
    EXPECT_EQ(VideoEvents(), std::vector<std::string>{"video_end"});
  }
}

// Narrow pictures, whose conversion the scaler's block stores overrun, reach
// the frame buffer whole: every pixel red and opaque.
TEST_F(VideoFileTest, NarrowVideosDrawEveryPixel) {
  // Rows of 8, 32, 40 and 28 bytes, among them an odd width.
  for (int width : {2, 8, 10, 7}) {
    test::VideoRecipe recipe = test::RedThenBlue();
    recipe.width = width;
    recipe.height = 2;
    recipe.audio = false;
    const std::string name = "narrow" + std::to_string(width) + ".avi";
    Open(Write(recipe, name.c_str()));
    ASSERT_NE(g_VideoPlayer, nullptr) << width << console.All();
    const std::vector<double> drawn = Frame(16667);
    ASSERT_EQ(drawn[0], 0) << width;
    EXPECT_EQ(GR_Surface_GetWidth(static_cast<int32_t>(drawn[1])), width);
    const std::vector<uint8_t> f = VideoTest::Frame();
    // The frame buffer has no padding between rows: width 7 gives 7 x 2 x 4 = 56 bytes.
    ASSERT_EQ(f.size(), size_t(width) * 2 * 4) << width;
    for (size_t i = 0; i < f.size(); i += 4) {
      EXPECT_GT(f[i], 200) << width << " pixel " << i / 4;
      EXPECT_LT(f[i + 1], 60) << width << " pixel " << i / 4;
      EXPECT_LT(f[i + 2], 60) << width << " pixel " << i / 4;
      EXPECT_EQ(f[i + 3], 255) << width << " pixel " << i / 4;
    }
    // Close and update together, as an open is refused while a video is still playing.
    call.Number("video_close", {});
    Frame(0);
    VideoEvents();
  }
}

TEST_F(VideoFileTest, FilesThatCannotPlayEndTheOpenWithTheirMessage) {
  // Write also leaves clip.avi in the folder, which the last part of this test opens.
  const std::vector<uint8_t> good = test::ReadBytes(Write());
  std::vector<uint8_t> garbage(3000);
  // A fixed pattern (7, 138, 13, ...) that is the same on every run and holds no video container.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
  test::WriteBytes(scratch_.Path("garbage.avi"), garbage);
  test::WriteBytes(scratch_.Path("header.avi"), std::vector<uint8_t>(good.begin(), good.begin() + 100));
  test::VideoRecipe silent = test::RedThenBlue();
  // This recipe drops the pictures and keeps the sound, so the file opens as a container but has
  // no video stream.
  silent.video = false;
  Write(silent, "sound.avi");
  test::VideoRecipe unknown = test::RedThenBlue();
  unknown.unknownVideoCodec = true;
  Write(unknown, "unknown.avi");
  struct Case {
    const char* file;
    std::string messages;
  } cases[] = {
      {"missing.avi",
       "Failed to create media source resolver for file. Error: 80070002.\n"
       "Failed to get file video source. Error: 80070002.\n"},
      {"garbage.avi",
       "Failed to create media source resolver for file. Error: C00D36C4.\n"
       "Failed to get file video source. Error: C00D36C4.\n"},
      {"header.avi",
       "Failed to create media source resolver for file. Error: C00D36C4.\n"
       "Failed to get file video source. Error: C00D36C4.\n"},
      {"sound.avi", "Error retrieving current media type from first video stream. Error: C00D36B3.\n"},
      {"unknown.avi", "Failed to set output media type on source reader. Error: C00D5212.\n"},
  };
  for (const Case& c : cases) {
    // Cleared for each file, so a message from an earlier case cannot satisfy the check.
    console.Clear();
    Open(scratch_.Path(c.file));
    EXPECT_EQ(g_VideoPlayer, nullptr) << c.file;
    // Joined into one text, so the messages must appear in this order with the freeing line
    // directly after them.
    EXPECT_TRUE(console.Contains(c.messages + "Video player being freed\n")) << c.file << "\n" << console.All();
    EXPECT_EQ(VideoEvents(), std::vector<std::string>{}) << c.file;
    EXPECT_EQ(call.Number("video_get_status", {}), 0);
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
  }
  // A player in its closed state is freed by a failed open as well.
  Open(scratch_.Path("clip.avi"));
  call.Number("video_close", {});
  // The update after the close leaves a player that is finished but still allocated, the state the
  // failed open below has to clean up.
  Frame(0);
  ASSERT_NE(g_VideoPlayer, nullptr);
  Open(scratch_.Path("missing.avi"));
  EXPECT_EQ(g_VideoPlayer, nullptr);
  EXPECT_EQ(g_VideoAudio, nullptr);
}

TEST_F(VideoFileTest, AFileCutShortPlaysWhatItHoldsAndEnds) {
  const std::vector<uint8_t> good = test::ReadBytes(Write());
  test::WriteBytes(scratch_.Path("half.avi"), std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2));
  Open(scratch_.Path("half.avi"));
  ASSERT_NE(g_VideoPlayer, nullptr) << console.All();
  int frames = 0;
  char first = '?';
  // The bound keeps a video that never ends from hanging the test; the frame count check then
  // fails instead.
  for (; frames < 100 && g_VideoPlayer->state.load() != kVideoFinishedHandled; ++frames) {
    Frame(100000);
    if (frames == 0) first = Colour();
  }
  EXPECT_EQ(first, 'r');
  EXPECT_LT(frames, 25) << "it ends before the whole video's length";
  // Events were not collected before this point, so one call returns both, in the order they were
  // posted.
  EXPECT_EQ(VideoEvents(), (std::vector<std::string>{"video_start", "video_end"}));
}

}  // namespace
