/*
 * Reads atlas texts with spAtlas_create and checks the pages, regions and texture coordinates that
 * come out, or the error text when the read fails. The first test runs one set of expectations
 * over two spellings of the same atlas; the later ones cover malformed texts, the length limit,
 * sizes changed by the page hook and very large bounds. skeltest::Hooks() is shared state that
 * records page creation and disposal, so the tests that look at it clear it first.
 */
#include "skel/Atlas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PageHooks.h"

namespace {

// The text in a block of exactly its length, so a read past the end is caught.
spAtlas* Read(const std::string& text, const char* dir = "") {
  // The block has no terminating zero, so the length alone ends the text. An empty text still gets
  // one byte, though length 0 is passed. The block is freed on return, so the atlas handed back
  // must not point into it.
  std::unique_ptr<char[]> block(new char[text.size() ? text.size() : 1]);
  std::copy(text.begin(), text.end(), block.get());
  return spAtlas_create(block.get(), int(text.size()), dir, nullptr);
}

struct Layout {
  const char* name;
  const char* text;
  bool pma;
};

// Both texts describe the same two pages, so one table of expected values serves them. The older
// spelling has CRLF line ends, a blank first line, blanks after commas and indented fields; it
// gives xy and size for bounds, orig and offset for offsets, and true for a rotation of 90. The
// current one leaves out fields that the older spells out, such as the index -1 of "arm" and the
// format of the second page, and so tests the defaults.
const Layout kLayouts[] = {
    {"current",
     "one.png\n"
     "size: 64,32\n"
     "format: RGBA4444\n"
     "filter: Linear,MipMapLinearLinear\n"
     "repeat: xy\n"
     "pma: true\n"
     "head\n"
     "bounds: 2,4,16,8\n"
     "offsets: 1,2,20,12\n"
     "rotate: 90\n"
     "index: 3\n"
     "arm\n"
     "bounds: 0,0,8,8\n"
     "split: 1,2,3,4\n"
     "pad: 5,6,7,8\n"
     "\n"
     "two.png\n"
     "size: 16,16\n"
     "repeat: x\n"
     "tail\n"
     "bounds: 8,8,8,4\n",
     true},
    {"older",
     "\n"
     "one.png\r\n"
     "size: 64, 32\r\n"
     "format: RGBA4444\r\n"
     "filter: Linear, MipMapLinearLinear\r\n"
     "repeat: xy\r\n"
     "head\r\n"
     "  rotate: true\r\n"
     "  xy: 2, 4\r\n"
     "  size: 16, 8\r\n"
     "  orig: 20, 12\r\n"
     "  offset: 1, 2\r\n"
     "  index: 3\r\n"
     "arm\r\n"
     "  rotate: false\r\n"
     "  xy: 0, 0\r\n"
     "  size: 8, 8\r\n"
     "  split: 1, 2, 3, 4\r\n"
     "  pad: 5, 6, 7, 8\r\n"
     "  orig: 8, 8\r\n"
     "  offset: 0, 0\r\n"
     "  index: -1\r\n"
     "\r\n"
     "two.png\r\n"
     "size: 16,16\r\n"
     "format: RGBA8888\r\n"
     "filter: Nearest,Nearest\r\n"
     "repeat: x\r\n"
     "tail\r\n"
     "  xy: 8, 8\r\n"
     "  size: 8, 4\r\n",
     false},
};

class AtlasLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(AtlasLayoutTest, PagesAndRegionsReadBack) {
  skeltest::Hooks() = {};
  spAtlas* atlas = Read(GetParam().text, "pages/");
  ASSERT_NE(atlas, nullptr) << spAtlas_lastError();

  spAtlasPage* one = atlas->pages;
  ASSERT_NE(one, nullptr);
  spAtlasPage* two = one->next;
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->next, nullptr);
  EXPECT_STREQ(one->name, "one.png");
  EXPECT_EQ(one->atlas, atlas);
  EXPECT_EQ(one->width, 64);
  EXPECT_EQ(one->height, 32);
  EXPECT_EQ(one->format, spPageFormat::RGBA4444);
  EXPECT_EQ(one->minFilter, spPageFilter::Linear);
  EXPECT_EQ(one->magFilter, spPageFilter::MipMapLinearLinear);
  EXPECT_EQ(one->uWrap, spPageWrap::Repeat);
  EXPECT_EQ(one->vWrap, spPageWrap::Repeat);
  EXPECT_EQ(one->pma, GetParam().pma);
  EXPECT_STREQ(two->name, "two.png");
  EXPECT_EQ(two->width, 16);
  EXPECT_EQ(two->format, spPageFormat::RGBA8888);
  EXPECT_EQ(two->minFilter, spPageFilter::Nearest);
  EXPECT_EQ(two->uWrap, spPageWrap::Repeat);
  EXPECT_EQ(two->vWrap, spPageWrap::ClampToEdge);
  EXPECT_FALSE(two->pma);

  // width and height stay as written even for a turned region; the turn shows in u2 and v2. For
  // "head", 16 by 8 at 2,4 on a page of 64 by 32, u2 is (2 + 8) / 64 and v2 is (4 + 16) / 32.
  struct Expected {
    const char* name;
    spAtlasPage* page;
    int x, y, width, height, offsetX, offsetY, originalWidth, originalHeight, index, degrees;
    float u, v, u2, v2;
  };
  // head is turned a quarter: it covers 8 across and 16 down.
  const Expected expected[] = {
      {"head", one, 2, 4, 16, 8, 1, 2, 20, 12, 3, 90, 2 / 64.f, 4 / 32.f, 10 / 64.f, 20 / 32.f},
      {"arm", one, 0, 0, 8, 8, 0, 0, 8, 8, -1, 0, 0, 0, 8 / 64.f, 8 / 32.f},
      {"tail", two, 8, 8, 8, 4, 0, 0, 8, 4, -1, 0, 0.5f, 0.5f, 1, 0.75f},
  };
  // The regions of both pages hang in one list in the order of the text, so the table is walked
  // along with it.
  spAtlasRegion* region = atlas->regions;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_NE(region, nullptr);
    EXPECT_STREQ(region->name, e.name);
    EXPECT_EQ(region->page, e.page);
    EXPECT_EQ(region->x, e.x);
    EXPECT_EQ(region->y, e.y);
    EXPECT_EQ(region->width, e.width);
    EXPECT_EQ(region->height, e.height);
    EXPECT_EQ(region->offsetX, e.offsetX);
    EXPECT_EQ(region->offsetY, e.offsetY);
    EXPECT_EQ(region->originalWidth, e.originalWidth);
    EXPECT_EQ(region->originalHeight, e.originalHeight);
    EXPECT_EQ(region->index, e.index);
    EXPECT_EQ(region->degrees, e.degrees);
    EXPECT_FLOAT_EQ(region->u, e.u);
    EXPECT_FLOAT_EQ(region->v, e.v);
    EXPECT_FLOAT_EQ(region->u2, e.u2);
    EXPECT_FLOAT_EQ(region->v2, e.v2);
    EXPECT_EQ(spAtlas_lookupRegion(atlas, e.name), region);
    region = region->next;
  }
  EXPECT_EQ(region, nullptr);
  spAtlasRegion* arm = spAtlas_lookupRegion(atlas, "arm");
  ASSERT_NE(arm->splits, nullptr);
  ASSERT_NE(arm->pads, nullptr);
  EXPECT_EQ(std::vector<int>(arm->splits, arm->splits + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<int>(arm->pads, arm->pads + 4), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(spAtlas_lookupRegion(atlas, "head")->splits, nullptr);
  EXPECT_EQ(spAtlas_lookupRegion(atlas, "leg"), nullptr);

  // Each page reached the hook once, with the directory before its name and
  // its header already read.
  const auto& created = skeltest::Hooks().created;
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].path, "pages/one.png");
  EXPECT_EQ(created[0].width, 64);
  EXPECT_EQ(created[0].height, 32);
  EXPECT_EQ(created[0].pma, GetParam().pma);
  EXPECT_EQ(created[1].path, "pages/two.png");

  spAtlas_dispose(atlas);
  EXPECT_EQ(skeltest::Hooks().disposed, (std::vector<std::string>{"one.png", "two.png"}));
  EXPECT_EQ(skeltest::Hooks().unmarkedDisposals, 0);
}

// The layout name becomes part of the test name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, AtlasLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AtlasTest, MalformedTextsGiveNullAndNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"head\nbounds: 0,0,4,4\n", "Invalid atlas: region before any page at line 2"},
      {"size: 8,8\n", "Invalid atlas: region before any page at line 1"},
      {"p.png\nsize: 8,8\nr\nbounds: 0,0,4\n", "Invalid atlas: bounds needs 4 numbers at line 4"},
      {"p.png\nsize: 8,8\nr\nbounds: 0,0,4,4,5\n", "Invalid atlas: bounds needs 4 numbers at line 4"},
      {"p.png\nsize: 0,8\nr\nbounds: 0,0,4,4\n", "Invalid atlas: page p.png has size 0,8 at line 1"},
      {"p.png\nformat: Alpha\n", "Invalid atlas: page p.png has no size at line 1"},
      {"p.png\nsize: 8,x8\n", "Invalid atlas: bad number in size at line 2"},
      {"p.png\nsize: 8,8\nformat: RGB\n", "Invalid atlas: unknown format RGB at line 3"},
      {"p.png\nsize: 8,8\nr\nrotate: 45\nbounds: 0,0,4,4\n", "Invalid atlas: bad rotate 45 at line 4"},
      // Texts cut in the middle of a block.
      {"p.png\nsize: 8,8\nr\nbounds: 0,0", "Invalid atlas: bounds needs 4 numbers at line 4"},
      {"p.png\nsize: 8,8\nr\nbou", "Invalid atlas: region r has no bounds at line 3"},
      {"p.png\nsize: 8,8\nr\nxy: 1,1\n", "Invalid atlas: region r has no bounds at line 3"},
      {"p.png\nsi", "Invalid atlas: page p.png has no size at line 1"},
      // The second page fails after the first reached the hook.
      {"a.png\nsize: 8,8\n\nb.png\nsize: 8,-1\n", "Invalid atlas: page b.png has size 8,-1 at line 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    skeltest::Hooks() = {};
    EXPECT_EQ(Read(c.text), nullptr);
    EXPECT_STREQ(spAtlas_lastError(), c.error);
    // Whatever reached the hook is given back.
    EXPECT_EQ(skeltest::Hooks().disposed.size(), skeltest::Hooks().created.size());
    EXPECT_EQ(skeltest::Hooks().unmarkedDisposals, 0);
  }
}

TEST(AtlasTest, ReadsOnlyTheGivenLength) {
  const std::string text = "p.png\nsize: 8,8\nr\nbounds: 0,0,4,4\n";
  std::string longer = text + "q\nbounds: 1,1,1,1\n";
  // The buffer goes on past the length given, with a well formed region q that must stay unread.
  spAtlas* atlas = spAtlas_create(longer.data(), int(text.size()), "", nullptr);
  ASSERT_NE(atlas, nullptr) << spAtlas_lastError();
  EXPECT_NE(spAtlas_lookupRegion(atlas, "r"), nullptr);
  EXPECT_EQ(spAtlas_lookupRegion(atlas, "q"), nullptr);
  spAtlas_dispose(atlas);

  // The last line needs no line end; an empty text has no page.
  atlas = Read("p.png\nsize: 8,8\nr\nbounds: 0,0,4,4");
  ASSERT_NE(atlas, nullptr) << spAtlas_lastError();
  EXPECT_EQ(spAtlas_lookupRegion(atlas, "r")->height, 4);
  spAtlas_dispose(atlas);
  atlas = Read("");
  // An empty text is no error: it gives an atlas without pages, which is enough for tests that
  // need no regions.
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->pages, nullptr);
  spAtlas_dispose(atlas);
}

TEST(AtlasTest, RegionCoordinatesFollowTheSizeTheHookGives) {
  skeltest::Hooks() = {};
  skeltest::Hooks().forceWidth = 16;
  skeltest::Hooks().forceHeight = 32;
  int owner;
  spAtlas* atlas = Read("p.png\nsize: 8,8\nr\nbounds: 4,8,4,8\n");
  skeltest::Hooks().forceWidth = 0;
  ASSERT_NE(atlas, nullptr) << spAtlas_lastError();
  // The hook was shown the size from the text before it put in its own.
  EXPECT_EQ(skeltest::Hooks().created[0].width, 8);
  spAtlasRegion* r = spAtlas_lookupRegion(atlas, "r");
  // The coordinates are divided by the 16 by 32 of the hook, not by the 8 by 8 of the text: 4 / 16
  // and 8 / 32 give 0.25, 8 / 16 and 16 / 32 give 0.5.
  EXPECT_FLOAT_EQ(r->u, 0.25f);
  EXPECT_FLOAT_EQ(r->v, 0.25f);
  EXPECT_FLOAT_EQ(r->u2, 0.5f);
  EXPECT_FLOAT_EQ(r->v2, 0.5f);
  spAtlas_dispose(atlas);

  std::string text = "p.png\nsize: 8,8\n";
  // owner is never given a value; its address alone is handed in and expected back.
  atlas = spAtlas_create(text.data(), int(text.size()), "", &owner);
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->rendererObject, &owner);
  spAtlas_dispose(atlas);
}

// Bounds near the int range: the far edges are summed wide, plain and turned.
TEST(AtlasTest, BoundsNearTheIntRangeGiveTheirFarEdges) {
  // The corner itself fits an int, but 2147483600 + 2000 = 2147485600 is past the largest one,
  // 2147483647, so an int sum would overflow. Turned, width and height change places: 2147483600 +
  // 1000 for u2 and 2147483000 + 2000 for v2. Bounds that lie outside the page are not refused.
  spAtlas* atlas = Read(
      "p.png\nsize: 1073741824,1073741824\n"
      "r\nbounds: 2147483600,2147483000,2000,1000\n"
      "t\nbounds: 2147483600,2147483000,2000,1000\nrotate: 90\n");
  ASSERT_NE(atlas, nullptr) << spAtlas_lastError();
  // The page side is 2 to the power 30, so dividing by it loses no precision.
  const float page = 1073741824.0f;
  const spAtlasRegion* r = spAtlas_lookupRegion(atlas, "r");
  EXPECT_FLOAT_EQ(r->u2, float(2147485600.0) / page);
  EXPECT_FLOAT_EQ(r->v2, float(2147484000.0) / page);
  const spAtlasRegion* t = spAtlas_lookupRegion(atlas, "t");
  EXPECT_FLOAT_EQ(t->u2, float(2147484600.0) / page);
  EXPECT_FLOAT_EQ(t->v2, float(2147485000.0) / page);
  spAtlas_dispose(atlas);
}

}  // namespace
