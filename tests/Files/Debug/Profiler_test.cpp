// The profiler's call tree, its debugger statistics and its dump file, on a
// clock the tests drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/DebugTestSupport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Debug/Profiler.h"
#include "Files/Run/Run_Main.h"
#include "Platform/MemoryManager.h"
#include "support/ObjectTestSupport.h"

namespace {

// The time the profiler sees, in microseconds: a frame from 1000 to 3000 is reported as 2 ms.
// Tests move it by hand, so durations come out exact.
int64_t g_Now = 0;
int64_t FakeClock() { return g_Now; }

void NoBuiltin(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}

// The profiler, its clock and the function registry are process-wide, so TearDown has to put them
// back, or the next test would start from what this one left.
class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Now = 1000;
    Profiler::SetClock(&FakeClock);
    // mkdtemp overwrites the trailing X characters in place, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/kovra-profiler-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/profile.txt";
  }
  void TearDown() override {
    Profiler::Shutdown();
    Profiler::SetClock(nullptr);
    // One test sets this flag by hand; left on, it would keep later tests from recording.
    g_Profiler.suspended = false;
    SetGameFilePath(nullptr);
    Function_ResetRegistry();
    // rmdir removes only an empty folder, so the dump goes first. Tests that write no dump make
    // this call fail, which is harmless.
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }

  // Two frames: a step holding a builtin call, then a frame with added code time.
  void RunTwoFrames() {
    Profiler::BeginFrame();
    Profiler::BeginStep();
    g_Now = 1500;
    Profiler::Push(PROFILE_BUILTIN, 0);
    g_Now = 1750;
    Profiler::Pop();
    g_Now = 3000;
    Profiler::EndStep();
    Profiler::EndFrame();
    // The second frame begins 10000 after the first began at 1000, which gives the 10 ms frame
    // period. The frames themselves last 2000 and 1000, so the frame total is 3 ms.
    g_Now = 11000;
    Profiler::BeginFrame();
    // AddTime books one call of 300 directly, without a Push and Pop pair and without the clock
    // moving.
    Profiler::AddTime(PROFILE_CODE, 5, 300);
    g_Now = 12000;
    Profiler::EndFrame();
  }

  // A file that cannot be opened gives an empty list, so a missing dump shows up as a failed
  // comparison.
  static std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string dir_;
  std::string path_;
};

// The padded layout of one dump row: name, ms per frame, ms per call, calls per frame. It has to
// match the dump's own format to the last space.
std::string Row(const char* name, double perFrame, double perCall, double callsPerFrame) {
  char line[256];
  snprintf(line, sizeof line, "%-50s %-12.3f %-12.3f %.3f", name, perFrame, perCall, callsPerFrame);
  return line;
}

// Averages divide by both frames, even for work done in one of them. The builtin ran once for 250,
// so it shows 0.125 ms per frame, 0.25 ms per call and 0.5 calls per frame.
TEST_F(ProfilerTest, DumpListsTotalsAndEntriesLargestFirst) {
  Function_ResetRegistry();
  // The registry was just emptied, so this function gets index 0, the id that RunTwoFrames pushes.
  Function_Add("my_builtin", &NoBuiltin, 0);
  SetGameFilePath("/games/demo.pkg");
  // Giving a dump path is enough for frames to be recorded; tests that pass nullptr must set
  // requested themselves.
  Profiler::Start(path_.c_str(), 0);
  RunTwoFrames();
  Profiler::Dump();

  const std::vector<std::string> expected = {
      "/games/demo.pkg (Win32)",
      "",
      "Frame Count:                   2",
      "Frame total ms:                3",
      "Average frame time(ms):        1.50",
      "Average step time(ms):         1.00",
      "",
      "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME",
      Row("[DoAStep]", 1.0, 2.0, 0.5),
      Row("<?>", 0.15, 0.3, 0.5),  // a code index with no name
      Row("my_builtin", 0.125, 0.25, 0.5),
  };
  EXPECT_EQ(Lines(path_), expected);

  // A dump does not reset: the next one holds the same totals.
  Profiler::Dump();
  EXPECT_EQ(Lines(path_), expected);
}

TEST_F(ProfilerTest, SameSectionUnderDifferentParentsMergesInTheDump) {
  Profiler::Start(path_.c_str(), 0);
  Profiler::BeginFrame();
  for (uint32_t parent : {PROFILE_DRAW_ROOM, PROFILE_HANDLE_STEP}) {
    Profiler::Push(PROFILE_ENGINE, parent);
    Profiler::Push(PROFILE_ENGINE, PROFILE_SPRITE_DRAW);
    g_Now += 100;
    Profiler::Pop();
    Profiler::Pop();
  }
  Profiler::Push(PROFILE_ENGINE, 99);  // no such section
  g_Now += 10;
  Profiler::Pop();
  Profiler::Pop();  // an empty stack ignores a stray end marker
  Profiler::EndFrame();
  EXPECT_EQ(g_Profiler.nodeCount, 6);  // root, two parents, a child under each, the unknown one
  Profiler::Dump();
  const std::vector<std::string> lines = Lines(path_);
  // Eight heading lines, then four rows, so the rows start at index 8.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[8], Row("[SpriteDraw]", 0.2, 0.1, 2.0));
  // Equal totals come in either order.
  std::vector<std::string> parents = {lines[9], lines[10]};
  std::sort(parents.begin(), parents.end());
  EXPECT_EQ(parents, (std::vector<std::string>{Row("[DrawRoom]", 0.1, 0.1, 1.0), Row("[HandleStep]", 0.1, 0.1, 1.0)}));
  EXPECT_EQ(lines[11], Row("<?>", 0.01, 0.01, 1.0));
}

TEST_F(ProfilerTest, DebuggerStatisticsThenReset) {
  Profiler::Start(nullptr, 0);
  g_Profiler.requested = true;
  IBuffer before(64, BUFFER_GROW, 1);
  // With no frame recorded, the whole message is a single 32-bit zero.
  Profiler::WriteToDebugger(&before);  // no frame yet
  EXPECT_EQ(before.usedSize, 4);
  EXPECT_EQ(dbgtest::Reader(before).S32(), 0);

  RunTwoFrames();
  IBuffer b(256, BUFFER_GROW, 1);
  Profiler::WriteToDebugger(&b);
  dbgtest::Reader r(b);
  EXPECT_EQ(r.S32(), 2);
  EXPECT_EQ(r.F32(), 3.0f);  // frame total ms
  EXPECT_EQ(r.F32(), 2.0f);  // step total ms
  EXPECT_EQ(r.F32(), 10.0f);  // frame period total ms
  ASSERT_EQ(r.S32(), 4);  // root, DoAStep, the builtin, the code block
  // One tree node as sent. The links are indexes into the same list, with -1 for none.
  struct Node {
    uint32_t key, calls, total;
    int32_t child, sibling;
  };
  // A key is kind * 100000 + id, so builtin 0 has key 0 just like the root; only the position
  // tells them apart. The step (1) is the root's first child, the builtin (2) is its child, and
  // the code block (3) is its sibling.
  const Node nodes[] = {
      {0, 0, 0, 1, -1},
      {6 * 100000 + 21, 1, 2000, 2, 3},
      {0, 1, 250, -1, -1},
      {1 * 100000 + 5, 1, 300, -1, -1},
  };
  for (const Node& n : nodes) {
    EXPECT_EQ(r.U32(), n.key);
    EXPECT_EQ(r.U32(), n.calls);
    EXPECT_EQ(r.U32(), n.total);
    EXPECT_EQ(r.S32(), n.child);
    EXPECT_EQ(r.S32(), n.sibling);
  }
  EXPECT_EQ(r.U32(), 0u);  // no capture
  EXPECT_EQ(r.Left(), 0u);
  // Unlike a dump, sending the statistics clears them: the frame count returns to 0 and only the
  // root node stays.
  EXPECT_EQ(g_Profiler.frameCount, 0u);
  EXPECT_EQ(g_Profiler.nodeCount, 1);
}

TEST_F(ProfilerTest, MarkersRecordOnlyInRequestedUnsuspendedFrames) {
  Profiler::Start(nullptr, 0);
  Profiler::BeginFrame();
  EXPECT_FALSE(Profiler::IsEnabled());  // not requested
  Profiler::AddTime(PROFILE_CODE, 1, 5);
  Profiler::EndFrame();
  EXPECT_EQ(g_Profiler.nodeCount, 1);
  EXPECT_EQ(g_Profiler.frameCount, 0u);
  g_Profiler.requested = true;
  g_Profiler.suspended = true;
  Profiler::BeginFrame();
  EXPECT_FALSE(Profiler::IsEnabled());
  g_Profiler.suspended = false;
  Profiler::BeginFrame();
  EXPECT_TRUE(Profiler::IsEnabled());
}

// Nothing is written at 2500000, although more than 2 s have passed since Start at 1000. The dump
// comes at 3000001, just over 2 s after the first frame at 1000000.
TEST_F(ProfilerTest, PeriodicDumpOnceTheIntervalHasPassed) {
  Profiler::Start(path_.c_str(), 2);
  test::ConsoleCapture capture;
  for (int64_t t : {1000000, 2500000, 3000001}) {
    g_Now = t;
    Profiler::BeginFrame();
    Profiler::EndFrame();
    EXPECT_EQ(access(path_.c_str(), F_OK) == 0, t == 3000001) << t;
  }
  EXPECT_EQ(test::ConsoleCapture::Text(), "Dumping profile data to " + path_ + "\n");
}

// The folder in this path does not exist, so opening fails. The announcement is printed before the
// attempt and therefore appears as well.
TEST_F(ProfilerTest, UnopenableDumpFileIsReported) {
  const std::string bad = dir_ + "/missing/profile.txt";
  Profiler::Start(bad.c_str(), 0);
  test::ConsoleCapture capture;
  Profiler::Dump();
  EXPECT_EQ(test::ConsoleCapture::Text(), "Dumping profile data to " + bad + "\n...FAILED to open file\n");
}

TEST_F(ProfilerTest, StartWithoutAFileSetsUpAnEmptyTreeAndCounts) {
  Function_Add("profiled_builtin", &NoBuiltin, 0);
  Profiler_Start(nullptr, 7);
  const ProfilerState& p = g_Profiler;
  EXPECT_FALSE(p.periodicDump);
  EXPECT_FALSE(p.requested) << "no file output";
  EXPECT_EQ(p.dumpPath, nullptr);
  EXPECT_EQ(p.dumpInterval, 7);
  EXPECT_EQ(p.enabled, 0);
  EXPECT_EQ(p.builtinCount, static_cast<uint32_t>(g_BuiltinCount));
  EXPECT_EQ(p.stackCapacity, 10);
  EXPECT_EQ(p.stackCount, 0);
  ASSERT_EQ(p.nodeCapacity, 128);
  ASSERT_EQ(p.nodeCount, 1);
  EXPECT_EQ(p.nodes[0].key, 0u);
  EXPECT_EQ(p.nodes[0].firstChild, -1);
  EXPECT_EQ(p.nodes[0].nextSibling, -1);
  EXPECT_EQ(p.currentNode, 0u);
}

// Growth happens one node early. The root and 126 sections make 127 nodes, which still fit in 128;
// adding the next one doubles the buffer first.
TEST_F(ProfilerTest, NodeBufferDoublesAtTheHundredTwentyEighthNode) {
  Profiler_Start(nullptr, 0);
  g_Profiler.requested = true;
  Profiler::BeginFrame();
  // Each new section under the root is one node more.
  for (uint32_t id = 0; id < 126; ++id) {
    Profiler::Push(PROFILE_BUILTIN, id);
    Profiler::Pop();
  }
  ASSERT_EQ(g_Profiler.nodeCount, 127);
  EXPECT_EQ(g_Profiler.nodeCapacity, 128);
  Profiler::Push(PROFILE_BUILTIN, 126);  // the 128th node: count 127 reached capacity - 1
  Profiler::Pop();
  EXPECT_EQ(g_Profiler.nodeCount, 128);
  EXPECT_EQ(g_Profiler.nodeCapacity, 256);
  Profiler::EndFrame();
}

TEST_F(ProfilerTest, ASecondStartStopsTheFirstAndStoppingTwiceFreesOnce) {
  // Stopping first keeps buffers left from earlier out of the baseline, so an equal byte count at
  // the end means both starts were fully released.
  Profiler_Stop();
  const uint64_t before = MemoryManager::GetHeapCounters().bytesInUse;
  Profiler_Start(path_.c_str(), 3);
  ASSERT_NE(g_Profiler.dumpPath, nullptr);
  Profiler_Start(nullptr, 0);  // the first state's buffers and name are freed, not lost
  EXPECT_EQ(g_Profiler.dumpPath, nullptr);
  EXPECT_FALSE(g_Profiler.periodicDump);
  Profiler_Stop();
  EXPECT_EQ(MemoryManager::GetHeapCounters().bytesInUse, before);
  EXPECT_EQ(g_Profiler.nodes, nullptr);
  EXPECT_EQ(g_Profiler.stack, nullptr);
  Profiler_Stop();
  EXPECT_EQ(MemoryManager::GetHeapCounters().bytesInUse, before);
}

}  // namespace
