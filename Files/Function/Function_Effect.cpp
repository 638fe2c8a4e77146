#include "Files/Function/Function_Effect.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Room/Room_Layer.h"
#include "Files/Room/Room_Main.h"

namespace {
void SetObject(RValue* result, QVObjectBase* object) {
  FreeRValue(result);
  result->pObj = object;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}
FXObject* FxArg(RValue* args, int32_t argc, int i) { return argc > i ? FXObject_FromValue(&args[i]) : nullptr; }

// A layer of the current room by name or by id.
CLayer* LayerArg(RValue* args, int32_t argc, int i) {
  if (argc <= i) return nullptr;
  CRoom* room = Room_GetCurrent();
  if (GetRValueKind(&args[i]) == VALUE_STRING) return Layer_FindByName(room, QVGS(args, i));
  return Layer_FindById(room, QVGI32(args, i));
}
}  // namespace

void F_FxCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FreeRValue(result);
  SetRValueUndefined(result);
  if (argc < 1) return;
  if (FXObject* fx = EffectsManager::CreateFX(QVGS(args, 0))) SetObject(result, fx);
}

void F_FxGetName(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FXObject* fx = FxArg(args, argc, 0);
  if (fx == nullptr || fx->definition == nullptr || fx->definition->name == nullptr) return;
  FreeRValue(result);
  SetRValueString(result, fx->definition->name);
}

void F_FxGetParameterNames(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FilterHost::GetParameterNames(FxArg(args, argc, 0), result);
}

void F_FxGetParameter(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FXObject* fx = FxArg(args, argc, 0);
  if (fx == nullptr || argc < 2) return;
  const RValue* slot = FilterHost::GetParameter(fx, QVGS(args, 1));
  if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET) return;
  AssignRValue(result, slot);
}

void F_FxGetParameters(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FilterHost::GetParametersStruct(FxArg(args, argc, 0), result);
}

void F_FxGetSingleLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FXObject* fx = FxArg(args, argc, 0);
  const RValue* v = fx != nullptr ? GetStructMemberIfSet(fx->host, "kvAffectsSingleLayerOnly") : nullptr;
  FreeRValue(result);
  SetRValueBool(result, v != nullptr && QVGB(const_cast<RValue*>(v), 0));
}

// fx_set_parameter (fx, name, value) or (fx, name, v1, v2, ...): several
// values are set as one array.
void F_FxSetParameter(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FXObject* fx = FxArg(args, argc, 0);
  if (fx == nullptr || argc < 3) return;
  const char* name = QVGS(args, 1);
  if (argc == 3) {
    FilterHost::SetParameter(fx, name, &args[2]);
    return;
  }
  RValue values;
  SetRValueUndefined(&values);
  if (ScriptArray* array = AllocScriptArray()) {
    values.pArray = array;
    values.kind = VALUE_ARRAY;
    for (int32_t i = argc - 1; i >= 2; --i) SetVariableArrayElement(&values, &args[i], nullptr, i - 2);
    FilterHost::SetParameter(fx, name, &values);
  }
  FreeRValue(&values);
}

void F_FxSetParameters(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FXObject* fx = FxArg(args, argc, 0);
  if (fx == nullptr || argc < 2 || GetRValueKind(&args[1]) != VALUE_OBJECT) return;
  FilterHost::SetParameters(fx, args[1].pObj);
}

void F_FxSetSingleLayer(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FXObject* fx = FxArg(args, argc, 0);
  if (fx == nullptr || fx->host == nullptr || argc < 2) return;
  QVObjectBase::AddInt(fx->host, "kvAffectsSingleLayerOnly", QVGB(args, 1) ? 1 : 0);
}

void F_LayerSetFx(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayer* layer = LayerArg(args, argc, 0);
  FXObject* fx = FxArg(args, argc, 1);
  if (layer == nullptr || fx == nullptr) return;
  Layer_SetFX(Room_GetCurrent(), layer, fx);
  Room_GetCurrent()->AddEffectLayer(layer->m_id);
}

void F_LayerGetFx(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayer* layer = LayerArg(args, argc, 0);
  FreeRValue(result);
  SetRValueReal(result, -1);
  if (layer != nullptr && layer->m_effect != nullptr) SetObject(result, layer->m_effect);
}

void F_LayerClearFx(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (CLayer* layer = LayerArg(args, argc, 0)) Layer_SetFX(Room_GetCurrent(), layer, nullptr);
}

void F_LayerEnableFx(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayer* layer = LayerArg(args, argc, 0);
  if (layer != nullptr && argc > 1) layer->m_effectEnabledRequested = QVGB(args, 1);
}

void F_LayerFxIsEnabled(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayer* layer = LayerArg(args, argc, 0);
  FreeRValue(result);
  SetRValueBool(result, layer != nullptr && layer->m_effectEnabledRequested);
}
