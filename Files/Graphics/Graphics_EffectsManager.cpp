/*
 * Turns named effect definitions into live objects and moves parameter values between definitions,
 * scripts and hosts. CreateFX gets a host, either by running a constructor script or from
 * FilterHost_Create, wraps it in an FXObject and writes the default values. From then on the
 * host's members, named after the parameters, are the store that the parameter operations read and
 * write. The services must be set first: without them sprite names read as -1 and constructor
 * scripts get a null self. The script instance and the serial counter are shared by all effects.
 */
#include "Files/Graphics/Graphics_EffectsManager.h"

#include <cstring>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/KRL_Builtins.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"

namespace {

CInstance* s_ScriptInstance = nullptr;
uint32_t s_Serial = 0;
EffectServices s_Services;

// Stays within the non-negative 32-bit signed range: after 2147483646 comes 2147483647, and the
// call after that gives 0. The counter moves before it is read, so the first object gets 1.
uint32_t NextSerial() {
  s_Serial = s_Serial >= 2147483647u ? 0 : s_Serial + 1;
  return s_Serial;
}

int32_t SpriteIndex(const char* name) {
  return name != nullptr && s_Services.spriteIndex != nullptr ? s_Services.spriteIndex(name) : -1;
}

// One stored value as a script value.
void ValueOf(int32_t type, const EffectValue& v, RValue* out) {
  switch (type) {
    case kEffectParamFloat: SetRValueReal(out, v.f); break;
    case kEffectParamInt: SetRValueInt32(out, v.i); break;
    case kEffectParamBool: SetRValueInt32(out, v.b != 0 ? 1 : 0); break;
    // Every type other than float, int and bool is treated as a sprite name, and a name that finds
    // no sprite gives -1.
    default: SetRValueInt32(out, SpriteIndex(v.s)); break;
  }
}

// Decides which names count as parameters, for reading and writing alike. The match is exact and
// case-sensitive, and with duplicate names the first one wins.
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
  EffectsManager::CallHostMethod(reinterpret_cast<QVObjectBase*>(self), "cleanup");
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
  // The script's index is the only constructor argument, and the shared script instance serves as
  // self.
  KRL_Construct(&result, EffectsManager::ScriptInstance(), nullptr, 1, &argument);
  if (GetRValueKind(&result) != VALUE_OBJECT || result.pObj == nullptr) {
    FreeRValue(&result);
    return nullptr;
  }
  // The result is not freed on this path, because its object is what the caller receives.
  QVObjectBase* host = result.pObj;
  AddNativeMethod(host, "@@Dispose@@", &DisposeEffectHost);
  return host;
}

}  // namespace

FXObject::FXObject() : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_EFFECT_HOST) {}

// The host sits in a plain C++ field that the base marking doesn't know about. Without this step
// the collector could take the host while the FXObject is still in use.
bool FXObject::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  const bool marked = QVObjectBase::Mark(bitmap, bitmapSize);
  if (marked && host != nullptr) GC_AddToMarkList(host, false);
  return marked;
}

void FXObject::ReleaseWeakRefs() {
  // With the host null, the operations that read or write parameter values return early instead of
  // following a stale pointer.
  host = nullptr;
  QVObjectBase::ReleaseWeakRefs();
}

FXObject* FXObject_FromValue(const RValue* value) {
  if (value == nullptr || GetRValueKind(value) != VALUE_OBJECT || value->pObj == nullptr) return nullptr;
  // The kind set in the FXObject constructor is what makes this downcast valid, so no other class
  // may use it. A FilterHost carries a different kind and gives null.
  return value->pObj->m_kind == OBJECT_KIND_EFFECT_HOST ? static_cast<FXObject*>(value->pObj) : nullptr;
}

void Effects_SetServices(const EffectServices& services) { s_Services = services; }

RValue* GetStructMemberIfSet(QVObjectBase* object, const char* name) {
  if (object == nullptr || name == nullptr) return nullptr;
  const int32_t id = FindMemberId(name);
  if (id < 0) return nullptr;
  // This is the pointer the object returned, not a copy made for the caller, so callers must not
  // free it.
  RValue* slot = object->GetMemberForRead(id);
  return slot != nullptr && GetRValueKind(slot) != VALUE_UNSET ? slot : nullptr;
}

namespace EffectsManager {

// Made on first use. When creation fails the pointer stays null, and the next call tries again.
CInstance* ScriptInstance() {
  if (s_ScriptInstance == nullptr && s_Services.newScriptInstance != nullptr)
    s_ScriptInstance = s_Services.newScriptInstance();
  return s_ScriptInstance;
}

// Unrooting has to come before the pointer is cleared, since it needs the instance. A later
// ScriptInstance call makes a new one.
void ForgetScriptInstance() {
  if (s_ScriptInstance != nullptr && s_Services.unrootScriptInstance != nullptr)
    s_Services.unrootScriptInstance(s_ScriptInstance);
  s_ScriptInstance = nullptr;
}

void SetSerialCounter(uint32_t value) { s_Serial = value; }

void CallHostMethod(QVObjectBase* host, const char* name) {
  RValue* method = GetStructMemberIfSet(host, name);
  // A host without the method is passed over, which makes methods such as "cleanup" optional for
  // effect scripts.
  if (method == nullptr) return;
  RValue result;
  SetRValueUndefined(&result);
  CallBoundMethod(host, host, &result, method, 0, nullptr);
  // Whatever the method returned is of no interest here, but it may hold a string or an array that
  // has to be released.
  FreeRValue(&result);
}

FXObject* CreateFX(const char* name) {
  if (name == nullptr) return nullptr;
  EffectDefinition* d = FindOrCreateDefinition(name);
  QVObjectBase* host = nullptr;
  if (d->kind == kEffectKindEffect) host = NewEffectHost(d);
  else if (d->kind == kEffectKindFilter) host = FilterHost_Create(d);
  // A definition of neither kind ends here too, as host is still null.
  if (host == nullptr) return nullptr;
  auto* fx = new FXObject();
  if (fx == nullptr) return nullptr;
  fx->host = host;
  // The host was stored by plain assignment, so the collector has to be told of the new link.
  GC_WriteBarrier(fx, host);
  fx->definition = d;
  // Taken after the last failure return, so a failed creation uses up no number.
  fx->serial = NextSerial();
  // Needs host and definition set, or it would do nothing. As it runs after the constructor
  // script, defaults replace values the script gave to members of the same name.
  FilterHost::ResetParameters(fx);
  // SingleLayer in the filter pass reads this member. Zero means the filter works on everything
  // drawn to the target so far, not on one layer alone.
  QVObjectBase::AddInt(host, "kvAffectsSingleLayerOnly", 0);
  return fx;
}

}  // namespace EffectsManager

void FilterHost::SetParameterDefault(FXObject* fx, const char* name, int32_t type, int64_t count,
                                     const EffectValue* values) {
  if (fx == nullptr || fx->host == nullptr || name == nullptr || values == nullptr) return;
  RValue v;
  SetRValueUndefined(&v);
  // One value is stored as a scalar and two or more as an array, so a float parameter with the
  // values 1, 0, 0, 1 becomes a four-element array. An unknown type or a count of zero still adds
  // the member, but as undefined.
  if (type >= kEffectParamFloat && type <= kEffectParamSampler && count > 0) {
    if (count < 2) {
      ValueOf(type, values[0], &v);
    } else if (ScriptArray* array = AllocScriptArray()) {
      v.pArray = array;
      v.kind = VALUE_ARRAY;
      // Going from the last index down brings the array to its full length with the first write:
      // for three values the order is 2, 1, 0.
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
  // This call can create a slot, so the FindParameter test above must come first to keep
  // undeclared names from adding members to the host.
  return fx->host->FindOrAllocSlot(ResolveMemberId(name));
}

// The value's type is not compared with the declared one. WriteUniforms sorts scalars from arrays
// when it draws.
bool FilterHost::SetParameter(FXObject* fx, const char* name, const RValue* value) {
  if (value == nullptr || fx == nullptr || fx->host == nullptr || FindParameter(fx, name) == nullptr) return false;
  QVObjectBase::AddRValue(fx->host, name, value, ERV_Default);
  return true;
}

bool FilterHost::SetParameters(FXObject* fx, QVObjectBase* values) {
  if (values == nullptr || fx == nullptr || fx->definition == nullptr || fx->definition->parameterCount == 0)
    return false;
  // The definition drives the loop, so extra members of the struct are ignored and parameters it
  // doesn't set keep their values. The result is true even when nothing matched.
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
    SetPrototype(prototype, nullptr);
    SetPrototype(object, prototype);
    GC_WriteBarrier(object, prototype);
  }
  for (int32_t i = 0; i < fx->definition->parameterCount; ++i) {
    const char* name = fx->definition->parameters[i].name;
    if (RValue* v = GetParameter(fx, name)) QVObjectBase::AddRValue(object, name, v, ERV_Default);
  }
  // The old result is released only once the new struct is complete, so a false return leaves it
  // untouched. The reference in out passes to result and must not be freed here.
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
    // An unnamed parameter gives an empty string, which keeps the array positions equal to the
    // definition's indexes.
    const char* name = fx->definition->parameters[i].name;
    RValue text;
    SetRValueString(&text, name != nullptr ? name : "");
    SetVariableArrayElement(&names, &text, nullptr, i);
    FreeRValue(&text);
  }
  FreeRValue(result);
  *result = names;
}
