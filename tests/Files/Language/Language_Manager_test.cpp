// The localisation table and the choice of the current language.
#include "Files/Language/Language_Manager.h"

#include "Platform/MemoryManager.h"
#include "support/PackageFixture.h"

namespace {

struct Lang {
  std::string name, region;
};

class Localisation : public test::PackageFixture {
 protected:
  bool LoadLanguages(const std::vector<Lang>& languages, const std::vector<std::string>& keys) {
    test::PackageWriter w;
    test::ChunkBody& b = w.chunk("LANG");
    b.u32(1).u32(static_cast<uint32_t>(languages.size())).u32(static_cast<uint32_t>(keys.size()));
    for (const std::string& k : keys) b.text(k);
    for (const Lang& l : languages) {
      b.text(l.name).text(l.region);
      for (const std::string& k : keys) b.text(l.name + "_" + k);
    }
    return Load(w);
  }
  static std::pair<std::string, std::string> Current() {
    char* name = nullptr;
    char* region = nullptr;
    Language_GetCurrent(&name, &region);
    std::pair<std::string, std::string> out{name != nullptr ? name : "<none>", region != nullptr ? region : "<none>"};
    MemoryManager::Free(name);
    MemoryManager::Free(region);
    return out;
  }
};

TEST_F(Localisation, TheTableKeepsKeysAndEveryLanguagesStrings) {
  ASSERT_TRUE(LoadLanguages({{"en", "GB"}, {"fr", ""}}, {"hello", "bye"}));
  const LanguageTable& t = g_LanguageTable;
  ASSERT_EQ(t.languageCount, 2);
  ASSERT_EQ(t.entryCount, 2);
  EXPECT_STREQ(t.keys[1], "bye");
  EXPECT_STREQ(t.languages[1].name, "fr");
  EXPECT_STREQ(t.languages[1].strings[0], "fr_hello");
  EXPECT_EQ(t.current, 0);
  // The strings stay in the image.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(t.keys[0]), package_.base() + package_.strings.at("hello"));
}

TEST_F(Localisation, SelectionPrefersTheExactRegionThenARegionlessOne) {
  struct Case {
    std::vector<Lang> languages;
    Lang wanted;
    std::pair<std::string, std::string> current;
  } cases[] = {
      {{{"en", "GB"}, {"en", ""}, {"en", "US"}}, {"en", "AU"}, {"en", ""}},
      {{{"en", "GB"}, {"en", "US"}}, {"en", "AU"}, {"en", "GB"}},
      {{{"en", "GB"}, {"en", "US"}}, {"en", "US"}, {"en", "US"}},
      {{{"de", "DE"}, {"en", "US"}}, {"fr", "FR"}, {"de", "DE"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(LoadLanguages(c.languages, {"k"}));
    Language_Select(c.wanted.name.c_str(), c.wanted.region.c_str());
    EXPECT_EQ(Current(), c.current) << c.wanted.name << "-" << c.wanted.region;
  }
  // Missing texts change nothing.
  Language_Select("en", "US");
  Language_Select(nullptr, "GB");
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"en", "US"}));
}

TEST_F(Localisation, NoEntriesMeansNoTable) {
  ASSERT_TRUE(LoadLanguages({{"a", ""}, {"b", ""}, {"c", ""}}, {}));
  EXPECT_EQ(g_LanguageTable.languageCount, 0);
  EXPECT_EQ(g_LanguageTable.current, -1);
  EXPECT_EQ(Current(), (std::pair<std::string, std::string>{"<none>", "<none>"}));
  Language_Select("a", "");
  EXPECT_EQ(g_LanguageTable.current, -1);
}

TEST_F(Localisation, StringsOutsideTheImageOrTooManyRecordsAreRefused) {
  test::PackageWriter w;
  test::ChunkBody& b = w.chunk("LANG");
  b.u32(1).u32(1).u32(1).text("key").text("en").text("").text("value");
  test::Package good = w.build();
  const uint32_t body = good.chunkBodies.at("LANG");
  struct Case {
    uint32_t at, value;
  } cases[] = {{body + 4, 2}, {body + 8, 0x40000000}, {body + 12, good.size()}, {body + 24, 0xFFFFFFF0u}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = good.image;
    memcpy(image.data() + c.at, &c.value, 4);
    console_.Clear();
    EXPECT_FALSE(LoadGameData(image.data(), static_cast<uint32_t>(image.size()))) << c.at - body;
    EXPECT_NE(Console().find("the LANG chunk is malformed"), std::string::npos) << c.at - body;
    EXPECT_EQ(g_LanguageTable.languageCount, 0);
  }
}

}  // namespace
