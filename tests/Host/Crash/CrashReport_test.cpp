/*
 * Checks the crash report from outside: a forked child installs it and faults, and the parent
 * judges the exit status, the printed trace and the dump. The child's stdout and stderr go to a
 * file in a scratch folder, which the parent reads only after waitpid, when the output is
 * complete. Path joining and UUID text need no crash and are checked in process.
 */
#include "Host/Crash/CrashReport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "support/ScratchFolder.h"

namespace {

// A file that cannot be opened reads as empty text, so a missing dump shows up as a failed search
// in the caller.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(JoinDumpPath, OneSeparatorWhateverTheFolderEndsWith) {
  char out[64];
  for (const char* folder : {"/d/dumps", "/d/dumps/", "/d/dumps\\"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(host::JoinDumpPath(out, sizeof out, folder, "u.dmp"));
    EXPECT_STREQ(out, "/d/dumps/u.dmp");
  }
  // The folder's 14 characters alone overrun the 8 bytes allowed; the result is then an empty
  // string, not a cut path.
  EXPECT_FALSE(host::JoinDumpPath(out, 8, "/a/long/folder", "u.dmp"));
  EXPECT_STREQ(out, "");
}

TEST(MakeUuidText, VersionFourAndFresh) {
  char a[40], b[40];
  host::MakeUuidText(a);
  host::MakeUuidText(b);
  ASSERT_EQ(strlen(a), 36u);
  EXPECT_EQ(a[8], '-');
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(strchr("89ab", a[19]), nullptr);
  EXPECT_STRNE(a, b);
}

// A child that installs the report and faults; its output lands in a file.
struct Crash {
  // Stays -1 when a signal killed the child, a value no real exit status can have.
  int exitCode = -1;
  bool signalled = false;
  std::string out;
};

Crash CrashChild(const std::string& outFile, const char* dumpFolder, int how) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(outFile.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    host::CrashReportOptions options;
    options.dumpFolder = dumpFolder;
    host::InstallCrashReport(options);
    if (how == 0) {
      // A real fault at an address that is never mapped.
      volatile int* bad = reinterpret_cast<volatile int*>(static_cast<uintptr_t>(16));
      *bad = 1;
    } else {
      raise(SIGFPE);
    }
    // Reached only if the fault did not end the child; 7 cannot be mistaken for the expected 1.
    _exit(7);
  }
  Crash c;
  int status = 0;
  waitpid(pid, &status, 0);
  c.signalled = WIFSIGNALED(status);
  if (WIFEXITED(status)) c.exitCode = WEXITSTATUS(status);
  c.out = ReadAll(outFile);
  return c;
}

TEST(CrashReport, AFaultPrintsTheTraceWritesTheDumpAndExitsWithOne) {
  test::ScratchFolder scratch;
  const std::string folder = scratch.Path("dumps");
  const Crash c = CrashChild(scratch.Path("out.txt"), folder.c_str(), 0);
  EXPECT_FALSE(c.signalled);
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(c.out.find("\nException detected during headless!\nKRL stack frame is!\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("Exception happened code=0000000b address=0x10\n"), std::string::npos) << c.out;
  // The dump is named by a UUID inside the (created) folder.
  const size_t at = c.out.find("Minidump filepath is ");
  ASSERT_NE(at, std::string::npos) << c.out;
  // The label is 21 characters long. The path ends at a dot followed by a newline, so the dot
  // inside the file name does not cut it.
  const std::string path = c.out.substr(at + 21, c.out.find(".\n", at) - at - 21);
  EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
  EXPECT_EQ(path.size(), folder.size() + 1 + 36 + 4) << path;
  EXPECT_NE(ReadAll(path).find("Exception happened code=0000000b"), std::string::npos);
}

TEST(CrashReport, WithoutADumpFolderOnlyTheTraceIsWritten) {
  test::ScratchFolder scratch;
  const Crash c = CrashChild(scratch.Path("out.txt"), nullptr, 1);
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(c.out.find("Exception happened code=00000008"), std::string::npos) << c.out;
  EXPECT_EQ(c.out.find("Minidump"), std::string::npos) << c.out;
}

}  // namespace
