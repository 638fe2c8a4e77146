// A written game with one WAV sound: its create event plays the sound
// looping, a later step stops it, and the end reaches the script as the
// sound-ended event; the mix goes to SDL's disk driver for the test to read.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/AudioFiles.h"
#include "support/AudioGroupFile.h"
#include "support/HttpTestServer.h"
#include "support/PackageDescription.h"
#include "support/PackageScript.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/SoundChunkWriter.h"
#include "support/VideoFiles.h"

namespace {

constexpr test::script::PackageScript prog(" ");
std::string Num(int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; }
std::string Call(const std::string& name, int argc) { return "    call.i " + name + " " + std::to_string(argc) + "\n"; }
std::string Drop() { return "    popz.v\n"; }
std::string AsyncKey(const std::string& key) {
  return "    push.s \"" + key + "\"\n    conv.s.v\n    push.v builtin.async_load\n" + Call("ds_map_find_value", 2);
}

std::vector<uint8_t> Tone440() {
  test::WavFile wav;
  wav.rate = 22050;
  for (int i = 0; i < 22050; ++i) {
    const auto s = static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 440.0 * i / 22050.0)));
    test::PutLE16(wav.pcm, static_cast<uint16_t>(s));
  }
  return wav.Bytes();
}

// One more step in global.frames.
std::string CountFrame() { return "    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n"; }

// The end of create code that starts global.frames at 0.
std::string CountFromZero() { return Num(0) + "    pop.v.v global.frames\n    exit.i\n"; }

// The end of step code that, once past the frames, runs the last code and ends the game.
std::string EndAfter(int frames, const std::string& last = "") {
  return "    push.v global.frames\n    push.d " + std::to_string(frames) + "\n    set.d.v gt\n    bf done\n" + last +
         Num(0) + Call("game_end", 1) + Drop() + "done:\n    exit.i\n";
}

// A game of one obj_probe in a 64 x 64 room with its create and step code;
// further events follow it.
std::string ProbeGame(const std::string& name, const std::string& create, const std::string& step) {
  return "game \"" + name + "\"\nobject obj_probe\nroom rm_main 64 64\ninstance obj_probe 0 0\n" +
         "event obj_probe create 0\n" + create + "end\nevent obj_probe step 0\n" + step + "end\n";
}

// The tone as sound 0 of the default group.
void WriteTone(test::PackageWriter& w) {
  test::WriteSoundChunk(w, {test::SoundEntry{"snd_tone", 0, "", 1.0f, 0, 0, 1.0f}});
  test::WriteAudioGroupChunk(w, {{"audiogroup_default", "audiogroup_default.dat"}});
  test::WriteAudioDataChunk(w, {Tone440()});
}

// The tone as snd_near in the default group and snd_far, whose data is in group 1's far.dat.
void WriteNearAndFar(test::PackageWriter& w) {
  test::SoundEntry near{"snd_near", 0, "", 1.0f, 0, 0, 1.0f};
  test::SoundEntry far{"snd_far", 0, "", 1.0f, 1, 0, 1.0f};
  test::WriteSoundChunk(w, {near, far});
  test::WriteAudioGroupChunk(w, {{"audiogroup_default", "audiogroup_default.dat"}, {"audiogroup_far", "far.dat"}});
  test::WriteAudioDataChunk(w, {Tone440()});
}

// Plays sound 0 (looping, then stopped at frame 15, or once to its end).
std::string Description(bool loopAndStop = true) {
  std::string create;
  create += prog.Say("length", Num(0) + Call("audio_sound_length", 1));
  create += Num(loopAndStop ? 1 : 0) + Num(1) + Num(0) + Call("audio_play_sound", 3) + "    pop.v.v global.voice\n";
  create += prog.Say("playing", "    push.v global.voice\n" + Call("audio_is_playing", 1));
  create += CountFromZero();
  std::string step;
  step += CountFrame();
  step += "    push.v global.frames\n    push.d " + std::string(loopAndStop ? "15" : "-1") +
          "\n    set.d.v eq\n    bf later\n";
  step += "    push.v global.voice\n" + Call("audio_stop_sound", 1) + Drop();
  step += "later:\n" + EndAfter(90);
  std::string ended = prog.Say("ended", AsyncKey("was_stopped"));
  ended += prog.Say("voice minus played", AsyncKey("sound_id") + "    push.v global.voice\n    sub.v.v\n");
  ended += Num(0) + Call("game_end", 1) + Drop() + "    exit.i\n";
  const std::string status = prog.Say("status", AsyncKey("status")) + "    exit.i\n";
  return ProbeGame("Sound", create, step) + "event obj_probe other 80\n" + ended + "end\nevent obj_probe other 75\n" +
         status + "end\n";
}

class SoundRun : public test::RunnerFolderTest {
 protected:
  // The WAV tone in the package, or the streamed Ogg tone from its own file.
  test::ProcessResult Run(const std::vector<std::string>& extra, bool streamed = false) {
    const test::Package p = test::ReadPackageDescription(Description(!streamed), [streamed](test::PackageWriter& w) {
      test::SoundEntry tone;
      tone.name = "snd_tone";
      tone.duration = 1.0f;
      if (streamed) {
        tone.kind = 100;
        tone.file = "tone440.ogg";
      }
      test::WriteSoundChunk(w, {tone});
      test::WriteAudioGroupChunk(w, {{"audiogroup_default", "audiogroup_default.dat"}});
      test::WriteAudioDataChunk(w, {streamed ? std::vector<uint8_t>{} : Tone440()});
    });
    if (streamed) {
      const std::vector<uint8_t> ogg = test::OggFixtureFile("tone440_mono_22050");
      EXPECT_FALSE(ogg.empty());
      std::ofstream(folder_ + "/tone440.ogg", std::ios::binary)
          .write(reinterpret_cast<const char*>(ogg.data()), static_cast<std::streamsize>(ogg.size()));
    }
    std::vector<std::string> args = {"-noerrors"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunMixingTo(p, Mix(), args);
  }
  std::string Mix() const { return folder_ + "/mix.raw"; }
  // The tone reaches the device: away from gaps of silence, its sign
  // changes 880 times a second at 48 kHz.
  void ExpectTone440() const {
    const Tone t = HeardTone();
    ASSERT_GT(t.heard, 4800u) << "a tenth of a second at least";
    EXPECT_GT(t.peak, 0.05f);
    EXPECT_NEAR(t.Pitch(), 440.0, 20.0);
  }
  // What the left channel holds away from its gaps of silence.
  struct Tone {
    size_t heard = 0, changes = 0;
    float peak = 0.0f;
    double Pitch() const { return changes / 2.0 / (heard / 48000.0); }
  };
  Tone HeardTone() const {
    Tone t;
    bool positive = false;
    for (float s : Left()) {
      if (s == 0.0f) continue;
      if (t.heard > 0 && (s > 0.0f) != positive) ++t.changes;
      positive = s > 0.0f;
      t.peak = std::max(t.peak, std::fabs(s));
      ++t.heard;
    }
    return t;
  }
  // The left channel of the float stereo mix.
  std::vector<float> Left() const {
    std::vector<float> left;
    FILE* f = fopen(Mix().c_str(), "rb");
    if (f == nullptr) return left;
    float frame[2];
    while (fread(frame, sizeof frame, 1, f) == 1) left.push_back(frame[0]);
    fclose(f);
    return left;
  }
};

TEST_F(SoundRun, APlayedSoundIsHeardAtItsPitchAndItsStopReachesTheScript) {
  const test::ProcessResult r = Run({});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 5u) << r.out << r.err;
  EXPECT_EQ(said[0], "length 1") << r.out;
  EXPECT_EQ(said[1], "playing 1");
  EXPECT_EQ(said[2], "status available");
  EXPECT_EQ(said[3], "ended 1");
  EXPECT_EQ(said[4], "voice minus played 0");

  ExpectTone440();
}

TEST_F(SoundRun, AStreamedOggSoundPlaysFromItsOwnFileToItsEnd) {
  const test::ProcessResult r = Run({}, true);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 5u) << r.out << r.err;
  EXPECT_EQ(said[1], "playing 1");
  EXPECT_EQ(said[3], "ended 0") << "it played to its end";
  EXPECT_EQ(said[4], "voice minus played 0");
  EXPECT_EQ(r.out.find("Failed to find streamed sound"), std::string::npos) << r.out;
  ExpectTone440();
}

TEST_F(SoundRun, WithoutAudioTheGameHearsItIsUnavailableAndNothingIsWritten) {
  const test::ProcessResult r = Run({"-noaudio"});
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_GE(said.size(), 3u) << r.out << r.err;
  EXPECT_EQ(said[0], "length -1");  // asked of no library
  EXPECT_EQ(said[1], "playing 0");
  EXPECT_EQ(said[2], "status unavailable");
  for (float s : Left()) ASSERT_EQ(s, 0.0f);
}

// Two audio groups: the package's own, whose sound is in the package and
// plays, and one whose data file is never loaded, whose sound is refused.
TEST_F(SoundRun, TheDefaultGroupLoadsAtStartAndAGroupNeverLoadedStaysUnloaded) {
  std::string create;
  create += prog.Say("far", Num(0) + Num(1) + Num(1) + Call("audio_play_sound", 3));
  create += prog.Say("near", Num(0) + Num(1) + Num(0) + Call("audio_play_sound", 3) + Call("audio_is_playing", 1));
  create += CountFromZero();
  std::string step = CountFrame();
  step += EndAfter(10);
  const std::string text = ProbeGame("Groups", create, step);
  const test::Package p = test::ReadPackageDescription(text, WriteNearAndFar);
  const test::ProcessResult r = RunMixingTo(p, Mix(), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 2u) << r.out << r.err;
  EXPECT_EQ(said[0], "far -1");
  EXPECT_EQ(said[1], "near 1");
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("Audio group 0 -> Loaded\n"), std::string::npos) << all;
  EXPECT_EQ(all.find("Audio group 1 -> "), std::string::npos) << "never loaded: " << all;
  EXPECT_NE(all.find("Error: Audio group for snd_far (1) is not loaded\n"), std::string::npos) << all;
  ExpectTone440();
}

// A group whose sound lives in its own data file: the load reads the file,
// the group's event reaches the script, a second load is refused and the
// sound then plays.
TEST_F(SoundRun, AGroupLoadedFromItsDataFilePostsItsEventAndItsSoundPlays) {
  std::string create = prog.Say("load", Num(1) + Call("audio_group_load", 1));
  create += prog.Say("loaded", Num(1) + Call("audio_group_is_loaded", 1));
  create += CountFromZero();
  std::string step = CountFrame();
  step += EndAfter(120);
  // The default group's own load, at start, is answered too: only group 1
  // is looked at.
  std::string loaded = AsyncKey("group_id") + "    push.d 1\n    set.d.v eq\n    bf other\n";
  loaded += prog.Say("event", AsyncKey("type")) + prog.Say("group", AsyncKey("group_id"));
  loaded += prog.Say("again", Num(1) + Call("audio_group_load", 1));
  loaded += prog.Say("playing", Num(1) + Num(1) + Num(0) + Call("audio_play_sound", 3) + Call("audio_is_playing", 1));
  loaded += "other:\n    exit.i\n";
  const std::string text = ProbeGame("Groups", create, step) + "event obj_probe other 72\n" + loaded + "end\n";
  const test::Package p = test::ReadPackageDescription(text, WriteNearAndFar);
  test::AudioGroupFile group;
  group.entries = {test::AudioGroupFile::Sized(Tone440())};
  std::ofstream(folder_ + "/far.dat", std::ios::binary) << group.Bytes();
  const test::ProcessResult r = RunMixingTo(p, Mix(), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 6u) << r.out << r.err;
  EXPECT_EQ(said[0], "load 1");
  EXPECT_EQ(said[1], "loaded 0") << "the load finishes in a later frame";
  EXPECT_EQ(said[2], "event audiogroup_load");
  EXPECT_EQ(said[3], "group 1");
  EXPECT_EQ(said[4], "again 0");
  EXPECT_EQ(said[5], "playing 1");
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("audio_group_load() -> Group 'audiogroup_far' is already loaded\n"), std::string::npos) << all;
  ExpectTone440();
}

// A file that is not there: each open reports it and frees the player, and
// the player's answers are those of no video.
TEST_F(SoundRun, AVideoThatIsNotThereIsReportedAtEachOpenAndAnswersAsNoVideo) {
  std::string step = "    push.s \"clip.mp4\"\n    conv.s.v\n" + Call("video_open", 1) + Drop();
  step += CountFrame();
  std::string last;
  for (const char* name : {"video_get_status", "video_get_duration", "video_get_position", "video_get_volume",
                           "video_is_looping"})
    last += prog.Say(name, Call(name, 0));
  last += prog.Say("draw", Call("video_draw", 0));
  last += Num(5) + Call("video_seek_to", 1) + Drop();
  step += EndAfter(100, last);
  const std::string text = ProbeGame("Video", CountFromZero(), step) + "event obj_probe other 70\n" +
                           prog.Say("video event", AsyncKey("type")) + "    exit.i\nend\n";
  const test::Package p = test::ReadPackageDescription(text, [](test::PackageWriter&) {});
  const test::ProcessResult r = RunMixingTo(p, Mix(), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 6u) << r.out << r.err;
  EXPECT_EQ(said[0], "video_get_status 0");
  EXPECT_EQ(said[1], "video_get_duration 0");
  EXPECT_EQ(said[2], "video_get_position 0");
  EXPECT_EQ(said[3], "video_get_volume 1");
  EXPECT_EQ(said[4], "video_is_looping 0");
  EXPECT_EQ(said[5].rfind("draw [ -1", 0), 0u) << said[5];
  const std::string all = r.out + r.err;
  const std::string failed =
      "Failed to create media source resolver for file. Error: 80070002.\n"
      "Failed to get file video source. Error: 80070002.\n"
      "Video player being freed\n";
  size_t count = 0;
  for (size_t at = all.find(failed); at != std::string::npos; at = all.find(failed, at + 1)) ++count;
  EXPECT_EQ(count, 101u) << "each open";
  EXPECT_EQ(all.find("Error seeking video"), std::string::npos) << "a seek without a player does nothing\n" << all;
}

// Video games: each step draws the video and says the frame, the pixel in
// the middle of the picture (0xBBGGRR) and the position; the video events
// are said too.
std::string SayVideoFrame() {
  std::string code = CountFrame();
  code += Call("video_draw", 0) + "    pop.v.v global.drawn\n";
  code += prog.Say("frame", "    push.v global.frames\n");
  // Only a status of 0 comes with a surface.
  code += Num(0) + "    push.v global.drawn\n" + Call("array_get", 2) + "    push.d 0\n    set.d.v eq\n    bf nopicture\n";
  code += prog.Say("pixel", Num(24) + Num(32) + Num(1) + "    push.v global.drawn\n" + Call("array_get", 2) +
                           Call("surface_getpixel", 3));
  code += "nopicture:\n";
  code += prog.Say("position", Call("video_get_position", 0));
  return code;
}
std::string OpenClip() { return "    push.s \"clip.avi\"\n    conv.s.v\n" + Call("video_open", 1) + Drop(); }
// Runs the code when global.frames is the number.
std::string AtFrame(int frame, const std::string& code) {
  const std::string skip = "not" + std::to_string(frame);
  return "    push.v global.frames\n    push.d " + std::to_string(frame) + "\n    set.d.v eq\n    bf " + skip + "\n" +
         code + skip + ":\n";
}

struct VideoFrame {
  int frame = 0;
  bool pictured = false;  // the draw gave a surface
  int red = 0, green = 0, blue = 0;
  double position = -1;
  char Colour() const {
    if (red > 200 && green < 60 && blue < 60) return 'r';
    if (blue > 200 && red < 60 && green < 60) return 'b';
    return '?';
  }
};

// The frames said, and the video events in "events".
std::vector<VideoFrame> VideoFrames(const std::vector<std::string>& said, std::vector<std::string>* events) {
  std::vector<VideoFrame> frames;
  for (const std::string& line : said) {
    if (line.rfind("frame ", 0) == 0) {
      frames.emplace_back();
      frames.back().frame = std::stoi(line.substr(6));
    } else if (line.rfind("pixel ", 0) == 0 && !frames.empty()) {
      const auto c = static_cast<uint32_t>(std::stod(line.substr(6)));
      frames.back().pictured = true;
      frames.back().red = static_cast<int>(c & 0xFF);
      frames.back().green = static_cast<int>((c >> 8) & 0xFF);
      frames.back().blue = static_cast<int>((c >> 16) & 0xFF);
    } else if (line.rfind("position ", 0) == 0 && !frames.empty()) {
      frames.back().position = std::stod(line.substr(9));
    } else if (line.rfind("video ", 0) == 0) {
      events->push_back(line.substr(6));
    }
  }
  return frames;
}

// A run that showed the whole clip once: 150 frames at least, its start
// and end events, red up to its first second and blue up to its second.
void ExpectTheClipShownWhole(const test::ProcessResult& r) {
  std::vector<std::string> events;
  const std::vector<VideoFrame> frames = VideoFrames(test::SaidLines(r.out), &events);
  ASSERT_GE(frames.size(), 150u) << r.out << r.err;
  EXPECT_EQ(events, (std::vector<std::string>{"video_start", "video_end"}));
  int red = 0, blue = 0;
  for (const VideoFrame& f : frames) {
    if (!f.pictured || f.position <= 0) continue;
    if (f.position <= 1000) {
      EXPECT_EQ(f.Colour(), 'r') << "frame " << f.frame << " at " << f.position;
      ++red;
    } else if (f.position <= 2000) {
      EXPECT_EQ(f.Colour(), 'b') << "frame " << f.frame << " at " << f.position;
      ++blue;
    }
  }
  EXPECT_GT(red, 0);
  EXPECT_GT(blue, 0);
}

class VideoRun : public SoundRun {
 protected:
  void WriteClip() const { ASSERT_TRUE(test::WriteVideo(folder_ + "/clip.avi", test::RedThenBlue())); }
  test::ProcessResult RunVideo(const std::string& create, const std::string& step) const {
    // A room of the window's first size: no resize, which would take the video's surface with it.
    std::string text = ProbeGame("Video", create + CountFromZero(), step) + "event obj_probe other 70\n" +
                             prog.Say("video", AsyncKey("type")) + "    exit.i\nend\n";
    text.replace(text.find("room rm_main 64 64"), 18, "room rm_main 640 480");
    const test::Package p = test::ReadPackageDescription(text, [](test::PackageWriter&) {});
    return RunMixingTo(p, Mix(), {"-noerrors"});
  }
};

// The frame loop's clock is the real time between frames, so which frame
// shows which second depends on the machine's pace (red in frames 10 to 40
// and blue in 70 to 100 at 60 frames a second): every picture shown is
// checked against the position the player reports beside it instead.
TEST_F(VideoRun, AVideoPlaysItsPicturesAndItsToneAtTheVolumeSet) {
  WriteClip();
  const std::string create = OpenClip() + "    push.d 0.5\n" + Call("video_set_volume", 1) + Drop();
  const test::ProcessResult r = RunVideo(create, SayVideoFrame() + EndAfter(150));
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  ASSERT_NO_FATAL_FAILURE(ExpectTheClipShownWhole(r));
  // The tone is heard at half its written level.
  const Tone t = HeardTone();
  ASSERT_GT(t.heard, 48000u) << "a second at least";
  EXPECT_NEAR(t.Pitch(), 440.0, 20.0);
  // Mono reaches each side of the stereo mix at -3 dB.
  EXPECT_NEAR(t.peak, 0.5 * 0.5 * M_SQRT1_2, 0.02);
}

// A seek to the second half shows blue at the next draw; a pause holds the
// picture and the position; a loop starts it again; a close ends it and the
// next open plays again.
TEST_F(VideoRun, SeekPauseLoopCloseAndASecondOpen) {
  WriteClip();
  std::string step = SayVideoFrame();
  step += AtFrame(5, Num(1500) + Call("video_seek_to", 1) + Drop());
  step += AtFrame(6, Call("video_pause", 0) + Drop());
  step += AtFrame(14, Call("video_resume", 0) + Drop() + Num(1) + Call("video_enable_loop", 1) + Drop());
  step += AtFrame(90, Call("video_close", 0) + Drop());
  step += AtFrame(91, OpenClip() + prog.Say("status", Call("video_get_status", 0)));
  step += EndAfter(96);
  const test::ProcessResult r = RunVideo(OpenClip(), step);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  std::vector<std::string> events;
  const std::vector<VideoFrame> frames = VideoFrames(said, &events);
  ASSERT_GE(frames.size(), 96u) << r.out << r.err;
  EXPECT_EQ(events, (std::vector<std::string>{"video_start", "video_end", "video_start"}));
  EXPECT_NE(std::find(said.begin(), said.end(), "status 2"), said.end()) << r.out;
  EXPECT_EQ(frames[0].Colour(), 'r');
  EXPECT_EQ(frames[5].Colour(), 'b') << "frame 6, the draw after the seek";
  EXPECT_GE(frames[5].position, 1500);
  for (int i = 6; i < 13; ++i) {
    EXPECT_EQ(frames[i].Colour(), 'b') << frames[i].frame;
    EXPECT_EQ(frames[i].position, frames[5].position) << frames[i].frame;
  }
  // Looping: once past the end the position starts again from the first pictures.
  bool restarted = false;
  for (int i = 14; i < 89; ++i)
    if (frames[i].position < frames[i - 1].position) {
      restarted = true;
      if (i + 1 < 89) {
        EXPECT_EQ(frames[i + 1].Colour(), 'r') << frames[i + 1].frame;
      }
      break;
    }
  EXPECT_TRUE(restarted);
  EXPECT_FALSE(frames[90].pictured) << "frame 91: closed, no surface";
  EXPECT_EQ(frames[91].Colour(), 'r') << "frame 92, the second open's first picture";
}

// A video from an address: the name is no file of the game's, so it goes
// to the open as it is, and the local server's video plays.
TEST_F(VideoRun, AVideoFromAnAddressPlaysAsItsFileDoes) {
  const std::string served = folder_ + "/served.avi";
  ASSERT_TRUE(test::WriteVideo(served, test::RedThenBlue()));
  const std::vector<uint8_t> bytes = test::ReadBytes(served);
  test::HttpTestServer server;
  test::HttpAnswer clip;
  clip.body.assign(bytes.begin(), bytes.end());
  server.Answer("/clip.avi", clip);
  const std::string open = "    push.s \"" + server.Url("/clip.avi") + "\"\n    conv.s.v\n" + Call("video_open", 1) + Drop();
  const test::ProcessResult r = RunVideo(open, SayVideoFrame() + EndAfter(150));
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Unable to find file in bundle, passing to video open as-is\n"), std::string::npos) << r.out;
  ASSERT_NO_FATAL_FAILURE(ExpectTheClipShownWhole(r));
  EXPECT_FALSE(server.Received().empty());
}

// A server that takes the request and answers nothing: the open fails once
// the reader has waited, with the open's messages, and the game goes on.
TEST_F(VideoRun, ASilentServerFailsTheOpenAndTheGameGoesOn) {
  test::HttpTestServer server;
  test::HttpAnswer silent;
  silent.silent = true;
  server.Answer("/clip.avi", silent);
  const std::string open = "    push.s \"" + server.Url("/clip.avi") + "\"\n    conv.s.v\n" + Call("video_open", 1) + Drop();
  const test::ProcessResult r = RunVideo(open, SayVideoFrame() + EndAfter(3));
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("Failed to create media source resolver for file. Error: 800705B4.\n"
                     "Failed to get file video source. Error: 800705B4.\n"
                     "Video player being freed\n"),
            std::string::npos)
      << all;
  std::vector<std::string> events;
  const std::vector<VideoFrame> frames = VideoFrames(test::SaidLines(r.out), &events);
  ASSERT_GE(frames.size(), 3u) << r.out << r.err;
  EXPECT_FALSE(frames[0].pictured);
  EXPECT_TRUE(events.empty());
  ASSERT_EQ(server.Received().size(), 1u);
  EXPECT_EQ(server.Received()[0].path, "/clip.avi");
}

// An emitter routed to a script bus whose gain is 0: the sound plays but is
// not heard until the gain becomes 1, half a second in.
TEST_F(SoundRun, AScriptBusSilencesItsEmitterUntilItsGainIsRaised) {
  const auto setGain = [](int gain) {
    return Num(gain) + "    push.s \"gain\"\n    conv.s.v\n    push.v global.bus\n" + Call("variable_struct_set", 3) +
           Drop();
  };
  std::string create = Call("audio_bus_create", 0) + "    pop.v.v global.bus\n";
  create += Call("audio_emitter_create", 0) + "    pop.v.v global.emitter\n";
  create += "    push.v global.bus\n    push.v global.emitter\n" + Call("audio_emitter_bus", 2) + Drop();
  create += setGain(0);
  create += Num(1) + Num(1) + Num(0) + "    push.v global.emitter\n" + Call("audio_play_sound_on", 4) +
            "    pop.v.v global.voice\n";
  create += prog.Say("playing", "    push.v global.voice\n" + Call("audio_is_playing", 1));
  create += prog.Say("gain", "    push.s \"gain\"\n    conv.s.v\n    push.v global.bus\n" + Call("variable_struct_get", 2));
  create += CountFromZero();
  std::string step = CountFrame();
  step += "    push.v global.frames\n    push.d 30\n    set.d.v eq\n    bf later\n" + setGain(1);
  step += "later:\n" + EndAfter(90);
  const std::string text = ProbeGame("Bus", create, step);
  const test::Package p = test::ReadPackageDescription(text, WriteTone);
  const test::ProcessResult r = RunMixingTo(p, Mix(), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 2u) << r.out << r.err;
  EXPECT_EQ(said[0], "playing 1");
  EXPECT_EQ(said[1], "gain 0");
  const std::vector<float> left = Left();
  size_t silent = 0;
  while (silent < left.size() && left[silent] == 0.0f) ++silent;
  EXPECT_GT(silent, 12000u) << "a quarter of a second at least, though the sound plays from the start";
  ExpectTone440();
}

// Sound data whose length runs past its container: the package is refused
// whole, a group file is refused at its load, and nothing past either is
// ever mixed.
TEST_F(SoundRun, SoundDataLongerThanItsPackageOrGroupFileIsRefused) {
  std::string create = prog.Say("load", Num(1) + Call("audio_group_load", 1));
  create += Num(0) + Num(1) + Num(0) + Call("audio_play_sound", 3) + Drop();
  create += CountFromZero();
  std::string step = CountFrame();
  step += EndAfter(30, prog.Say("loaded", Num(1) + Call("audio_group_is_loaded", 1)) + Num(1) + Num(1) + Num(0) +
                           Call("audio_play_sound", 3) + Drop());
  const std::string text = ProbeGame("Bounds", create, step);
  for (const bool inPackage : {true, false}) {
    SCOPED_TRACE(inPackage ? "package" : "group file");
    test::Package p = test::ReadPackageDescription(text, WriteNearAndFar);
    test::AudioGroupFile group;
    group.entries = {test::AudioGroupFile::Sized(Tone440())};
    std::string file = group.Bytes();
    if (inPackage) {
      const uint32_t entry = p.label("audo0");
      const uint32_t past = p.size() - entry - 4 + 500;
      memcpy(p.image.data() + entry, &past, 4);
    } else {
      file = test::AudioGroupFile::WithWord(file, 24, 64u << 20);
    }
    std::ofstream(folder_ + "/far.dat", std::ios::binary) << file;
    const test::ProcessResult r = RunMixingTo(p, Mix(), {"-noerrors"});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    const std::string all = r.out + r.err;
    if (inPackage) {
      EXPECT_EQ(r.exitCode, 1) << all;
      EXPECT_NE(all.find("Error loading game data: the AUDO chunk is malformed"), std::string::npos) << all;
      EXPECT_TRUE(test::SaidLines(r.out).empty()) << all;
    } else {
      EXPECT_EQ(r.exitCode, 0) << all;
      EXPECT_NE(all.find("Format error loading "), std::string::npos) << all;
      EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"load 1", "loaded 0"})) << all;
      ExpectTone440();
    }
  }
}

// Ogg sounds decoded whole at their group's load that claim far more than
// they hold: the one past the ceiling is refused with a logged line, the one
// below it takes only what it holds and plays; the runner goes on.
TEST_F(SoundRun, DecodedSoundsClaimingHugeLengthsAreRefusedOrTakeOnlyWhatTheyHold) {
  std::string create = Num(1) + Call("audio_group_load", 1) + Drop();
  create += CountFromZero();
  std::string step = CountFrame();
  step += "    push.v global.frames\n    push.d 30\n    set.d.v eq\n    bf later\n";
  step += prog.Say("loaded", Num(1) + Call("audio_group_is_loaded", 1));
  step += prog.Say("huge", Num(0) + Num(1) + Num(0) + Call("audio_play_sound", 3) + Call("audio_is_playing", 1));
  step += prog.Say("long", Num(0) + Num(1) + Num(1) + Call("audio_play_sound", 3) + Call("audio_is_playing", 1));
  step += "later:\n" + EndAfter(90);
  const std::string text = ProbeGame("Claims", create, step);
  const test::Package p = test::ReadPackageDescription(text, [](test::PackageWriter& w) {
    test::SoundEntry huge{"snd_huge", 103, "", 1.0f, 1, 0, 1.0f};
    test::SoundEntry claims{"snd_long", 103, "", 1.0f, 1, 1, 1.0f};
    test::WriteSoundChunk(w, {huge, claims});
    test::WriteAudioGroupChunk(w, {{"audiogroup_default", "audiogroup_default.dat"}, {"audiogroup_big", "big.dat"}});
    test::WriteAudioDataChunk(w, {});
  });
  const std::vector<uint8_t> ogg = test::OggFixtureFile("tone440_mono_22050");
  ASSERT_FALSE(ogg.empty());
  test::AudioGroupFile group;
  group.entries = {test::AudioGroupFile::Sized(test::OggWithLastGranule(ogg, (uint64_t(1) << 40) + (1u << 20))),
                   test::AudioGroupFile::Sized(test::OggWithLastGranule(ogg, 300000000u))};
  std::ofstream(folder_ + "/big.dat", std::ios::binary) << group.Bytes();
  const test::ProcessResult r = RunMixingTo(p, Mix(), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.exitCode, 0) << all;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"loaded 1", "huge 0", "long 1"})) << all;
  EXPECT_NE(all.find("Error: Decoded sound of "), std::string::npos) << all;
  ExpectTone440();
}

// A voice count far past the ceiling is held there with one line, quickly,
// and sounds still play.
TEST_F(SoundRun, AHugeChannelCountIsHeldAtTheCeilingAndSoundsStillPlay) {
  std::string create = Num(100000) + Call("audio_channel_num", 1) + Drop();
  create += prog.Say("playing", Num(0) + Num(1) + Num(0) + Call("audio_play_sound", 3) + Call("audio_is_playing", 1));
  create += CountFromZero();
  std::string step = CountFrame();
  step += EndAfter(60);
  const std::string text = ProbeGame("Voices", create, step);
  const test::Package p = test::ReadPackageDescription(text, WriteTone);
  const test::ProcessResult r = RunMixingTo(p, Mix(), {"-noerrors"}, 30000);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  const std::string all = r.out + r.err;
  EXPECT_EQ(r.exitCode, 0) << all;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"playing 1"})) << all;
  const std::string line = "Warning: Audio channel count 100000 is more than 4096; using 4096\n";
  EXPECT_NE(all.find(line), std::string::npos) << all;
  EXPECT_EQ(all.find(line), all.rfind(line)) << "one line";
  ExpectTone440();
}

// An infinite voice gain and a NaN sound gain set by script: the mix stays
// finite throughout, and once the voice's gain is 1 again the tone is heard
// at its own level.
TEST_F(SoundRun, NonFiniteGainsNeverReachTheMix) {
  const auto gain = [](const std::string& target, const std::string& value) {
    return Num(0) + "    push.d " + value + "\n    conv.d.v\n" + target + Call("audio_sound_gain", 3) + Drop();
  };
  std::string create = Num(1) + Num(1) + Num(0) + Call("audio_play_sound", 3) + "    pop.v.v global.voice\n";
  create += gain("    push.v global.voice\n", "inf");
  create += CountFromZero();
  std::string step = CountFrame();
  step += "    push.v global.frames\n    push.d 20\n    set.d.v eq\n    bf later\n";
  step += gain(Num(0), "nan") + gain(Num(0), "1") + gain("    push.v global.voice\n", "1");
  step += "later:\n" + EndAfter(90);
  const std::string text = ProbeGame("Gains", create, step);
  const test::Package p = test::ReadPackageDescription(text, WriteTone);
  const test::ProcessResult r = RunMixingTo(p, Mix(), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<float> left = Left();
  ASSERT_GT(left.size(), 48000u);
  size_t nonFinite = 0;
  float loud = 0.0f;
  for (float s : left) {
    if (!std::isfinite(s)) ++nonFinite;
    else loud = std::max(loud, std::fabs(s));
  }
  EXPECT_EQ(nonFinite, 0u);
  EXPECT_GT(loud, 1.0f) << "the ceiling still lets the voice be loud";
  // The last half second is the tone at its own level again.
  float tail = 0.0f;
  for (size_t i = left.size() - 24000; i < left.size(); ++i) tail = std::max(tail, std::fabs(left[i]));
  EXPECT_GT(tail, 0.05f);
  EXPECT_LT(tail, 1.0f);
}

std::string PlayLooping(const std::string& name, int priority) {
  return Num(1) + Num(priority) + Num(0) + Call("audio_play_sound", 3) + "    pop.v.v global." + name + "\n";
}
std::string StopSound(const std::string& name) { return "    push.v global." + name + "\n" + Call("audio_stop_sound", 1) + Drop(); }

// The ended events of a game whose plays stand in the globals named: one
// "ended <name> <was_stopped>" line an event, by the play it names.
std::string EndedByPlay(const std::vector<std::string>& names) {
  std::string ended;
  for (const std::string& name : names) {
    ended += AsyncKey("sound_id") + "    push.v global." + name + "\n    set.v.v eq\n    bf not" + name + "\n";
    ended += prog.Say("ended " + name, AsyncKey("was_stopped")) + "not" + name + ":\n";
  }
  return "event obj_probe other 80\n" + ended + "    exit.i\nend\n";
}

// Plays that take the source an earlier play was stopped on, in the same
// step: music faded to gain 0, stopped, and the next track started on the
// one voice there is; and a third play that takes the place of a lower one
// of two voices. Every play gets one ended event, when it ends: the looping
// ones only when the game stops them, many frames later, while they still
// play.
TEST_F(SoundRun, APlayOnTheSourceOfOneJustStoppedEndsOnceAndOnlyAtItsOwnEnd) {
  struct Case {
    const char* name;
    std::string create, step;
    std::vector<std::string> plays, want;
  };
  const std::string toZero = Num(0) + Num(0) + "    push.v global.music\n" + Call("audio_sound_gain", 3) + Drop();
  const std::vector<Case> cases = {
      {"the next track",
       Num(1) + Call("audio_channel_num", 1) + Drop() + PlayLooping("music", 1),
       AtFrame(3, toZero) + AtFrame(6, StopSound("music") + PlayLooping("next", 1) + prog.Say("next", Num(1))) +
           AtFrame(40, prog.Say("playing", "    push.v global.next\n" + Call("audio_is_playing", 1)) +
                           StopSound("next")),
       {"music", "next"},
       {"next 1", "ended music 1", "playing 1", "ended next 1"}},
      {"a play by priority",
       Num(2) + Call("audio_channel_num", 1) + Drop() + PlayLooping("low", 1) + PlayLooping("other", 1) +
           PlayLooping("high", 5),
       AtFrame(30, prog.Say("playing", "    push.v global.high\n" + Call("audio_is_playing", 1)) +
                       StopSound("high")) +
           AtFrame(40, prog.Say("stop other", Num(1)) + StopSound("other")),
       {"low", "other", "high"},
       {"ended low 1", "playing 1", "ended high 1", "stop other 1", "ended other 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        ProbeGame("Ends", c.create + CountFromZero(), CountFrame() + c.step + EndAfter(60)) + EndedByPlay(c.plays);
    const test::Package p = test::ReadPackageDescription(text, WriteTone);
    const test::ProcessResult r = RunOffscreen(p, {"-noerrors"});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(test::SaidLines(r.out), c.want) << r.out << r.err;
  }
}

}  // namespace
