// The runner as a program: started as a child process, it must set up its
// runtime, honour the console options and exit cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/PackageWriter.h"

namespace {

struct Outcome {
  int exitCode;
  std::string out;
};

// A scratch folder stands in for the temporary and save folders, so a run
// never touches the real ones.
class Runner : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kovra-runner-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  // With errors, the error console (standard error) is read too.
  Outcome Run(const std::string& arguments, bool errors = false) const {
    const std::string command = "TMPDIR='" + folder_ + "/' XDG_DATA_HOME='" + folder_ + "' " + KOVRA_EXE + " " +
                                arguments + (errors ? " 2>&1" : " 2>/dev/null");
    Outcome o{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return o;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) o.out += buffer;
    const int status = pclose(pipe);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
  }

  // Writes the package into the scratch folder; returns its path.
  std::string Write(const test::PackageWriter& writer, const std::string& name = "data.win") const {
    const test::Package p = writer.build();
    const std::string path = folder_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    return path;
  }
  std::string Game() const { return "-game " + Write(test::PackageWriter()); }

  std::string folder_;
};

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
  EXPECT_NE(o.out.find("Kovra runner\n"), std::string::npos);
  EXPECT_NE(ReadFile(log).find("Kovra runner\n"), std::string::npos);
}

TEST_F(Runner, UnknownOptionsAreIgnoredAndTheTemporaryFolderIsRemoved) {
  const Outcome o = Run("-no-such-option value -software " + Game());
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find("Kovra runner"), std::string::npos);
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
      {"unknown chunk", [](test::PackageWriter* w) { w->addChunk("ZZZZ", {1, 2, 3, 4}); }, "unknown Chunk ZZZZ:"},
      {"old header tag", [](test::PackageWriter* w) { w->header().tag = "GEN7"; }, "unknown Chunk GEN7:"},
      {"size", [](test::PackageWriter* w) { w->setFormSizeDelta(1); },
       "Error attempting to load wad file with unexpected size"},
      {"unresolved function",
       [](test::PackageWriter* w) {
         w->addProgram("krl_Script_s", test::Assembler().allowUnboundNames().assemble("call.i no_such_function 0\nret.v"));
         w->linkReferences();
       },
       "Unable to find function no_such_function"},
  };
  for (const Case& c : cases) {
    test::PackageWriter w;
    c.change(&w);
    const Outcome o = Run("-headless -noerrors -game " + Write(w), true);
    EXPECT_EQ(o.exitCode, 1) << c.what << "\n" << o.out;
    if (c.message != nullptr) EXPECT_NE(o.out.find(c.message), std::string::npos) << c.what << "\n" << o.out;
  }
}

TEST_F(Runner, OptionsFileBesideTheGameIsRead) {
  const std::string game = Write(test::PackageWriter());
  std::ofstream(folder_ + "/options.ini") << "[DEFAULT]\ndebugIP=127.0.0.1:6509\n";
  const Outcome o = Run("-headless -game " + game, true);
  EXPECT_EQ(o.exitCode, 0) << o.out;
  EXPECT_NE(o.out.find("debugIP=127.0.0.1 Port=6509\n"), std::string::npos) << o.out;
}

}  // namespace
