// Skeleton sprites loaded in the background (sprite_add_ext of a ".json"):
// the two texts and the page images read on job threads, the parse on a
// job, the pages decoded on jobs when asked, the sprite built on the main
// thread, and what the callbacks of a load that went do with what they
// were handed.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Files.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_SpriteLoad.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Function/Function_SpriteLoad.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Runtime.h"
#include "Platform/JobManager.h"
#include "Platform/MemoryManager.h"
#include "skel/Atlas.h"
#include "skel/SkeletonData.h"
#include "support/AsyncEventFixture.h"
#include "support/ConsoleCapture.h"
#include "support/TextureLoaderFixture.h"

namespace {

// One region of 16 x 24 on the root: the sprite measures 16 x 24.
constexpr const char* kJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],)"
    R"("slots":[{"name":"body","bone":"root","attachment":"body"}],)"
    R"("skins":[{"name":"default","attachments":{"body":{"body":{"width":16,"height":24}}}}]})";
// Two pages declared 8 x 4 and 4 x 4; their images are larger.
constexpr const char* kAtlas =
    "hero.png\nsize: 8, 4\nbody\nbounds: 2, 1, 4, 2\n\nhero2.png\nsize: 4, 4\nlegs\nbounds: 0, 0, 2, 2\n";

uint8_t* Block(const std::string& bytes) {
  auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
  memcpy(p, bytes.data(), bytes.size());
  return p;
}

class SkeletonFileLoad : public test::TextureLoaderFixture {
 protected:
  void SetUp() override {
    TextureLoaderFixture::SetUp();
    previous_ = g_pJobManager;
    jobs_.Init();
    jobs_.m_WorkersCreated = 1;
    g_pJobManager = &jobs_;
    asynctest::Recorded() = &events;
    SetAsyncEventDispatcher(&asynctest::RecordEvent);
    saved_ = g_SpriteTable;
    g_SpriteTable = SpriteTableRecord{1, slots_};
    slots_[0] = &sprite;
    sprite.m_index = 0;
  }
  void TearDown() override {
    ProcessAsyncRequests();
    SetAsyncEventDispatcher(nullptr);
    asynctest::Recorded() = nullptr;
    manager->Reset();
    jobs_.StopAllWorkers();
    g_pJobManager = previous_;
    sprite.Clear();
    g_SpriteTable = saved_;
    SkeletonAnimation_Reset();
    TextureLoaderFixture::TearDown();
  }
  void PutFiles(const std::filesystem::path& folder, const std::string& json = kJson,
                const std::string& atlas = kAtlas) {
    folders.Put(folder / "hero.atlas", atlas);
    folders.Put(folder / "hero.json", json);
    folders.Put(folder / "hero.png", Png(16, 8));
    folders.Put(folder / "hero2.png", Png(8, 8, 0xFF00FF00u));
  }
  // The load as sprite_add_ext starts it.
  int32_t Start(const char* name, bool prefetch) {
    const int32_t id = sprite.LoadFromFileAsync(name, 1, 0, 0, prefetch, true, name);
    EXPECT_GE(id, 0);
    return id;
  }
  int32_t StateOf(int32_t id) {
    TextureLoadManager::Lock lock;
    AsyncSpriteLoad* l = manager->FindSpriteLoad(id);
    return l != nullptr ? l->state.load(std::memory_order_acquire) : -1;
  }
  // Frames until the condition holds; the job threads finish in their own time.
  template <class Done>
  void RunUntil(Done done, bool update = true) {
    for (int frames = 0; frames < 20000 && !done(); ++frames) {
      if (update) manager->Update();
      jobs_.RunJobsOnMainThread(1000);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void Finish() {
    RunUntil([&] { return manager->spriteLoads.count == 0; });
    ProcessAsyncRequests();
  }
  // The sprite's atlas pages as (declared width, height, texture id).
  std::vector<std::array<int32_t, 3>> Pages() const {
    std::vector<std::array<int32_t, 3>> out;
    if (sprite.m_skeleton == nullptr || sprite.m_skeleton->atlas == nullptr) return out;
    for (const spAtlasPage* p = sprite.m_skeleton->atlas->pages; p != nullptr; p = p->next)
      out.push_back({p->width, p->height, SkeletonPage_TextureId(p)});
    return out;
  }

  JobManager jobs_;
  JobManager* previous_ = nullptr;
  CSprite sprite;
  CSprite* slots_[1] = {};
  SpriteTableRecord saved_;
  std::vector<asynctest::Event> events;
};

TEST_F(SkeletonFileLoad, TheSpriteIsBuiltWithThePagesAtTheirDeclaredSizes) {
  // With and without decoding on jobs; the texts from the save area or the game's files.
  for (const bool prefetch : {false, true}) {
    for (const bool saved : {false, true}) {
      SCOPED_TRACE(std::string(prefetch ? "decoded on jobs" : "decoded when drawn") + (saved ? ", saved" : ""));
      events.clear();
      sprite.Clear();
      PutFiles(saved ? folders.save / "art" : folders.game / "art");
      Start("art/hero.json", prefetch);
      Finish();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].subtype, 60);
      EXPECT_EQ(events[0].Number("status"), 0.0);
      EXPECT_EQ(events[0].Text("filename"), "art/hero.json");
      ASSERT_EQ(sprite.m_type, kSpriteSkeleton);
      ASSERT_TRUE(SkeletonSprite_IsComplete(sprite.m_skeleton));
      EXPECT_EQ(sprite.m_frameCount, INT32_MAX);
      EXPECT_EQ(sprite.m_width, 16);
      EXPECT_EQ(sprite.m_height, 24);
      EXPECT_EQ(sprite.m_collisionKind, 0);
      EXPECT_EQ(sprite.m_bboxMode, 1);
      EXPECT_EQ(sprite.m_bbox[0], -8.0f);
      EXPECT_EQ(sprite.m_bbox[2], 8.0f);
      const auto pages = Pages();
      ASSERT_EQ(pages.size(), 2u);
      EXPECT_EQ(pages[0][0], 8);
      EXPECT_EQ(pages[0][1], 4);
      EXPECT_EQ(pages[1][0], 4);
      EXPECT_EQ(pages[1][1], 4);
      for (const auto& p : pages) {
        ASSERT_GE(p[2], 0);
        const DeviceTexture* device = g_Textures.entries[static_cast<size_t>(p[2])].gpuObject;
        ASSERT_NE(device, nullptr);
        // Decoded pixels go to the device at once; otherwise the first draw uploads.
        EXPECT_EQ((device->flags & TEX_RESIDENT) != 0, prefetch);
      }
      EXPECT_EQ(sprite.m_skeleton->atlas->rendererObject, nullptr) << "the atlas stands on its own";
      std::filesystem::remove_all(saved ? folders.save / "art" : folders.game / "art");
    }
  }
}

// Through sprite_add_ext's own lookup, which hands on the path it found.
TEST_F(SkeletonFileLoad, SpriteAddExtFindsTheFilesInTheSaveAreaAndTheGamesFiles) {
  PutFiles(folders.save / "saved");
  PutFiles(folders.game / "bundled");
  // Adding grows the table, so it starts in engine memory.
  auto** table = static_cast<CSprite**>(MemoryManager::Alloc(sizeof(CSprite*), __FILE__, __LINE__, true));
  table[0] = &sprite;
  g_SpriteTable = SpriteTableRecord{1, table};
  EXPECT_EQ(Sprite_AddExt("saved/hero.json", 0, 0, 0, true), 1);
  EXPECT_EQ(Sprite_AddExt("bundled/hero.json", 0, 0, 0, false), 2);
  Finish();
  ASSERT_EQ(events.size(), 2u);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(events[static_cast<size_t>(i - 1)].Number("status"), 0.0);
    const CSprite* s = g_SpriteTable.sprites[i];
    EXPECT_EQ(s->m_type, kSpriteSkeleton) << i;
    EXPECT_EQ(s->m_width, 16) << i;
    EXPECT_EQ(SkeletonSprite_GetAtlasPageCount(s->m_skeleton), 2) << i;
    EXPECT_GE(SkeletonSprite_GetAtlasPageTexture(s->m_skeleton, 2), 0) << i;
  }
  for (int32_t i = 1; i < g_SpriteTable.count; ++i) delete g_SpriteTable.sprites[i];
  MemoryManager::Free(g_SpriteTable.sprites);
  SpriteAddExt_FreeSlotNames();
  g_SpriteTable = SpriteTableRecord{1, slots_};
}

TEST_F(SkeletonFileLoad, AMissingOrBrokenTextEndsTheLoadWithItsStatus) {
  struct Case {
    const char* name;
    bool atlas, json;
    const char* jsonText;
    double status;
    bool error;  // "Error: " on the console
    const char* atlasText = kAtlas;
  };
  const Case cases[] = {
      {"no atlas", false, true, kJson, -4.0, false},
      {"no json", true, false, kJson, -4.0, false},
      {"broken json", true, true, R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"nobody"}]})", -4.0, true},
      // A page queued before the atlas fails, and data that needs no region:
      // the failed atlas ends the load, its queued page gone with it.
      {"broken atlas", true, true, R"({"bones":[{"name":"root"}]})", -4.0, true,
       "hero.png\nsize: 8, 4\nbody\nbounds: 2, 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    console.Clear();
    std::filesystem::remove_all(folders.game / "art");
    PutFiles(folders.game / "art", c.jsonText, c.atlasText);
    if (!c.atlas) std::filesystem::remove(folders.game / "art" / "hero.atlas");
    if (!c.json) std::filesystem::remove(folders.game / "art" / "hero.json");
    const int32_t id = Start("art/hero.json", false);
    // The parse alone, before the frame's step sees it.
    RunUntil([&] { return StateOf(id) != ASL_WAITING; }, false);
    EXPECT_EQ(StateOf(id), ASL_READ_FAILED);
    Finish();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Number("status"), c.status);
    EXPECT_EQ(console.Text().find("Error: ") != std::string::npos, c.error) << console.Text();
    EXPECT_NE(sprite.m_type, kSpriteSkeleton);
  }
}

TEST_F(SkeletonFileLoad, ALoadWithNoRecordToFillHasNothingToLoad) {
  PutFiles(folders.game);
  auto* load = AsyncSpriteLoad_Init(new AsyncSpriteLoad(), "hero.json", 0, 1, 0, 0, false);
  AsyncSpriteLoad_Process(manager, load);
  ASSERT_TRUE(SkeletonSprite_StartFileLoad("hero", "", load->requestId));
  Finish();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Number("status"), -3.0);
  EXPECT_FALSE(SkeletonSprite_StartFileLoad("hero", "", 123456)) << "no load has that id";
}

TEST_F(SkeletonFileLoad, APageImageThatCannotBeReadOrDecodedLeavesThatPageWithoutATexture) {
  for (const bool prefetch : {false, true}) {
    // A broken PNG is known to be broken only once decoded.
    for (const char* second : {"", "not an image", prefetch ? "\x89PNG but broken" : ""}) {
      SCOPED_TRACE(std::string(prefetch ? "decoded on jobs: " : "") + (*second != 0 ? second : "missing"));
      events.clear();
      sprite.Clear();
      PutFiles(folders.game);
      std::filesystem::remove(folders.game / "hero2.png");
      if (*second != 0) folders.Put(folders.game / "hero2.png", second);
      Start("hero.json", prefetch);
      Finish();
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].Number("status"), 0.0);
      const auto pages = Pages();
      ASSERT_EQ(pages.size(), 2u);
      EXPECT_GE(pages[0][2], 0);
      EXPECT_EQ(pages[1][2], -1);
    }
  }
}

// Cancelled while its jobs run: the load goes at its next step and frees
// what its callbacks stored (LeakSanitizer checks); the sprite is left alone.
TEST_F(SkeletonFileLoad, ACancelledLoadStopsAndFreesWhatItsCallbacksWereHanded) {
  PutFiles(folders.game);
  // Steps before the cancel: never enough to reach the build.
  const struct {
    bool prefetch;
    int steps;
  } points[] = {{false, 0}, {false, 1}, {true, 0}, {true, 1}, {true, 2}};
  for (const bool withEvent : {false, true}) {
    for (const auto& at : points) {
      events.clear();
      Start("hero.json", at.prefetch);
      for (int k = 0; k < at.steps; ++k) {
        RunUntil([&] { return StateOf(manager->FindSpriteLoadBySprite(0)) != ASL_WAITING; }, false);
        manager->Update();
      }
      if (withEvent) {
        manager->CancelSpriteLoadWithEvent(0);
      } else {
        manager->CancelSpriteLoad(0);
      }
      Finish();
      if (withEvent) {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].Number("status"), -2.0);
      } else {
        EXPECT_TRUE(events.empty());
      }
      EXPECT_EQ(sprite.m_type, kSpriteBitmap);
      EXPECT_EQ(sprite.m_skeleton, nullptr);
    }
  }
}

TEST_F(SkeletonFileLoad, ALoadDroppedWhileItsReadsRunIsNotFoundByThem) {
  PutFiles(folders.game);
  for (int round = 0; round < 4; ++round) {
    Start("hero.json", round % 2 == 1);
    // Dropped at different points: at once, or after a few steps.
    for (int k = 0; k < round; ++k) {
      manager->Update();
      jobs_.RunJobsOnMainThread(1000);
    }
    manager->Reset();
    EXPECT_EQ(manager->spriteLoads.count, 0);
  }
  // The jobs still queued find nothing and stop.
  for (int k = 0; k < 50; ++k) {
    jobs_.RunJobsOnMainThread(1000);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ProcessAsyncRequests();
  EXPECT_TRUE(events.empty());
}

TEST_F(SkeletonFileLoad, CallbacksOfAnUnknownLoadFreeWhatTheyWereHanded) {
  const int32_t gone = 987654;
  SkeletonSprite_OnAtlasFileRead(Block("atlas"), 5, gone);
  SkeletonSprite_OnJsonFileRead(Block("{}"), 2, gone);
  auto* context =
      static_cast<SkeletonPageContext*>(MemoryManager::Alloc(sizeof(SkeletonPageContext), __FILE__, __LINE__, false));
  *context = SkeletonPageContext{gone, 0};
  SkeletonSprite_OnPageImageRead(Block("png"), 3, context);
  context =
      static_cast<SkeletonPageContext*>(MemoryManager::Alloc(sizeof(SkeletonPageContext), __FILE__, __LINE__, false));
  *context = SkeletonPageContext{gone, 0};
  SkeletonSprite_OnPageDecoded(Block("pixels"), 1, 1, context);
  SkeletonSprite_ParseFilesJob(gone);
  SkeletonSprite_PageImagesJob(gone);
  SkeletonSprite_PagesDecoded(gone);
  EXPECT_FALSE(SkeletonSprite_FinishPages(gone));
  EXPECT_EQ(manager->spriteLoads.count, 0);
}

}  // namespace
