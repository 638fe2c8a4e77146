/*
 * Checks how names used by a game become full paths for reading and saving, and how whole files
 * are then written, read, deleted and loaded on a job. The fixture derives a game folder and a
 * save area from a package path and a project name; most tests resolve a name with Read or Save
 * and compare the result with those two folders. Reads stay in the game folder and saves are
 * redirected to the save area unless an allowed path or the sandbox switch says otherwise. Those
 * lists and switches are global state, which tests change freely and TearDown resets.
 */
#include "Files/IO/Win32/LoadSave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "Files/Option/Option_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Folders.h"
#include "Files/Run/Run_Main.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"

namespace {

// The temporary stream is destroyed at the end of the statement, so the text is on disk before the
// next line runs.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The marker text keeps a file that cannot be opened apart from an empty one.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Upper(std::string s) {
  // toupper is undefined for negative values, which a plain char from 0x80 upwards can have, hence
  // the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// A run whose current directory is the game folder <root>/game, whose save
// area is <root>/data/Game/ (local application data plus the project name)
// and whose package sits in the game folder.
class LoadSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = scratch_.Path("game");
    // Ends with a slash while game_ does not, so expected paths read save_ + "x" but game_ + "/x".
    // The save area is not created here; tests that need it on disk make it themselves or let a
    // write do so.
    save_ = scratch_.Path("data/Game/");
    mkdir(game_.c_str(), 0700);
    ASSERT_EQ(chdir(game_.c_str()), 0);
    // The package file is never created: its path is enough to determine the game folder.
    SetGameFilePath((game_ + "/data.win").c_str());
    SetGameProjectName("Game");
  }
  // These settings outlive the fixture object, so a sandbox switch or allowed path left behind
  // would change the outcome of the next test.
  void TearDown() override {
    LoadSave_FreeAllowedPaths();
    FreeRunnerFolders();
    SetGameFilePath(nullptr);
    g_FileSandboxDisabled = 0;
    LiveWallpaperMode = 0;
  }

  std::string Read(const std::string& name, int* result = nullptr) {
    char out[kLoadSavePathSize];
    // The buffer is filled without any terminator, so a resolver that refuses a name must really
    // write an empty string. Untouched memory would come back as a run of x.
    memset(out, 'x', sizeof(out));
    const int r = LoadSave_ResolveReadPath(out, name.c_str());
    if (result != nullptr) *result = r;
    return out;
  }
  // Works like Read, but a refused save returns -1, whereas a name refused by the read sandbox
  // returns 0 with an empty path.
  std::string Save(const std::string& name, int* result = nullptr) {
    char out[kLoadSavePathSize];
    memset(out, 'x', sizeof(out));
    const int r = LoadSave_ResolveSavePath(out, name.c_str());
    if (result != nullptr) *result = r;
    return out;
  }

  test::ScratchFolder scratch_;
  test::CurrentDirectoryGuard cwd_;
  test::ConsoleCapture console_;
  std::string game_;
  std::string save_;
};

TEST_F(LoadSaveTest, FoldersComeFromThePackageAndTheUserDataFolder) {
  EXPECT_STREQ(GetGameDirectory(), (game_ + "/").c_str());
  EXPECT_STREQ(GetSavePrePend(), save_.c_str());
}

// Steps are resolved before the sandbox check: "./a/../b.txt" ends inside the game folder and is
// accepted, while "sub/../../outside.txt" climbs one level too far. The save area is refused as
// well when named by its absolute path.
TEST_F(LoadSaveTest, ReadResolutionWithTheSandboxOn) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"file.txt", game_ + "/file.txt"},
      {"sub/f.txt", game_ + "/sub/f.txt"},
      {"sub\\f.txt", game_ + "/sub/f.txt"},
      {"./a/../b.txt", game_ + "/b.txt"},
      {game_ + "/abs.txt", game_ + "/abs.txt"},
      {"../outside.txt", ""},
      {"sub/../../outside.txt", ""},
      {"/etc/passwd", ""},
      {save_ + "x.sav", ""},
  };
  for (const Case& c : cases) {
    int result = 99;
    EXPECT_EQ(Read(c.name, &result), c.expected) << c.name;
    // A refusal is no error for reads: the result is 0 and the empty path is the sign.
    EXPECT_EQ(result, 0) << c.name;
  }
  int result = 0;
  char out[kLoadSavePathSize] = "junk";
  // A null name gives -1 and still clears the caller's buffer, replacing "junk".
  EXPECT_EQ(LoadSave_ResolveReadPath(out, nullptr), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(Read("x", &result), game_ + "/x");
  // Refused reads print nothing, unlike refused saves.
  EXPECT_EQ(console_.All().find("Error!"), std::string::npos);
}

TEST_F(LoadSaveTest, ReadResolutionMapsOtherFoldersIntoTheGameFolder) {
  // Started from another folder: names under it are looked up in the game folder.
  const std::string run = scratch_.Path("run");
  mkdir(run.c_str(), 0700);
  ASSERT_EQ(chdir(run.c_str()), 0);
  EXPECT_EQ(Read("x.txt"), game_ + "/x.txt");
  // The current directory's prefix is exchanged for the game folder and the rest, "d/y.txt", is
  // kept.
  EXPECT_EQ(Read(run + "/d/y.txt"), game_ + "/d/y.txt");
  // "runner" starts with "run", so the comparison has to end at a folder boundary and not merely
  // match characters.
  EXPECT_EQ(Read(scratch_.Path("runner/z.txt")), "");  // shares only a name prefix

  // The package's folder as working_directory shows it maps the same way.
  SetWorkingDirectory(scratch_.Path("pkg\\").c_str());
  // The working directory was set with a trailing backslash, yet it matches a name written with
  // slashes.
  EXPECT_EQ(Read(scratch_.Path("pkg/w.txt")), game_ + "/w.txt");
}

TEST_F(LoadSaveTest, ReadResolutionHonoursAllowedPathsAndTheSandboxSwitch) {
  const std::string picked = scratch_.Path("picked/File.txt");
  // The last argument selects the kind of entry: 0 allows exactly this file, 1 allows everything
  // that begins with the text.
  AddAllowedPath(g_AllowedReadPaths, picked.c_str(), 0);
  AddAllowedPath(g_AllowedReadPaths, scratch_.Path("Shared/").c_str(), 1);

  EXPECT_EQ(Read(picked), picked);
  // The path comes back in the caller's spelling, not in that of the list entry.
  EXPECT_EQ(Read(Upper(picked)), Upper(picked)) << "exact entries ignore letter case";
  EXPECT_EQ(Read(scratch_.Path("Shared/a.txt")), scratch_.Path("Shared/a.txt"));
  EXPECT_EQ(Read(scratch_.Path("shared/a.txt")), "") << "prefix entries keep letter case";
  EXPECT_EQ(Read(scratch_.Path("picked/Other.txt")), "");

  g_FileSandboxDisabled = 1;
  // With the sandbox off, relative names still start from the game folder, so ".." leads to its
  // parent.
  EXPECT_EQ(Read("../outside.txt"), scratch_.Path("outside.txt"));
  // The sandbox switch is still set here, which shows that the live wallpaper mode overrides it.
  LiveWallpaperMode = 1;
  EXPECT_EQ(Read("../outside.txt"), "") << "live wallpapers always keep the sandbox";
}

// An absolute path inside the game folder is moved to the save area with its subfolders:
// game/deep/er.dat becomes deep/er.dat below save_. Paths outside both folders are refused with a
// message, while an empty name fails silently.
TEST_F(LoadSaveTest, SaveResolutionWithTheSandboxOn) {
  struct Case {
    std::string name;
    std::string expected;
    int result;
    const char* message;  // part of the console text, or null for none
  };
  const std::string elsewhere = scratch_.Path("elsewhere/x.sav");
  const Case cases[] = {
      {"save.dat", save_ + "save.dat", 0, nullptr},
      {"sub\\s.dat", save_ + "sub/s.dat", 0, nullptr},
      {save_ + "direct.dat", save_ + "direct.dat", 0, nullptr},
      {game_ + "/abs.dat", save_ + "abs.dat", 0, nullptr},
      {game_ + "/deep/er.dat", save_ + "deep/er.dat", 0, nullptr},
      {elsewhere, "", -1, "Error! not allowing file operation with filename '"},
      {"../escape.dat", "", -1, "Error! not allowing file operation with filename '"},
      {"", "", -1, nullptr},
  };
  for (const Case& c : cases) {
    console_.Clear();
    int result = 99;
    EXPECT_EQ(Save(c.name, &result), c.expected) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    if (c.message == nullptr) {
      EXPECT_EQ(console_.All(), "") << c.name;
    } else {
      EXPECT_NE(console_.All().find(c.message), std::string::npos) << c.name << ": " << console_.All();
    }
  }
  console_.Clear();
  Save(elsewhere);
  EXPECT_EQ(console_.All(), "Error! not allowing file operation with filename '" + elsewhere + "'.\n");
  console_.Clear();
  Save("../escape.dat");
  // The message shows the resolved path: one step up from data/Game/ gives data/escape.dat.
  EXPECT_EQ(console_.All(),
            "Error! not allowing file operation with filename '" + scratch_.Path("data/escape.dat") + "'.\n");
  char out[kLoadSavePathSize] = "junk";
  EXPECT_EQ(LoadSave_ResolveSavePath(out, nullptr), -1);
  EXPECT_STREQ(out, "");
}

TEST_F(LoadSaveTest, SaveResolutionOfAllowedPaths) {
  // A save dialog's pick is written where it is named, silently, and matches without case.
  const std::string picked = scratch_.Path("elsewhere/Picked.sav");
  AddAllowedPath(g_AllowedWritePaths, picked.c_str(), 0);
  int result = 99;
  EXPECT_EQ(Save(Upper(picked), &result), Upper(picked));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(console_.All(), "");

  // An allowed path inside the game folder is still redirected, with a warning.
  const std::string inGame = game_ + "/chosen.sav";
  // Listing a path as writable does not exempt it from redirection when it lies in the game
  // folder. The difference from an unlisted one is the warning, since the plain redirect prints
  // nothing.
  AddAllowedPath(g_AllowedWritePaths, inGame.c_str(), 0);
  EXPECT_EQ(Save(inGame, &result), save_ + "chosen.sav");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(console_.All(), "Warning! Save location - redirected to: '" + save_ + "chosen.sav'\n");
}

TEST_F(LoadSaveTest, SaveResolutionWithoutTheSandbox) {
  g_FileSandboxDisabled = 1;
  const std::string elsewhere = scratch_.Path("elsewhere/x.sav");
  int result = 99;
  EXPECT_EQ(Save(elsewhere, &result), elsewhere);
  EXPECT_EQ(result, 0);
  // Absolute paths in the game folder are no longer redirected once the sandbox is off.
  EXPECT_EQ(Save(game_ + "/g.sav"), game_ + "/g.sav");
  // Relative saves still start from the save area, so one step up from data/Game/ is data/.
  EXPECT_EQ(Save("../up.sav"), scratch_.Path("data/up.sav"));
  EXPECT_EQ(console_.All(), "");

  LiveWallpaperMode = 1;
  EXPECT_EQ(Save(elsewhere, &result), "");
  EXPECT_EQ(result, -1);
}

TEST_F(LoadSaveTest, SaveAreaInsideTheCurrentDirectoryIsNotNestedAgain) {
  // Started from the folder that holds the save area (a home folder).
  ASSERT_EQ(chdir(scratch_.Root().c_str()), 0);
  // The current directory is now a parent of save_. If its prefix were stripped from the finished
  // path, the result would be data/Game/data/Game/slot.sav.
  EXPECT_EQ(Save("slot.sav"), save_ + "slot.sav");
  // A path under the current directory but outside the save area is still mapped, keeping "other/"
  // as a subfolder.
  EXPECT_EQ(Save(scratch_.Path("other/slot.sav")), save_ + "other/slot.sav");
}

TEST_F(LoadSaveTest, PathsThatDoNotFitAreRefused) {
  const std::string longName(300, 'n');
  int result = 0;
  EXPECT_EQ(Save(longName, &result), "");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(console_.All(), "");

  // 250 bytes of name still fit the 260-unit combined path only when short enough.
  const std::string fits(259 - save_.size(), 'f');
  EXPECT_EQ(Save(fits, &result), save_ + fits);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Save(fits + "g", &result), "");
  EXPECT_EQ(result, -1);

  // Reads fit 2,048 bytes with the terminator.
  const std::string prefix = game_ + "/";
  std::string deep;
  while (prefix.size() + deep.size() < 2047) deep += "d/";
  // The loop adds two characters at a time and may overshoot by one, so the name is cut to a total
  // of exactly 2047, leaving one byte for the terminator.
  deep.resize(2047 - prefix.size());
  EXPECT_EQ(Read(deep, &result), prefix + deep);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read(deep + "e", &result), "");
  // A path that is too long is an error for reads too, unlike a name the sandbox refuses.
  EXPECT_EQ(result, -1);
}

TEST_F(LoadSaveTest, WholeFileOperations) {
  const char text[] = "line one\nline two";
  // Neither deep/er nor the save area exists yet, so the write has to create the folders on the
  // way.
  ASSERT_TRUE(LoadSave_WriteFile("deep/er/out.txt", text, static_cast<int32_t>(strlen(text))));
  EXPECT_EQ(ReadText(save_ + "deep/er/out.txt"), text);

  int32_t size = -1;
  uint8_t* data = LoadSave_ReadFile((save_ + "deep/er/out.txt").c_str(), &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, static_cast<int32_t>(strlen(text)));
  // The block carries one zero byte after the content that size does not count. The caller owns
  // the block and releases it with MemoryManager::Free.
  EXPECT_EQ(data[size], 0);
  EXPECT_EQ(memcmp(data, text, strlen(text)), 0);
  MemoryManager::Free(data);

  WriteText(game_ + "/empty.bin", "");
  size = -1;
  data = LoadSave_ReadFile((game_ + "/empty.bin").c_str(), &size);
  // An empty file still gives a block, holding just the zero byte, so null is reserved for
  // failure.
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data[0], 0);
  MemoryManager::Free(data);

  EXPECT_EQ(LoadSave_ReadFile((game_ + "/missing").c_str(), &size), nullptr);
  EXPECT_EQ(LoadSave_ReadFile(game_.c_str(), nullptr), nullptr) << "a folder is not a file";
  // The name goes through save resolution, so a place outside the allowed areas fails before
  // anything is written.
  EXPECT_FALSE(LoadSave_WriteFile(scratch_.Path("elsewhere/x").c_str(), text, 3));
  EXPECT_FALSE(LoadSave_WriteFile("", text, 3));

  EXPECT_TRUE(FileExistsInReadArea("empty.bin"));
  EXPECT_FALSE(FileExistsInReadArea("deep/er/out.txt")) << "the save area is not the read area";
  EXPECT_TRUE(LoadSave_FileExists((save_ + "deep/er/out.txt").c_str()));
  EXPECT_TRUE(LoadSave_DeleteFile("deep/er/out.txt"));
  EXPECT_FALSE(LoadSave_FileExists((save_ + "deep/er/out.txt").c_str()));
  // Deleting the same name again reports false because the file is already gone.
  EXPECT_FALSE(LoadSave_DeleteFile("deep/er/out.txt"));
  EXPECT_FALSE(LoadSave_DeleteFile(nullptr));
}

// Filled by the callback and polled by the test thread. The initial size of -1 differs from the 0
// that a failed read reports.
struct AsyncResult {
  std::atomic<int> calls{0};
  std::string data;
  int32_t size = -1;
  bool wasNull = false;
};

void OnRead(void* data, int32_t size, void* userData) {
  auto* r = static_cast<AsyncResult*>(userData);
  r->wasNull = data == nullptr;
  if (data != nullptr) r->data.assign(static_cast<const char*>(data), static_cast<size_t>(size));
  r->size = size;
  // Raised last: the test reads the other fields once it sees a non-zero count, and this atomic
  // step makes the earlier writes visible to it.
  r->calls.fetch_add(1);
}

TEST_F(LoadSaveTest, AsynchronousReadsCallBackOnAJob) {
  // A null name or a null callback is turned down at the call, before any job exists.
  EXPECT_FALSE(LoadSave_ReadFileAsync(nullptr, OnRead, nullptr));
  EXPECT_FALSE(LoadSave_ReadFileAsync("x", nullptr, nullptr));

  JobManager* previous = g_pJobManager;
  JobManager manager;
  manager.Init();
  manager.m_WorkersCreated = 1;  // the destructor stops and frees the workers
  g_pJobManager = &manager;
  WriteText(game_ + "/async.txt", "payload");
  AsyncResult found, missing;
  ASSERT_TRUE(LoadSave_ReadFileAsync("async.txt", OnRead, &found));
  // A file that does not exist is accepted here and reported through the callback, with null data
  // and size 0.
  ASSERT_TRUE(LoadSave_ReadFileAsync("missing.txt", OnRead, &missing));
  // Waits for both callbacks, in whichever order they come, and gives up after 10,000 rounds of at
  // least 2 ms. Jobs queued for the main thread run here too.
  for (int i = 0; i < 10000 && (found.calls.load() == 0 || missing.calls.load() == 0); ++i) {
    manager.RunJobsOnMainThread(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The manager is a local variable, so the global pointer must not keep its address beyond this
  // test.
  g_pJobManager = previous;

  EXPECT_EQ(found.calls.load(), 1);
  EXPECT_EQ(found.data, "payload");
  EXPECT_EQ(found.size, 7);
  EXPECT_EQ(missing.calls.load(), 1);
  EXPECT_TRUE(missing.wasNull);
  EXPECT_EQ(missing.size, 0);
}

}  // namespace

namespace {

TEST_F(LoadSaveTest, MissingNamesTakeTheSpellingOfEntriesThatDifferInCase) {
  mkdir((game_ + "/Levels").c_str(), 0700);
  WriteText(game_ + "/Levels/One.DAT", "1");
  // mkdir creates one level at a time, so the parent of the save area comes first.
  mkdir(scratch_.Path("data").c_str(), 0700);
  mkdir(save_.c_str(), 0700);
  mkdir((save_ + "Saves").c_str(), 0700);
  WriteText(save_ + "Saves/Slot.sav", "s");
  struct Case {
    std::string resolved;
    std::string expected;
  } cases[] = {
      {Read("levels/one.dat"), game_ + "/Levels/One.DAT"},   {Read("LEVELS/one.DAT"), game_ + "/Levels/One.DAT"},
      {Read("levels/two.dat"), game_ + "/Levels/two.dat"},  // a new file keeps its own spelling
      {Read("nowhere/one.dat"), game_ + "/nowhere/one.dat"}, {Save("saves/SLOT.SAV"), save_ + "Saves/Slot.sav"},
      {Save("saves/new.sav"), save_ + "Saves/new.sav"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.resolved, c.expected);
  // An exact match wins over a spelling in another case.
  WriteText(game_ + "/levels.txt", "a");
  // Needs a file system that tells letter case apart, since both spellings must exist side by
  // side.
  WriteText(game_ + "/LEVELS.TXT", "b");
  EXPECT_EQ(Read("LEVELS.TXT"), game_ + "/LEVELS.TXT");
}

// An area root is the game folder, the save area or a folder that contains one, as "data" does
// here without a trailing slash. Folders below a root and an empty name do not count.
TEST_F(LoadSaveTest, AreaRootsAndTheirParents) {
  EXPECT_TRUE(LoadSave_IsAreaRoot(save_.c_str()));
  EXPECT_TRUE(LoadSave_IsAreaRoot((game_ + "/").c_str()));
  EXPECT_TRUE(LoadSave_IsAreaRoot(scratch_.Path("data").c_str())) << "holds the save area";
  EXPECT_FALSE(LoadSave_IsAreaRoot((save_ + "sub").c_str()));
  EXPECT_FALSE(LoadSave_IsAreaRoot((game_ + "/levels").c_str()));
  EXPECT_FALSE(LoadSave_IsAreaRoot(""));
}

}  // namespace
