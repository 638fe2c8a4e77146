// The asynchronous decoders on the job threads: one callback per accepted
// job with the decoded block or null and -1, -1, nothing for a refused one,
// the global scale applied by the PNG job, and every job record freed once
// (ASan would see a leak or a second free).
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "Files/Image/Image_Decode.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "support/ConsoleCapture.h"
#include "support/ImageFiles.h"

namespace {

struct Result {
  int32_t w, h;
  std::vector<uint32_t> px;
  uint64_t user;
};

std::mutex g_Lock;
std::vector<Result> g_Results;

void Collect(uint8_t* pixels, int32_t w, int32_t h, uint64_t user) {
  Result r{w, h, {}, user};
  if (pixels != nullptr) {
    r.px.assign(reinterpret_cast<uint32_t*>(pixels),
                reinterpret_cast<uint32_t*>(pixels) + static_cast<size_t>(w) * static_cast<size_t>(h));
    MemoryManager::Free(pixels);
  }
  std::lock_guard<std::mutex> lock(g_Lock);
  g_Results.push_back(r);
}

using Submitter = bool (*)(const void*, uint32_t, ImageDecodedCallback, uint64_t, uint32_t);

class DecodeAsyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = g_pJobManager;
    jobs_.Init();
    jobs_.m_WorkersCreated = 1;  // the destructor stops and frees the workers
    g_pJobManager = &jobs_;
    g_Results.clear();
  }
  void TearDown() override {
    g_pJobManager = previous_;
    Image_SetTextureGlobalScale(1);
  }
  // Every queued job has run once the workers stop: they drain their queues.
  void Drain() {
    jobs_.StopAllWorkers();
    jobs_.RunJobsOnMainThread(1000000);
  }
  JobManager jobs_;
  JobManager* previous_ = nullptr;
};

TEST_F(DecodeAsyncTest, EachFormatCallsBackOnceWithItsPixelsOrNull) {
  const std::vector<uint32_t> px = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  const auto png = test::PngFile(px, 2, 2), gif = test::GifFile(px, 2, 2), qoif = test::QoifFile(px, 2, 2);
  const auto jpeg = test::JpegFile(std::vector<uint32_t>(64, 0xFF808080), 8, 8);
  const std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  const struct {
    Submitter submit;
    const std::vector<uint8_t>* file;
    int32_t w;
  } cases[] = {{PNG_DecodeAsync, &png, 2},    {GIF_DecodeAsync, &gif, 2},   {QOIF_DecodeAsync, &qoif, 2},
               {JPEG_DecodeAsync, &jpeg, 8},  {PNG_DecodeAsync, &junk, -1}, {GIF_DecodeAsync, &junk, -1},
               {QOIF_DecodeAsync, &junk, -1}, {JPEG_DecodeAsync, &junk, -1}};
  test::ConsoleCapture console;
  for (size_t i = 0; i < std::size(cases); ++i)
    ASSERT_TRUE(cases[i].submit(cases[i].file->data(), static_cast<uint32_t>(cases[i].file->size()), Collect, i + 100,
                                static_cast<uint32_t>(-1)));
  Drain();
  ASSERT_EQ(g_Results.size(), std::size(cases));
  for (const Result& r : g_Results) {
    const auto& c = cases[r.user - 100];
    EXPECT_EQ(r.w, c.w) << r.user;
    EXPECT_EQ(r.h, c.w) << r.user;
    if (c.w == 2) EXPECT_EQ(r.px, px) << r.user;
    if (c.w < 0) EXPECT_TRUE(r.px.empty());
  }
  EXPECT_EQ(console.All(), "") << "asynchronous decodes report nothing";
}

TEST_F(DecodeAsyncTest, RefusedJobsNeverCallBack) {
  const auto png = test::PngFile({0xFF0000FF}, 1, 1);
  for (Submitter submit : {PNG_DecodeAsync, GIF_DecodeAsync, QOIF_DecodeAsync, JPEG_DecodeAsync}) {
    EXPECT_FALSE(submit(nullptr, 10, Collect, 1, 0));
    EXPECT_FALSE(submit(png.data(), 0, Collect, 2, 0));
    EXPECT_FALSE(submit(png.data(), static_cast<uint32_t>(png.size()), nullptr, 3, 0));
  }
  g_pJobManager = nullptr;
  EXPECT_FALSE(PNG_DecodeAsync(png.data(), static_cast<uint32_t>(png.size()), Collect, 4, 0));
  g_pJobManager = &jobs_;
  Drain();
  EXPECT_TRUE(g_Results.empty());
}

TEST_F(DecodeAsyncTest, ThePngJobHalvesByTheGlobalScaleWithItsOwnReader) {
  Image_SetTextureGlobalScale(4);
  const auto png = test::PngFile(std::vector<uint32_t>(100 * 60, 0xFF336699), 100, 60);
  // The main thread's cached reader is held meanwhile: the job must not touch it.
  int32_t w = 0, h = 0;
  const auto other = test::PngFile({0xFF0000FF}, 1, 1);
  ASSERT_NE(PNG_Decode(other.data(), static_cast<uint32_t>(other.size()), &w, &h, false), nullptr);
  ASSERT_TRUE(PNG_DecodeAsync(png.data(), static_cast<uint32_t>(png.size()), Collect, 7, 0xFFFFFFFFu));
  Drain();
  PNG_FreeCachedReader();
  ASSERT_EQ(g_Results.size(), 1u);
  EXPECT_EQ(g_Results[0].w, 25);
  EXPECT_EQ(g_Results[0].h, 15);
  EXPECT_EQ(g_Results[0].px.size(), 25u * 15u);
  EXPECT_EQ(g_Results[0].px[0], 0xFF336699u);
}

// A decode on a thread other than the main one may not raise a runtime
// error: the library's fatal error becomes a line on the error console.
TEST(JpegOffTheMainThreadTest, AFatalErrorIsALineOnTheErrorConsole) {
  const auto f = test::JpegWithAnUndefinedTable();
  test::ConsoleCapture console;
  uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
  testing::internal::CaptureStderr();
  std::thread worker([&] {
    int32_t w = 0, h = 0;
    pixels = ReadJPEG(f.data(), static_cast<uint32_t>(f.size()), &w, &h);
  });
  worker.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(pixels, nullptr);
  EXPECT_NE(console.All().find("ERROR (worker thread) :: Quantization table 0x03 was not defined\n"), std::string::npos)
      << console.All();
}

}  // namespace
