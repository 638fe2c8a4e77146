/*
 * Checks path handling, user folders and file operations, mostly on real files in a scratch folder
 * made anew by each test that touches the disk. Calls that return an error number give 0 for
 * success; the others answer with a bool or a null pointer. The user folder test depends on the
 * scratch folder having pointed the environment at its own subfolders, and then removes those
 * variables to reach the defaults.
 */
#include "Host/Fs/Fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "support/ScratchFolder.h"

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The marker tells a file that is gone from one that is empty, which the rename test needs.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct PathCase {
  const char* input;
  const char* expected;
};

// Lexical means that ".." removes the part before it without looking at the disk. At the root it
// is dropped, so "/a/../.." gives "/", but a relative path keeps what it cannot cancel:
// "a/../../b" gives "../b". A path that cancels out completely becomes ".", while an empty one
// stays empty. One trailing slash survives.
TEST(FsPaths, NormaliseIsLexicalAndWritesForwardSlashes) {
  const PathCase cases[] = {
      {"a\\b/c", "a/b/c"},  {"/a/./b//c/", "/a/b/c/"},
      {"\\x\\..\\y", "/y"}, {"/a/../..", "/"},
      {"/../etc", "/etc"},  {"a/../../b", "../b"},
      {"a/..", "."},        {"", ""},
      {"/", "/"},           {"dir\\\\file.txt", "dir/file.txt"},
      {"./a/./", "a/"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(host::fs::NormalisePath(c.input), c.expected) << c.input;
}

// The base is only a starting point, not a fence: "../x" leaves "/s/save", and climbing past the
// root stops at the root. A leading backslash makes a path absolute just as a slash does.
TEST(FsPaths, CombineAppendsRelativeAndKeepsAbsolute) {
  const PathCase cases[] = {
      {"x", "/s/save/x"},        {"sub\\f.txt", "/s/save/sub/f.txt"},
      {"/abs/y", "/abs/y"},      {"\\abs\\y", "/abs/y"},
      {"../x", "/s/x"},          {"../../../../x", "/x"},
      {"./a/../b", "/s/save/b"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(host::fs::CombinePath("/s/save/", c.input), c.expected) << c.input;
  EXPECT_EQ(host::fs::CombinePath("/s/save", "x"), "/s/save/x");
}

TEST(FsPaths, FullPathStartsFromTheCurrentDirectory) {
  test::ScratchFolder scratch;
  test::CurrentDirectoryGuard guard;
  // chdir changes the directory of the whole test process, so the guard has to exist before this
  // call.
  ASSERT_EQ(chdir(scratch.Root().c_str()), 0);
  EXPECT_EQ(host::fs::CurrentDirectory(), scratch.Root());
  EXPECT_EQ(host::fs::FullPath("a\\b.txt"), scratch.Root() + "/a/b.txt");
  EXPECT_EQ(host::fs::FullPath("../q"), scratch.Root().substr(0, scratch.Root().rfind('/')) + "/q");
  EXPECT_EQ(host::fs::FullPath("/x/./y"), "/x/y");
}

TEST(FsFolders, UserFoldersFollowTheEnvironment) {
  test::ScratchFolder scratch;
  EXPECT_EQ(host::fs::LocalAppDataFolder(), scratch.Path("data/"));
  EXPECT_EQ(host::fs::RoamingAppDataFolder(), scratch.Path("config/"));
  EXPECT_EQ(host::fs::TempFolder(), scratch.Path("tmp/"));

  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("TMPDIR");
  // Without the variables the folders come from the home folder, and the temporary one is "/tmp/".
  // Each ends in a slash, so a name can be appended directly.
  EXPECT_EQ(host::fs::LocalAppDataFolder(), scratch.Path("home/.local/share/"));
  EXPECT_EQ(host::fs::RoamingAppDataFolder(), scratch.Path("home/.config/"));
  EXPECT_EQ(host::fs::TempFolder(), "/tmp/");
}

TEST(FsFolders, CreateDirectoryReportsPlatformErrorNumbers) {
  test::ScratchFolder scratch;
  const std::string dir = scratch.Path("made");
  EXPECT_EQ(host::fs::CreateDirectory(dir.c_str()), 0u);
  EXPECT_TRUE(host::fs::IsDirectory(dir.c_str()));
  EXPECT_EQ(host::fs::CreateDirectory(dir.c_str()), host::fs::kErrorAlreadyExists);
  // Only the last folder of a path is made; missing parents are an error.
  EXPECT_EQ(host::fs::CreateDirectory(scratch.Path("no/such/parent").c_str()), host::fs::kErrorPathNotFound);
  WriteText(scratch.Path("plain"), "x");
  EXPECT_FALSE(host::fs::IsDirectory(scratch.Path("plain").c_str()));
  // A plain file in the way gives the same number as an existing folder, so only IsDirectory can
  // tell the two apart.
  EXPECT_EQ(host::fs::CreateDirectory(scratch.Path("plain").c_str()), host::fs::kErrorAlreadyExists);
}

TEST(FsFiles, RenameRefusesAnExistingTarget) {
  test::ScratchFolder scratch;
  const std::string a = scratch.Path("a.txt"), b = scratch.Path("b.txt"), c = scratch.Path("c.txt");
  WriteText(a, "alpha");
  WriteText(b, "beta");
  EXPECT_EQ(host::fs::RenameNoReplace(a.c_str(), b.c_str()), host::fs::kErrorAlreadyExists);
  // A refused rename must leave both files as they were, so both contents are read back.
  EXPECT_EQ(ReadText(a), "alpha");
  EXPECT_EQ(ReadText(b), "beta");
  EXPECT_EQ(host::fs::RenameNoReplace(a.c_str(), c.c_str()), 0u);
  EXPECT_EQ(ReadText(a), "<missing>");
  EXPECT_EQ(ReadText(c), "alpha");
  // The step before moved a.txt away, so this renames a source that no longer exists.
  EXPECT_NE(host::fs::RenameNoReplace(a.c_str(), scratch.Path("d.txt").c_str()), 0u);
}

TEST(FsFiles, OpenReadsBackslashPathsAndRefusesFolders) {
  test::ScratchFolder scratch;
  mkdir(scratch.Path("sub").c_str(), 0700);
  WriteText(scratch.Path("sub/f.txt"), "data");
  const std::string slashed = scratch.Root() + "\\sub\\f.txt";
  FILE* f = host::fs::Open(slashed.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // On Linux, fopen itself opens a folder for reading and only the later read fails, so Open has
  // to do the refusing.
  EXPECT_EQ(host::fs::Open(scratch.Path("sub").c_str(), "rb"), nullptr);
  EXPECT_EQ(host::fs::Open("", "rb"), nullptr);
  EXPECT_EQ(host::fs::Open(nullptr, "rb"), nullptr);
}

TEST(FsFiles, ListingNamesEntriesAndTreatsLinksAsFiles) {
  test::ScratchFolder scratch;
  const std::string dir = scratch.Path("list");
  mkdir(dir.c_str(), 0700);
  mkdir((dir + "/inner").c_str(), 0700);
  WriteText(dir + "/f", "1");
  // The link points to a folder above itself. Because it is listed as a file, a walk that enters
  // only entries marked isDirectory does not go round in a loop.
  ASSERT_EQ(symlink(scratch.Root().c_str(), (dir + "/link").c_str()), 0);

  host::fs::DirectoryListing listing(dir.c_str());
  ASSERT_TRUE(listing.IsOpen());
  std::set<std::string> dirs, files;
  host::fs::DirectoryListing::Entry e;
  while (listing.Next(e)) (e.isDirectory ? dirs : files).insert(e.name);
  // Next returns false both here at the end and for a listing that never opened, so its result
  // alone does not say why it stopped.
  EXPECT_FALSE(listing.Failed());
  EXPECT_EQ(dirs, (std::set<std::string>{"inner"}));
  EXPECT_EQ(files, (std::set<std::string>{"f", "link"}));

  host::fs::DirectoryListing missing(scratch.Path("nope").c_str());
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.Next(e));
}

TEST(FsFiles, ReadOnlyAttributeCanBeCleared) {
  test::ScratchFolder scratch;
  const std::string f = scratch.Path("ro");
  WriteText(f, "x");
  chmod(f.c_str(), 0444);
  EXPECT_TRUE(host::fs::IsReadOnly(f.c_str()));
  EXPECT_TRUE(host::fs::MakeWritable(f.c_str()));
  EXPECT_FALSE(host::fs::IsReadOnly(f.c_str()));
  EXPECT_TRUE(host::fs::DeleteFile(f.c_str()));
  EXPECT_FALSE(host::fs::DeleteFile(f.c_str()));
  EXPECT_FALSE(host::fs::MakeWritable(nullptr));
}

TEST(FsFiles, SameFileFollowsSpellingsAndLinksOfOneFile) {
  test::ScratchFolder scratch;
  const std::string f = scratch.Path("one");
  const std::string g = scratch.Path("two");
  WriteText(f, "x");
  // The same text as the first file: what counts is being one file on disk, not having equal
  // contents.
  WriteText(g, "x");
  ASSERT_EQ(link(f.c_str(), scratch.Path("hard").c_str()), 0);
  const struct {
    std::string other;
    bool same;
  } cases[] = {
      {f, true},  {scratch.Path("./one"), true},    {scratch.Path("hard"), true},
      {g, false}, {scratch.Path("missing"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(host::fs::SameFile(f.c_str(), c.other.c_str()), c.same) << c.other;
  EXPECT_FALSE(host::fs::SameFile(nullptr, f.c_str()));
}

}  // namespace
