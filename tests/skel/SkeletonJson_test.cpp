/*
 * Reads skeleton texts through spSkeletonJson and compares the resulting spSkeletonData, or the
 * reader's error string, with values written out by hand. Load builds the atlas first, gives it to
 * the reader and passes the text with its length; a Loaded in the test owns all three and frees
 * them at scope end. Two tests walk the hero fixture, the others feed small or damaged texts, many
 * of them made from the hero by one replacement. A failed read must give null data and leave a
 * message in json->error; a good one leaves that null. The expected numbers mirror hero.json and
 * hero.atlas, so a change in either has to be followed here.
 */
#include "skel/SkeletonJson.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SkelFixture.h"
#include "skel/Animation.h"

namespace {

// Owns what Load fills in. The destructor works backwards from the data to the atlas, because
// region attachments in the data point at regions the atlas owns. After a refused text data is
// still null, so disposing also has to accept null.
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
  // The block has no terminating zero, so the reader must go by the length it is given. A read one
  // byte too far leaves the allocation, where a memory checker can catch it; inside a std::string
  // it would just find the terminator.
  std::unique_ptr<char[]> block(new char[text.size()]);
  std::copy(text.begin(), text.end(), block.get());
  l.data = spSkeletonJson_readSkeletonData(l.json, block.get(), int(text.size()));
}

// Channels are bytes divided by 255, so callers write 128 / 255.f for the hex pair 80.
// EXPECT_FLOAT_EQ allows a few units in the last place, which leaves the reader free to divide or
// to multiply by a reciprocal.
void ExpectColour(const spColor& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

// Goes through the sections of the hero in turn: header, bones, slots, skins, events, animations.
// Counts and looked-up pointers are checked with ASSERT before they are used, so a short array
// ends the test instead of being read past its end.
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
  EXPECT_EQ(root->inherit, spBoneInherit::Normal);
  // Compares addresses: a parent is the record in this same bones array, not a copy of it.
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
  EXPECT_EQ(head->inherit, spBoneInherit::NoScale);
  EXPECT_TRUE(head->skinRequired);
  ExpectColour(head->color, 1, 128 / 255.f, 0, 1);
  EXPECT_EQ(spSkeletonData_findBone(d, "head"), head);
  EXPECT_EQ(spSkeletonData_findBone(d, "arm"), nullptr);

  ASSERT_EQ(d->slotCount, 4);
  // The slot's index, 1 here, is the number under which skins file their entries, so the
  // getAttachment calls below pass 1 for this slot.
  const spSlotData* headSlot = spSkeletonData_findSlot(d, "head");
  ASSERT_NE(headSlot, nullptr);
  EXPECT_EQ(headSlot->index, 1);
  EXPECT_EQ(headSlot->boneData, head);
  EXPECT_STREQ(headSlot->attachmentName, "head");
  // The text is ff000080: red 255, green 0, blue 0, alpha 128.
  ExpectColour(headSlot->color, 1, 0, 0, 128 / 255.f);
  // The dark colour is held by pointer, and null says that the slot has none, as for the hat slot
  // below. Code that reads it has to test the pointer first.
  ASSERT_NE(headSlot->darkColor, nullptr);
  ExpectColour(*headSlot->darkColor, 0, 1, 64 / 255.f, 1);
  const spSlotData* hat = d->slots[2];
  EXPECT_EQ(hat->attachmentName, nullptr);
  EXPECT_EQ(hat->darkColor, nullptr);
  EXPECT_EQ(hat->blendMode, spSlotBlend::Additive);
  ExpectColour(hat->color, 1, 1, 1, 1);
  EXPECT_EQ(d->slots[3]->blendMode, spSlotBlend::Multiply);
  EXPECT_EQ(d->slots[0]->blendMode, spSlotBlend::Normal);

  ASSERT_EQ(d->skinCount, 2);
  // The default skin is one of the listed skins, reached by a second pointer, so it must not be
  // freed twice.
  EXPECT_EQ(d->defaultSkin, d->skins[0]);
  const spSkin* alt = spSkeletonData_findSkin(d, "alt");
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(d->defaultSkin->entryCount, 9);
  EXPECT_EQ(alt->entryCount, 3);
  // An spAttachment is the leading part, super, of the larger struct, which is why the pointer can
  // be cast. The type field checked below tells which struct it is.
  auto* face = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(d->defaultSkin, 1, "head"));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->super.type, spAttachmentType::Region);
  EXPECT_STREQ(face->super.name, "head");
  EXPECT_STREQ(face->path, "face");
  // The attachment points at the atlas's own region record, so the atlas has to stay alive as long
  // as the data is drawn from.
  EXPECT_EQ(face->region, spAtlas_lookupRegion(l.atlas, "face"));
  EXPECT_EQ(face->x, 4);
  EXPECT_EQ(face->width, 8);
  ExpectColour(face->color, 1, 1, 1, 128 / 255.f);
  // The entry keeps its key; the attachment takes the name given inside it.
  auto* altFace = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(alt, 1, "head"));
  ASSERT_NE(altFace, nullptr);
  EXPECT_STREQ(altFace->super.name, "head-alt");
  EXPECT_STREQ(altFace->path, "face-alt");
  // Entries are keyed by slot index and name together: "head" exists in this skin under slot 1,
  // but not under slot 0.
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

  ASSERT_EQ(d->animationCount, 2);
  const spAnimation* walk = spSkeletonData_findAnimation(d, "walk");
  const spAnimation* run = spSkeletonData_findAnimation(d, "run");
  ASSERT_NE(walk, nullptr);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(walk->duration, 1);
  EXPECT_EQ(walk->timelineCount, 2);
  const spTimeline* rotate = walk->timelines[0];
  EXPECT_EQ(rotate->type, SP_TIMELINE_BONE_ROTATION);
  // For a bone timeline the target is an index into the bones array; 1 is the torso.
  EXPECT_EQ(rotate->target, 1);
  EXPECT_EQ(rotate->keyCount, 3);
  EXPECT_EQ(rotate->values[1], 15);
  // The curve is stored at the key it starts from, so curves[1] belongs to the same key as the
  // value 15 above.
  EXPECT_EQ(rotate->curves[1], spCurve::Stepped);
  EXPECT_EQ(rotate->curves[0], spCurve::Linear);
  EXPECT_EQ(run->duration, 0.4f);
  EXPECT_EQ(run->timelineCount, 4);
  EXPECT_EQ(run->timelines[0]->type, SP_TIMELINE_BONE_POSITION);
  EXPECT_EQ(run->timelines[0]->curves[0], spCurve::Bezier);
  EXPECT_EQ(run->timelines[0]->bezier[2], 0.75f);
  // The key carries its own value, 7, while the event it points to keeps -1 as its setup value. A
  // key that gives an int must not write it back into the shared event data.
  EXPECT_EQ(run->timelines[3]->events[0]->intValue, 7);
  EXPECT_EQ(run->timelines[3]->events[0]->data, shout);
  EXPECT_EQ(spSkeletonData_findAnimation(d, "jump"), nullptr);
}

// Looks up an entry and checks its type tag before casting to T. The reference count must be 1:
// after a read, the skin's entry is the sole holder of the attachment.
template <typename T>
const T* Entry(const spSkin* skin, int slot, const char* name, spAttachmentType type) {
  const spAttachment* a = spSkin_getAttachment(skin, slot, name);
  EXPECT_NE(a, nullptr) << name;
  // gtest's fatal assertions need a function that returns void, so the failure is recorded with
  // EXPECT and null goes back for the caller's ASSERT_NE to stop on.
  if (!a) return nullptr;
  EXPECT_EQ(a->type, type) << name;
  EXPECT_EQ(a->refCount, 1) << name;
  return reinterpret_cast<const T*>(a);
}

// Copies n values into a vector so that == compares elements rather than addresses and a failure
// prints both lists. The array must hold at least n values.
std::vector<float> Floats(const float* p, int n) { return std::vector<float>(p, p + n); }

TEST(SkeletonJsonTest, HeroAttachmentsOfEveryKind) {
  Loaded l;
  Load(l, skeltest::Fixture("hero.json"));
  ASSERT_NE(l.data, nullptr) << l.json->error;
  const spSkin* skin = l.data->defaultSkin;
  const spSkin* alt = spSkeletonData_findSkin(l.data, "alt");

  const auto* mesh = Entry<spMeshAttachment>(skin, 2, "hat-mesh", spAttachmentType::Mesh);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->region, spAtlas_lookupRegion(l.atlas, "hat"));
  EXPECT_STREQ(mesh->path, "hat");
  // Null bones marks an unweighted attachment: its vertices are plain x, y pairs in the space of
  // the slot's bone, so four vertices give 8 coordinates.
  EXPECT_EQ(mesh->super.bones, nullptr);
  EXPECT_EQ(mesh->super.worldCoordinateCount, 8);
  EXPECT_EQ(Floats(mesh->super.vertices, 8), (std::vector<float>{-5, 0, 5, 0, 5, 6, -5, 6}));
  EXPECT_EQ(mesh->triangleCount, 6);
  EXPECT_EQ(std::vector<int>(mesh->triangles, mesh->triangles + 6), (std::vector<int>{0, 1, 2, 2, 3, 0}));
  EXPECT_EQ(mesh->hullCount, 4);
  // Edge entries are not held to the vertex range: a 4 is accepted here, whereas a 4 among the
  // triangles of this four-vertex mesh is refused in the broken texts below.
  EXPECT_EQ(std::vector<int>(mesh->edges, mesh->edges + mesh->edgeCount), (std::vector<int>{0, 2, 2, 4}));
  EXPECT_EQ(mesh->width, 10);
  // The region is (32, 0)-(42, 6) of a 64 x 64 page.
  EXPECT_EQ(Floats(mesh->uvs, 8), (std::vector<float>{0.5f, 0, 0.65625f, 0, 0.65625f, 0.09375f, 0.5f, 0.09375f}));

  // The linked mesh has its parent's vertices on its own region, (24, 0)-(32, 8).
  const auto* linked = Entry<spMeshAttachment>(alt, 2, "hat-linked", spAttachmentType::LinkedMesh);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->parentMesh, mesh);
  EXPECT_EQ(linked->region, spAtlas_lookupRegion(l.atlas, "face-alt"));
  EXPECT_EQ(linked->super.worldCoordinateCount, 8);
  EXPECT_EQ(Floats(linked->super.vertices, 8), Floats(mesh->super.vertices, 8));
  // Equal contents in a separate array: the linked mesh owns its copy, so either mesh can be freed
  // or changed without touching the other's vertices.
  EXPECT_NE(linked->super.vertices, mesh->super.vertices);
  EXPECT_EQ(linked->triangleCount, 6);
  EXPECT_EQ(linked->hullCount, 4);
  EXPECT_EQ(linked->width, 8);
  // Page pixels over the page size: 24/64 = 0.375, 32/64 = 0.5 and 8/64 = 0.125.
  EXPECT_EQ(Floats(linked->uvs, 8), (std::vector<float>{0.375f, 0, 0.5f, 0, 0.5f, 0.125f, 0.375f, 0.125f}));

  const auto* weighted = Entry<spMeshAttachment>(skin, 0, "skin-mesh", spAttachmentType::Mesh);
  ASSERT_NE(weighted, nullptr);
  // Counts the coordinates that come out, two for each of the three vertices, not the stored
  // numbers, of which a weighted mesh has more.
  EXPECT_EQ(weighted->super.worldCoordinateCount, 6);
  // For each vertex a bone count and then that many bone indices: {1, 0} is one bone, the root;
  // {2, 0, 1} is root and torso; {1, 1} is the torso alone.
  EXPECT_EQ(std::vector<int>(weighted->super.bones, weighted->super.bones + weighted->super.boneCount),
            (std::vector<int>{1, 0, 2, 0, 1, 1, 1}));
  // One x, y, weight triple for each bone a vertex names, in the order of the list above. The
  // second vertex has two triples, (10, 0, 0.5) on the root and (0, 0, 0.5) on the torso, so four
  // influences make 12 floats.
  EXPECT_EQ(Floats(weighted->super.vertices, weighted->super.vertexCount),
            (std::vector<float>{0, 0, 1, 10, 0, 0.5f, 0, 0, 0.5f, 0, 5, 1}));

  const auto* box = Entry<spBoundingBoxAttachment>(skin, 0, "hitbox", spAttachmentType::BoundingBox);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->super.worldCoordinateCount, 8);
  EXPECT_EQ(Floats(box->super.vertices, 8), (std::vector<float>{0, 0, 8, 0, 8, 8, 0, 8}));
  ExpectColour(box->color, 96 / 255.f, 240 / 255.f, 0, 1);

  const auto* clip = Entry<spClippingAttachment>(skin, 3, "clip", spAttachmentType::Clipping);
  ASSERT_NE(clip, nullptr);
  // The text names the end slot; the reader resolves the name to the data's own slot record, and
  // an unknown name fails the whole read.
  EXPECT_EQ(clip->endSlot, spSkeletonData_findSlot(l.data, "head"));
  EXPECT_EQ(Floats(clip->super.vertices, 6), (std::vector<float>{0, 0, 10, 0, 0, 10}));
  ExpectColour(clip->color, 206 / 255.f, 58 / 255.f, 58 / 255.f, 1);

  const auto* point = Entry<spPointAttachment>(skin, 2, "tip", spAttachmentType::Point);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->x, 1);
  EXPECT_EQ(point->y, 7);
  EXPECT_EQ(point->rotation, 45);

  const auto* path = Entry<spPathAttachment>(skin, 2, "brim", spAttachmentType::Path);
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(path->closed);
  EXPECT_FALSE(path->constantSpeed);
  EXPECT_EQ(path->super.worldCoordinateCount, 12);
  // Twelve coordinates are six points, and three points make one curve, hence two lengths. The
  // broken texts below check that a single length is refused.
  EXPECT_EQ(Floats(path->lengths, path->lengthCount), (std::vector<float>{10, 20}));
}

// The reader stops once the first JSON value is complete. What follows the closing brace, here
// some atlas text, is neither parsed nor reported.
TEST(SkeletonJsonTest, TheTextEndsWithItsFirstValue) {
  Loaded l;
  Load(l, "{\"bones\": [{\"name\": \"root\"}]}page.png\nsize: 4,4\n");
  ASSERT_NE(l.data, nullptr) << l.json->error;
  EXPECT_EQ(l.data->boneCount, 1);
}

// Changes the first match and no other, so the pattern has to be distinctive or come first in the
// fixture. A pattern that is not found is recorded as a failure and the text returned unchanged,
// which then also fails its case because the hero reads without error.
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
  // Offsets in syntax errors count bytes from 0: in {"bones": [} the stray brace is byte 11, and a
  // text cut to 40 bytes ends at byte 40. Patterns must match the fixture's spacing exactly, and
  // the one for "cap" even spans a line break. Other rows sit just past a limit: index 4 in a mesh
  // of four vertices, five box vertices with coordinates for four, and 1e300, which a double holds
  // but a float does not.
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
      {Replaced(hero, "\"hat\": {\n        \"hat\": {\"path\"", "\"cap\": {\n        \"hat\": {\"path\""),
       "Slot not found: cap"},
      {Replaced(hero, "\"int\": 3", "\"int\": 3.5"), "Expected integer for int of step"},
      {"[]", "Expected object for skeleton JSON"},
      {Replaced(hero, "\"skin\": \"default\"", "\"skin\": \"extra\""), "Skin not found: extra"},
      {Replaced(hero, "\"parent\": \"hat-mesh\"", "\"parent\": \"tip\""), "Parent mesh not found: tip"},
      {Replaced(hero, "[1, 0, 0, 0, 1, 2,", "[1, 0, 0, 0, 1, 2, 7,"), "Expected vertices for vertices of skin-mesh"},
      {Replaced(hero, "\"vertexCount\": 4", "\"vertexCount\": 5"), "Expected vertices for vertices of hitbox"},
      {Replaced(hero, "[0, 1, 2, 2, 3, 0]", "[0, 1, 2, 2, 3, 4]"), "Expected vertex index for triangles of hat-mesh"},
      {Replaced(hero, "\"lengths\": [10, 20]", "\"lengths\": [10]"), "Expected 2 lengths for lengths of brim"},
      {Replaced(hero, "\"end\": \"head\"", "\"end\": \"feet\""), "Slot not found: feet"},
      // Numbers json-c takes that are none: NaN, the infinities, past the float range.
      {Replaced(hero, "\"x\": 4,", "\"x\": NaN,"), "Expected number for x of head"},
      {Replaced(hero, "\"x\": 4,", "\"x\": -Infinity,"), "Expected number for x of head"},
      {Replaced(hero, "{\"time\": 0.5, \"value\": 15", "{\"time\": 1e300, \"value\": 15"),
       "Animation walk: Expected number for time of rotate"},
      {Replaced(hero, "\"uvs\": [0, 0, 1, 0, 0, 1]", "\"uvs\": [0, 0, 1, 0, Infinity, 1]"),
       "Expected number for uvs of skin-mesh"},
      // A weighted vertex's bone count and bone index: whole and in range before anything else.
      {Replaced(hero, "[1, 0, 0, 0, 1, 2,", "[1e19, 0, 0, 0, 1, 2,"), "Expected vertices for vertices of skin-mesh"},
      {Replaced(hero, "[1, 0, 0, 0, 1, 2,", "[1, -1e19, 0, 0, 1, 2,"), "Expected vertices for vertices of skin-mesh"},
      {Replaced(hero, "[1, 0, 0, 0, 1, 2,", "[1, 0.5, 0, 0, 1, 2,"), "Expected vertices for vertices of skin-mesh"},
      {Replaced(hero, "[0, 1, 2, 2, 3, 0]", "[0, 1, 2, 2, 3]"), "Expected triangles for triangles of hat-mesh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // A new reader for each text, so that no message from the previous case can satisfy this one.
    Loaded l;
    Load(l, c.text);
    EXPECT_EQ(l.data, nullptr);
    // A text that was read by mistake has a null error and shows as "(read)", which equals none of
    // the expected messages.
    EXPECT_STREQ(l.json->error != nullptr ? l.json->error : "(read)", c.error);
  }
}

// Uses one reader for several reads in a row: a value of the wrong kind, a null text, an empty
// text and at last a valid one. Each failure must replace the message before it, and success must
// remove it.
TEST(SkeletonJsonTest, AGoodReadClearsTheLastError) {
  Loaded l;
  Load(l, "{\"bones\": 1}");
  ASSERT_NE(l.json->error, nullptr);
  // A null text counts as an empty one and is reported as ending at byte 0, not dereferenced.
  EXPECT_EQ(spSkeletonJson_readSkeletonData(l.json, nullptr), nullptr);
  EXPECT_STREQ(l.json->error, "Invalid skeleton JSON: unexpected end of data at byte 0");
  EXPECT_EQ(spSkeletonJson_readSkeletonData(l.json, ""), nullptr);
  // The earlier reads returned null and left nothing to free; this result goes into l.data so that
  // the destructor disposes it. An object without bones or skins is still a valid skeleton, with a
  // null default skin.
  l.data = spSkeletonJson_readSkeletonData(l.json, "{}");
  ASSERT_NE(l.data, nullptr);
  EXPECT_EQ(l.json->error, nullptr);
  EXPECT_EQ(l.data->defaultSkin, nullptr);
}

// A deform key holds one curve for all its values, and deform keys take at
// most 2^24 values in all, whatever the text's length.
TEST(SkeletonJsonTest, DeformKeysHoldOneCurveAndABoundedNumberOfValues) {
  // A box of `vertices` vertices in slot s, deformed by `keys` keys.
  auto rig = [](int vertices, int keys, const std::string& key) {
    std::string text = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root"}],
      "skins": [{"name": "default", "attachments": {"s": {"box": {"type": "boundingbox", "vertexCount": )";
    text += std::to_string(vertices) + ", \"vertices\": [";
    for (int i = 0; i < vertices * 2; i++) text += i ? ",0" : "0";
    text += R"(]}}}}], "animations": {"a": {"deform": {"default": {"s": {"box": [)";
    // Keys may be as bare as {}, with neither time nor vertices, and still stand for a full set of
    // values. That is how a short text can ask for a great deal of memory.
    for (int k = 0; k < keys; k++) text += (k ? "," : "") + key;
    return text + "]}}}}}}";
  };
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // null: read
  };
  // A key holds two values per vertex. 4096 vertices and 2048 keys give 8192 * 2048 = 16777216,
  // exactly the limit and accepted; 5000 and 2000 give 20000000 and are refused. In the curve rows
  // two vertices make four values: four curve numbers serve them all, while sixteen, four per
  // value, are an error.
  const Case cases[] = {
      {"one curve for all values", rig(2, 2, R"({"curve": [0.25, 0, 0.75, 1]})"), nullptr},
      {"a curve per value", rig(2, 2, R"({"curve": [0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1]})"),
       "Animation a: Expected curve for curve of box"},
      {"2^24 values", rig(4096, 2048, "{}"), nullptr},
      {"past 2^24 values", rig(5000, 2000, "{}"), "Animation a: Expected at most 16777216 deform values for box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    skeltest::Data d(c.text);
    if (c.error == nullptr) {
      ASSERT_NE(d.data, nullptr) << d.json->error;
      const spTimeline* deform = d.data->animations[0]->timelines[0];
      // One channel however many values a key has, so all of a key's values are blended by the
      // same fraction.
      EXPECT_EQ(spTimeline_curveChannels(deform), 1);
      continue;
    }
    EXPECT_EQ(d.data, nullptr);
    EXPECT_STREQ(d.json->error != nullptr ? d.json->error : "(read)", c.error);
  }
}

}  // namespace
