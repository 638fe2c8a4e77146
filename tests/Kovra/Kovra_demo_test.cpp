// The bundled demo played offscreen from an input playback file: a key in
// the title room starts the play room, the right arrow held moves the
// player, Escape ends the game with its score.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Input.h"
#include "support/PackageDescription.h"
#include "support/RunnerProcess.h"

namespace {

constexpr int kFrames = 180, kStart = 10, kRightFrom = 20, kRightTo = 80, kEscape = 170;
constexpr int kProbe = 160;
constexpr int kSpace = 32, kRight = 39, kEscapeKey = 27, kProbeKey = 80;

// The demo with a probe in its play room: in the GUI pass of the step
// where P is pressed it says three pixels of the frame: inside the player,
// where the player started, and outside every shape.
std::string DemoWithProbe() {
  std::ifstream in(KOVRA_SOURCE_DIR "/examples/demo/demo.game");
  std::ostringstream text;
  text << in.rdbuf();
  std::string probe = "\nobject obj_probe\ninstance obj_probe 0 0\nevent obj_probe draw 64\n";
  probe += "    push.i 80\n    conv.i.v\n    call.i keyboard_check_pressed 1\n    conv.v.b\n    bf done\n";
  probe += "    push.s \"probe:\"\n    conv.s.v\n";
  for (const char* at : {"567 247", "327 247", "630 10"}) {
    const std::string p(at), x = p.substr(0, p.find(' ')), y = p.substr(p.find(' ') + 1);
    probe += "    push.s \" \"\n    conv.s.v\n    add.v.v\n";
    probe += "    push.d " + y + "\n    conv.d.v\n    push.d " + x + "\n    conv.d.v\n";
    probe += "    call.i draw_getpixel_ext 2\n    call.i string 1\n    add.v.v\n";
  }
  probe += "    call.i show_debug_message 1\n    popz.v\ndone:\n    exit.i\nend\n";
  return text.str() + probe;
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

std::vector<std::string> DemoLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = out.find("demo: ", at)) != std::string::npos) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end;
  }
  return lines;
}

TEST(DemoRun, KeysStartThePlayRoomMoveThePlayerAndEscapeEndsTheGame) {
  char name[] = "/tmp/kovra-demo-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name, input = folder + "/keys.rec";
  const std::vector<uint8_t> keys = Playback();
  FILE* f = std::fopen(input.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(keys.data(), 1, keys.size(), f);
  std::fclose(f);
  const test::Package demo = test::ReadPackageDescription(DemoWithProbe());
  const std::string game = folder + "/data.win";
  std::ofstream(game, std::ios::binary)
      .write(reinterpret_cast<const char*>(demo.image.data()), static_cast<std::streamsize>(demo.image.size()));

  test::ProcessOptions options;
  options.env = {{"TMPDIR", folder + "/"}, {"XDG_DATA_HOME", folder}, {"SDL_VIDEODRIVER", "offscreen"}};
  options.workingFolder = folder;
  options.timeoutMs = 60000;
  const test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-game", game, "-playback", input}, options);
  std::system(("rm -rf '" + folder + "'").c_str());
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = DemoLines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0], "demo: title");
  EXPECT_EQ(lines[1], "demo: play");
  // Right held for 60 steps at 4 pixels a step from x 320.
  EXPECT_EQ(lines[2], "demo: player at 560 240");
  EXPECT_EQ(lines[3].rfind("demo: score ", 0), 0u) << lines[3];
  EXPECT_NE(r.out.find("###game_end###0\n"), std::string::npos) << r.out;
  // Opaque green in the player, black where it was and in the empty corner.
  EXPECT_NE(r.out.find("probe: 4278255360 4278190080 4278190080\n"), std::string::npos) << r.out;
  EXPECT_EQ((r.out + r.err).find("ERROR"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

}  // namespace
