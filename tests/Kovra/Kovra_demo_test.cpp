// The bundled demo played offscreen from an input playback file: a key in
// the title room starts the play room, the right arrow held moves the
// player up to the room's edge, Escape ends the game with its score; probes
// added to the demo's description read pixels of drawn frames back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Input.h"
#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"

namespace {

constexpr int kFrames = 180, kStart = 10, kRightFrom = 20, kRightTo = 110, kProbe = 160, kEscape = 170;
constexpr int kSpace = 32, kRight = 39, kEscapeKey = 27, kProbeKey = 80;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One playback record per step: the keys held and pressed in that step.
std::vector<uint8_t> Playback() {
  std::vector<uint8_t> file;
  const KeyboardStateRecord saved = KeyboardState;
  for (int frame = 0; frame < kFrames; ++frame) {
    KeyboardState = KeyboardStateRecord{};
    const auto press = [](int key) { KeyboardState.down[key] = KeyboardState.pressed[key] = 1; };
    if (frame == kStart) press(kSpace);
    if (frame >= kRightFrom && frame < kRightTo) KeyboardState.down[kRight] = 1;
    if (frame == kRightFrom) KeyboardState.pressed[kRight] = 1;
    if (frame == kProbe) press(kProbeKey);
    if (frame == kEscape) press(kEscapeKey);
    uint8_t record[kInputRecordSize];
    InputRecord_Write(record);
    file.insert(file.end(), record, record + sizeof record);
  }
  KeyboardState = saved;
  return file;
}

// Code that says the pixels at the points ("x y") after the prefix, on one line.
std::string SayPixels(const std::string& prefix, const std::vector<std::string>& points) {
  std::string code = "    push.s \"" + prefix + "\"\n    conv.s.v\n";
  for (const std::string& p : points) {
    const std::string x = p.substr(0, p.find(' ')), y = p.substr(p.find(' ') + 1);
    code += "    push.s \" \"\n    conv.s.v\n    add.v.v\n";
    code += "    push.d " + y + "\n    conv.d.v\n    push.d " + x + "\n    conv.d.v\n";
    code += "    call.i draw_getpixel_ext 2\n    call.i string 1\n    add.v.v\n";
  }
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}

// A probe placed in the play room: in the GUI pass of the step where P is
// pressed it says four pixels of the frame: inside the player, held at the
// room's right edge, where the player started, a corner no shape reaches,
// and inside the time bar.
std::string Probe() {
  std::string probe = "\nobject obj_probe\ninstance obj_probe 0 0\nevent obj_probe draw 64\n";
  probe += "    push.i 80\n    conv.i.v\n    call.i keyboard_check_pressed 1\n    conv.v.b\n    bf done\n";
  probe += SayPixels("probe:", {"630 250", "327 247", "630 10", "100 10"});
  return probe + "done:\n    exit.i\nend\n";
}

// The description with a probe placed in the title room: in the GUI pass of
// its third step it says the banner left of the text, the stem of the
// title's first letter, the banner right of the text, and the background
// just above the banner.
std::string WithTitleProbe(std::string description) {
  const std::string room = "room rm_title 640 480\ninstance obj_control 0 0\n";
  const size_t at = description.find(room);
  if (at == std::string::npos) return description;
  description.insert(at + room.size(), "instance obj_title_probe 0 0\n");
  description.insert(at, "object obj_title_probe\n\n");
  description +=
      "\nevent obj_title_probe create 0\n    push.d 0\n    conv.d.v\n    pop.v.v self.drawn\n    exit.i\nend\n";
  description += "\nevent obj_title_probe draw 64\n";
  description += "    push.v self.drawn\n    push.d 1\n    add.d.v\n    pop.v.v self.drawn\n";
  description += "    push.v self.drawn\n    push.d 3\n    set.d.v eq\n    bf done\n";
  description += SayPixels("title:", {"170 240", "214 238", "470 240", "320 215"});
  return description + "done:\n    exit.i\nend\n";
}

std::vector<std::string> LinesStarting(const std::string& out, const std::string& start) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = out.find(start, at)) != std::string::npos) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end;
  }
  return lines;
}

class DemoRun : public test::RunnerFolderTest {
 protected:
  // Plays the package through the playback file, offscreen.
  test::ProcessResult Play(const std::string& game) {
    const std::string input = folder_ + "/keys.rec";
    WriteFile(input, Playback());
    test::ProcessOptions options;
    options.env = {{"TMPDIR", folder_ + "/"}, {"XDG_DATA_HOME", folder_}, {"SDL_VIDEODRIVER", "offscreen"}};
    options.workingFolder = folder_;
    options.timeoutMs = 60000;
    test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-game", game, "-playback", input}, options);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    return r;
  }
};

TEST_F(DemoRun, KeysStartThePlayRoomMoveThePlayerAndEscapeEndsTheGame) {
  // The build wrote the package the description describes.
  const std::string description = ReadFile(KOVRA_SOURCE_DIR "/examples/demo/demo.game");
  const std::string built = ReadFile(KOVRA_DEMO);
  const test::Package p = test::ReadPackageDescription(description);
  ASSERT_EQ(built, std::string(p.image.begin(), p.image.end()));

  const test::ProcessResult r = Play(KOVRA_DEMO);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = LinesStarting(r.out, "demo: ");
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "demo: title");
  EXPECT_EQ(lines[1], "demo: play");
  // Right held for 90 steps at 4 pixels a step from x 320: the player stops at the room's edge.
  EXPECT_EQ(lines[2], "demo: player at 608 240");
  EXPECT_EQ(lines[3].rfind("demo: score ", 0), 0u) << lines[3];
  EXPECT_NE(r.out.find("###game_end###0\n"), std::string::npos) << r.out;
  EXPECT_EQ((r.out + r.err).find("ERROR"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

TEST_F(DemoRun, AReadBackFrameShowsThePlayerWhereTheKeysMovedIt) {
  const test::Package p = test::ReadPackageDescription(ReadFile(KOVRA_SOURCE_DIR "/examples/demo/demo.game") + Probe());
  const std::string game = folder_ + "/data.win";
  WriteFile(game, p.image);
  const test::ProcessResult r = Play(game);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // Opaque green in the player, the background colour where it was and in the corner, white in the time bar.
  EXPECT_EQ(LinesStarting(r.out, "probe:"),
            std::vector<std::string>{"probe: 4278255360 4281344016 4281344016 4294967295"})
      << r.out << r.err;
}

TEST_F(DemoRun, TheTitleSitsOnItsBanner) {
  const std::string description = ReadFile(KOVRA_SOURCE_DIR "/examples/demo/demo.game");
  const std::string probed = WithTitleProbe(description);
  ASSERT_NE(probed, description) << "the title room is no longer where the probe goes";
  const test::Package p = test::ReadPackageDescription(probed);
  const std::string game = folder_ + "/data.win";
  WriteFile(game, p.image);
  const test::ProcessResult r = Play(game);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // White banner, the dark text colour, white banner, the background colour.
  EXPECT_EQ(LinesStarting(r.out, "title:"),
            std::vector<std::string>{"title: 4294967295 4281341968 4294967295 4281344016"})
      << r.out << r.err;
}

}  // namespace
