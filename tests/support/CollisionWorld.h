#pragma once
// A world for collision tests: sprites from SpriteMasks.h, object types
// eligible for the collision trees, instances placed with a sprite,
// collision events between objects, and the collision state (trees, lists,
// pairs, the whole-pixel option, the feature mask) reset on both ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Files/Collision/Collision_Pass.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/InstanceWorld.h"
#include "support/SpriteMasks.h"

namespace test {

// Object flags the collision code reads.
constexpr uint32_t kObjectInTrees = 0x10;
constexpr uint32_t kObjectCollides = 0x8;

class CollisionWorld {
 public:
  explicit CollisionWorld(int32_t objectCapacity = 16) : world(objectCapacity) {
    GameOptions.boundingBoxCompatibility = false;
  }
  ~CollisionWorld() = default;

  // An object type that may enter the trees, with more flags as given.
  CObjectType* Object(int32_t index, const char* name, uint32_t flags = 0, int32_t parent = -1) {
    return world.Object(index, name, parent, flags | kObjectInTrees);
  }

  // A live instance with a sprite at (x, y), its box out of date and queued.
  CInstance* Instance(int32_t id, int32_t object, int32_t sprite, float x, float y, bool solid = false) {
    CInstance* inst = world.Instance(id, object);
    inst->i_flags = INSTANCE_ALIVE | INSTANCE_BBOX_DIRTY | (solid ? INSTANCE_SOLID : 0u);
    inst->i_spriteindex = sprite;
    inst->i_x = inst->i_xprevious = x;
    inst->i_y = inst->i_yprevious = y;
    CollisionMarkDirty(inst);
    return inst;
  }

  void WholePixel(bool on) { GameOptions.boundingBoxCompatibility = on; }

  // Gives object `self` a collision event with object `other` (no code).
  void CollisionEvent(int32_t self, int32_t other) {
    events_.push_back(std::make_unique<CEvent>(CEvent{nullptr, self}));
    Object_FindByIndex(self)->m_events.Insert(Event_Key(4, other), events_.back().get());
  }

 private:
  // Declared first so it goes last: the instances leave the trees before
  // the trees and lists are freed.
  struct Reset {
    bool savedOption = GameOptions.boundingBoxCompatibility;
    uint64_t savedFacilities = GeneralInfo.facilityMask;
    Reset() { Collision_Shutdown(); }
    ~Reset() {
      Collision_Shutdown();
      GameOptions.boundingBoxCompatibility = savedOption;
      GeneralInfo.facilityMask = savedFacilities;
    }
  } reset_;
  std::vector<std::unique_ptr<CEvent>> events_;

 public:
  SpriteSet sprites;
  InstanceWorld world;
};

}  // namespace test
