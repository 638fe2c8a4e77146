#include "skel/SkeletonJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SkelFixture.h"

namespace {

struct Loaded {
  spAtlas* atlas = nullptr;
  spSkeletonJson* json = nullptr;
  spSkeletonData* data = nullptr;
  ~Loaded() {
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
  }
};

// The JSON text in a block of exactly its length.
void Load(Loaded& l, const std::string& text) {
  std::string atlasText = skeltest::Fixture("hero.atlas");
  l.atlas = spAtlas_create(atlasText.data(), int(atlasText.size()), "", nullptr);
  ASSERT_NE(l.atlas, nullptr) << spAtlas_lastError();
  l.json = spSkeletonJson_create(l.atlas);
  std::unique_ptr<char[]> block(new char[text.size()]);
  std::copy(text.begin(), text.end(), block.get());
  l.data = spSkeletonJson_readSkeletonData(l.json, block.get(), int(text.size()));
}

void ExpectColour(const spColor& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

TEST(SkeletonJsonTest, HeroReadsBack) {
  Loaded l;
  Load(l, skeltest::Fixture("hero.json"));
  ASSERT_NE(l.data, nullptr) << l.json->error;
  EXPECT_EQ(l.json->error, nullptr);
  const spSkeletonData* d = l.data;
  EXPECT_STREQ(d->hash, "h3r0");
  EXPECT_STREQ(d->version, "4.0.64");
  EXPECT_EQ(d->x, -20);
  EXPECT_EQ(d->y, -5);
  EXPECT_EQ(d->width, 40);
  EXPECT_EQ(d->height, 60.5f);

  ASSERT_EQ(d->boneCount, 3);
  const spBoneData* root = d->bones[0];
  const spBoneData* torso = d->bones[1];
  const spBoneData* head = d->bones[2];
  EXPECT_STREQ(root->name, "root");
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(root->scaleX, 1);
  EXPECT_EQ(root->transformMode, spTransformMode::Normal);
  EXPECT_EQ(torso->parent, root);
  EXPECT_EQ(torso->index, 1);
  EXPECT_EQ(torso->length, 20);
  EXPECT_EQ(torso->y, 10);
  EXPECT_EQ(torso->rotation, 90);
  EXPECT_FALSE(torso->skinRequired);
  EXPECT_EQ(head->parent, torso);
  EXPECT_EQ(head->x, 20);
  EXPECT_EQ(head->scaleX, 2);
  EXPECT_EQ(head->scaleY, 0.5f);
  EXPECT_EQ(head->shearX, 5);
  EXPECT_EQ(head->shearY, -5);
  EXPECT_EQ(head->transformMode, spTransformMode::NoScale);
  EXPECT_TRUE(head->skinRequired);
  ExpectColour(head->color, 1, 128 / 255.f, 0, 1);
  EXPECT_EQ(spSkeletonData_findBone(d, "head"), head);
  EXPECT_EQ(spSkeletonData_findBone(d, "arm"), nullptr);

  ASSERT_EQ(d->slotCount, 4);
  const spSlotData* headSlot = spSkeletonData_findSlot(d, "head");
  ASSERT_NE(headSlot, nullptr);
  EXPECT_EQ(headSlot->index, 1);
  EXPECT_EQ(headSlot->boneData, head);
  EXPECT_STREQ(headSlot->attachmentName, "head");
  ExpectColour(headSlot->color, 1, 0, 0, 128 / 255.f);
  ASSERT_NE(headSlot->darkColor, nullptr);
  ExpectColour(*headSlot->darkColor, 0, 1, 64 / 255.f, 1);
  const spSlotData* hat = d->slots[2];
  EXPECT_EQ(hat->attachmentName, nullptr);
  EXPECT_EQ(hat->darkColor, nullptr);
  EXPECT_EQ(hat->blendMode, spBlendMode::Additive);
  ExpectColour(hat->color, 1, 1, 1, 1);
  EXPECT_EQ(d->slots[3]->blendMode, spBlendMode::Multiply);
  EXPECT_EQ(d->slots[0]->blendMode, spBlendMode::Normal);

  ASSERT_EQ(d->skinCount, 2);
  EXPECT_EQ(d->defaultSkin, d->skins[0]);
  const spSkin* alt = spSkeletonData_findSkin(d, "alt");
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(d->defaultSkin->entryCount, 3);
  EXPECT_EQ(alt->entryCount, 2);
  auto* face = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(d->defaultSkin, 1, "head"));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->super.type, spAttachmentType::Region);
  EXPECT_STREQ(face->super.name, "head");
  EXPECT_STREQ(face->path, "face");
  EXPECT_EQ(face->region, spAtlas_lookupRegion(l.atlas, "face"));
  EXPECT_EQ(face->x, 4);
  EXPECT_EQ(face->width, 8);
  ExpectColour(face->color, 1, 1, 1, 128 / 255.f);
  // The entry keeps its key; the attachment takes the name given inside it.
  auto* altFace = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(alt, 1, "head"));
  ASSERT_NE(altFace, nullptr);
  EXPECT_STREQ(altFace->super.name, "head-alt");
  EXPECT_STREQ(altFace->path, "face-alt");
  EXPECT_EQ(spSkin_getAttachment(alt, 0, "head"), nullptr);
  auto* shadow = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(d->defaultSkin, 3, "shadow"));
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->scaleX, 1.5f);
  EXPECT_EQ(shadow->scaleY, 1);
  EXPECT_EQ(shadow->height, 4);

  ASSERT_EQ(d->eventCount, 2);
  const spEventData* step = spSkeletonData_findEvent(d, "step");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->intValue, 3);
  EXPECT_EQ(step->floatValue, 0.25f);
  EXPECT_STREQ(step->stringValue, "left");
  EXPECT_EQ(step->audioPath, nullptr);
  EXPECT_EQ(step->volume, 1);
  const spEventData* shout = spSkeletonData_findEvent(d, "shout");
  ASSERT_NE(shout, nullptr);
  EXPECT_EQ(shout->intValue, -1);
  EXPECT_EQ(shout->floatValue, 2);
  EXPECT_STREQ(shout->stringValue, "hey");
  EXPECT_STREQ(shout->audioPath, "shout.ogg");
  EXPECT_EQ(shout->volume, 0.5f);
  EXPECT_EQ(shout->balance, -0.5f);
}

TEST(SkeletonJsonTest, TheTextEndsWithItsFirstValue) {
  Loaded l;
  Load(l, "{\"bones\": [{\"name\": \"root\"}]}page.png\nsize: 4,4\n");
  ASSERT_NE(l.data, nullptr) << l.json->error;
  EXPECT_EQ(l.data->boneCount, 1);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(SkeletonJsonTest, BrokenTextsGiveNoDataAndNameTheFault) {
  const std::string hero = skeltest::Fixture("hero.json");
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {hero.substr(0, 40), "Invalid skeleton JSON: unexpected end of data at byte 40"},
      {"{\"bones\": [}", "Invalid skeleton JSON: unexpected character at byte 11"},
      {Replaced(hero, "\"bone\": \"root\"", "\"bone\": \"arm\""), "Slot bone not found: arm"},
      {Replaced(hero, "\"parent\": \"torso\"", "\"parent\": \"neck\""), "Parent bone not found: neck"},
      // A parent must come before its child.
      {"{\"bones\": [{\"name\": \"a\", \"parent\": \"b\"}, {\"name\": \"b\"}]}", "Parent bone not found: b"},
      {Replaced(hero, "\"path\": \"hat\"", "\"path\": \"cap\""), "Region not found in atlas: cap"},
      {Replaced(hero, "\"events\": {", "\"bones\": 5, \"events\": {"), "Expected array for bones"},
      {Replaced(hero, "\"x\": 4,", "\"x\": \"4\","), "Expected number for x of head"},
      {Replaced(hero, "\"ff000080\"", "\"ff0000\""), "Expected colour for color of head"},
      {Replaced(hero, "\"noScale\"", "\"stretch\""), "Expected transform mode for transform of head"},
      {Replaced(hero, "\"hat\": {\"hat\"", "\"cap\": {\"hat\""), "Slot not found: cap"},
      {Replaced(hero, "\"int\": 3", "\"int\": 3.5"), "Expected integer for int of step"},
      {"[]", "Expected object for skeleton JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Loaded l;
    Load(l, c.text);
    EXPECT_EQ(l.data, nullptr);
    ASSERT_NE(l.json->error, nullptr);
    EXPECT_STREQ(l.json->error, c.error);
  }
}

TEST(SkeletonJsonTest, AGoodReadClearsTheLastError) {
  Loaded l;
  Load(l, "{\"bones\": 1}");
  ASSERT_NE(l.json->error, nullptr);
  l.data = spSkeletonJson_readSkeletonData(l.json, "{}");
  ASSERT_NE(l.data, nullptr);
  EXPECT_EQ(l.json->error, nullptr);
  EXPECT_EQ(l.data->defaultSkin, nullptr);
}

}  // namespace
