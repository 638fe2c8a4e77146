// The bundled demo played offscreen from an input playback file: a key in
// the title room starts the play room, the right arrow held walks the player
// over the coin and up to a wall (its skeleton switching to the walk and back
// to the idle, as the game says), F1 opens and closes the debug overlay, the
// physics crates fall into the same pile on every run, Escape ends the game
// with its score. A probe added to the demo's description saves the window
// at chosen steps; the saved frames are read back at a few points (the
// skeleton's regions, the panel's texts, the coins between them, the crates
// in their corner), and the mix the disk audio driver writes is searched for
// the coin's ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Input.h"
#include "support/GoldenFrame.h"
#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/XvfbChild.h"

namespace {

constexpr int kSpace = 32, kLeft = 37, kRight = 39, kEscapeKey = 27, kShotKey = 80, kF1 = 112;

// The palette of the demo's art, as read-back pixels (bytes R, G, B, A).
constexpr uint32_t Opaque(uint32_t bgr) { return 0xFF000000u | bgr; }
constexpr uint32_t kGold = Opaque(0x00C8FF), kDarkGold = Opaque(0x0070B0), kBrick = Opaque(0x2850A8),
                   kFloor = Opaque(0x403830), kSky = Opaque(0x402818), kStrip = Opaque(0x201010),
                   kWhite = Opaque(0xFFFFFF), kCrate = Opaque(0x3070B0);
// The skeleton's skin, shirt and trousers (its near side; the far arm and
// leg are tinted darker).
constexpr uint32_t kSkin = Opaque(0x80B8F0), kShirt = Opaque(0xA8A020), kTrousers = Opaque(0x803838);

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
std::string Demo() { return ReadFile(KOVRA_SOURCE_DIR "/examples/demo/demo.game"); }

// What the keyboard does over a run: keys pressed at a step, a key held over
// a range of steps.
struct Keys {
  int steps;
  std::vector<std::pair<int, int>> presses;  // step, key
  int heldKey = 0, heldFrom = 0, heldTo = 0;
};

// One playback record per step: the keys held and pressed in that step.
std::vector<uint8_t> Playback(const Keys& keys) {
  std::vector<uint8_t> file;
  const KeyboardStateRecord saved = KeyboardState;
  for (int step = 0; step < keys.steps; ++step) {
    KeyboardState = KeyboardStateRecord{};
    for (const auto& [at, key] : keys.presses)
      if (at == step) KeyboardState.down[key] = KeyboardState.pressed[key] = 1;
    if (keys.heldKey != 0 && step >= keys.heldFrom && step < keys.heldTo) {
      KeyboardState.down[keys.heldKey] = 1;
      if (step == keys.heldFrom) KeyboardState.pressed[keys.heldKey] = 1;
    }
    uint8_t record[kInputRecordSize];
    InputRecord_Write(record);
    file.insert(file.end(), record, record + sizeof record);
  }
  KeyboardState = saved;
  return file;
}

// The description with a persistent probe placed beside the controller in
// the title room. At the end of the GUI pass it saves the window: in the
// title room its fifth as title.png (any key would leave the room), in the
// play room whenever P is pressed as shot<N>.png, saying then
// "probe: <N> <player x> <player y> <view x> <view y> <score>".
std::string WithProbe(std::string description) {
  const std::string controller = "instance obj_control 0 0\n";
  const size_t at = description.find(controller);
  if (at == std::string::npos) return description;
  description.insert(at + controller.size(), "instance obj_probe 0 0\n");
  description.insert(description.find("\nroom "), "\nobject obj_probe persistent\n");
  auto number = [](const std::string& value) { return value + "    call.i string 1\n    add.v.v\n"; };
  auto spaced = [&](const std::string& value) {
    return "    push.s \" \"\n    conv.s.v\n    add.v.v\n" + number(value);
  };
  const std::string camera = "    push.i 0\n    conv.i.v\n    call.i view_get_camera 1\n";
  description += "\nevent obj_probe create 0\n    push.d 0\n    conv.d.v\n    pop.v.v self.shots\n";
  description += "    push.d 0\n    conv.d.v\n    pop.v.v self.drawn\n    exit.i\nend\n";
  description += "\nevent obj_probe draw 75\n";
  description += "    push.v builtin.room\n    push.i @rm_title\n    set.i.v eq\n    bf play\n";
  description += "    push.v self.drawn\n    push.d 1\n    add.d.v\n    pop.v.v self.drawn\n";
  description += "    push.v self.drawn\n    push.d 5\n    set.d.v eq\n    bf done\n";
  description += "    push.s \"title.png\"\n    conv.s.v\n    call.i screen_save 1\n    popz.v\n    exit.i\nplay:\n";
  description += "    push.i 80\n    conv.i.v\n    call.i keyboard_check_pressed 1\n    conv.v.b\n    bf done\n";
  description += "    push.v self.shots\n    push.d 1\n    add.d.v\n    pop.v.v self.shots\n";
  description += "    push.s \"shot\"\n    conv.s.v\n" + number("    push.v self.shots\n") +
                 "    push.s \".png\"\n    conv.s.v\n    add.v.v\n    call.i screen_save 1\n    popz.v\n";
  description += "    push.s \"probe:\"\n    conv.s.v\n" + spaced("    push.v self.shots\n") +
                 spaced("    push.v @obj_player.x\n") + spaced("    push.v @obj_player.y\n") +
                 spaced(camera + "    call.i camera_get_view_x 1\n") +
                 spaced(camera + "    call.i camera_get_view_y 1\n") + spaced("    push.v global.score\n") +
                 "    call.i show_debug_message 1\n    popz.v\n";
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

// The game's own lines but the crates'.
std::vector<std::string> DemoLines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : LinesStarting(out, "demo: "))
    if (line.rfind("demo: crate ", 0) != 0) lines.push_back(line);
  return lines;
}

// Where each crate said it lay two seconds into the play room, then four.
struct Spot {
  double x, y;
};
std::vector<Spot> CrateSpots(const std::string& out) {
  std::vector<Spot> spots;
  for (const std::string& line : LinesStarting(out, "demo: crate ")) {
    std::istringstream in(line.substr(12));
    Spot s{};
    if (in >> s.x >> s.y) spots.push_back(s);
  }
  return spots;
}

// Pixels of one colour in a rectangle of the frame.
int CountColour(const test::FrameImage& image, int left, int top, int right, int bottom, uint32_t colour) {
  int count = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, image.height); ++y)
    for (int x = std::max(left, 0); x < std::min(right, image.width); ++x) count += image.At(x, y) == colour ? 1 : 0;
  return count;
}

// Pixels in the square of the given half side around a point that show the
// sparks' magenta (blended over the floor or the player at their edges).
int SparkPixels(const test::FrameImage& image, int cx, int cy, int half) {
  int count = 0;
  for (int y = cy - half; y <= cy + half; ++y)
    for (int x = cx - half; x <= cx + half; ++x) {
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      const uint32_t p = image.At(x, y);
      const uint32_t r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
      if (r > 150 && b > 150 && g < 120) ++count;
    }
  return count;
}

class DemoRun : public test::RunnerFolderTest {
 protected:
  // Plays the package through the keys, offscreen (or in a window on the
  // X server the test runs under), the mix going to a file.
  test::ProcessResult Play(const std::string& game, const Keys& keys, bool window = false) {
    const std::string input = folder_ + "/keys.rec";
    WriteFile(input, Playback(keys));
    test::ProcessOptions options = MixingOptions(folder_ + "/mix.raw");
    if (window) options.env.push_back({"SDL_VIDEODRIVER", "x11"});
    test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-game", game, "-playback", input}, options);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("###game_end###0\n"), std::string::npos) << r.out;
    EXPECT_EQ((r.out + r.err).find("ERROR"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
    return r;
  }
  std::string PlayProbed(const std::string& description, const Keys& keys, bool window = false) {
    return Play(WritePackage(test::ReadPackageDescription(description)), keys, window).out;
  }
  void ThreeSecondsIn(bool window);
  test::FrameImage Shot(const std::string& name) const {
    return test::ReadFramePng(test::FindFileUnder(folder_, name + ".png"));
  }
  // The frequency of the mix's left channel over windows of 1024 frames
  // (48 kHz) that are not silent, from its sign changes.
  std::vector<double> HeardFrequencies() const {
    std::vector<float> left;
    if (FILE* f = fopen((folder_ + "/mix.raw").c_str(), "rb")) {
      float frame[2];
      while (fread(frame, sizeof frame, 1, f) == 1) left.push_back(frame[0]);
      fclose(f);
    }
    std::vector<double> heard;
    for (size_t start = 0; start + 1024 <= left.size(); start += 1024) {
      float peak = 0.0f;
      int changes = 0;
      for (size_t i = start; i < start + 1024; ++i) {
        peak = std::max(peak, std::fabs(left[i]));
        if (i > start && (left[i] > 0.0f) != (left[i - 1] > 0.0f)) ++changes;
      }
      if (peak > 0.05f) heard.push_back(changes / 2.0 / (1024 / 48000.0));
    }
    return heard;
  }
};

TEST_F(DemoRun, KeysStartThePlayRoomWalkThePlayerToAWallAndEscapeEndsTheGame) {
  // The build wrote the package the description describes.
  const test::Package p = test::ReadPackageDescription(Demo());
  ASSERT_EQ(ReadFile(KOVRA_DEMO), std::string(p.image.begin(), p.image.end()));

  struct Case {
    const char* what;
    Keys keys;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // 180 steps right at 4 pixels from x 96: the skeleton walks, the coin
      // on the way is taken, the wall tiles from x 704 stop the player at 672
      // and the skeleton stands idle there.
      {"walked",
       Keys{220, {{10, kSpace}, {210, kEscapeKey}}, kRight, 20, 200},
       {"demo: title", "demo: play", "demo: anim walk", "demo: anim idle", "demo: player at 672 96", "demo: score 1"}},
      // Escape in the title room ends the game there: there is no player yet.
      {"title", Keys{30, {{10, kEscapeKey}}}, {"demo: title", "demo: score 0"}},
  };
  for (const Case& c : cases) {
    const test::ProcessResult r = Play(KOVRA_DEMO, c.keys);
    EXPECT_EQ(DemoLines(r.out), c.lines) << c.what << "\n" << r.out << r.err;
  }
}

// The title room; then shot 1 the play room before the player moves; 2 four
// steps after the player took the coin; 3 the player stopped at the wall,
// the view scrolled after it.
TEST_F(DemoRun, ReadBackFramesShowTheRoomsThePlayerTheScoreAndTheSparksAndTheCoinRings) {
  const std::string description = WithProbe(Demo());
  ASSERT_NE(description, Demo()) << "the title room's controller is no longer where the probe goes";
  const std::string out = PlayProbed(
      description,
      Keys{300, {{10, kSpace}, {20, kShotKey}, {90, kShotKey}, {240, kShotKey}, {290, kEscapeKey}}, kRight, 30, 230});
  // Taken in step 86 (x 324, the first step the player reaches the coin at
  // 352); four steps on it is at 340.
  EXPECT_EQ(LinesStarting(out, "probe:"),
            (std::vector<std::string>{"probe: 1 96 96 0 0 0", "probe: 2 340 96 0 0 1", "probe: 3 672 96 272 0 1"}))
      << out;

  const test::FrameImage title = Shot("title"), before = Shot("shot1"), after = Shot("shot2"), scrolled = Shot("shot3");
  ASSERT_EQ(title.width, 640);
  ASSERT_EQ(before.width, 640);
  ASSERT_EQ(after.width, 640);
  ASSERT_EQ(scrolled.width, 640);
  // The sky colour between the tiled stars, the gold frame tile in the corner,
  // a title letter and its shadow.
  EXPECT_EQ(test::CheckProbes(title, {{48, 48, kSky}, {8, 8, kGold}, {204, 154, kGold}, {212, 162, kDarkGold}}), "");
  // The hint line naming the keys, under the blinking one.
  EXPECT_GT(CountColour(title, 40, 376, 600, 400, kWhite), 100);
  // The left wall's brick, the player's shirt at its start, no coin yet in the strip.
  EXPECT_EQ(test::CheckProbes(before, {{4, 300, kBrick}, {112, 112, kShirt}, {132, 20, kStrip}}), "");
  // The floor where the player was, a coin in the score strip between the
  // panel's texts (the sparks may cover the player itself).
  EXPECT_EQ(test::CheckProbes(after, {{112, 110, kFloor}, {132, 20, kGold}}), "");
  // The panel's row: the score's text at the strip's left, the time's at
  // its right end, nothing of either in the middle.
  for (const test::FrameImage* frame : {&before, &after}) {
    EXPECT_GT(CountColour(*frame, 0, 0, 100, 40, kWhite), 20) << "the score";
    EXPECT_GT(CountColour(*frame, 560, 0, 640, 40, kWhite), 20) << "the time";
    EXPECT_EQ(CountColour(*frame, 300, 0, 520, 40, kWhite), 0);
  }
  // The view follows: the player 400 pixels into it, the wall tile right of it.
  EXPECT_EQ(test::CheckProbes(scrolled, {{416, 112, kShirt}, {436, 110, kBrick}}), "");
  // The sparks around the coin's place (its centre at 364 112): none before.
  EXPECT_EQ(SparkPixels(before, 364, 112, 48), 0);
  EXPECT_GT(SparkPixels(after, 364, 112, 48), 10);

  // The tune's notes lie below 600 Hz; the coin's ring (1319 and 1760 Hz)
  // is heard once the title's tune has stopped.
  const std::vector<double> heard = HeardFrequencies();
  size_t ring = 0;
  for (double hz : heard) ring += hz > 1200.0 && hz < 1900.0 ? 1 : 0;
  EXPECT_GT(ring, 2u) << heard.size() << " windows heard";
}

TEST_F(DemoRun, WhenTheTimeIsUpThePlayerStopsAndTheBannerComes) {
  // Two seconds left when the play room starts.
  std::string description = WithProbe(Demo());
  description +=
      "\nevent obj_probe other 4\n    push.d 2\n    conv.d.v\n    pop.v.v global.timeleft\n    exit.i\nend\n";
  const std::string out = PlayProbed(description, Keys{300, {{10, kSpace}, {280, kEscapeKey}}, kRight, 200, 260});
  // The right arrow comes after the time is up: the player stays.
  EXPECT_EQ(DemoLines(out), (std::vector<std::string>{"demo: title", "demo: play", "demo: time up",
                                                      "demo: player at 96 96", "demo: score 0"}))
      << out;
}

// Two runs with F1 pressed twice: the overlay opens and closes without an
// error, and the crates lie in the same pile both times, at rest between
// two and four seconds, the bottom three on the ledge in the corner.
TEST_F(DemoRun, F1OpensAndClosesTheOverlayAndTheCratesSettleInTheSamePile) {
  const Keys keys{280, {{10, kSpace}, {60, kF1}, {100, kF1}, {270, kEscapeKey}}};
  std::vector<std::vector<Spot>> runs;
  for (int run = 0; run < 2; ++run) {
    const test::ProcessResult r = Play(KOVRA_DEMO, keys);
    EXPECT_EQ(DemoLines(r.out), (std::vector<std::string>{"demo: title", "demo: play", "demo: overlay 1",
                                                          "demo: overlay 0", "demo: player at 96 96", "demo: score 0"}))
        << r.out << r.err;
    runs.push_back(CrateSpots(r.out));
  }
  ASSERT_EQ(runs[0].size(), 12u);
  ASSERT_EQ(runs[1].size(), 12u);
  int onFloor = 0;
  for (size_t k = 0; k < 12; ++k) {
    EXPECT_NEAR(runs[0][k].x, runs[1][k].x, 1.0) << "crate line " << k;
    EXPECT_NEAR(runs[0][k].y, runs[1][k].y, 1.0) << "crate line " << k;
    if (k >= 6) continue;
    EXPECT_NEAR(runs[0][k].x, runs[0][k + 6].x, 1.0) << "crate " << k << " at rest";
    EXPECT_NEAR(runs[0][k].y, runs[0][k + 6].y, 1.0) << "crate " << k << " at rest";
    // Inside the corner: right of the wall, above the ledge.
    EXPECT_GE(runs[0][k].x, 31.0) << "crate " << k;
    EXPECT_LE(runs[0][k].y, 321.0) << "crate " << k;
    onFloor += std::fabs(runs[0][k].y - 320.0) <= 1.0 ? 1 : 0;
  }
  EXPECT_EQ(onFloor, 3);
}

// The player placed level with the pile's top walks right through the top
// crate after it has settled: the crate is pushed off the pile to the right.
TEST_F(DemoRun, ThePlayerPushesACrateOffThePile) {
  std::string description = Demo();
  const std::string start = "instance obj_player 96 96\n";
  ASSERT_NE(description.find(start), std::string::npos);
  description.replace(description.find(start), start.size(), "instance obj_player 32 234\n");
  const std::string out = PlayProbed(description, Keys{280, {{10, kSpace}, {270, kEscapeKey}}, kRight, 150, 170});
  EXPECT_EQ(DemoLines(out), (std::vector<std::string>{"demo: title", "demo: play", "demo: anim walk", "demo: anim idle",
                                                      "demo: player at 112 234", "demo: score 0"}))
      << out;
  const std::vector<Spot> spots = CrateSpots(out);
  ASSERT_EQ(spots.size(), 12u) << out;
  // The top crate (placed last) moved right; the bottom row stayed put.
  EXPECT_GT(spots[11].x, spots[5].x + 20.0) << out;
  EXPECT_NEAR(spots[11].y, 320.0, 1.0) << "landed on the ledge";
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(spots[k + 6].x, spots[k].x, 4.0) << "crate " << k;
}

// A GUI half as large again as the window: the panel's row spans the GUI's
// width, so the time still ends at the window's right edge.
TEST_F(DemoRun, ThePanelRowFollowsTheGuiWidth) {
  const std::string description =
      WithProbe(Demo()) +
      "\nevent obj_probe other 4\n    push.d 720\n    conv.d.v\n    push.d 960\n    conv.d.v\n"
      "    call.i display_set_gui_size 2\n    popz.v\n    exit.i\nend\n";
  PlayProbed(description, Keys{50, {{10, kSpace}, {30, kShotKey}, {40, kEscapeKey}}});
  const test::FrameImage shot = Shot("shot1");
  ASSERT_EQ(shot.width, 640);
  EXPECT_GT(CountColour(shot, 0, 0, 80, 30, kWhite), 10) << "the score";
  EXPECT_GT(CountColour(shot, 580, 0, 640, 30, kWhite), 10) << "the time at the right edge";
  EXPECT_EQ(CountColour(shot, 300, 0, 560, 30, kWhite), 0);
}

// Three seconds into the play room with nothing pressed, one frame shows
// it all: the skeleton standing idle at the start (its head, shirt and
// trousers inside the player's box and nowhere else), the panel's score at
// the top, and the crates piled on the ledge in the corner below.
void DemoRun::ThreeSecondsIn(bool window) {
  const std::string out =
      PlayProbed(WithProbe(Demo()), Keys{200, {{10, kSpace}, {191, kShotKey}, {195, kEscapeKey}}}, window);
  EXPECT_EQ(LinesStarting(out, "probe:"), (std::vector<std::string>{"probe: 1 96 96 0 0 0"})) << out;
  const test::FrameImage shot = Shot("shot1");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  // The player's box is (96, 96) to (128, 128): the head at its top, the
  // shirt in the middle, the near leg below.
  EXPECT_EQ(test::CheckProbes(shot, {{112, 104, kSkin}, {112, 112, kShirt}, {115, 123, kTrousers}}), "");
  const struct {
    uint32_t colour;
    int least;
  } kParts[] = {{kSkin, 100}, {kShirt, 70}, {kTrousers, 40}};
  for (const auto& part : kParts) {
    const int inside = CountColour(shot, 96, 96, 128, 128, part.colour);
    EXPECT_GE(inside, part.least) << std::hex << part.colour;
    EXPECT_EQ(CountColour(shot, 0, 0, 640, 480, part.colour), inside) << std::hex << part.colour;
  }
  // The panel's score at the strip's left.
  EXPECT_GT(CountColour(shot, 0, 0, 100, 40, kWhite), 20) << "the score";
  // The pile in the corner (x 32 to 134, y 256 to 352), its bottom row
  // resting on the ledge's bricks; no crate colour anywhere else.
  EXPECT_GT(CountColour(shot, 32, 256, 134, 352, kCrate), 1800);
  EXPECT_GT(CountColour(shot, 32, 320, 134, 352, kCrate), 700);
  EXPECT_EQ(CountColour(shot, 0, 0, 640, 480, kCrate), CountColour(shot, 32, 256, 134, 352, kCrate));
  EXPECT_EQ(test::CheckProbes(shot, {{80, 356, kBrick}}), "");
}

TEST_F(DemoRun, ThreeSecondsInTheCharacterThePanelAndTheCratePileShow) { ThreeSecondsIn(false); }

// The same in a window of its own on a virtual X server, as scripts/run
// plays it on a desktop.
TEST_F(DemoRun, ThreeSecondsInAWindowUnderXvfbShowTheSame) {
  if (test::UnderXvfb()) {
    ThreeSecondsIn(true);
    return;
  }
  test::RunThisTestUnderXvfb("DemoRun.ThreeSecondsInAWindowUnderXvfbShowTheSame", {"-s", "-screen 0 1024x768x24"});
}

// The near arm and leg (full colour; the far ones are tinted darker) are
// at the box's right while the player faces right and at its left once it
// walks left: the skeleton is mirrored over the same box. Two steps into
// the walk the near leg has swung out of the place it stands in.
TEST_F(DemoRun, WalkingLeftMirrorsTheSkeletonOverItsBoxAndSwingsItsLegs) {
  const std::string out = PlayProbed(
      WithProbe(Demo()),
      Keys{80, {{10, kSpace}, {16, kShotKey}, {22, kShotKey}, {60, kShotKey}, {70, kEscapeKey}}, kLeft, 20, 30});
  EXPECT_EQ(LinesStarting(out, "probe:"),
            (std::vector<std::string>{"probe: 1 96 96 0 0 0", "probe: 2 84 96 0 0 0", "probe: 3 56 96 0 0 0"}))
      << out;
  EXPECT_EQ(DemoLines(out), (std::vector<std::string>{"demo: title", "demo: play", "demo: anim walk", "demo: anim idle",
                                                      "demo: player at 56 96", "demo: score 0"}))
      << out;
  struct Case {
    const char* shot;
    int x;  // the player's box
    bool facingRight, walking;
  };
  for (const Case& c :
       {Case{"shot1", 96, true, false}, Case{"shot2", 84, false, true}, Case{"shot3", 56, false, false}}) {
    const test::FrameImage shot = Shot(c.shot);
    ASSERT_EQ(shot.width, 640);
    EXPECT_GT(CountColour(shot, c.x, 96, c.x + 32, 128, kSkin), 100) << c.shot;
    // The near leg's column, from below the hip to the shoes.
    const int leg = c.facingRight ? c.x + 17 : c.x + 11;
    const int trousers = CountColour(shot, leg, 120, leg + 4, 127, kTrousers);
    if (c.walking) {
      EXPECT_LE(trousers, 16) << c.shot;
      continue;
    }
    EXPECT_EQ(trousers, 24) << c.shot;
    // The arm's sleeve, 4 pixels wide, bobbing and swinging a little.
    const int right = CountColour(shot, c.x + 22, 110, c.x + 26, 116, kShirt);
    const int left = CountColour(shot, c.x + 6, 110, c.x + 10, 116, kShirt);
    EXPECT_GE(c.facingRight ? right : left, 20) << c.shot;
    EXPECT_EQ(c.facingRight ? left : right, 0) << c.shot;
  }
}

}  // namespace
