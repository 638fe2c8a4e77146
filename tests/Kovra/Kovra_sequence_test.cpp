// A written game with an animation curve and a sequence in its package,
// the curve chunk placed after the sequence chunk: its room code evaluates
// the curve's channel and reads the sequence's length and name back, and
// prints them as "said:" lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/OneInstanceGame.h"
#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/SequenceChunkWriter.h"

namespace {

constexpr test::script::PackageScript prog;

class SequenceRun : public test::RunnerFolderTest {};

TEST_F(SequenceRun, AScriptReadsThePackagesCurveAndSequence) {
  test::PackageWriter w;
  // SEQN comes before ACRV here, so the sequence's key names a curve whose chunk lies further on
  // in the package.
  w.setOrder({"GEN8", "OPTN", "SEQN", "ACRV", "OBJT", "ROOM", "CODE", "VARI", "FUNC", "STRG"});
  test::CurveDesc curve{"curve_rise", {{"y", 0, 16, {{0, 0}, {1, 8}}}}};
  // The flat curve takes index 0 and holds 1 throughout, so a lookup that lands on the wrong curve
  // says 1 instead of 2.
  test::WriteCurveChunk(w, {test::CurveDesc{"curve_flat", {{"y", 0, 16, {{0, 1}, {1, 1}}}}}, curve});
  test::SequenceDesc s;
  s.name = "seq_intro";
  s.length = 48;
  test::TrackDesc size = test::Track("RealTrack", "size");
  test::ChannelDesc named;
  // Index 1 is curve_rise, the second entry written to the curve chunk.
  named.curveIndex = 1;
  // The one key starts at frame 0 and lasts 48 frames, the sequence's whole length.
  size.keys = {test::KeyDesc{0, 48, 0, {named}}};
  s.tracks = {size};
  test::WriteSequenceChunk(w, {s});
  // Arguments are pushed last first: channel 0, then curve 1.
  const std::string channel = "push.i 0\nconv.i.v\npush.i 1\nconv.i.v\ncall.i animcurve_get_channel 2\n";
  const std::string sequence = "push.i 0\nconv.i.v\ncall.i sequence_get 1\n";
  // The position 0.25 is pushed before the channel because it is the second argument. On the line
  // from (0, 0) to (1, 8) it gives 0.25 * 8 = 2.
  std::string code = prog.Say("curve", "push.d 0.25\nconv.d.v\n" + channel + "call.i animcurve_channel_evaluate 2\n");
  code += prog.Say("length", prog.Text("length") + sequence + "call.i struct_get 2\n");
  code += prog.Say("name", prog.Text("name") + sequence + "call.i struct_get 2\n");
  code += prog.Say("tracks", prog.Text("tracks") + sequence + "call.i struct_get 2\ncall.i array_length 1\n");
  // The 0 handed to game_end is the exit code expected below.
  code += "push.i 0\nconv.i.v\ncall.i game_end 1\npopz.v\nexit.i\n";
  const test::Program program = test::Assembler().allowUnboundNames().assemble(code);
  const test::ProcessResult r = RunPackage(test::RoomCodeGame(w, program), {"-headless", "-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"curve=2", "length=48", "name=seq_intro", "tracks=1"}))
      << r.out << r.err;
}

}  // namespace
