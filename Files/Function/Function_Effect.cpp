#include "Files/Function/Function_Effect.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace {

void SetObject(RValue* result, QVObjectBase* object) {
  FreeRValue(result);
  result->pObj = object;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

void SetReal(RValue* result, double value) {
  FreeRValue(result);
  SetRValueReal(result, value);
}

// Every builtin here starts from its fallback result, so a refused call
// still answers what a script can test against.
bool CountIs(const char* name, int32_t argc, int32_t wanted) {
  if (argc == wanted) return true;
  QVError("%s() - wrong number of arguments", name);
  return false;
}

// The effect argument; `which` names it in the refusal ("parameter",
// "first parameter", "second parameter").
FXObject* FxArg(const char* name, RValue* args, int i, const char* which) {
  FXObject* fx = FXObject_FromValue(&args[i]);
  if (fx == nullptr) QVError("%s() - %s should be an FX object", name, which);
  return fx;
}

CLayer* LayerArg(RValue* args, int i) { return Layer_FindByArg(Layer_GetTargetRoom(), args, i); }

bool HasParameters(const FXObject* fx) {
  return fx->host != nullptr && fx->definition != nullptr && fx->definition->parameterCount > 0;
}

}  // namespace

void F_FxCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("fx_create", argc, 1)) return;
  if (FXObject* fx = EffectsManager::CreateFX(QVGS(args, 0))) SetObject(result, fx);
}

void F_FxGetName(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("fx_get_name", argc, 1)) return;
  FXObject* fx = FxArg("fx_get_name", args, 0, "parameter");
  if (fx == nullptr || fx->definition == nullptr || fx->definition->name == nullptr) return;
  FreeRValue(result);
  SetRValueString(result, fx->definition->name);
}

void F_FxGetParameterNames(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("fx_get_parameter_names", argc, 1)) return;
  FXObject* fx = FxArg("fx_get_parameter_names", args, 0, "parameter");
  if (fx != nullptr && HasParameters(fx)) FilterHost::GetParameterNames(fx, result);
}

void F_FxGetParameter(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("fx_get_parameter", argc, 2)) return;
  FXObject* fx = FxArg("fx_get_parameter", args, 0, "first parameter");
  if (fx == nullptr) return;
  const RValue* slot = FilterHost::GetParameter(fx, QVGS(args, 1));
  if (slot == nullptr || GetRValueKind(slot) == VALUE_UNSET) return;
  AssignRValue(result, slot);
}

void F_FxGetParameters(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("fx_get_parameters", argc, 1)) return;
  if (FXObject* fx = FxArg("fx_get_parameters", args, 0, "parameter")) FilterHost::GetParametersStruct(fx, result);
}

void F_FxGetSingleLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 0);
  if (!CountIs("fx_get_single_layer", argc, 1)) return;
  FXObject* fx = FxArg("fx_get_single_layer", args, 0, "parameter");
  const RValue* v = fx != nullptr ? GetStructMemberIfSet(fx->host, "kvAffectsSingleLayerOnly") : nullptr;
  if (v != nullptr && QVGB(const_cast<RValue*>(v), 0)) SetReal(result, 1);
}

// fx_set_parameter (fx, name, value) or (fx, name, v1, v2, ...): several
// values are set as one array.
void F_FxSetParameter(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (argc < 3) {
    QVError("fx_set_parameter() - wrong number of arguments");
    return;
  }
  FXObject* fx = FxArg("fx_set_parameter", args, 0, "first parameter");
  if (fx == nullptr) return;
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

void F_FxSetParameters(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("fx_set_parameters", argc, 2)) return;
  FXObject* fx = FxArg("fx_set_parameters", args, 0, "first parameter");
  if (fx == nullptr) return;
  if (GetRValueKind(&args[1]) != VALUE_OBJECT || args[1].pObj == nullptr) {
    QVError("fx_set_parameters() - second parameter should be a parameter struct");
    return;
  }
  FilterHost::SetParameters(fx, args[1].pObj);
}

void F_FxSetSingleLayer(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("fx_set_single_layer", argc, 2)) return;
  FXObject* fx = FxArg("fx_set_single_layer", args, 0, "first parameter");
  if (fx == nullptr || fx->host == nullptr) return;
  QVObjectBase::AddInt(fx->host, "kvAffectsSingleLayerOnly", QVGB(args, 1) ? 1 : 0);
}

void F_LayerSetFx(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("layer_set_fx", argc, 2)) return;
  FXObject* fx = FxArg("layer_set_fx", args, 1, "second parameter");
  if (fx == nullptr) return;
  CLayer* layer = LayerArg(args, 0);
  if (layer == nullptr) return;
  CRoom* room = Layer_GetTargetRoom();
  RValue value;
  SetRValueObject(&value, fx);
  Layer_SetFX(layer, &value);
  room->AddEffectLayer(layer->m_id);
}

void F_LayerGetFx(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("layer_get_fx", argc, 1)) return;
  CLayer* layer = LayerArg(args, 0);
  QVObjectBase* fx = Layer_GetFX(layer);
  if (fx != nullptr && fx->m_kind == OBJECT_KIND_EFFECT_HOST) SetObject(result, fx);
}

void F_LayerClearFx(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("layer_clear_fx", argc, 1)) return;
  CLayer* layer = LayerArg(args, 0);
  if (layer == nullptr) return;
  CRoom* room = Layer_GetTargetRoom();
  RValue none;
  SetRValueUndefined(&none);
  Layer_SetFX(layer, &none);
  room->RemoveEffectLayer(layer->m_id);
}

void F_LayerEnableFx(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, -1);
  if (!CountIs("layer_enable_fx", argc, 2)) return;
  if (CLayer* layer = LayerArg(args, 0)) layer->m_effectEnabledNext = QVGB(args, 1) ? 1 : 0;
}

// With no such layer the answer is 1: effects are on unless switched off.
void F_LayerFxIsEnabled(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetReal(result, 1);
  if (!CountIs("layer_fx_is_enabled", argc, 1)) return;
  if (CLayer* layer = LayerArg(args, 0)) SetReal(result, layer->m_effectEnabledNext ? 1 : 0);
}
