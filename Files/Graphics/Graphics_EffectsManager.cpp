#include "Files/Graphics/Graphics_EffectsManager.h"

#include <cstring>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Graphics/Graphics_EffectSurfaces.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/KRL_Builtins.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"

namespace {

CInstance* s_ScriptInstance = nullptr;
uint32_t s_Serial = 0;
int32_t s_FrameCounter = 0;
bool s_Initialised = false;

bool HasEffectPrefix(const char* name) {
  return name != nullptr && (strncmp(name, "effect_", 7) == 0 || strncmp(name, "filter_", 7) == 0);
}

// A method member called with no arguments; self is its bound struct, else the host.
void CallHostMethod(QVObjectBase* host, const char* name) {
  RValue* method = GetStructMemberIfSet(host, name);
  if (method == nullptr) return;
  RValue result;
  SetRValueUndefined(&result);
  CallBoundMethod(host, host, &result, method, 0, nullptr);
  FreeRValue(&result);
}

template <typename F>
void ForEachEffectLayer(CRoom* room, F&& f) {
  if (room == nullptr) return;
  for (int32_t k = 0; k < room->effectLayerIds.count; ++k)
    if (CLayer* layer = Layer_FindById(room, room->effectLayerIds.items[k])) f(layer);
}

uint32_t NextSerial() {
  s_Serial = s_Serial >= 2147483647u ? 0 : s_Serial + 1;
  return s_Serial;
}

int32_t SpriteIndex(const char* name) {
  int32_t kind = -1;
  const int32_t index = name != nullptr ? Asset_FindByName(name, &kind) : -1;
  return index >= 0 && kind == ASSET_SPRITE ? index : -1;
}

// One stored value as a script value.
void ValueOf(int32_t type, const EffectValue& v, RValue* out) {
  switch (type) {
    case kEffectParamFloat: SetRValueReal(out, v.f); break;
    case kEffectParamInt: SetRValueInt32(out, v.i); break;
    case kEffectParamBool: SetRValueInt32(out, v.b != 0 ? 1 : 0); break;
    default: SetRValueInt32(out, SpriteIndex(v.s)); break;
  }
}

const EffectParameter* FindParameter(const FXObject* fx, const char* name) {
  if (fx == nullptr || fx->definition == nullptr || name == nullptr) return nullptr;
  for (int32_t i = 0; i < fx->definition->parameterCount; ++i) {
    const EffectParameter& p = fx->definition->parameters[i];
    if (p.name != nullptr && strcmp(p.name, name) == 0) return &p;
  }
  return nullptr;
}

// The "@@Dispose@@" of an effect host: its own "cleanup", when it has one.
void DisposeEffectHost(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  CallHostMethod(reinterpret_cast<QVObjectBase*>(self), "cleanup");
}

void AddNativeMethod(QVObjectBase* object, const char* name, TRoutine handler) {
  auto* function = new FunctionObject();
  if (function == nullptr) return;
  function->m_builtin = reinterpret_cast<void*>(handler);
  QVObjectBase::AddObject(object, name, function, ERV_Default);
}

QVObjectBase* NewEffectHost(const EffectDefinition* d) {
  const int32_t script = d->shaderOrScript != nullptr ? Script_FindIdByName(d->shaderOrScript) : -1;
  if (script < 0) return nullptr;
  RValue result;
  SetRValueUndefined(&result);
  RValue argument;
  SetRValueInt32(&argument, script);
  KRL_Construct(&result, EffectsManager::ScriptInstance(), nullptr, 1, &argument);
  if (GetRValueKind(&result) != VALUE_OBJECT || result.pObj == nullptr) {
    FreeRValue(&result);
    return nullptr;
  }
  QVObjectBase* host = result.pObj;
  AddNativeMethod(host, "@@Dispose@@", &DisposeEffectHost);
  return host;
}

}  // namespace

FXObject::FXObject() : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_EFFECT_HOST) {}

bool FXObject::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  const bool marked = QVObjectBase::Mark(bitmap, bitmapSize);
  if (marked && host != nullptr) GC_AddToMarkList(host, false);
  return marked;
}

void FXObject::ReleaseWeakRefs() {
  host = nullptr;
  QVObjectBase::ReleaseWeakRefs();
}

FXObject* FXObject_FromValue(const RValue* value) {
  if (value == nullptr || GetRValueKind(value) != VALUE_OBJECT || value->pObj == nullptr) return nullptr;
  return value->pObj->m_kind == OBJECT_KIND_EFFECT_HOST ? static_cast<FXObject*>(value->pObj) : nullptr;
}

RValue* GetStructMemberIfSet(QVObjectBase* object, const char* name) {
  if (object == nullptr || name == nullptr) return nullptr;
  const int32_t id = FindMemberId(name);
  if (id < 0) return nullptr;
  RValue* slot = object->GetMemberForRead(id);
  return slot != nullptr && GetRValueKind(slot) != VALUE_UNSET ? slot : nullptr;
}

namespace EffectsManager {

CInstance* ScriptInstance() {
  if (s_ScriptInstance == nullptr) {
    s_ScriptInstance = new CInstance(0, ObjectTypeTable.internalIndex, false, 0.0f, 0.0f);
    if (s_ScriptInstance != nullptr) GC_AddRoot(s_ScriptInstance);
  }
  return s_ScriptInstance;
}

void ForgetScriptInstance() {
  if (s_ScriptInstance != nullptr) GC_RemoveRoot(s_ScriptInstance);
  s_ScriptInstance = nullptr;
}

void SetSerialCounter(uint32_t value) { s_Serial = value; }

bool Initialised() { return s_Initialised; }
int32_t FrameCounter() { return s_FrameCounter; }

void ApplyLayerFX(CRoom* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr || !HasEffectPrefix(layer->m_pName) || Layer_GetFX(layer) != nullptr) return;
  const std::string name = std::string("_") + layer->m_pName;
  FXObject* fx = CreateFX(name.c_str());
  if (fx == nullptr) return;
  RValue value;
  SetRValueObject(&value, fx);
  Layer_SetFX(layer, &value);
  room->AddEffectLayer(layer->m_id);
  QVObjectBase::AddInt(fx->host, "kvAffectsSingleLayerOnly", 0);
}

void Init() {
  if (s_Initialised) return;
  ForgetScriptInstance();
  ScriptInstance();
  for (int32_t r = 0; r < Room_Count(); ++r) {
    CRoom* room = Room_Get(r);
    for (CLayer* layer = room != nullptr ? room->layerContainers.layers.head : nullptr; layer != nullptr;
         layer = layer->m_flink) {
      if (!HasEffectPrefix(layer->m_pName)) continue;
      FindOrCreateDefinition((std::string("_") + layer->m_pName).c_str());
      ApplyLayerFX(room, layer);
    }
  }
  s_Initialised = true;
}

void Clear() {
  for (int32_t r = 0; r < Room_Count(); ++r) {
    CRoom* room = Room_Get(r);
    ForEachEffectLayer(room, [](CLayer* layer) {
      RValue none;
      SetRValueUndefined(&none);
      Layer_SetFX(layer, &none);
    });
    if (room != nullptr) room->effectLayerIds.count = 0;
  }
  ForgetScriptInstance();
  FreeTempSurfaces();
  s_Initialised = false;
}

void Step() {
  CRoom* room = g_CurrentRoom;
  if (room == nullptr) return;
  ForEachEffectLayer(room, [](CLayer* layer) {
    layer->m_effectEnabled = layer->m_effectEnabledNext;
    QVObjectBase* effect = Layer_GetFX(layer);
    FXObject* fx =
        effect != nullptr && effect->m_kind == OBJECT_KIND_EFFECT_HOST ? static_cast<FXObject*>(effect) : nullptr;
    if (!layer->m_visible || !layer->m_effectEnabled || fx == nullptr || fx->lastSteppedFrame == s_FrameCounter) return;
    CallHostMethod(fx->host, "step");
    fx->lastSteppedFrame = s_FrameCounter;
  });
  TrimTempSurfaces();
  ++s_FrameCounter;
}

void CallHostEvent(const char* method) {
  ForEachEffectLayer(g_CurrentRoom, [method](CLayer* layer) {
    QVObjectBase* effect = Layer_GetFX(layer);
    if (effect != nullptr && effect->m_kind == OBJECT_KIND_EFFECT_HOST)
      CallHostMethod(static_cast<FXObject*>(effect)->host, method);
  });
}

FXObject* CreateFX(const char* name) {
  if (name == nullptr) return nullptr;
  EffectDefinition* d = FindOrCreateDefinition(name);
  QVObjectBase* host = nullptr;
  if (d->kind == kEffectKindEffect) host = NewEffectHost(d);
  else if (d->kind == kEffectKindFilter) host = FilterHost_Create(d);
  if (host == nullptr) return nullptr;
  auto* fx = new FXObject();
  if (fx == nullptr) return nullptr;
  fx->host = host;
  GC_WriteBarrier(fx, host);
  fx->definition = d;
  fx->serial = NextSerial();
  FilterHost::ResetParameters(fx);
  QVObjectBase::AddInt(host, "kvAffectsSingleLayerOnly", 0);
  return fx;
}

}  // namespace EffectsManager

void FilterHost::SetParameterDefault(FXObject* fx, const char* name, int32_t type, int64_t count,
                                     const EffectValue* values) {
  if (fx == nullptr || fx->host == nullptr || name == nullptr || values == nullptr) return;
  RValue v;
  SetRValueUndefined(&v);
  if (type >= kEffectParamFloat && type <= kEffectParamSampler && count > 0) {
    if (count < 2) {
      ValueOf(type, values[0], &v);
    } else if (ScriptArray* array = AllocScriptArray()) {
      v.pArray = array;
      v.kind = VALUE_ARRAY;
      for (int64_t i = count - 1; i >= 0; --i) {
        RValue item;
        ValueOf(type, values[i], &item);
        SetVariableArrayElement(&v, &item, nullptr, static_cast<int32_t>(i));
      }
    }
  }
  QVObjectBase::AddRValue(fx->host, name, &v, ERV_Default);
  FreeRValue(&v);
}

void FilterHost::ResetParameters(FXObject* fx) {
  if (fx == nullptr || fx->definition == nullptr) return;
  for (int32_t i = 0; i < fx->definition->parameterCount; ++i) {
    const EffectParameter& p = fx->definition->parameters[i];
    SetParameterDefault(fx, p.name, p.type, p.ValueCount(), p.defaults);
  }
}

RValue* FilterHost::GetParameter(FXObject* fx, const char* name) {
  if (fx == nullptr || fx->host == nullptr || FindParameter(fx, name) == nullptr) return nullptr;
  return fx->host->FindOrAllocSlot(ResolveMemberId(name));
}

bool FilterHost::SetParameter(FXObject* fx, const char* name, const RValue* value) {
  if (value == nullptr || fx == nullptr || fx->host == nullptr || FindParameter(fx, name) == nullptr) return false;
  QVObjectBase::AddRValue(fx->host, name, value, ERV_Default);
  return true;
}

bool FilterHost::SetParameters(FXObject* fx, QVObjectBase* values) {
  if (values == nullptr || fx == nullptr || fx->definition == nullptr || fx->definition->parameterCount == 0)
    return false;
  for (int32_t i = 0; i < fx->definition->parameterCount; ++i) {
    const char* name = fx->definition->parameters[i].name;
    if (RValue* v = GetStructMemberIfSet(values, name)) SetParameter(fx, name, v);
  }
  return true;
}

bool FilterHost::GetParametersStruct(FXObject* fx, RValue* result) {
  if (fx == nullptr || fx->host == nullptr || fx->definition == nullptr || fx->definition->parameterCount == 0)
    return false;
  RValue out;
  JS_NewStruct(&out);
  if (GetRValueKind(&out) != VALUE_OBJECT) return false;
  QVObjectBase* object = out.pObj;
  object->m_class = "EffectParameterObject";
  QVObjectBase* prototype = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_NATIVE_PROTOTYPE);
  if (prototype != nullptr) {
    prototype->m_class = "[[EffectParameterObject]]";
    prototype->m_prototype = nullptr;
    object->m_prototype = prototype;
    GC_WriteBarrier(object, prototype);
  }
  for (int32_t i = 0; i < fx->definition->parameterCount; ++i) {
    const char* name = fx->definition->parameters[i].name;
    if (RValue* v = GetParameter(fx, name)) QVObjectBase::AddRValue(object, name, v, ERV_Default);
  }
  FreeRValue(result);
  *result = out;
  return true;
}

void FilterHost::GetParameterNames(FXObject* fx, RValue* result) {
  if (fx == nullptr || fx->definition == nullptr) return;
  RValue names;
  SetRValueUndefined(&names);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return;
  names.pArray = array;
  names.kind = VALUE_ARRAY;
  for (int32_t i = fx->definition->parameterCount - 1; i >= 0; --i) {
    const char* name = fx->definition->parameters[i].name;
    RValue text;
    SetRValueString(&text, name != nullptr ? name : "");
    SetVariableArrayElement(&names, &text, nullptr, i);
    FreeRValue(&text);
  }
  FreeRValue(result);
  *result = names;
}
