/*
 * Gives layers whose names start with "effect_" or "filter_" their effect objects and runs those
 * objects' script methods. Init walks the layers of every room, and each layer given an effect has
 * its id added to its room's effect list. Step and CallHostEvent then go through that list for the
 * current room alone. Clear takes the effects off again and empties the lists, after which Init
 * can run anew.
 */
#include "Files/Room/Room_Effects.h"

#include <cstring>
#include <string>

#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_EffectSurfaces.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"

namespace {

bool s_Initialised = false;

bool HasEffectPrefix(const char* name) {
  return name != nullptr && (strncmp(name, "effect_", 7) == 0 || strncmp(name, "filter_", 7) == 0);
}

// Layers are looked up by id on each walk, so an id whose layer is no longer found is passed over.
template <typename F>
void ForEachEffectLayer(CRoom* room, F&& f) {
  if (room == nullptr) return;
  for (int32_t k = 0; k < room->effectLayerIds.count; ++k)
    if (CLayer* layer = Layer_FindById(room, room->effectLayerIds.items[k])) f(layer);
}

}  // namespace

namespace EffectsManager {

bool Initialised() { return s_Initialised; }

// A layer that already has an effect is left alone, so a repeated call adds no second id. A layer
// named "effect_a" asks for the effect "_effect_a".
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
    // An effect object set on several layers is stepped once per frame, by the first visible,
    // enabled one.
    if (!layer->m_visible || !layer->m_effectEnabled || fx == nullptr || fx->lastSteppedFrame == FrameCounter()) return;
    CallHostMethod(fx->host, "step");
    fx->lastSteppedFrame = FrameCounter();
  });
  TrimTempSurfaces();
  // Comes after the walk, whose comparisons need one unchanged frame number.
  AdvanceFrame();
}

void CallHostEvent(const char* method) {
  ForEachEffectLayer(g_CurrentRoom, [method](CLayer* layer) {
    QVObjectBase* effect = Layer_GetFX(layer);
    if (effect != nullptr && effect->m_kind == OBJECT_KIND_EFFECT_HOST)
      CallHostMethod(static_cast<FXObject*>(effect)->host, method);
  });
}

}  // namespace EffectsManager
