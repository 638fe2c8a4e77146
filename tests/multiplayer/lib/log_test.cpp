/*
 * Checks the library's environment switches, its log file and its assertion report. The log cases
 * run in child processes: EnterFolder sets the switches and the working folder there, and the
 * parent afterwards reads the one file the child left, using the process id in its name. Parent
 * and child meet through a folder named in an environment variable, which SetUp creates in the
 * parent and finds in the child. A fake counter makes the time stamps predictable.
 */
#include "multiplayer/lib/log.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Host/Clock/Clock.h"
#include "Host/Dialog/MessageBox.h"

namespace {

struct EnvCase {
  const char* value;  // null: unset
  bool flag;
  int number;
};

TEST(RollbackEnvironmentTest, FlagAndNumberReadTheValue) {
  // The number is read from the leading digits, so "12abc" gives 12. The flag is on for a number
  // other than zero, -3 included, or for "true" in any mix of case; "yes" is neither.
  const EnvCase cases[] = {
      {"TRUE", true, 0}, {"true", true, 0}, {"TrUe", true, 0}, {"1", true, 1},     {"12abc", true, 12},
      {"0", false, 0},   {"yes", false, 0}, {"", false, 0},    {nullptr, false, 0}, {"-3", true, -3},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    if (c.value != nullptr) {
      setenv("kovra_rollback_env_case", c.value, 1);
    } else {
      unsetenv("kovra_rollback_env_case");
    }
    EXPECT_EQ(GetEnvironmentFlag("kovra_rollback_env_case"), c.flag);
    EXPECT_EQ(GetEnvironmentNumber("kovra_rollback_env_case"), c.number);
  }
  unsetenv("kovra_rollback_env_case");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The log reads its switches once per process, so every case runs in a
// child that starts the program afresh (the threadsafe death-test style).
// The child finds the parent's folder through the environment.
class RollbackLogChildTest : public ::testing::Test {
 protected:
  // This also runs in the child, because the threadsafe style starts the program again and comes
  // back to the same test. The child finds the variable set, uses that folder and does not become
  // its owner.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (const char* dir = std::getenv("KOVRA_ROLLBACK_LOG_DIR")) {
      dir_ = dir;
      return;
    }
    char tmpl[] = "/tmp/kovra_rollback_log_XXXXXX";
    // mkdtemp replaces the X characters inside tmpl itself, so tmpl holds the real path only after
    // this call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    owner_ = true;
    setenv("KOVRA_ROLLBACK_LOG_DIR", tmpl, 1);
  }
  void TearDown() override {
    // Only the parent cleans up. The files go first because rmdir needs an empty folder, and the
    // variable goes last so that the next test makes a folder of its own.
    if (!owner_) return;
    for (const std::string& f : Files()) unlink((dir_ + "/" + f).c_str());
    rmdir(dir_.c_str());
    unsetenv("KOVRA_ROLLBACK_LOG_DIR");
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') out.emplace_back(e->d_name);
      }
      closedir(d);
    }
    return out;
  }
  // The one log file of the child, and the child's pid from its name.
  std::string ChildLog(int* pid) const {
    const std::vector<std::string> files = Files();
    if (files.size() != 1) return "";
    const std::string& name = files[0];
    // The shortest valid name has 9 characters: "log-", one digit and ".log". A wrong name or a
    // file count other than one gives an empty text and leaves *pid as it was.
    if (name.rfind("log-", 0) != 0 || name.size() < 9 || name.compare(name.size() - 4, 4, ".log") != 0) return "";
    *pid = std::atoi(name.c_str() + 4);
    return ReadFile(dir_ + "/" + name);
  }
  void EnterFolder(const char* logValue) const {
    // Exit code 9 is not expected by any case, so a failed change of folder shows up as a failed
    // test.
    if (chdir(dir_.c_str()) != 0) _exit(9);
    setenv("rollback_log", logValue, 1);
    setenv("rollback_log_file", "1", 1);
  }

  std::string dir_;
  bool owner_ = false;
};

int64_t g_fakeNanoseconds = 0;
int64_t FakeCounter() { return g_fakeNanoseconds; }

TEST_F(RollbackLogChildTest, FileLinesAreStampedAndSurviveAKill) {
  // The counter starts at an odd value to show that stamps count from the first line, not from
  // zero: 65432 ms later reads 65.432. SIGKILL allows no flushing, so both lines must have left
  // the process before it.
  EXPECT_EXIT(
      {
        EnterFolder("1");
        g_fakeNanoseconds = 7000000123LL;
        host::clock::SetCounterSource(&FakeCounter);
        Log("first %d\n", 1);
        g_fakeNanoseconds += 65432LL * 1000000;
        Log("second\n");
        std::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  int pid = 0;
  EXPECT_EQ(ChildLog(&pid), "0.000 : first 1\n65.432 : second\n");
  EXPECT_NE(pid, getpid());
}

TEST_F(RollbackLogChildTest, OffSwitchValuesWriteNothing) {
  for (const char* value : {"0", "yes", ""}) {
    SCOPED_TRACE(value);
    EXPECT_EXIT(
        {
          EnterFolder(value);
          Log("line\n");
          std::fflush(stdout);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(Files().empty());
  }
}

// The offset of 2 points at the ROLLBACK_ASSERT line below. Adding or removing a line between here
// and there breaks the expected text.
constexpr int kAssertLine = __LINE__ + 2;
void CheckSize(int size) {
  ROLLBACK_ASSERT(size);
}

TEST_F(RollbackLogChildTest, BrokenInvariantIsLoggedShownAndExitsWithOne) {
  // The hook prints the box to standard error, where the pattern is matched, instead of showing
  // it. The call to _exit(5) is reached only if the assertion returns, which would give the wrong
  // exit code.
  EXPECT_EXIT(
      {
        EnterFolder("TRUE");
        host::SetMessageBoxHook([](const char* text, const char* caption, uint32_t style) {
          std::fprintf(stderr, "box <%s> <%s> %u\n", caption, text, style);
          return host::IDOK;
        });
        CheckSize(0);
        _exit(5);
      },
      ::testing::ExitedWithCode(1),
      "box <Rollback Assertion Failed> <Assertion: size @ [^ ]*log_test.cpp:[0-9]+ \\(pid:[0-9]+\\)> 48");
  int pid = 0;
  const std::string log = ChildLog(&pid);
  const std::string expected = "Assertion: size @ " + std::string(__FILE__) + ":" + std::to_string(kAssertLine) +
                               " (pid:" + std::to_string(pid) + ")\n\n\n\n";
  ASSERT_GE(log.size(), expected.size());
  // The comparison is made from the end because a time stamp stands before the assertion text; the
  // stamp is checked on its own below.
  EXPECT_EQ(log.substr(log.size() - expected.size()), expected);
  EXPECT_EQ(log.rfind("0.000 : ", 0), 0u) << log;
}

}  // namespace
