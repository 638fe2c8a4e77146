// Whole frames of written games that play packaged sequences on a layer: a
// red square clipped by a disc through a clip-mask track beside a text
// track, and a square slid along by its position track. The frames are
// saved and probed. The game also asks whether
// its sequence instance has evaluation nodes and says so when it has none.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/GoldenFrame.h"
#include "support/PackageDescription.h"
#include "support/SaidLines.h"
#include "support/SequenceChunkWriter.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu;

std::string Text(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
std::string Number(int n) { return "    push.d " + std::to_string(n) + "\n    conv.d.v\n"; }
std::string Say(const std::string& text) {
  return Text("said:" + text) + "    call.i show_debug_message 1\n    popz.v\n";
}

std::string Game() {
  std::string g = "game \"SequenceFrames\"\n";
  g += "sprite spr_red 16 16 box 0x0000FF\nsprite spr_disc 16 16 disc 0xFFFFFF\n";
  g += "object obj_watch\nroom rm_main 64 48\ninstance obj_watch 0 0\n";
  g += "event obj_watch create\n" + Number(0) + "    pop.v.v global.frame\n" + Text("seqs") + Number(100) +
       "    call.i layer_create 2\n    pop.v.v global.L\n";
  // layer_sequence_create(layer, x, y, sequence): the clip at (0, 0), the text at (0, 24).
  for (const auto& [index, y, name] : {std::tuple<int, int, const char*>{0, 0, "clip"}, {1, 24, "text"}})
    g += Number(index) + Number(y) + Number(0) +
         "    push.v global.L\n    call.i layer_sequence_create 4\n"
         "    pop.v.v global." +
         std::string(name) + "\n";
  g += "    exit.i\nend\n";
  g += "event obj_watch step 0\n    push.v global.frame\n    push.d 1\n    add.d.v\n    pop.v.v global.frame\n"
       "    push.v global.frame\n    push.d 2\n    set.d.v eq\n    bf asked\n" +
       Text("activeTracks") +
       "    push.v global.clip\n    call.i layer_sequence_get_instance 1\n"
       "    call.i variable_struct_get 2\n    call.i array_length 1\n    push.d 0\n    set.d.v eq\n    bf asked\n" +
       Say("no nodes") + "    call.i game_end 0\n    popz.v\nasked:\n    exit.i\nend\n";
  g += "event obj_watch draw 75\n    push.v global.frame\n    push.d 5\n    set.d.v eq\n    bf later\n" +
       Text("frame.png") +
       "    call.i screen_save 1\n    popz.v\n    call.i game_end 0\n    popz.v\n"
       "later:\n    exit.i\nend\n";
  return g;
}

test::TrackDesc Keyed(const std::string& type, const std::string& name, test::ChannelDesc channel) {
  test::TrackDesc t = test::Track(type, name);
  t.keys = {test::KeyDesc{0.0f, 60.0f, 0, {channel}}};
  return t;
}

void WriteSequences(test::PackageWriter& w) {
  w.header().width = 64;
  w.header().height = 48;
  test::ChannelDesc red, disc, text;
  red.index = 0;
  disc.index = 1;
  text.text = "MMMM";
  test::TrackDesc mask = test::Track("ClipMask_Mask", "mask");
  mask.children = {Keyed("GraphicTrack", "disc", disc)};
  test::TrackDesc subject = test::Track("ClipMask_Subject", "subject");
  subject.children = {Keyed("GraphicTrack", "red", red)};
  test::TrackDesc clip = test::Track("ClipMaskTrack", "clip");
  clip.children = {mask, subject};
  test::SequenceDesc clipped;
  clipped.name = "seq_clip";
  clipped.tracks = {clip};
  test::SequenceDesc lettered;
  lettered.name = "seq_text";
  lettered.tracks = {Keyed("TextTrack", "words", text)};
  test::WriteSequenceChunk(w, {clipped, lettered});
}

// How the slide game brings its head to the frame it saves.
enum class Reach { Played, HeldFromTheStart, MovedWhileDrawing };

// A game playing sequence 0, or holding it paused with the head put at
// `head` when it starts or at the start of each draw, that saves the frame
// drawn once the head has reached `head`. It gives up after 60 frames.
std::string SlideGame(int head, Reach reach) {
  std::string g =
      "game \"Slide\"\nsprite spr_red 4 4 box 0x0000FF\nobject obj_watch\nroom rm_main 64 16\n"
      "instance obj_watch 0 0\n";
  g += "event obj_watch create\n" + Number(0) + "    pop.v.v global.frame\n" + Text("seqs") + Number(100) +
       "    call.i layer_create 2\n    pop.v.v global.L\n" + Number(0) + Number(0) + Number(0) +
       "    push.v global.L\n    call.i layer_sequence_create 4\n    pop.v.v global.E\n";
  const std::string moveHead = Number(head) + "    push.v global.E\n    call.i layer_sequence_headpos 2\n    popz.v\n";
  if (reach != Reach::Played) g += "    push.v global.E\n    call.i layer_sequence_pause 1\n    popz.v\n";
  if (reach == Reach::HeldFromTheStart) g += moveHead;
  g += "    exit.i\nend\n";
  g += "event obj_watch step 0\n    push.v global.frame\n    push.d 1\n    add.d.v\n    pop.v.v global.frame\n"
       "    push.v global.frame\n    push.d 60\n    set.d.v gt\n    bf going\n    call.i game_end 0\n    popz.v\n"
       "going:\n    exit.i\nend\n";
  // Nothing else clears the frame: the square would leave its trail.
  g += "event obj_watch draw 72\n" + Number(0) + "    call.i draw_clear 1\n    popz.v\n" +
       (reach == Reach::MovedWhileDrawing ? moveHead : "") + "    exit.i\nend\n";
  g += "event obj_watch draw 75\n    push.v global.E\n    call.i layer_sequence_get_headpos 1\n    push.d " +
       std::to_string(head) + "\n    set.d.v ge\n    bf later\n" + Text("frame.png") +
       "    call.i screen_save 1\n    popz.v\n    call.i game_end 0\n    popz.v\nlater:\n    exit.i\nend\n";
  return g;
}

// The square's graphic track over the whole sequence; its position track
// runs x from 0 at frame 0 to 28 at frame 28, one pixel a frame.
void WriteSlide(test::PackageWriter& w) {
  w.header().width = 64;
  w.header().height = 16;
  test::SequenceDesc s;
  s.name = "seq_slide";
  s.length = 60;
  s.playbackSpeed = 1;
  s.playbackSpeedType = 1;
  test::ChannelDesc square;
  square.index = 0;
  test::TrackDesc graphic = Keyed("GraphicTrack", "square", square);
  auto real = [](int32_t channel, float value) {
    test::ChannelDesc d;
    d.channel = channel;
    d.real = value;
    return d;
  };
  test::TrackDesc position = test::Track("RealTrack", "position");
  position.subType = 14;
  position.interpolation = 1;
  position.keys = {test::KeyDesc{0, 1, 0, {real(0, 0), real(1, 0)}},
                   test::KeyDesc{28, 1, 0, {real(0, 28), real(1, 0)}}};
  graphic.children = {position};
  s.tracks = {graphic};
  test::WriteSequenceChunk(w, {s});
}

TEST(SequenceFrames, APositionTrackSlidesItsSquareOnePixelAFrame) {
  struct Case {
    int head;
    Reach reach;
  };
  // Frame 0 is never drawn by a playing sequence (the first step moves
  // its head to 1): that one is held there, paused. A paused head moved
  // after the step shows where it was moved to in the same frame's draw.
  for (const Case c : {Case{0, Reach::HeldFromTheStart}, Case{14, Reach::Played}, Case{28, Reach::Played},
                       Case{14, Reach::MovedWhileDrawing}}) {
    const test::Package p = test::ReadPackageDescription(SlideGame(c.head, c.reach), WriteSlide);
    const test::SavedFrame frame = test::RunAndReadFrame(p, "frame.png");
    ASSERT_FALSE(frame.run.timedOut) << frame.run.out << frame.run.err;
    EXPECT_EQ(frame.run.exitCode, 0) << frame.run.out << frame.run.err;
    ASSERT_EQ(frame.image.width, 64) << "no frame saved at head " << c.head << frame.run.out << frame.run.err;
    const int x = c.head;
    std::vector<test::FrameProbe> probes = {{x, 0, kRed}, {x + 3, 3, kRed}, {x + 4, 1, kBlack}, {x + 1, 4, kBlack}};
    if (x > 0) probes.push_back({x - 1, 1, kBlack});
    EXPECT_EQ(test::CheckProbes(frame.image, probes), "")
        << "head " << c.head << " reached " << static_cast<int>(c.reach);
  }
}

TEST(SequenceFrames, AClipMaskShapesItsSubjectAndATextTrackDraws) {
  const test::Package p = test::ReadPackageDescription(Game(), WriteSequences);
  const test::SavedFrame frame = test::RunAndReadFrame(p, "frame.png");
  ASSERT_FALSE(frame.run.timedOut) << frame.run.out << frame.run.err;
  EXPECT_EQ(frame.run.exitCode, 0) << frame.run.out << frame.run.err;
  EXPECT_EQ(test::SaidLines(frame.run.out), std::vector<std::string>{}) << "the sequence step left no nodes";
  ASSERT_EQ(frame.image.width, 64) << frame.run.out << frame.run.err;
  // The disc's corners are transparent: the red square shows as a disc.
  EXPECT_EQ(test::CheckProbes(
                frame.image,
                {{8, 8, kRed}, {8, 1, kRed}, {0, 0, kBlack}, {15, 15, kBlack}, {15, 0, kBlack}, {20, 8, kBlack}}),
            "");
  int32_t lettered = 0;
  for (int32_t y = 24; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) lettered += frame.image.At(x, y) != kBlack ? 1 : 0;
  EXPECT_GT(lettered, 0) << "the text track drew nothing";
}

}  // namespace
