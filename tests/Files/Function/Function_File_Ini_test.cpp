// The File group's INI builtins.
#include <gtest/gtest.h>

#include <string>

#include "support/FileGroupFixture.h"

namespace {

namespace fs = std::filesystem;
using filetest::Num;

class IniBuiltinsTest : public filetest::FileGroupTest {};

TEST_F(IniBuiltinsTest, NumbersAreStoredAsText) {
  Do("ini_open_from_string", {Str("[s]\r\ncomma=1,5\r\n")});
  Do("ini_write_real", {Str("s"), Str("k"), Num(2.5)});
  EXPECT_EQ(S("ini_read_string", {Str("s"), Str("k"), Str("")}), "2.500000");
  EXPECT_EQ(N("ini_read_real", {Str("s"), Str("k"), Num(0)}), 2.5);
  EXPECT_EQ(N("ini_read_real", {Str("s"), Str("comma"), Num(0)}), 1);
  EXPECT_EQ(N("ini_read_real", {Str("s"), Str("none"), Num(9)}), 9);
  EXPECT_EQ(S("ini_read_string", {Str("s"), Str("none"), Num(7)}), "7") << "the default's text form";
  EXPECT_EQ(N("ini_key_exists", {Str("s"), Str("k")}), 1);
  EXPECT_EQ(N("ini_section_exists", {Str("t")}), 0);
  const std::string text = S("ini_close", {});
  EXPECT_NE(text.find("k=\"2.500000\"\r\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(save_)) << "an INI made from a string is never written";
  EXPECT_EQ(S("ini_close", {}), "") << "none open";
}

TEST_F(IniBuiltinsTest, GameFolderCopyIsReadAndTheSaveCopyWrittenAfterAChange) {
  Put(game_ / "cfg.ini", "[video]\r\nw=640\r\n");
  Do("ini_open", {Str("cfg.ini")});
  EXPECT_EQ(N("ini_read_real", {Str("video"), Str("w"), Num(0)}), 640);
  Do("ini_close", {});
  EXPECT_FALSE(fs::exists(save_ / "cfg.ini")) << "reading changes nothing";

  Do("ini_open", {Str("cfg.ini")});
  Do("ini_write_string", {Str("video"), Str("w"), Str("640")});
  Do("ini_close", {});
  EXPECT_TRUE(fs::exists(save_ / "cfg.ini")) << "a write counts even when the value is the same";
  EXPECT_EQ(Get(game_ / "cfg.ini"), "[video]\r\nw=640\r\n");

  Do("ini_open", {Str("cfg.ini")});
  Do("ini_key_delete", {Str("video"), Str("missing")});
  Do("ini_section_delete", {Str("missing")});
  fs::remove(save_ / "cfg.ini");
  Do("ini_open", {Str("")});  // an empty name keeps the current INI
  EXPECT_EQ(N("ini_read_real", {Str("video"), Str("w"), Num(0)}), 640);
  Do("ini_open", {Str("other.ini")});  // closes the first, unchanged: not written
  EXPECT_FALSE(fs::exists(save_ / "cfg.ini"));
  Do("ini_write_real", {Str("a"), Str("b"), Num(1)});
  Do("ini_open", {Str("third.ini")});
  EXPECT_TRUE(fs::exists(save_ / "other.ini")) << "replacing a changed INI writes it";
}

TEST_F(IniBuiltinsTest, SystemCommandFlushesOrMarksChanged) {
  Do("ini_open", {Str("f.ini")});
  Do("ini_write_string", {Str("s"), Str("k"), Str("v")});
  Do("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")});
  EXPECT_EQ(Get(save_ / "f.ini"), "[s]\r\nk=\"v\"\r\n");
  EXPECT_EQ(N("ini_section_exists", {Str("SYSTEM_COMMAND")}), 0);
  fs::remove(save_ / "f.ini");
  Do("ini_close", {});
  EXPECT_FALSE(fs::exists(save_ / "f.ini")) << "unchanged since the flush";

  Do("ini_open", {Str("g.ini")});
  Do("ini_write_string", {Str("SYSTEM_COMMAND"), Str("anything"), Str("1")});
  EXPECT_EQ(N("ini_section_exists", {Str("SYSTEM_COMMAND")}), 0) << "nothing is stored";
  Do("ini_close", {});
  EXPECT_TRUE(fs::exists(save_ / "g.ini")) << "but the INI counts as changed";
}

TEST_F(IniBuiltinsTest, NoCurrentIni) {
  struct Case {
    const char* builtin;
    const char* message;
  } cases[] = {
      {"ini_read_string", "Trying to read from undefined INI file"},
      {"ini_key_exists", "Trying to read from undefined INI file"},
      {"ini_section_exists", "Trying to read from undefined INI file"},
      {"ini_write_string", "Trying to write to undefined INI file"},
      {"ini_write_real", "Trying to write to undefined INI file"},
      {"ini_key_delete", "Trying to change undefined INI file"},
      {"ini_section_delete", "Trying to change undefined INI file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Kind(c.builtin, {Str("s"), Str("k"), Num(1)}), uint32_t(VALUE_UNDEFINED)) << c.builtin;
    EXPECT_EQ(call.TakeErrors(), c.message) << c.builtin;
  }
  EXPECT_EQ(N("ini_read_real", {Str("s"), Str("k"), Num(4)}), 4);
  EXPECT_EQ(call.TakeErrors(), "Trying to read from undefined INI file");
}

}  // namespace
