#include "Files/Support/Support_Various.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Folders.h"
#include "Host/Clock/Clock.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Take(char* text) {
  std::string s = text != nullptr ? text : "<null>";
  MemoryManager::Free(text);
  return s;
}

class RunFoldersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetRunFolders();
    LoadSave_FreeAllowedPaths();
    FreeRunnerFolders();
  }
  test::ScratchFolder scratch_;
  test::ConsoleCapture console_;
};

TEST_F(RunFoldersTest, TemporaryFolderCountsUpPastExistingOnes) {
  SetGameProjectName("Proj");
  const long long now = static_cast<long long>(time(nullptr));
  // Earlier runs in this second (and the next few) took these numbers.
  for (long long n = now; n <= now + 5; ++n) mkdir(scratch_.Path("tmp/Proj." + std::to_string(n)).c_str(), 0700);
  CreateTempDirectory();
  ASSERT_TRUE(g_TempDirectoryMade);
  const std::string expected = scratch_.Path("tmp/Proj." + std::to_string(now + 6) + "/");
  EXPECT_EQ(std::string(g_TempDirectory), expected);
  EXPECT_TRUE(DirectoryExists(expected.c_str()));

  // A second run right after takes the next number.
  ResetRunFolders();
  CreateTempDirectory();
  EXPECT_EQ(std::string(g_TempDirectory), scratch_.Path("tmp/Proj." + std::to_string(now + 7) + "/"));

  // Both folders were opened to the sandbox for reading and writing.
  const std::string inside = expected + "file.bin";
  EXPECT_TRUE(LoadSave_IsPathAllowed(g_AllowedReadPaths, inside.c_str()));
  EXPECT_TRUE(LoadSave_IsPathAllowed(g_AllowedWritePaths, inside.c_str()));
  char out[kLoadSavePathSize];
  EXPECT_EQ(LoadSave_ResolveSavePath(out, inside.c_str()), 0);
  EXPECT_EQ(std::string(out), inside);
  EXPECT_EQ(console_.All(), "");
}

TEST_F(RunFoldersTest, TemporaryFolderNameAndFailure) {
  const long long before = static_cast<long long>(time(nullptr));
  CreateTempDirectory();
  ASSERT_TRUE(g_TempDirectoryMade);
  const std::string made = g_TempDirectory;
  const std::string prefix = scratch_.Path("tmp/Kovra.");
  ASSERT_EQ(made.compare(0, prefix.size(), prefix), 0) << made;
  const long long number = std::stoll(made.substr(prefix.size()));
  EXPECT_GE(number, before);
  EXPECT_LE(number, before + 2);
  EXPECT_EQ(made.back(), '/');

  ResetRunFolders();
  WriteText(scratch_.Path("notafolder"), "x");
  setenv("TMPDIR", scratch_.Path("notafolder").c_str(), 1);
  CreateTempDirectory();
  EXPECT_FALSE(g_TempDirectoryMade);
  EXPECT_EQ(console_.All().rfind("Unable to create temporary directory " + scratch_.Path("notafolder/Kovra."), 0), 0u)
      << console_.All();
  EXPECT_NE(console_.All().find("/ (3)\n"), std::string::npos) << console_.All();
}

TEST_F(RunFoldersTest, CacheFolderWaitsForTheProjectName) {
  EXPECT_EQ(GetCacheDirectory(), nullptr);
  EXPECT_FALSE(Exists(scratch_.Path("tmp/Proj")));
  EXPECT_EQ(g_AllowedReadPaths, nullptr);

  SetGameProjectName("Proj");
  mkdir(scratch_.Path("tmp/Proj").c_str(), 0700);  // left by an earlier run
  const char* cache = GetCacheDirectory();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(std::string(cache), scratch_.Path("tmp/Proj/"));
  EXPECT_EQ(GetCacheDirectory(), cache);
  EXPECT_TRUE(LoadSave_IsPathAllowed(g_AllowedReadPaths, scratch_.Path("tmp/Proj/x").c_str()));
  EXPECT_TRUE(LoadSave_IsPathAllowed(g_AllowedWritePaths, scratch_.Path("tmp/Proj/x").c_str()));

  ResetRunFolders();
  SetGameProjectName("Other");
  WriteText(scratch_.Path("tmp/Other"), "a file in the way");
  EXPECT_EQ(GetCacheDirectory(), nullptr);
  EXPECT_EQ(console_.All(), "Unable to create cache directory " + scratch_.Path("tmp/Other/") + " (183)\n");
}

TEST_F(RunFoldersTest, DirectoryTreesAreMadeParentFirst) {
  const std::string a = scratch_.Path("a");
  mkdir(a.c_str(), 0700);
  EXPECT_TRUE(CreateDirectoryTree((a + "/b/c").c_str()));
  EXPECT_TRUE(DirectoryExists((a + "/b").c_str()));
  EXPECT_TRUE(DirectoryExists((a + "/b/c").c_str()));
  EXPECT_TRUE(CreateDirectoryTree((a + "\\b\\c\\").c_str()));
  EXPECT_TRUE(CreateDirectoryTree(a.c_str()));
  EXPECT_FALSE(CreateDirectoryTree(""));
  EXPECT_FALSE(CreateDirectoryTree(nullptr));
  EXPECT_EQ(console_.All(), "");

  const std::string x = scratch_.Path("x");
  mkdir(x.c_str(), 0700);
  WriteText(x + "/b", "a file named b");
  EXPECT_FALSE(CreateDirectoryTree((x + "/b/c").c_str()));
  EXPECT_EQ(console_.All(), "Error creating directory " + x + "/b (error code 183)\n");

  console_.Clear();
  CreateDirectoriesForPath((a + "/p/q/file.txt").c_str());
  EXPECT_TRUE(DirectoryExists((a + "/p/q").c_str()));
  EXPECT_FALSE(Exists(a + "/p/q/file.txt"));
  EXPECT_EQ(CreateDirectoryUTF8((a + "/single").c_str()), 1);
  EXPECT_EQ(CreateDirectoryUTF8((a + "/single").c_str()), 0);
  EXPECT_FALSE(DirectoryExists(nullptr));
}

TEST_F(RunFoldersTest, DestroyDirectoryRemovesEverythingButFollowsNoLinks) {
  const std::string root = scratch_.Path("doomed");
  mkdir(root.c_str(), 0700);
  mkdir((root + "/sub").c_str(), 0700);
  mkdir((root + "/sub/deeper").c_str(), 0700);
  WriteText(root + "/ro.txt", "r");
  WriteText(root + "/sub/deeper/ro2.txt", "r");
  chmod((root + "/ro.txt").c_str(), 0444);
  chmod((root + "/sub/deeper/ro2.txt").c_str(), 0444);
  const std::string keep = scratch_.Path("keep");
  mkdir(keep.c_str(), 0700);
  WriteText(keep + "/precious", "p");
  ASSERT_EQ(symlink(keep.c_str(), (root + "/sub/link").c_str()), 0);

  DestroyDirectory(root.c_str());
  EXPECT_FALSE(Exists(root));
  EXPECT_TRUE(Exists(keep + "/precious")) << "a link is removed, not what it points to";

  EXPECT_EQ(DeleteDirectoryTreeW(scratch_.Path("missing").c_str()), 0);
  DestroyDirectory(nullptr);
}

TEST_F(RunFoldersTest, RenameFailsOnAnExistingTarget) {
  const std::string a = scratch_.Path("a"), b = scratch_.Path("b"), c = scratch_.Path("c");
  WriteText(a, "1");
  WriteText(b, "2");
  EXPECT_EQ(RenameFile(a.c_str(), b.c_str()), -1);
  EXPECT_TRUE(Exists(a));
  EXPECT_EQ(RenameFile(a.c_str(), c.c_str()), 0);
  EXPECT_FALSE(Exists(a));
  EXPECT_TRUE(Exists(c));
  EXPECT_EQ(RenameFile(a.c_str(), c.c_str()), -1);
}

TEST(FileNames, ExtensionIsFromTheLastDot) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"archive.tar.gz", ".gz"}, {"noext", ""},      {"dir.d/file", ".d/file"},
      {".hidden", ".hidden"},    {"trailing.", "."}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Take(GetFileExtension(c.name)), c.expected) << c.name;
  EXPECT_EQ(Take(GetFileExtension(nullptr)), "");
}

TEST(Environment, VariablesAndTheCurrentDirectory) {
  setenv("KOVRA_TEST_VALUE", "h\xC3\xA9 there", 1);
  EXPECT_EQ(Take(GetEnvironmentVariableUTF8("KOVRA_TEST_VALUE")), "h\xC3\xA9 there");
  unsetenv("KOVRA_TEST_VALUE");
  EXPECT_EQ(GetEnvironmentVariableUTF8("KOVRA_TEST_VALUE"), nullptr);
  EXPECT_EQ(GetEnvironmentVariableUTF8(nullptr), nullptr);
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(Take(GetCurrentDirectoryUTF8()), buffer);
}

int64_t s_Deadline = 0;
int s_Sleeps = 0;
void RecordSleep(int64_t deadline) {
  s_Deadline = deadline;
  ++s_Sleeps;
}

class TimingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Timing_Init();
    s_Deadline = 0;
    s_Sleeps = 0;
  }
  void TearDown() override {
    host::clock::SetSleepHandler(nullptr);
    SleepMargin = 10;
  }
};

TEST_F(TimingTest, ClockCountsMicrosecondsFromStartUp) {
  EXPECT_EQ(g_Timing.baseCopy, g_Timing.base);
  const int64_t t0 = Timing_GetTime();
  EXPECT_GE(t0, 0);
  EXPECT_LT(t0, 100000);
  host::clock::SleepFor(5000000);  // 5 ms
  EXPECT_GE(Timing_GetTime() - t0, 5000);

  // Long runs: three hours of nanosecond ticks must not overflow.
  g_Timing.base = host::clock::Counter() - 3LL * 3600 * 1000000000;
  const int64_t t = Timing_GetTime();
  EXPECT_GE(t, 3LL * 3600 * 1000000);
  EXPECT_LT(t, 3LL * 3600 * 1000000 + 1000000);
}

TEST_F(TimingTest, SleepsAreCutToThreeSeconds) {
  host::clock::SetSleepHandler(&RecordSleep);
  const int64_t before = host::clock::Counter();
  Timing_Sleep(5000000, false);
  const int64_t after = host::clock::Counter();
  EXPECT_EQ(s_Sleeps, 1);
  EXPECT_GE(s_Deadline - before, 3000000000LL);
  EXPECT_LE(s_Deadline - after, 3000000000LL);

  Timing_Sleep(1500, false);
  EXPECT_GE(s_Deadline - after, 1500000);
  EXPECT_LE(s_Deadline - host::clock::Counter(), 1500000);

  s_Sleeps = 0;
  Timing_Sleep(0, false);
  Timing_Sleep(-5, true);
  EXPECT_EQ(s_Sleeps, 0);
}

TEST_F(TimingTest, PreciseSleepWaitsOnTheTimerAndSpinsTheMargin) {
  host::clock::SetSleepHandler(&RecordSleep);
  struct Case {
    int64_t micros;
    int32_t margin;
    int64_t timerMillis;  // 0: no timer wait
  };
  const Case cases[] = {{12000, 10, 2}, {10999, 10, 0}, {9000, 10, 0}, {25000, 4, 21}, {3000, 0, 3}};
  for (const Case& c : cases) {
    SleepMargin = c.margin;
    s_Sleeps = 0;
    const int64_t before = host::clock::Counter();
    const int64_t start = Timing_GetTime();
    Timing_Sleep(c.micros, true);
    EXPECT_GE(Timing_GetTime() - start, c.micros) << c.micros << " the spin covers the whole time";
    if (c.timerMillis == 0) {
      EXPECT_EQ(s_Sleeps, 0) << c.micros;
    } else {
      EXPECT_EQ(s_Sleeps, 1) << c.micros;
      EXPECT_GE(s_Deadline - before, c.timerMillis * 1000000) << c.micros;
      EXPECT_LT(s_Deadline - before, c.timerMillis * 1000000 + 1000000) << c.micros;
    }
  }
}

TEST_F(TimingTest, RealSleepLastsItsTime) {
  const int64_t start = Timing_GetTime();
  Timing_Sleep(15000, false);
  EXPECT_GE(Timing_GetTime() - start, 15000);
  const int64_t precise = Timing_GetTime();
  Timing_Sleep(12000, true);
  EXPECT_GE(Timing_GetTime() - precise, 12000);
}

}  // namespace
