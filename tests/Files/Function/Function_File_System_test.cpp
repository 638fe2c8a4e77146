// The File group's file-system builtins over a game folder and a save area.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "support/FileGroupFixture.h"

namespace {

namespace fs = std::filesystem;
using filetest::Num;

class FileSystemTest : public filetest::FileGroupTest {
 protected:
  std::vector<std::string> FindAll(const char* pattern, double mask) {
    std::vector<std::string> names;
    for (std::string name = S("file_find_first", {Str(pattern), Num(mask)}); !name.empty();
         name = S("file_find_next", {}))
      names.push_back(name);
    Do("file_find_close", {});
    return names;
  }
};

TEST_F(FileSystemTest, GameFolderFilesAreReadNeverChanged) {
  Put(game_ / "only.txt", "game");
  EXPECT_EQ(N("file_exists", {Str("only.txt")}), 1);
  EXPECT_EQ(N("file_delete", {Str("only.txt")}), 0);
  EXPECT_EQ(N("file_rename", {Str("only.txt"), Str("moved.txt")}), 0);
  EXPECT_EQ(Get(game_ / "only.txt"), "game");
  EXPECT_FALSE(fs::exists(save_ / "moved.txt"));

  Put(save_ / "mine.txt", "save");
  EXPECT_EQ(N("file_rename", {Str("mine.txt"), Str("ours.txt")}), 1);
  EXPECT_EQ(Get(save_ / "ours.txt"), "save");
  Put(save_ / "taken.txt", "x");
  EXPECT_EQ(N("file_rename", {Str("ours.txt"), Str("taken.txt")}), 0) << "the new name exists";
  EXPECT_EQ(N("file_delete", {Str("ours.txt")}), 1);
  EXPECT_FALSE(fs::exists(save_ / "ours.txt"));
  EXPECT_EQ(N("file_exists", {Str("ours.txt")}), 0);
  EXPECT_EQ(N("file_exists", {Str("../outside.txt")}), 0) << "refused names find nothing";
}

TEST_F(FileSystemTest, CopyFromEitherAreaIntoNewFolders) {
  Put(game_ / "src.bin", std::string("a\0b", 3));
  EXPECT_EQ(N("file_copy", {Str("src.bin"), Str("new/dir/dst.bin")}), 0);
  EXPECT_EQ(Get(save_ / "new" / "dir" / "dst.bin"), std::string("a\0b", 3));
  Put(save_ / "src.bin", "save copy wins");
  EXPECT_EQ(N("file_copy", {Str("src.bin"), Str("dst2.bin")}), 0);
  EXPECT_EQ(Get(save_ / "dst2.bin"), "save copy wins");

  EXPECT_EQ(N("file_copy", {Str("missing.bin"), Str("dst3.bin")}), -1);
  EXPECT_TRUE(console.Contains("Unable to open source file missing.bin\n"));
  EXPECT_FALSE(fs::exists(save_ / "dst3.bin"));
}

TEST_F(FileSystemTest, ACopyOntoItselfKeepsTheBytes) {
  fs::create_directories(save_ / "sub");
  fs::create_symlink(save_ / "x.txt", save_ / "alias.txt");
  const std::pair<const char*, const char*> cases[] = {
      {"x.txt", "x.txt"},     {"x.txt", "./x.txt"},   {"x.txt", "sub/../x.txt"},
      {"x.txt", "alias.txt"}, {"alias.txt", "x.txt"}, {"x.txt", "new/../x.txt"},
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(std::string(from) + " onto " + to);
    Put(save_ / "x.txt", "the bytes of x");
    EXPECT_EQ(N("file_copy", {Str(from), Str(to)}), 0);
    EXPECT_EQ(Get(save_ / "x.txt"), "the bytes of x");
  }
}

TEST_F(FileSystemTest, DirectoriesAreMadeTestedAndDestroyedInTheSaveArea) {
  EXPECT_EQ(N("directory_create", {Str("one/two/three")}), 1);
  EXPECT_TRUE(fs::is_directory(save_ / "one" / "two" / "three"));
  EXPECT_EQ(N("directory_create", {Str("one/two/three")}), 1) << "already there";
  EXPECT_EQ(N("directory_exists", {Str("one/two")}), 1);
  fs::create_directories(game_ / "levels");
  EXPECT_EQ(N("directory_exists", {Str("levels")}), 1) << "the game folder is looked at too";
  EXPECT_EQ(N("directory_exists", {Str("nowhere")}), 0);

  Put(save_ / "one" / "two" / "f.txt", "x");
  Do("directory_destroy", {Str("one")});
  EXPECT_FALSE(fs::exists(save_ / "one"));
}

TEST_F(FileSystemTest, DirectoryDestroyRefusesTheAreasThemselves) {
  Put(save_ / "keep.txt", "x");
  Put(game_ / "data.win", "game");
  for (const char* name : {".", "./", "", "sub/..", "../game"}) {
    Do("directory_destroy", {Str(name)});
    EXPECT_TRUE(fs::exists(save_ / "keep.txt")) << name;
    EXPECT_TRUE(fs::exists(game_ / "data.win")) << name;
  }
}

TEST_F(FileSystemTest, FindListsSaveAreaThenGameFolderOnce) {
  Put(save_ / "b.txt", "");
  Put(save_ / "shared.txt", "");
  Put(game_ / "a.txt", "");
  Put(game_ / "shared.txt", "");
  Put(game_ / "locked.txt", "");
  chmod((game_ / "locked.txt").c_str(), 0444);
  fs::create_directories(save_ / "folder");

  EXPECT_EQ(FindAll("*", 0), (std::vector<std::string>{"b.txt", "shared.txt", "a.txt", "locked.txt"}));
  EXPECT_EQ(FindAll("*", 16), (std::vector<std::string>{"b.txt", "folder", "shared.txt", "a.txt", "locked.txt"}));
  EXPECT_EQ(FindAll("*", 1), (std::vector<std::string>{"locked.txt"}));
  EXPECT_EQ(FindAll("*", 17), (std::vector<std::string>{"folder", "locked.txt"}));
  EXPECT_EQ(FindAll("S*.TXT", 0), (std::vector<std::string>{"shared.txt"})) << "letters of either case";

  // Without a search, after the end and after closing: the empty string.
  EXPECT_EQ(S("file_find_next", {}), "");
  EXPECT_EQ(S("file_find_first", {Str("*.txt"), Num(0)}), "b.txt");
  EXPECT_EQ(S("file_find_first", {Str("a*"), Num(0)}), "a.txt") << "a new search starts over";
  EXPECT_EQ(S("file_find_next", {}), "");
  EXPECT_EQ(S("file_find_next", {}), "");
  EXPECT_EQ(S("file_find_first", {Str("none*"), Num(0)}), "");

  EXPECT_EQ(N("file_attributes", {Str("locked.txt"), Num(0xFF)}), 1);
  EXPECT_EQ(N("file_attributes", {Str("folder"), Num(0xFF)}), 16);
  EXPECT_EQ(N("file_attributes", {Str("folder"), Num(1)}), 0);
  EXPECT_EQ(N("file_attributes", {Str("nothing"), Num(0xFF)}), 0);
}

TEST_F(FileSystemTest, FileNameParts) {
  struct Case {
    const char* builtin;
    const char* path;
    const char* want;
  } cases[] = {
      {"filename_name", "dir/sub\\file.txt", "file.txt"},
      {"filename_name", "dir/", ""},
      {"filename_name", "bare", "bare"},
      {"filename_path", "dir/sub\\file.txt", "dir/sub\\"},
      {"filename_path", "", ""},
      {"filename_path", "nowhere.txt", ""},
      {"filename_dir", "dir/sub/file.txt", "dir/sub"},
      {"filename_dir", "dir//file.txt", "dir"},
      {"filename_dir", "nowhere.txt", ""},
      {"filename_drive", "C:\\games\\x", "C:"},
      {"filename_drive", "games/x", ""},
      {"filename_ext", "a.dir/file", ".dir/file"},
      {"filename_ext", "file.tar.gz", ".gz"},
      {"filename_ext", "file", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(S(c.builtin, {Str(c.path)}), c.want) << c.builtin << "(" << c.path << ")";

  Put(save_ / "here.txt", "");
  EXPECT_EQ(S("filename_path", {Str("here.txt")}), save_.string() + "\\");
  EXPECT_EQ(S("filename_dir", {Str("here.txt")}), save_.string());
  Put(game_ / "there.txt", "");
  EXPECT_EQ(S("filename_dir", {Str("there.txt")}), game_.string());

  struct Change {
    const char* path;
    const char* ext;
    const char* want;
  } changes[] = {
      {"save.txt", ".dat", "save.dat"}, {"save.txt", "dat", "savedat"}, {"save", "dat", "save.dat"},
      {"save", ".dat", "save.dat"},     {"save", "", "save"},           {"a.b/save", ".x", "a.x"},
  };
  for (const Change& c : changes)
    EXPECT_EQ(S("filename_change_ext", {Str(c.path), Str(c.ext)}), c.want) << c.path << " + " << c.ext;
}

TEST_F(FileSystemTest, NamesFromACaseInsensitivePlatformFindTheirFiles) {
  Put(save_ / "Saves" / "Slot1.SAV", "save");
  Put(game_ / "Config.INI", "game");
  EXPECT_EQ(N("file_exists", {Str("saves/slot1.sav")}), 1);
  EXPECT_EQ(N("file_exists", {Str("config.ini")}), 1);
  EXPECT_EQ(N("file_delete", {Str("SAVES/SLOT1.sav")}), 1);
  EXPECT_FALSE(fs::exists(save_ / "Saves" / "Slot1.SAV"));
}

}  // namespace
