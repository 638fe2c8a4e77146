#pragma once
// A small running game for the saved-game target and its seeds: a written
// package of two objects and two rooms (views on), the first room entered
// with its instances, a few globals, an instance variable and a virtual key.
// No event code runs. Start and End bracket one input; End leaves nothing.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Global.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_State.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_SaveGame.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/GC_State.h"
#include "support/ObjectChunk.h"
#include "support/ObjectTestSupport.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"

namespace fuzz {

inline const std::vector<uint8_t>& SavedGameWorldPackage() {
  static const std::vector<uint8_t> image = [] {
    test::PackageWriter w;
    w.header().version = 17;
    w.header().roomOrder = {0, 1};
    w.addCode("krl_Object_obj_a_Step_0", {0});
    test::ObjectDef a, b;
    a.name = "obj_a";
    b.name = "obj_b";
    b.depth = -50;
    test::WriteObjectChunk(w, {a, b}, 17);
    test::RoomDef first, second;
    first.name = "rm_first";
    first.flags = 1;  // views on
    first.views = {test::RoomViewDef{}, test::RoomViewDef{1, 64, 32, 160, 120, 0, 0, 320, 240, 8, 8, -1, -1, 0}};
    first.instances = {{10, 20, 0, 100001}, {30, 40, 1, 100002}, {50, 60, 0, 100003}};
    first.creationOrder = {100001, 100002, 100003};
    second.name = "rm_second";
    second.instances = {{5, 5, 1, 100004}};
    test::WriteRoomChunk(w, {first, second});
    return w.build().image;
  }();
  return image;
}

// The reader resolves references in the image it loads: each start reads a
// fresh copy, kept until End.
inline std::vector<uint8_t>& SavedGameWorldImage() {
  static std::vector<uint8_t> image;
  return image;
}

inline void SavedGameWorld_Start() {
  VM_InitHandlers();
  g_GCEnabled = false;  // End frees the instances itself
  std::vector<uint8_t>& image = SavedGameWorldImage();
  image = SavedGameWorldPackage();
  LoadGameData(image.data(), static_cast<uint32_t>(image.size()));
  Variable_Global_Init();
  // A short declared-global table keeps the record small.
  Variable_Global_FlagsFree();
  Variable_Global_FlagsResize(8);
  Variable_Global_MarkDeclared(100003);
  Run_InitGlobals();
  LegacyGameValues.score = 120;
  CurrentEvent.room = 0;
  PendingRoomChange = kRoomChangeNone;
  RoomList_SetLength(&RunningRooms, static_cast<uint64_t>(Room_Count()));
  auto* room = new CRoom();
  room->Clear();
  RunningRooms.items[0] = room;
  g_CurrentRoom = room;
  room->Assign(Room_Get(0), true);
  for (int32_t id : {100003, 100005}) {
    RValue v = objtest::Number(id * 0.5);
    Variable_Global_SetValue(id, INT32_MIN, &v);
    FreeRValue(&v);
  }
  if (CInstance* first = room->activeInstances) {
    if (RValue* slot = first->FindOrAllocSlot(100010)) {
      FreeRValue(slot);
      *slot = objtest::String("saved text");
    }
  }
  // The table holds its 128 records, as the runner's input start makes it.
  VirtualKeys_Create();
  VirtualKeyRecord& key = VirtualKeyTable[0];
  key.left = 1;
  key.top = 2;
  key.right = 30;
  key.bottom = 40;
  key.key = 65;
}

// The game's saved record, as game_save_buffer writes it.
inline std::vector<uint8_t> SavedGameWorld_Save() {
  const int32_t index = Buffer_Create(0x1000, BUFFER_GROW, 1);
  std::vector<uint8_t> bytes;
  if (SaveGameState(index)) {
    const IBuffer* b = Buffer_GetByIndex(index);
    bytes.assign(b->data, b->data + b->position);
  }
  Buffer_FreeIndex(index);
  return bytes;
}

inline void SavedGameWorld_End() {
  SaveGame_Reset();
  Buffer_FreeAll();
  Room_FreeAll();
  CarriedInstances_Clear();
  InstanceIdMap.Init();
  Layer_ClearDepthChanges();
  GCObjectTable& t = g_GCObjectTable;
  for (int32_t i = 0; i < t.capacity; ++i) {
    QVObjectBase* obj = t.objects[i];
    if (obj == nullptr || obj->m_kind != OBJECT_KIND_INSTANCE) continue;
    GC_RemoveRoot(obj);
    GC_FreeObjectSlot(obj, false);
  }
  VirtualKeys_Free();
  LegacyGameValues_Free();
  Collision_Shutdown();
  Object_ResetState();
  Script_Free();
  Game_ForgetPackage();
  Code_FreeTable();
  GlobalObject_Free();
  g_GlobalVariableCount = 0;
  Variable_Global_FlagsFree();
  Function_ResetRegistry();
  Variable_FreeNameTables();
  Options_SetDefaults();
  objtest::ResetObjectLayer();
  g_GCEnabled = true;
  SavedGameWorldImage() = {};
}

}  // namespace fuzz
