// A written game builds a debug view over a reference to a struct's member
// and asks the model about it; each call prints its result or the message
// it raised (said: lines), and the game ends itself.
#include <gtest/gtest.h>

#include <map>
#include <string>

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
    w.addStrings(program.strings);
    const int32_t roomCode = w.addProgram("krl_RoomCC_rm_main_Create", program);
    w.linkReferences();
    w.header().roomOrder = {0};
    test::WriteObjectChunk(w, {}, 17);
    test::RoomDef room;
    room.name = "rm_main";
    room.creationCode = roomCode;
    test::WriteRoomChunk(w, {room});
    const test::ProcessResult r = RunPackage(w.build(), {"-headless", "-noerrors"});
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

}  // namespace
