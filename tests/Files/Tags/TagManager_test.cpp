// The asset tag database: the chunk, interning, adding, removing, testing
// and querying tags; and the file table handed to the audio library.
#include "Files/Tags/TagManager.h"

#include <algorithm>

#include "Files/Game/Game_Assets.h"
#include "Platform/MemoryManager.h"
#include "support/PackageFixture.h"

namespace {

struct Entry {
  uint32_t key;
  std::vector<std::string> tags;  // names of the table; "?" names an offset outside it
};

class AssetTags : public test::PackageFixture {
 protected:
  void TearDown() override {
    TagManager::Free();
    PackageFixture::TearDown();
  }
  bool LoadTags(const std::vector<std::string>& names, const std::vector<Entry>& entries, uint32_t version = 1) {
    test::PackageWriter w;
    test::ChunkBody& b = w.chunk("TAGS");
    b.u32(version).u32(static_cast<uint32_t>(names.size()));
    // Each name once, under a label the entries refer to.
    for (size_t i = 0; i < names.size(); ++i) b.ref("$tag:" + names[i]);
    b.u32(static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) b.ref("$entry:" + std::to_string(i));
    for (size_t i = 0; i < entries.size(); ++i) {
      b.label("$entry:" + std::to_string(i)).u32(entries[i].key).u32(static_cast<uint32_t>(entries[i].tags.size()));
      for (const std::string& t : entries[i].tags) b.ref("$tag:" + t);
    }
    for (const std::string& n : names) b.label("$tag:" + n).cstring(n);
    b.label("$tag:?").cstring("?").align4();
    return Load(w);
  }
  static std::vector<std::string> TagsOf(int32_t index, int32_t kind) {
    std::vector<std::string> out;
    if (const TagList* list = TagManager::FindAssetTags(MakeAssetKey(index, kind)))
      for (int32_t i = 0; i < list->count; ++i) out.push_back(list->tags[i]);
    return out;
  }
  static std::vector<int32_t> Ids(std::vector<const char*> names, int32_t kind) {
    int32_t count = 0;
    int32_t* ids = TagManager::GetAssetIdsByTags(names.data(), static_cast<int32_t>(names.size()), kind, &count);
    std::vector<int32_t> out(ids, ids + count);
    MemoryManager::Free(ids);
    return out;
  }
};

TEST_F(AssetTags, TheChunkGivesEachAssetItsTagsAsTheInternedNames) {
  ASSERT_TRUE(
      LoadTags({"enemy", "boss", "Enemy"}, {{MakeAssetKey(3, 1), {"enemy", "boss"}}, {MakeAssetKey(4, 0), {"Enemy"}}}));
  EXPECT_EQ(TagsOf(3, 1), (std::vector<std::string>{"enemy", "boss"}));
  const TagList* list = TagManager::FindAssetTags(MakeAssetKey(3, 1));
  const char* names[] = {"enemy"};
  ASSERT_EQ(TagManager::ResolveTagNames(names, 1, false), 1);
  EXPECT_EQ(list->tags[0], names[0]);  // the pointer in the image, not a copy
  EXPECT_TRUE((PackageView{package_.base(), package_.size()}.Contains(names[0])));
  // Case matters.
  EXPECT_EQ(Ids({"enemy"}, -1), (std::vector<int32_t>{3}));
  EXPECT_EQ(Ids({"Enemy"}, -1), (std::vector<int32_t>{4}));
}

TEST_F(AssetTags, AnotherVersionIsRefusedAndLeavesNoTags) {
  EXPECT_TRUE(LoadTags({"a"}, {{MakeAssetKey(1, 1), {"a"}}}, 2));
  EXPECT_NE(Console().find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos);
  EXPECT_EQ(TagManager::FindAssetTags(MakeAssetKey(1, 1)), nullptr);
  const char* names[] = {"a"};
  EXPECT_EQ(TagManager::ResolveTagNames(names, 1, false), 0);
}

TEST_F(AssetTags, AddingInternsNewNamesOnceAndNeverDuplicates) {
  ASSERT_TRUE(LoadTags({"a"}, {}));
  const char* first[] = {"fresh", "fresh", "a"};
  EXPECT_TRUE(TagManager::AddAssetTags(1, 1, first, 3));
  EXPECT_EQ(TagsOf(1, 1), (std::vector<std::string>{"fresh", "a"}));
  const char* again[] = {"fresh"};
  EXPECT_FALSE(TagManager::AddAssetTags(1, 1, again, 1));
  const char* empty[] = {""};
  EXPECT_FALSE(TagManager::AddAssetTags(2, 1, empty, 1));
  EXPECT_FALSE(TagManager::AddAssetTags(-1, 1, again, 1));
  // A second asset shares the interned copy: a query finds both.
  const char* second[] = {"fresh"};
  EXPECT_TRUE(TagManager::AddAssetTags(5, 1, second, 1));
  EXPECT_EQ(TagManager::FindAssetTags(MakeAssetKey(1, 1))->tags[0],
            TagManager::FindAssetTags(MakeAssetKey(5, 1))->tags[0]);
  std::vector<int32_t> ids = Ids({"fresh"}, 1);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 5}));
  EXPECT_TRUE(Ids({"fresh"}, 2).empty());
}

TEST_F(AssetTags, RemovingMovesTheLastTagIntoTheGap) {
  struct Case {
    const char* removed;
    std::vector<std::string> left;
  } cases[] = {{"B", {"A", "C"}}, {"A", {"C", "B"}}, {"C", {"A", "B"}}};
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadTags({"A", "B", "C"}, {{MakeAssetKey(0, 1), {"A", "B", "C"}}}));
    const char* names[] = {c.removed};
    EXPECT_TRUE(TagManager::RemoveAssetTags(0, 1, names, 1));
    EXPECT_EQ(TagsOf(0, 1), c.left) << c.removed;
    EXPECT_EQ(TagManager::FindAssetTags(MakeAssetKey(0, 1))->capacity, 3);
  }
  const char* unknown[] = {"nope"};
  EXPECT_FALSE(TagManager::RemoveAssetTags(0, 1, unknown, 1));
  EXPECT_FALSE(TagManager::RemoveAssetTags(9, 1, unknown, 1));
}

TEST_F(AssetTags, HasTagsAllAndAny) {
  ASSERT_TRUE(LoadTags({"a", "b", "c"}, {{MakeAssetKey(0, 1), {"a", "b"}}, {MakeAssetKey(1, 1), {}}}));
  struct Case {
    int32_t index;
    std::vector<const char*> names;
    bool all, any;
  } cases[] = {
      {0, {"a", "b"}, true, true}, {0, {"a", "c"}, false, true}, {0, {"a", "nope"}, false, true},
      {0, {"c"}, false, false},    {1, {}, true, false},         {7, {}, false, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> names = c.names;
    EXPECT_EQ(TagManager::HasTags(c.index, 1, names.data(), static_cast<int32_t>(names.size()), true), c.all)
        << c.index;
    names = c.names;
    EXPECT_EQ(TagManager::HasTags(c.index, 1, names.data(), static_cast<int32_t>(names.size()), false), c.any)
        << c.index;
  }
}

TEST_F(AssetTags, ClearingKeepsTheEntry) {
  ASSERT_TRUE(LoadTags({"a"}, {{MakeAssetKey(2, 1), {"a"}}}));
  EXPECT_TRUE(TagManager::ClearAssetTags(2, 1));
  EXPECT_TRUE(TagManager::ClearAssetTags(2, 1));
  EXPECT_TRUE(TagsOf(2, 1).empty());
  EXPECT_FALSE(TagManager::ClearAssetTags(3, 1));
  EXPECT_FALSE(TagManager::ClearAssetTags(-1, 1));
}

TEST_F(AssetTags, QueriesComeInSlotOrderAndTagsOutsideTheNameTableMatchNothing) {
  std::vector<Entry> entries;
  for (uint32_t i = 0; i < 20; ++i) entries.push_back({MakeAssetKey(static_cast<int32_t>(i), 1), {"t"}});
  entries.push_back({MakeAssetKey(30, 1), {"?"}});
  ASSERT_TRUE(LoadTags({"t"}, entries));
  std::vector<int32_t> expected;
  for (int32_t s = 0; s < g_AssetTagMap->capacity; ++s) {
    const auto& slot = g_AssetTagMap->slots[s];
    if (slot.hash != 0 && (static_cast<uint32_t>(slot.key) & 0xFFFFFF) != 30)
      expected.push_back(static_cast<int32_t>(static_cast<uint32_t>(slot.key) & 0xFFFFFF));
  }
  EXPECT_EQ(expected.size(), 20u);
  EXPECT_EQ(Ids({"t"}, -1), expected);
  EXPECT_EQ(TagsOf(30, 1), (std::vector<std::string>{"?"}));
  EXPECT_TRUE(Ids({"?"}, -1).empty());
  int32_t count = 5;
  EXPECT_EQ(TagManager::GetAssetIdsByTags(nullptr, 0, -1, &count), nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(AssetTags, EntriesOutsideTheImageAreRefused) {
  ASSERT_TRUE(LoadTags({"a"}, {{MakeAssetKey(0, 1), {"a"}}}));
  test::Package good = package_;
  const uint32_t body = good.chunkBodies.at("TAGS");
  for (uint32_t at : {body + 4, body + 8, body + 12, body + 16}) {
    std::vector<uint8_t> image = good.image;
    const uint32_t bad = at == body + 4 || at == body + 12 ? 0x10000000u : good.size() + 8;
    memcpy(image.data() + at, &bad, 4);
    console_.Clear();
    EXPECT_FALSE(LoadGameData(image.data(), static_cast<uint32_t>(image.size()))) << at - body;
    EXPECT_NE(Console().find("the TAGS chunk is malformed"), std::string::npos) << at - body;
  }
}

}  // namespace
