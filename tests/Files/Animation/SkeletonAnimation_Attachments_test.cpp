// What slots show by name, and custom attachments made on engine textures:
// created, replaced, destroyed, made from sprite frames and copied with an
// instance.
#include "Files/Animation/SkeletonAnimation_Attachments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Sprite/Sprite_Main.h"
#include "SkeletonRig.h"
#include "skel/Attachment.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonData.h"
#include "support/ConsoleCapture.h"

namespace {

using skeltest::Held;

// Slots "body" and "head"; the default skin gives "body" the point "body"
// and "head" the point "cap"; skin "extra" alone has "hat" for "head" and
// its own "cap". Two animations with a mix between them.
constexpr const char* kDressed =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root","scaleX":1.5}],)"
    R"("slots":[{"name":"body","bone":"root","attachment":"body"},{"name":"head","bone":"root","attachment":"cap"}],)"
    R"("skins":[{"name":"default","attachments":{"body":{"body":{"type":"point"}},"head":{"cap":{"type":"point"}}}},)"
    R"({"name":"extra","attachments":{"head":{"hat":{"type":"point"},"cap":{"type":"point","x":3}}}}],)"
    R"("animations":{"walk":{},"run":{}}})";

// Gives the tests an instance source made from kDressed and one 64 x 32 texture slot filled in by
// hand, so custom attachments have a page to lie on without loading an image. The tests work on
// slots and attachments by name, and compare pointers where two attachments share a name.
class SkeletonAttachments : public skeltest::SkeletonRig {
 protected:
  void SetUp() override {
    SkeletonRig::SetUp();
    dressed_ = Read(kDressed);
    texture_ = GR_Texture_AllocSlot();
    // The entry is reached by index only once the slot has been allocated. Here it gets a size and
    // its in-use mark but no pixels, which is enough because the tests look at sizes, coordinates
    // and ids.
    CTexture& t = g_Textures.entries[static_cast<size_t>(texture_)];
    t.inUse = 1;
    t.width = 64;
    t.height = 32;
    // The reciprocals must agree with width and height, so change both pairs together.
    t.reciprocalWidth = 1.0f / 64;
    t.reciprocalHeight = 1.0f / 32;
  }
  // Undoes SetUp in reverse: the textures go first, then the rig underneath.
  void TearDown() override {
    Textures_Free();
    SkeletonRig::TearDown();
  }
  // Compares by text, since slots are known by their data's name. Gives null for an unknown name,
  // and most callers use the result at once, so a misspelt name would crash the test rather than
  // fail an expectation.
  static spSlot* Slot(SkeletonInstance& s, const char* name) {
    for (int i = 0; i < s.skeleton->slotCount; ++i)
      if (std::string(s.skeleton->slots[i]->data->name) == name) return s.skeleton->slots[i];
    return nullptr;
  }
  // Keeps the array's order and its duplicates, so one comparison checks which attachments exist
  // and where each stands.
  static std::vector<std::string> CustomNames(const SkeletonInstance& s) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < s.customAttachmentCount; ++i) names.emplace_back(s.customAttachments[i]->name);
    return names;
  }
  // A checked downcast: null for a null attachment or one of another type. The cast relies on the
  // common attachment part lying at the start of spRegionAttachment.
  static const spRegionAttachment* Region(const spAttachment* a) {
    return a != nullptr && a->type == spAttachmentType::Region ? reinterpret_cast<const spRegionAttachment*>(a)
                                                               : nullptr;
  }
  // Makes an 8 x 4 region from the texture's corner: on 64 x 32 that ends at u2 = 8/64 and v2 =
  // 4/32, both 0.125. Only x varies, which lets a test tell apart two attachments of the same
  // name.
  void Create(SkeletonInstance& s, const char* name, bool replace = false, float x = 0) {
    CustomAttachmentDesc d = {8, 4, 0, 0, 0.125f, 0.125f, x, 0, 1, 1, 0, 1, 1, 1, 1};
    SkeletonInstance_CreateCustomAttachment(&s, name, "page", static_cast<int16_t>(texture_), replace, d);
  }

  SkeletonSpriteData* dressed_ = nullptr;
  int32_t texture_ = -1;
};

// Each step starts from what the last one left in "head", so the order of the calls matters.
TEST_F(SkeletonAttachments, NamesAreFoundInTheShownSkinThenOtherSkinsThenCustomOnes) {
  Held h(dressed_);
  spSlot* head = Slot(h.s, "head");
  EXPECT_STREQ(SkeletonInstance_GetAttachment(&h.s, "head"), "cap");
  // Only skin "extra" has "hat": found there though the default skin is shown.
  SkeletonInstance_SetAttachment(&h.s, "head", "hat", false);
  EXPECT_STREQ(SkeletonInstance_GetAttachment(&h.s, "head"), "hat");
  // The shown skin goes first among equal names.
  SkeletonInstance_SetAttachment(&h.s, "head", "cap", false);
  // Compared by pointer because both skins have a "cap" for this slot, and the name alone could
  // not show which one was taken.
  EXPECT_EQ(head->attachment, spSkin_getAttachment(h.s.skeletonData->defaultSkin, head->data->index, "cap"));
  // A custom attachment of the same name loses to the skin, unless custom only.
  Create(h.s, "cap");
  SkeletonInstance_SetAttachment(&h.s, "head", "cap", false);
  // At this point a skin and the custom list both answer to "cap", so the last argument alone
  // decides between them.
  EXPECT_NE(head->attachment, h.s.customAttachments[0]);
  SkeletonInstance_SetAttachment(&h.s, "head", "cap", true);
  EXPECT_EQ(head->attachment, h.s.customAttachments[0]);
  // Unknown names leave the slot; no name clears it.
  SkeletonInstance_SetAttachment(&h.s, "head", "crown", false);
  // The skeleton has no slot "neck". The call finds nothing to change, and "head" must still show
  // the custom "cap" set above.
  SkeletonInstance_SetAttachment(&h.s, "neck", "cap", false);
  EXPECT_EQ(head->attachment, h.s.customAttachments[0]);
  SkeletonInstance_SetAttachment(&h.s, "head", nullptr, false);
  EXPECT_EQ(head->attachment, nullptr);
  // An empty slot and an unknown slot both read as the empty text, not as null, so a caller cannot
  // tell them apart by this result.
  EXPECT_STREQ(SkeletonInstance_GetAttachment(&h.s, "head"), "");
  EXPECT_STREQ(SkeletonInstance_GetAttachment(&h.s, "neck"), "");

  // Skin attachments belong to a slot, so "hat" is found for "head" but not for "body". Custom
  // ones belong to none: the custom "cap" made above is found for "body", and even for "neck",
  // which is no slot at all. Clearing "head" did not remove it from the instance.
  const struct {
    const char* slot;
    const char* name;
    bool customOnly;
    bool found;
  } finds[] = {{"head", "hat", false, true},  {"body", "hat", false, false}, {"head", "hat", true, false},
               {"neck", "cap", false, true},  {"body", "cap", true, true},   {"head", "crown", false, false}};
  for (const auto& f : finds)
    EXPECT_EQ(SkeletonInstance_FindAttachment(&h.s, f.slot, f.name, f.customOnly) != nullptr, f.found)
        << f.slot << " " << f.name << " " << f.customOnly;
}

TEST_F(SkeletonAttachments, AMissingSkeletonOrSkinIsReportedAndChangesNothing) {
  test::ConsoleCapture console;
  // A zeroed instance has no skeleton, which is the first thing the call reports.
  SkeletonInstance none = {};
  SkeletonInstance_SetAttachment(&none, "head", "hat", false);
  EXPECT_EQ(console.Text(), "Skeleton instance invalid - attempting to set attachment \"hat\" on slot \"head\"\n");
  // Cleared so the exact comparison below sees the second message alone.
  console.Clear();
  Held h(dressed_);
  // The skeleton is whole here and lacks only its skin. The null name would otherwise clear the
  // slot, so "cap" still showing proves that the skin is checked before anything is changed. The
  // message prints the null name as an empty text.
  h.s.skeleton->skin = nullptr;
  SkeletonInstance_SetAttachment(&h.s, "head", nullptr, false);
  EXPECT_EQ(console.Text(), "Skeleton instance has no skin set so cannot set attachment \"\" on slot \"head\"\n");
  EXPECT_STREQ(SkeletonInstance_GetAttachment(&h.s, "head"), "cap");
}

// One instance is taken through a chain of states, and later steps rely on earlier ones. The
// custom names go: a; a, a; a; a, b; a, b with "a" replaced; a, b, c; a, c.
TEST_F(SkeletonAttachments, CustomAttachmentsAreMadeReplacedAndDestroyedInOrder) {
  Held h(dressed_);
  Create(h.s, "a");
  const spRegionAttachment* a = Region(h.s.customAttachments[0]);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 8);
  EXPECT_EQ(a->height, 4);
  // Attachments and their atlases stand in two parallel arrays: index 0 here is the atlas of the
  // attachment at index 0.
  const spAtlas* atlas = h.s.customAttachmentAtlases[0];
  ASSERT_NE(atlas->pages, nullptr);
  EXPECT_STREQ(atlas->pages->name, "page");
  EXPECT_EQ(atlas->pages->width, 64) << "the page has the texture's size";
  const auto* record = static_cast<const AtlasPageTexture*>(atlas->pages->rendererObject);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->textureId, texture_);
  // The texture id was handed in by the caller, so the page is marked as borrowing it. A page that
  // reads its own image has 0 here.
  EXPECT_EQ(record->borrowed, 1);
  EXPECT_EQ(a->region, atlas->regions);
  // The even places hold the u of the four corners. Summing them gives 2 * 0 + 2 * 0.125 = 0.25
  // whichever corner comes first, and powers of two make the comparison exact.
  EXPECT_EQ(a->uvs[0] + a->uvs[2] + a->uvs[4] + a->uvs[6], 0.25f) << "the region's u and u2, twice each";

  // A second of the same name is refused but appended, so the first still answers.
  {
    ErrorSuppressScope quiet;
    // Lowered first, so that finding it raised below can only be the work of this call.
    g_ErrorFlag = false;
    Create(h.s, "a", false, 5);
    EXPECT_TRUE(g_ErrorFlag);
  }
  EXPECT_EQ(CustomNames(h.s), std::vector<std::string>({"a", "a"}));
  SkeletonInstance_SetAttachment(&h.s, "body", "a", true);
  EXPECT_EQ(Slot(h.s, "body")->attachment, h.s.customAttachments[0]);
  // Takes away the first "a" only. The second one, with x 5, moves to index 0 and is the "a" the
  // next steps work with.
  ASSERT_TRUE(SkeletonInstance_DestroyCustomAttachment(&h.s, "a"));
  EXPECT_EQ(Slot(h.s, "body")->attachment, nullptr) << "a destroyed attachment leaves the slots it was shown in";

  // Replacing one shown in two slots switches both.
  Create(h.s, "b");
  SkeletonInstance_SetAttachment(&h.s, "body", "a", true);
  SkeletonInstance_SetAttachment(&h.s, "head", "a", true);
  // With replace set, the new attachment takes the old one's place at index 0 instead of going to
  // the end. Its x of 9 against the old 5 shows that it really is the new one.
  Create(h.s, "a", true, 9);
  EXPECT_EQ(CustomNames(h.s), std::vector<std::string>({"a", "b"}));
  EXPECT_EQ(Region(h.s.customAttachments[0])->x, 9);
  EXPECT_EQ(Slot(h.s, "body")->attachment, h.s.customAttachments[0]);
  EXPECT_EQ(Slot(h.s, "head")->attachment, h.s.customAttachments[0]);

  // Destroying the middle one of three keeps the others in order.
  Create(h.s, "c");
  ASSERT_TRUE(SkeletonInstance_DestroyCustomAttachment(&h.s, "b"));
  EXPECT_EQ(CustomNames(h.s), std::vector<std::string>({"a", "c"}));
  // "b" is already gone, so there is nothing to destroy and the answer is false; a null instance
  // gives the same.
  EXPECT_FALSE(SkeletonInstance_DestroyCustomAttachment(&h.s, "b"));
  EXPECT_FALSE(SkeletonInstance_DestroyCustomAttachment(nullptr, "a"));
}

TEST_F(SkeletonAttachments, SpriteFramesBecomeAttachmentsOnTheirTexturePlace) {
  Held h(dressed_);
  CSprite sprite;
  sprite.m_name = "spr_hat";
  // The first frame is a whole 8 x 4 picture at (16, 8) on the page. The second is a 6 x 4 piece
  // lying at (1, 2) inside an 8 x 8 frame, which makes it cropped.
  TexturePageEntry frames[2] = {{16, 8, 8, 4, 0, 0, 8, 4, 8, 4, static_cast<int16_t>(texture_)},
                                {0, 0, 6, 4, 1, 2, 6, 4, 8, 8, static_cast<int16_t>(texture_)}};
  TexturePageEntry* table[2] = {&frames[0], &frames[1]};
  sprite.m_entries = table;
  sprite.m_entryCount = 2;
  sprite.m_frameCount = 2;
  test::ConsoleCapture console;
  // Frame 2 of 2 is frame 0; the colour is split by byte and alpha clamped.
  SkeletonSprite_CreateSpriteAttachment(&h.s, "hat", &sprite, 2, 3, 4, 1, 1, 0, 0x0000FF, 2.0f, false);
  ASSERT_EQ(h.s.customAttachmentCount, 1);
  const spRegionAttachment* hat = Region(h.s.customAttachments[0]);
  const spAtlasRegion* r = h.s.customAttachmentAtlases[0]->regions;
  // The region is the frame's rectangle divided by the texture's size: from 16/64 to (16 + 8)/64
  // across, and from 8/32 to (8 + 4)/32 down.
  EXPECT_FLOAT_EQ(r->u, 16.0f / 64);
  EXPECT_FLOAT_EQ(r->v, 8.0f / 32);
  EXPECT_FLOAT_EQ(r->u2, 24.0f / 64);
  EXPECT_FLOAT_EQ(r->v2, 12.0f / 32);
  EXPECT_STREQ(h.s.customAttachmentAtlases[0]->pages->name, "spr_hat");
  EXPECT_EQ(hat->x, 3);
  EXPECT_EQ(hat->y, 4);
  // The colour passed was 0x0000FF. Its low byte is red, so red is 1 and blue is 0.
  EXPECT_EQ(hat->color.r, 1.0f);
  EXPECT_EQ(hat->color.b, 0.0f);
  EXPECT_EQ(hat->color.a, 1.0f);
  EXPECT_EQ(console.Text(), "");

  // A cropped frame warns and is made, placed by its offset in the frame.
  SkeletonSprite_CreateSpriteAttachment(&h.s, "cropped", &sprite, 1, 3, 4, 1, 1, 0, 0xFFFFFFFF, 1, false);
  EXPECT_EQ(console.Text(), "WARNING: Sprite 'spr_hat' is cropped, sprites used by Spine must be uncropped\n");
  ASSERT_EQ(h.s.customAttachmentCount, 2);
  // The offset in the frame is taken from the place asked for: x is 3 - 1 = 2 and y is 4 - 2 = 2.
  EXPECT_EQ(Region(h.s.customAttachments[1])->x, 2);
  EXPECT_EQ(Region(h.s.customAttachments[1])->y, 2);
  console.Clear();

  // No frames (with entries or without): refused with the message.
  for (int32_t count : {0, 2}) {
    // Each round breaks one condition alone: first a frame count of 0 with a good table, then two
    // frames with no table.
    sprite.m_frameCount = count == 0 ? 0 : 2;
    sprite.m_entries = count == 0 ? table : nullptr;
    SkeletonSprite_CreateSpriteAttachment(&h.s, "none", &sprite, 0, 0, 0, 1, 1, 0, 0, 1, false);
    EXPECT_EQ(console.Text(), "ERROR: Sprite 'spr_hat' is not valid for use as an attachment\n") << count;
    console.Clear();
  }
  EXPECT_EQ(h.s.customAttachmentCount, 2);
  // The table is on the stack and the name is a literal. Both pointers are dropped before the
  // sprite goes out of scope, so its destruction cannot reach memory it does not own.
  sprite.m_entries = nullptr;
  sprite.m_name = nullptr;
}

TEST_F(SkeletonAttachments, ACopyHasItsOwnCustomAttachmentsSlotsMixesAndPose) {
  // Made with New rather than Held because the source has to be deleted halfway through, before
  // its copy.
  auto* source = SkeletonInstance_New(dressed_);
  ASSERT_NE(source, nullptr);
  Create(*source, "a", false, 7);
  Create(*source, "b");
  SkeletonInstance_SetAttachment(source, "body", "a", true);
  SkeletonInstance_SetAttachment(source, "head", "hat", false);
  SkeletonInstance_SetMix(source, "walk", "run", 0.25f);
  SkeletonInstance_SetAnimation(source, "run", 1, true, nullptr);
  source->drawCollision = 1;
  SkeletonInstance* copy = SkeletonInstance_Copy(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(CustomNames(*copy), std::vector<std::string>({"a", "b"}));
  EXPECT_NE(copy->customAttachments[0], source->customAttachments[0]);
  EXPECT_NE(copy->customAttachmentAtlases[0], source->customAttachmentAtlases[0]);
  // The slot must be pointed at the copy's attachment. A plain copy of the pointer would still
  // show the source's and would dangle once the source is deleted.
  EXPECT_EQ(Slot(*copy, "body")->attachment, copy->customAttachments[0]) << "the copy shows its own";
  EXPECT_STREQ(SkeletonInstance_GetAttachment(copy, "head"), "hat");
  ASSERT_EQ(copy->stateData->mixCount, source->stateData->mixCount);
  EXPECT_EQ(copy->stateData->mixes[0].duration, 0.25f);
  ASSERT_NE(SkeletonInstance_GetTrack(copy, 1), nullptr);
  EXPECT_STREQ(SkeletonInstance_GetTrack(copy, 1)->animation->name, "run");
  EXPECT_EQ(copy->drawCollision, 1);
  EXPECT_EQ(copy->dirty, 0);
  EXPECT_EQ(copy->skeleton->scaleX, 1.5f) << "scaled as the source's root bone";
  // Deleted before the last checks on purpose: anything the copy still shared with the source's
  // attachments would now be read after it was freed.
  SkeletonInstance_Delete(source);
  // The copy's attachments outlive the source.
  const spRegionAttachment* a = Region(copy->customAttachments[0]);
  EXPECT_EQ(a->x, 7);
  // The page record is the copy's own, but it names the same texture slot: the texture itself is
  // not duplicated.
  EXPECT_EQ(static_cast<const AtlasPageTexture*>(copy->customAttachmentAtlases[0]->pages->rendererObject)->textureId,
            texture_);
  SkeletonInstance_Delete(copy);
}

}  // namespace
