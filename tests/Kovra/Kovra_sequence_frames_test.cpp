// Whole frames of a written game whose room plays two packaged sequences on
// a layer: a red square clipped by a disc through a clip-mask track, and a
// text track. The frame is saved and probed. The game first asks whether
// its sequence instance has evaluation nodes; a runner whose sequence step
// does not evaluate tracks yet skips the test (it says so).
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
    g += Number(index) + Number(y) + Number(0) + "    push.v global.L\n    call.i layer_sequence_create 4\n"
         "    pop.v.v global." + std::string(name) + "\n";
  g += "    exit.i\nend\n";
  g += "event obj_watch step 0\n    push.v global.frame\n    push.d 1\n    add.d.v\n    pop.v.v global.frame\n"
       "    push.v global.frame\n    push.d 2\n    set.d.v eq\n    bf asked\n" +
       Text("activeTracks") + "    push.v global.clip\n    call.i layer_sequence_get_instance 1\n"
       "    call.i variable_struct_get 2\n    call.i array_length 1\n    push.d 0\n    set.d.v eq\n    bf asked\n" +
       Say("no nodes") + "    call.i game_end 0\n    popz.v\nasked:\n    exit.i\nend\n";
  g += "event obj_watch draw 75\n    push.v global.frame\n    push.d 5\n    set.d.v eq\n    bf later\n" +
       Text("frame.png") + "    call.i screen_save 1\n    popz.v\n    call.i game_end 0\n    popz.v\n"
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

TEST(SequenceFrames, AClipMaskShapesItsSubjectAndATextTrackDraws) {
  const test::Package p = test::ReadPackageDescription(Game(), WriteSequences);
  const test::SavedFrame frame = test::RunAndReadFrame(p, "frame.png");
  ASSERT_FALSE(frame.run.timedOut) << frame.run.out << frame.run.err;
  EXPECT_EQ(frame.run.exitCode, 0) << frame.run.out << frame.run.err;
  const std::vector<std::string> said = test::SaidLines(frame.run.out);
  if (said == std::vector<std::string>{"no nodes"})
    GTEST_SKIP() << "the sequence step builds no evaluation nodes in this runner yet";
  ASSERT_EQ(frame.image.width, 64) << frame.run.out << frame.run.err;
  // The disc's corners are transparent: the red square shows as a disc.
  EXPECT_EQ(test::CheckProbes(frame.image,
                              {{8, 8, kRed}, {8, 1, kRed}, {0, 0, kBlack}, {15, 15, kBlack}, {15, 0, kBlack},
                               {20, 8, kBlack}}),
            "");
  int32_t lettered = 0;
  for (int32_t y = 24; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) lettered += frame.image.At(x, y) != kBlack ? 1 : 0;
  EXPECT_GT(lettered, 0) << "the text track drew nothing";
}

}  // namespace
