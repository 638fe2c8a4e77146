// The texture loader with its reads and decodes on job threads: group loads
// one step per frame, the decoded pixels uploaded on the main thread, late
// callbacks of requests that are gone, and cancelled reads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/JobManager.h"
#include "support/TextureLoaderFixture.h"

namespace {

class TextureLoadThreadsTest : public test::TextureLoaderFixture {
 protected:
  void SetUp() override {
    TextureLoaderFixture::SetUp();
    previous_ = g_pJobManager;
    jobs_.Init();
    jobs_.m_WorkersCreated = 1;  // the destructor stops and frees the workers
    g_pJobManager = &jobs_;
  }
  void TearDown() override {
    manager->Reset();
    jobs_.StopAllWorkers();
    g_pJobManager = previous_;
    TextureLoaderFixture::TearDown();
  }
  // Frames until the condition holds; the job threads finish in their own time.
  template <class Done>
  int RunFramesUntil(Done done) {
    int frames = 0;
    for (; frames < 20000 && !done(); ++frames) {
      manager->Update();
      jobs_.RunJobsOnMainThread(1000);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return frames;
  }

  JobManager jobs_;
  JobManager* previous_ = nullptr;
};

TEST_F(TextureLoadThreadsTest, AnAsynchronousGroupLoadIsFetchedFrameByFrame) {
  const int32_t g = AddGroup("Async", kTextureGroupDynamic, 3);
  for (int i = 0; i < 3; ++i) folders.Put(folders.game / ("Async_" + std::to_string(i) + ".png"), Png(4 + i, 4));
  // The save area's copy wins in asynchronous mode too.
  folders.Put(folders.save / "Async_2.png", Png(16, 8));
  ASSERT_TRUE(manager->LoadGroup(g, true, true));
  EXPECT_EQ(manager->GetGroupStatus(g), 1);
  RunFramesUntil([&] { return manager->groupRequests.count == 0 && manager->textureRequests.count == 0; });
  EXPECT_EQ(manager->GetGroupStatus(g), 3);
  EXPECT_EQ(Texture(Group(g).textures[0]).width, 4);
  EXPECT_EQ(Texture(Group(g).textures[2]).width, 16);
  for (int32_t id : Group(g).textures) {
    ASSERT_NE(Texture(id).gpuObject, nullptr);
    EXPECT_NE(Texture(id).gpuObject->flags & TEX_RESIDENT, 0u);
  }
}

TEST_F(TextureLoadThreadsTest, MissingFilesFailTheGroupAndCancelledReadsEndQuietly) {
  const int32_t missing = AddGroup("Missing", kTextureGroupDynamic, 2);
  folders.Put(folders.game / "Missing_0.png", Png(2, 2));
  ASSERT_TRUE(manager->LoadGroup(missing, false, true));
  RunFramesUntil([&] { return manager->groupRequests.count == 0; });
  EXPECT_EQ(Group(missing).failed, 1);
  EXPECT_EQ(Texture(Group(missing).textures[1]).loadFailure, -1);

  const int32_t stopped = AddGroup("Stopped", kTextureGroupDynamic, 4);
  for (int i = 0; i < 4; ++i) folders.Put(folders.game / ("Stopped_" + std::to_string(i) + ".png"), Png(64, 64));
  ASSERT_TRUE(manager->LoadGroup(stopped, true, true));
  manager->Update();  // the reads start
  manager->CancelGroupRequests(stopped);
  RunFramesUntil([&] { return manager->groupRequests.count == 0 && manager->textureRequests.count == 0; });
  EXPECT_EQ(Group(stopped).failed, 0);
  EXPECT_EQ(manager->GetGroupStatus(stopped), 0);
}

TEST_F(TextureLoadThreadsTest, RequestsDroppedWhileTheirJobsRunAreNotFoundByTheCallbacks) {
  const int32_t g = AddGroup("Dropped", kTextureGroupDynamic, 6);
  for (int i = 0; i < 6; ++i) folders.Put(folders.game / ("Dropped_" + std::to_string(i) + ".png"), Png(128, 128));
  ASSERT_TRUE(manager->LoadGroup(g, true, true));
  manager->Update();
  manager->Update();
  // Gone while reads and decodes may still run: their results are dropped.
  manager->Reset();
  manager->Init();
  EXPECT_EQ(manager->textureRequests.count, 0);
  jobs_.StopAllWorkers();
  EXPECT_EQ(manager->textureRequests.count, 0);
}

}  // namespace
