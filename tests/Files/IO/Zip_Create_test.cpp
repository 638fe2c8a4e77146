// Archives built from files through zip_create, zip_add_file and zip_save,
// read back with libzip; the save's one event.
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

#include "Files/IO/Unzip.h"
#include "Platform/JobManager.h"
#include "support/AsyncEventFixture.h"

namespace {

std::map<std::string, std::string> ReadZip(const std::string& path) {
  std::map<std::string, std::string> out;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (z == nullptr) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (st.size > 0) zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    out[st.name] = bytes;
  }
  zip_discard(z);
  return out;
}

class ZipCreateTest : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    AsyncEventTest::SetUp();
    Zip_InitFunctions();
    previous_ = g_pJobManager;
    g_pJobManager = nullptr;  // the steps run on the main thread, one pass carries the whole save
  }
  void TearDown() override {
    g_pJobManager = previous_;
    FreeRValue(&zip_);
    AsyncEventTest::TearDown();
  }
  RValue NewZip(std::initializer_list<RValue> level) {
    FreeRValue(&zip_);
    zip_ = call.Call("zip_create", level);
    return zip_;
  }
  RValue zip_ = test::Undefined();
  JobManager* previous_ = nullptr;
};

TEST_F(ZipCreateTest, SavedArchiveHoldsEveryEntryAndPostsOneEvent) {
  Put(game_ / "a.txt", "alpha");
  Put(save_ / "sub/b.bin", std::string("b\0b", 3));
  Put(game_ / "empty.txt", "");
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "row " + std::to_string(i) + "\n";
  Put(game_ / "big.txt", big);
  RValue z = NewZip({N(9)});
  ASSERT_EQ(GetRValueKind(&z), VALUE_OBJECT);
  EXPECT_EQ(call.Number("zip_add_file", {z, S("first.txt"), S("a.txt")}), 0);
  EXPECT_EQ(call.Number("zip_add_file", {z, S("dir/b.bin"), S("sub/b.bin"), N(1)}), 0);
  EXPECT_EQ(call.Number("zip_add_file", {z, S("empty.txt"), S("empty.txt")}), 0);
  EXPECT_EQ(call.Number("zip_add_file", {z, S("big.txt"), S("big.txt")}), 0);
  const double id = call.Number("zip_save", {z, S("out/made.zip")});
  EXPECT_GE(id, 0);
  EXPECT_EQ(call.Number("zip_add_file", {z, S("late.txt"), S("a.txt")}), -1);
  EXPECT_EQ(call.TakeErrors(), "zip_add_file() - can't add new file as specified zip file is currently being saved");
  Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 72);
  EXPECT_EQ(events[0].Number("id"), id);
  EXPECT_EQ(events[0].Number("status"), 0);
  const auto entries = ReadZip((save_ / "out/made.zip").string());
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries.at("first.txt"), "alpha");
  EXPECT_EQ(entries.at("dir/b.bin"), std::string("b\0b", 3));
  EXPECT_EQ(entries.at("empty.txt"), "");
  EXPECT_EQ(entries.at("big.txt"), big);
  EXPECT_LT(std::filesystem::file_size(save_ / "out/made.zip"), big.size() / 2);
  // The save released every buffer it made, and the object may save again.
  for (int32_t i = 0; i < g_BufferTable.capacity; ++i) EXPECT_EQ(Buffer_GetByIndex(i), nullptr) << i;
  EXPECT_EQ(call.Number("zip_add_file", {z, S("late.txt"), S("a.txt")}), 0);
  EXPECT_GE(call.Number("zip_save", {z, S("again.zip")}), 0);
  Pump();
  EXPECT_EQ(ReadZip((save_ / "again.zip").string()).size(), 5u);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(ZipCreateTest, ArchivesWrittenAreReadBackByUnzip) {
  Put(game_ / "x.txt", "ex");
  Put(game_ / "y.txt", "why");
  RValue z = NewZip({});
  call.Number("zip_add_file", {z, S("x.txt"), S("x.txt")});
  call.Number("zip_add_file", {z, S("X.TXT"), S("y.txt")});
  call.Number("zip_save", {z, S("both.zip")});
  Pump();
  // Entries whose names differ only in case each keep their own bytes; the
  // save area, like the home platform's, holds one file for both names, so
  // the second entry's bytes are what it ends with.
  EXPECT_EQ(call.Number("zip_unzip", {S("both.zip"), S("dest")}), 2);
  EXPECT_EQ(Get(save_ / "dest/x.txt"), "why");
  EXPECT_FALSE(std::filesystem::exists(save_ / "dest/X.TXT"));
  const auto entries = ReadZip((save_ / "both.zip").string());
  EXPECT_EQ(entries.at("x.txt"), "ex");
  EXPECT_EQ(entries.at("X.TXT"), "why");
}

TEST_F(ZipCreateTest, LevelsOutsideZeroToNineRevert) {
  for (double level : {12.0, -1.0}) {
    test::ConsoleCapture::Clear();
    RValue z = NewZip({N(level)});
    EXPECT_EQ(GetRValueKind(&z), VALUE_OBJECT);
    EXPECT_TRUE(
        test::ConsoleCapture::Contains("zip_create() - compression level must be between 0 and 9 but specified "
                                       "value was " +
                                       std::to_string(static_cast<int>(level)) + " - reverting to default\n"));
  }
}

TEST_F(ZipCreateTest, RefusalsAndFailures) {
  Put(game_ / "a.txt", "alpha");
  RValue z = NewZip({});
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::string error;
  };
  const Case cases[] = {
      {"zip_add_file", {z, S("a")}, "zip_add_file() - wrong number of arguments passed to function"},
      {"zip_add_file", {N(3), S("a"), S("b")}, "zip_add_file() - first argument should be zip file object"},
      {"zip_add_file",
       {z, N(1), S("b")},
       "zip_add_file() - second argument should be path to destination location in zip file"},
      {"zip_add_file", {z, S("a"), N(2)}, "zip_add_file() - third argument should be path to source file"},
      {"zip_save", {z}, "zip_save() - wrong number of arguments passed to function"},
      {"zip_save", {N(1), S("o.zip")}, "zip_save() - first argument should be zip file object"},
      {"zip_save", {z, N(5)}, "zip_save() - second argument should be output path"},
  };
  for (const Case& c : cases) {
    std::vector<RValue> args = c.args;
    RValue r = test::Undefined();
    switch (args.size()) {
      case 1: r = call.Call(c.name, {args[0]}); break;
      case 2: r = call.Call(c.name, {args[0], args[1]}); break;
      default: r = call.Call(c.name, {args[0], args[1], args[2]}); break;
    }
    EXPECT_EQ(r.val, -1) << c.error;
    EXPECT_EQ(call.TakeErrors(), c.error);
  }
  // Nothing to add: -1 and no event.
  EXPECT_EQ(call.Number("zip_save", {z, S("none.zip")}), -1);
  Pump();
  EXPECT_TRUE(events.empty());

  // A second save while one runs is refused; a missing source ends in status -1.
  call.Number("zip_add_file", {z, S("a"), S("a.txt")});
  call.Number("zip_add_file", {z, S("m"), S("missing.txt")});
  EXPECT_GE(call.Number("zip_save", {z, S("o.zip")}), 0);
  EXPECT_EQ(call.Number("zip_save", {z, S("o.zip")}), -1);
  EXPECT_EQ(call.TakeErrors(),
            "zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
  Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("status"), -1);
  EXPECT_TRUE(test::ConsoleCapture::Contains("Couldn't load file: missing.txt to add to zip: o.zip\n"));
  EXPECT_FALSE(std::filesystem::exists(save_ / "o.zip"));

  char group[] = "g";
  g_BufferAsyncGroup.name = group;
  EXPECT_EQ(call.Number("zip_save", {z, S("o.zip")}), -1);
  g_BufferAsyncGroup.name = nullptr;
  EXPECT_EQ(call.TakeErrors(),
            "zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
}

// What a script or the game's end does to the buffer table while a save
// works never reaches what the save reads or writes: every buffer resized
// or deleted before the build (the build read freed entry buffers) or
// before the write (the write found the output buffer gone or cut), and the
// table emptied at game end before the write (it reported an illegal buffer
// index). Without job threads each step waits on the main thread's queue,
// where the test interposes.
TEST_F(ZipCreateTest, BufferTableChangesMidwayDoNotReachTheSave) {
  enum class Change { kResizeAll, kDeleteAll, kFreeAll };
  struct Case {
    const char* what;
    bool beforeBuild;
    Change change;
  };
  const Case cases[] = {
      {"entries resized before the build", true, Change::kResizeAll},
      {"entries deleted before the build", true, Change::kDeleteAll},
      {"buffers resized before the write", false, Change::kResizeAll},
      {"buffers deleted before the write", false, Change::kDeleteAll},
      {"game end before the write", false, Change::kFreeAll},
  };
  std::string big;
  for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i) + "\n";
  Put(game_ / "a.txt", "alpha");
  Put(game_ / "big.txt", big);
  JobManager jobs;
  jobs.Init();
  jobs.m_WorkersCreated = 1;
  const int32_t workers = jobs.m_WorkerCount;
  jobs.m_WorkerCount = 0;
  g_pJobManager = &jobs;
  JobWorker* queue = jobs.m_MainThreadWorker;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    RValue z = NewZip({});
    call.Number("zip_add_file", {z, S("a.txt"), S("a.txt")});
    call.Number("zip_add_file", {z, S("big.txt"), S("big.txt")});
    const std::string out = "mid" + std::to_string(n++) + ".zip";
    const double id = call.Number("zip_save", {z, S(out.c_str())});
    ASSERT_GE(id, 0);
    Pump();  // the loads, whose last queues the build
    ASSERT_EQ(queue->m_QueuedCount.load(), 1);
    if (!c.beforeBuild) {
      queue->RunOnce();  // the build, which queues the write
      ASSERT_EQ(queue->m_QueuedCount.load(), 1);
    }
    for (int32_t i = 0; i < g_BufferTable.capacity; ++i) {
      IBuffer* buffer = g_BufferTable.slots[i];
      if (buffer == nullptr) continue;
      if (c.change == Change::kResizeAll) buffer->Resize(16);
      if (c.change == Change::kDeleteAll) buffer_delete(i);
    }
    if (c.change == Change::kFreeAll) Buffer_FreeAll();
    jobs.RunJobsOnMainThread(1000000);
    Pump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Number("id"), id);
    EXPECT_EQ(events[0].Number("status"), 0);
    const auto entries = ReadZip((save_ / out).string());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("a.txt"), "alpha");
    EXPECT_TRUE(entries.at("big.txt") == big);
    EXPECT_EQ(call.TakeErrors(), "");
  }
  jobs.m_WorkerCount = workers;
  g_pJobManager = nullptr;
}

}  // namespace
