// The service tables the engine hands the audio library.
#include "Files/Sound/Audio_Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/CThread.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"

namespace {

// Checks the allocator, file, logging, mutex and thread functions one by one, and then as tables
// handed to the library. The functions are called directly, as the library would call them, and
// refused tables are recognised by the library's last error text. WordAt copies the bytes out, so
// the marker words before a block can be read without an aligned or typed pointer.
uint32_t WordAt(const void* p) {
  uint32_t w;
  memcpy(&w, p, sizeof w);
  return w;
}

TEST(AudioHostAlloc, AnAlignedBlockCarriesTheMarkerPairWhenItsStartMoved) {
  // A block that starts 8 bytes past a 16-byte boundary.
  alignas(16) uint8_t space[160] = {};
  uint8_t* raw = space + 8;
  // With raw at space + 8, the next multiple of 16 is space + 16, so the start moves by 8 bytes,
  // just enough room for two 4-byte words.
  uint8_t* aligned = static_cast<uint8_t*>(Audio_AlignBlock(raw, 16));
  EXPECT_EQ(aligned, raw + 8);
  EXPECT_EQ(WordAt(aligned - 8), 0x1234ABCDu);
  // The second word is the distance moved, 8, with the top bit set.
  EXPECT_EQ(WordAt(aligned - 4), 0x80000008u);
  // A start already aligned is handed out as it is, with nothing before it.
  uint8_t* exact = space + 16;
  // Wipes the marks of the first half, so that a zero before the block proves nothing new was
  // written.
  memset(space, 0, sizeof space);
  EXPECT_EQ(Audio_AlignBlock(exact, 16), exact);
  EXPECT_EQ(WordAt(space + 8), 0u);
}

TEST(AudioHostAlloc, AlignedBlocksComeFromTheEngineAllocatorAndFreeWhole) {
  // Runs from no real demand, 1, up to 4096, so both moved and unmoved starts are likely to come
  // up.
  for (uint64_t alignment : {1u, 8u, 16u, 64u, 4096u}) {
    void* block = Audio_HostAllocAligned(alignment, 100);
    ASSERT_NE(block, nullptr) << alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
    memset(block, 0xAB, 100);
    // The same free call takes aligned and plain blocks, so it has to find the true start of a
    // moved one by itself.
    Audio_HostFree(block);  // the sanitiser sees a wrong free or a leak
  }
}

TEST(AudioHostAlloc, SizeZeroAndBadAlignmentsGiveNull) {
  test::ConsoleCapture console;
  struct Case {
    uint64_t alignment, size;
    bool reported;
  };
  // Size zero is answered first: alignment 3 with size 0 gives null in silence, but with size 100
  // it is reported. Alignment 0 counts as no power of two.
  const Case cases[] = {{16, 0, false}, {3, 0, false}, {0, 0, false}, {3, 100, true}, {24, 100, true}, {0, 8, true}};
  for (const Case& c : cases) {
    console.Clear();
    EXPECT_EQ(Audio_HostAllocAligned(c.alignment, c.size), nullptr) << c.alignment << " " << c.size;
    EXPECT_EQ(console.All().find("not a power of two") != std::string::npos, c.reported)
        << c.alignment << " " << c.size << ": " << console.All();
  }
  EXPECT_EQ(Audio_HostAlloc(0), nullptr);
  // Plain blocks come filled with zeros.
  auto* zeroed = static_cast<uint8_t*>(Audio_HostAlloc(64));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0) << i;
  Audio_HostFree(zeroed);
}

TEST(AudioHostTables, TheLibraryTakesEachTableAndRefusesOneWithAMissingEntry) {
  EXPECT_EQ(QVAL_SetAllocatorFunctions(&Audio_HostAllocatorTable()), QVAL_OK);
  EXPECT_EQ(QVAL_SetFilesystemFunctions(&Audio_HostFileTable()), QVAL_OK);
  EXPECT_EQ(QVAL_SetLoggingFunction(&Audio_HostLoggingTable()), QVAL_OK);
  EXPECT_EQ(QVAL_SetMutexFunctions(&Audio_HostMutexTable()), QVAL_OK);
  EXPECT_EQ(QVAL_SetThreadFunctions(&Audio_HostThreadTable()), QVAL_OK);
  EXPECT_EQ(QVAL_GetFilesystemFunctions()->read, &Audio_HostFileRead);

  // Copies of the engine's tables, each with one entry taken out, so the originals stay whole.
  QVAL_AllocatorFunctions allocator = Audio_HostAllocatorTable();
  allocator.alignedAlloc = nullptr;
  QVAL_FilesystemFunctions files = Audio_HostFileTable();
  files.tell = nullptr;
  QVAL_LoggingFunctions logging{nullptr};
  // This table has a single entry, so it is built empty instead of copied.
  QVAL_MutexFunctions mutexes = Audio_HostMutexTable();
  mutexes.unlock = nullptr;
  QVAL_ThreadFunctions threads = Audio_HostThreadTable();
  threads.stopRequested = nullptr;
  struct Case {
    int32_t result;
    const char* text;
  };
  const Case cases[] = {
      {QVAL_SetAllocatorFunctions(&allocator), "Required allocator function was not supplied\n"},
      {QVAL_SetFilesystemFunctions(&files), "Required filesystem function was not supplied\n"},
      {QVAL_SetLoggingFunction(&logging), "Required logging function was not supplied\n"},
      {QVAL_SetMutexFunctions(&mutexes), "Required mutex function was not supplied\n"},
      {QVAL_SetThreadFunctions(&threads), "Required thread function was not supplied\n"},
  };
  // Each refusal leaves its text; only the last one can still be read, so
  // the texts are checked by setting each table again alone.
  for (const Case& c : cases) EXPECT_EQ(c.result, QVAL_ERROR_INVALID_ARGUMENT);
  QVAL_SetAllocatorFunctions(&allocator);
  EXPECT_STREQ(QVAL_GetLastErrorText(), cases[0].text);
  QVAL_SetFilesystemFunctions(&files);
  EXPECT_STREQ(QVAL_GetLastErrorText(), cases[1].text);
  QVAL_SetLoggingFunction(&logging);
  EXPECT_STREQ(QVAL_GetLastErrorText(), cases[2].text);
  QVAL_SetMutexFunctions(&mutexes);
  EXPECT_STREQ(QVAL_GetLastErrorText(), cases[3].text);
  QVAL_SetThreadFunctions(&threads);
  EXPECT_STREQ(QVAL_GetLastErrorText(), cases[4].text);
  // The refused tables left the engine's in force.
  EXPECT_EQ(QVAL_GetFilesystemFunctions()->tell, &Audio_HostFileTell);
  // Null is only checked not to crash, and the results are not looked at. The plus turns each
  // lambda into a plain function pointer, which gives them one common type for the list.
  for (auto set : {+[] { QVAL_SetAllocatorFunctions(nullptr); }, +[] { QVAL_SetFilesystemFunctions(nullptr); },
                   +[] { QVAL_SetLoggingFunction(nullptr); }, +[] { QVAL_SetMutexFunctions(nullptr); },
                   +[] { QVAL_SetThreadFunctions(nullptr); }})
    set();
}

TEST(AudioHostFiles, ReadThroughTheContinuationTheyAreGiven) {
  test::ScratchFolder folder;
  const std::string path = folder.Path("sound.bin");
  FILE* out = fopen(path.c_str(), "wb");
  fputs("abcdef", out);
  fclose(out);
  // Passed through as the context, so the two continuations, which capture nothing, can leave
  // their result here.
  struct Opened {
    QVAL_FileHandle file = nullptr;
    int failed = 0;
  } opened;
  auto onOpen = [](QVAL_FileHandle f, void* context) -> int64_t {
    static_cast<Opened*>(context)->file = f;
    return 1;
  };
  auto onFail = [](void* context) -> int64_t {
    ++static_cast<Opened*>(context)->failed;
    return -1;
  };
  // Opening returns what the chosen continuation returned: 1 from onOpen, and -1 from onFail
  // further down.
  ASSERT_EQ(Audio_HostFileOpen(path.c_str(), &opened, onOpen, onFail), 1);
  ASSERT_NE(opened.file, nullptr);
  char buffer[4] = {};
  EXPECT_EQ(Audio_HostFileSeek(opened.file, 2, SEEK_SET), 0);
  // Three bytes from position 2 are "cde", which leaves the position at 5. The buffer's fourth
  // byte stays zero and ends the string.
  EXPECT_EQ(Audio_HostFileRead(buffer, 1, 3, opened.file), 3u);
  EXPECT_STREQ(buffer, "cde");
  EXPECT_EQ(Audio_HostFileTell(opened.file), 5);
  // Whole items only: two 2-byte items are left after position 2.
  EXPECT_EQ(Audio_HostFileSeek(opened.file, -4, SEEK_END), 0);
  char pairs[6] = {};
  EXPECT_EQ(Audio_HostFileRead(pairs, 2, 3, opened.file), 2u);
  Audio_HostFileClose(opened.file);
  // A missing file goes to onFail alone, so the count rises to 1.
  EXPECT_EQ(Audio_HostFileOpen(folder.Path("none").c_str(), &opened, onOpen, onFail), -1);
  EXPECT_EQ(opened.failed, 1);
}

TEST(AudioHostLog, WritesTheTextAsItStands) {
  test::ConsoleCapture console;
  // The text is data and not a format: the percent signs must come out unchanged, with no
  // arguments looked for.
  Audio_HostLog(2, "a %s and a %d stay\n");
  EXPECT_EQ(console.All(), "a %s and a %d stay\n");
}

TEST(AudioHostMutex, IsRecursiveForItsOwnerAndANullHandleIsIgnored) {
  QVAL_MutexHandle m = Audio_HostMutexCreate();
  ASSERT_NE(m, nullptr);
  Audio_HostMutexLock(m);
  // A mutex that is not recursive would block here for good, since its owner is already this
  // thread.
  Audio_HostMutexLock(m);
  Audio_HostMutexUnlock(m);
  Audio_HostMutexUnlock(m);
  Audio_HostMutexDestroy(m);
  Audio_HostMutexDestroy(nullptr);
}

std::atomic<int> g_Runs{0};

// The argument is the address of the caller's handle variable, through which the thread asks about
// its own stop request. It sleeps between checks and returns only once a stop was asked for.
int CountUntilStopped(void* arg) {
  auto* self = static_cast<QVAL_ThreadHandle*>(arg);
  g_Runs.fetch_add(1);
  // The handle is in the out slot before the thread can read it.
  while (!Audio_HostThreadStopRequested(*self)) Audio_HostSleep(1);
  return 7;
}

TEST(AudioHostThreads, RunTheFunctionWithItsArgumentUntilJoined) {
  g_Runs = 0;
  QVAL_ThreadHandle thread = nullptr;
  Audio_HostThreadCreate(&thread, &CountUntilStopped, &thread);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(static_cast<CThread*>(thread)->m_PassSelf, 0);
  Audio_HostThreadJoin(thread);  // asks it to stop and waits for it
  // The function ran exactly once, and had begun before the join returned.
  EXPECT_EQ(g_Runs.load(), 1);
}

TEST(AudioHostThreads, JoiningAThreadThatNeverStartedReturnsAtOnce) {
  // A record whose start failed has no thread handle: the join must not
  // wait on it or ask it to stop.
  Audio_HostThreadJoin(new CThread());
  // A null handle is ignored, as with the mutex.
  Audio_HostThreadJoin(nullptr);
}

}  // namespace
