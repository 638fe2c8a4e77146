// Archive extraction into the save area, at once and through the background
// pipeline (load job, extraction job, asynchronous saves, one event).
#include "Files/IO/Unzip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/Buffer_Async.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Error.h"
#include "Files/Run/Run_Folders.h"
#include "Platform/MemoryManager.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/JobManager.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"
#include "support/ZipArchiveFile.h"

namespace fs = std::filesystem;

namespace {

// One dispatched event, reduced to the values the tests compare. An id or status of -999 means the
// event's map lacked that key or held something other than a real number.
struct Event {
  int32_t subtype;
  double id;
  double status;
};
// The hooks installed in SetUp are plain functions without a context argument, so they reach the
// running fixture's vectors through these two pointers. Both are null outside a test.
std::vector<Event>* g_Events = nullptr;
std::vector<std::string>* g_Errors = nullptr;

// The fallback -999.0 differs from both statuses the tests expect (0 and -1) and from a valid id,
// so a key that was never set cannot pass for a real result.
double Number(CDsMap* map, const char* key) {
  DsMapPair* e = map != nullptr ? map->FindString(key) : nullptr;
  return e != nullptr && GetRValueKind(&e->value) == VALUE_REAL ? e->value.val : -999.0;
}
// Copies the numbers out while the event is being dispatched, because g_CurrentAsyncMap names the
// map of the current event.
void RecordEvent(int32_t subtype) {
  CDsMap* map = FindDsMap(g_CurrentAsyncMap);
  g_Events->push_back({subtype, Number(map, "id"), Number(map, "status")});
}
// Returns instead of throwing, so the function that raised the error runs on to its own return
// value, which a test can then check as well. A null message is stored as an empty string.
void RecordError(RuntimeErrorThrowInfo& info) { g_Errors->push_back(info.message ? info.message : ""); }

using Entries = test::ZipEntries;

// A failed ASSERT leaves this helper but not the calling test, which goes on without a usable
// archive.
void MakeZip(const std::string& path, const Entries& entries) {
  ASSERT_TRUE(test::WriteZipArchive(path, entries)) << path;
}

// Rewrites the uncompressed size an entry declares, in its central
// directory record and its local header, leaving its data as it is.
void DeclareSize(const std::string& path, const std::string& entry, uint32_t size) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Stream buffer iterators do not set the stream's end-of-file state, so the same stream can
  // still be written further down.
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Zip numbers are little-endian. The uint8_t cast stops bytes from 0x80 upwards being
  // sign-extended into the higher bits.
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  // Writes the low byte first: 0x7FFFFFF0 is stored as F0 FF FF 7F.
  auto put32 = [&](size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((size >> (8 * i)) & 0xFF);
  };
  bool found = false;
  for (size_t at = bytes.find("PK\1\2"); at != std::string::npos; at = bytes.find("PK\1\2", at + 4)) {
    // The signature bytes could also turn up inside compressed data or belong to another entry, so
    // a hit counts when both the name and its length match.
    if (bytes.compare(at + 46, u16(at + 28), entry) != 0 || u16(at + 28) != entry.size()) continue;
    put32(at + 24);
    // The central record holds the offset of the local header at +42. The local header has its own
    // copy of the uncompressed size at +22, and the two must agree.
    put32(u32(at + 42) + 22);
    found = true;
  }
  // Without this check a misspelt entry name would leave the archive unchanged, and the test would
  // run with the true size.
  ASSERT_TRUE(found) << entry;
  // The patch keeps the length, so writing from the start replaces the whole file and needs no
  // truncation. The seek is also required when a file stream switches from reading to writing.
  f.seekp(0);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that does not exist reads as an empty string, just like an empty file. Tests that care
// about the difference ask fs::exists.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own game folder, save area and job manager, and installs hooks that record
// events and script errors. The folders, hooks and manager pointer are process-wide, so TearDown
// has to undo them.
class UnzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorders dereference these pointers without a check, so they are set before the hooks
    // are installed.
    g_Events = &events_;
    g_Errors = &errors_;
    Error_SetThrower(&RecordError);
    SetAsyncEventDispatcher(&RecordEvent);
    game_ = folder_.Path("game");
    save_ = folder_.Path("save");
    fs::create_directories(game_);
    fs::create_directories(save_);
    fs::current_path(game_);
    SetGameDirectory((game_.string() + "/").c_str());
    SetSavePrePend((save_.string() + "/").c_str());
    previous_ = g_pJobManager;
    manager_.Init();
    // Makes the manager's destructor stop and free the workers that Init set up.
    manager_.m_WorkersCreated = 1;
    g_pJobManager = &manager_;
  }
  void TearDown() override {
    // Lets leftover jobs and requests finish while the manager, the folders and the recorders are
    // still in place.
    Pump(20);
    g_pJobManager = previous_;
    SetAsyncEventDispatcher(nullptr);
    Error_SetThrower(nullptr);
    SetGameDirectory(nullptr);
    SetSavePrePend(nullptr);
    Buffer_FreeAll();
    DataStructures_FreeAll();
    // Cleared after the hooks are gone, since an event or error arriving now would write through
    // null.
    g_Events = nullptr;
    g_Errors = nullptr;
  }
  // Runs frames until an event came (then a few more to catch a second one).
  void RunUntilEvent() {
    // Gives up after 2500 frames of at least 2 ms, about five seconds. It also returns when no
    // event came, so callers must check the number of events themselves.
    for (int i = 0; i < 2500 && events_.empty(); ++i) Pump(1);
    Pump(30);
  }
  // One frame advances finished requests first, then the jobs queued for the main thread. The
  // sleep gives the worker threads time to make progress between frames.
  void Pump(int frames) {
    for (int i = 0; i < frames; ++i) {
      ProcessAsyncRequests();
      manager_.RunJobsOnMainThread(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  test::CurrentDirectoryGuard cwd_;
  test::ScratchFolder folder_;
  test::ConsoleCapture console_;
  fs::path game_, save_;
  JobManager manager_;
  JobManager* previous_ = nullptr;
  std::vector<Event> events_;
  std::vector<std::string> errors_;
};

// A path is accepted when it lies below the folder, compared without letter case, and has no ".."
// step after either kind of slash. "out/..x/y" passes because "..x" is an ordinary name. A "." is
// harmless in the middle, as in "out/./a.txt", but refused at the end, where it names the folder
// itself.
TEST(UnzipSafety, RefusesParentStepsForeignFoldersAndNamesOfAFolder) {
  struct Case {
    const char* path;
    bool safe;
  };
  const Case cases[] = {
      {"out/a.txt", true},
      {"out/a/b/c.txt", true},
      {"OUT/a.txt", true},
      {"out/..x/y", true},
      {"out/../x", false},
      {"out/a/../../x", false},
      {"out\\..\\x", false},
      {"out/a\\..\\..\\x", false},
      {"out/..", false},
      {"other/a.txt", false},
      {"out/x/..", false},
      // Names of the folder itself, or of a folder, would put a file in its place.
      {"out/.", false},
      {"out/./", false},
      {"out\\.", false},
      {"out/a/.", false},
      {"out/", false},
      {"out/./a.txt", true},
      {"out/dir/", true},
      {"out/.a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Unzip_IsSafeEntryPath(c.path, "out"), c.safe) << c.path;
}

// The "." entry comes first in the archive on purpose: written as a file, it would occupy the name
// "out" and block everything after it.
TEST_F(UnzipTest, ExtractsAtOnceSkippingSuspiciousAndEmptyEntries) {
  const std::string archive = (game_ / "pack.zip").string();
  MakeZip(archive, {{".", "evil"},
                    {"a.txt", "alpha"},
                    {"dir/", ""},
                    {"dir/.", "evil"},
                    {"dir/b.bin", std::string("\0\1\2", 3)},
                    {"empty.txt", ""},
                    {"../x", "evil"},
                    {"a\\..\\..\\y", "evil"}});
  // The result counts the archive's entries, not the files written. Of these eight, four are
  // refused, one is a folder and one is empty, which leaves two files on disk.
  EXPECT_EQ(UnzipToFolder(archive.c_str(), "out"), 8);
  EXPECT_TRUE(fs::is_directory(save_ / "out"));
  EXPECT_TRUE(fs::is_directory(save_ / "out/dir"));
  EXPECT_EQ(Read(save_ / "out/a.txt"), "alpha");
  // The length is given explicitly because the content starts with a zero byte, and a plain
  // literal would end there.
  EXPECT_EQ(Read(save_ / "out/dir/b.bin"), std::string("\0\1\2", 3));
  EXPECT_FALSE(fs::exists(save_ / "out/empty.txt"));
  // "out/../x" would land at this place, directly in the save area.
  EXPECT_FALSE(fs::exists(save_ / "x"));
  const std::string text = console_.All();
  EXPECT_NE(text.find("UNZIP: Suspicious zip entry file will be ignored: out/../x\n"), std::string::npos) << text;
  EXPECT_NE(text.find("UNZIP: Suspicious zip entry file will be ignored: out/a\\..\\..\\y\n"), std::string::npos);
  EXPECT_NE(text.find("UNZIP: Suspicious zip entry file will be ignored: out/.\n"), std::string::npos);
  EXPECT_NE(text.find("UNZIP: Suspicious zip entry file will be ignored: out/dir/.\n"), std::string::npos);

  console_.Clear();
  // An archive that cannot be opened yields 0. The message is checked in two halves because the
  // path in front of the name depends on the scratch folder.
  EXPECT_EQ(Zip_Unzip("missing.zip", "out"), 0);
  EXPECT_NE(console_.All().find("Unable to open "), std::string::npos);
  EXPECT_NE(console_.All().find("missing.zip for decompression\n"), std::string::npos);
  // The archive name is relative and is found in the game folder, while the output goes to the
  // save area.
  EXPECT_EQ(Zip_Unzip("pack.zip", "out2"), 8) << "found in the game folder";
  EXPECT_EQ(Read(save_ / "out2/a.txt"), "alpha");
}

// A refused entry turns the status into -1 but does not stop the other entries from being written.
// A missing archive is also reported through the event: the call itself still returns a valid id.
TEST_F(UnzipTest, AsyncPostsExactlyOneEventWithItsIdAndStatus) {
  struct Case {
    const char* what;
    Entries entries;  // empty: no archive at all
    double status;
    std::vector<std::pair<const char*, const char*>> files;  // expected in the save area
  };
  const Case cases[] = {
      {"good archive",
       {{"a.txt", "alpha"}, {"d/", ""}, {"d/b.txt", "beta"}},
       0,
       {{"a.txt", "alpha"}, {"d/b.txt", "beta"}}},
      {"nothing to write", {{"d/", ""}, {"e.txt", ""}}, 0, {}},
      {"suspicious entry", {{"a.txt", "alpha"}, {"../x", "evil"}}, -1, {{"a.txt", "alpha"}}},
      {"entry naming the folder", {{".", "evil"}, {"a.txt", "alpha"}}, -1, {{"a.txt", "alpha"}}},
      {"missing archive", {}, -1, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so events are cleared and each case gets a numbered archive and
    // folder. Files left by an earlier case then cannot satisfy a later one.
    events_.clear();
    const std::string name = "arc" + std::to_string(n) + ".zip";
    const std::string folder = "async" + std::to_string(n++);
    if (!c.entries.empty()) MakeZip((game_ / name).string(), c.entries);
    const int32_t id = ZipUnzipAsync(name.c_str(), folder.c_str());
    ASSERT_GE(id, 0);
    RunUntilEvent();
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].subtype, ASYNC_EVENT_SAVE_LOAD);
    EXPECT_EQ(events_[0].id, id);
    EXPECT_EQ(events_[0].status, c.status);
    for (const auto& [file, content] : c.files) EXPECT_EQ(Read(save_ / folder / file), content) << file;
    if (c.files.empty()) {
      EXPECT_FALSE(fs::exists(save_ / folder / "e.txt"));
    }
    // Once the event has arrived, the pipeline must have given back all the buffers it created,
    // whether it succeeded or failed.
    for (int32_t i = 0; i < g_BufferTable.capacity; ++i) EXPECT_EQ(g_BufferTable.slots[i], nullptr) << "buffer " << i;
  }
  // Failures are reported by status alone; none of the cases raises a script error.
  EXPECT_TRUE(errors_.empty());
}

TEST_F(UnzipTest, AsyncInsideABufferGroupFailsAtOnce) {
  char name[] = "g";
  // A non-null name marks a buffer group as open, which is all the call needs to refuse.
  g_BufferAsyncGroup.name = name;
  EXPECT_EQ(ZipUnzipAsync("arc.zip", "out"), -1);
  // Closed before the assertions, because a failing ASSERT would leave the test with the group
  // still open.
  g_BufferAsyncGroup.name = nullptr;
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0],
            "zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
  Pump(10);
  // The -1 was already the whole answer, so no event may follow it.
  EXPECT_TRUE(events_.empty());
}

TEST_F(UnzipTest, ScriptDeletingTheArchiveBufferFailsThePipeline) {
  MakeZip((game_ / "arc.zip").string(), {{"a.txt", "alpha"}});
  const int32_t id = ZipUnzipAsync("arc.zip", "out");
  ASSERT_GE(id, 0);
  // The script deletes the buffer before the load finished: the reference
  // keeps it alive, the pipeline sees it gone.
  for (int32_t i = 0; i < g_BufferTable.capacity; ++i) {
    if (g_BufferTable.slots[i] != nullptr) {
      EXPECT_TRUE(buffer_delete(i));
    }
  }
  RunUntilEvent();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].id, id);
  EXPECT_EQ(events_[0].status, -1);
  // The archive's buffer took slot 0 of an empty table, hence the index in the message.
  EXPECT_NE(console_.All().find("Couldn't load zip file: arc.zip, as buffer 0 no longer exists\n"), std::string::npos)
      << console_.All();
  EXPECT_FALSE(fs::exists(save_ / "out/a.txt"));
}

}  // namespace

namespace {

// What a script or the game's end does to the buffer table while the
// pipeline works never reaches what the pipeline reads: the archive's
// buffer resized between its load and the extraction (the extraction read
// the freed block), every buffer resized or deleted between the extraction
// and the saves, and the table emptied at game end before the saves start
// (they reported an illegal buffer index). Without job threads each step
// waits on the main thread's queue, where the test interposes.
TEST_F(UnzipTest, BufferTableChangesMidwayDoNotReachThePipeline) {
  // Resizing and deleting act on single slots, while kFreeAll empties the whole table as the end
  // of a game does.
  enum class Change { kResizeAll, kDeleteAll, kFreeAll };
  struct Case {
    const char* what;
    bool beforeExtraction;
    Change change;
  };
  const Case cases[] = {
      {"archive resized before the extraction", true, Change::kResizeAll},
      {"archive deleted before the extraction", true, Change::kDeleteAll},
      {"buffers resized before the saves", false, Change::kResizeAll},
      {"buffers deleted before the saves", false, Change::kDeleteAll},
      {"game end before the saves", false, Change::kFreeAll},
  };
  const int32_t workers = manager_.m_WorkerCount;
  // With no workers to take them, jobs stay in the main thread's queue until the test runs them,
  // so it can stop between any two steps.
  manager_.m_WorkerCount = 0;
  std::string big(200000, '\0');
  // Neighbouring bytes differ (index 1 gives 0xDD, index 2 gives 0xBB), so shifted, cut or
  // overwritten data shows up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char((i * 7919) >> 3);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events_.clear();
    errors_.clear();
    const std::string name = "mid" + std::to_string(n) + ".zip";
    const std::string folder = "mid" + std::to_string(n++);
    MakeZip((game_ / name).string(), {{"a.txt", "alpha"}, {"b.bin", big}});
    const int32_t id = ZipUnzipAsync(name.c_str(), folder.c_str());
    ASSERT_GE(id, 0);
    JobWorker* queue = manager_.m_MainThreadWorker;
    // Until the load finished and queued the extraction.
    for (int i = 0; i < 20000 && queue->m_QueuedCount.load() == 0; ++i) {
      ProcessAsyncRequests();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(queue->m_QueuedCount.load(), 1);
    if (!c.beforeExtraction) {
      queue->RunOnce();  // the extraction, which queues the saves' step
      ASSERT_EQ(queue->m_QueuedCount.load(), 1);
    }
    for (int32_t i = 0; i < g_BufferTable.capacity; ++i) {
      IBuffer* buffer = g_BufferTable.slots[i];
      if (buffer == nullptr) continue;
      // Sixteen bytes are fewer than the archive or b.bin needs, so a step still reading through
      // the table's buffer could not produce the right files.
      if (c.change == Change::kResizeAll) buffer->Resize(16);
      if (c.change == Change::kDeleteAll) buffer_delete(i);
    }
    if (c.change == Change::kFreeAll) Buffer_FreeAll();
    RunUntilEvent();
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].id, id);
    // Even deletion leaves the status at 0 here, because the load has already finished. Deleting
    // the buffer before that point makes the pipeline fail with -1.
    EXPECT_EQ(events_[0].status, 0);
    EXPECT_EQ(Read(save_ / folder / "a.txt"), "alpha");
    // Compared inside EXPECT_TRUE so that a failure does not print 200,000 bytes.
    EXPECT_TRUE(Read(save_ / folder / "b.bin") == big);
    // The streamed part is evaluated on failure alone, when errors_ has at least one element.
    EXPECT_TRUE(errors_.empty()) << errors_[0];
  }
  // TearDown and the manager's destructor need the real worker count again.
  manager_.m_WorkerCount = workers;
}

}  // namespace

namespace {

// A few bytes of archive may declare an entry of almost 2 GB: memory follows
// the data that really arrives, and an entry declaring more than one
// extraction may take out is refused, the rest of the archive still comes.
TEST_F(UnzipTest, DeclaredEntrySizesAreNotTrusted) {
  std::string large(300000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = char((i * 7919) >> 5);
  struct Case {
    const char* what;
    std::string content;
    uint32_t declared;  // 0: the true size
    bool extracted;
  };
  // 0x30000000 is 768 MiB and still accepted although four bytes arrive; 0x7FFFFFF0 is 16 bytes
  // short of 2 GiB and refused. The third case keeps its true size and checks that data arriving
  // in many pieces is joined correctly.
  const Case cases[] = {
      {"within the limit", "tiny", 0x30000000u, true},
      {"beyond the limit", "tiny", 0x7FFFFFF0u, false},
      {"true size over many pieces", large, 0, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console_.Clear();
    events_.clear();
    const std::string name = "big" + std::to_string(n) + ".zip";
    const std::string folder = "big" + std::to_string(n++);
    MakeZip((game_ / name).string(), {{"liar.txt", c.content}, {"ok.txt", "fine"}});
    if (c.declared != 0) DeclareSize((game_ / name).string(), "liar.txt", c.declared);
    // Taken after the archive is built, so that work does not count. The peak never falls, which
    // is why both extractions can be measured against this one value.
    const uint64_t peak = MemoryManager::GetHeapCounters().peakBytes;
    // The refused entry is still counted, so the result is 2 in all three cases.
    EXPECT_EQ(Zip_Unzip(name.c_str(), folder.c_str()), 2);
    // Allows 16 MiB of growth. Reserving the declared 768 MiB up front would exceed that many
    // times over.
    EXPECT_LT(MemoryManager::GetHeapCounters().peakBytes, peak + (16u << 20));
    // ok.txt follows liar.txt in the archive, so its presence shows that extraction went on after
    // a refusal.
    EXPECT_EQ(Read(save_ / folder / "ok.txt"), "fine");
    EXPECT_EQ(fs::exists(save_ / folder / "liar.txt"), c.extracted);
    if (c.extracted) {
      EXPECT_TRUE(Read(save_ / folder / "liar.txt") == c.content);
    }
    const bool refused = console_.All().find("UNZIP: Zip entry too large, will be ignored: " + folder +
                                             "/liar.txt\n") != std::string::npos;
    EXPECT_EQ(refused, !c.extracted) << console_.All();

    // A folder of its own, so the files from the immediate extraction cannot stand in for those of
    // the pipeline.
    const std::string async = folder + "a";
    const int32_t id = ZipUnzipAsync(name.c_str(), async.c_str());
    ASSERT_GE(id, 0);
    RunUntilEvent();
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].status, c.extracted ? 0 : -1);
    EXPECT_LT(MemoryManager::GetHeapCounters().peakBytes, peak + (16u << 20));
    EXPECT_EQ(Read(save_ / async / "ok.txt"), "fine");
    EXPECT_EQ(fs::exists(save_ / async / "liar.txt"), c.extracted);
    if (c.extracted) {
      EXPECT_TRUE(Read(save_ / async / "liar.txt") == c.content);
    }
  }
}

}  // namespace
