// The builtins that find, create, destroy, show, move and scroll whole
// layers and put instances on them, and the layer group's registrar.
#include "Files/Function/Function_Layer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Function/Function_FlexPanel.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Function/Function_Sprite.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_State.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace {

// Room layers keep their offsets; an interface layer's live in the
// interface-layer record bound to it, and none is bound yet.
// A UI layer's room layer moves by its UI layer's offsets.
float* Offset(CLayer* layer, bool x) {
  // The result points into the record itself, so SetOffset writes and GetOffset reads through it
  // with no second copy to keep in step. A UI layer is looked up by name at each call and nothing
  // is cached. When no UI layer has that name the result is null, and both callers then leave
  // their preset result as it is.
  if (layer->m_layerType != LAYER_TYPE_ROOM) {
    UILayer* ui = UILayer_FindByName(layer->m_pName);
    if (ui == nullptr) return nullptr;
    return x ? &ui->m_xOffset : &ui->m_yOffset;
  }
  return x ? &layer->m_xoffset : &layer->m_yoffset;
}

// Showing an interface layer activates its instances, hiding it
// deactivates them; a room layer's instances are left alone.
void SetInterfaceInstancesActive(CLayer* layer, bool shown) {
  // The link to the next element is read after Activate or Deactivate has returned, so the walk
  // relies on e still being allocated and still on this layer's list at that point.
  for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
    if (e->m_type != LAYER_ELEMENT_INSTANCE) continue;
    CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
    // An element can stand for an instance by id alone, which is how RecordInstanceOnLayer fills
    // one in. Without an instance pointer there is nothing to switch on or off.
    if (instance == nullptr) continue;
    if (shown) instance->Activate();
    else instance->Deactivate();
  }
}

// A room that is not running has no instances yet: the id is recorded on
// the layer, replacing an element that already records it.
void RecordInstanceOnLayer(CRoom* room, CLayer* layer, int32_t instanceId) {
  // The containers belong to the room passed in, not to the running one, so the instance map
  // searched here is that of the room being edited.
  RoomLayerContainers& c = room->layerContainers;
  auto* old = LayerIdMap_Value<CLayerInstanceElement>(LayerInstanceMap_Find(&c.instanceMap, instanceId));
  // An old element counts as placed only when it has a layer with a real id; -1 means none. An
  // element that fails this test is left untouched and the new one is still added.
  if (old != nullptr && old->m_layer != nullptr && old->m_layer->m_id != -1) {
    // The layer is looked up again by its id to confirm that the element's layer pointer and the
    // room's own list agree. Only when both lead to the same layer is the old element removed.
    CLayer* named = Layer_FindById(room, old->m_layer->m_id);
    if (named != nullptr && named != old->m_layer) {
      // Two different layers answer to the same id, so the pointer held by the old element can't
      // be relied on for a removal. The mismatch is reported, the old element stays, and the new
      // one is still recorded on the requested layer.
      ErrorConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                           named->m_id);
    } else if (named != nullptr) {
      // The layer is saved before the removal because old must not be read once
      // Layer_RemoveElement has taken it.
      CLayer* from = old->m_layer;
      Layer_RemoveElement(room, from, old, false, true);
      if (from->m_dynamic && from->m_elements.count == 0) Layer_Destroy(room, from->m_id);
    }
  }
  CLayerInstanceElement* element = LayerPool_AllocInstanceElement();
  if (element == nullptr) return;  // reported by the allocator
  // Both ids are set before the element is inserted, so what reaches the layer's list is already
  // complete. The element id is newly issued and separate from the instance id: one names the
  // place on the layer, the other the instance it stands for.
  element->m_instanceID = instanceId;
  element->m_id = Layer_NewElementId();
  Layer_InsertElement(room, layer, element, false);
}

}  // namespace

// The answer starts as a layer reference of -1 and is overwritten only on a match, so a missing
// room, a wrong argument count and an unknown name give the script the same value.
void F_LayerGetId(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Ref(result, RefKind::Layer, -1);
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  // The count is checked after the room, so with no target room a wrong count is not reported
  // here.
  if (!LayerArgs_CountSays(argc, 1, "layer_get_id() - takes a single argument")) return;
  if (CLayer* layer = Layer_FindByName(room, QVGS(args, 0))) LayerResult_Ref(result, RefKind::Layer, layer->m_id);
}

// Collects the layers at one depth in two passes over the same list: the first counts the matches
// to size the array, the second fills it. Layers marked dynamic are passed over in both. With
// layers at depths 100, 0, 100 and a dynamic one at 100, asking for 100 counts 2 and returns two
// references in list order.
void F_LayerGetIdAtDepth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!LayerArgs_CountSays(argc, 1, "layer_get_id_at_depth() - takes a single argument")) return;
  const int32_t depth = QVGI32(args, 0);
  CRoom* room = Layer_GetTargetRoom();
  int32_t count = 0;
  // Without a target room the walk starts at null and counts nothing, so the script gets the same
  // one-element array as for a depth with no layer.
  const CLayer* first = room != nullptr ? room->layerContainers.layers.head : nullptr;
  for (const CLayer* l = first; l != nullptr; l = l->m_flink) count += l->m_depth == depth && !l->m_dynamic ? 1 : 0;
  // The array has at least one slot, because a search without matches is answered with a single -1
  // reference and not with an empty array.
  RValue* items = LayerResult_Array(result, count > 0 ? count : 1);
  if (items == nullptr) return;
  if (count == 0) {
    SetRValueRef(&items[0], RefKind::Layer, -1);
    return;
  }
  int32_t k = 0;
  // This test must stay the same as the one in the counting pass, or slots would be left unfilled.
  // The k < count bound keeps the writes inside the array and ends the walk once the last match is
  // stored.
  for (const CLayer* l = first; l != nullptr && k < count; l = l->m_flink)
    if (l->m_depth == depth && !l->m_dynamic) SetRValueRef(&items[k++], RefKind::Layer, l->m_id);
}

// Returns the depth as a number, with -1 preset for failure. A layer whose depth really is -1
// gives the same number, so a script tells the two apart by layer_exists or by the console
// message.
void F_LayerGetDepth(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_get_depth", argc, 1)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_get_depth() - layer not found in current room\n");
    return;
  }
  LayerResult_Number(result, layer->m_depth);
}

// Creates a layer from a depth and an optional name. The name also decides the layer type, and a
// layer created without one is a room layer that gets its name afterwards from its new id.
void F_LayerCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Ref(result, RefKind::Layer, -1);
  // This is a minimum and not an exact count, since the name may be left out. argc is tested again
  // before args[1] is read.
  if (argc < 1) {
    QVError("layer_create() - must have at least 1 argument");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  const int32_t depth = QVGI32(args, 0);
  const char* name = argc >= 2 ? QVGS(args, 1) : nullptr;
  // The type follows the name, case-sensitively; the longer text first since it holds the shorter.
  int32_t type = LAYER_TYPE_ROOM;
  // For example "my_gui_gui_layer" contains both texts and becomes an overlay, "gui_layer_2"
  // becomes a UI layer, and "GUI_layer" stays a room layer. Testing the shorter text first would
  // turn overlays into plain UI layers.
  if (name != nullptr && strstr(name, "gui_gui_layer") != nullptr) type = LAYER_TYPE_UI_OVERLAY;
  else if (name != nullptr && strstr(name, "gui_layer") != nullptr) type = LAYER_TYPE_UI;
  // A missing target room and a failed creation both end as null here, so one error covers the
  // two.
  CLayer* layer = room != nullptr ? Layer_Create(room, depth, name, type) : nullptr;
  if (layer == nullptr) {
    QVError("layer_create() - can't create layer");
    return;
  }
  // The default name needs the id, which exists only once the layer has been created. Id 31 gives
  // "_layer_1f".
  if (name == nullptr) {
    // Sixteen bytes is the exact worst case: 7 characters for "_layer_", up to 8 hex digits for a
    // 32-bit id, and the terminating zero.
    char own[16];
    snprintf(own, sizeof own, "%s_%x", "_layer", static_cast<unsigned>(layer->m_id));
    Layer_SetName(layer, own);
  }
  LayerResult_Ref(result, RefKind::Layer, layer->m_id);
}

// The result is -1 whether or not a layer was destroyed; the difference shows in the console
// message and not in the return value.
void F_LayerDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_destroy", argc, 1)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_destroy() - layer not found in current room\n");
    return;
  }
  // The layer goes by its id, and the local pointer must not be used after this call.
  Layer_Destroy(room, layer->m_id);
}

// Removes the instance elements from a layer and leaves its other elements in place. It works from
// a list of element ids taken beforehand, because the removals can run script code that changes
// the layers during the loop. The result is -1 in every case.
void F_LayerDestroyInstances(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 1, "layer_destroy_instances() - takes one argument")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_destroy_instances() - can't find specified layer\n");
    return;
  }
  // The destroy events may move, free or add elements anywhere, and take
  // the layer away: the instance elements are taken first and each is
  // removed by its id (never reused) while it is still on the layer, so one
  // gone or moved meanwhile is passed over and one added is left.
  const int32_t layerId = layer->m_id;
  // Ids are copied out instead of element pointers, since a pointer could be left dangling by an
  // earlier removal while an id can be looked up again.
  std::vector<int32_t> ids;
  for (const CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink)
    if (e->m_type == LAYER_ELEMENT_INSTANCE) ids.push_back(e->m_id);
  for (int32_t id : ids) {
    CLayer* holder = nullptr;
    // Each id is resolved afresh, and holder receives the layer the element is on now. Say the ids
    // are 10, 11 and 12, and removing 10 moves 11 to another layer and adds 13. Then 11 is found
    // with a different holder and skipped, 12 is removed, and 13 is not in the list and stays.
    const CLayerElement* e = Layer_FindElementById(room, id, &holder);
    if (e == nullptr || e->m_type != LAYER_ELEMENT_INSTANCE) continue;
    // The target layer is found again by id because the pointer from the start may be stale by
    // now. If the layer has gone, the lookup gives null, which cannot equal a non-null holder, so
    // the remaining ids are skipped without the old pointer being touched.
    if (holder == nullptr || holder != Layer_FindById(room, layerId)) continue;
    Layer_DeleteElement(room, id, false, true);
  }
}

// Takes one of two paths. In the running room the live instance is moved to the layer; in another
// target room just its id is recorded there, through RecordInstanceOnLayer. The result is -1 on
// both paths.
void F_LayerAddInstance(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_add_instance", argc, 2)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    QVError("layer_add_instance() - could not find specified layer in current room");
    return;
  }
  const int32_t id = QVGI32(args, 1);
  // This test must come before the instance lookup. For a room that is not running, the id is
  // taken as given and not checked against the live instances, which would otherwise raise an
  // error for an id that has no instance yet.
  if (room != g_CurrentRoom) {
    RecordInstanceOnLayer(room, layer, id);
    return;
  }
  CInstance* instance = Instance_FindById(id);
  if (instance == nullptr) {
    QVError("layer_add_instance() - could not find specified instance");
    return;
  }
  // The instance is detached from its present layer first, so that it does not end up on two
  // layers at once. Swapping the two calls would have the detach act on an instance that has just
  // been added.
  Layer_DetachInstance(room, instance);
  Layer_AddInstance(room, layer, instance, 0);
}

// The second argument may name one instance or an object. An instance is answered from its own
// layer fields, while an object needs a walk over the layer's elements. False is preset, so each
// failure reads as "not on the layer".
void F_LayerHasInstance(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, false);
  if (!LayerArgs_Count("layer_has_instance", argc, 2)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_has_instance() - could not find specified layer in current room\n");
    return;
  }
  const int32_t value = QVGI32(args, 1);
  // Instance ids start at INSTANCE_ID_BASE, so a smaller value is taken as an object index and
  // handled by the walk below.
  if (value >= INSTANCE_ID_BASE) {
    const CInstance* instance = Instance_FindById(value);
    if (instance == nullptr) {
      ErrorConsole->Output("layer_has_instance() - could not find specified instance\n");
      return;
    }
    // Both parts are needed: the flag says that the instance is on a layer at all, and i_layer is
    // meaningful only while it is set. No list is walked here, so the cost does not grow with the
    // layer.
    SetRValueBool(result, (instance->i_flags & INSTANCE_ON_LAYER) != 0 && instance->i_layer == layer->m_id);
    return;
  }
  for (const CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
    if (e->m_type != LAYER_ELEMENT_INSTANCE) continue;
    const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->m_pInstance;
    // An element that holds just an id has no object to compare, so it does not count as a match.
    if (instance == nullptr) continue;
    const CObjectType* type = Object_FindByIndex(instance->i_objindex);
    // The index is compared directly first, so an exact match works even when no object type is
    // found for it. Otherwise the ancestors decide: if object 7 descends from object 3, an
    // instance of 7 on the layer makes a query for 3 true. The first match ends the walk.
    if (instance->i_objindex == value || (type != nullptr && type->HasAncestor(value))) {
      SetRValueBool(result, true);
      return;
    }
  }
}

// For a room layer this just stores the flag. For an interface layer it also lays the layer out
// when showing and switches its instances on or off. The old value is not compared, so setting the
// same state twice repeats that work.
void F_LayerSetVisible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_set_visible", argc, 2)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_set_visible() - could not find specified layer in current room\n");
    return;
  }
  const bool shown = QVGB(args, 1);
  layer->m_visible = shown ? 1 : 0;
  if (layer->m_layerType != LAYER_TYPE_ROOM) {
    // The layout comes before the activation, so the instances become active on a layer that has
    // already been laid out. Hiding needs no layout.
    if (shown) UILayer_LayoutNow(UILayer_FindByName(layer->m_pName));
    SetInterfaceInstancesActive(layer, shown);
  }
}

// The stored flag is reduced to 0 or 1. A hidden layer and a missing one both give 0, and only the
// missing one also writes to the console.
void F_LayerGetVisible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, 0);
  if (!LayerArgs_Count("layer_get_visible", argc, 1)) return;
  const CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_get_visible() - could not find specified layer in current room\n");
    return;
  }
  LayerResult_Number(result, layer->m_visible != 0 ? 1 : 0);
}

// A missing layer is an ordinary answer here, so it gives 0 without the console message that the
// neighbouring functions write.
void F_LayerExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, 0);
  if (!LayerArgs_Count("layer_exists", argc, 1)) return;
  if (Layer_FindByArg(Layer_GetTargetRoom(), args, 0) != nullptr) LayerResult_Number(result, 1);
}

namespace {

// The shape of the offset and speed setters and getters.
template <bool kSet>
CLayer* LayerFor(RValue* result, const char* name, int32_t argc, RValue* args) {
  // A setter leaves -1 as its result even when it succeeds, while a getter starts from 0 and
  // overwrites it once it has a value. kSet also picks the argument count: 2 with the new value, 1
  // without.
  LayerResult_Number(result, kSet ? -1 : 0);
  if (!LayerArgs_Count(name, argc, kSet ? 2 : 1)) return nullptr;
  // A null return covers a wrong count and an unknown layer alike, and this function writes
  // nothing itself for an unknown layer. Callers must test for null before they touch the layer or
  // read args[1], because only a non-null return means that the count was right.
  return Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
}

void SetOffset(RValue* result, const char* name, int32_t argc, RValue* args, bool x) {
  // The new value is read only once there is a place to store it, and it replaces the offset
  // instead of adding to it. For a UI layer it lands in the UI layer's record, and the room
  // layer's own m_xoffset and m_yoffset stay as they were.
  if (CLayer* layer = LayerFor<true>(result, name, argc, args))
    if (float* offset = Offset(layer, x)) *offset = QVGF(args, 1);
}

void GetOffset(RValue* result, const char* name, int32_t argc, RValue* args, bool x) {
  // A UI layer without a matching record gives 0, the same as a missing layer or a true offset of
  // 0.
  if (CLayer* layer = LayerFor<false>(result, name, argc, args))
    if (const float* offset = Offset(layer, x)) LayerResult_Number(result, *offset);
}

}  // namespace

// Despite the short name this is a setter; layer_get_x reads the value back. The last argument
// picks the axis, true for x and false for y, here and in the three functions that follow.
void F_LayerX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOffset(result, "layer_x", argc, args, true);
}
void F_LayerY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetOffset(result, "layer_y", argc, args, false);
}
void F_LayerGetX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetOffset(result, "layer_get_x", argc, args, true);
}
void F_LayerGetY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetOffset(result, "layer_get_y", argc, args, false);
}
// The speeds are stored on the layer itself whatever its type. Unlike the offsets they do not go
// through Offset, so for a UI layer the speed and the offset live in different records.
void F_LayerHspeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CLayer* layer = LayerFor<true>(result, "layer_hspeed", argc, args)) layer->m_hspeed = QVGF(args, 1);
}
void F_LayerVspeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CLayer* layer = LayerFor<true>(result, "layer_vspeed", argc, args)) layer->m_vspeed = QVGF(args, 1);
}
// Reads the field that layer_hspeed writes; the preset 0 remains when the layer isn't found.
void F_LayerGetHspeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CLayer* layer = LayerFor<false>(result, "layer_get_hspeed", argc, args))
    LayerResult_Number(result, layer->m_hspeed);
}
void F_LayerGetVspeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CLayer* layer = LayerFor<false>(result, "layer_get_vspeed", argc, args))
    LayerResult_Number(result, layer->m_vspeed);
}

// Works from the layer's name as text and does not use Layer_FindByArg or the target room, as its
// neighbours do. With a wrong count it returns without setting a result of its own.
void F_LayerGetFlexpanelNode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (!LayerArgs_Count("layer_get_flexpanel_node", argc, 1)) return;
  FlexPanel_LayerNodeResult(result, QVGS(args, 0));
}

// The value is kept whatever it is (an invalid one is reported first); a
// real script makes the instance that layer scripts run as.
void F_LayerScriptBegin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // LayerFor has checked for two arguments, so args[1] is present below. The value is handed on as
  // it came, without conversion to a number, so the layer can hold whichever form of script value
  // the caller used.
  CLayer* layer = LayerFor<true>(result, "layer_script_begin", argc, args);
  if (layer == nullptr) return;
  Layer_SetScriptBegin(layer, &args[1]);
  // The question is asked after the value is stored, so it judges the new script and not the one
  // it replaced. Setting a value that is no real script makes no instance, and it does not remove
  // one made earlier.
  if (Layer_HasBeginScript(layer)) Layer_MakeScriptInstance();
}
// The counterpart for the end script follows the same order: store first, then test the stored
// value. The begin and end scripts are separate fields, so setting one leaves the other alone.
void F_LayerScriptEnd(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayer* layer = LayerFor<true>(result, "layer_script_end", argc, args);
  if (layer == nullptr) return;
  Layer_SetScriptEnd(layer, &args[1]);
  if (Layer_HasEndScript(layer)) Layer_MakeScriptInstance();
}

namespace {
// A copy of what the layer holds; the "script" reference -1 for a missing layer.
void GetScript(RValue* result, const char* name, int32_t argc, RValue* args, bool begin) {
  // The -1 reference is only the fallback. When the layer is found the whole value is replaced, so
  // the result has the type of the stored value, which need not be a script reference.
  LayerResult_Ref(result, RefKind::Script, -1);
  if (!LayerArgs_Count(name, argc, 1)) return;
  if (const CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0))
    AssignRValue(result, begin ? &layer->m_beginScript : &layer->m_endScript);
}
}  // namespace

void F_LayerGetScriptBegin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetScript(result, "layer_get_script_begin", argc, args, true);
}
void F_LayerGetScriptEnd(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  GetScript(result, "layer_get_script_end", argc, args, false);
}

// The shader index is stored without a check that such a shader exists. The result stays -1 as for
// the other setters.
void F_LayerShader(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CLayer* layer = LayerFor<true>(result, "layer_shader", argc, args)) layer->m_shaderID = QVGI32(args, 1);
}

// Wraps the stored index in a shader reference. A missing layer and a layer whose stored index is
// -1 give the same result.
void F_LayerGetShader(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Ref(result, RefKind::Shader, -1);
  if (!LayerArgs_Count("layer_get_shader", argc, 1)) return;
  if (const CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0))
    LayerResult_Ref(result, RefKind::Shader, layer->m_shaderID);
}

// The drawing area replaces the two tile-set texture queries when it has them.
void InitLayerFunctions() {
  // Each row ties a script name to its handler and an argument count. The handlers above check
  // argc themselves as well, and layer_create is listed with 2 although its handler also accepts
  // 1. Two names may share a handler, as layer_background_sprite and layer_background_change do.
  // Being static, the rows outlive this call, so a pointer kept to them would stay valid.
  static const FunctionEntry kFunctions[] = {
      {"layer_get_id", F_LayerGetId, 1},
      {"layer_get_id_at_depth", F_LayerGetIdAtDepth, 1},
      {"layer_get_depth", F_LayerGetDepth, 1},
      {"layer_create", F_LayerCreate, 2},
      {"layer_destroy", F_LayerDestroy, 1},
      {"layer_destroy_instances", F_LayerDestroyInstances, 1},
      {"layer_add_instance", F_LayerAddInstance, 2},
      {"layer_has_instance", F_LayerHasInstance, 2},
      {"layer_set_visible", F_LayerSetVisible, 2},
      {"layer_get_visible", F_LayerGetVisible, 1},
      {"layer_exists", F_LayerExists, 1},
      {"layer_x", F_LayerX, 2},
      {"layer_y", F_LayerY, 2},
      {"layer_get_x", F_LayerGetX, 1},
      {"layer_get_y", F_LayerGetY, 1},
      {"layer_hspeed", F_LayerHspeed, 2},
      {"layer_vspeed", F_LayerVspeed, 2},
      {"layer_get_hspeed", F_LayerGetHspeed, 1},
      {"layer_get_vspeed", F_LayerGetVspeed, 1},
      {"layer_get_flexpanel_node", F_LayerGetFlexpanelNode, 1},
      {"layer_script_begin", F_LayerScriptBegin, 2},
      {"layer_script_end", F_LayerScriptEnd, 2},
      {"layer_shader", F_LayerShader, 2},
      {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
      {"layer_get_script_end", F_LayerGetScriptEnd, 1},
      {"layer_get_shader", F_LayerGetShader, 1},

      {"layer_set_target_room", F_LayerSetTargetRoom, 1},
      {"layer_get_target_room", F_LayerGetTargetRoom, 0},
      {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
      {"layer_get_all", F_LayerGetAll, 0},
      {"layer_get_all_elements", F_LayerGetAllElements, 1},
      {"layer_get_name", F_LayerGetName, 1},
      {"layer_depth", F_LayerDepth, 2},
      {"layer_get_element_layer", F_LayerGetElementLayer, 1},
      {"layer_get_element_type", F_LayerGetElementType, 1},
      {"layer_element_move", F_LayerElementMove, 2},
      {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
      {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
      {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
      {"layer_get_type", F_LayerGetType, 1},

      {"layer_background_get_id", F_LayerBackgroundGetId, 1},
      {"layer_background_exists", F_LayerBackgroundExists, 2},
      {"layer_background_create", F_LayerBackgroundCreate, 2},
      {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
      {"layer_background_visible", F_LayerBackgroundVisible, 2},
      {"layer_background_htiled", F_LayerBackgroundHtiled, 2},
      {"layer_background_vtiled", F_LayerBackgroundVtiled, 2},
      {"layer_background_xscale", F_LayerBackgroundXscale, 2},
      {"layer_background_yscale", F_LayerBackgroundYscale, 2},
      {"layer_background_stretch", F_LayerBackgroundStretch, 2},
      {"layer_background_blend", F_LayerBackgroundBlend, 2},
      {"layer_background_alpha", F_LayerBackgroundAlpha, 2},
      {"layer_background_index", F_LayerBackgroundIndex, 2},
      {"layer_background_speed", F_LayerBackgroundSpeed, 2},
      {"layer_background_sprite", F_LayerBackgroundSprite, 2},
      {"layer_background_change", F_LayerBackgroundSprite, 2},
      {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1},
      {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1},
      {"layer_background_get_htiled", F_LayerBackgroundGetHtiled, 1},
      {"layer_background_get_vtiled", F_LayerBackgroundGetVtiled, 1},
      {"layer_background_get_xscale", F_LayerBackgroundGetXscale, 1},
      {"layer_background_get_yscale", F_LayerBackgroundGetYscale, 1},
      {"layer_background_get_stretch", F_LayerBackgroundGetStretch, 1},
      {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1},
      {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1},
      {"layer_background_get_index", F_LayerBackgroundGetIndex, 1},
      {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1},

      {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
      {"layer_sprite_exists", F_LayerSpriteExists, 2},
      {"layer_sprite_create", F_LayerSpriteCreate, 4},
      {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
      {"layer_sprite_change", F_LayerSpriteChange, 2},
      {"layer_sprite_index", F_LayerSpriteIndex, 2},
      {"layer_sprite_speed", F_LayerSpriteSpeed, 2},
      {"layer_sprite_xscale", F_LayerSpriteXscale, 2},
      {"layer_sprite_yscale", F_LayerSpriteYscale, 2},
      {"layer_sprite_angle", F_LayerSpriteAngle, 2},
      {"layer_sprite_blend", F_LayerSpriteBlend, 2},
      {"layer_sprite_alpha", F_LayerSpriteAlpha, 2},
      {"layer_sprite_x", F_LayerSpriteX, 2},
      {"layer_sprite_y", F_LayerSpriteY, 2},
      {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1},
      {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1},
      {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1},
      {"layer_sprite_get_xscale", F_LayerSpriteGetXscale, 1},
      {"layer_sprite_get_yscale", F_LayerSpriteGetYscale, 1},
      {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1},
      {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1},
      {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1},
      {"layer_sprite_get_x", F_LayerSpriteGetX, 1},
      {"layer_sprite_get_y", F_LayerSpriteGetY, 1},

      {"instance_activate_layer", F_InstanceActivateLayer, 1},
      {"instance_deactivate_layer", F_InstanceDeactivateLayer, 1},
      {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
      {"layer_tilemap_exists", F_LayerTilemapExists, 2},
      {"layer_tilemap_create", F_LayerTilemapCreate, 6},
      {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},

      {"tilemap_tileset", F_TilemapTileset, 2},
      {"tilemap_x", F_TilemapX, 2},
      {"tilemap_y", F_TilemapY, 2},
      {"tilemap_set", F_TilemapSet, 4},
      {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},

      {"tileset_get_texture", F_TilesetGetTexture, 1},
      {"tileset_get_uvs", F_TilesetGetUVs, 1},
      {"tileset_get_name", F_TilesetGetName, 1},
      {"tileset_get_info", F_TilesetGetInfo, 1},

      {"tilemap_get_tileset", F_TilemapGetTileset, 1},
      {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
      {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
      {"tilemap_get_width", F_TilemapGetWidth, 1},
      {"tilemap_get_height", F_TilemapGetHeight, 1},
      {"tilemap_set_width", F_TilemapSetWidth, 2},
      {"tilemap_set_height", F_TilemapSetHeight, 2},
      {"tilemap_get_x", F_TilemapGetX, 1},
      {"tilemap_get_y", F_TilemapGetY, 1},
      {"tilemap_get", F_TilemapGet, 3},
      {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
      {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
      {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
      {"tilemap_clear", F_TilemapClear, 2},

      {"draw_tilemap", F_DrawTilemap, 3},
      {"draw_tile", F_DrawTile, 5},

      {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
      {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},

      {"tilemap_set_mask", F_TilemapSetMask, 2},
      {"tilemap_get_mask", F_TilemapGetMask, 1},
      {"tilemap_get_frame", F_TilemapGetFrame, 1},

      {"tile_set_empty", F_TileSetEmpty, 1},
      {"tile_set_index", F_TileSetIndex, 2},
      {"tile_set_flip", F_TileSetFlip, 2},
      {"tile_set_mirror", F_TileSetMirror, 2},
      {"tile_set_rotate", F_TileSetRotate, 2},
      {"tile_get_empty", F_TileGetEmpty, 1},
      {"tile_get_index", F_TileGetIndex, 1},
      {"tile_get_flip", F_TileGetFlip, 1},
      {"tile_get_mirror", F_TileGetMirror, 1},
      {"tile_get_rotate", F_TileGetRotate, 1},

      {"layer_tile_exists", F_LayerTileExists, 2},
      {"layer_tile_create", F_LayerTileCreate, 8},
      {"layer_tile_destroy", F_LayerTileDestroy, 1},
      {"layer_tile_change", F_LayerTileChange, 2},
      {"layer_tile_xscale", F_LayerTileXscale, 2},
      {"layer_tile_yscale", F_LayerTileYscale, 2},
      {"layer_tile_blend", F_LayerTileBlend, 2},
      {"layer_tile_alpha", F_LayerTileAlpha, 2},
      {"layer_tile_x", F_LayerTileX, 2},
      {"layer_tile_y", F_LayerTileY, 2},
      {"layer_tile_region", F_LayerTileRegion, 5},
      {"layer_tile_visible", F_LayerTileVisible, 2},
      {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},
      {"layer_tile_get_xscale", F_LayerTileGetXscale, 1},
      {"layer_tile_get_yscale", F_LayerTileGetYscale, 1},
      {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
      {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
      {"layer_tile_get_x", F_LayerTileGetX, 1},
      {"layer_tile_get_y", F_LayerTileGetY, 1},
      {"layer_tile_get_region", F_LayerTileGetRegion, 1},
      {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
      {"layer_instance_get_instance", F_LayerInstanceGetInstance, 1},

      {"layer_sequence_create", F_LayerSequenceCreate, 4},
      {"layer_sequence_destroy", F_LayerSequenceDestroy, 1},
      {"layer_sequence_exists", F_LayerSequenceExists, 2},
      {"layer_sequence_x", F_LayerSequenceX, 2},
      {"layer_sequence_y", F_LayerSequenceY, 2},
      {"layer_sequence_angle", F_LayerSequenceAngle, 2},
      {"layer_sequence_xscale", F_LayerSequenceXscale, 2},
      {"layer_sequence_yscale", F_LayerSequenceYscale, 2},
      {"layer_sequence_headpos", F_LayerSequenceHeadpos, 2},
      {"layer_sequence_headdir", F_LayerSequenceHeaddir, 2},
      {"layer_sequence_pause", F_LayerSequencePause, 1},
      {"layer_sequence_play", F_LayerSequencePlay, 1},
      {"layer_sequence_speedscale", F_LayerSequenceSpeedscale, 2},
      {"layer_sequence_get_x", F_LayerSequenceGetX, 1},
      {"layer_sequence_get_y", F_LayerSequenceGetY, 1},
      {"layer_sequence_get_angle", F_LayerSequenceGetAngle, 1},
      {"layer_sequence_get_xscale", F_LayerSequenceGetXscale, 1},
      {"layer_sequence_get_yscale", F_LayerSequenceGetYscale, 1},
      {"layer_sequence_get_headpos", F_LayerSequenceGetHeadpos, 1},
      {"layer_sequence_get_headdir", F_LayerSequenceGetHeaddir, 1},
      {"layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1},
      {"layer_sequence_get_instance", F_LayerSequenceGetInstance, 1},
      {"layer_sequence_is_paused", F_LayerSequenceIsPaused, 1},
      {"layer_sequence_is_finished", F_LayerSequenceIsFinished, 1},
      {"layer_sequence_get_speedscale", F_LayerSequenceGetSpeedscale, 1},
      {"layer_sequence_get_length", F_LayerSequenceGetLength, 1},
      {"sequence_instance_exists", F_SequenceInstanceExists, 1},

      {"layer_particle_xscale", F_LayerParticleXscale, 2},
      {"layer_particle_yscale", F_LayerParticleYscale, 2},
      {"layer_particle_angle", F_LayerParticleAngle, 2},
      {"layer_particle_blend", F_LayerParticleBlend, 2},
      {"layer_particle_alpha", F_LayerParticleAlpha, 2},
      {"layer_particle_x", F_LayerParticleX, 2},
      {"layer_particle_y", F_LayerParticleY, 2},
      {"layer_particle_get_id", F_LayerParticleGetId, 2},
      {"layer_particle_get_instance", F_LayerParticleGetInstance, 1},
      {"layer_particle_get_system", F_LayerParticleGetSystem, 1},
      {"layer_particle_get_xscale", F_LayerParticleGetXscale, 1},
      {"layer_particle_get_yscale", F_LayerParticleGetYscale, 1},
      {"layer_particle_get_angle", F_LayerParticleGetAngle, 1},
      {"layer_particle_get_blend", F_LayerParticleGetBlend, 1},
      {"layer_particle_get_alpha", F_LayerParticleGetAlpha, 1},
      {"layer_particle_get_x", F_LayerParticleGetX, 1},
      {"layer_particle_get_y", F_LayerParticleGetY, 1},

      {"layer_text_get_id", F_LayerTextGetId, 2},
      {"layer_text_exists", F_LayerTextExists, 2},
      {"layer_text_create", F_LayerTextCreate, 5},
      {"layer_text_destroy", F_LayerTextDestroy, 1},
      {"layer_text_x", F_LayerTextX, 2},
      {"layer_text_y", F_LayerTextY, 2},
      {"layer_text_angle", F_LayerTextAngle, 2},
      {"layer_text_xscale", F_LayerTextXscale, 2},
      {"layer_text_yscale", F_LayerTextYscale, 2},
      {"layer_text_blend", F_LayerTextBlend, 2},
      {"layer_text_alpha", F_LayerTextAlpha, 2},
      {"layer_text_font", F_LayerTextFont, 2},
      {"layer_text_xorigin", F_LayerTextXorigin, 2},
      {"layer_text_yorigin", F_LayerTextYorigin, 2},
      {"layer_text_origin", F_LayerTextOrigin, 2},
      {"layer_text_text", F_LayerTextText, 2},
      {"layer_text_halign", F_LayerTextHalign, 2},
      {"layer_text_valign", F_LayerTextValign, 2},
      {"layer_text_charspacing", F_LayerTextCharspacing, 2},
      {"layer_text_linespacing", F_LayerTextLinespacing, 2},
      {"layer_text_paragraphspacing", F_LayerTextParagraphspacing, 2},
      {"layer_text_framew", F_LayerTextFramew, 2},
      {"layer_text_frameh", F_LayerTextFrameh, 2},
      {"layer_text_wrap", F_LayerTextWrap, 2},
      {"layer_text_wrapmode", F_LayerTextWrapmode, 2},
      {"layer_text_get_x", F_LayerTextGetX, 1},
      {"layer_text_get_y", F_LayerTextGetY, 1},
      {"layer_text_get_xscale", F_LayerTextGetXscale, 1},
      {"layer_text_get_yscale", F_LayerTextGetYscale, 1},
      {"layer_text_get_angle", F_LayerTextGetAngle, 1},
      {"layer_text_get_blend", F_LayerTextGetBlend, 1},
      {"layer_text_get_alpha", F_LayerTextGetAlpha, 1},
      {"layer_text_get_font", F_LayerTextGetFont, 1},
      {"layer_text_get_xorigin", F_LayerTextGetXorigin, 1},
      {"layer_text_get_yorigin", F_LayerTextGetYorigin, 1},
      {"layer_text_get_origin", F_LayerTextGetOrigin, 1},
      {"layer_text_get_text", F_LayerTextGetText, 1},
      {"layer_text_get_halign", F_LayerTextGetHalign, 1},
      {"layer_text_get_valign", F_LayerTextGetValign, 1},
      {"layer_text_get_charspacing", F_LayerTextGetCharspacing, 1},
      {"layer_text_get_linespacing", F_LayerTextGetLinespacing, 1},
      {"layer_text_get_paragraphspacing", F_LayerTextGetParagraphspacing, 1},
      {"layer_text_get_framew", F_LayerTextGetFramew, 1},
      {"layer_text_get_frameh", F_LayerTextGetFrameh, 1},
      {"layer_text_get_wrap", F_LayerTextGetWrap, 1},
      {"layer_text_get_wrapmode", F_LayerTextGetWrapmode, 1},
  };
  // The table is passed alone, with no separate count and no closing row, so a new builtin needs
  // one more row above and no other change here.
  Function_AddTable(kFunctions);
}
