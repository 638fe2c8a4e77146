// Buffers saved and loaded at once and through asynchronous jobs and groups.
#include <gtest/gtest.h>

#include <string>

#include "Files/Buffer/Buffer_Async.h"
#include "Host/Fs/Fs.h"
#include "support/AsyncEventFixture.h"

namespace {

using asynctest::AsyncEventTest;

// Puts files in the game and save folders, calls the buffer file builtins by name, and compares
// the bytes on disk, the buffers in memory and the events that come back. Asynchronous calls queue
// work, and Pump() lets that work finish and delivers its events into the shared events list. That
// list keeps growing, so a test that pumps again clears it before counting. Reports gather in call
// until TakeErrors() hands them over, joined by "|", and empties them. Console lines are captured
// separately, and reference counts show whether a job still holds a buffer.
class BufferFilesTest : public AsyncEventTest {};

TEST_F(BufferFilesTest, SaveWritesTheUsedPartAndAnEmptyFileForNothingUsed) {
  // Nothing is written to these 16 bytes, so the used size is 0 and the file is created with 0
  // bytes, not 16.
  const int32_t empty = NewBuffer(16, BUFFER_FIXED);
  EXPECT_EQ(call.Number("buffer_save", {B(empty), S("empty.bin")}), 0);
  ASSERT_TRUE(std::filesystem::exists(save_ / "empty.bin"));
  EXPECT_EQ(std::filesystem::file_size(save_ / "empty.bin"), 0u);

  const int32_t b = NewBuffer(16, BUFFER_FIXED);
  Fill(b, "abcdef");
  call.Number("buffer_save", {B(b), S("all.bin")});
  EXPECT_EQ(Get(save_ / "all.bin"), "abcdef");
  // Offset 2 and count 3 pick bytes 2 to 4 of "abcdef", which are "cde".
  call.Call("buffer_save_ext", {B(b), S("part.bin"), N(2), N(3)});
  EXPECT_EQ(Get(save_ / "part.bin"), "cde");
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(BufferFilesTest, LoadMakesAGrowBufferOrPrintsItsErrorLine) {
  Put(game_ / "shipped.bin", "from game");
  // The same name in both places with different content shows which one wins: the load below must
  // give "saved", the copy in the save folder.
  Put(game_ / "both.bin", "old");
  Put(save_ / "both.bin", "saved");
  Put(game_ / "zero.bin", "");
  struct Case {
    const char* name;
    std::string content;  // "<fail>" for -1
  } cases[] = {
      {"shipped.bin", "from game"},       {"both.bin", "saved"},    {"zero.bin", ""}, {"missing.bin", "<fail>"},
      {"http://example.com/x", "<fail>"}, {"https://a/b", "<fail>"}};
  for (const Case& c : cases) {
    // Without this, a line printed for an earlier case could still be in the capture when this one
    // is checked.
    test::ConsoleCapture::Clear();
    RValue r = call.Call("buffer_load", {S(c.name)});
    // A failed load gives the plain number -1 instead of a buffer reference, and tells of it on
    // the console. The empty zero.bin is no failure: it gives a buffer of size 0.
    if (c.content == "<fail>") {
      EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << c.name;
      EXPECT_EQ(r.val, -1) << c.name;
      EXPECT_TRUE(test::ConsoleCapture::Contains(std::string("ERROR!!! :: Failed to open file: ") + c.name +
                                                 " for buffer_load()\n"))
          << c.name;
      continue;
    }
    const int32_t index = IndexOf(r);
    // ASSERT ends the test here on null, because the next lines read through the pointer.
    ASSERT_NE(Buf(index), nullptr) << c.name;
    EXPECT_EQ(Buf(index)->type, BUFFER_GROW);
    EXPECT_EQ(Buf(index)->size, static_cast<int32_t>(c.content.size()));
    EXPECT_EQ(Used(index), c.content) << c.name;
  }
}

TEST_F(BufferFilesTest, LoadExtCopiesIntoFixedAndGrowsGrowBuffers) {
  Put(game_ / "ten.bin", "0123456789");
  const int32_t fixed = NewBuffer(8, BUFFER_FIXED);
  // Offset 4 leaves 4 of the 8 bytes, so a fixed buffer takes "0123" and drops the rest without
  // changing size.
  call.Call("buffer_load_ext", {B(fixed), S("ten.bin"), N(4)});
  EXPECT_EQ(Buf(fixed)->size, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf(fixed)->data) + 4, 4), "0123");
  const int32_t grow = NewBuffer(8, BUFFER_GROW);
  // The grow buffer takes the whole file instead: offset 4 plus 10 bytes makes the new size 14.
  call.Call("buffer_load_ext", {B(grow), S("ten.bin"), N(4)});
  EXPECT_EQ(Buf(grow)->size, 14);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf(grow)->data) + 4, 10), "0123456789");
  const int32_t partial = NewBuffer(8, BUFFER_FIXED);
  // Reads 2 bytes from file position 3 ("34") and puts them at buffer offset 1, so bytes 0 and 3
  // stay zero.
  call.Call("buffer_load_partial", {B(partial), S("ten.bin"), N(3), N(2), N(1)});
  // The literal is split because "\034" would be read as a single octal escape. The length of 4 is
  // given because the text contains zero bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Buf(partial)->data), 4), std::string("\0"
                                                                                     "34\0",
                                                                                     4));
}

TEST_F(BufferFilesTest, AsyncSaveReturnsAtOnceAndWritesTheBytesOfTheCall) {
  const int32_t b = NewBuffer(8, BUFFER_GROW);
  Fill(b, "before");
  // The size -1 takes everything used from the offset on, here the 6 bytes of "before" and not the
  // 8 allocated.
  const double id = call.Number("buffer_save_async", {B(b), S("later.bin"), N(0), N(-1)});
  EXPECT_GE(id, 0);
  // Changing the buffer between the call and the pump proves that the save works on bytes taken
  // when it was called. If the job read the buffer later, the file would hold "AFTER!".
  Fill(b, "AFTER!");
  EXPECT_FALSE(std::filesystem::exists(save_ / "later.bin"));
  Pump();
  EXPECT_EQ(Get(save_ / "later.bin"), "before");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 72);
  EXPECT_EQ(events[0].Number("id"), id);
  EXPECT_EQ(events[0].Number("status"), 1);
  EXPECT_EQ(events[0].Number("error"), 0);
  // Exactly id, status and error: an added field would break this count.
  EXPECT_EQ(events[0].fields.size(), 3u);
}

TEST_F(BufferFilesTest, AsyncLoadHoldsItsBufferUntilTheEvent) {
  Put(game_ / "data.bin", "payload");
  // Starts at size 0, so the 7 bytes of "payload" fit only because the buffer grows during the
  // load.
  const int32_t b = NewBuffer(0, BUFFER_GROW);
  const double id = call.Number("buffer_load_async", {B(b), S("data.bin"), N(0), N(-1)});
  ASSERT_GE(id, 0);
  // The pending load counts as one holder, so the delete is refused and the buffer is still there
  // to receive the data.
  call.Call("buffer_delete", {B(b)});
  EXPECT_EQ(call.TakeErrors(), "Cannot delete buffer, it's in use by 1 others");
  Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("id"), id);
  EXPECT_EQ(events[0].Number("status"), 1);
  EXPECT_EQ(Used(b), "payload");
  // The hold is gone once the event has been delivered, which is why the same delete works on the
  // next line.
  EXPECT_EQ(Buf(b)->refCount, 0);
  call.Call("buffer_delete", {B(b)});
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(Buf(b), nullptr);
}

TEST_F(BufferFilesTest, FailedLoadsReportStatusZero) {
  Put(game_ / "big.bin", "0123456789");
  const int32_t fixed = NewBuffer(4, BUFFER_FIXED);
  struct Case {
    const char* name;
    int32_t offset;
  } cases[] = {{"missing.bin", 0}, {"big.bin", 9}};  // the second copy lands beyond a fixed buffer's end
  for (const Case& c : cases) {
    // Events from the previous case would otherwise make the count 2.
    events.clear();
    call.Number("buffer_load_async", {B(fixed), S(c.name), N(c.offset), N(-1)});
    Pump();
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].Number("status"), 0) << c.name;
  }
  // A failed load must release its hold as well, or the buffer could not be deleted afterwards.
  EXPECT_EQ(Buf(fixed)->refCount, 0);
}

TEST_F(BufferFilesTest, GroupSavesIntoItsFolderAndLoadsFallBackToTheBareName) {
  const int32_t a = NewBuffer(4, BUFFER_GROW);
  Fill(a, "one");
  call.Call("buffer_async_group_begin", {S("levels")});
  // Inside an open group a queued call returns -1 because it has no id of its own; the id comes
  // from buffer_async_group_end. Refused calls return -1 too, so the reports tell the two apart.
  EXPECT_EQ(call.Number("buffer_save_async", {B(a), S("l1.dat"), N(0), N(-1)}), -1);
  EXPECT_EQ(call.Number("buffer_save_async", {B(a), S("l2.dat"), N(1), N(2)}), -1);
  // Pumping an open group delivers nothing, as its files wait for the end call.
  Pump();
  EXPECT_TRUE(events.empty());
  const double id = call.Number("buffer_async_group_end", {});
  EXPECT_GE(id, 0);
  Pump();
  EXPECT_EQ(Get(save_ / "levels" / "l1.dat"), "one");
  // Offset 1 and size 2 of "one" give "ne".
  EXPECT_EQ(Get(save_ / "levels" / "l2.dat"), "ne");
  // Two files were saved, but the group reports once, under the id that its end call returned.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("id"), id);
  EXPECT_EQ(events[0].Number("status"), 1);

  // Lies beside the levels folder and not in it, so the grouped load below finds it by its bare
  // name after the folder gives nothing.
  Put(save_ / "bare.dat", "bare");
  const int32_t x = NewBuffer(0, BUFFER_GROW);
  const int32_t y = NewBuffer(0, BUFFER_GROW);
  call.Call("buffer_async_group_begin", {S("levels")});
  call.Number("buffer_load_async", {B(x), S("l1.dat"), N(0), N(-1)});
  call.Number("buffer_load_async", {B(y), S("bare.dat"), N(0), N(-1)});
  call.Number("buffer_async_group_end", {});
  // Drops the event of the save group, so that the count below covers the load group alone.
  events.clear();
  Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("status"), 1);
  EXPECT_EQ(Used(x), "one");
  EXPECT_EQ(Used(y), "bare");
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(BufferFilesTest, GroupMessages) {
  const int32_t b = NewBuffer(4, BUFFER_GROW);
  Fill(b, "ab");
  call.Call("buffer_async_group_end", {});
  EXPECT_EQ(call.TakeErrors(), "no matching buffer_group_begin");
  for (const char* bad : {"has space", "tab\there", "a/b", "a\\b", "line\n"}) {
    call.Call("buffer_async_group_begin", {S(bad)});
    EXPECT_EQ(call.TakeErrors(), "Group name should not contain whitespace or slash characters.") << bad;
    // A refused name must leave no group open, or the next begin would report a second group
    // instead of the bad name.
    EXPECT_FALSE(Buffer_AsyncGroupOpen());
  }
  call.Call("buffer_async_group_begin", {S("g")});
  call.Call("buffer_async_group_begin", {S("h")});
  EXPECT_EQ(call.TakeErrors(), "only one buffer group at a time");
  // Ending an empty group fails but keeps it open, so the calls below still belong to "g".
  EXPECT_EQ(call.Number("buffer_async_group_end", {}), -1);
  EXPECT_EQ(call.TakeErrors(), "no content in group to save");
  EXPECT_TRUE(Buffer_AsyncGroupOpen());
  call.Number("buffer_save_async", {B(b), S("s.dat"), N(0), N(-1)});
  // The save queued above fixes the group's direction. The load is turned away before it keeps a
  // hold, hence the count of 0.
  EXPECT_EQ(call.Number("buffer_load_async", {B(b), S("s.dat"), N(0), N(-1)}), -1);
  EXPECT_EQ(call.TakeErrors(), "mixing async save and loads in the same group");
  EXPECT_EQ(Buf(b)->refCount, 0);
  // Index 99 is reported twice, once by the argument check against the table's capacity and once
  // by the lookup of the buffer.
  EXPECT_EQ(call.Number("buffer_save_async", {B(99), S("s.dat"), N(0), N(-1)}), -1);
  EXPECT_EQ(
      call.TakeErrors(),
      "buffer_save_async argument 1 invalid reference to (buffer) - requested 99 max is 32|Illegal Buffer Index 99");
  call.Number("buffer_async_group_end", {});
  EXPECT_FALSE(Buffer_AsyncGroupOpen());
}

TEST_F(BufferFilesTest, RefusedMixedGroupLetsGoOfItsBuffers) {
  Put(game_ / "shipped.dat", "s");
  Put(save_ / "saved.dat", "v");
  const int32_t x = NewBuffer(0, BUFFER_GROW);
  const int32_t y = NewBuffer(0, BUFFER_GROW);
  call.Call("buffer_async_group_begin", {S("")});
  call.Number("buffer_load_async", {B(x), S("shipped.dat"), N(0), N(-1)});
  call.Number("buffer_load_async", {B(y), S("saved.dat"), N(0), N(-1)});
  // The hold is taken when the load is queued, before the group ends.
  EXPECT_EQ(Buf(x)->refCount, 1);
  // Where each file lies is judged at the end call: x comes from the game folder and y from the
  // save folder, hence 2 files with 1 from the bundle. Unlike the end of an empty group, this
  // refusal closes the group, so it has to drop both holds itself.
  EXPECT_EQ(call.Number("buffer_async_group_end", {}), -1);
  EXPECT_EQ(call.TakeErrors(), "Do not mix buffer loads from bundle and savedata in one group.");
  EXPECT_TRUE(test::ConsoleCapture::Contains("LOAD: numFiles 2, numBundleFiles 1\n"));
  EXPECT_FALSE(Buffer_AsyncGroupOpen());
  EXPECT_EQ(Buf(x)->refCount, 0);
  EXPECT_EQ(Buf(y)->refCount, 0);
  Pump();
  EXPECT_TRUE(events.empty());
}

TEST_F(BufferFilesTest, GroupOptions) {
  struct Case {
    const char* option;
    double result;
    bool unknown;
  } cases[] = {{"subtitle", 1, false},   {"slottitle", 1, false},    {"ps5_fingerprint", 1, false},
               {"showdialog", 1, false}, {"savepadindex", 0, false}, {"saveslotsize", 0, false},
               {"SUBTITLE", 0, true},    {"nonsense", 0, true}};
  for (const Case& c : cases) {
    test::ConsoleCapture::Clear();
    EXPECT_EQ(call.Number("buffer_async_group_option", {S(c.option), S("7")}), c.result) << c.option;
    EXPECT_EQ(test::ConsoleCapture::Contains(std::string("unknown option ") + c.option +
                                             " passed to F_BUFFER_Async_Group_Option\n"),
              c.unknown)
        << c.option;
  }
  EXPECT_STREQ(g_BufferAsyncGroup.texts[0], "7");
  // The option arrives as the string "7" and is stored as a number.
  EXPECT_EQ(g_BufferAsyncGroup.padIndex, 7);
}

TEST_F(BufferFilesTest, TemporaryLocationOpensOnlyTheRunsTemporaryPlaces) {
  const std::string inside = host::fs::TempFolder() + "kovra-temprloc-test/";
  const std::string outside = "/usr/share/";
  EXPECT_EQ(call.Number("buffer_async_group_option", {S("temprloc"), S(outside.c_str())}), 0);
  EXPECT_FALSE(LoadSave_IsPathAllowed(g_AllowedWritePaths, (outside + "x").c_str()));
  // This path begins with the temporary folder but climbs out of it through "..", so comparing the
  // beginning of the text would not be enough to refuse it.
  call.Number("buffer_async_group_option", {S("temprloc"), S((host::fs::TempFolder() + "../etc/").c_str())});
  EXPECT_FALSE(LoadSave_IsPathAllowed(g_AllowedReadPaths, "/etc/passwd"));
  call.Number("buffer_async_group_option", {S("temprloc"), S(inside.c_str())});
  // One accepted option opens the folder for both writing and reading.
  EXPECT_TRUE(LoadSave_IsPathAllowed(g_AllowedWritePaths, (inside + "x").c_str()));
  EXPECT_TRUE(LoadSave_IsPathAllowed(g_AllowedReadPaths, (inside + "x").c_str()));
}

TEST_F(BufferFilesTest, AbsolutePathsAndHeaderProbes) {
  struct Case {
    const char* name;
    bool absolute;
  } cases[] = {{"C:\\x", true}, {"c:/x", true},   {"/abs", true},   {"\\x\\y", true}, {"\\\\?\\C:", true},
               {"ab", false},   {"rel/x", false}, {nullptr, false}, {"C:x", false}};
  for (const Case& c : cases) EXPECT_EQ(Buffer_IsAbsolutePath(c.name), c.absolute) << (c.name ? c.name : "null");

  // The length is given because the text holds zero bytes: 4 letters, 4 bytes beginning with 1,
  // and 12 more letters make 20.
  const std::string header("BUFF\1\0\0\0abcdefghijkl", 20);
  Put(game_ / "h.bin", header + "rest");
  Put(game_ / "v2.bin", std::string("BUFF\2\0\0\0abcdefghijkl", 20));
  BufferFileHeader h{};
  EXPECT_TRUE(Buffer_ProbeFileHeader("h.bin", &h));
  // Just the first 20 bytes are compared; the "rest" that follows them in the file does not stop
  // the probe from succeeding.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(h.bytes), 20), header);
  EXPECT_FALSE(Buffer_ProbeFileHeader("v2.bin", &h));
  EXPECT_FALSE(Buffer_ProbeFileHeader("http://h.bin", &h));
  EXPECT_TRUE(Buffer_ProbeBase64Header("QlVGRgEAAABhYmNkZWZnaGlqa2w=", &h));
  // Eight characters with two padding signs carry 4 bytes, too few for a header of 20. The 28
  // characters above, with one padding sign, carry exactly 20.
  EXPECT_FALSE(Buffer_ProbeBase64Header("QlVGRg==", &h));
}

}  // namespace
