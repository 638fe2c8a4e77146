// The builtins that switch a whole layer's instances between active and
// deactivated, and those that find, make and remove tile-map elements.
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Game_Tilemap.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Base/Console.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Platform/MemoryManager.h"

namespace {

// An instance already in the wanted state is passed over and the walk goes
// on, so a layer of mixed states is switched completely.
void Switch(CInstance* instance, bool active) {
  // Equality of the two flags means there is work to do: deactivated and wanted active are both
  // true, or both false. An active instance asked to be active gives false against true and is
  // left alone.
  const bool deactivated = (instance->i_flags & INSTANCE_DEACTIVATED) != 0;
  if (deactivated != active) return;
  // Done on activation only, and before the flag changes.
  if (active) CollisionMarkDirty(instance);
  instance->SetDeactivated(!active);
  // Added for both directions, but only for instances whose state really changed, as the others
  // returned above.
  ActivationSet_Add(instance);
}

// Shared by both builtins, with the direction in active. The answer is 0 on every path, so an
// unknown layer goes unnoticed by the script.
void SwitchLayer(RValue* result, const char* name, int32_t argc, RValue* args, bool active) {
  LayerResult_Number(result, 0);
  if (!LayerArgs_Count(name, argc, 1)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) return;
  // Activation walks from the tail, deactivation from the head.
  CLayerElement* e = active ? layer->m_elements.tail : layer->m_elements.head;
  // The link followed must match the end the walk began at: m_blink from the tail, m_flink from
  // the head. Otherwise the walk would stop after one element.
  for (; e != nullptr; e = active ? e->m_blink : e->m_flink) {
    // The list mixes element types, so this test has to come before the cast below.
    if (e->m_type != LAYER_ELEMENT_INSTANCE) continue;
    // An instance element may have no instance attached, in which case it is skipped.
    if (CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance) Switch(instance, active);
  }
}

}  // namespace

void F_InstanceActivateLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SwitchLayer(result, "instance_activate_layer", argc, args, true);
}

void F_InstanceDeactivateLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SwitchLayer(result, "instance_deactivate_layer", argc, args, false);
}

// Failures answer a tile-map reference of -1, so the type of the answer is the same on every path.
void F_LayerTilemapGetId(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Ref(result, RefKind::Tilemap, -1);
  if (!LayerArgs_Count("layer_tilemap_get_id", argc, 1)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  auto* map = static_cast<CLayerTilemapElement*>(LayerArgs_OwnOrLast(layer, LAYER_ELEMENT_TILEMAP));
  if (map == nullptr) return;
  // Unpacking comes before the id is handed out, so a script that gets its map here holds one
  // whose cells are ready.
  Tilemap_EnsureUnpacked(map);
  LayerResult_Ref(result, RefKind::Tilemap, map->m_id);
}

void F_LayerTilemapExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, 0);
  if (!LayerArgs_Count("layer_tilemap_exists", argc, 2)) return;
  const CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  LayerResult_Number(result, LayerArgs_ListHolds(layer, QVGI32(args, 1), LAYER_ELEMENT_TILEMAP) ? 1 : 0);
}

// Size is checked first, then the cells are allocated, then the element; each failure has only the
// earlier steps to undo.
void F_LayerTilemapCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Ref(result, RefKind::Tilemap, -1);
  if (!LayerArgs_Count("layer_tilemap_create", argc, 6)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    QVError("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  // All arguments are converted before the first allocation, so an error raised by a conversion
  // can't strand a buffer.
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  const int32_t tileSet = QVGI32(args, 3), width = QVGI32(args, 4), height = QVGI32(args, 5);
  // Multiplied in 64 bits: 65536 by 65536 is 4294967296, which doesn't fit in 32 bits and could
  // slip past the limit.
  const int64_t cells = static_cast<int64_t>(width) * height;
  // The signs are tested separately because two negatives give a positive product: -2 by -3 would
  // pass as 6 cells.
  if (width < 0 || height < 0 || cells > kTilemapMaxCells) {
    QVError("layer_tilemap_create() - invalid tilemap size %d x %d", width, height);
    return;
  }
  // A map with a zero side is allowed and keeps a null cell pointer.
  uint32_t* tiles = nullptr;
  if (cells > 0) {
    tiles = static_cast<uint32_t*>(QV_CALLOC(static_cast<size_t>(cells) * sizeof(uint32_t)));
    if (tiles == nullptr) return;  // reported by the allocator
  }
  CLayerTilemapElement* map = LayerPool_AllocTilemapElement();
  if (map == nullptr) {
    // No element owns the cells yet, so they must be released here.
    MemoryManager::Free(tiles);
    return;
  }
  map->m_backgroundIndex = tileSet;
  map->m_x = x;
  map->m_y = y;
  map->m_mapWidth = width;
  map->m_mapHeight = height;
  // From here the buffer belongs to the element. It holds width times height words, so these three
  // fields must agree.
  map->m_pTiles = tiles;
  LayerResult_Ref(result, RefKind::Tilemap, LayerArgs_AddElement(room, layer, map));
}

void F_LayerTilemapDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_tilemap_destroy", argc, 1)) return;
  LayerArgs_DestroyElement(Layer_GetTargetRoom(), QVGI32(args, 0));
}
