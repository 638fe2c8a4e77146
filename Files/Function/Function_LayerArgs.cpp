/*
 * Turns script arguments into layer and element records and writes results back for the builtins
 * of the group. A lookup takes the room its caller has already fetched, and a miss comes back as
 * null, false or -1, leaving any message to the builtin, while the two count checks raise the
 * error themselves. Whether that room is the running one decides if an added element is set up at
 * once and if a removal is queued. Array results are sized first, filled through the returned
 * pointer and can be shortened afterwards.
 */
#include "Files/Function/Function_LayerArgs.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_State.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

bool LayerArgs_Count(const char* name, int32_t argc, int32_t wanted) {
  if (argc == wanted) return true;
  QVError("%s() - wrong number of arguments", name);
  return false;
}

bool LayerArgs_CountSays(int32_t argc, int32_t wanted, const char* message) {
  if (argc == wanted) return true;
  QVError("%s", message);
  return false;
}

// The argument is converted before the room is tested, so a call without a room still goes through
// QVGS or QVGRef.
CLayer* Layer_FindByArg(CRoom* room, RValue* args, int index) {
  if (GetRValueKind(&args[index]) == VALUE_STRING) {
    const char* name = QVGS(args, index);
    return room != nullptr ? Layer_FindByName(room, name) : nullptr;
  }
  const int32_t id = QVGRef(args, index, RefKind::Layer);
  return room != nullptr ? Layer_FindById(room, id) : nullptr;
}

CLayerElement* LayerArgs_Element(CRoom* room, RValue* args, int index, uint32_t kind) {
  const int32_t id = QVGI32(args, index);
  CLayerElement* element = room != nullptr ? Layer_FindElementById(room, id, nullptr) : nullptr;
  return element != nullptr && element->m_type == kind ? element : nullptr;
}

CLayerTilemapElement* LayerArgs_Tilemap(CRoom* room, RValue* args, int index, bool onLayer) {
  // The downcast is sound because LayerArgs_Element has already matched the kind; a null passes
  // through it unchanged.
  auto* map = static_cast<CLayerTilemapElement*>(LayerArgs_Element(room, args, index, LAYER_ELEMENT_TILEMAP));
  return map != nullptr && (!onLayer || map->m_layer != nullptr) ? map : nullptr;
}

bool LayerArgs_IsRunning(const CRoom* room) { return room != nullptr && room == g_CurrentRoom; }

int32_t LayerArgs_AddElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  return Layer_AddElement(room, layer, element, LayerArgs_IsRunning(room));
}

void LayerArgs_DestroyElement(CRoom* room, int32_t id) {
  if (room == nullptr) return;
  if (LayerArgs_IsRunning(room)) {
    Layer_QueueElementDelete(Layer_FindElementById(room, id, nullptr));
    return;
  }
  Layer_DeleteElement(room, id, true, false);
}

bool LayerArgs_ListHolds(const CLayer* layer, int32_t id, uint32_t kind) {
  for (const CLayerElement* e = layer != nullptr ? layer->m_elements.head : nullptr; e != nullptr; e = e->m_flink)
    if (e->m_id == id) return e->m_type == kind;
  return false;
}

int32_t LayerArgs_NamedId(CLayer* layer, const char* name, uint32_t kind) {
  const CLayerElement* e = Layer_FindElementInLayerByName(layer, name);
  return e != nullptr && e->m_type == kind ? e->m_id : -1;
}

CLayerElement* LayerArgs_OwnOrLast(CLayer* layer, uint32_t kind) {
  if (layer == nullptr) return nullptr;
  // Take a layer named Sky holding backgrounds A, Sky and B in that order: this returns Sky. With
  // no element of that name, or when the first one so named has another kind, the walk from the
  // tail returns B.
  if (layer->m_pName != nullptr) {
    CLayerElement* own = Layer_FindElementInLayerByName(layer, layer->m_pName);
    if (own != nullptr && own->m_type == kind) return own;
  }
  for (CLayerElement* e = layer->m_elements.tail; e != nullptr; e = e->m_blink)
    if (e->m_type == kind) return e;
  return nullptr;
}

void LayerResult_Number(RValue* result, double value) { SetRValueReal(result, value); }

void LayerResult_Ref(RValue* result, RefKind refType, int32_t index) { SetRValueRef(result, refType, index); }

RValue* LayerResult_Array(RValue* result, int32_t n) {
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return nullptr;
  if (n > 0 && !ResizeRValueArray(array, n)) {
    // An array nothing holds goes with the next collection.
    return nullptr;
  }
  array->owner = g_CurrentArrayOwner;
  // The result is written after the last step that can fail, which is what keeps it unchanged on a
  // null return.
  result->v64 = 0;
  result->flags = 0;
  result->pArray = array;
  result->kind = VALUE_ARRAY;
  return array->items;
}

void LayerResult_ArrayLength(RValue* result, int32_t n) {
  // This shrinks and never grows: for an array of 10, n = 7 cuts it to 7, while 10 or 12 leaves it
  // alone.
  if (GetRValueKind(result) == VALUE_ARRAY && result->pArray != nullptr && n < result->pArray->length)
    ResizeRValueArray(result->pArray, n);
}
