#pragma once
// A small run for tests that address instances: object types with parents,
// instances placed in the collections that target walks search (an object's
// instance lists, the changed instances, the activation set, the current
// room's active list) and the global object. The world starts from a clean object
// layer and takes everything down again when it goes.
#include <cstdint>
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Main.h"
#include "support/ObjectTestSupport.h"

namespace test {

class InstanceWorld {
 public:
  enum Place : uint32_t {
    kObjectList = 1,
    kChanged = 2,  // changed into its object in this step: not yet in its lists
    kActivationSet = 4,
    kRoom = 8,
    kEverywhereButActivation = kObjectList | kRoom,
  };

  explicit InstanceWorld(int32_t objectCapacity = 16) {
    objtest::ResetObjectLayer();
    types_.assign(static_cast<size_t>(objectCapacity), nullptr);
    ObjectTypeTable.count = objectCapacity;
    ObjectTypeTable.types = types_.data();
    InstanceIdMap.Init();
    g_CurrentRoom = &room;
  }

  ~InstanceWorld() {
    g_CurrentRoom = nullptr;
    ActivationSet_Clear();
    ChangedInstances.count = 0;
    InstanceIdMap.Init();  // drops the nodes; the instances go with the object layer
    // The instances leave their objects' lists as they go, so the types last.
    objtest::ResetObjectLayer();
    for (CObjectType* type : types_) {
      if (type == nullptr) continue;
      type->ClearInstanceLists();
      delete type;
    }
    ObjectTypeTable.count = 0;
    ObjectTypeTable.types = nullptr;
    GlobalObject = nullptr;
    GlobalScopeChain = nullptr;
  }

  InstanceWorld(const InstanceWorld&) = delete;
  InstanceWorld& operator=(const InstanceWorld&) = delete;

  // Object type `index` (its parent must exist already, -1 for none).
  CObjectType* Object(int32_t index, const char* name, int32_t parent = -1, uint32_t flags = 0) {
    auto* type = new CObjectType();
    type->m_name = name;
    type->m_index = index;
    type->m_parent = parent >= 0 ? types_.at(static_cast<size_t>(parent)) : nullptr;
    type->m_flags = flags;
    if (parent >= 0) type->m_parentIndex = parent;
    types_.at(static_cast<size_t>(index)) = type;
    return type;
  }

  // A live instance of an object (its type made first), entered in the id
  // table and the given places, each at the end.
  CInstance* Instance(int32_t id, int32_t objectIndex, uint32_t places = kObjectList | kRoom) {
    auto* instance = new CInstance(id, objectIndex);
    instance->i_flags = INSTANCE_ALIVE;
    InstanceIdMap_Add(instance);
    if ((places & kObjectList) != 0) types_.at(static_cast<size_t>(objectIndex))->AddInstance(instance);
    if ((places & kChanged) != 0) {
      instance->i_flags |= INSTANCE_OBJECT_CHANGE_PENDING;
      ChangedInstances_Add(instance);
    }
    if ((places & kActivationSet) != 0) ActivationSet_Add(instance);
    if ((places & kRoom) != 0) {
      CInstance** tail = &room.activeInstances;
      while (*tail != nullptr) tail = &(*tail)->i_nextInRoom;
      *tail = instance;
      room.activeCount += 1;
    }
    return instance;
  }

  QVObjectBase* Global() { return GlobalObject_Create(); }

  CRoom room;

 private:
  std::vector<CObjectType*> types_;
};

}  // namespace test
