// The builtins that choose the room the layer builtins address, list a
// room's layers and a layer's elements, change depths, move elements and
// force one draw depth.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Files/Room/Room_TilemapDraw.h"

// Backs the layer builtins that pick a room, list its layers and elements, and read or change
// depths. Most handlers share one path: preset the result to -1, check the argument count, ask
// Layer_GetTargetRoom for the room, look up the layer or element from the arguments, and write a
// real result only once all of that worked. The chosen room lives in g_LayerSystem.targetRoom, so
// a call that sets it affects the later builtins until it is reset. Forcing a draw depth is
// separate global state that needs no room.
void F_LayerSetTargetRoom(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // No count message of its own: without an argument there is nothing to set.
  if (argc >= 1) g_LayerSystem.targetRoom = QVGI32(args, 0);
}

// Hands back the stored number as it is, so a script sees -1 after a reset; whether such a room
// exists is not checked here.
void F_LayerGetTargetRoom(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  LayerResult_Number(result, g_LayerSystem.targetRoom);
}

void F_LayerResetTargetRoom(RValue*, CInstance*, CInstance*, int32_t, RValue*) { g_LayerSystem.targetRoom = -1; }

// Works in two passes over the layer list, because the array must have its final size before it is
// filled. Dynamic layers are left out: with five layers of which two are dynamic, the array has
// three entries.
void F_LayerGetAll(RValue* result, CInstance*, CInstance*, int32_t argc, RValue*) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 0, "layer_get_all() - doesn't take any arguments")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  int32_t count = 0;
  // This filter and the one in the filling loop must stay the same, or the array ends up with
  // unfilled or missing entries.
  for (const CLayer* l = room->layerContainers.layers.head; l != nullptr; l = l->m_flink) count += l->m_dynamic ? 0 : 1;
  RValue* items = LayerResult_Array(result, count);
  if (items == nullptr) return;
  int32_t k = 0;
  // The test of k against count keeps the writes inside the array whatever the list holds.
  for (const CLayer* l = room->layerContainers.layers.head; l != nullptr && k < count; l = l->m_flink)
    if (!l->m_dynamic) SetRValueRef(&items[k++], RefKind::Layer, l->m_id);
}

// Sizes the array for the whole element list, fills it with the ids that qualify and then cuts it
// to the number written.
void F_LayerGetAllElements(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 1, "layer_get_all_elements() - takes one argument")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_get_all_elements() - can't find specified layer\n");
    return;
  }
  const int32_t room_for = layer->m_elements.count;
  RValue* items = LayerResult_Array(result, room_for);
  // A null array for an empty layer is no failure: the loop then does nothing and the length is
  // set to 0 below.
  if (items == nullptr && room_for > 0) return;
  // The two counters differ once an element is skipped: seen bounds the walk, added is the next
  // free slot. With four elements and one destroyed instance, seen ends at 4 and added at 3.
  int32_t added = 0, seen = 0;
  for (CLayerElement* e = layer->m_elements.head; e != nullptr && seen < room_for; e = e->m_flink, ++seen) {
    if (e->m_type == LAYER_ELEMENT_INSTANCE) {
      const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
      // Destroyed and excluded instances are hidden from scripts, while an element whose instance
      // pointer is null is still listed. The continue still runs ++seen.
      if (instance != nullptr && (instance->i_flags & (INSTANCE_DESTROYED | INSTANCE_EXCLUDED)) != 0) continue;
    }
    if (e->m_type == LAYER_ELEMENT_TILEMAP) Tilemap_EnsureUnpacked(static_cast<CLayerTilemapElement*>(e));
    SetRValueReal(&items[added++], e->m_id);
  }
  // Without this the skipped elements would leave unused entries at the end of the array.
  LayerResult_ArrayLength(result, added);
}

void F_LayerGetName(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  const CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_get_name() - can't find specified layer\n");
    return;
  }
  // A layer without a name gives an empty string, which a script can tell from the -1 of a layer
  // that was not found.
  CreateRValueString(result, layer->m_pName != nullptr ? layer->m_pName : "");
}

// Changes the depth of a room layer and passes it on to the instances on it. The result stays -1
// on success too.
void F_LayerDepth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 2, "layer_depth() - wrong number of parameters")) return;
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_depth() - can't find specified layer\n");
    return;
  }
  const int32_t depth = QVGI32(args, 1);
  if (layer->m_layerType != LAYER_TYPE_ROOM) {
    QVError("Can't set depth on a UI layer");
    return;
  }
  // An unchanged depth ends the call before the loop, so instances whose own depth differs from
  // the layer's are left as they are.
  if (depth == layer->m_depth) return;
  Layer_SetDepth(room, layer, depth, false);
  for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
    if (e->m_type != LAYER_ELEMENT_INSTANCE) continue;
    CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
    if (instance == nullptr) continue;
    instance->i_depth = static_cast<float>(depth);
    // The loop follows e->m_flink after this call, so the element has to stay linked in this layer
    // while the change is queued.
    Layer_QueueDepthChange(instance);
  }
}

namespace {

// The element of argument 0 of any kind (a queued one too), after the room
// and element lines of `name`.
CLayerElement* AnyElement(const char* name, CRoom* room, RValue* args) {
  if (room == nullptr) {
    ErrorConsole->Output("%s() - room is invalid\n", name);
    return nullptr;
  }
  CLayerElement* element = Layer_FindElementById(room, QVGI32(args, 0), nullptr);
  if (element == nullptr) ErrorConsole->Output("%s() - can't find specified element\n", name);
  return element;
}

}  // namespace

// Has three ways to end at -1 after the count check: no room, no such element, or an element that
// is on no layer. Each prints its own console line.
void F_LayerGetElementLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
  const CLayerElement* element = AnyElement("layer_get_element_layer", Layer_GetTargetRoom(), args);
  if (element == nullptr) return;
  if (element->m_layer == nullptr) {
    ErrorConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
    return;
  }
  LayerResult_Number(result, element->m_layer->m_id);
}

void F_LayerGetElementType(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
  if (const CLayerElement* element = AnyElement("layer_get_element_type", Layer_GetTargetRoom(), args))
    LayerResult_Number(result, element->m_type);
}

// The element is resolved before the layer, so when both arguments are wrong just the element is
// reported. A null room never reaches the layer lookup, since AnyElement returns null for it.
void F_LayerElementMove(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 2, "layer_element_move() - takes two parameters")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayerElement* element = AnyElement("layer_element_move", room, args);
  if (element == nullptr) return;
  CLayer* layer = Layer_FindByArg(room, args, 1);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_element_move() - can't find target layer\n");
    return;
  }
  // Naming the layer the element is already on changes nothing.
  if (element->m_layer != layer) Layer_MoveElement(room, element, layer);
}

// Stores both values on every call with the right count, so switching the forcing off also
// replaces the remembered depth. The depth goes through Layer_LimitDepth first, so the value read
// back can differ from the one passed in.
void F_LayerForceDrawDepth(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!LayerArgs_CountSays(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
  g_LayerDepthForced = QVGB(args, 0);
  g_LayerForcedDepth = Layer_LimitDepth(static_cast<float>(QVGI32(args, 1)));
}

void F_LayerIsDrawDepthForced(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  LayerResult_Number(result, g_LayerDepthForced ? 1 : 0);
}

// Answers the stored depth even while forcing is off; layer_is_draw_depth_forced tells whether it
// applies.
void F_LayerGetForcedDepth(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  LayerResult_Number(result, g_LayerForcedDepth);
}

// A missing room or layer gives -1 without a console line.
void F_LayerGetType(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  // No count message of its own: without an argument there is no layer.
  if (argc < 1) return;
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  if (const CLayer* layer = Layer_FindByArg(room, args, 0)) LayerResult_Number(result, layer->m_layerType);
}
