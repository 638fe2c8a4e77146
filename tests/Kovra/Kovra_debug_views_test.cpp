// A written game builds a debug view over a reference to a struct's member
// and asks the model about it; each call prints its result or the message
// it raised (said: lines), and the game ends itself.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Record.h"
#include "support/GoldenFrame.h"
#include "support/OneInstanceGame.h"

#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/TriedCalls.h"

namespace {

using test::TextValue;
using test::TriedCalls;

class DebugViewsRun : public test::RunnerFolderTest {
 protected:
  std::map<std::string, std::string> Run(const TriedCalls& calls) {
    test::PackageWriter w;
    const test::Program program = calls.Assemble();
    const test::ProcessResult r = RunPackage(test::RoomCodeGame(w, program), {"-headless", "-noerrors"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    std::map<std::string, std::string> said;
    for (const std::string& line : test::SaidLines(r.out)) {
      const size_t mark = line.find_first_of("=!");
      if (mark != std::string::npos) said[line.substr(0, mark)] = line.substr(mark);
    }
    return said;
  }
};

TEST_F(DebugViewsRun, AViewWithASliderOverAReferenceIsBuiltAndTakenDown) {
  const std::string one = "push.i 1\nconv.i.v\n";
  TriedCalls calls;
  calls.Code(TextValue("{\\\"hp\\\":5}") + "call.i json_parse 1\npop.v.v global.s\n");
  calls.Code(TextValue("hp") + "push.v global.s\ncall.i ref_create 2\npop.v.v global.r\n");
  calls.Try("ref", "push.v global.r\ncall.i typeof 1\n");
  calls.Try("name", "push.v global.r\ncall.i ref_create 1\ncall.i typeof 1\n");
  calls.Code(one + TextValue("Tools") + "call.i dbg_view 2\npop.v.v global.v\n");
  calls.Code(TextValue("Player") + "call.i dbg_section 1\npopz.v\n");
  calls.Code("push.i 10\nconv.i.v\npush.i 0\nconv.i.v\npush.v global.r\ncall.i dbg_slider 3\npop.v.v global.c\n");
  calls.Try("view", "push.v global.v\ncall.i dbg_view_exists 1\n");
  calls.Try("control", "push.v global.c\ncall.i dbg_control_exists 1\n");
  calls.Try("delete", "push.v global.c\ncall.i dbg_control_delete 1\n");
  calls.Try("gone", "push.v global.c\ncall.i dbg_control_exists 1\n");
  calls.Try("number", "push.v global.r\ncall.i dbg_view_exists 1\n");
  calls.Try("missing", TextValue("hp") + "push.i 100099\nconv.i.v\ncall.i ref_create 2\n");
  calls.Try("font", TextValue("font.ttf") + "call.i dbg_add_font_glyphs 1\n");
  calls.Try("viewgone", "push.v global.v\ncall.i dbg_view_delete 1\n");
  const auto said = Run(calls);
  const std::map<std::string, std::string> expected = {
      {"ref", "=ref"},
      {"name", "=ref"},
      {"view", "=1"},
      {"control", "=1"},
      {"delete", "=0"},
      {"gone", "=0"},
      {"number", "=0"},
      {"missing", "!Unable to create a ref"},
      {"font", "=undefined"},  // a missing file adds nothing
      {"viewgone", "=1"},
  };
  EXPECT_EQ(said, expected);
}

// One mouse position and left-button state a step, as a playback file.
struct MouseStep {
  int32_t x, y;
  bool down;
};
std::vector<uint8_t> MousePlayback(const std::vector<MouseStep>& steps) {
  std::vector<uint8_t> file;
  const MouseStateRecord saved = MouseState;
  const int32_t savedX = MouseWindowX[0], savedY = MouseWindowY[0];
  bool was = false;
  for (const MouseStep& s : steps) {
    MouseState = MouseStateRecord{};
    MouseState.down[0] = s.down ? 1 : 0;
    MouseState.pressed[0] = s.down && !was ? 1 : 0;
    MouseState.released[0] = !s.down && was ? 1 : 0;
    MouseState.button = s.down ? 1 : 0;
    MouseWindowX[0] = s.x;
    MouseWindowY[0] = s.y;
    was = s.down;
    uint8_t record[kInputRecordSize];
    InputRecord_Write(record);
    file.insert(file.end(), record, record + sizeof record);
  }
  MouseState = saved;
  MouseWindowX[0] = savedX, MouseWindowY[0] = savedY;
  return file;
}

// The room creation code builds a 640-wide view at (0, 30) holding a slider
// from 0 to 10 over global.speed (2). The played-back mouse drags the slider
// past its right end; at step 40 the game prints the global, saves the
// frame and ends.
TEST_F(DebugViewsRun, ASliderDraggedByPlayedBackMouseInputSetsItsGlobal) {
  const std::string setup =
      "push.d 2\nconv.d.v\npop.v.v global.speed\npush.d 0\nconv.d.v\npop.v.v global.frames\n" +
      TextValue("speed") + "push.i -5\nconv.i.v\ncall.i ref_create 2\npop.v.v global.r\n" +
      "push.i 200\nconv.i.v\npush.i 640\nconv.i.v\npush.i 30\nconv.i.v\npush.i 0\nconv.i.v\npush.i 1\nconv.i.v\n" +
      TextValue("Tune") + "call.i dbg_view 6\npopz.v\n" +
      "push.i 10\nconv.i.v\npush.i 0\nconv.i.v\npush.v global.r\ncall.i dbg_slider 3\npopz.v\nexit.i\n";
  test::PackageWriter w;
  w.header().width = 640;
  w.header().height = 480;
  const test::Program program = test::Assembler().allowUnboundNames().assemble(setup);
  w.addStrings(program.strings);
  const int32_t roomCode = w.addProgram("krl_RoomCC_rm_main_Create", program);
  const uint32_t shot = w.addString("frame.png");
  const std::string step =
      "push.v global.frames\npush.d 1\nadd.d.v\npop.v.v global.frames\npush.v global.frames\npush.d 40\n"
      "set.d.v lt\nbt wait\npush.v global.speed\ncall.i show_debug_message 1\npopz.v\npush.s " +
      std::to_string(shot) + "\nconv.s.v\ncall.i screen_save 1\npopz.v\ncall.i game_end 0\npopz.v\nexit.i\nwait:\nexit.i";
  std::vector<test::ObjectDef> objects(1);
  objects[0].name = "obj_driver";
  objects[0].events = {
      {3, 0, w.addProgram("krl_Object_obj_driver_Step_0", test::Assembler().allowUnboundNames().assemble(step))}};
  test::RoomDef room;
  room.name = "rm_main";
  room.width = 640;
  room.height = 480;
  room.creationCode = roomCode;
  // One press inside the slider (its row under the section's header, its
  // column from x 320), dragged past the window's right edge. A press that
  // missed would drag the window instead.
  std::vector<MouseStep> steps(10, MouseStep{600, 300, false});
  // Each state held two steps, so no single frame carries the drag alone.
  for (const MouseStep& s : {MouseStep{400, 90, false}, MouseStep{400, 90, true}, MouseStep{550, 90, true},
                             MouseStep{700, 90, true}, MouseStep{700, 90, false}})
    steps.insert(steps.end(), 2, s);
  steps.resize(45, MouseStep{600, 300, false});
  const std::string input = folder_ + "/mouse.rec";
  {
    const std::vector<uint8_t> bytes = MousePlayback(steps);
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  const test::ProcessResult r =
      RunOffscreen(test::OneInstanceGame(w, objects, room), {"-noerrors", "-playback", input});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\n10\n"), std::string::npos) << r.out;
  // The overlay draws the view: its window's dark background under the
  // title bar, where the room's clear colour is everywhere else.
  const test::FrameImage image = test::ReadFramePng(test::FindFileUnder(folder_, "frame.png"));
  ASSERT_EQ(image.width, 640) << r.out << r.err;
  EXPECT_NE(image.At(20, 150), image.At(20, 400));
}

// Files that are not fonts, an empty file, and a real font at a size of 0
// or less are each refused when queued: frames go on drawing with the
// overlay's own font, and a good font after them is still taken.
TEST_F(DebugViewsRun, FontFilesThatCannotBeUsedAddNothingAndFramesGoOn) {
  std::ofstream(folder_ + "/text.ttf") << "this is not a font file at all, only some text.\n";
  std::ofstream(folder_ + "/empty.ttf");
  std::ofstream(folder_ + "/short.ttf") << "tt";
  std::ofstream(folder_ + "/table.ttf", std::ios::binary)
      .write("\x00\x01\x00\x00\x7f\xff\x00\x00\x00\x00\x00\x00", 12);  // a font header promising 32767 tables
  const std::string system = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream font(system, std::ios::binary);
  const bool haveFont = font.good();
  if (haveFont) std::ofstream(folder_ + "/real.ttf", std::ios::binary) << font.rdbuf();
  // dbg_add_font_glyphs(file, size, 5): Cyrillic glyphs.
  auto add = [](const std::string& file, int size) {
    return "push.i 5\nconv.i.v\npush.i " + std::to_string(size) + "\nconv.i.v\n" + TextValue(file) +
           "call.i dbg_add_font_glyphs 3\npopz.v\n";
  };
  std::string setup = add("text.ttf", 16) + add("empty.ttf", 16) + add("short.ttf", 16) + add("table.ttf", 16);
  if (haveFont) setup += add("real.ttf", 0) + add("real.ttf", -4) + add("real.ttf", 18);
  // The overlay shows, so its frames are drawn too.
  setup += "push.i 1\nconv.i.v\ncall.i show_debug_overlay 1\npopz.v\n";
  setup += "push.d 0\nconv.d.v\npop.v.v global.frames\nexit.i\n";
  test::PackageWriter w;
  const test::Program program = test::Assembler().allowUnboundNames().assemble(setup);
  w.addStrings(program.strings);
  test::RoomDef room;
  room.name = "rm_main";
  room.creationCode = w.addProgram("krl_RoomCC_rm_main_Create", program);
  const std::string step =
      "push.v global.frames\npush.d 1\nadd.d.v\npop.v.v global.frames\npush.v global.frames\npush.d 5\n"
      "set.d.v lt\nbt wait\n"
      "push.d 4242\nconv.d.v\ncall.i show_debug_message 1\npopz.v\ncall.i game_end 0\npopz.v\nexit.i\nwait:\nexit.i";
  std::vector<test::ObjectDef> objects(1);
  objects[0].name = "obj_driver";
  const test::Program stepProgram = test::Assembler().allowUnboundNames().assemble(step);
  objects[0].events = {{3, 0, w.addProgram("krl_Object_obj_driver_Step_0", stepProgram)}};
  const test::ProcessResult r = RunOffscreen(test::OneInstanceGame(w, objects, room), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\n4242\n"), std::string::npos) << r.out << r.err;
}

}  // namespace
