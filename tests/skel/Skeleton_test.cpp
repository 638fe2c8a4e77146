/*
 * Poses skeletons built from JSON and compares world transforms, attachment vertices, slot state
 * and skin contents with numbers worked out by hand. The usual path is Data, then
 * spSkeleton_create, then placing the skeleton or setting a skin, then
 * spSkeleton_updateWorldTransform, whose results the vertex functions read. The direction of the y
 * axis is a setting shared by all skeletons, so tests that choose one do it through a scoped
 * guard. Skins and attachments are reference counted, and the later tests check who holds a
 * reference after adding, replacing, copying and disposing.
 */
#include "skel/Skeleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "SkelFixture.h"
#include "skel/SkeletonJson.h"

namespace {

using skeltest::Data;

// Sets the y direction for one scope and puts the former value back, also when an ASSERT returns
// early. Without that, a test's choice would carry over into the tests run after it.
class YDown {
 public:
  // The initialiser list runs before the body, so was_ holds the old setting and not the new one.
  explicit YDown(bool on) : was_(spBone_yDown()) { spBone_setYDown(on); }
  ~YDown() { spBone_setYDown(was_); }

 private:
  bool was_;
};

// Quarter turns go through float sine and cosine, where the cosine of 90 degrees comes out as a
// tiny number instead of 0, so exact comparison would fail.
constexpr float kTolerance = 1e-5f;

TEST(SkeletonTest, WorldTransformsMatchHandComputedValues) {
  struct Case {
    const char* name;
    bool yDown;
    const char* root;  // the root bone's JSON members
    const char* child;
    float skeletonX, skeletonY;
    // A local point maps to x = a * lx + b * ly + worldX and y = c * lx + d * ly + worldY; (a, c)
    // is thus the bone's x axis in the world and (b, d) its y axis.
    float a, b, c, d, worldX, worldY;  // the child's
  };
  // With y down, c, d and the y offset change sign. For the root turned a quarter, the child's x
  // of 10 would land at (0, 10) with y up and lands at (0, -10) here. On the moved root, the child
  // sits at 5 + 10 = 15 and -3, and its x axis, turned 90 degrees and stretched 3, is (0, -3). In
  // the onlyTranslation row the root's scale still counts for the place, 10 * 3 = 30, but not for
  // the child's axes.
  const Case cases[] = {
      {"child below an unturned root", true, "", "\"y\": 10", 0, 0, 1, 0, 0, -1, 0, -10},
      {"root turned a quarter", true, "\"rotation\": 90", "\"x\": 10", 0, 0, 0, -1, -1, 0, 0, -10},
      {"root scaled 2", true, "\"scaleX\": 2, \"scaleY\": 2", "\"y\": 10", 0, 0, 2, 0, 0, -2, 0, -20},
      {"child turned and stretched on a moved root", true, "\"x\": 5, \"y\": 3", "\"x\": 10, \"rotation\": 90, \"scaleX\": 3",
       0, 0, 0, -1, -3, 0, 15, -3},
      {"skeleton placed", true, "", "\"y\": 10", 100, 50, 1, 0, 0, -1, 100, 40},
      {"y up", false, "", "\"y\": 10", 0, 0, 1, 0, 0, 1, 0, 10},
      {"sheared child", false, "", "\"shearX\": 90", 0, 0, 0, 0, 1, 1, 0, 0},
      // Inherit modes: the place always follows the parent.
      {"only translation under a turned root", true, "\"rotation\": 90, \"scaleX\": 3",
       "\"x\": 10, \"transform\": \"onlyTranslation\"", 0, 0, 1, 0, 0, -1, 0, -30},
      {"no scale under a scaled root", true, "\"scaleX\": 2, \"scaleY\": 2", "\"y\": 10, \"transform\": \"noScale\"",
       0, 0, 1, 0, 0, -1, 0, -20},
      {"no scale, own turn kept", false, "\"scaleX\": 2, \"scaleY\": 2",
       "\"rotation\": 90, \"transform\": \"noScaleOrReflection\"", 0, 0, 0, -1, 1, 0, 0, 0},
      {"no rotation under a turned root", true, "\"rotation\": 90", "\"x\": 10, \"transform\": \"noRotationOrReflection\"",
       0, 0, 1, 0, 0, -1, 0, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In force before the data is loaded and the skeleton posed, and undone at the end of each
    // round of the loop.
    YDown mode(c.yDown);
    // The comma after the root's name is added just when the case has root members, since JSON
    // allows no trailing comma. The child's members are joined without such a test and so must not
    // be empty.
    Data d(std::string("{\"bones\": [{\"name\": \"root\"") + (*c.root ? ", " : "") + c.root +
           "}, {\"name\": \"child\", \"parent\": \"root\", " + c.child + "}]}");
    ASSERT_NE(d.data, nullptr) << d.json->error;
    spSkeleton* skeleton = spSkeleton_create(d.data);
    skeleton->x = c.skeletonX;
    skeleton->y = c.skeletonY;
    // The placement has to be set before this call: it is what carries x and y into the bones'
    // world values.
    spSkeleton_updateWorldTransform(skeleton);
    EXPECT_EQ(skeleton->root, skeleton->bones[0]);
    const spBone* child = skeleton->bones[1];
    EXPECT_EQ(child->parent, skeleton->root);
    EXPECT_NEAR(child->a, c.a, kTolerance);
    EXPECT_NEAR(child->b, c.b, kTolerance);
    EXPECT_NEAR(child->c, c.c, kTolerance);
    EXPECT_NEAR(child->d, c.d, kTolerance);
    EXPECT_NEAR(child->worldX, c.worldX, kTolerance);
    EXPECT_NEAR(child->worldY, c.worldY, kTolerance);
    // The skeleton refers to bone and slot records in d.data, so it goes before d leaves scope.
    spSkeleton_dispose(skeleton);
  }
}

TEST(SkeletonTest, RegionCornersInBoneAndWorldSpace) {
  YDown mode(true);
  Data d(skeltest::Fixture("hero.json"), skeltest::Fixture("hero.atlas"));
  ASSERT_NE(d.data, nullptr) << d.json->error;

  // body: 16 x 24 at (10, 1), turned -90 degrees on its bone.
  auto* body = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(d.data->defaultSkin, 0, "body"));
  ASSERT_NE(body, nullptr);
  // Turned a quarter, the 16 x 24 region covers 24 across and 16 up around (10, 1): x from 10 - 12
  // = -2 to 22, y from 1 - 8 = -7 to 9. The corners keep the region's own order, lower left, upper
  // left, upper right, lower right; the lower left (-8, -12) turns to (-12, 8) and lands on (-2,
  // 9).
  const float bodyCorners[8] = {-2, 9, 22, 9, 22, -7, -2, -7};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(body->offset[i], bodyCorners[i], 1e-4f) << i;
  // Its region is upright at (0, 0)-(16, 24) of a 64 x 64 page.
  const float bodyUVs[8] = {0, 0.375f, 0, 0, 0.25f, 0, 0.25f, 0.375f};
  // Same corner order as the offsets, with v growing down the page: lower left is (0, 24/64) = (0,
  // 0.375), and the right edge is 16/64 = 0.25.
  for (int i = 0; i < 8; i++) EXPECT_FLOAT_EQ(body->uvs[i], bodyUVs[i]) << i;

  // shadow: 30 x 4 stretched 1.5 across, on the root of a skeleton at (100, 50).
  spSkeleton* skeleton = spSkeleton_create(d.data);
  skeleton->x = 100;
  skeleton->y = 50;
  spSkeleton_updateWorldTransform(skeleton);
  spSlot* slot = skeleton->slots[3];
  ASSERT_NE(slot->attachment, nullptr);
  // Two floats of offset and four corners four floats apart. The last corner ends at index 15,
  // which leaves two spare floats behind it.
  float vertices[2 + 4 * 4];
  // Marks the whole buffer, so that a write into the gaps between corners or past the last one
  // shows up as a value other than -1.
  std::fill(std::begin(vertices), std::end(vertices), -1.0f);
  spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(slot->attachment), slot->bone,
                                          vertices, 2, 4);
  // Half the stretched width is 30 * 1.5 / 2 = 22.5, giving x 77.5 and 122.5 around 100; half the
  // height is 2, giving 48 and 52 around 50. With y down the lower corners have the larger y, so
  // the first is (77.5, 52).
  const float expected[18] = {-1, -1, 77.5f, 52, -1, -1, 77.5f, 48, -1, -1, 122.5f, 48, -1, -1, 122.5f, 52, -1, -1};
  for (int i = 0; i < 18; i++) EXPECT_NEAR(vertices[i], expected[i], 1e-4f) << i;
  spSkeleton_dispose(skeleton);
}

TEST(SkeletonTest, VertexAttachmentsInWorldSpace) {
  YDown mode(true);
  Data d(skeltest::Fixture("hero.json"), skeltest::Fixture("hero.atlas"));
  ASSERT_NE(d.data, nullptr) << d.json->error;
  spSkeleton* skeleton = spSkeleton_create(d.data);
  spSkeleton_updateWorldTransform(skeleton);
  // The torso is at (0, -10), its x axis along world -y.
  const spSlot* body = skeleton->slots[0];
  auto* box = reinterpret_cast<spVertexAttachment*>(spSkin_getAttachment(d.data->defaultSkin, 0, "hitbox"));
  ASSERT_NE(box, nullptr);
  float spaced[1 + 4 * 3];
  std::fill(std::begin(spaced), std::end(spaced), 99.0f);
  // The arguments after the slot are the first coordinate, the number of coordinates, the output
  // array, the offset in it and the distance between vertices. Eight coordinates are four
  // vertices, written at 1, 4, 7 and 10; the 99s must survive in between.
  spVertexAttachment_computeWorldVertices(box, body, 0, 8, spaced, 1, 3);
  // The torso's y axis points along world -x. Corner (8, 8) therefore goes from (0, -10) by 8 down
  // to -18 and by 8 left to -8.
  const float boxWorld[13] = {99, 0, -10, 99, 0, -18, 99, -8, -18, 99, -8, -10, 99};
  for (int i = 0; i < 13; i++) EXPECT_NEAR(spaced[i], boxWorld[i], 1e-4f) << i;

  // Weighted: on the root, half and half, on the torso.
  auto* mesh = reinterpret_cast<spVertexAttachment*>(spSkin_getAttachment(d.data->defaultSkin, 0, "skin-mesh"));
  ASSERT_NE(mesh, nullptr);
  float world[6];
  spVertexAttachment_computeWorldVertices(mesh, body, 0, 6, world, 0, 2);
  // The second vertex mixes two bones: half of (10, 0) on the root gives (5, 0), half of the
  // torso's origin (0, -10) gives (0, -5), together (5, -5). The third, (0, 5) on the torso alone,
  // lands on (-5, -10).
  const float meshWorld[6] = {0, 0, 5, -5, -5, -10};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(world[i], meshWorld[i], 1e-4f) << i;
  // From the second vertex on.
  float tail[4];
  // The start counts output coordinates, so 2 means the second vertex. For weighted vertices the
  // function cannot jump there directly: it has to step over the first vertex's bone count,
  // indices and weight triples, whose number varies from vertex to vertex.
  spVertexAttachment_computeWorldVertices(mesh, body, 2, 4, tail, 0, 2);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(tail[i], meshWorld[i + 2], 1e-4f) << i;
  spSkeleton_dispose(skeleton);
}

// Follows one slot, the head's, through creation, a change of skin, direct changes of attachment
// and a return to the setup pose, checking which of these steps touch its attachment time and
// deform.
TEST(SkeletonTest, SetupPoseSkinsAndSlotAttachments) {
  Data d(skeltest::Fixture("hero.json"), skeltest::Fixture("hero.atlas"));
  ASSERT_NE(d.data, nullptr) << d.json->error;
  spSkin* alt = spSkeletonData_findSkin(d.data, "alt");
  spSkeleton* skeleton = spSkeleton_create(d.data);
  spSlot* head = skeleton->slots[1];
  EXPECT_EQ(head->attachment, spSkin_getAttachment(d.data->defaultSkin, 1, "head"));
  EXPECT_EQ(head->color.a, d.data->slots[1]->color.a);
  EXPECT_EQ(skeleton->slots[2]->attachment, nullptr);
  EXPECT_EQ(skeleton->drawOrder[3], skeleton->slots[3]);
  // The head bone is posed only while a skin listing it is set.
  EXPECT_EQ(skeleton->updateCacheCount, 2);

  // A time and a deform count other than 0 make the effect of the skin change visible: the swapped
  // attachment must be stamped with 2 and the old deform dropped.
  skeleton->time = 2;
  head->deformCount = 3;
  // The head showed the default skin's attachment, and the new skin has one under the same slot
  // and name, so the slot changes over to it.
  spSkeleton_setSkin(skeleton, alt);
  EXPECT_EQ(skeleton->updateCacheCount, 3);
  EXPECT_EQ(head->attachment, spSkin_getAttachment(alt, 1, "head"));
  EXPECT_EQ(head->attachmentTime, 2);
  EXPECT_EQ(head->deformCount, 0);
  // A slot without a setup attachment stays empty; the body falls back to the default skin.
  EXPECT_EQ(skeleton->slots[2]->attachment, nullptr);
  // The alt skin is asked first; as it has no body, the lookup goes on to the default skin.
  EXPECT_EQ(spSkeleton_lookupAttachment(skeleton, 0, "body"),
            spSkin_getAttachment(d.data->defaultSkin, 0, "body"));

  // The same attachment again leaves time and deform alone.
  skeleton->time = 5;
  head->deformCount = 1;
  // At time 5 a slot that restarted here would show 5 and a count of 0. It keeps 2 and 1, so
  // setting the same attachment repeatedly does not interrupt a running deform.
  spSlot_setAttachment(head, head->attachment);
  EXPECT_EQ(head->attachmentTime, 2);
  EXPECT_EQ(head->deformCount, 1);
  // Null is a change like any other: it takes the current time and clears the deform.
  spSlot_setAttachment(head, nullptr);
  EXPECT_EQ(head->attachmentTime, 5);
  EXPECT_EQ(head->deformCount, 0);
  // Looks the setup name up again through the skin in force, so the alt head comes back and not
  // the default one.
  spSkeleton_setSlotsToSetupPose(skeleton);
  EXPECT_EQ(head->attachment, spSkin_getAttachment(alt, 1, "head"));
  spSkeleton_dispose(skeleton);
}

TEST(SkinTest, SkinOnlyBonesArePosedWhileTheSkinListsThemOrABoneBelow) {
  // arm, hand and leg are skin-only; tail, under arm, is not.
  Data d(R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "skin": true},
                       {"name": "hand", "parent": "arm", "skin": true}, {"name": "tail", "parent": "arm"},
                       {"name": "leg", "parent": "root", "skin": true}],
             "skins": [{"name": "default"}, {"name": "arms", "bones": ["hand"]}, {"name": "legs", "bones": ["leg"]}]})");
  ASSERT_NE(d.data, nullptr) << d.json->error;
  // This skin belongs to the test and not to the data, hence its own dispose below, after the
  // skeleton that used it.
  spSkin* both = spSkin_create("both");
  spSkin_addSkin(both, spSkeletonData_findSkin(d.data, "arms"));
  spSkin_addSkin(both, spSkeletonData_findSkin(d.data, "legs"));
  // Added a second time on purpose; the bone count of 2, hand and leg, shows that leg was not
  // listed again.
  spSkin_addSkin(both, spSkeletonData_findSkin(d.data, "legs"));
  EXPECT_EQ(both->boneCount, 2) << "each bone listed once";
  struct Case {
    spSkin* skin;
    std::vector<std::string> posed;
  };
  // The "arms" skin lists just hand. Its parent arm comes along, since hand cannot be placed
  // without it, and tail follows because its parent is now posed. Under the default skin tail
  // stays out although it is not skin-only, as arm is missing. Names stand in the order of the
  // data's bones, not in the order the skins list them.
  const Case cases[] = {
      {nullptr, {"root"}},
      {d.data->defaultSkin, {"root"}},
      {spSkeletonData_findSkin(d.data, "arms"), {"root", "arm", "hand", "tail"}},
      {spSkeletonData_findSkin(d.data, "legs"), {"root", "leg"}},
      {both, {"root", "arm", "hand", "tail", "leg"}},
      {nullptr, {"root"}},
  };
  // One skeleton goes through all the cases, so every change must also withdraw the bones of the
  // skin before; the closing null case checks the way back.
  spSkeleton* skeleton = spSkeleton_create(d.data);
  for (const Case& c : cases) {
    spSkeleton_setSkin(skeleton, c.skin);
    // The update list and the active flags are gathered separately because both must agree: a bone
    // flagged active but absent from the list would keep an outdated transform.
    std::vector<std::string> posed, active;
    for (int i = 0; i < skeleton->updateCacheCount; i++) posed.push_back(skeleton->updateCache[i].bone->data->name);
    for (int i = 0; i < skeleton->boneCount; i++)
      if (skeleton->bones[i]->active) active.push_back(skeleton->bones[i]->data->name);
    EXPECT_EQ(posed, c.posed) << (c.skin ? c.skin->name : "no skin");
    EXPECT_EQ(active, c.posed);
  }
  spSkeleton_dispose(skeleton);
  spSkin_dispose(both);

  // A skin that names an unknown bone fails the whole read instead of being loaded without it.
  Data broken(R"({"bones": [{"name": "root"}], "skins": [{"name": "arms", "bones": ["hand"]}]})");
  EXPECT_EQ(broken.data, nullptr);
  EXPECT_STREQ(broken.json->error, "Bone not found: hand");
}

// A skin of other skeleton data lists bones, and holds attachments weighted
// to bones, past this skeleton's: those are passed over, nothing is read
// beyond the skeleton's arrays.
TEST(SkinTest, ASkinOfOtherDataIsPassedOverWherePastTheSkeletonsCounts) {
  // The box has one vertex on two bones: (1, 2) on bone 0 and (4, 6) on bone 3, half each. Bone 3
  // is c, which the skin also lists, so the smaller skeleton meets the foreign index both when
  // setting the skin and when computing vertices.
  Data big(R"({"bones": [{"name": "root"}, {"name": "a", "parent": "root"}, {"name": "b", "parent": "a"},
                         {"name": "c", "parent": "b", "skin": true}],
               "slots": [{"name": "s", "bone": "root"}],
               "skins": [{"name": "extra", "bones": ["c"], "attachments": {"s": {"box": {"type": "boundingbox",
                 "vertexCount": 1, "vertices": [2, 0, 1, 2, 0.5, 3, 4, 6, 0.5]}}}}]})");
  ASSERT_NE(big.data, nullptr) << big.json->error;
  Data small(R"({"bones": [{"name": "root", "x": 10}], "slots": [{"name": "s", "bone": "root"}]})");
  ASSERT_NE(small.data, nullptr) << small.json->error;
  spSkin* extra = spSkeletonData_findSkin(big.data, "extra");
  spSkeleton* skeleton = spSkeleton_create(small.data);
  spSkeleton_setSkin(skeleton, extra);
  EXPECT_TRUE(skeleton->bones[0]->active);
  // The single bone of the small skeleton is still posed; the listed bone 3 adds nothing to the
  // update list.
  ASSERT_EQ(skeleton->updateCacheCount, 1);
  spSkeleton_updateWorldTransform(skeleton);
  const auto* box = reinterpret_cast<const spVertexAttachment*>(spSkin_getAttachment(extra, 0, "box"));
  ASSERT_NE(box, nullptr);
  float world[2] = {-1, -1};
  spVertexAttachment_computeWorldVertices(box, skeleton->slots[0], 0, 2, world, 0, 2);
  // Half of (1, 2) on the root at x 10; the half on bone 3, which it lacks, pulls nowhere.
  EXPECT_FLOAT_EQ(world[0], 5.5f);
  // Half of 2, with y up: the direction is not set in this test, so it depends on other tests
  // putting the setting back.
  EXPECT_FLOAT_EQ(world[1], 1);
  spSkeleton_setSkin(skeleton, nullptr);
  spSkeleton_dispose(skeleton);
}

// Watches the reference counts as attachments pass between two skins.
TEST(SkinTest, EntriesShareAndReplaceAttachments) {
  spSkin* a = spSkin_create("a");
  spSkin* b = spSkin_create("b");
  spRegionAttachment* first = spRegionAttachment_make("first");
  spRegionAttachment* second = spRegionAttachment_make("second");
  // The skin takes over the maker's reference and adds none of its own, so the test must not
  // release the attachment as well. That is why the count after addSkin is 2 and not 3.
  spSkin_setAttachment(a, 0, "x", &first->super);
  // Enough entries to grow the table.
  for (int i = 0; i < 10; i++) spSkin_setAttachment(a, 1 + i, "x", &spRegionAttachment_make("filler")->super);
  // Copies entries and not attachments: both skins point at the same objects, each with a
  // reference of its own.
  spSkin_addSkin(b, a);
  EXPECT_EQ(b->entryCount, 11);
  EXPECT_EQ(first->super.refCount, 2);
  EXPECT_EQ(spSkin_getAttachment(b, 0, "x"), &first->super);
  // Replacing in one skin leaves the other's.
  spSkin_setAttachment(a, 0, "x", &second->super);
  EXPECT_EQ(a->entryCount, 11);
  EXPECT_EQ(first->super.refCount, 1);
  EXPECT_EQ(spSkin_getAttachment(a, 0, "x"), &second->super);
  EXPECT_EQ(spSkin_getAttachment(a, 0, "y"), nullptr);
  // Setting hands over a reference even when the attachment is already in that entry. The count is
  // raised to 2 for that purpose, and releasing the entry's former reference brings it back to 1.
  second->super.refCount++;
  spSkin_setAttachment(a, 0, "x", &second->super);
  EXPECT_EQ(second->super.refCount, 1);
  spSkin_dispose(a);
  // The first attachment lives on through b's reference, although the skin it was made for is
  // gone.
  EXPECT_EQ(spSkin_getAttachment(b, 0, "x"), &first->super);
  spSkin_dispose(b);
}

// What an attachment holds, as numbers and texts; `shared` adds what it
// points to but does not own (its atlas region, parent mesh, end slot).
std::string Contents(const spAttachment* a, bool shared = true) {
  std::string out = std::string(a->name) + "/" + std::to_string(int(a->type));
  // A null array prints as [] whatever its count, so absent bones or edges compare equal.
  // std::to_string writes six decimals for floats, so smaller differences do not show.
  auto numbers = [&out](const auto* values, int count) {
    out += "[";
    for (int i = 0; values && i < count; i++) out += std::to_string(values[i]) + ",";
    out += "]";
  };
  // The part that meshes, boxes, clips and paths have in common. A generic lambda would not do
  // here: the argument has to be the embedded spVertexAttachment.
  auto vertices = [&](const spVertexAttachment* v) {
    numbers(v->bones, v->boneCount);
    numbers(v->vertices, v->vertexCount);
    out += std::to_string(v->worldCoordinateCount);
  };
  // The type tag decides the cast, so a tag that did not match the struct would read foreign
  // memory. A linked mesh uses the same struct as a mesh.
  switch (a->type) {
    case spAttachmentType::Region: {
      auto* r = reinterpret_cast<const spRegionAttachment*>(a);
      out += r->path ? r->path : "-";
      numbers(r->offset, 8);
      numbers(r->uvs, 8);
      out += std::to_string(r->color.a);
      if (shared) out += r->region ? r->region->name : "-";
      break;
    }
    case spAttachmentType::Mesh:
    case spAttachmentType::LinkedMesh: {
      auto* m = reinterpret_cast<const spMeshAttachment*>(a);
      vertices(&m->super);
      out += m->path ? m->path : "-";
      // There is one u, v pair per vertex, so the count of world coordinates is also the length of
      // both uv arrays, even for a weighted mesh.
      numbers(m->meshUVs, m->super.worldCoordinateCount);
      numbers(m->uvs, m->super.worldCoordinateCount);
      numbers(m->triangles, m->triangleCount);
      numbers(m->edges, m->edgeCount);
      out += std::to_string(m->hullCount);
      if (shared) out += m->parentMesh ? m->parentMesh->super.super.name : "-";
      break;
    }
    case spAttachmentType::BoundingBox: vertices(reinterpret_cast<const spVertexAttachment*>(a)); break;
    case spAttachmentType::Clipping: {
      auto* c = reinterpret_cast<const spClippingAttachment*>(a);
      vertices(&c->super);
      if (shared) out += c->endSlot ? c->endSlot->name : "-";
      break;
    }
    case spAttachmentType::Path: {
      auto* p = reinterpret_cast<const spPathAttachment*>(a);
      vertices(&p->super);
      numbers(p->lengths, p->lengthCount);
      out += std::to_string(p->closed);
      break;
    }
    case spAttachmentType::Point: {
      auto* p = reinterpret_cast<const spPointAttachment*>(a);
      out += std::to_string(p->x) + "," + std::to_string(p->y) + "," + std::to_string(p->rotation);
      break;
    }
  }
  return out;
}

TEST(AttachmentTest, ACopyHoldsWhatTheOriginalHoldsAndOutlivesIt) {
  // Declared outside the inner block so that the copies and their expected texts remain when the
  // block disposes the data and the atlas.
  std::vector<spAttachment*> copies;
  std::vector<std::string> contents;
  std::vector<spAttachmentType> kinds;
  {
    Data d(skeltest::Fixture("hero.json"), skeltest::Fixture("hero.atlas"));
    ASSERT_NE(d.data, nullptr) << d.json->error;
    for (int s = 0; s < d.data->skinCount; s++) {
      const spSkin* skin = d.data->skins[s];
      for (int e = 0; e < skin->entryCount; e++) {
        const spAttachment* original = skin->entries[e].attachment;
        spAttachment* copy = spAttachment_copy(original);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original);
        EXPECT_EQ(copy->refCount, 1);
        // Compares addresses: the name must be the copy's own string, or it would dangle once the
        // original is freed.
        EXPECT_NE(copy->name, original->name);
        EXPECT_EQ(Contents(copy), Contents(original));
        // Kept without the shared parts, because the region, parent mesh and end slot are freed
        // with the data and must not be followed afterwards.
        contents.push_back(Contents(original, false));
        copies.push_back(copy);
        kinds.push_back(original->type);
      }
    }
  }
  // Every kind the fixture holds was copied.
  for (auto kind : {spAttachmentType::Region, spAttachmentType::Mesh, spAttachmentType::LinkedMesh,
                    spAttachmentType::BoundingBox, spAttachmentType::Clipping, spAttachmentType::Point,
                    spAttachmentType::Path})
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << int(kind);
  // The originals are gone with their data; what the copies own is intact.
  for (size_t i = 0; i < copies.size(); i++) {
    EXPECT_EQ(Contents(copies[i], false), contents[i]);
    // Gives up the one reference the copy was made with, which frees it.
    spAttachment_release(copies[i]);
  }
  EXPECT_EQ(spAttachment_copy(nullptr), nullptr);
}

// Covers a value below the range, one inside, one above and one exactly on the bound: -0.5 becomes
// 0, 1.5 becomes 1, and 0.25 and 1 stay as they are.
TEST(ColorTest, ClampKeepsEachChannelInRange) {
  spColor c{-0.5f, 0.25f, 1.5f, 1};
  spColor_clamp(&c);
  EXPECT_EQ(c.r, 0);
  EXPECT_EQ(c.g, 0.25f);
  EXPECT_EQ(c.b, 1);
  EXPECT_EQ(c.a, 1);
}

}  // namespace
