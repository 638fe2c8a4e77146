// Name lists of a skeleton sprite's data: appended after what a ds_list
// holds, one ds_map a slot, and the sorted set of names the skins give a slot;
// the slot colours and slot maps of one instance.
#include "Files/Animation/SkeletonAnimation_Lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "SkeletonRig.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonData.h"
#include "skel/SkeletonJson.h"

namespace {

// Two skins give slot "body" the names "pose", "alt" and "zed" ("pose" in
// both); slot "arm" shows nothing in the setup pose and has "sleeve".
constexpr const char* kRig =
    R"({"skeleton":{"spine":"4.1"},)"
    R"("bones":[{"name":"root"},{"name":"arm","parent":"root"}],)"
    R"("slots":[{"name":"body","bone":"root","attachment":"pose"},{"name":"arm","bone":"arm"}],)"
    R"("skins":[{"name":"default","attachments":{"body":{"pose":{"type":"point"},"zed":{"type":"point"}},)"
    R"("arm":{"sleeve":{"type":"point"}}}},)"
    R"({"name":"red","attachments":{"body":{"pose":{"type":"point"},"alt":{"type":"point"}}}}],)"
    R"("animations":{"walk":{},"idle":{}}})";

// Parses the two-skin rig once a test and keeps the data and one list side by side. Every
// attachment in the rig is a point, so the reader is created with no atlas.
class SkeletonNameLists : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.json = spSkeletonJson_create(nullptr);
    ASSERT_NE(data_.json, nullptr);
    data_.skeletonData = spSkeletonJson_readSkeletonData(data_.json, kRig);
    ASSERT_NE(data_.skeletonData, nullptr);
  }
  // gtest calls this even when an assertion in SetUp stopped it, so the skeleton data may still be
  // null here. The list is a plain member that each test fills itself; it is emptied before the
  // shared data structures are freed, which also takes the slot maps a test left behind.
  void TearDown() override {
    list_.Clear();
    if (data_.skeletonData != nullptr) spSkeletonData_dispose(data_.skeletonData);
    spSkeletonJson_dispose(data_.json);
    DataStructures_FreeAll();
  }
  // Strings come out as they are and any other kind goes through std::to_string, so a real 7 reads
  // "7.000000" and the expected values must be formatted the same way.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list_.m_Size; ++i) {
      const RValue* v = &list_.m_Elements.items[i];
      out.emplace_back(GetRValueKind(v) == VALUE_STRING ? RValueStringText(v) : std::to_string(RValueToReal(v)));
    }
    return out;
  }
  // The key is a temporary: it is set to undefined before it takes the text, since a local RValue
  // starts uninitialised, and freed straight after the lookup. The marker "<absent>" keeps a key
  // that is not there apart from a stored "(none)".
  static std::string MapText(CDsMap* map, const char* key) {
    RValue k;
    SetRValueUndefined(&k);
    SetRValueString(&k, key);
    const DsMapPair* pair = map->Find(&k);
    FreeRValue(&k);
    return pair != nullptr ? RValueStringText(&pair->value) : "<absent>";
  }

  // Zeroed, so TearDown can test the pointers after a SetUp that ended early.
  SkeletonSpriteData data_ = {};
  CDsList list_;
};

TEST_F(SkeletonNameLists, EachListFollowsWhatTheListHeldInTheDataOrder) {
  using Lister = void (*)(const SkeletonSpriteData*, CDsList*);
  // The names stand in the order of the rig's text. "walk" before "idle" and "root" before "arm"
  // are not alphabetical, so a lister that sorted would fail.
  const struct {
    const char* what;
    Lister list;
    std::vector<std::string> names;
  } cases[] = {{"animations", SkeletonSprite_ListAnimations, {"walk", "idle"}},
               {"skins", SkeletonSprite_ListSkins, {"default", "red"}},
               {"bones", SkeletonSprite_ListBones, {"root", "arm"}},
               {"slots", SkeletonSprite_ListSlots, {"body", "arm"}}};
  for (const auto& c : cases) {
    // One list serves all four cases, so each starts by emptying it.
    list_.Clear();
    // Two values of different kinds go in first. The held string is freed before the lister runs,
    // and the list must still read "kept" afterwards.
    RValue held;
    SetRValueUndefined(&held);
    SetRValueString(&held, "kept");
    list_.Add(&held);
    FreeRValue(&held);
    SetRValueReal(&held, 7);
    list_.Add(&held);
    c.list(&data_, &list_);
    // Four entries in all: the two held values, then the two names of the case. An entry lost,
    // overwritten or put in front shows up in the comparison.
    std::vector<std::string> expected = {"kept", std::to_string(7.0)};
    expected.insert(expected.end(), c.names.begin(), c.names.end());
    EXPECT_EQ(Texts(), expected) << c.what;
    // Without data or a list nothing happens.
    const SkeletonSpriteData none = {};
    // Three ways to have nothing to do: a record without skeleton data, no record, no list. The
    // size afterwards must still be 4.
    c.list(&none, &list_);
    c.list(nullptr, &list_);
    c.list(&data_, nullptr);
    EXPECT_EQ(list_.m_Size, static_cast<int32_t>(expected.size())) << c.what;
  }
}

// Each list entry is a number, the index of a ds_map. The indices are copied out and the list
// emptied before any map is looked up, so a map tied to the list's lifetime would no longer be
// found.
TEST_F(SkeletonNameLists, SlotDataMakesOneMapASlotThatOutlivesTheList) {
  SkeletonSprite_ListSlotData(&data_, &list_);
  ASSERT_EQ(list_.m_Size, 2);
  const struct {
    const char* name;
    const char* bone;
    // "arm" has an attachment in the default skin but names none in its setup pose, so the map
    // says "(none)" and not "sleeve".
    const char* attachment;
  } expected[] = {{"body", "root", "pose"}, {"arm", "arm", "(none)"}};
  std::vector<int32_t> maps;
  for (int32_t i = 0; i < 2; ++i) {
    const RValue* v = &list_.m_Elements.items[i];
    ASSERT_EQ(GetRValueKind(v), static_cast<uint32_t>(VALUE_REAL));
    maps.push_back(static_cast<int32_t>(RValueToReal(v)));
  }
  list_.Clear();
  for (size_t i = 0; i < maps.size(); ++i) {
    CDsMap* map = FindDsMap(maps[i]);
    ASSERT_NE(map, nullptr) << "the map is the script's, not the list's";
    // Exactly the three keys read below; a further key would fail here.
    EXPECT_EQ(map->Count(), 3);
    EXPECT_EQ(MapText(map, "name"), expected[i].name);
    EXPECT_EQ(MapText(map, "bone"), expected[i].bone);
    EXPECT_EQ(MapText(map, "attachment"), expected[i].attachment);
  }
  // The list was emptied above, so a size of 0 shows that nothing was added for a record without
  // data.
  const SkeletonSpriteData none = {};
  SkeletonSprite_ListSlotData(&none, &list_);
  EXPECT_EQ(list_.m_Size, 0);
}

// For "body" the default skin gives pose and zed, and red gives pose and alt. Merged, the repeated
// pose counts once and the result is alt, pose, zed. "leg" is no slot at all, and "Body" shows
// that case matters; both give an empty set, as do a null record and a null slot name.
TEST_F(SkeletonNameLists, SlotAttachmentNamesAreASortedSetOverEverySkin) {
  const struct {
    const char* slot;
    std::vector<std::string> names;
  } cases[] = {{"body", {"alt", "pose", "zed"}}, {"arm", {"sleeve"}}, {"leg", {}}, {"Body", {}}};
  for (const auto& c : cases) EXPECT_EQ(SkeletonSprite_GetSlotAttachmentNames(&data_, c.slot), c.names) << c.slot;
  EXPECT_TRUE(SkeletonSprite_GetSlotAttachmentNames(nullptr, "body").empty());
  EXPECT_TRUE(SkeletonSprite_GetSlotAttachmentNames(&data_, nullptr).empty());
}

// Works on live instances made from the shared rig, where the fixture above only reads sprite
// data.
class SkeletonSlots : public skeltest::SkeletonRig {
 protected:
  // The list and the maps go first, and the base class takes the rig down last.
  void TearDown() override {
    list_.Clear();
    DataStructures_FreeAll();
    SkeletonRig::TearDown();
  }
  // Looks at the skeleton's own slots and not at the setup data, so writing through the result
  // changes this one instance. The pointer belongs to the skeleton; null means that no slot has
  // that name.
  static spSlot* Slot(skeltest::Held& h, const char* name) {
    for (int i = 0; i < h.s.skeleton->slotCount; ++i)
      if (std::string(h.s.skeleton->slots[i]->data->name) == name) return h.s.skeleton->slots[i];
    return nullptr;
  }
  CDsList list_;
};

// Red is the low byte of a colour, then green, then blue. A colour that is read back carries FF in
// the top byte whatever the slot's alpha is, because alpha has its own pair of calls.
TEST_F(SkeletonSlots, ColoursAreSetByByteReadClampedAndMissingSlotsAreWhite) {
  skeltest::Held h(data_);
  skeltest::Held other(data_);
  spSlot* body = Slot(h, "body");
  // Half alpha, so that a colour call that also wrote alpha would be noticed.
  body->color.a = 0.5f;
  SkeletonInstance_SetSlotColour(&h.s, "body", 0x0000FF);
  EXPECT_EQ(body->color.r, 1.0f);
  EXPECT_EQ(body->color.g, 0.0f);
  EXPECT_EQ(body->color.b, 0.0f);
  EXPECT_EQ(body->color.a, 0.5f) << "alpha kept";
  EXPECT_EQ(SkeletonInstance_GetSlotColour(&h.s, "body"), 0xFF0000FFu);
  EXPECT_EQ(Slot(other, "body")->color.g, 1.0f) << "another instance keeps its colour";
  // Three different bytes, red C0, green 40 and blue 80, so a swapped channel or a rounding loss
  // in either direction would show.
  SkeletonInstance_SetSlotColour(&h.s, "body", 0x8040C0);
  EXPECT_EQ(SkeletonInstance_GetSlotColour(&h.s, "body"), 0xFF8040C0u) << "each byte comes back";

  // Each channel is clamped to 0..1, multiplied by 255 and cut off: 0.5 gives 127.5 and so 7F,
  // 0.999 gives 254.7 and so FE, while 1.2 and 2.0 give FF and -0.5 gives 00.
  const struct {
    float r, g, b;
    uint32_t expected;
  } reads[] = {{1.2f, 0.0f, 0.0f, 0xFF0000FFu}, {-0.5f, 2.0f, 0.5f, 0xFF7FFF00u}, {0.999f, 0.0f, 1.0f, 0xFFFF00FEu}};
  for (const auto& r : reads) {
    body->color = {r.r, r.g, r.b, 1.0f};
    EXPECT_EQ(SkeletonInstance_GetSlotColour(&h.s, "body"), r.expected) << r.r << " " << r.g << " " << r.b;
  }
  SkeletonInstance_SetSlotAlpha(&h.s, "body", 2.5f);
  EXPECT_EQ(body->color.a, 1.0f) << "clamped";
  // Written straight into the field, past the setter that clamps, to show that reading returns
  // what is there.
  body->color.a = 1.5f;
  EXPECT_EQ(SkeletonInstance_GetSlotAlpha(&h.s, "body"), 1.5f) << "read unclamped";
  SkeletonInstance_SetSlotAlpha(&h.s, "body", 0.25f);
  EXPECT_EQ(SkeletonInstance_GetSlotAlpha(&h.s, "body"), 0.25f);

  SkeletonInstance none = {};
  // A name that differs in case, an instance without a skeleton and a null instance all read as
  // opaque white.
  const SkeletonInstance* withoutSlot[] = {&h.s, &none, nullptr};
  for (const SkeletonInstance* s : withoutSlot) {
    EXPECT_EQ(SkeletonInstance_GetSlotColour(s, "Body"), 4294967295u);
    EXPECT_EQ(SkeletonInstance_GetSlotAlpha(s, "Body"), 1.0f);
  }
  // The setters pass over an instance without a skeleton and a name that no slot has; the body's
  // alpha is still the 0.25 set before.
  SkeletonInstance_SetSlotColour(&none, "body", 0);
  SkeletonInstance_SetSlotAlpha(&h.s, "nothing", 0);
  EXPECT_EQ(body->color.a, 0.25f);
}

// The attachment is taken from the live slot. Clearing it on the instance turns the entry into
// "(none)" without touching the sprite data.
TEST_F(SkeletonSlots, SlotMapsShowWhatTheInstanceShowsNowAndOutliveTheList) {
  skeltest::Held h(data_);
  Slot(h, "hit")->attachment = nullptr;  // shows nothing now
  SkeletonInstance_GetSlotDataList(&h.s, &list_);
  ASSERT_EQ(list_.m_Size, 2);
  const struct {
    const char* name;
    const char* bone;
    const char* attachment;
  } expected[] = {{"hit", "root", "(none)"}, {"body", "arm", "body"}};
  std::vector<int32_t> maps;
  // Only the indices are kept; the list is emptied before the maps are looked up.
  for (int32_t i = 0; i < list_.m_Size; ++i) maps.push_back(static_cast<int32_t>(RValueToReal(&list_.m_Elements.items[i])));
  list_.Clear();
  for (size_t i = 0; i < maps.size(); ++i) {
    CDsMap* map = FindDsMap(maps[i]);
    ASSERT_NE(map, nullptr);
    const DsMapPair* name = map->FindString("name");
    const DsMapPair* bone = map->FindString("bone");
    const DsMapPair* shown = map->FindString("attachment");
    ASSERT_TRUE(name != nullptr && bone != nullptr && shown != nullptr);
    EXPECT_STREQ(RValueStringText(&name->value), expected[i].name);
    EXPECT_STREQ(RValueStringText(&bone->value), expected[i].bone);
    EXPECT_STREQ(RValueStringText(&shown->value), expected[i].attachment);
  }
  // The list has been empty since the indices were taken, so a size of 0 covers both calls.
  SkeletonInstance none = {};
  SkeletonInstance_GetSlotDataList(&none, &list_);
  SkeletonInstance_GetSlotDataList(&h.s, nullptr);
  EXPECT_EQ(list_.m_Size, 0);
}

}  // namespace
