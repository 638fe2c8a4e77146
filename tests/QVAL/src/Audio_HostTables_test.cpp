/*
 * Runs the host function tables, logging, device reset requests and the pacing clock against stub
 * tables and the built-in ones. A stub adds to a counter or keeps the last log line, so a test
 * learns which table is in force by making one library call and looking at the counter. Tables and
 * counters are global to the process: each test takes a counter's value before the call instead of
 * expecting an absolute number. The fixture puts the built-in tables back after each test.
 */
#include "QVAL/src/Audio_HostTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/AudioLibraryFixture.h"

namespace {

// Tables whose entries only count their calls.
int g_Allocs = 0, g_Creates = 0, g_Logs = 0;
std::string g_LastLog;
void* CountAlloc(uint64_t size) {
  ++g_Allocs;
  return calloc(1, size);
}
// Ignores the alignment and goes through CountAlloc, so a sample allocation adds one to g_Allocs
// whichever of the two entries serves it.
void* CountAligned(uint64_t, uint64_t size) { return CountAlloc(size); }
void CountFree(void* p) { free(p); }
// Reports failure at once by returning what onFail gives; the success callback is never run.
int64_t NoOpen(const char*, void*, int64_t (*)(QVAL_FileHandle, void*), int64_t (*onFail)(void*)) {
  return onFail(nullptr);
}
int NoClose(QVAL_FileHandle) { return 0; }
size_t NoRead(void*, size_t, size_t, QVAL_FileHandle) { return 0; }
int NoSeek(QVAL_FileHandle, int32_t, int) { return 0; }
int32_t NoTell(QVAL_FileHandle) { return 0; }
void CountLog(int32_t, const char* text) {
  ++g_Logs;
  // Copied into a string, so a test can compare the text after QVAL_Log has returned, whatever
  // then becomes of the pointer.
  g_LastLog = text;
}
QVAL_MutexHandle CountMutexCreate() {
  ++g_Creates;
  // The int only provides a distinct non-null handle; CountMutexDestroy must delete it as the same
  // type. Lock and unlock do nothing, so this table excludes no other thread.
  return new int(0);
}
void CountMutexDestroy(QVAL_MutexHandle m) { delete static_cast<int*>(m); }
void CountMutexLock(QVAL_MutexHandle) {}
void CountMutexUnlock(QVAL_MutexHandle) {}
// Hands back a null handle and never runs the function.
void NoThreadCreate(QVAL_ThreadHandle* out, QVAL_ThreadFn, void*) { *out = nullptr; }
void NoThreadJoin(QVAL_ThreadHandle) {}
void NoSleep(uint32_t) {}
bool NoStop(QVAL_ThreadHandle) { return false; }

class HostTablesTest : public ::testing::Test {
 protected:
  void TearDown() override { test::InstallBuiltinAudioTables(); }
};

// Each setter: null installs the built-in set; a table with one entry
// missing is refused with its own text and the earlier table keeps working.
TEST_F(HostTablesTest, NullInstallsTheBuiltinsAndAMissingEntryKeepsTheTableInForce) {
  const QVAL_AllocatorFunctions alloc{CountAlloc, CountAligned, CountFree};
  const QVAL_FilesystemFunctions files{NoOpen, NoClose, NoRead, NoSeek, NoTell};
  const QVAL_LoggingFunctions log{CountLog};
  const QVAL_MutexFunctions mutex{CountMutexCreate, CountMutexDestroy, CountMutexLock, CountMutexUnlock};
  const QVAL_ThreadFunctions thread{NoThreadCreate, NoThreadJoin, NoSleep, NoStop};
  struct Case {
    const char* text;
    // null wins over broken: with null set the setter gets a null pointer whatever the other flag
    // says.
    std::function<int32_t(bool null, bool broken)> set;
    // Left empty for the filesystem and thread tables, whose stubs count nothing. Their counter is
    // null too, so it may only be read behind a check of exercise.
    std::function<void()> exercise;  // uses the table in force
    int* counter;
  };
  const Case cases[] = {
      {"Required allocator function was not supplied\n",
       [&](bool null, bool broken) {
         // Changes a copy, so the complete table stays intact for the next call. The copy ends
         // with the lambda while exercise runs later, so the setter must have taken over the
         // entries and not the address.
         QVAL_AllocatorFunctions t = alloc;
         if (broken) t.alignedAlloc = nullptr;
         return QVAL_SetAllocatorFunctions(null ? nullptr : &t);
       },
       [] { Audio_FreeSamples(Audio_AllocSamples(16)); }, &g_Allocs},
      {"Required filesystem function was not supplied\n",
       [&](bool null, bool broken) {
         QVAL_FilesystemFunctions t = files;
         if (broken) t.seek = nullptr;
         return QVAL_SetFilesystemFunctions(null ? nullptr : &t);
       },
       nullptr, nullptr},
      {"Required logging function was not supplied\n",
       [&](bool null, bool broken) {
         QVAL_LoggingFunctions t = log;
         if (broken) t.log = nullptr;
         return QVAL_SetLoggingFunction(null ? nullptr : &t);
       },
       [] { QVAL_Log(4, "note\n"); }, &g_Logs},
      {"Required mutex function was not supplied\n",
       [&](bool null, bool broken) {
         QVAL_MutexFunctions t = mutex;
         if (broken) t.unlock = nullptr;
         return QVAL_SetMutexFunctions(null ? nullptr : &t);
       },
       [] { HostMutex m; }, &g_Creates},
      {"Required thread function was not supplied\n",
       [&](bool null, bool broken) {
         QVAL_ThreadFunctions t = thread;
         if (broken) t.stopRequested = nullptr;
         return QVAL_SetThreadFunctions(null ? nullptr : &t);
       },
       nullptr, nullptr},
  };
  // The order matters: the counting table goes in before the broken one, so that a refusal has
  // something to leave in force, and null comes last, so that no stub is carried into the next
  // case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.set(true, false), QVAL_OK);
    EXPECT_EQ(c.set(false, false), QVAL_OK);
    EXPECT_EQ(c.set(false, true), QVAL_ERROR_INVALID_ARGUMENT);
    EXPECT_STREQ(QVAL_GetLastErrorText(), c.text);
    if (c.exercise) {
      const int before = *c.counter;
      c.exercise();
      // Exactly one: each exercise makes a single allocation, log line or mutex.
      EXPECT_EQ(*c.counter, before + 1) << "the counting table stays in force";
    }
    EXPECT_EQ(c.set(true, false), QVAL_OK);
    if (c.exercise) {
      const int before = *c.counter;
      c.exercise();
      EXPECT_EQ(*c.counter, before) << "the built-ins replace it";
    }
  }
  // The filesystem case ended with null, so this is the built-in open. The callbacks return
  // different values, 1 for success and 7 for failure, so the result tells which one ran.
  EXPECT_EQ(QVAL_GetFilesystemFunctions()->open(
                "/nonexistent/file", nullptr, [](QVAL_FileHandle, void*) -> int64_t { return 1; },
                [](void*) -> int64_t { return 7; }),
            7);
}

TEST_F(HostTablesTest, ALongMessageReachesTheLogCutTo1023Characters) {
  const QVAL_LoggingFunctions log{CountLog};
  QVAL_SetLoggingFunction(&log);
  const std::string text(2000, 'x');
  QVAL_Log(2, "%s", text.c_str());
  EXPECT_EQ(g_LastLog, text.substr(0, 1023));
  // SetError returns the code it was given, and its stored text has the same limit as a log line.
  EXPECT_EQ(QVAL_SetError(5, "%s", text.c_str()), 5);
  EXPECT_EQ(strlen(QVAL_GetLastErrorText()), 1023u);
}

TEST_F(HostTablesTest, LoggingBeforeAnyTableIsInstalledPrintsNothing) {
  // The threadsafe style starts the test binary anew for the child; a plain fork would inherit the
  // tables that earlier tests installed. For the same reason the fixture must not install tables
  // in a SetUp.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, where no table has been installed yet.
  EXPECT_EXIT(
      {
        testing::internal::CaptureStdout();
        QVAL_Log(2, "Error: nobody hears this\n");
        const bool silent = testing::internal::GetCapturedStdout().empty();
        QVAL_SetLoggingFunction(nullptr);
        testing::internal::CaptureStdout();
        QVAL_Log(2, "heard\n");
        const bool heard = testing::internal::GetCapturedStdout() == "heard\n";
        exit(silent && heard ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(HostTablesTest, AnEmptyHostThreadIsNeverAskedToStopAndItsJoinDoesNothing) {
  test::InstallBuiltinAudioTables();
  HostThread empty;
  EXPECT_FALSE(empty.StopRequested());
  empty.Join();
  EXPECT_FALSE(empty.Running());
  // Moving from an empty thread must carry the empty state over, so the new object also answers
  // without a thread behind it.
  HostThread moved(std::move(empty));
  EXPECT_FALSE(moved.StopRequested());
}

TEST_F(HostTablesTest, TwoDeviceChangeNoticesBeforeATickAreOneReset) {
  // Takes any request left by an earlier test, since one still pending would blur the count below.
  while (QVAL_TakeDeviceResetRequest()) {}
  QVAL_RequestDeviceReset();
  QVAL_RequestDeviceReset();
  EXPECT_TRUE(QVAL_TakeDeviceResetRequest());
  EXPECT_FALSE(QVAL_TakeDeviceResetRequest());
  EXPECT_FALSE(QVAL_DevicePresentFlag()) << "once a change was seen the flag stays down";
}

// The pacing clock: a minimum of 0 returns at once with what is due; a
// minimum not yet due waits until it is.
TEST_F(HostTablesTest, WaitFramesDueReturnsWhenTheMinimumIsDue) {
  test::InstallBuiltinAudioTables();
  const int64_t now = Audio_SteadyNanoseconds();
  QVAL_SetPacingBase(&now, 480, 48000);
  EXPECT_GE(QVAL_WaitFramesDue(0, 48000), 0);
  // Read before the base is set and then used as the base, so the time measured below starts where
  // the pacing clock starts.
  const int64_t later = Audio_SteadyNanoseconds();
  QVAL_SetPacingBase(&later, 0, 48000);
  EXPECT_GE(QVAL_WaitFramesDue(480, 48000), 0);
  // 480 frames at 48 kHz are 10 ms; the fraction of a frame the first call
  // left over counts towards them, so the call comes back at most one frame
  // (1/48000 s) sooner.
  EXPECT_GE(Audio_SteadyNanoseconds() - later, 10000000 - 1000000000 / 48000);
  // Two seconds are 96,000 frames at 48 kHz. Even with the 48,000 passed alongside taken off,
  // 48,000 remain, which clears the floor of 47,000.
  const int64_t second = Audio_SteadyNanoseconds() - 2000000000;
  QVAL_SetPacingBase(&second, 48000, 48000);  // a whole second counts
  EXPECT_GE(QVAL_WaitFramesDue(0, 48000), 47000);
}

}  // namespace
