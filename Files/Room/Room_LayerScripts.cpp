/*
 * Sets, tests and marks a layer's begin script, end script and effect value, and owns the pointer
 * to the one instance shared by layer scripts. The setters end in Assign, which stores a value and
 * ties what it holds to the layer's script reference, while Layer_MarkScriptValues later hands
 * those same held objects to the collector. The shared instance is made on demand and stays a
 * collector root until it is forgotten.
 */
#include "Files/Room/Room_LayerScripts.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"

namespace {

CInstance* s_ScriptInstance = nullptr;

// The collected object a value keeps alive, or null.
QVObjectBase* HeldObject(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR: return v->pObj;
    // An array is not itself collected, so its holder stands for it; a null array holds nothing.
    case VALUE_ARRAY: return v->pArray != nullptr ? static_cast<QVObjectBase*>(v->pArray->holder) : nullptr;
    default: return nullptr;
  }
}

// A plain number keeps nothing alive, so storing 5 never creates a reference for a layer without
// one.
void Assign(CLayer* layer, RValue* slot, const RValue* value) {
  QVObjectBase* object = HeldObject(value);
  // Arrays get the reference too: its marking reaches their owner.
  LayerScriptRef* ref = object != nullptr ? Layer_GetScriptRef(layer) : layer->m_pScriptRef;
  if (object != nullptr && ref == nullptr) return;  // reported by the allocator; the old value stays
  // Rooted for the assignment: releasing the old value may collect.
  PushContextStack(ref);
  AssignRValue(slot, value);
  // Runs after the store, when the reference leads to the new object; a marking pass already past
  // the reference could otherwise miss it.
  if (object != nullptr) GC_WriteBarrier(ref, object);
  PopContextStack();
}

bool IsScriptValue(const RValue* v) {
  switch (GetRValueKind(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    // Only function objects pass; other structs are rejected here, though Layer_SetFX accepts
    // them.
    case VALUE_OBJECT: return v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_FUNCTION;
    case VALUE_REF: return RefTypeOf(v) == RefKind::Script;
    default: return false;
  }
}

void SetScript(CLayer* layer, RValue* slot, const RValue* value, const char* name) {
  if (layer == nullptr || value == nullptr) return;
  if (!IsScriptValue(value)) QVError("%s :: invalid script reference", name);
  Assign(layer, slot, value);
}

// Methods are answered by kind, since they have no index to convert. For numbers, -1 gives false
// and 0 gives true.
bool HasScript(const RValue* v) {
  if (GetRValueKind(v) == VALUE_OBJECT) return v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_FUNCTION;
  // An invalid value was reported when it was assigned.
  const ErrorSuppressScope quiet;
  RValue copy = *v;
  return QVGI32(&copy, 0) >= 0;
}

void MarkValue(const RValue& v) {
  switch (GetRValueKind(&v)) {
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
    case VALUE_ARRAY:
      if (QVObjectBase* object = HeldObject(&v)) GC_AddToMarkList(object, false);
      break;
    default: break;
  }
}

}  // namespace

void Layer_SetScriptBegin(CLayer* layer, const RValue* value) {
  // The layer must be tested here, before the address of its field is formed.
  if (layer != nullptr) SetScript(layer, &layer->m_beginScript, value, "layer_script_begin");
}

void Layer_SetScriptEnd(CLayer* layer, const RValue* value) {
  if (layer != nullptr) SetScript(layer, &layer->m_endScript, value, "layer_script_end");
}

void Layer_SetFX(CLayer* layer, const RValue* value) {
  if (layer != nullptr && value != nullptr) Assign(layer, &layer->m_effect, value);
}

bool Layer_HasBeginScript(const CLayer* layer) { return layer != nullptr && HasScript(&layer->m_beginScript); }
bool Layer_HasEndScript(const CLayer* layer) { return layer != nullptr && HasScript(&layer->m_endScript); }

// Must cover every slot that Assign writes: an object in an unlisted slot would not be marked
// through here.
void Layer_MarkScriptValues(const CLayer* layer) {
  if (layer == nullptr) return;
  MarkValue(layer->m_beginScript);
  MarkValue(layer->m_endScript);
  MarkValue(layer->m_effect);
}

CInstance* Layer_ScriptInstance() { return s_ScriptInstance; }

CInstance* Layer_MakeScriptInstance() {
  if (s_ScriptInstance == nullptr) {
    s_ScriptInstance = new CInstance(0, ObjectTypeTable.internalIndex, false, 0.0f, 0.0f);
    // Rooted even before the first root object was made.
    GC_CreateRootSet();
    if (s_ScriptInstance != nullptr) GC_AddRoot(s_ScriptInstance);
  }
  return s_ScriptInstance;
}

void Layer_NeedScriptInstance(const CLayer* layer) {
  // Once the instance exists, the script tests are skipped.
  if (s_ScriptInstance == nullptr && (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)))
    Layer_MakeScriptInstance();
}

void Layer_ForgetScriptInstance() {
  // The root goes first, while the pointer still identifies it; a later Layer_MakeScriptInstance
  // then builds a new instance.
  if (s_ScriptInstance != nullptr) GC_RemoveRoot(s_ScriptInstance);
  s_ScriptInstance = nullptr;
}
