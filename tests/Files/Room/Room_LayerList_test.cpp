// The layer list and its elements in a running room: ids, order and depth
// moves, merges, linking, lookups and deferred deletion, removal kind by
// kind with the instance destruction rules, instances placed on layers and
// following their depth, destruction and clearing with interface layers
// held, and the object, instance and emitter lookups. The layer invariants
// are checked after every operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_ActiveLists.h"
#include "Platform/FrameClock.h"
#include "Files/Code/Code_RollbackSwitches.h"
#include "support/ConsoleCapture.h"
#include "support/LayerInvariants.h"
#include "support/LayerTestSupport.h"
#include "support/RoomWorld.h"

namespace {

// Runtime errors raised while it lives, kept instead of shown.
class RaisedErrors {
 public:
  // The lines are static and outlive the object, so a new object has to empty them first or it
  // would count the errors of the one before. The thrower is one global setting, so two of these
  // must not be alive at once.
  RaisedErrors() {
    Lines().clear();
    Error_SetThrower(
        [](RuntimeErrorThrowInfo& info) { Lines().push_back(info.message != nullptr ? info.message : ""); });
  }
  ~RaisedErrors() { Error_SetThrower(nullptr); }
  // Static because the thrower is a lambda without captures and can reach no object.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

// Fixture with one object type, "thing" at index 0, and one empty room that is already running.
// Tests change layers through the functions under test, then call Check, which gives an empty
// string while the layer invariants hold and otherwise a text saying what is broken. Loose, On and
// Sprite make the contents; ElementOf goes from an instance back to its element.
class LayerWorld : public test::RoomWorld {
 protected:
  void SetUp() override {
    RoomWorld::SetUp();
    test::ObjectDef o;
    o.name = "thing";
    ASSERT_TRUE(LoadWorld({o}, {test::RoomDef{}}));
    room_ = Enter(0);
    ASSERT_NE(room_, nullptr);
  }
  // These globals are set by single tests and would outlast them, so they are put back before the
  // world they act on is torn down.
  void TearDown() override {
    DeferredManagedDestruction = 0;
    ManagedObjectGuard = 0;
    RollbackFrameCopies::SetCurrent(0);
    RoomWorld::TearDown();
  }
  // Pass in unmapped the elements a test has left linked on a layer although their id is no longer
  // in the element map; otherwise the checker would report them.
  std::string Check(const std::set<const CLayerElement*>& unmapped = {}) {
    return test::CheckLayers(room_, unmapped, bareDynamicLayers_);
  }
  // Set by the tests that make depth layers through the list functions
  // alone, without the element that would keep them.
  bool bareDynamicLayers_ = false;
  std::vector<int32_t> LayerIds() const {
    std::vector<int32_t> ids;
    for (CLayer* l = room_->layerContainers.layers.head; l != nullptr; l = l->m_flink) ids.push_back(l->m_id);
    return ids;
  }
  static std::vector<CLayerElement*> Elements(const CLayer* layer) {
    std::vector<CLayerElement*> out;
    for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) out.push_back(e);
    return out;
  }
  // An instance of the room on no layer (placed far from every depth a test
  // uses, then taken off: its emptied depth layer goes by itself).
  CInstance* Loose() {
    CInstance* i = Room_CreateInstanceAtDepth(-999999, 0, 0, 0);
    Layer_DetachInstance(room_, i);
    return i;
  }
  // The extra flags go on before the instance is added, because linking reads them: one marked
  // INSTANCE_IN_INACTIVE_LIST goes to the tail of a room layer, not to its head.
  CInstance* On(CLayer* layer, uint32_t extraFlags = 0) {
    CInstance* i = Loose();
    i->i_flags |= extraFlags;
    Layer_AddInstance(room_, layer, i, 0);
    return i;
  }
  // Adds to the running room unless another is given. The layer must belong to the room named,
  // since the element's id is entered in that room's map. The order matters only on layers that
  // are not room layers.
  CLayerSpriteElement* Sprite(CLayer* layer, int32_t order = 0, CRoom* room = nullptr) {
    CLayerSpriteElement* e = LayerPool_AllocSpriteElement();
    e->m_order = order;
    Layer_AddElement(room != nullptr ? room : room_, layer, e, true);
    return e;
  }
  // Null when the room's instance map has no entry for the id, which the tests use to show that an
  // element is gone.
  static CLayerElement* ElementOf(CRoom* room, const CInstance* i) {
    return LayerIdMap_Value<CLayerElement>(LayerInstanceMap_Find(&room->layerContainers.instanceMap, i->i_id));
  }
  CRoom* room_ = nullptr;
};

TEST_F(LayerWorld, RunTimeIdsGoAboveTheRoomDataAndElementIdsNeverRepeat) {
  bareDynamicLayers_ = true;
  Layer_NoteRoomDataId(50);
  EXPECT_EQ(Layer_Create(room_, 0, nullptr, LAYER_TYPE_ROOM)->m_id, 51);
  EXPECT_EQ(Layer_CreateAtDepth(room_, 5)->m_id, 52);
  // Without this note the next id would be 53. Raising the mark to 80 makes it 81, and the later
  // note of 10 does not lower it again, so 82 follows.
  Layer_NoteRoomDataId(80);
  EXPECT_EQ(Layer_Create(room_, 0, "late", LAYER_TYPE_ROOM)->m_id, 81);
  Layer_NoteRoomDataId(10);  // a lower id changes nothing
  EXPECT_EQ(Layer_NewId(), 82);
  // Element ids: 0 first, then on across rooms.
  CLayer* here = Layer_FindById(room_, 51);
  EXPECT_EQ(Sprite(here)->m_id, 0);
  EXPECT_EQ(Sprite(here)->m_id, 1);
  CRoom other;
  other.Clear();
  CLayer* there = Layer_Create(&other, 0, nullptr, LAYER_TYPE_ROOM);
  EXPECT_EQ(Sprite(there, 0, &other)->m_id, 2);
  EXPECT_EQ(test::CheckLayers(&other), "");
  other.FreeContents();
  // Ids 0 and 1 went to this room and 2 to the other, so 3 shows that one counter serves both
  // rooms and that freeing a room's contents does not wind it back.
  EXPECT_EQ(Sprite(here)->m_id, 3);
  EXPECT_EQ(Check(), "");
}

TEST_F(LayerWorld, LayersKeepTheirOrderThroughCreatesAndDepthMoves) {
  CLayer* low = Layer_Create(room_, -1000, nullptr, LAYER_TYPE_ROOM);
  CLayer* ui = Layer_Create(room_, 1000, nullptr, LAYER_TYPE_UI_OVERLAY);
  // Depth orders layers only within their type group: the interface layer at 1000 still comes
  // before the room layer at -1000.
  EXPECT_EQ(LayerIds(), (std::vector<int32_t>{ui->m_id, low->m_id})) << "interface layers come first";
  CLayer* a = Layer_Create(room_, 0, "named", LAYER_TYPE_ROOM);
  CLayer* b = Layer_Create(room_, 0, nullptr, LAYER_TYPE_ROOM);
  EXPECT_EQ(Layer_FindAtDepth(room_, 0, false), a) << "of equal depths the first wins";
  EXPECT_EQ(Layer_FindAtDepth(room_, 1000, false), ui);
  EXPECT_EQ(Layer_FindAtDepth(room_, 5, false), nullptr);
  CLayer* m10 = Layer_Create(room_, -10, nullptr, LAYER_TYPE_ROOM);
  CLayer* at100 = Layer_Create(room_, 100, nullptr, LAYER_TYPE_ROOM);
  CLayer* moved = Layer_Create(room_, 100, nullptr, LAYER_TYPE_ROOM);
  EXPECT_EQ(Check(), "");
  // Creation puts a layer behind those of its own depth, which is why b follows a at 0 and moved
  // follows at100 at 100.
  EXPECT_EQ(LayerIds(),
            (std::vector<int32_t>{ui->m_id, low->m_id, m10->m_id, a->m_id, b->m_id, at100->m_id, moved->m_id}));
  Layer_SetDepth(room_, moved, 0, false);
  EXPECT_EQ(LayerIds(),
            (std::vector<int32_t>{ui->m_id, low->m_id, m10->m_id, moved->m_id, a->m_id, b->m_id, at100->m_id}))
      << "to a smaller depth: in front of the layers already there";
  CLayer* second100 = Layer_Create(room_, 100, nullptr, LAYER_TYPE_ROOM);
  Layer_SetDepth(room_, moved, 100, false);
  EXPECT_EQ(LayerIds().back(), moved->m_id) << "to a greater depth: behind every layer already there";
  (void)second100;
  const std::vector<int32_t> before = LayerIds();
  Layer_SetDepth(room_, moved, 100, true);
  EXPECT_EQ(LayerIds(), before) << "the current depth changes nothing";
  // Past the end of its type group a move stops at the other type.
  Layer_SetDepth(room_, moved, -5000, false);
  // Index 1, not 0: the interface layer stays in front even though its depth of 1000 is far
  // greater than -5000.
  EXPECT_EQ(LayerIds()[1], moved->m_id);
  // The opposite case: the greatest depth in the list does not carry an interface layer past the
  // room layers.
  Layer_SetDepth(room_, ui, 99999, false);
  EXPECT_EQ(LayerIds()[0], ui->m_id);
  EXPECT_EQ(Layer_GetDepthById(room_, ui->m_id), 99999);
  EXPECT_EQ(Layer_GetDepthById(room_, 12345), -1);
  // Names are compared without regard to case.
  EXPECT_EQ(Layer_FindByName(room_, "NAMED"), a);
  EXPECT_EQ(Check(), "");
}

// Either end of the list may start the search; among dynamic layers of one
// depth the first in the list is the answer.
TEST_F(LayerWorld, TheDynamicLayerOfADepthIsTheFirstInTheListFromEitherEnd) {
  bareDynamicLayers_ = true;
  Layer_Create(room_, 5000, nullptr, LAYER_TYPE_UI_OVERLAY);
  Layer_CreateAtDepth(room_, -100);
  Layer_Create(room_, -100, "plain", LAYER_TYPE_ROOM);
  CLayer* lowSecond = Layer_CreateAtDepth(room_, -50);
  Layer_SetDepth(room_, lowSecond, -100, false);  // in front of the two at -100
  CLayer* high = Layer_CreateAtDepth(room_, 100);
  CLayer* highSecond = Layer_CreateAtDepth(room_, 90);
  // Coming from 90 this layer moves towards the back and stops behind high, so high stays the
  // first dynamic layer at 100. The move from -50 to -100 above goes the other way and puts
  // lowSecond first.
  Layer_SetDepth(room_, highSecond, 100, false);
  Layer_Create(room_, 100, "plain too", LAYER_TYPE_ROOM);
  ASSERT_EQ(Check(), "");
  // Besides the two real hits, the depths cover a gap in the middle (0), near misses (99 and -101)
  // and 5000, where the only layer is an interface layer that is not dynamic.
  const struct {
    int32_t depth;
    CLayer* dynamic;
  } cases[] = {{-100, lowSecond}, {100, high}, {0, nullptr}, {99, nullptr}, {-101, nullptr}, {5000, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    EXPECT_EQ(Layer_FindAtDepth(room_, c.depth, true), c.dynamic);
  }
  EXPECT_EQ(Layer_FindAtDepth(room_, 5000, false)->m_layerType, LAYER_TYPE_UI_OVERLAY);
}

TEST_F(LayerWorld, AMergedDynamicLayerHandsItsThreeRunsToTheOther) {
  CLayer* m = Layer_CreateAtDepth(room_, 10);
  CLayer* t = Layer_CreateAtDepth(room_, 20);
  CInstance* tLive = On(t);
  CLayerElement* tSprite = Sprite(t);
  CInstance* tParked = On(t, INSTANCE_IN_INACTIVE_LIST);
  CInstance* mLive = On(m);
  CLayerElement* mSprite = Sprite(m);
  CInstance* mParked = On(m, INSTANCE_IN_INACTIVE_LIST);
  ASSERT_EQ(Check(), "");
  const int32_t mId = m->m_id;
  // The flag alone decides about merging: both layers are dynamic and now share depth 20, yet they
  // stay apart. The layer then goes back to 10, because a move to the depth it already has would
  // do nothing.
  Layer_SetDepth(room_, m, 20, false);
  EXPECT_NE(Layer_FindById(room_, mId), nullptr) << "without merging both layers stay";
  Layer_SetDepth(room_, m, 10, false);
  Layer_SetDepth(room_, m, 20, true);
  EXPECT_EQ(Layer_FindById(room_, mId), nullptr);
  EXPECT_EQ(Check(), "");
  // The three runs are live instances, other elements and parked instances. In each run the
  // elements of the merged layer come before those of the layer that takes them.
  EXPECT_EQ(Elements(t), (std::vector<CLayerElement*>{ElementOf(room_, mLive), ElementOf(room_, tLive), mSprite,
                                                      tSprite, ElementOf(room_, mParked), ElementOf(room_, tParked)}));
  for (CLayerElement* e : Elements(t)) EXPECT_EQ(e->m_layer, t);
  // The instances carry the layer's id themselves, so a merge that only relinked the elements
  // would leave them naming a layer that is gone.
  for (CInstance* i : {mLive, mParked}) EXPECT_EQ(i->i_layer, t->m_id);
  EXPECT_EQ(t->m_elements.count, 6);
  // The flag was set only to steer the linking; the instances are still in the room's active list,
  // so it comes off again before teardown.
  for (CInstance* i : {tParked, mParked}) i->i_flags &= ~INSTANCE_IN_INACTIVE_LIST;
}

TEST_F(LayerWorld, ElementsLinkByKindOnRoomLayersAndByOrderOnTheOthers) {
  CLayer* layer = Layer_Create(room_, 0, nullptr, LAYER_TYPE_ROOM);
  std::vector<CInstance*> three = {On(layer), On(layer), On(layer)};
  CLayerElement* sprite = Sprite(layer);
  CInstance* fourth = On(layer);
  // Each new instance goes to the head, which reverses their order. The sprite stays behind them,
  // even though the fourth instance was added after it.
  EXPECT_EQ(Elements(layer),
            (std::vector<CLayerElement*>{ElementOf(room_, fourth), ElementOf(room_, three[2]),
                                         ElementOf(room_, three[1]), ElementOf(room_, three[0]), sprite}));
  CLayer* ui = Layer_Create(room_, 0, nullptr, LAYER_TYPE_UI_OVERLAY);
  CLayerElement* five = Sprite(ui, 5);
  CLayerElement* nine = Sprite(ui, 9);
  CLayerElement* fiveAgain = Sprite(ui, 5);
  // Greater orders come first and equal ones keep the order of adding: 9, then the first 5, then
  // the second.
  EXPECT_EQ(Elements(ui), (std::vector<CLayerElement*>{nine, five, fiveAgain}));
  EXPECT_EQ(Check(), "");
}

TEST_F(LayerWorld, LookupsUseTheLastHitAndQueuedDeletionsWaitForTheListUpdate) {
  CLayer* layer = Layer_Create(room_, 0, "keep", LAYER_TYPE_ROOM);
  CLayerElement* e = Sprite(layer);
  const int32_t id = e->m_id;
  EXPECT_EQ(Layer_FindElementById(room_, id, nullptr), e);
  // The second find is answered by the cache alone.
  LayerElementMap_Erase(&room_->layerContainers.elementMap, id);
  CLayer* out = nullptr;
  EXPECT_EQ(Layer_FindElementById(room_, id, &out), e);
  EXPECT_EQ(out, layer);
  // Put back before the deletion, so that the map and the layer's list agree again.
  LayerElementMap_Insert(&room_->layerContainers.elementMap, id, e);
  Layer_DeleteElement(room_, id, true, false);
  // The cache has to be dropped together with the element, or the next lookup of this id would
  // return an element that has been taken away.
  EXPECT_EQ(room_->layerContainers.lastElementFound, nullptr);
  EXPECT_EQ(Layer_FindElementById(room_, id, nullptr), nullptr);
  EXPECT_NE(Layer_FindById(room_, layer->m_id), nullptr) << "a named layer stays when emptied";

  CLayerElement* queued = Sprite(layer);
  Layer_QueueElementDelete(queued);
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(Layer_FindElementById(room_, queued->m_id, nullptr), queued);
  EXPECT_EQ(queued->m_type, LAYER_ELEMENT_SPRITE | LAYER_ELEMENT_PENDING_DESTROY) << "no kind test matches it";
  // Copied now, because the element must not be read once UpdateActiveLists has applied the
  // deletion.
  const int32_t queuedId = queued->m_id;
  UpdateActiveLists();
  EXPECT_EQ(Layer_FindElementById(room_, queuedId, nullptr), nullptr);
  EXPECT_EQ(Layer_QueuedElementCount(), 0);

  CLayer* automatic = Layer_CreateAtDepth(room_, 7);
  CLayerElement* last = Sprite(automatic);
  const int32_t automaticId = automatic->m_id;
  // The third argument decides whether a dynamic layer goes when its last element does. With false
  // the empty layer stays; the deletion below passes true and takes it along.
  Layer_DeleteElement(room_, last->m_id, false, false);
  EXPECT_NE(Layer_FindById(room_, automaticId), nullptr) << "kept unless asked";
  Layer_DeleteElement(room_, Sprite(automatic)->m_id, true, false);
  EXPECT_EQ(Layer_FindById(room_, automaticId), nullptr);
  EXPECT_EQ(Check(), "");

  // On a room that is not running the deletion is at once.
  CRoom other;
  other.Clear();
  CLayer* there = Layer_Create(&other, 0, nullptr, LAYER_TYPE_ROOM);
  const int32_t thereId = Sprite(there, 0, &other)->m_id;
  Layer_DeleteElement(&other, thereId, true, false);
  EXPECT_EQ(Layer_FindElementById(&other, thereId, nullptr), nullptr);
  other.FreeContents();
}

// A deletion queued in one room and applied after the running room changed
// goes to the room that holds the element; the new room is left alone.
TEST_F(LayerWorld, AnElementQueuedBeforeARoomChangeLeavesTheRoomThatHoldsIt) {
  // The queue holds the element but the running room may have changed by the time it is applied,
  // so the room has to be found from the element. Two sprites are made so that the test also sees
  // the neighbour survive.
  room_->persistent = 1;
  CLayer* layer = Layer_Create(room_, 0, "kept", LAYER_TYPE_ROOM);
  CLayerElement* queued = Sprite(layer);
  CLayerElement* stays = Sprite(layer);
  const int32_t queuedId = queued->m_id;
  Layer_QueueElementDelete(queued);
  CRoom next;
  next.Clear();
  CLayer* there = Layer_Create(&next, 0, nullptr, LAYER_TYPE_ROOM);
  CLayerElement* other = Sprite(there, 0, &next);
  // Only the pointer is swapped, without a real room change, so that the old room and its layers
  // stay intact for the checks. It is set back right after the update.
  g_CurrentRoom = &next;
  UpdateActiveLists();
  g_CurrentRoom = room_;
  EXPECT_EQ(Layer_FindElementById(room_, queuedId, nullptr), nullptr);
  EXPECT_EQ(Elements(layer), std::vector<CLayerElement*>{stays});
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(Layer_FindElementById(&next, other->m_id, nullptr), other);
  EXPECT_EQ(test::CheckLayers(&next), "");
  next.FreeContents();
}

TEST_F(LayerWorld, AnUnknownKindWordIsRaisedAndTheElementStaysLinked) {
  CLayer* layer = Layer_Create(room_, 0, nullptr, LAYER_TYPE_ROOM);
  // Zero, a number that is no known kind, and a valid kind with the pending bit still on. The
  // removal compares the whole word, so the last one is unknown to it as well.
  for (const uint32_t word : {0u, 10u, LAYER_ELEMENT_SPRITE | LAYER_ELEMENT_PENDING_DESTROY}) {
    SCOPED_TRACE(word);
    CLayerElement* e = Sprite(layer);
    e->m_type = word;
    RaisedErrors raised;
    Layer_RemoveElement(room_, layer, e, false, false);
    ASSERT_EQ(raised.Lines().size(), 1u);
    EXPECT_EQ(raised.Lines()[0], "Trying to remove layer element of unknown type: " + std::to_string(word) + "\n");
    EXPECT_EQ(e->m_layer, layer);
    EXPECT_EQ(Layer_FindElementById(room_, e->m_id, nullptr), nullptr) << "its id has left the map";
    e->m_type = LAYER_ELEMENT_SPRITE;  // the checker would find it unqueued with bit 16
    // The id left the map before the kind was looked at, so the element is linked but not mapped
    // and has to be excused by name.
    EXPECT_EQ(Check({e}), "");
    // The refused removal left the element on the layer, so the test unlinks it and returns it to
    // its pool, using the kind it was allocated as.
    LayerElementList_Remove(&layer->m_elements, e);
    LayerPool_FreeSpriteElement(static_cast<CLayerSpriteElement*>(e));
  }
}

TEST_F(LayerWorld, RemovingInstanceElementsDestroysByTheInstanceDestroyRules) {
  CLayer* layer = Layer_Create(room_, 0, nullptr, LAYER_TYPE_ROOM);
  CObjectType* type = Object_FindByIndex(0);
  ASSERT_NE(type, nullptr);
  // An arbitrary frame number that can be recognised: a removal that defers the destruction stamps
  // it on the instance, while the others leave the 0 set before the call.
  RollbackFrameCopies::SetCurrent(77);
  struct Case {
    const char* what;
    uint32_t flags;
    bool managedType, session, drawBeforeStart;
    // Only the destroyed, excluded and run-destroy-event flags are compared. A deactivated
    // instance ends with none of them, so it is taken off the layer but not destroyed.
    uint32_t expectSet;  // flags the instance ends with
    bool raised;
    int32_t deferred;  // 1 when this removal deferred it
  } cases[] = {
      {"plain", 0, false, false, false, INSTANCE_DESTROYED, false, 0},
      {"already marked", INSTANCE_DESTROYED, false, false, false, INSTANCE_DESTROYED, false, 0},
      {"deactivated", INSTANCE_DEACTIVATED, false, false, false, 0, false, 0},
      {"managed in a session", INSTANCE_MANAGED, false, true, false, INSTANCE_EXCLUDED | INSTANCE_RUN_DESTROY_EVENT,
       false, 1},
      {"managed, already deferred", INSTANCE_MANAGED | INSTANCE_EXCLUDED, false, true, false, INSTANCE_EXCLUDED, false,
       0},
      {"managed type in a draw event", 0, true, false, true, INSTANCE_DESTROYED, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CInstance* i = On(layer);
    i->i_flags |= c.flags;
    // The managed bit is set or cleared on the shared object type for each case, so a case does
    // not inherit it from the one before.
    type->m_flags = c.managedType ? (type->m_flags | OBJECT_TYPE_MANAGED) : (type->m_flags & ~OBJECT_TYPE_MANAGED);
    DeferredManagedDestruction = c.session;
    ManagedObjectGuard = c.drawBeforeStart ? 1 : 0;
    i->i_deferredDestroyFrame = 0;
    RaisedErrors raised;
    Layer_RemoveElement(room_, layer, ElementOf(room_, i), true, true);
    // The fifth case was excluded beforehand, so it gets neither the destroy-event flag nor a new
    // frame stamp. The last case raises the error and still ends up destroyed, because the thrower
    // installed here returns.
    EXPECT_EQ(i->i_flags & (INSTANCE_DESTROYED | INSTANCE_EXCLUDED | INSTANCE_RUN_DESTROY_EVENT), c.expectSet);
    // Whatever becomes of the instance itself, its link to the layer is cut in all six cases.
    EXPECT_EQ(i->i_flags & INSTANCE_ON_LAYER, 0u);
    EXPECT_EQ(i->i_layer, -1);
    EXPECT_EQ(i->i_deferredDestroyFrame, c.deferred != 0 ? 77 : 0);
    ASSERT_EQ(raised.Lines().size(), c.raised ? 1u : 0u);
    if (c.raised)
      EXPECT_EQ(raised.Lines()[0],
                "Unable to destroy managed object during draw or destroy event and before the rollback start event.");
    EXPECT_EQ(Check(), "");
    // Clears what the case put on, so that later steps do not treat the instance as deactivated,
    // managed or deferred. A destroyed mark is left standing.
    i->i_flags &= ~(INSTANCE_DEACTIVATED | INSTANCE_MANAGED | INSTANCE_EXCLUDED | INSTANCE_RUN_DESTROY_EVENT);
  }
  DeferredManagedDestruction = 0;
  ManagedObjectGuard = 0;
  type->m_flags &= ~OBJECT_TYPE_MANAGED;
  // Recorded id -14 names nothing to destroy.
  CInstance* bystander = On(layer);
  CLayerInstanceElement* none = LayerPool_AllocInstanceElement();
  // The element carries no instance, only this id, so the removal has to get by without one. The
  // bystander on the same layer shows that nobody else is destroyed in its place.
  none->m_instanceID = -14;
  Layer_AddElement(room_, layer, none, true);
  Layer_RemoveElement(room_, layer, none, true, true);
  EXPECT_EQ(bystander->i_flags & INSTANCE_DESTROYED, 0u);
  EXPECT_EQ(Check(), "");
}

TEST_F(LayerWorld, InstancesArePlacedByLayerIdOrTruncatedDepth) {
  const struct {
    float depth;
    int32_t layer;
  } depths[] = {{-0.7f, 0}, {99.9f, 99}, {-12.5f, -12}};
  for (const auto& d : depths) {
    SCOPED_TRACE(d.depth);
    CInstance* i = Loose();
    i->i_depth = d.depth;
    Layer_PlaceInstance(room_, i);
    const CLayer* layer = Layer_FindById(room_, i->i_layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, d.layer);
    EXPECT_TRUE(layer->m_dynamic);
    // The placement writes the layer's whole depth back to the instance, so the fraction is lost
    // there too.
    EXPECT_EQ(i->i_depth, static_cast<float>(d.layer));
  }
  CInstance* first = Room_CreateInstanceAtDepth(10, 0, 0, 0);
  CInstance* second = Room_CreateInstanceAtDepth(10, 0, 0, 0);
  ASSERT_EQ(first->i_layer, second->i_layer);
  CLayer* ten = Layer_FindById(room_, first->i_layer);
  EXPECT_EQ(ten->m_elements.head, ElementOf(room_, second)) << "the second in front";
  CInstance* parked = On(ten, INSTANCE_IN_INACTIVE_LIST);
  EXPECT_EQ(ten->m_elements.tail, ElementOf(room_, parked));
  parked->i_flags &= ~INSTANCE_IN_INACTIVE_LIST;
  // A kept layer id wins over the depth.
  CLayer* named = Layer_Create(room_, 500, "named", LAYER_TYPE_ROOM);
  CInstance* byId = Loose();
  byId->i_layer = named->m_id;
  // Depth 3 would lead to a depth layer of its own. Because the layer id names an existing layer,
  // it is ignored and replaced by that layer's 500.
  byId->i_depth = 3;
  Layer_PlaceInstance(room_, byId);
  EXPECT_EQ(byId->i_layer, named->m_id);
  EXPECT_EQ(byId->i_depth, 500.0f);
  EXPECT_EQ(Check(), "");

  test::ConsoleCapture console;
  // Two separate guards are tried here. With the flag off, the instance map still knows the id and
  // the message is printed; with the flag on, the call ends quietly. Neither adds a second
  // element, so the count stays 1.
  byId->i_flags &= ~INSTANCE_ON_LAYER;  // as if its flags were lost
  Layer_AddInstance(room_, named, byId, 0);
  byId->i_flags |= INSTANCE_ON_LAYER;
  Layer_AddInstance(room_, named, byId, 0);  // on a layer already: nothing to say
  EXPECT_EQ(console.Text(),
            "Attempting to add instance " + std::to_string(byId->i_id) + " multiple times to a layer\n");
  EXPECT_EQ(named->m_elements.count, 1);
  console.Clear();
  // The instance is on the named layer, not on this one. The mismatch is reported and nothing is
  // unlinked.
  Layer_RemoveInstance(room_, ten, byId);
  EXPECT_EQ(console.Text(), "Layer system integrity compromised, instance " + std::to_string(byId->i_id) +
                                " not on layer " + std::to_string(ten->m_id) + "\n");
  EXPECT_EQ(byId->i_layer, named->m_id);
  EXPECT_EQ(named->m_elements.count, 1);
  EXPECT_EQ(Check(), "");
  CInstance* off = Loose();
  EXPECT_EQ(Layer_GetInstanceLayerId(room_, off->i_id), -1);
  EXPECT_EQ(Layer_GetInstanceLayerId(room_, byId->i_id), named->m_id);
  EXPECT_EQ(Layer_GetInstanceLayerId(nullptr, byId->i_id), -1);
}

TEST_F(LayerWorld, ADepthChangeMovesALoneLayerAndOtherwiseThePlacement) {
  const struct {
    float to;
    bool sameLayer;
  } steps[] = {{25, true}, {40, false}, {-9.5f, true}, {-30, false}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.to);
    CInstance* i = Room_CreateInstanceAtDepth(10, 0, 0, 0);
    const int32_t before = i->i_layer;
    // Setting the field moves nothing. The change takes effect only when it is queued and the
    // lists are then updated.
    i->i_depth = s.to;
    Layer_QueueDepthChange(i);
    UpdateActiveLists();
    EXPECT_EQ(i->i_layer == before, s.sameLayer);
    EXPECT_EQ(Layer_FindById(room_, i->i_layer)->m_depth, static_cast<int32_t>(s.to));
    if (!s.sameLayer) EXPECT_EQ(Layer_FindById(room_, before), nullptr) << "the emptied layer is gone";
    EXPECT_EQ(Check(), "");
    Room_RemoveInstance(room_, i, true, true, true);
  }
  // Two on one depth layer: the mover goes, the layer stays.
  CInstance* stay = Room_CreateInstanceAtDepth(10, 0, 0, 0);
  CInstance* go = Room_CreateInstanceAtDepth(10, 0, 0, 0);
  // A distance of 2 would be near enough to move the layer, but that would drag the other instance
  // along, so only the mover changes layers.
  go->i_depth = 12;
  Layer_QueueDepthChange(go);
  UpdateActiveLists();
  EXPECT_NE(go->i_layer, stay->i_layer);
  EXPECT_EQ(Layer_FindById(room_, stay->i_layer)->m_depth, 10);
  // Onto the depth of another dynamic layer (near enough to move the layer): the two merge.
  CInstance* other = Room_CreateInstanceAtDepth(50, 0, 0, 0);
  CInstance* mover = Room_CreateInstanceAtDepth(40, 0, 0, 0);
  const int32_t mine = mover->i_layer;
  // Distance 10 with the instance alone on its layer, so the layer itself moves and then meets the
  // dynamic layer already at 50. The moved layer is the one that disappears.
  mover->i_depth = 50;
  Layer_QueueDepthChange(mover);
  UpdateActiveLists();
  EXPECT_EQ(Layer_FindById(room_, mine), nullptr);
  EXPECT_EQ(mover->i_layer, other->i_layer);
  EXPECT_EQ(Layer_FindById(room_, other->i_layer)->m_elements.count, 2);
  EXPECT_EQ(Check(), "");
}

TEST_F(LayerWorld, DestroyingALayerDestroysItsInstancesOnceOrLaterDuringAWalk) {
  CLayer* layer = Layer_Create(room_, 0, "doomed", LAYER_TYPE_ROOM);
  CInstance* a = On(layer);
  const int32_t id = layer->m_id;
  // Set by hand to look like a call made from inside the layer's own destruction, then cleared for
  // the real attempt.
  layer->m_deleting = 1;
  Layer_Destroy(room_, id);
  EXPECT_EQ(Layer_FindById(room_, id), layer) << "re-entered: nothing";
  layer->m_deleting = 0;
  {
    // The scope lasts until the end of the block. Destroying within it must keep the layer and its
    // elements linked, because a walk may be standing on them; the list update after the block
    // finishes the job.
    const LayerWalkScope walk;
    Layer_Destroy(room_, id);
    EXPECT_EQ(Layer_FindById(room_, id), layer) << "a walk runs: only marked";
    EXPECT_EQ(a->i_flags & INSTANCE_DESTROYED, 0u);
  }
  UpdateActiveLists();
  EXPECT_EQ(Layer_FindById(room_, id), nullptr);
  EXPECT_NE(a->i_flags & INSTANCE_DESTROYED, 0u) << "its instance went with it";
  EXPECT_EQ(a->i_layer, -1);
  EXPECT_EQ(Check(), "");
}

TEST_F(LayerWorld, ClearingARoomPoolsRoomLayersAndHoldsTheInterfaceLayers) {
  CLayer* plain = Layer_Create(room_, 0, nullptr, LAYER_TYPE_ROOM);
  CInstance* kept = On(plain);
  CLayer* ui = Layer_Create(room_, 0, "hud", LAYER_TYPE_UI_OVERLAY);
  CLayerElement* badge = Sprite(ui, 3);
  CInstance* onUi = On(ui);
  const int32_t uiId = ui->m_id;
  Room_ClearLayers(room_);
  // The interface layer is no longer in the room either, but it was set aside in heldUILayers,
  // while the room layer went back to the pool.
  EXPECT_EQ(test::LayerCount(room_), 0);
  EXPECT_EQ(kept->i_flags & INSTANCE_DESTROYED, 0u) << "room layers keep their instances alive";
  EXPECT_EQ(kept->i_layer, -1);
  EXPECT_EQ(g_LayerSystem.heldUILayers.count, 1);
  EXPECT_EQ(Check(), "");
  // Held while no room runs.
  g_CurrentRoom = nullptr;
  Room_RestoreUILayers();
  EXPECT_EQ(g_LayerSystem.heldUILayers.count, 1);
  CRoom next;
  next.Clear();
  g_CurrentRoom = &next;
  Room_RestoreUILayers();
  g_CurrentRoom = room_;
  EXPECT_EQ(g_LayerSystem.heldUILayers.count, 0);
  // The very same layer object comes back, with its id, and its sprite and instance are found
  // through the new room's maps.
  EXPECT_EQ(Layer_FindById(&next, uiId), ui);
  EXPECT_EQ(Layer_FindElementById(&next, badge->m_id, nullptr), badge);
  EXPECT_EQ(ElementOf(&next, onUi)->m_layer, ui);
  EXPECT_EQ(test::CheckLayers(&next), "");
  // Detaching takes the interface layers out again and leaves room layers.
  CLayer* stays = Layer_Create(&next, 0, nullptr, LAYER_TYPE_ROOM);
  Room_DetachUILayers(&next);
  EXPECT_EQ(Layer_FindById(&next, uiId), nullptr);
  EXPECT_EQ(Layer_FindById(&next, stays->m_id), stays);
  EXPECT_EQ(g_LayerSystem.heldUILayers.count, 1);
  next.FreeContents();  // the held layer goes with the reset
}

TEST_F(LayerWorld, HeldInterfaceLayersOfOneDepthComeBackInTheirOrder) {
  CLayer* first = Layer_Create(room_, 5, "first", LAYER_TYPE_UI_OVERLAY);
  CLayer* second = Layer_Create(room_, 5, "second", LAYER_TYPE_UI_OVERLAY);
  // The third layer has the other interface type, so the order must hold across both types and not
  // only within one. All three share depth 5, which leaves nothing but the order of insertion to
  // tell them apart.
  CLayer* third = Layer_Create(room_, 5, "third", LAYER_TYPE_UI);
  ASSERT_EQ(first->m_flink, second);
  ASSERT_EQ(second->m_flink, third);
  Room_ClearLayers(room_);
  CRoom next;
  next.Clear();
  g_CurrentRoom = &next;
  Room_RestoreUILayers();
  g_CurrentRoom = room_;
  // The links are compared by pointer: putting the layers back in the wrong order at equal depth
  // would reverse or rotate this chain.
  const CLayer* head = next.layerContainers.layers.head;
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head, first);
  EXPECT_EQ(head->m_flink, second);
  EXPECT_EQ(second->m_flink, third);
  EXPECT_EQ(test::CheckLayers(&next), "");
  next.FreeContents();
}

TEST_F(LayerWorld, DetachingInterfaceLayersTakesTheirElementsOutOfTheRoomsMaps) {
  CLayer* ui = Layer_Create(room_, 0, "hud", LAYER_TYPE_UI_OVERLAY);
  CLayerElement* badge = Sprite(ui, 3);
  CInstance* onUi = On(ui);
  Room_DetachUILayers(room_);
  EXPECT_EQ(Layer_FindElementById(room_, badge->m_id, nullptr), nullptr);
  EXPECT_EQ(Layer_GetInstanceLayerId(room_, onUi->i_id), -1);
  EXPECT_EQ(Check(), "");
  // The room is still the running one, so the layers return to the room they came from and their
  // ids must be entered in its maps again.
  Room_RestoreUILayers();
  EXPECT_EQ(Layer_FindElementById(room_, badge->m_id, nullptr), badge);
  EXPECT_EQ(Check(), "");
}

TEST_F(LayerWorld, TheLookupsWalkTheirChainsAndTheEmitterTableHasItsOwnCount) {
  CInstance* a = Loose();
  // -1 never reaches the table, even when a node of that key is in it.
  InstanceIdMap.Add(-1, a);
  EXPECT_EQ(Instance_FindById(-1), nullptr);
  InstanceIdMap.Remove(-1);
  // Ids that differ above the mask share a bucket and are both found.
  CInstance* b = Loose();
  // Adding mask + 1 leaves the bits under the mask alone. With a mask of 511, for example, 700001
  // and 700513 both give bucket 97, so the lookup must compare the full id along the chain.
  const int32_t low = 700001, high = low + (InstanceIdMap.mask + 1);
  InstanceIdMap.Add(low, a);
  InstanceIdMap.Add(high, b);
  EXPECT_EQ(Instance_FindById(low), a);
  EXPECT_EQ(Instance_FindById(high), b);
  InstanceIdMap.Remove(low);
  InstanceIdMap.Remove(high);
  EXPECT_NE(Object_FindByIndex(0), nullptr);
  // Index 512 has the same low nine bits as 0, so a lookup that trusted the bucket without
  // comparing the index could return object 0.
  EXPECT_EQ(Object_FindByIndex(0 + 512), nullptr);
  CParticleEmitter emitter{};
  g_ParticleEmitterResources.items = {&emitter};
  EXPECT_EQ(ParticleEmitterResource_Get(0), &emitter);
  EXPECT_EQ(ParticleEmitterResource_Get(1), nullptr) << "the count itself";
  EXPECT_EQ(ParticleEmitterResource_Get(-1), nullptr);
  // The table points at a local variable, so it is emptied before that goes out of scope.
  g_ParticleEmitterResources = ParticleEmitterResourceTable{};
  EXPECT_EQ(ParticleEmitterResource_Get(0), nullptr);
}

TEST_F(LayerWorld, ElementsAreFoundByNameMovedAndSortedAndDeadOnesCleared) {
  CLayer* room = Layer_Create(room_, 0, nullptr, LAYER_TYPE_ROOM);
  CLayer* ui = Layer_Create(room_, 0, nullptr, LAYER_TYPE_UI_OVERLAY);
  CLayer* gui = Layer_Create(room_, 0, nullptr, LAYER_TYPE_UI);
  CLayerElement* named = Sprite(ui);
  named->m_pName = "Badge";
  CLayer* where = nullptr;
  EXPECT_EQ(Layer_FindElementByName(room_, "bADGE", &where), named);
  EXPECT_EQ(where, ui);
  // The element is on the interface layer, and this search looks only at the layer it is given.
  EXPECT_EQ(Layer_FindElementInLayerByName(room, "badge"), nullptr);
  EXPECT_EQ(Layer_FindElementByName(room_, nullptr, nullptr), nullptr);
  // A moved instance takes the flags of its new layer's type.
  CInstance* i = On(room);
  const struct {
    CLayer* to;
    uint32_t flags;
  } moves[] = {{ui, INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4},
               {gui, INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER},
               {room, INSTANCE_ON_LAYER}};
  for (const auto& m : moves) {
    // The moves run in a chain, so a flag from one layer that is not cleared would show at the
    // next. The last step, back to the room layer, has to shed both extra flags.
    Layer_MoveElement(room_, ElementOf(room_, i), m.to);
    EXPECT_EQ(i->i_layer, m.to->m_id);
    EXPECT_EQ(i->i_flags & (INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4), m.flags);
    EXPECT_EQ(Check(), "");
  }
  // Deactivated instances sort to the tail of a room layer, others to its head.
  CInstance* other = On(room);
  i->i_flags |= INSTANCE_DEACTIVATED;
  // Changing the flag alone does not move the element; the resort reads the flag and links it
  // anew. Once the flag is off again, the element goes to the very head, ahead of the other
  // instance.
  Layer_ResortInstance(room_, i);
  EXPECT_EQ(room->m_elements.tail, ElementOf(room_, i));
  i->i_flags &= ~INSTANCE_DEACTIVATED;
  Layer_ResortInstance(room_, i);
  EXPECT_EQ(room->m_elements.head, ElementOf(room_, i));
  // Removal by id touches no instance record; -1 and the wrong layer change nothing.
  test::ConsoleCapture console;
  Layer_RemoveInstanceById(room_, room, -1);
  Layer_RemoveInstanceById(room_, ui, other->i_id);
  EXPECT_NE(console.Text().find("integrity compromised"), std::string::npos);
  EXPECT_EQ(room->m_elements.count, 2);
  Layer_RemoveInstanceById(room_, room, other->i_id);
  EXPECT_EQ(ElementOf(room_, other), nullptr);
  EXPECT_NE(other->i_flags & INSTANCE_ON_LAYER, 0u) << "the record was not touched";
  // Removal by id leaves these two fields alone, so the test brings the record in line with the
  // layer by hand.
  other->i_flags &= ~INSTANCE_ON_LAYER;
  other->i_layer = -1;
  // An element left without its instance is cleared; a dynamic layer goes with it.
  CLayer* automatic = Layer_CreateAtDepth(room_, 33);
  CInstance* leaving = On(automatic);
  const int32_t automaticId = automatic->m_id;
  // Only the element's pointer is cleared; its link and map entry stay. That is the state the
  // clean-up looks for, and as this was the layer's last element, the dynamic layer goes too.
  static_cast<CLayerInstanceElement*>(ElementOf(room_, leaving))->m_pInstance = nullptr;
  leaving->i_flags &= ~INSTANCE_ON_LAYER;
  leaving->i_layer = -1;
  Layer_RemoveDeadInstanceElements(room_, automatic);
  EXPECT_EQ(Layer_FindById(room_, automaticId), nullptr);
  EXPECT_EQ(Check(), "");
}

// ---- Random operations against a plain model of the ordering rules ----

struct ModelLayer {
  // The model's rules compare type with 1, the value that stands for room layers; any other value
  // counts as an interface layer.
  int32_t id, depth, type;
  bool dynamic;
  std::vector<int32_t> elements;  // element ids, head first
};

// Restates the ordering rules on plain vectors, so the random test can compare ids and positions
// after a step. It knows no parked instances and treats all order keys as 0, so the operations it
// is used with must not go beyond that.
class LayerModel {
 public:
  std::vector<ModelLayer> layers;
  // One set for all layers, so merging does not have to touch it. An id must leave it when its
  // element goes, or later insertions would misjudge where the instances end.
  std::set<int32_t> instanceElements;

  // The pointer leads into the vector and is void as soon as a layer is inserted or erased.
  ModelLayer* Find(int32_t id) {
    for (ModelLayer& l : layers)
      if (l.id == id) return &l;
    return nullptr;
  }
  // Interface layers form the front group and each group rises in depth; a new layer goes behind
  // its equals. With interface 10, then room -30, 0, 0 and 10, a room layer of 0 lands at index 4,
  // and an interface layer of 20 lands at index 1, stopped by the first room layer.
  void Insert(const ModelLayer& l) {
    size_t at = 0;
    for (; at < layers.size(); ++at) {
      if (l.type == 1 && layers[at].type != 1) continue;
      if (layers[at].depth > l.depth) break;
      if (l.type != 1 && layers[at].type == 1) break;
    }
    layers.insert(layers.begin() + static_cast<long>(at), l);
  }
  size_t IndexOf(int32_t id) const {
    for (size_t k = 0; k < layers.size(); ++k)
      if (layers[k].id == id) return k;
    return layers.size();
  }
  void SetDepth(int32_t id, int32_t d, bool merge) {
    size_t k = IndexOf(id);
    ModelLayer m = layers[k];
    if (m.depth == d) return;
    // Up means towards the front of the list, that is, to a smaller depth.
    const bool up = d < m.depth;
    m.depth = d;
    layers[k].depth = d;
    const bool merging = m.dynamic && merge;
    long p = static_cast<long>(k) + (up ? -1 : 1);
    // Walks from the old place past layers of the target depth and stops at the first one beyond
    // it or of another type. The layer therefore ends in front of its equals when going up and
    // behind them when going down.
    for (; p >= 0 && p < static_cast<long>(layers.size()); p += up ? -1 : 1) {
      ModelLayer& q = layers[static_cast<size_t>(p)];
      if ((up ? q.depth < d : q.depth > d) || q.type != m.type) break;
      // Merges with the first dynamic layer met on the way, which when going up is the rearmost
      // one of that depth.
      if (merging && q.depth == d && q.dynamic) return Merge(k, static_cast<size_t>(p));
    }
    // Going up, the stop lies before k and keeps its index: with -10, 0, 20, moving 20 to 0 stops
    // at index 0 and inserts at 1. Going down, the erase shifts the stop by one: with 0, 10, 20,
    // moving 0 to 10 stops at 2 and inserts at 1, behind the old 10.
    layers.erase(layers.begin() + static_cast<long>(k));
    if (up) {
      const long after = p;  // -1: to the front
      layers.insert(layers.begin() + (after + 1), m);
    } else {
      const long before = p - 1;  // shifted by the erase
      layers.insert(layers.begin() + before, m);
    }
  }
  void Merge(size_t from, size_t into) {
    std::vector<int32_t> instances, others;
    for (int32_t e : layers[from].elements) (instanceElements.count(e) ? instances : others).push_back(e);
    std::vector<int32_t> tInstances, tOthers;
    for (int32_t e : layers[into].elements) (instanceElements.count(e) ? tInstances : tOthers).push_back(e);
    std::vector<int32_t> merged = instances;
    merged.insert(merged.end(), tInstances.begin(), tInstances.end());
    merged.insert(merged.end(), others.begin(), others.end());
    merged.insert(merged.end(), tOthers.begin(), tOthers.end());
    // Written before the erase, which may shift the index of the receiving layer.
    layers[into].elements = merged;
    layers.erase(layers.begin() + static_cast<long>(from));
  }
  void Add(int32_t layerId, int32_t element, bool instance) {
    ModelLayer* l = Find(layerId);
    if (instance) instanceElements.insert(element);
    // Instances get no special place on interface layers; with equal keys an element just goes to
    // the end.
    if (l->type != 1) return l->elements.push_back(element);  // every order key 0
    if (instance) return (void)l->elements.insert(l->elements.begin(), element);
    // Skips the leading instances, so the element becomes the first of the others, ahead of those
    // added earlier.
    size_t at = 0;
    while (at < l->elements.size() && instanceElements.count(l->elements[at])) ++at;
    l->elements.insert(l->elements.begin() + static_cast<long>(at), element);
  }
  // The layer holding the element, its index in layers.
  size_t Holder(int32_t element) const {
    for (size_t k = 0; k < layers.size(); ++k)
      if (std::count(layers[k].elements.begin(), layers[k].elements.end(), element)) return k;
    return layers.size();
  }
  // The element must be in the model, since the index from Holder is used unchecked. With
  // destroyEmptyDynamic a dynamic layer goes along with its last element, as it does in the list
  // functions.
  void Remove(int32_t element, bool destroyEmptyDynamic) {
    size_t k = Holder(element);
    auto& v = layers[k].elements;
    v.erase(std::find(v.begin(), v.end(), element));
    instanceElements.erase(element);
    if (destroyEmptyDynamic && layers[k].dynamic && v.empty()) layers.erase(layers.begin() + static_cast<long>(k));
  }
};

TEST_F(LayerWorld, RandomOperationsKeepTheOrderOfAPlainModel) {
  bareDynamicLayers_ = true;
  // A fixed seed, so a failure comes back at the same step with the same operations.
  std::mt19937 random(4711);
  LayerModel model;
  std::set<int32_t> queued;
  auto pick = [&random](int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(random); };
  // Just seven depths, -30 to 30 in tens, so that equal depths and merges come up often.
  auto depth = [&] { return pick(7) * 10 - 30; };
  // Gives -1 when there is nothing to pick. Elements waiting in the deletion queue can be left
  // out, so that no step moves or deletes them a second time.
  auto anyElement = [&](bool notQueued) {
    std::vector<int32_t> all;
    for (const ModelLayer& l : model.layers)
      for (int32_t e : l.elements)
        if (!notQueued || !queued.count(e)) all.push_back(e);
    return all.empty() ? -1 : all[static_cast<size_t>(pick(static_cast<int32_t>(all.size())))];
  };
  for (int32_t step = 0; step < 3000; ++step) {
    const int32_t op = pick(10);
    std::string what;
    // Also taken when no layer is left, because the operations below pick one from the model and
    // need at least one to choose from.
    if (op == 0 || model.layers.empty()) {
      const int32_t type = pick(5) == 0 ? LAYER_TYPE_UI_OVERLAY : LAYER_TYPE_ROOM;
      CLayer* l = Layer_Create(room_, depth(), nullptr, type);
      model.Insert({l->m_id, l->m_depth, type, false, {}});
      what = "create";
    } else if (op == 1) {
      CLayer* l = Layer_CreateAtDepth(room_, depth());
      model.Insert({l->m_id, l->m_depth, 1, true, {}});
      what = "create at depth";
    } else if (op == 2 || op == 3) {
      const ModelLayer& m = model.layers[static_cast<size_t>(pick(static_cast<int32_t>(model.layers.size())))];
      // Copied out because changing the model's depth erases and inserts layers, after which the
      // reference names another layer or none.
      const int32_t id = m.id, d = depth();
      const bool merge = op == 3;
      Layer_SetDepth(room_, Layer_FindById(room_, id), d, merge);
      model.SetDepth(id, d, merge);
      what = merge ? "set depth, merging" : "set depth";
    } else if (op == 4) {
      const ModelLayer& m = model.layers[static_cast<size_t>(pick(static_cast<int32_t>(model.layers.size())))];
      // Queued elements go with their layer. If they stayed in the set, the next apply step would
      // ask the model to remove elements it no longer holds.
      for (int32_t e : m.elements) queued.erase(e);
      const int32_t id = m.id;
      Layer_Destroy(room_, id);
      for (int32_t e : std::vector<int32_t>(m.elements)) model.instanceElements.erase(e);
      model.layers.erase(model.layers.begin() + static_cast<long>(model.IndexOf(id)));
      what = "destroy";
    } else if (op == 5 || op == 6) {
      const ModelLayer& m = model.layers[static_cast<size_t>(pick(static_cast<int32_t>(model.layers.size())))];
      CLayer* l = Layer_FindById(room_, m.id);
      if (op == 5) {
        // Makes and drops a depth layer of its own before the add, which the model need not know
        // about: ids are taken over from the real layers and elements, not predicted.
        CInstance* i = Loose();
        Layer_AddInstance(room_, l, i, 0);
        model.Add(m.id, ElementOf(room_, i)->m_id, true);
        what = "add instance";
      } else {
        model.Add(m.id, Sprite(l)->m_id, false);
        what = "add sprite";
      }
    } else if (op == 7) {
      const int32_t e = anyElement(true);
      // Instances are passed over, since the model below adds the moved element as one that is not
      // an instance.
      if (e < 0 || model.instanceElements.count(e)) continue;
      const ModelLayer& m = model.layers[static_cast<size_t>(pick(static_cast<int32_t>(model.layers.size())))];
      CLayerElement* element = Layer_FindElementById(room_, e, nullptr);
      if (element->m_layer->m_id == m.id) continue;
      Layer_MoveElement(room_, element, Layer_FindById(room_, m.id));
      // A move leaves an emptied dynamic layer in place, hence false; this also keeps the
      // reference m valid for the next line.
      model.Remove(e, false);
      model.Add(m.id, e, false);
      what = "move";
    } else if (op == 8) {
      const int32_t e = anyElement(true);
      if (e < 0) continue;
      Layer_DeleteElement(room_, e, true, false);
      model.Remove(e, true);
      what = "remove";
    } else {
      const int32_t e = anyElement(true);
      if (e >= 0 && !model.instanceElements.count(e) && pick(2) == 0) {
        Layer_QueueElementDelete(Layer_FindElementById(room_, e, nullptr));
        queued.insert(e);
        what = "queue";
      } else {
        UpdateActiveLists();
        // The queued elements are independent of one another, so removing them in id order gives
        // the same result as the order in which they were queued.
        for (int32_t q : queued) model.Remove(q, true);
        queued.clear();
        what = "apply";
      }
    }
    SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
    // The invariants come first, so that a damaged list is reported by name before its order is
    // compared with the model.
    ASSERT_EQ(Check(), "");
    std::vector<int32_t> expected;
    for (const ModelLayer& l : model.layers) expected.push_back(l.id);
    ASSERT_EQ(LayerIds(), expected);
    for (const ModelLayer& l : model.layers) {
      std::vector<int32_t> got;
      for (CLayerElement* e : Elements(Layer_FindById(room_, l.id))) got.push_back(e->m_id);
      ASSERT_EQ(got, l.elements) << "layer " << l.id;
      ASSERT_EQ(Layer_FindById(room_, l.id)->m_depth, l.depth);
    }
  }
}

}  // namespace
