// The texture loader with its reads and decodes on job threads: group loads
// one step per frame, the decoded pixels uploaded on the main thread, late
// callbacks of requests that are gone, and cancelled reads.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <thread>
#include <vector>

#include "Files/Function/Function_Sprite.h"
#include "Files/Function/Function_SpriteLoad.h"
#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Platform/MemoryManager.h"
#include "Files/Networking/Networking_Http.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Platform/JobManager.h"
#include "support/AsyncEventFixture.h"
#include "support/HttpTestServer.h"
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

// An added group deleted while its reads and decodes run on job threads,
// its texture slots taken at once by a new group: the late results reach
// neither the freed nor the reused slots, and nothing waits on a lock.
TEST_F(TextureLoadThreadsTest, AnAddedGroupDeletedWhileItsTexturesDecodeLeavesReusedSlotsAlone) {
  for (int round = 0; round < 4; ++round) {
    int32_t g = -1;
    TextureGroup* group = TextureGroup_Alloc(&g);
    group->kind = kTextureGroupAdded;
    group->name = MemoryManager::StrDup("Added");
    constexpr int kTextures = 4;
    group->fileNames = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * kTextures, __FILE__, __LINE__, true));
    for (int i = 0; i < kTextures; ++i) {
      const std::string file = "added_" + std::to_string(i) + ".png";
      folders.Put(folders.game / file, Png(256, 256));
      group->fileNames[i] = MemoryManager::StrDup((folders.game / file).string().c_str());
      const int32_t id = GR_Texture_AllocSlot();
      Texture(id).inUse = 1;
      Texture(id).pageNumber = kAddedGroupTexture;
      Texture(id).textureGroup = g;
      group->textures.push_back(id);
    }
    const std::vector<int32_t> slots = group->textures;
    ASSERT_TRUE(manager->LoadGroup(g, true, true));
    for (int k = 0; k <= round; ++k) manager->Update();
    ASSERT_TRUE(TextureGroup_Delete(g));
    for (int32_t id : slots) EXPECT_EQ(Texture(id).inUse, 0);
    // The freed slots are handed out again at once.
    std::vector<int32_t> reused;
    for (int i = 0; i < kTextures; ++i) {
      const int32_t id = GR_Texture_AllocSlot();
      Texture(id).inUse = 1;
      Texture(id).pageNumber = -1;
      reused.push_back(id);
    }
    EXPECT_EQ(reused, slots);
    RunFramesUntil([&] { return manager->groupRequests.count == 0 && manager->textureRequests.count == 0; });
    for (int32_t id : reused) {
      EXPECT_EQ(Texture(id).gpuObject, nullptr) << "round " << round << ": slot " << id;
      EXPECT_EQ(Texture(id).width, 1) << "round " << round;
      Texture(id).inUse = 0;
    }
  }
}

// Deleting an added group deletes its sprites with the loader's lock free:
// another thread can take it meanwhile (with the lock held, the join below
// would never return).
TEST_F(TextureLoadThreadsTest, AnAddedGroupsSpritesAreDeletedWithTheLoaderLockFree) {
  int32_t g = -1;
  TextureGroup* group = TextureGroup_Alloc(&g);
  group->kind = kTextureGroupAdded;
  group->name = MemoryManager::StrDup("Added");
  group->sprites = {3, 4};
  static std::vector<int32_t> deleted;
  deleted.clear();
  g_TextureGroupAssets.deleteSprite = [](int32_t sprite) {
    std::thread other([] { TextureLoadManager::Lock lock; });
    other.join();
    deleted.push_back(sprite);
  };
  EXPECT_TRUE(TextureGroup_Delete(g));
  g_TextureGroupAssets = TextureGroupAssetHooks{};
  EXPECT_EQ(deleted, (std::vector<int32_t>{3, 4}));
}

// Sprite loads: a strip decoded on a job thread and built on the main
// thread, its event, and the two cancels.
class SpriteLoadThreadsTest : public TextureLoadThreadsTest {
 protected:
  void SetUp() override {
    TextureLoadThreadsTest::SetUp();
    asynctest::Recorded() = &events;
    SetAsyncEventDispatcher(&asynctest::RecordEvent);
    saved_ = g_SpriteTable;
    g_SpriteTable = SpriteTableRecord{1, slots_};
    slots_[0] = &sprite;
  }
  void TearDown() override {
    ProcessAsyncRequests();
    SetAsyncEventDispatcher(nullptr);
    asynctest::Recorded() = nullptr;
    manager->Reset();
    sprite.Clear();
    g_SpriteTable = saved_;
    TextureLoadThreadsTest::TearDown();
  }
  AsyncSpriteLoad* Start(int32_t frames, const std::string& bytes) {
    auto* load = AsyncSpriteLoad_Init(new AsyncSpriteLoad(), "strip.png", 0, frames, 0, 0, true);
    AsyncSpriteLoad_Process(manager, load);
    auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size(), __FILE__, __LINE__, false));
    memcpy(data, bytes.data(), bytes.size());
    AsyncSpriteLoad_DeliverData(data, static_cast<int32_t>(bytes.size()), load->requestId);
    return load;
  }
  void Finish() {
    RunFramesUntil([&] { return manager->spriteLoads.count == 0; });
    ProcessAsyncRequests();
  }

  CSprite sprite;
  CSprite* slots_[1] = {};
  SpriteTableRecord saved_;
  std::vector<asynctest::Event> events;
};

TEST_F(SpriteLoadThreadsTest, AStripOfFourFramesBuildsQuarterWidthFramesAndPostsSuccess) {
  Start(4, Png(100, 50));
  Finish();
  EXPECT_EQ(sprite.m_frameCount, 4);
  EXPECT_EQ(sprite.m_width, 25);
  EXPECT_EQ(sprite.m_height, 50);
  EXPECT_NE(AsyncSpriteLoad_FirstTexture(0), -1);
  EXPECT_EQ(sprite.m_entryCount, 4);
  EXPECT_EQ(sprite.m_entries[3]->sourceX, 75);
  EXPECT_EQ(sprite.m_cullRadius, 56);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 60);
  EXPECT_EQ(events[0].Text("filename"), "strip.png");
  EXPECT_EQ(events[0].Number("id"), 0.0);
  EXPECT_EQ(events[0].Number("http_status"), 200.0);
  EXPECT_EQ(events[0].Number("status"), 0.0);
}

TEST_F(SpriteLoadThreadsTest, FailuresAndCancelsPostTheirStatusAndASilentCancelNothing) {
  struct Case {
    int32_t frames;
    std::string bytes;
    int cancel;  // 0 none, 1 silent, 2 with event
    double status;  // -99: no event
  };
  const Case cases[] = {
      {1, "", 0, -4.0},         {1, "not an image", 0, -4.0},     {0, Png(4, 4), 0, -3.0},
      {1, "\x89PN", 0, -4.0},   {1, "GIF8 but no more", 0, -4.0}, {5, Png(4, 4), 0, -4.0},
      {1, Png(4, 4), 1, -99.0}, {1, Png(4, 4), 2, -2.0},
  };
  for (const Case& c : cases) {
    events.clear();
    AsyncSpriteLoad* load = Start(c.frames, c.bytes);
    if (c.cancel == 1) manager->CancelSpriteLoad(0);
    if (c.cancel == 2) manager->CancelSpriteLoadWithEvent(0);
    EXPECT_EQ(manager->FindSpriteLoadBySprite(0), load->requestId);
    Finish();
    EXPECT_EQ(manager->FindSpriteLoadBySprite(0), -1);
    if (c.status == -99.0) {
      EXPECT_TRUE(events.empty()) << c.bytes;
    } else {
      ASSERT_EQ(events.size(), 1u) << c.bytes;
      EXPECT_EQ(events[0].Number("status"), c.status) << c.bytes;
    }
  }
}

TEST_F(SpriteLoadThreadsTest, WebAddressesDownloadThroughTheHttpServicesAndKeepTheirStatus) {
  test::HttpTestServer server;
  test::HttpAnswer image;
  image.body = Png(40, 10);
  server.Answer("/strip.png", image);
  test::HttpAnswer missing;
  missing.status = 404;
  missing.body = "no";
  server.Answer("/gone.png", missing);
  HttpConnectTimeout = 60000;
  for (const char* path : {"/strip.png", "/gone.png"}) {
    events.clear();
    auto* load = AsyncSpriteLoad_Init(new AsyncSpriteLoad(), server.Url(path).c_str(), 0, 2, 0, 0, false);
    AsyncSpriteLoad_Process(manager, load);
    ASSERT_TRUE(AsyncSpriteLoad_StartDownload(server.Url(path).c_str(), load->requestId));
    // Passes until the download has ended; the request threads are waited on, not the clock.
    for (int round = 0; round < 200 && manager->spriteLoads.count > 0; ++round) {
      ProcessAsyncRequests();
      if (manager->FindSpriteLoad(load->requestId) != nullptr && load->state.load() == ASL_WAITING)
        Http_WaitForActivity(100);
      RunFramesUntil([&] { return manager->spriteLoads.count == 0 || load->state.load() == ASL_WAITING; });
    }
    ProcessAsyncRequests();
    // A download still running at a pass posts its progress (62): how many
    // depends on the machine's speed, so only the load's own event counts.
    std::erase_if(events, [](const auto& e) { return e.subtype == 62; });
    ASSERT_EQ(events.size(), 1u) << path;
    EXPECT_EQ(events[0].Text("filename"), server.Url(path));
    if (std::string(path) == "/strip.png") {
      EXPECT_EQ(events[0].Number("http_status"), 200.0);
      EXPECT_EQ(events[0].Number("status"), 0.0);
      EXPECT_EQ(sprite.m_width, 20);
    } else {
      EXPECT_EQ(events[0].Number("http_status"), 404.0);
      EXPECT_EQ(events[0].Number("status"), -4.0);
    }
  }
  Http_Shutdown();
}

TEST_F(SpriteLoadThreadsTest, AnImageOnItsWayPostsHttpProgress) {
  test::HttpTestServer server;
  test::HttpAnswer image;
  image.body = Png(40, 10);
  image.holdAfter = image.body.size() / 2;
  server.Answer("/strip.png", image);
  HttpConnectTimeout = 60000;
  events.clear();
  auto* load = AsyncSpriteLoad_Init(new AsyncSpriteLoad(), server.Url("/strip.png").c_str(), 0, 2, 0, 0, false);
  AsyncSpriteLoad_Process(manager, load);
  ASSERT_TRUE(AsyncSpriteLoad_StartDownload(server.Url("/strip.png").c_str(), load->requestId));
  ASSERT_TRUE(server.WaitUntilHeld());
  // Half the image is on its way: passes report it until it has arrived.
  bool progressed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!progressed && std::chrono::steady_clock::now() < deadline) {
    ProcessAsyncRequests();
    for (const auto& e : events) {
      progressed = progressed || (e.subtype == 62 && e.Number("status") == 1 && e.Number("sizeDownloaded") > 0);
    }
    if (!progressed) std::this_thread::yield();
  }
  EXPECT_TRUE(progressed);
  EXPECT_EQ(events.front().Text("url"), server.Url("/strip.png"));
  server.Release();
  for (int round = 0; round < 200 && manager->spriteLoads.count > 0; ++round) {
    ProcessAsyncRequests();
    if (manager->FindSpriteLoad(load->requestId) != nullptr && load->state.load() == ASL_WAITING)
      Http_WaitForActivity(100);
    RunFramesUntil([&] { return manager->spriteLoads.count == 0 || load->state.load() == ASL_WAITING; });
  }
  ProcessAsyncRequests();
  std::erase_if(events, [](const auto& e) { return e.subtype == 62; });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("status"), 0.0);
  Http_Shutdown();
}

// sprite_add_ext: a new slot at once, the image and its event later; a
// missing file gives no sprite and status -3.
TEST_F(SpriteLoadThreadsTest, SpriteAddExtMakesTheSlotAtOnceAndLoadsFromTheBundleOrTheSaveArea) {
  folders.Put(folders.game / "walk.png", Png(100, 20));
  folders.Put(folders.save / "saved.png", Png(30, 30));
  // The builtin grows the table, so it starts in engine memory.
  auto** table = static_cast<CSprite**>(MemoryManager::Alloc(sizeof(CSprite*), __FILE__, __LINE__, true));
  table[0] = &sprite;
  g_SpriteTable = SpriteTableRecord{1, table};
  const auto add = [&](const char* name, double frames) {
    RValue args[5] = {test::StringValue(name), test::Real(frames), test::Real(0), test::Real(0), test::Bool(true)};
    RValue result = test::Undefined();
    F_SpriteAddExt(&result, nullptr, nullptr, 5, args);
    FreeRValue(&args[0]);
    EXPECT_EQ(result.kind & KIND_MASK, static_cast<uint32_t>(VALUE_REF));
    return RefIndexOf(&result);
  };
  EXPECT_EQ(add("walk.png", 4), 1);
  EXPECT_EQ(add("saved.png", 0), 2);
  EXPECT_EQ(add("nowhere.png", 1), -1);
  EXPECT_EQ(g_SpriteTable.count, 3);
  EXPECT_STREQ(g_SpriteTable.sprites[1]->m_name, "__newsprite1");
  Finish();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Text("filename"), "nowhere.png");
  EXPECT_EQ(events[0].Number("id"), -1.0);
  EXPECT_EQ(events[0].Number("http_status"), 0.0);
  EXPECT_EQ(events[0].Number("status"), -3.0);
  for (const asynctest::Event& e : {events[1], events[2]}) EXPECT_EQ(e.Number("status"), 0.0);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_width, 25);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_frameCount, 4);
  EXPECT_EQ(g_SpriteTable.sprites[2]->m_width, 30);
  EXPECT_EQ(g_SpriteTable.sprites[2]->m_frameCount, 1);
  for (int32_t i = 1; i < g_SpriteTable.count; ++i) delete g_SpriteTable.sprites[i];
  MemoryManager::Free(g_SpriteTable.sprites);
  SpriteAddExt_FreeSlotNames();
  g_SpriteTable = SpriteTableRecord{1, slots_};
}

// sprite_add and sprite_replace of an address: empty slots at once, filled
// when the download's completion runs; only a decoded image is a success.
TEST_F(SpriteLoadThreadsTest, AddressAddsGetEmptySlotsFilledByTheirDownloads) {
  test::HttpTestServer server;
  test::HttpAnswer image;
  image.body = Png(40, 10);
  server.Answer("/strip.png", image);
  test::HttpAnswer text;
  text.body = "no image here";
  server.Answer("/text.png", text);
  test::HttpAnswer missing;
  missing.status = 404;
  missing.body = "no";
  server.Answer("/gone.png", missing);
  HttpConnectTimeout = 60000;
  auto** table = static_cast<CSprite**>(MemoryManager::Alloc(sizeof(CSprite*), __FILE__, __LINE__, true));
  table[0] = &sprite;
  g_SpriteTable = SpriteTableRecord{1, table};
  struct Case {
    const char* path;
    double httpStatus, status;
    int32_t width;  // of the filled slot; 0 left empty
  };
  const Case cases[] = {{"/strip.png", 200, 0, 20}, {"/text.png", 200, -4, 0}, {"/gone.png", 404, -4, 0}};
  // The download's own progress events (kind 62, when the body comes in
  // pieces) are the HTTP layer's; the sprite's event is kind 60.
  const auto dropProgress = [&] { std::erase_if(events, [](const auto& e) { return e.subtype == 62; }); };
  console.Clear();
  for (const Case& c : cases) {
    events.clear();
    const std::string url = server.Url(c.path);
    const int32_t n = Sprite_Add(url.c_str(), 2, false, false, 0, 0);
    ASSERT_EQ(n, g_SpriteTable.count - 1) << c.path;
    EXPECT_STREQ(g_SpriteTable.sprites[n]->m_name, ("__newsprite" + std::to_string(n)).c_str());
    EXPECT_EQ(g_SpriteTable.sprites[n]->m_frameCount, 0) << "empty until the download completes";
    for (int round = 0; round < 400 && events.empty(); ++round) {
      Http_WaitForActivity(50);
      ProcessAsyncRequests();
      dropProgress();
    }
    ASSERT_EQ(events.size(), 1u) << c.path;
    EXPECT_EQ(events[0].subtype, 60);
    EXPECT_EQ(events[0].Text("filename"), url);
    EXPECT_EQ(events[0].Number("id"), n);
    EXPECT_EQ(events[0].Number("http_status"), c.httpStatus) << c.path;
    EXPECT_EQ(events[0].Number("status"), c.status) << c.path;
    EXPECT_EQ(g_SpriteTable.sprites[n]->m_width, c.width) << c.path;
    EXPECT_EQ(g_SpriteTable.sprites[n]->m_index, n);
  }
  EXPECT_TRUE(console.Contains("Failed to decode data in Sprite_Add " + server.Url("/text.png") + "\n"));

  // A replace of an address answers false at once; the image follows.
  events.clear();
  EXPECT_FALSE(Sprite_Replace(2, server.Url("/strip.png").c_str(), 1, false, false, 0, 0));
  EXPECT_EQ(g_SpriteTable.sprites[2]->m_frameCount, 0);
  for (int round = 0; round < 400 && events.empty(); ++round) {
    Http_WaitForActivity(50);
    ProcessAsyncRequests();
    dropProgress();
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(g_SpriteTable.sprites[2]->m_width, 40);
  Http_Shutdown();
  for (int32_t i = 1; i < g_SpriteTable.count; ++i) delete g_SpriteTable.sprites[i];
  MemoryManager::Free(g_SpriteTable.sprites);
  SpriteAddExt_FreeSlotNames();
  g_SpriteTable = SpriteTableRecord{1, slots_};
}

// A load dropped (the game ending) while its decode job still waits keeps
// its file bytes alive for that job, which frees them when it reports.
TEST_F(SpriteLoadThreadsTest, ALoadDroppedBeforeItsDecodeRanLeavesItsBytesToTheJob) {
  // No workers: the decode waits in the main thread's slot until run below.
  const int32_t workers = jobs_.m_WorkerCount;
  jobs_.m_WorkerCount = 0;
  AsyncSpriteLoad* load = Start(1, Png(8, 8));
  EXPECT_EQ(load->state.load(), ASL_WAITING);
  EXPECT_EQ(load->decoding.load(), 1);
  manager->Reset();
  jobs_.RunJobsOnMainThread(1000000);
  jobs_.m_WorkerCount = workers;
  ProcessAsyncRequests();
  EXPECT_TRUE(events.empty());
}

// sprite_add_ext of an address: the slot at once, the load in the pending
// list, its image and event when the download has been decoded.
TEST_F(SpriteLoadThreadsTest, SpriteAddExtOfAnAddressDownloadsIntoTheSlot) {
  test::HttpTestServer server;
  test::HttpAnswer image;
  image.body = Png(60, 10);
  server.Answer("/walk.png", image);
  HttpConnectTimeout = 60000;
  HttpErrorReporting = 0;
  auto** table = static_cast<CSprite**>(MemoryManager::Alloc(sizeof(CSprite*), __FILE__, __LINE__, true));
  table[0] = &sprite;
  g_SpriteTable = SpriteTableRecord{1, table};
  const std::string url = server.Url("/walk.png");
  const int32_t n = Sprite_AddExt(url.c_str(), 3, 0, 0, false);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(HttpErrorReporting, 1);
  EXPECT_NE(manager->FindSpriteLoadBySprite(n), -1);
  // Passes until the load has ended; the request threads are waited on, not the clock.
  for (int round = 0; round < 400 && manager->spriteLoads.count > 0; ++round) {
    Http_WaitForActivity(50);
    ProcessAsyncRequests();
    manager->Update();
    jobs_.RunJobsOnMainThread(1000);
  }
  Finish();
  std::erase_if(events, [](const auto& e) { return e.subtype == 62; });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Text("filename"), url);
  EXPECT_EQ(events[0].Number("id"), 1.0);
  EXPECT_EQ(events[0].Number("status"), 0.0);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_width, 20);
  EXPECT_EQ(g_SpriteTable.sprites[1]->m_frameCount, 3);
  Http_Shutdown();
  for (int32_t i = 1; i < g_SpriteTable.count; ++i) delete g_SpriteTable.sprites[i];
  MemoryManager::Free(g_SpriteTable.sprites);
  SpriteAddExt_FreeSlotNames();
  g_SpriteTable = SpriteTableRecord{1, slots_};
}

// sprite_delete of a slot whose image is still loading: the load ends
// without filling the slot, and its event tells the game it was cancelled.
TEST_F(SpriteLoadThreadsTest, DeletingASpriteCancelsItsPendingLoad) {
  folders.Put(folders.game / "walk.png", Png(100, 20));
  auto** table = static_cast<CSprite**>(MemoryManager::Alloc(sizeof(CSprite*), __FILE__, __LINE__, true));
  table[0] = &sprite;
  g_SpriteTable = SpriteTableRecord{1, table};
  RValue args[5] = {test::StringValue("walk.png"), test::Real(4), test::Real(0), test::Real(0), test::Bool(true)};
  RValue result = test::Undefined();
  F_SpriteAddExt(&result, nullptr, nullptr, 5, args);
  FreeRValue(&args[0]);
  ASSERT_EQ(RefIndexOf(&result), 1);
  RValue index = test::Real(1), deleted = test::Undefined();
  F_SpriteDelete(&deleted, nullptr, nullptr, 1, &index);
  EXPECT_EQ(deleted.val, 1.0);
  EXPECT_EQ(Sprite_FindByName("__newsprite1"), -1);
  Finish();
  EXPECT_EQ(g_SpriteTable.sprites[1], nullptr);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("id"), 1.0);
  EXPECT_EQ(events[0].Number("status"), -2.0);
  MemoryManager::Free(g_SpriteTable.sprites);
  SpriteAddExt_FreeSlotNames();
  g_SpriteTable = SpriteTableRecord{1, slots_};
}

}  // namespace
