// The texture table: slot reuse and growth, the ways of making a texture,
// loading on demand with placeholders, and the UV extents.
#include "Files/Graphics/Graphics_Texture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "support/GraphicsFixture.h"
#include "support/ReportCapture.h"

namespace {

// A loader that records its requests and loads a texture when told to.
struct FakeLoader {
  // Holds the id of each load asked for, in order. Requests and pending grow together, but nothing
  // in the fake takes an id off pending again, so a texture counts as being loaded until a test
  // clears the list itself.
  std::vector<int32_t> requests;
  std::vector<int32_t> pending;
  // An id of -1 means there is no default sprite, which leaves the fallback page as the next
  // placeholder to try.
  int32_t defaultSprite = -1;
  bool completes = false;
  bool dynamicGroup = false;  // every texture's group is dynamic
  bool groupLoaded = false;
};
// The loader hooks are lambdas without captures, so they reach the running test's loader through
// this pointer.
FakeLoader* g_Loader = nullptr;

// Opens the graphics layer for each test and puts the fake behind the loader hooks, so that a draw
// of an unloaded page can be observed as a recorded request while no file is read.
class TextureTableTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    g_Loader = &loader;
    g_TextureLoader.implicitMode = true;
    g_TextureLoader.asynchronous = true;
    g_TextureLoader.defaultSpriteTexture = [] { return g_Loader->defaultSprite; };
    // Only the id is compared. The flag is ignored, so a pending request matches whichever way it
    // was made.
    g_TextureLoader.requestPending = [](int32_t id, bool) {
      for (int32_t p : g_Loader->pending) {
        if (p == id) return true;
      }
      return false;
    };
    // Putting the id on pending as well is what makes the next draw of the same texture find its
    // request and ask for nothing more.
    g_TextureLoader.requestLoad = [](int32_t id, bool, bool) {
      g_Loader->requests.push_back(id);
      g_Loader->pending.push_back(id);
    };
  }
  // The loader is a member and dies with the fixture, so the pointer is dropped here instead of
  // being left dangling for the next test.
  void TearDown() override {
    g_Loader = nullptr;
    GraphicsFixture::TearDown();
  }
  // A package page whose pixels are not loaded.
  int32_t UnloadedPage() {
    // The page is made as an ordinary texture first so that its size and slot are filled in, then
    // only the GPU object is taken away. The pointer has to be cleared by hand after the free,
    // since a null gpuObject is what marks the page as not loaded. The slot stays in use because
    // GR_Texture_Free is not called.
    const int32_t id = GR_Texture_Create(4, 4, false, kTextureFormatRGBA8);
    CTexture* t = (&g_Textures.entries[id]);
    Graphics::FreeTexture(t->gpuObject);
    t->gpuObject = nullptr;
    t->pageNumber = 0;
    return id;
  }
  FakeLoader loader;
};

TEST_F(TextureTableTest, SlotsGrowOneAtATimeAndTheLowestFreeIsReused) {
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(GR_Texture_Create(2, 2, false, kTextureFormatRGBA8), i);
  EXPECT_EQ(g_Textures.count(), 4);
  // Slot 2 is freed before slot 1, yet 1 is handed out first: the lowest index decides, not the
  // order of freeing.
  GR_Texture_Free(2);
  GR_Texture_Free(1);
  EXPECT_EQ(GR_Texture_Create(2, 2, false, kTextureFormatRGBA8), 1);
  EXPECT_EQ(GR_Texture_Create(2, 2, false, kTextureFormatRGBA8), 2);
  // A freed package page keeps its slot.
  g_Textures.entries[0].pageNumber = 5;
  // With a page number set the slot stays in use, so slots 0 to 3 are all taken and the next
  // texture has to grow the table to index 4.
  GR_Texture_Free(0);
  EXPECT_EQ(g_Textures.entries[0].inUse, 1);
  EXPECT_EQ(GR_Texture_Create(2, 2, false, kTextureFormatRGBA8), 4);
}

TEST_F(TextureTableTest, DataOfTheWrongSizeIsAFileImage) {
  std::vector<uint32_t> px(4, 0xFFFFFFFF);
  // 2 by 2 pixels of 4 bytes are 16 bytes. The size passed matches, so the data is taken as raw
  // pixels.
  const int32_t raw = GR_Texture_CreateFromData(2, 2, px.data(), 16, kTextureFormatRGBA8, 0);
  EXPECT_EQ(g_Textures.entries[raw].gpuObject->pixels.size(), 16u);
  // The array really holds 16 bytes, so copying the full 2 by 2 size stays inside it although 8 is
  // passed.
  const int32_t copied = GR_Texture_CreateFromData(2, 2, px.data(), 8, kTextureFormatRGBA8, TEXCREATE_RAW_COPY);
  EXPECT_EQ(g_Textures.entries[copied].gpuObject->source, nullptr) << "raw copy does not compare the size";
  // 12 is not 16, so the bytes are handled as an encoded image. Decoding fails, but the record is
  // still made and keeps the width the caller gave.
  const int32_t image = GR_Texture_CreateFromData(2, 2, px.data(), 12, kTextureFormatRGBA8, 0);
  EXPECT_EQ(g_Textures.entries[image].gpuObject, nullptr) << "no decoder knows these bytes";
  EXPECT_EQ(g_Textures.entries[image].width, 2);
  g_Display.maxTextureSize = 8;
  // The width of 20 is over the limit of 8. The record keeps 20 as its logical width while the
  // device width becomes 8, and the reciprocal follows the device width: 1/8 = 0.125, not 1/20.
  const int32_t big = GR_Texture_Create(20, 10, false, kTextureFormatRGBA8);
  EXPECT_EQ(g_Textures.entries[big].width, 20);
  EXPECT_EQ(g_Textures.entries[big].textureWidth, 8);
  EXPECT_FLOAT_EQ(g_Textures.entries[big].reciprocalWidth, 0.125f);
}

TEST_F(TextureTableTest, UnloadedTexturesBorrowThePlaceholderAndAskOnce) {
  const int32_t page = UnloadedPage();
  // No default sprite and no fallback page: nothing to draw.
  EXPECT_EQ(GR_Texture_GetForDraw(page, false, false, false, false), nullptr);
  // The draw got nothing back, but it still asked for the load.
  EXPECT_EQ(loader.requests, std::vector<int32_t>{page});
  EXPECT_EQ(GR_Texture_GetForDraw(page, false, false, false, false), nullptr);
  EXPECT_EQ(loader.requests.size(), 1u) << "one pending request per texture";

  TexturePageEntry fallback = {};
  fallback.texturePage = static_cast<int16_t>(GR_Texture_Create(2, 2, false, kTextureFormatRGBA8));
  g_FallbackTexturePage = &fallback;
  CTexture* t = GR_Texture_GetForDraw(page, false, false, false, false);
  ASSERT_NE(t, nullptr);
  // The page now shares the placeholder's GPU object, and the borrowed mark records that it does
  // not own it.
  EXPECT_EQ(t->borrowed, 1);
  EXPECT_EQ(t->gpuObject, g_Textures.entries[fallback.texturePage].gpuObject);

  loader.defaultSprite = GR_Texture_Create(2, 2, false, kTextureFormatRGBA8);
  // The page already borrows from the fallback, so this shows that the placeholder is chosen again
  // on a later draw and not kept from the first.
  t = GR_Texture_GetForDraw(page, false, false, false, false);
  EXPECT_EQ(t->gpuObject, g_Textures.entries[loader.defaultSprite].gpuObject) << "the default sprite comes first";
  EXPECT_EQ(GR_Texture_GetDeviceTexture(page), nullptr) << "a borrowed texture is not its own";
  // The fallback entry is a local variable, so the global must let go of it before the test
  // returns.
  g_FallbackTexturePage = nullptr;
}

// The page lookup every sprite draw makes gives what the full lookup gives
// and asks the loader for the same loads, in each state a page can be in.
TEST_F(TextureTableTest, PageLookupForDrawingAgreesWithTheFullLookup) {
  // Returning false means the texture is in no dynamic group, and loaded is then left unwritten.
  // Only a true answer fills it in.
  g_TextureLoader.dynamicGroup = [](int32_t, bool* loaded) {
    if (!g_Loader->dynamicGroup) return false;
    *loaded = g_Loader->groupLoaded;
    return true;
  };
  TexturePageEntry fallback = {};
  struct Case {
    const char* name;
    // These flags are filled by position in the table below. Resident chooses between a texture
    // with its GPU object and an UnloadedPage; borrowed and freed then change the texture after it
    // is made.
    bool implicit, internal, dynamic, groupLoaded, resident, borrowed, freed, withFallback;
    int32_t idShift;  // added to the made id: past the table's end
  };
  const Case cases[] = {
      {"resident, loose", true, false, false, false, true, false, false, false, 0},
      {"resident, no implicit loads", false, false, false, false, true, false, false, false, 0},
      {"resident, internal group", false, true, false, false, true, false, false, false, 0},
      {"resident, dynamic group loaded", true, false, true, true, true, false, false, false, 0},
      {"resident, dynamic group not loaded", true, false, true, false, true, false, false, false, 0},
      {"not loaded", true, false, false, false, false, false, false, false, 0},
      {"not loaded, placeholder", true, false, false, false, false, false, false, true, 0},
      {"not loaded, no implicit loads", false, false, false, false, false, false, false, true, 0},
      {"borrowed", true, false, false, false, true, true, false, true, 0},
      {"freed", true, false, false, false, true, false, true, false, 0},
      {"past the end", true, false, false, false, true, false, false, false, 1000},
  };
  struct Outcome {
    // Each way makes its own texture, so pointers cannot be compared between the two. Own records
    // instead whether the lookup returned the very record that was set up.
    bool found, own, borrowed;
    size_t requests;
    bool operator==(const Outcome&) const = default;
  };
  for (const Case& c : cases) {
    Outcome outcomes[2];
    // Way 0 is the page lookup and way 1 the full one. Each gets a fresh texture because a lookup
    // changes state: it can leave a pending request or a borrowed object that the second would
    // then see.
    for (int way = 0; way < 2; ++way) {
      // A slot freed in an earlier round can be handed out again, and an old pending entry for
      // that id would suppress the request being counted.
      loader.requests.clear();
      loader.pending.clear();
      loader.dynamicGroup = c.dynamic;
      loader.groupLoaded = c.groupLoaded;
      g_TextureLoader.implicitMode = c.implicit;
      fallback.texturePage = static_cast<int16_t>(GR_Texture_Create(2, 2, false, kTextureFormatRGBA8));
      g_FallbackTexturePage = c.withFallback ? &fallback : nullptr;
      const int32_t id = c.resident ? GR_Texture_Create(4, 4, false, kTextureFormatRGBA8) : UnloadedPage();
      // Taken after the last create of the round, because creating a texture may grow the table.
      CTexture* t = &g_Textures.entries[static_cast<size_t>(id)];
      t->internalGroup = c.internal;
      if (c.borrowed) {
        // The texture's own object is freed before the pointer is overwritten, or nothing would
        // refer to it any more.
        Graphics::FreeTexture(t->gpuObject);
        t->gpuObject = g_Textures.entries[static_cast<size_t>(fallback.texturePage)].gpuObject;
        t->borrowed = 1;
      }
      if (c.freed) GR_Texture_Free(id);
      // At most 11 cases, two ways and two textures each give 44 slots, so a shift of 1000 lies
      // past the end of the table.
      const int32_t asked = id + c.idShift;
      CTexture* r = way == 0 ? GR_Texture_GetPageForDraw(asked) : GR_Texture_GetForDraw(asked, false, false, false, true);
      outcomes[way] = {r != nullptr, r == t, r != nullptr && r->borrowed != 0, loader.requests.size()};
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << c.name;
  }
  // A resident page is found without a load; a dynamic group not loaded is asked for.
  EXPECT_TRUE(GR_Texture_GetPageForDraw(GR_Texture_Create(2, 2, false, kTextureFormatRGBA8)) != nullptr);
  // The last case of the table left implicitMode true, and the single request expected below
  // relies on that.
  loader.requests.clear();
  loader.pending.clear();
  loader.dynamicGroup = true;
  loader.groupLoaded = false;
  // The texture has its own GPU object and is returned for drawing at once, while the load of its
  // group is asked for alongside.
  EXPECT_NE(GR_Texture_GetPageForDraw(GR_Texture_Create(2, 2, false, kTextureFormatRGBA8)), nullptr);
  EXPECT_EQ(loader.requests.size(), 1u);
  g_FallbackTexturePage = nullptr;
}

TEST_F(TextureTableTest, UVExtentsOfIdsAndPageEntries) {
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(-1), 1.0f);
  g_Display.maxTextureSize = 8;
  const int32_t id = GR_Texture_Create(4, 2, false, kTextureFormatRGBA8);
  // The extent is the logical width times the reciprocal: 4 * 1/4 = 1.
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(id), 1.0f);
  // As if the device texture were 16 wide: 4 * 1/16 = 0.25, so the image covers a quarter of it.
  g_Textures.entries[id].reciprocalWidth = 1.0f / 16;
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(id), 0.25f);
  TexturePageEntry entry = {};
  entry.texturePage = static_cast<int16_t>(id);
  // The argument may be an id or the address of a page entry. The entry's texturePage leads to the
  // same record and the same 0.25. Only the width's reciprocal was changed, so the height stays at
  // 1.
  EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(reinterpret_cast<intptr_t>(&entry)), 0.25f);
  EXPECT_FLOAT_EQ(GR_Texture_GetUVHeight(reinterpret_cast<intptr_t>(&entry)), 1.0f);
}

TEST_F(TextureTableTest, AlphaTexturesAreWhite) {
  const uint8_t alpha[4] = {0, 64, 128, 255};
  const int32_t id = GR_Texture_CreateFromAlpha(2, 2, alpha);
  ASSERT_GE(id, 0);
  const auto& px = g_Textures.entries[id].gpuObject->pixels;
  // One alpha byte becomes four: pixel 1 starts at byte 4, its colour bytes are 0xFF and its last
  // byte, at index 7, is the 64 passed in.
  EXPECT_EQ(px[4 * 1 + 3], 64);
  EXPECT_EQ(px[4 * 1 + 0], 0xFF);
  EXPECT_EQ(GR_Texture_CreateFromAlpha(2, 2, nullptr), -1);
}

TEST_F(TextureTableTest, ATargetStillDrawnIntoKeepsItsRecord) {
  const int32_t id = GR_Texture_Create(8, 8, true, kTextureFormatRGBA8);
  DeviceTexture* dt = g_Textures.entries[id].gpuObject;
  // The push saves the current target so that the pop further down can restore it, which ends the
  // use of this texture as a target.
  ASSERT_TRUE(Graphics::PushRenderTarget());
  ASSERT_TRUE(Graphics::SetRenderTarget(0, dt, nullptr));
  const std::string message = vmtest::ReportCapture::MessageOf([id] { GR_Texture_Free(id); });
  EXPECT_EQ(message, "Cannot free this surface - call surface_reset_target before calling surface_free\n");
  // The refusal comes before anything is changed, so the same free succeeds once the target has
  // been popped.
  EXPECT_EQ(g_Textures.entries[id].gpuObject, dt);
  EXPECT_EQ(g_Textures.entries[id].inUse, 1);
  ASSERT_TRUE(Graphics::PopRenderTarget());
  GR_Texture_Free(id);
  EXPECT_EQ(g_Textures.entries[id].inUse, 0);
}

// With texture debug messages on, a page getting or losing its GPU objects
// is logged: pages of a group from level 1, the others from level 2.
TEST_F(TextureTableTest, DebugMessagesLogPagesUnpackedAndFlushed) {
  int32_t groupIndex = -1;
  TextureGroup* group = TextureGroup_Alloc(&groupIndex);
  ASSERT_NE(group, nullptr);
  group->name = "Level";
  const int32_t grouped = GR_Texture_Create(4, 2, false, kTextureFormatRGBA8);
  const int32_t loose = GR_Texture_Create(2, 2, false, kTextureFormatRGBA8);
  // Only this texture is put in the group. The other keeps what creation gave it and is logged
  // with the group None.
  g_Textures.entries[static_cast<size_t>(grouped)].textureGroup = groupIndex;
  // Each cycle ends with both textures resident again, so the first prefetch of the next one has
  // nothing to do and logs nothing. That is why the expected text starts with a flush.
  auto cycle = [&](int32_t level) {
    g_TextureDebugLevel = level;
    console.Clear();
    for (int32_t id : {grouped, loose}) {
      DeviceTexture* t = g_Textures.entries[static_cast<size_t>(id)].gpuObject;
      Graphics::PrefetchTexture(t, true, -1);
      Graphics::FlushTexture(t);
      Graphics::FlushTexture(t);  // no longer resident: nothing more
      Graphics::PrefetchTexture(t, true, -1);
    }
    // Logging is switched off again so that nothing after the cycle is added to the console.
    g_TextureDebugLevel = 0;
    return console.All();
  };
  const std::string g = std::to_string(grouped), l = std::to_string(loose);
  EXPECT_EQ(cycle(0), "");
  EXPECT_EQ(cycle(1), "Texture flushed - Group: \"Level\", Texture ID: " + g + ", Width: 4, Height 2\n" +
                          "Texture unpacked - Group: \"Level\", Texture ID: " + g + ", Width: 4, Height 2\n");
  EXPECT_EQ(cycle(2), "Texture flushed - Group: \"Level\", Texture ID: " + g + ", Width: 4, Height 2\n" +
                          "Texture unpacked - Group: \"Level\", Texture ID: " + g + ", Width: 4, Height 2\n" +
                          "Texture flushed - Group: None, Texture ID: " + l + ", Width: 2, Height 2\n" +
                          "Texture unpacked - Group: None, Texture ID: " + l + ", Width: 2, Height 2\n");
  // The name points at a string literal that the group does not own, so it is detached before the
  // groups are freed.
  group->name = nullptr;
  TextureGroup_FreeAll();
}

}  // namespace
