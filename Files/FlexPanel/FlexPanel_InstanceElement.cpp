// Instance elements in the room: the element makes its instance on the UI
// layer's room layer and keeps it where the layout puts its node.
#include "Files/Code/RValue.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The bounds of the instance's sprite at the scales given; false without one.
bool NaturalSize(const CInstance* instance, float sx, float sy, float angle, float* w, float* h) {
  // On failure the outputs stay untouched, so callers set them to 0 first. Sizes go in as the
  // distance from first to last pixel and come out as a count: 64 pixels at scale 2 go in as 127,
  // and unrotated the + 1 gives 128 again.
  if (instance == nullptr || !Sprite_Exists(instance->i_spriteindex)) return false;
  const CSprite* s = Sprite_Get(instance->i_spriteindex);
  const RotatedBounds b = RotatedRectBounds(static_cast<float>(s->m_width) * sx - 1.0f,
                                            static_cast<float>(s->m_height) * sy - 1.0f,
                                            static_cast<float>(s->m_xorigin) * sx,
                                            static_cast<float>(s->m_yorigin) * sy, -angle);
  *w = b.right - b.left + 1.0f;
  *h = b.bottom - b.top + 1.0f;
  return true;
}

}  // namespace

CFlexInstanceElement::~CFlexInstanceElement() {
  // An element that was never attached has nothing in the room to delete.
  if (m_elementId != -1)
    if (CRoom* room = Room_GetCurrent()) Layer_DeleteElement(room, m_elementId, false, true);
  SetVariables(nullptr);
}

void CFlexInstanceElement::SetVariables(QVObjectBase* variables) {
  // The old struct's root goes before the new one is added, so the element holds at most one root
  // and null just releases it.
  if (m_variables != nullptr) GC_RemoveRoot(m_variables);
  m_variables = variables;
  if (variables != nullptr) GC_AddRoot(variables);
}

void CFlexInstanceElement::Attach(CLayer* layer, bool runEvents) {
  // A second call while attached would make a second instance.
  if (m_elementId != -1) return;
  CRoom* room = Room_GetCurrent();
  const ElementInstanceSetup setup{m_instanceId,    m_objectIndex, m_offsetX,    m_offsetY,
                                   m_creationCode,  m_preCreateCode, m_scaleX,   m_scaleY,
                                   m_imageSpeed,    m_imageIndex,  m_colour,     m_angle,
                                   m_order};
  // Entering the room makes the physics body, with the element's angle and
  // scales and before a stretch takes the angle away.
  CInstance* instance = Room_CreateElementInstance(layer, setup);
  if (instance == nullptr || room == nullptr) return;
  // Stretched instances are not rotated.
  if (m_placement.stretchWidth || m_placement.stretchHeight) instance->SetImageAngle(0.0);
  // Creating the instance also registers its layer element, which is found through the instance
  // id. The link back lets the room side reach this element.
  auto* element = LayerIdMap_Value<CLayerElement>(
      LayerInstanceMap_Find(&room->layerContainers.instanceMap, instance->i_id));
  if (element != nullptr) {
    m_elementId = element->m_id;
    element->m_flexNode = this;
  }
  m_madeInstanceId = instance->i_id;
  // Applied ahead of both events, so their code can already read the variables.
  if (m_variables != nullptr) Instance_ApplyCreateStruct(instance, m_variables);
  // The events may delete this element (its node deleted) or the layer, so
  // neither is read after them but the layer found again by its id.
  const int32_t layerId = layer->m_id;
  if (runEvents) {
    RunInstanceEvent(instance, instance, EVENT_PRE_CREATE, 0);
    instance->i_flags |= INSTANCE_ALIVE;
    RunInstanceEvent(instance, instance, EVENT_CREATE, 0);
  }
  const CLayer* stands = Layer_FindById(room, layerId);
  // A hidden layer's instance is deactivated last, once its events have run, and not if they
  // destroyed it or removed the layer.
  if (stands != nullptr && stands->m_visible == 0 && (instance->i_flags & INSTANCE_DESTROYED) == 0) {
    instance->SetDeactivated(true);
    ActivationSet_Add(instance);
  }
}

// Uses the element's own scales and angle, not the instance's current ones. Without an instance or
// sprite the natural size passed on is 0 by 0.
void CFlexInstanceElement::Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) {
  float nw = 0.0f, nh = 0.0f;
  NaturalSize(Instance_FindById(m_madeInstanceId), m_scaleX, m_scaleY, m_angle, &nw, &nh);
  const flex::Size r = Flex_KeepAspectSize(node, m_placement, maxWidth, maxHeight, nw, nh);
  size[0] = r.width;
  size[1] = r.height;
}

void CFlexInstanceElement::Place(const float* rect, const float* clip, bool clipFlag) {
  CRoom* room = Room_GetCurrent();
  if (m_elementId == -1 || room == nullptr) return;
  auto* element = static_cast<CLayerInstanceElement*>(Layer_FindElementById(room, m_elementId, nullptr));
  // The stored id may no longer name an instance element. The instance's id then leads to its
  // present layer element, and the link is made anew in both directions.
  if (element == nullptr || element->m_type != LAYER_ELEMENT_INSTANCE) {
    element = LayerIdMap_Value<CLayerInstanceElement>(
        LayerInstanceMap_Find(&room->layerContainers.instanceMap, m_madeInstanceId));
    if (element == nullptr) return;
    m_elementId = element->m_id;
    element->m_flexNode = this;
  }
  CInstance* instance = element->m_pInstance;
  if (instance == nullptr) return;
  // Edges are inclusive: left 10 and right 109 make a width of 100.
  const float w = rect[2] - rect[0] + 1.0f, h = rect[3] - rect[1] + 1.0f;
  float x = m_offsetX, y = m_offsetY;
  float nw = 0.0f, nh = 0.0f;
  // Measured at scale 1, so dividing a wanted size by nw or nh gives the scale directly. Without a
  // sprite the scales are left alone and only the position is set.
  if (NaturalSize(instance, 1.0f, 1.0f, m_angle, &nw, &nh)) {
    const FlexPlacement& p = m_placement;
    float xs = instance->i_imagescalex, ys = instance->i_imagescaley;
    // With the aspect kept, the sprite fits inside the node and is centred. A 100 by 50 sprite in
    // a 200 by 200 node has a = 2; 200 * 2 is not below 200, so sh = 200 / 2 = 100, both scales
    // become 2 and y moves by 50.
    if (p.stretchWidth && p.stretchHeight) {
      float sw = w, sh = h;
      if (p.keepAspect) {
        const float a = nw / nh;
        if (h * a < w) sw = h * a;
        else sh = w / a;
      }
      xs = sw / nw;
      ys = sh / nh;
      if (p.keepAspect) {
        x -= (sw - w) * 0.5f;
        y -= (sh - h) * 0.5f;
      }
    } else if (p.stretchWidth) {
      // Height follows the width if the aspect is kept and may then exceed the node: 100 by 50 in
      // 300 by 100 gives scale 3 and height 150, so y moves by -25 to share the excess between top
      // and bottom.
      xs = w / nw;
      if (p.keepAspect) {
        ys = xs;
        y -= (ys * nh - h) * 0.5f;
      }
    } else if (p.stretchHeight) {
      ys = h / nh;
      if (p.keepAspect) {
        xs = ys;
        x -= (xs * nw - w) * 0.5f;
      }
    }
    Room_SetInstanceScale(instance, xs, ys);
  }
  float px, py;
  Flex_AnchorPoint(rect, m_placement, x, y, &px, &py);
  // A skeleton is posed from the position, so a skeleton sprite takes it
  // even when it is unchanged.
  const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
  const bool skeleton = (sprite != nullptr && sprite->m_type == kSpriteSkeleton) ||
                        instance->GetSkeletonAnimation() != nullptr;
  // An unchanged position skips the collision update, which would otherwise be redone at each
  // placement.
  if (skeleton || px != instance->i_x || py != instance->i_y) {
    instance->i_x = px;
    instance->i_y = py;
    instance->i_flags |= INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(instance);
  }
  if (clipFlag) {
    // Allocated at the first clipped placement and reused later. The four values are copied, so
    // the caller's array need not outlive the call.
    if (element->m_pClipRect == nullptr) element->m_pClipRect = static_cast<float*>(QV_CALLOC(4 * sizeof(float)));
    if (element->m_pClipRect != nullptr)
      for (int k = 0; k < 4; ++k) element->m_pClipRect[k] = clip[k];
  }
}

