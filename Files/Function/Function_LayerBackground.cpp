// The builtins of background elements: one sprite on a layer, tiled or
// stretched over the room, with its own colour, alpha and animation.
#include "Files/Base/Common.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sprite/Sprite_Frames.h"
#include "Platform/MemoryManager.h"

namespace {

// The settings of the background element argument 0 names, after the
// preset -1 and the count; null when there is none.
LayerBackgroundSettings* Background(RValue* result, const char* name, int32_t argc, RValue* args, int32_t wanted) {
  // For the setters this -1 is also the final result, since they write nothing over it even when
  // they succeed. The getters replace it once the element is found.
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count(name, argc, wanted)) return nullptr;
  // The kind check inside LayerArgs_Element is what makes this cast valid; the id of a tile map,
  // for example, gives null here and the builtin quietly does nothing.
  auto* e = static_cast<CLayerBackgroundElement*>(
      LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_BACKGROUND));
  return e != nullptr ? e->m_pBackground : nullptr;
}

}  // namespace

void F_LayerBackgroundGetId(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_background_get_id", argc, 1)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  // A layer without a background, or no such layer, keeps the -1 set above.
  if (const CLayerElement* e = LayerArgs_OwnOrLast(layer, LAYER_ELEMENT_BACKGROUND)) LayerResult_Number(result, e->m_id);
}

void F_LayerBackgroundExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The preset is 0 and not -1 because this is a yes or no query: a wrong count or an unknown
  // layer reads as "does not exist".
  LayerResult_Number(result, 0);
  if (!LayerArgs_Count("layer_background_exists", argc, 2)) return;
  const CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) return;
  // The search covers the list of the given layer alone, so a background that sits on another
  // layer of the same room answers 0.
  LayerResult_Number(result, LayerArgs_ListHolds(layer, QVGI32(args, 1), LAYER_ELEMENT_BACKGROUND) ? 1 : 0);
}

void F_LayerBackgroundCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_background_create", argc, 2)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  // A missing layer is a runtime error here, while the get_id and exists queries pass over it in
  // silence.
  if (layer == nullptr) {
    QVError("layer_background_create() - could not find specified layer in current room");
    return;
  }
  const int32_t sprite = QVGI32(args, 1);
  CLayerBackgroundElement* e = LayerPool_AllocBackgroundElement();
  if (e == nullptr) return;  // reported by the allocator
  // The settings are a separate block from the pooled element. If this allocation fails, the
  // element must go back to its pool before returning, or it would be lost; the script then sees
  // -1.
  auto* b = static_cast<LayerBackgroundSettings*>(QV_CALLOC(sizeof(LayerBackgroundSettings)));
  if (b == nullptr) {
    LayerPool_FreeBackgroundElement(e);
    return;
  }
  *b = LayerBackgroundSettings{1, 0, sprite, 0, 0, 1.0f, 1.0f, 0, 0xFFFFFFFFu, 1.0f, 0.0f, 1.0f, 0};
  // The settings have to be attached before the element is added, because in the running room
  // LayerArgs_AddElement sets the element up at once.
  e->m_pBackground = b;
  LayerResult_Number(result, LayerArgs_AddElement(room, layer, e));
}

void F_LayerBackgroundDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_background_destroy", argc, 1)) return;
  // The result stays -1 whether or not an element was removed, so a script cannot read success
  // from it.
  LayerArgs_DestroyElement(Layer_GetTargetRoom(), QVGI32(args, 0));
}

void F_LayerBackgroundVisible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Storing 1 or 0 rather than the raw argument keeps the flag to two values, which the matching
  // getter hands back as they are. The other flag setters below do the same.
  if (auto* b = Background(result, "layer_background_visible", argc, args, 2)) b->visible = QVGB(args, 1) ? 1 : 0;
}
void F_LayerBackgroundHtiled(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_htiled", argc, args, 2)) b->htiled = QVGB(args, 1) ? 1 : 0;
}
void F_LayerBackgroundVtiled(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_vtiled", argc, args, 2)) b->vtiled = QVGB(args, 1) ? 1 : 0;
}
void F_LayerBackgroundStretch(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_stretch", argc, args, 2)) b->stretch = QVGB(args, 1) ? 1 : 0;
}
void F_LayerBackgroundXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The scale is stored as given, with no range check, so zero and negative values pass through.
  if (auto* b = Background(result, "layer_background_xscale", argc, args, 2)) b->xscale = QVGF(args, 1);
}
void F_LayerBackgroundYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_yscale", argc, args, 2)) b->yscale = QVGF(args, 1);
}
// The colour is read as a signed number and kept as its unsigned bit pattern: -1 is stored as
// 0xFFFFFFFF, the value a new background starts with.
void F_LayerBackgroundBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_blend", argc, args, 2))
    b->blend = static_cast<uint32_t>(QVGI32(args, 1));
}
void F_LayerBackgroundAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // No clamping takes place: an alpha of 1.5 is stored and read back as 1.5.
  if (auto* b = Background(result, "layer_background_alpha", argc, args, 2)) b->alpha = QVGF(args, 1);
}

void F_LayerBackgroundIndex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The frame is wrapped against the sprite the background holds at this moment: with 4 frames,
  // 5.5 becomes 1.5. Set the sprite before the frame, since a later sprite change does not wrap
  // the stored value again.
  LayerBackgroundSettings* b = Background(result, "layer_background_index", argc, args, 2);
  if (b == nullptr) return;
  // A sprite without frames keeps the value as it is.
  b->image_index = WrapFloat(QVGF(args, 1), static_cast<float>(Sprite_GetFrameCount(b->index)));
}

void F_LayerBackgroundSpeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_speed", argc, args, 2)) b->image_speed = QVGF(args, 1);
}

// Registered as layer_background_sprite and layer_background_change: the
// count message names the one called.
void F_LayerBackgroundSprite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Only the sprite index changes; the current frame, speed, scale and flags carry over to the new
  // sprite.
  if (auto* b = Background(result, Function_CurrentName(), argc, args, 2)) b->index = QVGRef(args, 1, RefKind::Sprite);
}

void F_LayerBackgroundGetVisible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The flag reads as 0 or 1 when set through the builtins, so -1 tells a script that the element
  // was not found.
  if (auto* b = Background(result, "layer_background_get_visible", argc, args, 1)) LayerResult_Number(result, b->visible);
}

void F_LayerBackgroundGetSprite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Background() is not used here because it presets the plain number -1, while this getter must
  // answer with a sprite reference on every path, a wrong count included.
  LayerResult_Ref(result, RefKind::Sprite, -1);
  if (!LayerArgs_Count("layer_background_get_sprite", argc, 1)) return;
  auto* e = static_cast<CLayerBackgroundElement*>(
      LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_BACKGROUND));
  // The index is wrapped in a reference without testing that such a sprite still exists.
  if (e != nullptr && e->m_pBackground != nullptr) LayerResult_Ref(result, RefKind::Sprite, e->m_pBackground->index);
}

void F_LayerBackgroundGetHtiled(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_get_htiled", argc, args, 1)) LayerResult_Number(result, b->htiled);
}
void F_LayerBackgroundGetVtiled(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_get_vtiled", argc, args, 1)) LayerResult_Number(result, b->vtiled);
}
void F_LayerBackgroundGetStretch(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_get_stretch", argc, args, 1))
    LayerResult_Number(result, b->stretch);
}
void F_LayerBackgroundGetXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A result of -1 is ambiguous: it is both the preset for a missing element and a valid scale.
  // The same holds for the vertical scale and the speed.
  if (auto* b = Background(result, "layer_background_get_xscale", argc, args, 1)) LayerResult_Number(result, b->xscale);
}
void F_LayerBackgroundGetYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_get_yscale", argc, args, 1)) LayerResult_Number(result, b->yscale);
}
void F_LayerBackgroundGetBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The colour comes back unsigned, so a background set with -1 reads as 4294967295 and the -1 of
  // a missing element stays distinct from it.
  if (auto* b = Background(result, "layer_background_get_blend", argc, args, 1)) LayerResult_Number(result, b->blend);
}
void F_LayerBackgroundGetAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_get_alpha", argc, args, 1)) LayerResult_Number(result, b->alpha);
}
void F_LayerBackgroundGetIndex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // This reads the stored frame, fraction included: after setting 5.5 on a sprite of 4 frames it
  // gives 1.5 as long as nothing else has moved it.
  if (auto* b = Background(result, "layer_background_get_index", argc, args, 1))
    LayerResult_Number(result, b->image_index);
}
void F_LayerBackgroundGetSpeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* b = Background(result, "layer_background_get_speed", argc, args, 1))
    LayerResult_Number(result, b->image_speed);
}
