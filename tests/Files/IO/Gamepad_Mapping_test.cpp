// Gamepad mappings: lines parsed into records and written back, the list
// with its shadowing and platform rule, mapping files with bad lines, and
// the evaluation of bindings against raw inputs.
#include "Files/IO/Gamepad_Mapping.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/AsyncEventFixture.h"
#include "support/ConsoleCapture.h"

namespace {

// A parsed mapping that was not put in the list belongs to the caller, so the pointer gives it
// back through FreeGamepadMapping. Mappings found in the list stay with the list and must not be
// wrapped in this.
struct Freer {
  void operator()(GamepadMapping* m) const { FreeGamepadMapping(m); }
};
using Owned = std::unique_ptr<GamepadMapping, Freer>;

// The fields stand in alphabetical order with the platform last, so writing the line back shows
// that the output follows the element order and puts the platform first.
const char kCyberGadget[] =
    "03000000260900008888000000000000,Cyber Gadget GameCube Controller,a:b0,b:b1,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,lefttrigger:a5,leftx:a0,lefty:a1,rightshoulder:b6,righttrigger:a4,rightx:a2,"
    "righty:a3~,start:b7,x:b2,y:b3,platform:Windows,";

struct ParseCase {
  const char* line;
  const char* written;  // null: refused
  // This stays 0 when the line names no platform, although the written form then says
  // platform:Windows.
  uint32_t platform;
};

// A line needs two commas to parse: "0300,Pad" is refused and "0300,Pad," is a mapping without
// bindings. A field with an unknown name, an empty value or an unknown kind is skipped, but an
// empty field or one without a colon ends the reading and keeps what came before. Of two bindings
// for one name the later wins.
TEST(GamepadMappingText, LinesParseAndWriteBack) {
  const ParseCase cases[] = {
      {"0300,Pad", nullptr, 0},
      {"0300", nullptr, 0},
      {"0300,Pad,", "0300,Pad,platform:Windows,", 0},
      {"0300,Pad,a:b0", "0300,Pad,platform:Windows,a:b0,", 0},
      {"g,n,a:b0,platform:linux,", "g,n,platform:linux,a:b0,", kMappingLinux},
      {"g,n,platform:Linux,a:b0,", "g,n,platform:Windows,a:b0,", kMappingWindows},
      {"g,n,platform:windows,", "g,n,platform:Windows,", kMappingWindows},
      {"g,n,platform:mac os x,", "g,n,platform:Mac OS X,", kMappingMac},
      {"g,n,platform:android,", "g,n,platform:android,", kMappingAndroid},
      {"g,n,leftx:a1~,", "g,n,platform:Windows,leftx:a1~,", 0},
      {"g,n,leftx:a12~,", "g,n,platform:Windows,leftx:a12,", 0},
      {"g,n,lefty:-a1,+rightx:+a3,", "g,n,platform:Windows,lefty:-a1,+rightx:+a3,", 0},
      {"g,n,dpup:h0.4,b:b12,", "g,n,platform:Windows,b:b12,dpup:h0.4,", 0},
      {"g,n,a:b0,bogus:b1,x:,y:b3,", "g,n,platform:Windows,a:b0,y:b3,", 0},
      {"g,n,a:b0,nocolon,b:b1,", "g,n,platform:Windows,a:b0,", 0},
      {"g,n,a:b0,,b:b1,", "g,n,platform:Windows,a:b0,", 0},
      {"g,n,a:q5,b:b1,", "g,n,platform:Windows,b:b1,", 0},
      {"g,n,a:b0,a:b7,", "g,n,platform:Windows,a:b7,", 0},
      {"g,n,A:b0,", "g,n,platform:Windows,", 0},  // names match with case
      {kCyberGadget,
       "03000000260900008888000000000000,Cyber Gadget GameCube Controller,platform:Windows,a:b0,b:b1,x:b2,y:b3,"
       "rightshoulder:b6,lefttrigger:a5,righttrigger:a4,start:b7,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
       "leftx:a0,lefty:a1,rightx:a2,righty:a3~,",
       0},
  };
  for (const ParseCase& c : cases) {
    Owned m(ParseGamepadMapping(c.line));
    // A refused line has no mapping to write back, so the row ends here before the pointer is
    // used.
    if (c.written == nullptr) {
      EXPECT_EQ(m, nullptr) << c.line;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.line;
    EXPECT_EQ(GamepadMappingToString(*m), c.written) << c.line;
    EXPECT_EQ(m->platform, c.platform) << c.line;
    EXPECT_FALSE(m->listOwned);
  }
}

// Bindings are looked up by element number, here 16 for leftx, 12 for dpup, 9 for start and 25 for
// righty. The text h2.8 splits into hat 2 and mask 8.
TEST(GamepadMappingText, BindingFieldsAndTheUnknownKindMessage) {
  test::ConsoleCapture console;
  Owned m(ParseGamepadMapping("g,n,leftx:a1~,dpup:h2.8,start:b11,righty:q3,"));
  ASSERT_NE(m, nullptr);
  const GamepadMappingEntry& leftx = m->bindings[16];
  EXPECT_EQ(leftx.type, kBindAxis);
  EXPECT_EQ(leftx.index, 1);
  EXPECT_EQ(leftx.flags, kBindInverted);
  EXPECT_EQ(m->bindings[12].type, kBindHat);
  EXPECT_EQ(m->bindings[12].index, 2);
  EXPECT_EQ(m->bindings[12].hatMask, 8);
  EXPECT_EQ(m->bindings[9].index, 11);
  // The unknown kind q leaves this element unbound and prints a message, but the rest of the line
  // still counts.
  EXPECT_EQ(m->bindings[25].type, kBindNone);
  // Unused fields hold -1 because 0 is a real input index.
  EXPECT_EQ(m->bindings[0].index, -1);
  EXPECT_EQ(m->bindings[0].hatMask, -1);
  EXPECT_TRUE(console.Contains("Unable to parse gamepad mapping value - q3"));
}

class GamepadMappingList : public asynctest::AsyncEventTest {
 protected:
  // The list is global, so it is emptied after each test; otherwise its lines would shadow or be
  // counted in the next one.
  void TearDown() override {
    GamepadMappings_Free();
    AsyncEventTest::TearDown();
  }
  // Two hex digits make one byte, so the text needs at least 32 of them; std::stoi throws where it
  // finds no digit.
  static void Guid(const char* text, uint8_t out[16]) {
    for (int32_t i = 0; i < 16; ++i)
      out[i] = static_cast<uint8_t>(std::stoi(std::string(text + 2 * i, 2), nullptr, 16));
  }
  // The name is returned as a copy, and a failed lookup becomes a text that can be compared and
  // printed like the others.
  static std::string NameFound(const char* guid) {
    uint8_t bytes[16];
    Guid(guid, bytes);
    const GamepadMapping* m = FindGamepadMapping(bytes);
    return m != nullptr ? m->name : "<none>";
  }
};

// New lines go in at the head and the search starts there, so the latest line for a GUID hides the
// earlier ones without removing them.
TEST_F(GamepadMappingList, LaterLinesShadowAndOnlyWindowsLinesAreFound) {
  EXPECT_EQ(LoadBuiltinGamepadMappings(), 5);
  EXPECT_EQ(NameFound("03000000260900008888000000000000"), "Cyber Gadget GameCube Controller");
  EXPECT_EQ(GamepadMappings_Head()->name, "Zeroplus P4 Gamepad");  // the last built-in line comes first
  EXPECT_EQ(GamepadMappingToString(*GamepadMappings_Head()).back(), ',');
  const char lines[] =
      "03000000260900008888000000000000,Newer Cube,a:b1,\n"
      "030000000000000000000000000000aa,Penguin Pad,a:b0,platform:linux,\n"
      "030000000000000000000000000000bb,Capital Penguin,a:b0,platform:Linux,\n";
  // The length leaves out the array's closing zero. The count covers all three lines, the linux
  // one too: the platform matters when searching, not when adding.
  EXPECT_EQ(AddGamepadMappingsFromText(lines, static_cast<int32_t>(sizeof lines - 1)), 3);
  EXPECT_EQ(NameFound("03000000260900008888000000000000"), "Newer Cube");
  EXPECT_EQ(NameFound("030000000000000000000000000000aa"), "<none>");
  // Platform names match with case. "Linux" is not recognised as "linux" and the mapping counts as
  // a Windows one, so it is found.
  EXPECT_EQ(NameFound("030000000000000000000000000000bb"), "Capital Penguin");
  EXPECT_EQ(NameFound("0300000000000000000000000000ffff"), "<none>");
  for (GamepadMapping* m = GamepadMappings_Head(); m != nullptr; m = m->next) EXPECT_TRUE(m->listOwned);
}

// Three lines count: Good One, Long and the unterminated last one. Comments and empty lines are
// passed over without a message.
TEST_F(GamepadMappingList, ABadFileLoadsEveryGoodLineAndReportsEachBadOne) {
  std::string text = "# a comment\r\n\r\n0300,Good One,a:b0,\r\n";
  text += "no commas here\n";
  text += std::string("\x01\xff\xfe binary", 10) + "\n";
  // What remains, "0300,Zero", has one comma and is therefore refused and reported in its
  // shortened form.
  text += std::string("0300,Zero") + '\0' + ",a:b0,\n";  // cut short at the zero byte
  text += "0300,Long," + std::string(100000, 'x') + "\n";  // parses: the field has no colon
  text += "0300,Unterminated Last,b:b2,";
  test::ConsoleCapture capture;
  // The size is passed on its own because the text holds a zero byte, which must not end the whole
  // file.
  EXPECT_EQ(AddGamepadMappingsFromText(text.data(), static_cast<int32_t>(text.size())), 3);
  const std::string all = capture.All();
  EXPECT_NE(all.find("Unable to parse mapping string - no commas here\n"), std::string::npos);
  EXPECT_NE(all.find("Unable to parse mapping string - \x01\xff\xfe binary\n"), std::string::npos);
  EXPECT_NE(all.find("Unable to parse mapping string - 0300,Zero\n"), std::string::npos);
  EXPECT_EQ(GamepadMappings_Head()->name, "Unterminated Last");
  // Element 1 is b, bound to button 2, so the last line was read whole without a newline after it.
  EXPECT_EQ(GamepadMappings_Head()->bindings[1].index, 2);
}

// Just one of the two files is read. Once the save area has its own, the call returns 1 and not 3,
// so the files are not merged.
TEST_F(GamepadMappingList, TheSaveAreaFileComesBeforeTheGameFoldersOne) {
  EXPECT_EQ(AddGamepadMappingsFromFile("gamecontrollerdb.txt"), 0);  // neither exists: nothing, no message
  Put(game_ / "gamecontrollerdb.txt", "0300,From Game,\n0301,Also Game,\n");
  EXPECT_EQ(AddGamepadMappingsFromFile("gamecontrollerdb.txt"), 2);
  EXPECT_EQ(GamepadMappings_Head()->name, "Also Game");
  Put(save_ / "gamecontrollerdb.txt", "0300,From Save,\n");
  EXPECT_EQ(AddGamepadMappingsFromFile("gamecontrollerdb.txt"), 1);
  EXPECT_EQ(GamepadMappings_Head()->name, "From Save");
}

// The axis and hat counts vary by row to stand for devices that lack an input, while the call
// fixes the button count at 3.
struct EvalCase {
  const char* what;
  const char* line;
  int32_t element;
  float axes[4];
  int32_t axisCount;
  float buttons[3];
  uint32_t hat;
  int32_t hatCount;
  float expected;
};

// A trigger on a whole axis is rescaled from -1..1 to 0..1, so rest at -1 gives 0. An axis element
// keeps -1..1, where an input counted as 0 ends up at -1. A hat binding asks whether its bit is in
// the mask: direction 3 contains 1 and direction 4 does not.
TEST(GamepadMappingEvaluation, BindingsReadFromRawInputs) {
  const EvalCase cases[] = {
      {"a whole axis reads itself", "g,n,leftx:a0,", 16, {0.25f, 0, 0, 0}, 4, {}, 0, 0, 0.25f},
      {"an axis beyond the device counts as 0", "g,n,leftx:a5,", 16, {0.9f, 0.9f, 0.9f, 0.9f}, 4, {}, 0, 0, -1.0f},
      {"+leftx on a held button", "g,n,+leftx:b1,-leftx:b2,", 16, {}, 4, {0, 1, 0}, 0, 0, 1.0f},
      {"the - half is never consulted", "g,n,+leftx:b1,-leftx:b2,", 16, {}, 4, {0, 0, 1}, 0, 0, 0.0f},
      {"an unbound element", "g,n,a:b0,", 1, {}, 4, {1, 1, 1}, 0, 0, 0.0f},
      {"a button element on an axis", "g,n,lefttrigger:a2,", 6, {0, 0, 1, 0}, 4, {}, 0, 0, 1.0f},
      {"an axis at rest as a trigger", "g,n,lefttrigger:a2,", 6, {0, 0, -1, 0}, 4, {}, 0, 0, 0.0f},
      {"a hat direction held", "g,n,dpup:h0.1,", 12, {}, 4, {}, 3, 1, 1.0f},
      {"another hat direction", "g,n,dpup:h0.1,", 12, {}, 4, {}, 4, 1, 0.0f},
      {"a hat the device lacks", "g,n,dpup:h0.1,", 12, {}, 4, {}, 1, 0, 0.0f},
      {"a button beyond the device", "g,n,start:b9,", 9, {}, 4, {1, 1, 1}, 0, 0, 0.0f},
      {"a positive half axis", "g,n,+leftx:+a0,", 16, {0.5f, 0, 0, 0}, 4, {}, 0, 0, 0.5f},
  };
  for (const EvalCase& c : cases) {
    Owned m(ParseGamepadMapping(c.line));
    ASSERT_NE(m, nullptr) << c.what;
    // The hat value is handed over even when the row's hat count is 0, so the count alone has to
    // keep it from being read.
    const uint32_t hats[1] = {c.hat};
    EXPECT_FLOAT_EQ(GetMappedPadValue(*m, c.element, c.axes, c.axisCount, c.buttons, 3, hats, c.hatCount), c.expected)
        << c.what;
  }
}

// Buttons 0 and 3 are marked, and b9 lies past the four entries and has to be left out. A half
// axis such as -a2 marks the whole axis, and a hat binding marks neither array.
TEST(GamepadMappingEvaluation, RawInputsThatBindingsUse) {
  Owned m(ParseGamepadMapping("g,n,a:b0,b:b3,x:b9,leftx:a1,-lefty:-a2,dpup:h0.1,"));
  ASSERT_NE(m, nullptr);
  // The arrays start at 9 so that the results prove the zeros were written too and not just left
  // standing.
  uint8_t buttons[4] = {9, 9, 9, 9}, axes[3] = {9, 9, 9};
  MarkMappedButtons(*m, buttons, 4);
  MarkMappedAxes(*m, axes, 3);
  EXPECT_EQ(std::vector<uint8_t>(buttons, buttons + 4), (std::vector<uint8_t>{1, 0, 0, 1}));
  EXPECT_EQ(std::vector<uint8_t>(axes, axes + 3), (std::vector<uint8_t>{0, 1, 1}));
  GamepadMappingEntry odd;
  // Type 9 is no known binding kind. The result must be marked invalid without touching the
  // inputs, which are null here.
  odd.type = 9;
  const MappedInput in = getMappedPadValueForMappingInput(odd, nullptr, 0, nullptr, 0, nullptr, 0);
  EXPECT_FALSE(in.valid);
}

}  // namespace
