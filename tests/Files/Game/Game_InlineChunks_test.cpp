// Texture pages and the chunks the full pass hands on record by record.
#include "Files/Game/Game_InlineChunks.h"

#include <cstring>
#include <vector>

#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_EffectDefinition.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "support/SequenceChunkWriter.h"
#include "Files/Sound/Audio_Interface.h"
#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Frame.h"
#include "support/PackageFixture.h"

namespace {

// The tests write one or a few chunks into a package, load it and look at the global tables that
// the load fills: textures and their groups, sounds, embedded images, particle systems, sequences
// and effect definitions. The helpers build list chunks and texture-page entries and read a page
// field back out of the image, since loading rewrites that field in place. Two rules recur: an
// empty slot keeps its index where others refer to it by number, and a record outside the image
// refuses the whole package. Two tests call a chunk function directly to reach states that a small
// package can't give. The tables are global, so loops over several packages forget one before the
// next.
class InlineChunks : public test::PackageFixture {
 protected:
  void SetUp() override {
    PackageFixture::SetUp();
    g_NoAudio = false;
    // Audio is enabled but not started by default; the test that reads loaded sounds sets the
    // running state itself.
    g_AudioState = kAudioNotStarted;
  }
  // A list chunk: count, the record labels (empty: a 0 slot), after a
  // version word when versioned.
  static test::ChunkBody& List(test::PackageWriter& w, const std::string& tag, const std::vector<std::string>& records,
                               bool versioned) {
    // A versioned body is 1, the count and then the offsets; an unversioned one starts at the
    // count. The body is returned so that the caller can append the labelled records right after
    // the offsets.
    test::ChunkBody& b = w.chunk(tag);
    if (versioned) b.u32(1);
    b.u32(static_cast<uint32_t>(records.size()));
    for (const std::string& r : records) b.ref(r);
    return b;
  }
  static void TexturePages(test::PackageWriter& w, const std::vector<int16_t>& pages) {
    test::ChunkBody& b = w.chunk("TPAG");
    b.u32(static_cast<uint32_t>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) b.ref("tpe" + std::to_string(i));
    for (size_t i = 0; i < pages.size(); ++i) {
      b.label("tpe" + std::to_string(i));
      // Ten 16-bit fields take 20 bytes, so the page number lies at byte 20, where PageOf reads
      // it. Two bytes of padding make the entry 24 long.
      for (int k = 0; k < 10; ++k) b.u16(static_cast<uint16_t>(k));
      // A page of -1 is stored as 0xFFFF, and PageOf gets -1 back by reading a signed 16-bit
      // value.
      b.u16(static_cast<uint16_t>(pages[i])).u16(0);
    }
  }
  int16_t PageOf(size_t entry) const {
    int16_t v;
    // The field is copied out because it is a position in a byte image, with no int16_t object to
    // read there.
    memcpy(&v, package_.base() + package_.label("tpe" + std::to_string(entry)) + 20, sizeof v);
    return v;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(InlineChunks, PageEntriesGetTextureIdsAndExternalPagesTakeTheRecordSize) {
  test::PackageWriter w;
  TexturePages(w, {1, 0, 2, -1});
  test::ChunkBody& t = w.chunk("TXTR");
  t.i32(2).ref("page0").ref("page1");
  // A page record has seven words, the last being the offset of its image data. Here it points at
  // the png label, which makes the page an embedded one.
  t.label("page0").u32(1).u32(0).u32(4).u32(16).u32(8).u32(7).ref("png");
  // A last word of 0 makes the page external, so its size can come only from words 3 and 4, 2048
  // by 1024. The values 5 and 9 at bytes 4 and 20 are markers that the loaded entry must keep.
  t.label("page1").u32(0).u32(5).u32(0).u32(2048).u32(1024).u32(9).u32(0);
  t.label("png").u32(0x474E5089);
  ASSERT_TRUE(Load(w));
  ASSERT_EQ(g_Textures.count(), 2);
  const CTexture& embedded = g_Textures.entries[0];
  // An embedded page is decoded at load; four bytes of a PNG signature
  // decode to no image, and the page still gets its entry.
  EXPECT_EQ(embedded.inUse, 1);
  EXPECT_EQ(embedded.pageNumber, 0);
  const CTexture& external = g_Textures.entries[1];
  EXPECT_EQ(external.gpuObject, nullptr);
  EXPECT_EQ(external.pageNumber, 1);
  EXPECT_EQ(external.state, 1);
  EXPECT_EQ(external.width, 2048);
  EXPECT_EQ(external.initialHeight, 1024);
  EXPECT_FLOAT_EQ(external.reciprocalWidth, 1.0f / 2048.0f);
  EXPECT_FLOAT_EQ(external.reciprocalHeight, 1.0f / 1024.0f);
  EXPECT_EQ(external.keptValue4, 5u);
  EXPECT_EQ(external.keptValue20, 9u);
  // Pages 2 and -1 name no page: reported, left as they were.
  EXPECT_EQ(PageOf(0), 1);
  EXPECT_EQ(PageOf(1), 0);
  EXPECT_EQ(PageOf(2), 2);
  EXPECT_EQ(PageOf(3), -1);
  EXPECT_EQ(Count(Console(), "what!!!!\n"), 2u);
}

TEST_F(InlineChunks, WithoutPagesEveryEntryIsReported) {
  test::PackageWriter w;
  TexturePages(w, {0, 0});
  w.chunk("TXTR").i32(0);
  ASSERT_TRUE(Load(w));
  // With no pages there is no page-to-id map, and even page 0 counts as unknown.
  EXPECT_EQ(g_TexturePageMap.ids, nullptr);
  EXPECT_EQ(Count(Console(), "what!!!!\n"), 2u);
}

// The group step and ids that no longer fit the 16-bit page field, on a
// texture table that already holds entries.
TEST_F(InlineChunks, GroupsMapTheirPagesAndMarkInternalTexturesAndLargeIdsAreRefused) {
  test::PackageWriter w;
  TexturePages(w, {0});
  w.chunk("TXTR").i32(1).ref("page0").label("page0").u32(0).u32(0).u32(0).u32(4).u32(4).u32(0).u32(0);
  // The package is built but not passed to Load; the chunk function is called on its own, so the
  // texture table and groups prepared below are what it works on.
  package_ = w.build();
  const PackageView image{package_.base(), package_.size()};
  // All 32768 slots are marked as taken, so the new page must get id 32768, one more than a signed
  // 16-bit field can hold.
  g_Textures.entries.resize(32768);
  for (CTexture& taken : g_Textures.entries) taken.inUse = 1;
  const auto group = [](const char* name, uint8_t inUse, std::vector<int32_t> textures) {
    TextureGroup g;
    g.name = name;
    g.inUse = inUse;
    g.textures = std::move(textures);
    return g;
  };
  // Page 0 exists, -1 names nothing and 7 is past the only page. The second name merely contains
  // the prefix, and the third group is not in use.
  g_TextureGroups.groups = {group("__QV__fonts", 1, {0, -1, 7}), group("my__QV__", 1, {0}), group("off", 0, {0})};
  EXPECT_TRUE(Texture_LoadChunk(image, package_.chunkBodies.at("TXTR"), package_.chunkBodies.at("TPAG")));
  ASSERT_EQ(g_Textures.count(), 32769);
  // Page 0 becomes id 32768, while -1 and 7 have no page to map and stay as they are. The group
  // that is not in use keeps its raw page number 0.
  EXPECT_EQ(g_TextureGroups.groups[0].textures, (std::vector<int32_t>{32768, -1, 7}));
  EXPECT_EQ(g_TextureGroups.groups[2].textures, (std::vector<int32_t>{0}));
  // The later group marks the page last, and only a name that begins with
  // the prefix is internal.
  EXPECT_EQ(g_Textures.entries[32768].textureGroup, 1);
  EXPECT_FALSE(g_Textures.entries[32768].internalGroup);
  // The unmapped 7 is still taken as a texture id when the group marks its textures, so the
  // existing entry 7 becomes internal and belongs to group 0.
  EXPECT_EQ(g_Textures.entries[7].textureGroup, 0);
  EXPECT_TRUE(g_Textures.entries[7].internalGroup);
  // The entry keeps page 0; cutting 32768 down to 16 bits would have stored -32768.
  EXPECT_EQ(PageOf(0), 0);
  EXPECT_NE(Console().find("Texture id 32768 does not fit a texture-page entry\n"), std::string::npos);
  // The enlarged table is global and is dropped here, so that later tests can again expect their
  // first page to get id 0.
  Textures_Free();
}

TEST_F(InlineChunks, SoundSlotsKeepTheirIndicesAndOnlyFlags100Stream) {
  g_AudioState = kAudioRunning;
  test::PackageWriter w;
  test::ChunkBody& s = List(w, "SOND", {"a", "", "c"}, false);
  // The fields checked below are the flags 100, the file name, the gain 0.5, the group 2 and the
  // position 7 within that group.
  s.label("a").text("snd_a").u32(100).u32(0).text("a.ogg").u32(0).f32(0.5f).u32(0).i32(2).i32(7).f32(3.0f);
  s.label("c").text("snd_c").u32(101).u32(0).text("c.ogg").u32(0).f32(1.0f).u32(0).i32(0).i32(0).f32(1.0f);
  List(w, "AGRP", {"g", ""}, false).label("g").text("audiogroup_default").text("audiogroup_default.dat");
  List(w, "AUDO", {"d0"}, false).label("d0").u32(4).u32(0);
  ASSERT_TRUE(Load(w));
  ASSERT_EQ(g_AudioTables.assets.size(), 3u);
  const AudioAsset& a = *g_AudioTables.assets[0];
  EXPECT_EQ(a.name, "snd_a");
  EXPECT_NE(a.path.find("a.ogg"), std::string::npos);
  EXPECT_TRUE(a.streamed);
  EXPECT_FLOAT_EQ(a.gain.Get(), 0.5f);
  EXPECT_EQ(a.groupId, 2u);
  EXPECT_EQ(a.groupPosition, 7);
  const AudioAsset& unused = *g_AudioTables.assets[1];
  // An empty slot still produces an asset, a placeholder, so that sound "c" stays at index 2.
  EXPECT_EQ(unused.name, "unused");
  EXPECT_TRUE(unused.placeholder);
  EXPECT_EQ(unused.groupId, 0xFFFFFFFFu);
  EXPECT_EQ(unused.groupPosition, -1);
  EXPECT_DOUBLE_EQ(unused.info.duration, -1.0);
  // With flags 101 the file name in the record is not kept as a path, and the sound is not
  // streamed.
  EXPECT_TRUE(g_AudioTables.assets[2]->path.empty());
  EXPECT_FALSE(g_AudioTables.assets[2]->streamed);
  uint32_t groups = 0;
  ASSERT_EQ(QVAL_GroupGetCount(&groups), QVAL_OK);
  ASSERT_EQ(groups, 2u);
  const char* file = nullptr;
  ASSERT_EQ(QVAL_GroupGetFileName(1, &file), QVAL_OK);
  EXPECT_STREQ(file, "unused.dat");
  // Sound "c" is in group 0 at position 0, which selects the first data entry. The pointer goes to
  // the entry's start, its length word, inside the loaded image.
  EXPECT_EQ(g_AudioTables.assets[2]->fileImage, package_.base() + package_.label("d0"));
}

TEST_F(InlineChunks, NoAudioSkipsEveryAudioChunk) {
  g_NoAudio = true;
  test::PackageWriter w;
  List(w, "SOND", {""}, false);
  List(w, "AGRP", {""}, false);
  List(w, "AUDO", {""}, false);
  ASSERT_TRUE(Load(w));
  EXPECT_TRUE(g_AudioTables.assets.empty());
  // Starting from 1 makes the final 0 prove that the call wrote its result.
  uint32_t groups = 1;
  ASSERT_EQ(QVAL_GroupGetCount(&groups), QVAL_OK);
  EXPECT_EQ(groups, 0u);
}

TEST_F(InlineChunks, EmbeddedImagesOfVersionOneGiveTheTableAndTheFallbackTextureOthersRefuseThePackage) {
  for (uint32_t version : {1u, 2u, 0u}) {
    test::PackageWriter w;
    TexturePages(w, {0});
    w.chunk("EMBI").u32(version).u32(2).text("pt_shape_disk").ref("tpe0").text("my_fallbacktexture").ref("tpe0");
    if (version == 1) {
      ASSERT_TRUE(Load(w)) << version;
      ASSERT_EQ(g_EmbeddedImages.count, 2);
      // The stored name is "pt_shape_disk", and the search finds it by its short form "disk".
      EXPECT_EQ(EmbeddedImage_Find("disk"), &g_EmbeddedImages.entries[0]);
      // The entry named "my_fallbacktexture" also sets the fallback pointers. They point into the
      // package image itself, so they are valid only as long as that image is.
      EXPECT_EQ(g_FallbackTexture, package_.base() + package_.label("tpe0"));
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(g_FallbackTexturePage), g_FallbackTexture);
    } else {
      EXPECT_FALSE(Load(w)) << version;
      EXPECT_EQ(g_EmbeddedImages.count, 0);
      EXPECT_EQ(g_FallbackTexture, nullptr);
      EXPECT_EQ(g_FallbackTexturePage, nullptr);
    }
    // The next round builds another package, and without this the pointers and the table of
    // version 1 would still be set when the refused versions expect null and 0.
    Game_ForgetPackage();
  }
}

TEST_F(InlineChunks, EmptySlotsKeepTheIndicesOfParticleSystemsAndSequences) {
  test::PackageWriter w;
  List(w, "PSYS", {"p0", "", "p2"}, true)
      .label("p0").text("ps_fire").i32(0).i32(0).i32(0).u32(0).i32(0)
      .label("p2").text("ps_smoke").i32(0).i32(0).i32(0).u32(0).i32(0);
  test::SequenceDesc intro;
  intro.name = "seq_intro";
  // The absent sequence comes first, so "seq_intro" must end up at index 1 and not 0.
  test::SequenceDesc none;
  none.absent = true;
  test::WriteSequenceChunk(w, {none, intro});
  ASSERT_TRUE(Load(w));
  ASSERT_EQ(g_ParticleResources.count(), 3);
  EXPECT_STREQ(g_ParticleResources.Get(0)->name, "ps_fire");
  EXPECT_EQ(g_ParticleResources.Get(1), nullptr);
  EXPECT_STREQ(g_ParticleResources.Get(2)->name, "ps_smoke");
  ASSERT_EQ(g_Sequences.count(), 2);
  EXPECT_EQ(g_Sequences.Get(0), nullptr);
  ASSERT_NE(g_Sequences.Get(1), nullptr);
  EXPECT_STREQ(g_Sequences.Get(1)->m_name, "seq_intro");
  EXPECT_EQ(g_Sequences.Get(1)->m_index, 1);
  EXPECT_EQ(g_Sequences.Get(1)->m_createdInIDE, 1);
  // The count covers both slots, but only a slot that holds a sequence is live.
  EXPECT_EQ(g_Sequences.live, 1);
}

TEST_F(InlineChunks, EffectDefinitionsAreRegisteredByRecordNameAndEmptySlotsSkipped) {
  test::PackageWriter w;
  // Each record is a name followed by its definition as JSON text; the name, not anything in the
  // JSON, becomes the key.
  List(w, "FEDS", {"", "e1", "e2"}, true)
      .label("e1")
      .text("_filter_blur")
      .text("{\"type\":\"filter\"}")
      .label("e2")
      .text("_broken")
      .text("not json");
  List(w, "FEAT", {}, false);
  ASSERT_TRUE(Load(w));
  // A definition that does not parse is noted and still registered, empty.
  ASSERT_EQ(g_EffectDefinitions.size(), 2u);
  EXPECT_EQ(g_EffectDefinitions.at("_filter_blur")->kind, kEffectKindFilter);
  // Kind 0 is what is left when nothing could be read from the text, so the broken definition does
  // not fail the load.
  EXPECT_EQ(g_EffectDefinitions.at("_broken")->kind, 0);
  EXPECT_NE(Console().find("JSON parse error\n"), std::string::npos);
}

TEST_F(InlineChunks, RecordsOutsideThePackageRefuseIt) {
  const char* tags[] = {"SOND", "AGRP", "SEQN", "PSYS", "FEDS", "TXTR", "TPAG"};
  for (const char* tag : tags) {
    test::PackageWriter w;
    const bool versioned = std::string(tag) == "SEQN" || std::string(tag) == "PSYS" || std::string(tag) == "FEDS";
    test::ChunkBody& b = w.chunk(tag);
    // These three chunks have a version word before the count; without it the 1 meant as the count
    // would be read as the version.
    if (versioned) b.u32(1);
    // One record is announced at an offset far past the end of this small image.
    b.u32(1).u32(0x7FFFFFF0);
    EXPECT_FALSE(Load(w)) << tag;
    EXPECT_NE(Console().find("Error loading game data"), std::string::npos) << tag;
    console_.Clear();
  }
}

}  // namespace

namespace {

// Texture groups read from the package: the groups' pages become ids, a
// "__QV__" group's textures load on demand, and a newer chunk is refused.
TEST_F(InlineChunks, TextureGroupsTakeTheirPagesIdsAndANewerChunkRefusesThePackage) {
  for (uint32_t version : {1u, 2u}) {
    test::PackageWriter w;
    // Each group gives the texture list first and then three lists left as 0. Page 5 in the second
    // group lies past the two pages written below.
    w.chunk("TGIN")
        .u32(version)
        .u32(2)
        .ref("g0")
        .ref("g1")
        .label("g0")
        .text("__QV__fonts")
        .u32(0)
        .u32(0)
        .u32(1)
        .ref("t0")
        .ref("")
        .ref("")
        .ref("")
        .label("g1")
        .text("Level")
        .u32(0)
        .text(".png")
        .u32(1)
        .ref("t1")
        .ref("")
        .ref("")
        .ref("")
        .label("t0")
        .u32(1)
        .i32(1)
        .label("t1")
        .u32(2)
        .i32(0)
        .i32(5);
    w.chunk("TXTR").i32(2).ref("page0").ref("page1");
    // Asking for the same chunk again continues its body, so the page records follow the offsets
    // written above.
    w.chunk("TXTR").label("page0").u32(0).u32(0).u32(0).u32(4).u32(4).u32(0).u32(0);
    w.chunk("TXTR").label("page1").u32(0).u32(0).u32(0).u32(8).u32(8).u32(0).u32(0);
    if (version == 2) {
      EXPECT_FALSE(Load(w));
      EXPECT_EQ(g_TextureGroups.count(), 0);
      continue;
    }
    ASSERT_TRUE(Load(w));
    ASSERT_EQ(g_TextureGroups.count(), 2);
    EXPECT_EQ(g_TextureGroups.groups[0].textures, (std::vector<int32_t>{1}));
    // Ids equal page numbers on an empty table, and 5 stays in the list although no such page
    // exists.
    EXPECT_EQ(g_TextureGroups.groups[1].textures, (std::vector<int32_t>{0, 5}));
    EXPECT_TRUE(g_Textures.entries[1].internalGroup);
    EXPECT_EQ(g_Textures.entries[1].textureGroup, 0);
    EXPECT_FALSE(g_Textures.entries[0].internalGroup);
    EXPECT_EQ(g_Textures.entries[0].textureGroup, 1);
    // Version 1 runs first, so its two groups must be gone before the version 2 round expects
    // none.
    Game_ForgetPackage();
  }
}

// A sound entry is its length word and that many bytes: the check holds both
// inside the image, whatever byte follows.
TEST_F(InlineChunks, SoundDataMustLieWhollyInsideTheImage) {
  constexpr uint32_t kSize = 600, kBody = 8;
  struct Case {
    const char* what;
    uint32_t entry, length;
    uint8_t last;  // the image's last byte
    bool accepted;
  };
  // An entry at 16 has its data from 20, so a length of 580 ends exactly at 600 and 581 is one too
  // many. For the entry at 598 only two of the length word's four bytes are inside. In the last
  // case 20 + 0xFFFFFFF0 would wrap to 4 in 32 bits and look small, so the check must not trust a
  // wrapped sum.
  const Case cases[] = {
      {"ends at the image's end", 16, kSize - 20, 0, true},
      {"ends at the end, no zero byte after", 16, kSize - 20, 0xFF, true},
      {"empty slot", 0, 0, 0xFF, true},
      {"one byte past the end", 16, kSize - 19, 0, false},
      {"ends 500 bytes past", 540, kSize - 544 + 500, 0, false},
      {"length word not inside", kSize - 2, 0, 0, false},
      {"length near 2^32", 16, 0xFFFFFFF0u, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(kSize, 0xFF);
    WriteLE32(bytes.data() + kBody, 1);
    WriteLE32(bytes.data() + kBody + 4, c.entry);
    // The length is written only where its four bytes fit, so the case at 598 doesn't make the
    // test itself write past the buffer.
    if (c.entry != 0 && c.entry + 4 <= kSize) WriteLE32(bytes.data() + c.entry, c.length);
    bytes.back() = c.last;
    const PackageView view{bytes.data(), kSize};
    // The tag's first letter goes into the lowest byte, the order in which a little-endian read of
    // the four characters gives it.
    const uint32_t audo = uint32_t('A') | uint32_t('U') << 8 | uint32_t('D') << 16 | uint32_t('O') << 24;
    // The chunk body starts at byte 8 and is 8 bytes long: the count and one entry offset.
    EXPECT_EQ(InlineChunk_Check(audo, view, kBody, 8), c.accepted) << c.what;
  }
}

}  // namespace
