#pragma once
// The small running game of SavedGameWorld.h as a rollback game for the
// game-state target and its seeds: the first object is managed, so its two
// instances in the first room make up the snapshot, with two bytes of last
// frame's inputs, and the first instance's variable is named. Start and End bracket one input; End leaves nothing.
#include <cstdint>
#include <vector>

#include "Files/Code/Code_RollbackSwitches.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Platform/MemoryManager.h"
#include "SavedGameWorld.h"
#include "multiplayer/rollback_input.h"
#include "multiplayer/rollback_snapshot.h"
#include "multiplayer/rollback_state.h"

namespace fuzz {

struct RollbackSnapshotBytes {
  std::vector<uint8_t> state, ids;
};

inline void RollbackStateWorld_Start() {
  SavedGameWorld_Start();
  if (CObjectType* managed = Object_FindByIndex(0)) managed->m_flags |= OBJECT_TYPE_MANAGED;
  g_AnyObjectManaged = true;
  for (CInstance* i = g_CurrentRoom->activeInstances; i != nullptr; i = i->i_nextInRoom) {
    if (i->i_objindex == 0) i->i_flags |= INSTANCE_MANAGED;
  }
  RollbackInputTables.syncedLastFrame.bytes = {3, 9};
  // The first instance's variable gets a name, as every variable of a real
  // game has: a snapshot keeps members by name.
  Variable_MapName("label", 100010);
}

inline RollbackSnapshotBytes RollbackStateWorld_Save() {
  uint8_t *state = nullptr, *ids = nullptr;
  int32_t length = 0, idLength = 0;
  RollbackSnapshotBytes out;
  if (Rollback_SaveGameState(&state, &length, &ids, &idLength)) {
    out.state.assign(state, state + length);
    if (ids != nullptr) out.ids.assign(ids, ids + idLength);
  }
  MemoryManager::Free(state);
  MemoryManager::Free(ids);
  return out;
}

inline void RollbackStateWorld_End() {
  RollbackState.Reset();
  RollbackFrameCopies::SetCurrent(0);
  RollbackFrameCopies::SetConfirmed(0);
  RollbackInputTables = RollbackInputTablesRecord{};
  g_AnyObjectManaged = false;
  SavedGameWorld_End();
}

}  // namespace fuzz
