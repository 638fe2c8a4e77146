#include "Files/Run/Run_DrawLayers.h"

#include <cmath>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Debug/Profiler.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_EffectsManager.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_State.h"
#include "Files/Object/Object_Type.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_ElementDraw.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerScripts.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_SequenceDraw.h"
#include "Files/Room/Room_TextDraw.h"
#include "Files/Run/Run_ActiveLists.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Views.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sprite/Sprite_Draw.h"

LayerElementDraw g_LayerElementDraws[10] = {nullptr,
                                            &DrawBackgroundElement,
                                            nullptr,
                                            &DrawTileBatchElement,
                                            &DrawSpriteElement,
                                            &DrawTilemapElement,
                                            &DrawParticleElement,
                                            &DrawTileElement,
                                            &DrawSequenceLayerElement,
                                            &DrawTextLayerElement};

namespace {

constexpr uint32_t kNotDrawn = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED;
constexpr uint32_t kGone = INSTANCE_DESTROYED | INSTANCE_EXCLUDED;
constexpr uint32_t kProfileDrawRoomCategory = PROFILE_ENGINE;
constexpr uint32_t kSectionDrawTheRoom = 13;

// The event context of a hook, restored when it ends.
class HookEventScope {
 public:
  HookEventScope(int32_t subtype, int32_t layerId) : saved_(CurrentEvent) {
    CurrentEvent.type = EVENT_DRAW;
    CurrentEvent.number = subtype;
    CurrentEvent.layer = layerId;
  }
  ~HookEventScope() { CurrentEvent = saved_; }
  HookEventScope(const HookEventScope&) = delete;
  HookEventScope& operator=(const HookEventScope&) = delete;

 private:
  CurrentEventRecord saved_;
};

bool Drawable(const CInstance* instance) {
  return (instance->i_flags & (kNotDrawn | INSTANCE_VISIBLE)) == INSTANCE_VISIBLE;
}

bool Listens(const CInstance* instance, int32_t subtype) {
  const CObjectType* type = Object_FindByIndex(instance->i_objindex);
  return type != nullptr && type->HasEvent(EVENT_DRAW, subtype);
}

void SetViewArea(const float* area) {
  if (area != nullptr && area != &g_ViewBounds.left) g_ViewBounds = {area[0], area[1], area[2], area[3]};
}

bool HasEffect(const CLayer* layer) {
  return layer->m_effectEnabled != 0 && GetRValueKind(&layer->m_effect) != VALUE_UNDEFINED;
}

void RunDrawEvent(CInstance* instance, int32_t subtype) {
  SkeletonEventTargetScope target(instance);
  RunInstanceEvent(instance, instance, EVENT_DRAW, subtype);
}

// The device scissor of an element's clip rectangle.
Graphics::Rect4 ClipScissor(const CLayer* layer, const float* r) {
  float sx = 1.0f, sy = 1.0f;
  const CCamera* camera = CameraStore.current;
  const Graphics::Rect4 port = Graphics::CurrentViewPort();
  if (layer->m_layerType == LAYER_TYPE_UI && camera != nullptr && camera->viewWidth != 0.0f &&
      camera->viewHeight != 0.0f) {
    sx = static_cast<float>(port.w) / camera->viewWidth;
    sy = static_cast<float>(port.h) / camera->viewHeight;
  }
  float ox = 0.0f, oy = 0.0f;
  const CRoom* room = Room_GetCurrent();
  if (room != nullptr && room->viewsEnabled != 0) {
    ox = static_cast<float>(port.x);
    oy = static_cast<float>(port.y);
  }
  float x = r[0] * sx + ox, y = r[1] * sy + oy;
  float w = (r[2] - r[0] + 1.0f) * sx, h = (r[3] - r[1] + 1.0f) * sy;
  if (layer->m_layerType == LAYER_TYPE_UI_OVERLAY) {
    const float* m = g_MatrixBlock.m[kMatrixView];
    const auto halfW = static_cast<float>(Draw_BackBufferWidth() / 2),
               halfH = static_cast<float>(Draw_BackBufferHeight() / 2);
    const float x0 = m[0] * x + m[4] * y + m[12] + halfW, y0 = m[1] * x + m[5] * y + m[13] + halfH;
    const float x1 = m[0] * (x + w) + m[4] * (y + h) + m[12] + halfW;
    const float y1 = m[1] * (x + w) + m[5] * (y + h) + m[13] + halfH;
    x = x0;
    y = y0;
    w = x1 - x0;
    h = y1 - y0;
  }
  return {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

// The clip rectangle in force while a layer's elements draw.
struct ClipState {
  Graphics::Rect4 saved;
  const float* active = nullptr;
  float values[4] = {};

  void Restore() {
    if (active == nullptr) return;
    Graphics::FlushBatch();
    Graphics::SetScissor(saved.x, saved.y, saved.w, saved.h);
    active = nullptr;
  }
  void Take(const CLayer* layer, const float* rect) {
    if (rect == nullptr) {
      Restore();
      return;
    }
    if (active != nullptr && values[0] == rect[0] && values[1] == rect[1] && values[2] == rect[2] &&
        values[3] == rect[3])
      return;
    const Graphics::Rect4 s = ClipScissor(layer, rect);
    Graphics::FlushBatch();
    Graphics::SetScissor(s.x, s.y, s.w, s.h);
    for (int32_t k = 0; k < 4; ++k) values[k] = rect[k];
    active = values;
  }
};

// An element by its kind. A deactivated instance draws nothing; the walk
// goes on past it (one deactivated by an earlier event of the pass).
void DrawElement(const float* viewArea, CLayer* layer, CLayerElement* element) {
  const uint32_t kind = element->m_type;
  if (kind == LAYER_ELEMENT_INSTANCE) {
    DrawInstanceElement(layer, element);
    return;
  }
  // An element moved since its instance last stood still is brought up to
  // date before it is drawn; the head stays where it is.
  if (kind == LAYER_ELEMENT_SEQUENCE &&
      !SequenceInstance_Step(Room_GetCurrent(), static_cast<CLayerSequenceElement*>(element), true))
    return;  // removed by its own first step
  if (kind < 10 && g_LayerElementDraws[kind] != nullptr) g_LayerElementDraws[kind](viewArea, layer, element);
}

// A type mask that takes every layer, whatever its type.
constexpr int32_t kAnyLayerType = 0;

bool LayerTaken(const CLayer* layer, int32_t mask) {
  return layer->m_visible != 0 && layer->m_pendingDestroy == 0 &&
         (mask == kAnyLayerType || (layer->m_layerType & mask) != 0);
}

// One pass's walk: the layers it visits, back to front, and the elements of
// each, taken before any of the pass's script code runs. Events, hooks and
// scripts may relink, move or free layers and elements meanwhile; the walk
// goes on over what it took, each record looked up again by its id (never
// reused) once any record went back to its pool, and skips what has gone or
// now lies on another layer. So every layer is visited once and every
// element reached once a pass, and what the pass adds, moves in or reorders
// shows from the next pass. An ordinary layer holds its active instances
// first and its deactivated ones last: its elements are taken up to the
// first deactivated instance (for an event, up to anything that is not an
// active instance). The buffers stay for the next pass; a pass started
// within one takes the space after it.
struct WalkedLayer {
  int32_t id;
  uint32_t first, end;  // its elements in s_WalkedElements
};
struct WalkedElement {
  CLayerElement* element;
  int32_t id;
};
std::vector<WalkedLayer> s_WalkedLayers;
std::vector<WalkedElement> s_WalkedElements;

class PassWalk {
 public:
  PassWalk(CRoom* room, int32_t typeMask, bool instancesOnly)
      : room_(room), mask_(typeMask), layerBase_(s_WalkedLayers.size()), elementBase_(s_WalkedElements.size()) {
    for (CLayer* layer = room->layerContainers.layers.tail; layer != nullptr; layer = layer->m_blink) {
      if (!LayerTaken(layer, typeMask)) continue;
      const bool roomLayer = layer->m_layerType == LAYER_TYPE_ROOM;
      const auto first = static_cast<uint32_t>(s_WalkedElements.size());
      for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
        if (e->m_type == LAYER_ELEMENT_INSTANCE) {
          const CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
          if (roomLayer && instance != nullptr && (instance->i_flags & INSTANCE_DEACTIVATED) != 0) break;
        } else if (instancesOnly) {
          if (roomLayer) break;
          continue;
        }
        s_WalkedElements.push_back({e, e->m_id});
      }
      s_WalkedLayers.push_back({layer->m_id, first, static_cast<uint32_t>(s_WalkedElements.size())});
    }
    layerEnd_ = s_WalkedLayers.size();
    givenBack_ = LayerPools_RecordsGivenBack();
  }
  ~PassWalk() {
    s_WalkedLayers.resize(layerBase_);
    s_WalkedElements.resize(elementBase_);
  }
  PassWalk(const PassWalk&) = delete;
  PassWalk& operator=(const PassWalk&) = delete;

  size_t LayerCount() const { return layerEnd_ - layerBase_; }
  // The k-th layer taken, while it is still in the room and still taken.
  CLayer* Layer(size_t k) const {
    CLayer* layer = Layer_FindById(room_, s_WalkedLayers[layerBase_ + k].id);
    return layer != nullptr && LayerTaken(layer, mask_) ? layer : nullptr;
  }
  uint32_t First(size_t k) const { return s_WalkedLayers[layerBase_ + k].first; }
  uint32_t End(size_t k) const { return s_WalkedLayers[layerBase_ + k].end; }
  // Element n as it stands now, while it is still on the layer; null else.
  CLayerElement* Element(uint32_t n, const CLayer* layer) const {
    const WalkedElement& w = s_WalkedElements[n];
    CLayerElement* e = w.element;
    if (LayerPools_RecordsGivenBack() != givenBack_)
      e = LayerIdMap_Value<CLayerElement>(LayerElementMap_Find(&room_->layerContainers.elementMap, w.id));
    return e != nullptr && e->m_layer == layer ? e : nullptr;
  }
  // Whether the layer is still the room's record of its id, after script code.
  bool Holds(const CLayer* layer, int32_t id) const {
    return LayerPools_RecordsGivenBack() == givenBack_ || Layer_FindById(room_, id) == layer;
  }

 private:
  CRoom* room_;
  int32_t mask_;
  size_t layerBase_, elementBase_, layerEnd_ = 0;
  uint64_t givenBack_ = 0;
};

// The walk of one layer's elements for one draw event.
void RunLayerEvent(const PassWalk& walk, size_t k, CLayer* layer, int32_t subtype, bool setDepth) {
  if (setDepth) GR_Depth = Layer_DrawDepth(layer);
  const int32_t id = layer->m_id;
  for (uint32_t n = walk.First(k), end = walk.End(k); n < end; ++n) {
    CLayerElement* e = walk.Element(n, layer);
    if (e == nullptr || e->m_type != LAYER_ELEMENT_INSTANCE) continue;
    CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
    if (instance == nullptr || !Drawable(instance) || !Listens(instance, subtype)) continue;
    RunDrawEvent(instance, subtype);
    if (!walk.Holds(layer, id)) return;
  }
}

// Whether a layer script may run in an event walk: once a script index has
// run the shared instance exists; a method never makes it, so the room's
// layers are asked too (a walk over the layers, not their elements).
bool LayerScriptsMayRun(const CRoom* room) {
  if (Layer_ScriptInstance() != nullptr) return true;
  for (const CLayer* layer = room->layerContainers.layers.head; layer != nullptr; layer = layer->m_flink)
    if (Layer_HasBeginScript(layer) || Layer_HasEndScript(layer)) return true;
  return false;
}

// The one instance a draw event's fast path may draw: one listening object
// with exactly one instance. `none` is set when no listed object has a
// usable first instance (then nothing runs at all).
CInstance* FastPathInstance(int32_t subtype, bool* none) {
  *none = false;
  const ObjectEventList& list = ObjectEventLists.lists[EVENT_DRAW][subtype];
  if (list.count < 1 || list.indices == nullptr) {
    *none = true;
    return nullptr;
  }
  bool any = false;
  for (uint32_t k = 0; k < list.count; ++k) {
    const CObjectType* type = Object_FindByIndex(list.indices[k]);
    if (type == nullptr || type->m_instances == nullptr) continue;
    const CInstance* first = type->m_instances->instance;
    if ((first->i_flags & kGone) != 0) continue;
    any = true;
    if (list.count == 1 && type->m_instanceCount == 1) return type->m_instances->instance;
  }
  *none = !any;
  return nullptr;
}

}  // namespace

void Layer_BeginGUISpace(CLayer* layer) {
  if (layer->m_layerType != LAYER_TYPE_UI) return;
  const Graphics::Rect4 port = Graphics::CurrentViewPort();
  layer->m_savedViewport[0] = port.x;
  layer->m_savedViewport[1] = port.y;
  layer->m_savedViewport[2] = port.w;
  layer->m_savedViewport[3] = port.h;
  CCamera* camera = CameraStore.current;
  if (camera != nullptr) {
    const int32_t id = camera->id;
    camera->RunScript(&camera->beginScript);
    // The script may have destroyed it.
    camera = Camera_Find(id);
  }
  if (camera != nullptr) {
    camera->Apply();
    layer->m_savedView[0] = camera->viewX;
    layer->m_savedView[1] = camera->viewY;
    layer->m_savedView[2] = camera->viewWidth;
    layer->m_savedView[3] = camera->viewHeight;
  }
  const CRoom* room = Room_GetCurrent();
  const int32_t k = FrameStats.view_current;
  if (room == nullptr || room->viewsEnabled == 0 || k < 0 || k >= kRoomViewCount || room->views[k] == nullptr) return;
  const RoomView& view = *room->views[k];
  const ViewPort p = Views_ScaledPort(view);
  GR_Port_Set(p.x, p.y, p.width, p.height);
  if (camera != nullptr) camera->SetView2D(0.0f, 0.0f, layer->m_savedView[2], layer->m_savedView[3], 0.0f);
}

void Layer_EndGUISpace(CLayer* layer) {
  if (layer->m_layerType != LAYER_TYPE_UI) return;
  const CRoom* room = Room_GetCurrent();
  if (room != nullptr && room->viewsEnabled != 0)
    GR_Port_Set(layer->m_savedViewport[0], layer->m_savedViewport[1], layer->m_savedViewport[2],
                layer->m_savedViewport[3]);
  CCamera* camera = CameraStore.current;
  if (camera == nullptr) return;
  const int32_t id = camera->id;
  camera->RunScript(&camera->endScript);
  camera = Camera_Find(id);
  if (camera == nullptr) return;
  camera->SetView2D(std::trunc(layer->m_savedView[0]), std::trunc(layer->m_savedView[1]),
                    std::trunc(layer->m_savedView[2]), std::trunc(layer->m_savedView[3]), 0.0f);
}

void Layer_ApplyShader(int32_t shader) {
  if (shader != -1) Shader_Select(shader);
}

void Layer_ResetShader(int32_t shader) {
  if (shader != -1) Shader_Reset();
}

void Layer_CallEffectHook(CLayer* layer, const char* member, int32_t subtype) {
  FXObject* fx = FXObject_FromValue(&layer->m_effect);
  if (fx == nullptr || fx->host == nullptr) return;
  HookEventScope scope(subtype, layer->m_id);
  RValue* method = GetStructMemberIfSet(fx->host, member);
  if (method == nullptr || GetRValueKind(method) != VALUE_OBJECT) return;
  RValue argument, result;
  SetRValueInt32(&argument, layer->m_id);
  SetRValueUndefined(&result);
  CallBoundMethod(fx->host, fx->host, &result, method, 1, &argument);
  FreeRValue(&result);
}

void Layer_RunScript(int32_t layerId, const RValue* script, int32_t subtype) {
  if (script == nullptr) return;
  const uint32_t kind = GetRValueKind(script);
  if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return;
  HookEventScope scope(subtype, layerId);
  RValue result;
  SetRValueUndefined(&result);
  if (kind == VALUE_OBJECT) {
    CInstance* self = CameraStore.scriptInstance;
    CallBoundMethod(self, self, &result, script, 0, nullptr);
    FreeRValue(&result);
    return;
  }
  RValue copy = *script;
  const int32_t id = QVGI32(&copy, 0);
  if (id == -1) return;
  CInstance* self = Layer_MakeScriptInstance();
  if (self == nullptr) return;
  self->i_flags |= INSTANCE_ON_LAYER;
  self->i_layer = layerId;
  Script_Perform(id < 100000 ? id + 100000 : id, self, self, 0, &result, nullptr);
  self->i_flags &= ~INSTANCE_ON_LAYER;
  self->i_layer = -1;
  FreeRValue(&result);
}

namespace {

// A layer's shader for the span of its part of a pass. The id is kept apart
// from the record, so a layer freed by script code in the pass (a depth
// layer merged away) leaves the next layers drawing without it.
class ShaderSpan {
 public:
  explicit ShaderSpan(int32_t shader) : shader_(shader) { Layer_ApplyShader(shader_); }
  ~ShaderSpan() { End(); }
  ShaderSpan(const ShaderSpan&) = delete;
  ShaderSpan& operator=(const ShaderSpan&) = delete;
  void End() const {
    if (!ended_) Layer_ResetShader(shader_);
    ended_ = true;
  }

 private:
  int32_t shader_;
  mutable bool ended_ = false;
};

}  // namespace

void DrawLayers(const float* viewArea, int32_t typeMask) {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  const LayerWalkScope scope;  // layers destroyed meanwhile are only marked
  const PassWalk walk(room, typeMask, false);
  ClipState clip;
  clip.saved = Graphics::CurrentScissor();
  for (size_t k = 0; k < walk.LayerCount(); ++k) {
    CLayer* layer = walk.Layer(k);
    if (layer == nullptr) continue;
    const int32_t id = layer->m_id;
    GR_Depth = Layer_DrawDepth(layer);
    Layer_BeginGUISpace(layer);
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_begin", 0);
    const ShaderSpan shader(layer->m_shaderID);
    Layer_RunScript(id, &layer->m_beginScript, 0);
    bool held = walk.Holds(layer, id);
    for (uint32_t n = walk.First(k), end = walk.End(k); held && n < end; ++n) {
      CLayerElement* e = walk.Element(n, layer);
      if (e == nullptr) continue;
      clip.Take(layer, e->m_pClipRect);
      DrawElement(viewArea, layer, e);
      held = walk.Holds(layer, id);
    }
    clip.Restore();
    if (!held) continue;
    Layer_RunScript(id, &layer->m_endScript, 0);
    if (!walk.Holds(layer, id)) continue;
    shader.End();
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_end", 0);
    if (walk.Holds(layer, id)) Layer_EndGUISpace(layer);
  }
  Graphics::FlushBatch();
}

void DrawLayerInstanceEvent(const float* viewArea, int32_t subtype, int32_t typeMask) {
  SetViewArea(viewArea);
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  const LayerWalkScope scope;  // layers destroyed meanwhile are only marked
  const bool scripts = LayerScriptsMayRun(room);
  bool none = false;
  if (CInstance* only = scripts ? nullptr : FastPathInstance(subtype, &none)) {
    CLayer* layer = Layer_FindById(room, only->i_layer);
    if (layer == nullptr || !LayerTaken(layer, typeMask)) return;
    const int32_t id = layer->m_id;
    Layer_BeginGUISpace(layer);
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_begin", subtype);
    const ShaderSpan shader(layer->m_shaderID);
    if (Drawable(only) && Listens(only, subtype)) {
      GR_Depth = Layer_DrawDepth(layer);
      RunDrawEvent(only, subtype);
    }
    shader.End();
    // The event may have freed the layer (a depth layer merged away).
    layer = Layer_FindById(room, id);
    if (layer == nullptr) return;
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_end", subtype);
    Layer_EndGUISpace(layer);
    return;
  }
  if (none) return;
  const PassWalk walk(room, typeMask, true);
  for (size_t k = 0; k < walk.LayerCount(); ++k) {
    CLayer* layer = walk.Layer(k);
    if (layer == nullptr) continue;
    const int32_t id = layer->m_id;
    Layer_BeginGUISpace(layer);
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_begin", subtype);
    const ShaderSpan shader(layer->m_shaderID);
    if (scripts) Layer_RunScript(id, &layer->m_beginScript, subtype);
    if (!walk.Holds(layer, id)) continue;
    RunLayerEvent(walk, k, layer, subtype, true);
    if (!walk.Holds(layer, id)) continue;
    if (scripts) Layer_RunScript(id, &layer->m_endScript, subtype);
    if (!walk.Holds(layer, id)) continue;
    shader.End();
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_end", subtype);
    if (walk.Holds(layer, id)) Layer_EndGUISpace(layer);
  }
}

bool DrawPreDrawEvent(const float* viewArea, bool clearFirst) {
  SetViewArea(viewArea);
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return false;
  const LayerWalkScope scope;  // layers destroyed meanwhile are only marked
  bool cleared = false;
  auto run = [&](CInstance* instance) {
    if (!Drawable(instance) || !Listens(instance, kDrawEventPre)) return;
    if (clearFirst && !cleared) {
      Draw_ClearBackBuffer();
      cleared = true;
    }
    RunDrawEvent(instance, kDrawEventPre);
  };
  bool none = false;
  if (CInstance* only = LayerScriptsMayRun(room) ? nullptr : FastPathInstance(kDrawEventPre, &none)) {
    CLayer* layer = Layer_FindById(room, only->i_layer);
    if (layer == nullptr || layer->m_visible == 0) return false;
    const int32_t id = layer->m_id;
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_begin", kDrawEventPre);
    const ShaderSpan shader(layer->m_shaderID);
    Layer_RunScript(id, &layer->m_beginScript, kDrawEventPre);
    run(only);
    // Script code may have freed the layer (a depth layer merged away).
    layer = Layer_FindById(room, id);
    if (layer != nullptr) Layer_RunScript(id, &layer->m_endScript, kDrawEventPre);
    shader.End();
    layer = Layer_FindById(room, id);
    if (layer != nullptr && HasEffect(layer)) Layer_CallEffectHook(layer, "layer_end", kDrawEventPre);
    return cleared;
  }
  if (none) return false;
  const PassWalk walk(room, kAnyLayerType, true);
  for (size_t k = 0; k < walk.LayerCount(); ++k) {
    CLayer* layer = walk.Layer(k);
    if (layer == nullptr) continue;
    const int32_t id = layer->m_id;
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_begin", kDrawEventPre);
    const ShaderSpan shader(layer->m_shaderID);
    Layer_RunScript(id, &layer->m_beginScript, kDrawEventPre);
    if (!walk.Holds(layer, id)) continue;
    for (uint32_t n = walk.First(k), end = walk.End(k); n < end; ++n) {
      CLayerElement* e = walk.Element(n, layer);
      if (e == nullptr || e->m_type != LAYER_ELEMENT_INSTANCE) continue;
      if (CInstance* instance = static_cast<CLayerInstanceElement*>(e)->m_pInstance) run(instance);
      if (!walk.Holds(layer, id)) break;
    }
    if (!walk.Holds(layer, id)) continue;
    Layer_RunScript(id, &layer->m_endScript, kDrawEventPre);
    if (!walk.Holds(layer, id)) continue;
    shader.End();
    if (HasEffect(layer)) Layer_CallEffectHook(layer, "layer_end", kDrawEventPre);
  }
  return cleared;
}

void DrawTheRoom(const float* viewArea, float viewWidth, float viewHeight) {
  ProfilerScope section(kProfileDrawRoomCategory, kSectionDrawTheRoom);
  const float uiRect[4] = {0.0f, 0.0f, viewWidth, viewHeight};
  UILayers_Layout(uiRect, LAYER_TYPE_UI);
  SetViewArea(viewArea);
  const CRoom* room = Room_GetCurrent();
  if (room != nullptr && room->clearDisplayBuffer != 0) Graphics::Clear(0, 0, 6, 1.0f);
  DrawLayerInstanceEvent(&g_ViewBounds.left, kDrawEventBegin, LAYER_TYPE_ROOM | LAYER_TYPE_UI);
  UpdateActiveLists();
  DrawLayers(&g_ViewBounds.left, LAYER_TYPE_ROOM | LAYER_TYPE_UI);
  UpdateActiveLists();
  DrawLayerInstanceEvent(&g_ViewBounds.left, kDrawEventEnd, LAYER_TYPE_ROOM | LAYER_TYPE_UI);
  UpdateActiveLists();
}
