// The runner as a program: started as a child process, it must set up its
// runtime, honour the console options and exit cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"

namespace {

struct Outcome {
  int exitCode;
  std::string out;
};

std::vector<std::string> Split(const std::string& arguments) {
  std::vector<std::string> out;
  std::istringstream in(arguments);
  std::string word;
  while (in >> word) out.push_back(word);
  return out;
}

// A scratch folder stands in for the temporary and save folders, so a run
// never touches the real ones.
class Runner : public test::RunnerFolderTest {
 protected:
  // With errors, the error console (standard error) is read too.
  Outcome Run(const std::string& arguments, bool errors = false) const {
    const test::ProcessResult r = Start(Split(arguments));
    return {r.exitCode, errors ? r.out + r.err : r.out};
  }
  test::ProcessResult Start(const std::vector<std::string>& args, test::ProcessOptions options = {}) const {
    options.env.push_back({"TMPDIR", folder_ + "/"});
    options.env.push_back({"XDG_DATA_HOME", folder_});
    if (options.workingFolder.empty()) options.workingFolder = folder_;
    test::ProcessResult r = test::RunProcess(KOVRA_EXE, args, options);
    EXPECT_FALSE(r.timedOut) << "the runner did not end";
    return r;
  }

  // Writes the package into the scratch folder; returns its path.
  std::string Write(const test::PackageWriter& writer, const std::string& name = "data.win") const {
    const test::Package p = writer.build();
    const std::string path = folder_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    return path;
  }
  std::string Game() const { return "-game " + Write(Playable()); }
  // A game needs a first room to start: one empty room.
  static test::PackageWriter Playable() {
    test::PackageWriter w;
    AddRoom(&w);
    return w;
  }
  static void AddRoom(test::PackageWriter* w) {
    w->header().roomOrder = {0};
    test::WriteRoomChunk(*w, {test::RoomDef{}});
  }
};

constexpr const char* kBanner = "\n***************************************\n *     Kovra v";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Runner, StartsAndExitsCleanlyWritingTheReleaseConsoleToItsLog) {
  const std::string log = folder_ + "/out.txt";
  const Outcome o = Run("-output " + log + " -headless " + Game());
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find(kBanner), std::string::npos);
  // The banner comes before the options are read; the rest of the run's
  // release console reaches the log.
  EXPECT_NE(ReadFile(log).find("Run_Start\n"), std::string::npos);
}

TEST_F(Runner, UnknownOptionsAreIgnoredAndTheTemporaryFolderIsRemoved) {
  const Outcome o = Run("-no-such-option value -software -headless " + Game());
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find(kBanner), std::string::npos);
  // The run's temporary folder lived under the scratch folder and is gone.
  EXPECT_EQ(Run("-headless " + Game()).exitCode, 0);
  EXPECT_NE(std::system(("ls '" + folder_ + "' | grep -q Kovra").c_str()), 0) << "a Kovra.* folder was left behind";
}

TEST_F(Runner, WithoutAGameTheRunnerEndsWithExitCodeOne) {
  // Headless with no game named: no dialog, no message.
  EXPECT_EQ(Run("-headless").exitCode, 1);
  // A named file that cannot be read.
  const Outcome missing = Run("-headless -game " + folder_ + "/none.win", true);
  EXPECT_EQ(missing.exitCode, 1);
  // The name is looked for in the save area last, and reported as that.
  const size_t failed = missing.out.find("FAILED to load File ");
  const size_t unable = missing.out.find("Unable to find game!!: ");
  ASSERT_NE(failed, std::string::npos) << missing.out;
  ASSERT_NE(unable, std::string::npos) << missing.out;
  EXPECT_LT(failed, unable);
  EXPECT_NE(missing.out.find("none.win", unable), std::string::npos) << missing.out;
}

TEST_F(Runner, APackageThatFailsToLoadStopsTheStartUp) {
  struct Case {
    const char* what;
    void (*change)(test::PackageWriter*);
    const char* message;
  } cases[] = {
      {"unknown chunk",
       [](test::PackageWriter* w) {
         w->addChunk("ZZZZ", {1, 2, 3, 4});
       },
       "unknown Chunk ZZZZ:"},
      {"old header tag", [](test::PackageWriter* w) { w->header().tag = "GEN7"; }, "unknown Chunk GEN7:"},
      {"size", [](test::PackageWriter* w) { w->setFormSizeDelta(1); },
       "Error attempting to load wad file with unexpected size"},
      {"unresolved function",
       [](test::PackageWriter* w) {
         w->addProgram("krl_Script_s",
                       test::Assembler().allowUnboundNames().assemble("call.i no_such_function 0\nret.v"));
         w->linkReferences();
       },
       "Unable to find function no_such_function"},
  };
  for (const Case& c : cases) {
    test::PackageWriter w;
    c.change(&w);
    const Outcome o = Run("-headless -noerrors -game " + Write(w), true);
    EXPECT_EQ(o.exitCode, 1) << c.what << "\n" << o.out;
    if (c.message != nullptr) {
      EXPECT_NE(o.out.find(c.message), std::string::npos) << c.what << "\n" << o.out;
    }
    EXPECT_EQ(o.out.find("Run_Start\n"), std::string::npos) << c.what << "\n" << o.out;
  }
}

TEST_F(Runner, OptionsFileBesideTheGameIsRead) {
  const std::string game = Write(Playable());
  std::ofstream(folder_ + "/options.ini") << "[DEFAULT]\ndebugIP=127.0.0.1:6509\n";
  const Outcome o = Run("-headless -game " + game, true);
  EXPECT_EQ(o.exitCode, 0) << o.out;
  EXPECT_NE(o.out.find("debugIP=127.0.0.1 Port=6509\n"), std::string::npos) << o.out;
}

// Where each text first appears in the output; npos when missing.
std::vector<size_t> Positions(const std::string& out, const std::vector<std::string>& texts) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& t : texts) {
    const size_t p = out.find(t, from);
    at.push_back(p);
    if (p != std::string::npos) from = p + t.size();
  }
  return at;
}

TEST_F(Runner, StartUpRunsInOrderAndHeadlessRunsNoFrame) {
  const std::string log = folder_ + "/debug.txt";
  const test::ProcessResult r = Start({"-headless", "-debugoutput", log, "-game", Write(Playable())});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = {"Create Error Form\n",      "Get Resolution\n", "LoadGameData()\n",
                                          "Variable_Global_Init()\n", "PrepareGame()\n",  "Run_Start\n",
                                          "Entering main loop.\n"};
  for (size_t p : Positions(r.out, lines)) EXPECT_NE(p, std::string::npos) << r.out;
  // Headless: no window.
  EXPECT_EQ(r.out.find("Create Window\n"), std::string::npos) << r.out;
  // Without -debugoutput the debug console is silent.
  const test::ProcessResult quiet = Start({"-headless", "-game", Write(Playable())});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out.find("LoadGameData()\n"), std::string::npos) << quiet.out;
  EXPECT_NE(quiet.out.find("PrepareGame()\n"), std::string::npos) << quiet.out;
}

TEST_F(Runner, StartUpOpensTheInputFileAndTheWallpaperLink) {
  const std::string rec = folder_ + "/input.rec";
  const std::string log = folder_ + "/debug.txt";
  const test::ProcessResult r =
      Start({"-headless", "-wallpaper", "-debugoutput", log, "-record", rec, "-game", Write(Playable())});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(std::ifstream(rec).good(), false) << "the recording file was not made";
  const std::vector<std::string> lines = {"IO Init\n",
                                          "Splash!\n",
                                          "Part Create Textures\n",
                                          "Wallpaper Network\n",
                                          "Connecting to 127.0.0.1:38183...\n",
                                          "Do The Work\n"};
  for (size_t p : Positions(r.out, lines)) EXPECT_NE(p, std::string::npos) << r.out;
  // A playback file that is missing is not reported; the game still runs.
  const std::string missing = folder_ + "/none.rec";
  const test::ProcessResult p = Start({"-headless", "-playback", missing, "-game", Write(Playable())});
  EXPECT_EQ(p.exitCode, 0);
  EXPECT_EQ((p.out + p.err).find("none.rec"), std::string::npos) << p.out << p.err;
}

TEST_F(Runner, NoDisplayEndsTheRunCleanlyWithExitCodeOne) {
  test::ProcessOptions options;
  options.env.push_back({"SDL_VIDEODRIVER", "no-such-driver"});
  const test::ProcessResult r = Start({"-game", Write(Playable())}, options);
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Failed to create mainwindow\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Entering main loop."), std::string::npos) << r.out;
}

TEST_F(Runner, AWindowedRunFramesUntilAQuitRequestThenShutsDown) {
  // The video layer turns SIGTERM into a quit request, as closing the window does.
  test::ProcessOptions options;
  options.signalAfter = "Entering main loop.\n";
  const test::ProcessResult r = Start({"-game", Write(Playable())}, options);
  EXPECT_TRUE(r.signalSent) << r.out << r.err;
  EXPECT_EQ(r.signal, 0) << "ended by the signal instead of the quit request";
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Script_Free called with"), std::string::npos) << r.out;
  // The frames ran on a graphics device (llvmpipe offscreen: the software one).
  EXPECT_NE((r.out + r.err).find("DirectX11: Using warp device\n"), std::string::npos) << r.out << r.err;
}

TEST_F(Runner, AnExitGameRunsASecondPassInTheSameProcessWithFreshTables) {
  test::PackageWriter w;
  w.addEmptyScript();
  w.addScriptText("krl_Script_a", "ret.v");
  w.addScriptText("krl_Script_b", "ret.v");
  AddRoom(&w);
  const std::string first = Write(w, "first.win");
  // A '"' in the path must not break the next pass's command line.
  const std::string second = Write(w, "sec\"ond.win");
  const test::ProcessResult r = Start({"-headless", "-game", first, "-exit", second});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("-game \"" + second + "\"\n"), std::string::npos) << r.out;
  const std::vector<size_t> at = Positions(r.out, {"Run_Start\n", "Script_Free called with 3 and global 0\n",
                                                   "Run_Start\n", "Script_Free called with 3 and global 0\n"});
  for (size_t p : at) EXPECT_NE(p, std::string::npos) << r.out;
  // The second pass registers every builtin afresh into an empty table.
  EXPECT_EQ((r.out + r.err).find("called twice"), std::string::npos) << r.out << r.err;
  // The exit game was consumed: two passes, no third.
  EXPECT_EQ(Positions(r.out, {"Run_Start\n", "Run_Start\n", "Run_Start\n"})[2], std::string::npos) << r.out;
  // A second pass whose package is missing ends with exit code 1.
  const test::ProcessResult missing = Start({"-headless", "-game", first, "-exit", folder_ + "/none.win"});
  EXPECT_EQ(missing.exitCode, 1) << missing.out << missing.err;
}

TEST_F(Runner, AtFileNamesAreUnfoldedIntoFolders) {
  std::ofstream(folder_ + "/levels@one@map.txt") << "m";
  std::ofstream(folder_ + "/plain.txt") << "p";
  std::ofstream(folder_ + "/.hidden@x.txt") << "h";
  const test::ProcessResult r = Start({"-headless", "-game", Write(Playable())});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(ReadFile(folder_ + "/levels/one/map.txt"), "m");
  EXPECT_EQ(ReadFile(folder_ + "/plain.txt"), "p");
  EXPECT_EQ(ReadFile(folder_ + "/.hidden@x.txt"), "h");
}

}  // namespace
