// The room builtins of the resource group, over rooms loaded from a package.
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Game/Game_General.h"
#include "support/BuiltinCall.h"
#include "support/RoomWorld.h"
#include "support/Values.h"

namespace {

using test::Real;

// Runs the room builtins by name against a small world that LoadRooms builds, then checks the
// returned values, the room table, the raw creation records and the reported errors. LoadRooms has
// to come first in a test, since it loads the package and then calls Resource_InitFunctions.
// Results that pass through Call stay in held_ until TearDown, so a test can follow the arrays and
// structs behind them without freeing anything. Errors empties the report list as it reads, so a
// check sees only what was reported since the one before.
class RoomBuiltins : public test::RoomWorld {
 protected:
  bool LoadRooms(std::vector<test::RoomDef> rooms) {
    test::ObjectDef a;
    a.name = "obj_a";
    const bool ok = LoadWorld({a}, rooms);
    Resource_InitFunctions();
    return ok;
  }
  // The result is stored in held_ as well as returned, and only the stored one is freed. A test
  // must therefore not free what it gets from here.
  RValue Call(const char* name, std::initializer_list<RValue> args) {
    RValue r = caller_.Call(name, args);
    held_.push_back(r);
    return r;
  }
  void TearDown() override {
    // The values are freed while the world still stands; the base class takes it down afterwards.
    for (RValue& v : held_) FreeRValue(&v);
    RoomWorld::TearDown();
  }
  static uint32_t Word(const uint8_t* record, uint32_t at) {
    uint32_t v;
    memcpy(&v, record + at, 4);
    return v;
  }
  static const void* Pointer(const uint8_t* record, uint32_t at) {
    const void* p;
    // Copied out with memcpy because a pointer may lie at an offset such as 92, which is not a
    // multiple of 8, so a cast could read it misaligned.
    memcpy(&p, record + at, sizeof p);
    return p;
  }
  // Tells how many of these thirteen names are present. The last three are the optional parts; a
  // member under some other name goes unnoticed.
  static int32_t MemberCount(const RValue& s) {
    int32_t n = 0;
    for (const char* name :
         {"width", "height", "persistent", "creationCode", "physicsWorld", "physicsGravityX", "physicsGravityY",
          "physicsPixToMeters", "enableViews", "clearViewportBackground", "views", "instances", "layers"})
      n += QVObjectBase::HasMember(s.pObj, name) ? 1 : 0;
    return n;
  }
  // The package fixture keeps the reports.
  std::string Errors() {
    std::string all;
    // Reports are joined with "|" in the order they came, so one comparison checks texts, order
    // and number together.
    for (const std::string& r : Reports()) all += (all.empty() ? "" : "|") + r;
    Reports().clear();
    return all;
  }
  test::BuiltinCaller caller_;
  std::vector<RValue> held_;
};

TEST_F(RoomBuiltins, AddedRoomsAreNamedByIndexWithAMinimalDefinition) {
  ASSERT_TRUE(LoadRooms({test::RoomDef{}}));
  // The package holds one room at index 0, so the two added rooms get 1 and 2, and their names are
  // built from these indexes.
  const RValue a = Call("room_add", {});
  const RValue b = Call("room_add", {});
  EXPECT_EQ(RefTypeOf(&a), RefKind::Room);
  EXPECT_EQ(RefIndexOf(&a), 1);
  EXPECT_EQ(RefIndexOf(&b), 2);
  EXPECT_STREQ(Room_GetName(1), "__newroom1");
  EXPECT_STREQ(Room_GetName(2), "__newroom2");
  const uint8_t* record = Room_Get(1)->creationData;
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(Word(record, 16), 30u);
  // The words at 48 and 52 are offsets into the record itself: 92 and 100, eight bytes apart. The
  // loop below reads a pointer at each.
  EXPECT_EQ(Word(record, 48), 92u);
  EXPECT_EQ(Word(record, 52), 100u);
  for (uint32_t slot : {92u, 100u}) {
    const auto* count = static_cast<const uint32_t*>(Pointer(record, slot));
    // An empty list is a valid pointer to a count of 0, not a null pointer.
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(*count, 0u);
  }
  EXPECT_EQ(Errors(), "");
}

TEST_F(RoomBuiltins, InstancesAddedGrowTheBlockAndRunNoCreationCode) {
  test::RoomDef r;
  test::RoomInstanceDef placed;
  placed.id = 100001;
  r.instances = {placed};
  ASSERT_TRUE(LoadRooms({r}));
  // Read before the call, because adding an instance takes the next id, one above this.
  const uint32_t last = GeneralInfo.lastInstanceId;
  const RValue id = Call("room_instance_add", {Real(0), Real(12.9), Real(-3.5), Real(0)});
  EXPECT_EQ(RefTypeOf(&id), RefKind::Instance);
  EXPECT_EQ(RefIndexOf(&id), static_cast<int32_t>(last) + 1);
  // Fetched after the add, when the block has grown from one record to two: by the formula below,
  // from 120 to 176 bytes.
  InstanceCreationList* list = Room_Get(0)->creationList;
  ASSERT_EQ(list->count, 2);
  // The records follow the pointers in the one block of 56 x count + 64 bytes.
  auto* records = reinterpret_cast<InstanceCreationRecord*>(list->Records() + 2);
  EXPECT_EQ(list->Records()[1], &records[1]);
  const InstanceCreationRecord& added = records[1];
  // Fractions are cut towards zero: 12.9 becomes 12, and -3.5 becomes -3 where rounding down would
  // give -4.
  EXPECT_EQ(added.x, 12);
  EXPECT_EQ(added.y, -3);
  // -1 stands for no code in both fields, so the new instance has nothing of its own to run.
  EXPECT_EQ(added.creationCode, -1);
  EXPECT_EQ(added.preCreateCode, -1);
  EXPECT_EQ(added.colour, 0xFFFFFFFFu);
  // With a room that does not exist the result is still a reference, but with index -1. The "max"
  // in the report is the number of rooms, 1, not the highest index.
  const RValue none = Call("room_instance_add", {Real(7), Real(0), Real(0), Real(0)});
  EXPECT_EQ(RefIndexOf(&none), -1);
  EXPECT_EQ(Errors(), "room_instance_add argument 1 invalid reference to (room) - requested 7 max is 1");
  Call("room_instance_clear", {Real(0)});
  // Clearing leaves no list at all, so readers of creationList have to expect null as well as a
  // count.
  EXPECT_EQ(Room_Get(0)->creationList, nullptr);
}

TEST_F(RoomBuiltins, AssignAndDuplicateNeedLiveRooms) {
  ASSERT_TRUE(LoadRooms({test::RoomDef{}, test::RoomDef{}}));
  Call("room_assign", {Real(0), Real(1)});
  EXPECT_EQ(Errors(), "");
  // Onto itself: the room stays as it was.
  const int32_t width = Room_Get(1)->width;
  Call("room_assign", {Real(1), Real(1)});
  EXPECT_EQ(Errors(), "");
  ASSERT_NE(Room_Get(1), nullptr);
  EXPECT_EQ(Room_Get(1)->width, width);
  // One bad index gives two reports: first the one for the reference, then the one for the
  // assignment that could not be done.
  Call("room_assign", {Real(0), Real(5)});
  EXPECT_EQ(Errors(),
            "room_assign argument 2 invalid reference to (room) - requested 5 max is 2|Error assigning a room.");
  const RValue copy = Call("room_duplicate", {Real(1)});
  // The failed assignment added no room, so the table still held two and the copy lands at 2. It
  // is named like a room from room_add and does not take the name of its source.
  EXPECT_EQ(RefIndexOf(&copy), 2);
  EXPECT_STREQ(Room_GetName(2), "__newroom2");
  EXPECT_EQ(Room_Get(2)->width, Room_Get(1)->width);
}

TEST_F(RoomBuiltins, ViewsOutsideTheEightGiveZerosAndNoCamera) {
  test::RoomDef r;
  r.views = {test::RoomViewDef{}};
  ASSERT_TRUE(LoadRooms({r}));
  // 8 and -1 are the nearest values on either side of the valid range 0 to 7.
  for (double view : {8.0, -1.0}) {
    const RValue port = Call("room_get_viewport", {Real(0), Real(view)});
    ASSERT_EQ(GetRValueKind(&port), VALUE_ARRAY);
    ASSERT_EQ(port.pArray->length, 5);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(port.pArray->items[i].val, 0.0);
    // Goes through caller_ directly and puts the result into held_ itself. The fixture's Call
    // would store it a second time, and TearDown would free it twice.
    EXPECT_EQ(RValueToReal(&held_.emplace_back(caller_.Call("room_get_camera", {Real(0), Real(view)}))), -1.0);
  }
  Call("room_set_viewport", {Real(0), Real(0), test::Bool(true), Real(1), Real(2), Real(3), Real(4)});
  const RValue port = Call("room_get_viewport", {Real(0), Real(0)});
  // The flag and the four numbers fill the five slots of the viewport array, so the last argument,
  // 4, is read from slot 4.
  EXPECT_EQ(port.pArray->items[4].val, 4.0);
  Call("room_set_width", {Real(0), Real(333)});
  EXPECT_EQ(Room_Get(0)->width, 333);
}

TEST_F(RoomBuiltins, InfoHoldsOnlyWhatIsAskedFor) {
  test::RoomDef r;
  r.width = 640;
  r.views = {test::RoomViewDef{}};
  test::RoomInstanceDef placed;
  r.instances = {placed};
  ASSERT_TRUE(LoadRooms({r}));
  const RValue bare = Call("room_get_info", {Real(0), test::Bool(false), test::Bool(false), test::Bool(false),
                                             test::Bool(false), test::Bool(false)});
  ASSERT_EQ(GetRValueKind(&bare), VALUE_OBJECT);
  // With all five flags false, views, instances and layers stay out: 13 names less 3 leaves 10.
  EXPECT_EQ(MemberCount(bare), 10);
  EXPECT_EQ(RValueToReal(QVObjectBase::FindMember(bare.pObj, "width")), 640.0);
  // Flags that are not passed count as true, so the room alone gives the full struct.
  const RValue full = Call("room_get_info", {Real(0)});
  EXPECT_EQ(MemberCount(full), 13);
  const RValue* views = QVObjectBase::FindMember(full.pObj, "views");
  ASSERT_EQ(GetRValueKind(views), VALUE_ARRAY);
  // The room defines one view, yet the array has an entry for each of the eight.
  EXPECT_EQ(views->pArray->length, 8);
  const RValue* instances = QVObjectBase::FindMember(full.pObj, "instances");
  ASSERT_EQ(instances->pArray->length, 1);
  const RValue* object = QVObjectBase::FindMember(instances->pArray->items[0].pObj, "object_index");
  // The object is given by its name, not by a number, although the member is called object_index.
  EXPECT_STREQ(object->pRefString->Text(), "obj_a");
  const RValue missing = Call("room_get_info", {Real(3)});
  // Only room 0 exists; a missing room gives undefined instead of an empty struct.
  EXPECT_EQ(GetRValueKind(&missing), VALUE_UNDEFINED);
}

// A member of a struct value as a real, -1e9 when absent.
double Member(const RValue& s, const char* name) {
  const RValue* v = QVObjectBase::FindMember(s.pObj, name);
  // -1e9 is none of the values expected in these tests, so an absent member fails its check. A
  // default of 0 would let the "visible" check pass without the member.
  return v != nullptr ? RValueToReal(v) : -1e9;
}

TEST_F(RoomBuiltins, InfoDescribesEachLayerItsEffectAndItsElementsWithTheirTiles) {
  test::RoomDef r;
  test::RoomLayerDef map;
  map.name = "Ground";
  map.id = 4;
  map.kind = 4;
  map.depth = 100;
  map.x = 3.0f;
  map.hspeed = 1.5f;
  map.visible = 0;
  map.tileSet = 2;
  map.mapWidth = 3;
  map.mapHeight = 2;
  // Six cells for a map of 3 by 2; they must come back in this order.
  map.cells = {5, 5, 5, 5, 6, 7};
  map.effectType = "_filter_tint";
  map.properties = {{0, "g_Strength", "0.5"}, {1, "g_Colour", "#FF000080"}};
  test::RoomLayerDef assets;
  assets.name = "Things";
  assets.id = 5;
  assets.kind = 3;
  assets.depth = 200;
  test::RoomTextDef text;
  text.name = "Title";
  text.text = "Hi";
  text.lineSpacing = 2.0f;
  text.paragraphSpacing = 3.0f;
  test::RoomSpriteDef sprite;
  sprite.name = "Tree";
  sprite.index = 1;
  sprite.x = 40;
  assets.texts = {text};
  assets.sprites = {sprite};
  r.layers = {map, assets};
  ASSERT_TRUE(LoadRooms({r}));
  const RValue info = Call("room_get_info", {Real(0)});
  const RValue* layers = QVObjectBase::FindMember(info.pObj, "layers");
  ASSERT_NE(layers, nullptr);
  ASSERT_EQ(layers->pArray->length, 2);
  const RValue& ground = layers->pArray->items[0];
  EXPECT_EQ(Member(ground, "id"), 4);
  EXPECT_EQ(Member(ground, "xoffset"), 3);
  EXPECT_EQ(Member(ground, "hspeed"), 1.5);
  EXPECT_EQ(Member(ground, "visible"), 0);
  // The definition sets no script, and the struct shows this as -1.
  EXPECT_EQ(Member(ground, "beginScript"), -1);
  const RValue* effect = QVObjectBase::FindMember(ground.pObj, "effectInfo");
  ASSERT_NE(effect, nullptr);
  EXPECT_STREQ(QVObjectBase::FindMember(effect->pObj, "name")->pRefString->Text(), "_filter_tint");
  EXPECT_EQ(Member(*effect, "singleLayerOnly"), 1);
  const RValue* params = QVObjectBase::FindMember(effect->pObj, "effectParams");
  ASSERT_EQ(params->pArray->length, 2);
  const RValue* colour = QVObjectBase::FindMember(params->pArray->items[1].pObj, "values");
  ASSERT_EQ(colour->pArray->length, 4);
  // The colour text ends in 80, hexadecimal for 128, and that last byte comes out as the first of
  // the four values, scaled to 0..1 by 255.
  EXPECT_FLOAT_EQ(static_cast<float>(RValueToReal(&colour->pArray->items[0])), 128.0f / 255.0f);
  const RValue* elements = QVObjectBase::FindMember(ground.pObj, "elements");
  ASSERT_NE(elements, nullptr);
  ASSERT_EQ(elements->pArray->length, 1);
  const RValue& tilemap = elements->pArray->items[0];
  // Element types are numbered apart from layer kinds: this layer has kind 4 and its tilemap type
  // 5, while the sprite below has type 4 on a layer of kind 3.
  EXPECT_EQ(Member(tilemap, "type"), 5);
  EXPECT_EQ(Member(tilemap, "width"), 3);
  EXPECT_EQ(Member(tilemap, "data_mask"), static_cast<double>(0x7FFFFFFF));
  const RValue* tiles = QVObjectBase::FindMember(tilemap.pObj, "tiles");
  ASSERT_NE(tiles, nullptr);
  std::vector<double> words;
  for (int32_t k = 0; k < tiles->pArray->length; ++k) {
    // Tile words are 64-bit integers, not reals, so the kind is checked before the value is
    // converted.
    EXPECT_EQ(GetRValueKind(&tiles->pArray->items[k]), static_cast<uint32_t>(VALUE_INT64));
    words.push_back(RValueToReal(&tiles->pArray->items[k]));
  }
  EXPECT_EQ(words, (std::vector<double>{5, 5, 5, 5, 6, 7}));
  const RValue* things = QVObjectBase::FindMember(layers->pArray->items[1].pObj, "elements");
  ASSERT_EQ(things->pArray->length, 2);
  const RValue& tree = things->pArray->items[1];  // read before the text, so behind it
  EXPECT_STREQ(QVObjectBase::FindMember(tree.pObj, "name")->pRefString->Text(), "Tree");
  EXPECT_EQ(Member(tree, "type"), 4);
  EXPECT_EQ(Member(tree, "x"), 40);
  const RValue& title = things->pArray->items[0];
  EXPECT_STREQ(QVObjectBase::FindMember(title.pObj, "text")->pRefString->Text(), "Hi");
  EXPECT_EQ(Member(title, "line_spacing"), 2);
  EXPECT_EQ(Member(title, "paragraph_spacing"), 3);
  // Without elements or without tile data those members stay out.
  const RValue plain = Call("room_get_info", {Real(0), test::Bool(true), test::Bool(true), test::Bool(true),
                                              test::Bool(true), test::Bool(false)});
  const RValue* plainLayers = QVObjectBase::FindMember(plain.pObj, "layers");
  const RValue* plainElements = QVObjectBase::FindMember(plainLayers->pArray->items[0].pObj, "elements");
  EXPECT_FALSE(QVObjectBase::HasMember(plainElements->pArray->items[0].pObj, "tiles"));
  // The fourth flag decides on the elements and the fifth on their tile data. Here the fourth is
  // false and the fifth is left out.
  const RValue none =
      Call("room_get_info", {Real(0), test::Bool(true), test::Bool(true), test::Bool(true), test::Bool(false)});
  EXPECT_FALSE(
      QVObjectBase::HasMember(QVObjectBase::FindMember(none.pObj, "layers")->pArray->items[0].pObj, "elements"));
}

}  // namespace
