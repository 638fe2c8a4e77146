// The runner as a program: started as a child process, it must set up its
// runtime, honour the console options and exit cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

  Outcome Run(const std::string& arguments) const {
    const std::string command = "TMPDIR='" + folder_ + "/' XDG_DATA_HOME='" + folder_ + "' " + KOVRA_EXE + " " +
                                arguments + " 2>/dev/null";
    Outcome o{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return o;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) o.out += buffer;
    const int status = pclose(pipe);
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
  }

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
  const Outcome o = Run("-output " + log + " -headless");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find("Kovra runner\n"), std::string::npos);
  EXPECT_NE(ReadFile(log).find("Kovra runner\n"), std::string::npos);
}

TEST_F(Runner, UnknownOptionsAreIgnoredAndTheTemporaryFolderIsRemoved) {
  const Outcome o = Run("-no-such-option value -software");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find("Kovra runner"), std::string::npos);
  // The run's temporary folder lived under the scratch folder and is gone.
  EXPECT_EQ(Run("-headless").exitCode, 0);
  EXPECT_NE(std::system(("ls '" + folder_ + "' | grep -q Kovra").c_str()), 0) << "a Kovra.* folder was left behind";
}

}  // namespace
