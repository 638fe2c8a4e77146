// Texture groups added and deleted by scripts: placeholder textures over
// files and buffers, the sprites of their definitions (JSON text or a
// struct), ids handed out and taken back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Json.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "support/BuiltinCall.h"
#include "support/TextureLoaderFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

// Runs texturegroup_add and texturegroup_delete by name through the builtin caller, then checks
// the results in the engine's global group, texture and sprite tables. Each test starts with an
// empty sprite table and two images in the game folder, a.png of 16 x 16 and b.png of 8 x 8. Add
// packs its arguments into script values and returns the errors the call raised, while complaints
// about a sprite's definition are looked for in the console text. IndexOf and SpriteNamed turn
// names back into table entries, and Delete must find the group by name before its id can be
// reused.
class TextureGroupAddTest : public test::TextureLoaderFixture {
 protected:
  void SetUp() override {
    TextureLoaderFixture::SetUp();
    Function_ResetRegistry();
    InitGraphicFunctions();
    // The record is saved and replaced by an empty one, so the tests' sprites never mix with those
    // already in the table.
    savedSprites_ = g_SpriteTable;
    g_SpriteTable = SpriteTableRecord{};
    folders.Put(folders.game / "a.png", Png(16, 16));
    folders.Put(folders.game / "b.png", Png(8, 8));
  }
  void TearDown() override {
    // Has to run while the test's own table is still in place. After the next line it would free
    // the sprites of the saved table instead.
    Sprite_FreeAll();
    g_SpriteTable = savedSprites_;
    g_TextureGroupAssets = TextureGroupAssetHooks{};
    Function_ResetRegistry();
    TextureLoaderFixture::TearDown();
  }
  // texturegroup_add(name, [files...], definition text); the errors raised.
  std::string Add(const char* name, const std::vector<const char*>& files, const char* definition) {
    RValue n = test::StringValue(name);
    RValue list;
    // Begins as an empty array, so a call without files, as for "g3", still passes an array and
    // makes a group without textures.
    MakeRealArrayResult(&list, {});
    for (const char* f : files) {
      RValue s = test::StringValue(f);
      AppendArrayElement(list.pArray, &s);
      FreeRValue(&s);
    }
    RValue d = test::StringValue(definition);
    RValue r = call.Call("texturegroup_add", {n, list, d});
    FreeRValue(&r);
    FreeRValue(&n);
    FreeRValue(&list);
    FreeRValue(&d);
    // Tests compare the result with the text of a single call, which works because taking the
    // errors also empties the store for the next call.
    return call.TakeErrors();
  }
  // True only when the builtin answers with a boolean that is not 0. An answer of another kind
  // counts as not deleted.
  bool Delete(const char* name) {
    RValue n = test::StringValue(name);
    RValue r = call.Call("texturegroup_delete", {n});
    const bool deleted = GetRValueKind(&r) == VALUE_BOOL && r.val != 0;
    FreeRValue(&r);
    FreeRValue(&n);
    return deleted;
  }
  int32_t IndexOf(const char* name) {
    // Stays -1 when the lookup finds no group, which is how the tests recognise a deleted name.
    int32_t index = -1;
    TextureGroup_FindByName(name, &index);
    return index;
  }
  CSprite* SpriteNamed(const char* name) {
    // Goes from the highest slot down, so of several sprites with one name the one in the highest
    // slot is found. Slots of freed sprites are null and are skipped.
    for (int32_t i = g_SpriteTable.count - 1; i >= 0; --i)
      if (CSprite* s = g_SpriteTable.sprites[i]; s != nullptr && std::string(s->m_name) == name) return s;
    return nullptr;
  }

  test::BuiltinCaller call;
  SpriteTableRecord savedSprites_;
};

TEST_F(TextureGroupAddTest, PlaceholderTexturesAndIdsHandedOutAndTakenBack) {
  AddGroup("Default", kTextureGroupDefault, 1);
  AddGroup("Level", kTextureGroupDynamic, 1);
  EXPECT_EQ(Add("mine", {"a.png", "b.png"}, "{\"sprites\": {}}"), "");
  const int32_t index = IndexOf("mine");
  EXPECT_EQ(index, 2) << "after the package's two";
  // The table grows by five slots when it is full: two package groups plus five makes 7, of which
  // only three are in use here.
  EXPECT_EQ(g_TextureGroups.count(), 7);
  const TextureGroup& g = Group(index);
  EXPECT_EQ(g.kind, kTextureGroupAdded);
  ASSERT_EQ(g.textures.size(), 2u);
  for (int32_t id : g.textures) {
    // A placeholder is 1 x 1 whatever the size of its file, because the file has not been opened
    // for its pixels yet.
    EXPECT_EQ(Texture(id).width, 1);
    EXPECT_EQ(Texture(id).height, 1);
    EXPECT_EQ(Texture(id).pageNumber, -2);
    EXPECT_EQ(Texture(id).textureGroup, index);
    EXPECT_EQ(Texture(id).gpuObject, nullptr) << "nothing is read yet";
  }
  // Copied out before the delete, since g refers to the group's own record and its texture list
  // goes with the group.
  const int32_t texture = g.textures[0];
  EXPECT_TRUE(Delete("mine"));
  EXPECT_EQ(Texture(texture).inUse, 0) << "the placeholder's slot goes with the group";
  EXPECT_EQ(IndexOf("mine"), -1);
  EXPECT_EQ(Add("again", {"a.png"}, "{}"), "");
  EXPECT_EQ(IndexOf("again"), 2) << "the freed id comes back";
  // "again" holds slot 2 and these four fill slots 3 to 6, so all seven are taken without growth.
  // The next group needs an eighth slot and takes the table to 7 + 5 = 12.
  for (const char* name : {"g3", "g4", "g5", "g6"}) EXPECT_EQ(Add(name, {}, "{}"), "");
  EXPECT_EQ(g_TextureGroups.count(), 7);
  EXPECT_EQ(Add("g7", {}, "{}"), "");
  EXPECT_EQ(g_TextureGroups.count(), 12) << "the sixth grows the table again";
  // Package groups stay.
  EXPECT_FALSE(Delete("Default"));
  // The refused delete must leave the package group's slot in use, not merely answer false.
  EXPECT_EQ(Group(0).inUse, 1);
  EXPECT_FALSE(Delete("nothing"));
}

TEST_F(TextureGroupAddTest, MessagesOfAFailingAddStillMakeTheGroup) {
  EXPECT_EQ(Add("mine", {"a.png"}, "{}"), "");
  // The clash of names is only reported. A second group called "mine" is made as well, so the name
  // can be deleted twice at the end of the test.
  EXPECT_EQ(Add("mine", {"a.png"}, "{}"), "texturegroup_add(): error - texture group with name \"mine\" already exists\n");
  EXPECT_EQ(Add("lost", {"missing.png"}, "{}"), "unable to find texture missing.png\n");
  ASSERT_GE(IndexOf("lost"), 0);
  // The missing file keeps its place in the texture list, so positions in that list still match
  // the order of the files given.
  EXPECT_EQ(Group(IndexOf("lost")).textures.size(), 1u);
  EXPECT_EQ(Group(IndexOf("lost")).fileNames[0], nullptr) << "no source for the missing file";
  // Text that cannot be parsed costs the group its sprites but not its textures, which come from
  // the file list and not from the definition.
  EXPECT_EQ(Add("bad", {"a.png"}, "{\"sprites\": "), "json parsing error - unexpected end of data");
  ASSERT_GE(IndexOf("bad"), 0);
  EXPECT_TRUE(Group(IndexOf("bad")).sprites.empty());
  EXPECT_EQ(Group(IndexOf("bad")).textures.size(), 1u);
  EXPECT_EQ(Add("named", {"a.png"}, "{\"name\": 1, \"sprites\": {\"s\": {}}}"), "unknown texture group style key name");
  EXPECT_EQ(Group(IndexOf("named")).sprites.size(), 1u) << "the sprites are made all the same";
  for (const char* name : {"mine", "lost", "bad", "named"}) EXPECT_TRUE(Delete(name)) << name;
  EXPECT_TRUE(Delete("mine")) << "the second group of that name";
}

TEST_F(TextureGroupAddTest, BufferSourcesAreHeldWhileTheGroupLives) {
  const int32_t b = Buffer_Create(16, 1, 1);
  IBuffer* buffer = Buffer_GetByIndex(b);
  ASSERT_NE(buffer, nullptr);
  // The count is compared with this starting value and not with a fixed number: adding the group
  // must raise it by one and deleting the group must lower it again.
  const int32_t before = buffer->refCount;
  RValue n = test::StringValue("held");
  RValue ref = test::Ref(RefKind::Buffer, b);
  RValue d = test::StringValue("{}");
  RValue r = call.Call("texturegroup_add", {n, ref, d});
  FreeRValue(&r);
  EXPECT_EQ(buffer->refCount, before + 1);
  EXPECT_EQ(Group(IndexOf("held")).buffers[0], buffer);
  EXPECT_TRUE(Delete("held"));
  EXPECT_EQ(buffer->refCount, before);
  // No buffer has this index. The error is raised, yet a group named "held" exists afterwards and
  // has to be deleted like the first.
  RValue bad = test::Ref(RefKind::Buffer, 999);
  r = call.Call("texturegroup_add", {n, bad, d});
  FreeRValue(&r);
  EXPECT_EQ(call.TakeErrors(), "invalid buffer reference");
  EXPECT_TRUE(Delete("held"));
  FreeRValue(&n);
  FreeRValue(&d);
  // Comes after the group's delete, which has already given back its hold on the buffer.
  buffer_delete(b);
}

TEST_F(TextureGroupAddTest, DefinitionsMakeSpritesOnTheGroupsTextures) {
  // spr_a is the plain case, spr_b mixes key order, a stray number and a reversed box, spr_c has
  // no size, spr_d has messages with an empty frame_info, and spr_e holds values that must be
  // refused.
  const std::string definition = R"({"sprites": {
      "spr_a": {"width": 16, "height": 16, "frames": [{}]},
      "spr_b": {"frames": [{}, 5, {"tp": 1, "x": 8, "w": 4}], "width": 8, "height": 4,
                "bbox_left": 10, "bbox_right": 2, "nineslice": {"left": 4}, "rotated_bounds": true},
      "spr_c": {"frames": [{}]},
      "spr_d": {"frames": [{}, {}, {}], "frame_info": [], "messages": [{"frame": 2, "message": "a"}]},
      "spr_e": {"frames": [{"x": 40000, "tp": 5}], "colour": 3}
  }})";
  EXPECT_EQ(Add("mine", {"a.png", "b.png"}, definition.c_str()), "");
  const TextureGroup& g = Group(IndexOf("mine"));
  ASSERT_EQ(g.sprites.size(), 5u);
  // A frame's "tp" is a position in the group's texture list, while the sprite's entry stores the
  // texture id found there. These two ids are what the entries are compared with.
  const int32_t first = g.textures[0], second = g.textures[1];

  const CSprite* a = SpriteNamed("spr_a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->m_frameCount, 1);
  const TexturePageEntry& e = *a->m_entries[0];
  const int16_t fields[] = {e.sourceX,     e.sourceY,      e.sourceWidth, e.sourceHeight, e.targetX,   e.targetY,
                            e.targetWidth, e.targetHeight, e.frameWidth,  e.frameHeight,  e.texturePage};
  // An empty frame covers the whole sprite: source, target and frame sizes all come from the
  // definition's 16 x 16, as the placeholder texture itself is only 1 x 1.
  const int16_t expected[] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(first)};
  EXPECT_TRUE(std::equal(fields, fields + 11, expected));
  // The box is held as left, top, right, bottom with inclusive edges, so a width of 16 ends at 15.
  EXPECT_EQ(std::vector<float>(a->m_bbox, a->m_bbox + 4), (std::vector<float>{0, 0, 15, 15}));
  EXPECT_EQ(a->m_playbackSpeed, 30.0f);
  EXPECT_EQ(a->m_sequence, nullptr);
  EXPECT_EQ(a->m_nineSlice, nullptr);

  const CSprite* b = SpriteNamed("spr_b");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->m_frameCount, 2) << "the number among the frames is skipped";
  EXPECT_EQ(b->m_entries[0]->sourceWidth, 8) << "frames take the width whatever the key order";
  // "tp" 1 picks the second file's texture. The first frame has no "tp" and would use the first.
  EXPECT_EQ(b->m_entries[1]->texturePage, second);
  EXPECT_EQ(b->m_entries[1]->sourceX, 8);
  EXPECT_EQ(b->m_entries[1]->sourceWidth, 4);
  // The definition gives left 10 and right 2. The edges are put in order, so left becomes 2 and
  // right 10.
  EXPECT_EQ(b->m_bbox[0], 2);
  EXPECT_EQ(b->m_bbox[2], 10);
  EXPECT_EQ(b->m_collisionKind, 2);
  ASSERT_NE(b->m_nineSliceSettings, nullptr);
  EXPECT_TRUE(b->m_nineSliceSettings->enabled);
  EXPECT_EQ(b->m_nineSliceSettings->left, 4);
  // Sides that the nineslice entry does not give are stored as -1, which keeps them apart from a
  // side given as 0.
  EXPECT_EQ(b->m_nineSliceSettings->right, -1);
  EXPECT_EQ(b->m_nineSliceSettings->top, -1);
  EXPECT_EQ(b->m_nineSliceSettings->bottom, -1);

  const CSprite* c = SpriteNamed("spr_c");
  ASSERT_NE(c, nullptr);
  // Without a size the width and height count as -1, so the far edges come to -1 - 1 = -2. Putting
  // each pair in order then gives -2 to 0.
  EXPECT_EQ(std::vector<float>(c->m_bbox, c->m_bbox + 4), (std::vector<float>{-2, -2, 0, 0}));
  EXPECT_EQ(c->m_entries[0]->sourceWidth, -1);

  // Messages without frame keys: a key a frame long for each frame.
  const CSprite* d = SpriteNamed("spr_d");
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->m_sequence, nullptr);
  // The empty frame_info counts as none given, so one key is made for each of the three frames.
  ASSERT_EQ(d->m_sequence->m_spriteFrames.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const SpriteFramesKey key = d->m_sequence->m_spriteFrames[k];
    EXPECT_EQ(key.start, static_cast<float>(k));
    EXPECT_EQ(key.length, 1.0f);
    EXPECT_EQ(key.image, static_cast<float>(k));
  }

  // Out of range values are reported, not wrapped; a bad "tp" marks the frame.
  const CSprite* bad = SpriteNamed("spr_e");
  ASSERT_NE(bad, nullptr);
  // 40000 does not fit the entry's 16-bit field, whose largest value is 32767. The field keeps 0,
  // where a plain cast would have stored -25536.
  EXPECT_EQ(bad->m_entries[0]->sourceX, 0);
  EXPECT_EQ(bad->m_entries[0]->texturePage, -1);
  // These complaints go to the console and not to the raised errors, which is why Add returned an
  // empty string above.
  EXPECT_TRUE(console.Contains("frame definition key \"x\" value 40000 is out of range for sprite \"spr_e\"\n"));
  EXPECT_TRUE(console.Contains("frame definition \"tp\" 5 is outside the group's 2 textures for sprite \"spr_e\"\n"));
  EXPECT_TRUE(console.Contains("unknown sprite definition key \"colour\" for sprite \"spr_e\"\n"));

  // A copy is needed because g.sprites belongs to the group that the next line deletes.
  const std::vector<int32_t> made = g.sprites;
  EXPECT_TRUE(Delete("mine"));
  for (int32_t s : made) EXPECT_EQ(Sprite_GetByIndex(s), nullptr) << s;
}

TEST_F(TextureGroupAddTest, BroadcastMessagesBecomeMessageKeysThatTheInfoReadsBack) {
  // A run of messages at one frame is one key; a frame met again later is
  // refused by the store.
  using Said = std::vector<std::pair<float, std::string>>;
  struct Case {
    const char* what;
    const char* messages;  // the definition's "messages" entry
    Said keys;  // each key's frame and its texts joined by ","
    Said info;  // sprite_get_info's "messages"
  };
  const Case cases[] = {
      {"a run at one frame",
       R"([{"frame": 2, "message": "a"}, {"frame": 2, "message": "b"}, {"frame": 5, "message": "c"}])",
       {{2, "a,b"}, {5, "c"}},
       {{2, "a"}, {2, "b"}, {5, "c"}}},
      {"a frame met again later",
       R"([{"frame": 2, "message": "a"}, {"frame": 5, "message": "c"}, {"frame": 2, "message": "b"}])",
       {{2, "a"}, {5, "c"}},
       {{2, "a"}, {5, "c"}}},
      {"no frame, no text", R"([{}])", {{0, ""}}, {{0, ""}}},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own group name but the same sprite name. Deleting the group at the end of
    // each round leaves spr_m free to mean the current case's sprite.
    const std::string group = "messages" + std::to_string(n++);
    const std::string definition =
        std::string(R"({"sprites": {"spr_m": {"width": 4, "height": 4, "frames": [{}, {}, {}], "messages": )") +
        c.messages + "}}}";
    ASSERT_EQ(Add(group.c_str(), {"a.png"}, definition.c_str()), "");
    const CSprite* sprite = SpriteNamed("spr_m");
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->m_sequence, nullptr);
    const SequenceKeyframeStoreBase* store = sprite->m_sequence->m_messageEventKeyframes;
    ASSERT_NE(store, nullptr);
    Said keys;
    for (int32_t k = 0; k < store->count; ++k) {
      // The channel's value is untyped as far as the store is concerned. The cast is right only
      // because this is the store of message keys.
      const auto* data =
          static_cast<const SequenceMessageEventKeyframeData*>(Keyframe_GetFirstChannel(store->keys[k])->value);
      std::string texts;
      for (int32_t e = 0; e < data->eventCount; ++e) texts += (e > 0 ? "," : "") + std::string(data->events[e]);
      keys.push_back({store->keys[k]->frame, texts});
      // A message happens at one moment, so its key has no length, unlike the frame keys, which
      // are one frame long.
      EXPECT_EQ(store->keys[k]->length, 0.0f);
    }
    EXPECT_EQ(keys, c.keys);
    RValue info = call.Call("sprite_get_info", {Real(sprite->m_index)});
    // The pointer leads into the object held by info, so info may be freed only after the last use
    // of messages and frames.
    const RValue* messages =
        GetRValueKind(&info) == VALUE_OBJECT ? QVObjectBase::FindMember(info.pObj, "messages") : nullptr;
    ASSERT_NE(messages, nullptr);
    ASSERT_EQ(GetRValueKind(messages), static_cast<uint32_t>(VALUE_ARRAY));
    Said read;
    for (int32_t k = 0; k < messages->pArray->length; ++k) {
      const RValue& entry = messages->pArray->items[k];
      RValue frame = *QVObjectBase::FindMember(entry.pObj, "frame");
      RValue text = *QVObjectBase::FindMember(entry.pObj, "message");
      // The info has one entry per message, so the key at frame 2 with the texts "a,b" reads back
      // as two entries, both at frame 2.
      read.push_back({static_cast<float>(RValueToReal(&frame)), QVGS(&text, 0)});
    }
    EXPECT_EQ(read, c.info);
    // Without frame info, a key a frame long for each frame.
    const RValue* frames =
        GetRValueKind(&info) == VALUE_OBJECT ? QVObjectBase::FindMember(info.pObj, "frame_info") : nullptr;
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(GetRValueKind(frames), static_cast<uint32_t>(VALUE_ARRAY));
    std::vector<std::vector<double>> timing;
    for (int32_t k = 0; k < frames->pArray->length; ++k) {
      std::vector<double> row;
      for (const char* field : {"frame", "duration", "image_index"}) {
        RValue v = *QVObjectBase::FindMember(frames->pArray->items[k].pObj, field);
        row.push_back(RValueToReal(&v));
      }
      timing.push_back(row);
    }
    // Each row is frame, duration and image_index. Three frames without frame_info start at 0, 1
    // and 2, each lasts 1, and each shows the image of its own number.
    EXPECT_EQ(timing, (std::vector<std::vector<double>>{{0, 1, 0}, {1, 1, 1}, {2, 1, 2}}));
    FreeRValue(&info);
    EXPECT_EQ(call.TakeErrors(), "");
    EXPECT_TRUE(Delete(group.c_str()));
  }
}

TEST_F(TextureGroupAddTest, TheStructAndTheJsonTextOfADefinitionGiveTheSameSprite) {
  const char* text = R"({"sprites": {"spr": {"width": 8, "height": 8, "xoffset": 2, "frames": [{"x": 8, "y": 8}]}}})";
  EXPECT_EQ(Add("text", {"a.png"}, text), "");
  RValue parsed;
  ASSERT_TRUE(ParseJsonToRValue(&parsed, text));
  RValue n = test::StringValue("struct");
  RValue file = test::StringValue("a.png");
  // The single file goes in as a bare string and not as an array, so this call covers that form of
  // the argument too.
  RValue r = call.Call("texturegroup_add", {n, file, parsed});
  FreeRValue(&r);
  FreeRValue(&n);
  FreeRValue(&file);
  FreeRValue(&parsed);
  EXPECT_EQ(call.TakeErrors(), "");
  const CSprite* fromText = Sprite_GetByIndex(Group(IndexOf("text")).sprites.at(0));
  const CSprite* fromStruct = Sprite_GetByIndex(Group(IndexOf("struct")).sprites.at(0));
  ASSERT_NE(fromText, nullptr);
  ASSERT_NE(fromStruct, nullptr);
  EXPECT_EQ(fromText->m_xorigin, fromStruct->m_xorigin);
  EXPECT_EQ(fromText->m_entries[0]->sourceX, fromStruct->m_entries[0]->sourceX);
  // Comparing the two sprites alone would also pass if both had lost the value, so the 8 from the
  // definition is checked on each.
  EXPECT_EQ(fromText->m_entries[0]->sourceY, 8);
  EXPECT_EQ(fromStruct->m_entries[0]->sourceY, 8);
  EXPECT_EQ(std::vector<float>(fromText->m_bbox, fromText->m_bbox + 4),
            std::vector<float>(fromStruct->m_bbox, fromStruct->m_bbox + 4));
}

TEST_F(TextureGroupAddTest, AHundredAddAndDeleteCyclesLeaveNothingBehind) {
  const char* definition = R"({"sprites": {"spr": {"width": 4, "height": 4, "frames": [{}], "nineslice": {"left": 1}}}})";
  const int32_t textures = g_Textures.count();
  for (int i = 0; i < 100; ++i) {
    // The name is the same in every round, so a group left behind by a failed delete would show up
    // as an "already exists" error.
    ASSERT_EQ(Add("cycle", {"a.png", "b.png"}, definition), "");
    ASSERT_TRUE(Delete("cycle"));
  }
  // Each round needs two placeholder slots. If they were not given back, a hundred rounds would
  // need 200.
  EXPECT_LE(g_Textures.count(), textures + 2) << "the texture slots are reused";
  // With no package groups the first add grows the empty table to five slots, and later rounds
  // reuse the freed one.
  EXPECT_EQ(g_TextureGroups.count(), 5);
}

// 40 elements, 1 to 40, for a 32-byte mask.
std::string Forty() {
  // Only the members that follow the size are built here. The braces around them are added where
  // the whole definition is put together.
  std::string forty = R"("frames": [{}], "collision_mask": [)";
  for (int i = 0; i < 40; ++i) forty += (i ? "," : "") + std::to_string(i + 1);
  return forty + "]";
}

TEST_F(TextureGroupAddTest, MasksFromArraysOrDrawnInTheBox) {
  struct Case {
    const char* what;
    std::string sprite;  // the members after the size
    int32_t count;  // -1: no masks
    bool separate;
    // Masks hold one bit a pixel, leftmost pixel in the highest bit, with rows padded to whole
    // bytes. The ellipse in a 4 x 4 box has the rows 0110, 1111, 1111, 0110, which gives 0x60,
    // 0xF0, 0xF0, 0x60.
    std::vector<uint8_t> first;  // the leading bytes of mask 0
    const char* message;
  } cases[] = {
      {"a box 0..15 makes 32-byte masks", R"("frames": [{}], "collision_mask": [255, 1])", 1, false, {255, 1, 0}, ""},
      {"the ellipse", R"("bbox_right": 3, "bbox_bottom": 3, "frames": [{}], "bbox_kind": 2)", 1, false,
       {0x60, 0xF0, 0xF0, 0x60}, ""},
      {"the diamond", R"("bbox_right": 3, "bbox_bottom": 3, "frames": [{}], "bbox_kind": 3)", 1, false,
       {0x00, 0x60, 0x60, 0x00}, ""},
      {"three masks on two frames", R"("frames": [{}, {}], "collision_masks": [[1], [2], [3]])", 2, true, {1},
       "error unexpected number of masks for sprite \"s\" expected 2 got 3\n"},
      {"an over-long mask", Forty(), 1, false, {1, 2, 3, 4, 5},
       "error unexpected size of mask 0 for sprite \"s\" expected 32 got 40\n"},
      {"none at all", R"("frames": [{}])", -1, false, {}, ""},
      {"kind 0 without arrays", R"("frames": [{}], "bbox_kind": 0)", 1, false, {0},
       "error unexpected number of masks for sprite \"s\" expected 1 got 0\n"},
      {"kind 4", R"("frames": [{}], "bbox_kind": 4)", 1, false, {0},
       "error unable to set a spine collision for sprite \"s\"\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string group = "g" + std::to_string(n++);
    const std::string definition = R"({"sprites": {"s": {"width": 16, "height": 16, )" + c.sprite + "}}}";
    // Text left from an earlier case could otherwise satisfy this case's message check.
    console.Clear();
    EXPECT_EQ(Add(group.c_str(), {"a.png"}, definition.c_str()), "") << c.what;
    const CSprite* s = Sprite_GetByIndex(Group(IndexOf(group.c_str())).sprites.at(0));
    ASSERT_NE(s, nullptr) << c.what;
    if (c.count < 0) {
      EXPECT_EQ(s->m_masks, nullptr) << c.what;
      EXPECT_FALSE(s->m_masksBuilt) << c.what;
    } else {
      // Three masks for two frames leave a count of 2: surplus masks are reported and dropped.
      ASSERT_EQ(s->m_maskCount, c.count) << c.what;
      ASSERT_NE(s->m_masks, nullptr) << c.what;
      EXPECT_EQ(s->m_maskPerFrame, c.separate) << c.what;
      EXPECT_EQ(std::vector<uint8_t>(s->m_masks[0], s->m_masks[0] + c.first.size()), c.first) << c.what;
      // Only the over-long mask lists five bytes. Its element 32 must be the last one kept, at
      // index 31, and elements 33 to 40 are cut.
      if (c.first.size() == 5) {
        EXPECT_EQ(s->m_masks[0][31], 32) << c.what << ": 32 bytes copied";
      }
      if (c.first.size() < 4) {
        // These cases all use the full 16 x 16 box: 16 pixels take 2 bytes a row, and 16 rows make
        // 32 bytes.
        EXPECT_EQ(s->m_maskSize, 32u) << c.what << ": 2 bytes a row";
      }
    }
    // An empty message means that nothing is checked about the console, not that the console must
    // be empty.
    if (c.message[0] != '\0') {
      EXPECT_TRUE(console.Contains(c.message)) << c.what << ": " << console.Text();
    }
    EXPECT_TRUE(Delete(group.c_str()));
  }
}

}  // namespace
