// The builtins of sprite elements: one sprite placed on a layer with its
// own frame, animation speed, scale, rotation, colour and alpha.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_SpriteFrames.h"
#include "Files/Sprite/Sprite_Main.h"

// Places single sprites on layers and reads or changes how they are shown. The builtins that take
// an element go through one lookup helper that presets -1, checks the count and finds the element;
// setters then write one field and getters read one. The frame is the exception: this function
// keeps two fields in step, the frame number and the position in the sprite's sequence, so every
// script change of the frame must pass through it.
void SpriteElement_SetImageIndex(CLayerSpriteElement* element, float value) {
  const CSprite* sprite = Sprite_Get(element->m_spriteIndex);
  const CSequence* sequence = sprite != nullptr ? sprite->m_sequence : nullptr;
  // A missing sprite, a missing sequence or one without sprite frames all give 0 here and take the
  // plain path below.
  const int32_t n = sequence != nullptr && sequence->m_hasSpriteFrames ? GetTrackKeyframeCount(*sequence) : 0;
  if (n <= 0) {
    // With no keys there is nothing to wrap against, so the value is kept as given and
    // m_sequencePos is left alone.
    element->m_imageIndex = value;
    return;
  }
  // With 4 keys, 5.5 wraps to 1.5.
  value = WrapFloat(value, static_cast<float>(n));
  // Whatever the rounding (or a value that is no number), the key read is one of the list's.
  const float whole = std::floor(value);
  // The range is tested before the cast, because converting a float that does not fit an int is
  // undefined. A value that is no number fails the first test and gives key 0; anything from n - 1
  // up gives the last key.
  const int32_t k = whole >= 0.0f ? (whole < static_cast<float>(n - 1) ? static_cast<int32_t>(whole) : n - 1) : 0;
  // The key count and m_spriteFrames must agree, since the index is bounded by the count and not
  // by the list's own size.
  const SpriteFramesKey key = sequence->m_spriteFrames[static_cast<size_t>(k)];
  // The fraction is how far into the key the frame is. For 1.5, with a key that starts at 10 and
  // is 4 long, the position is 10 + 0.5 * 4 = 12.
  element->m_sequencePos = key.start + (value - whole) * key.length;
  // The wrapped value is stored, so layer_sprite_get_index returns 1.5 after 5.5 was set with 4
  // keys.
  element->m_imageIndex = value;
}

namespace {

// The sprite element argument 0 names, after the preset -1 and the count.
CLayerSpriteElement* Sprite(RValue* result, const char* name, int32_t argc, RValue* args, int32_t wanted) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count(name, argc, wanted)) return nullptr;
  // Asking for the sprite kind is what makes the downcast right; an element of another kind must
  // not get this far.
  return static_cast<CLayerSpriteElement*>(LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_SPRITE));
}

}  // namespace

// Turns an element's name into its id, looking on the given layer only.
void F_LayerSpriteGetId(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_sprite_get_id", argc, 2)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) return;
  LayerResult_Number(result, LayerArgs_NamedId(layer, QVGS(args, 1), LAYER_ELEMENT_SPRITE));
}

// Missing layers and wrong counts answer 0 instead of the -1 used elsewhere, so the result reads
// as a truth value.
void F_LayerSpriteExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, 0);
  if (!LayerArgs_Count("layer_sprite_exists", argc, 2)) return;
  const CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) return;
  LayerResult_Number(result, LayerArgs_ListHolds(layer, QVGI32(args, 1), LAYER_ELEMENT_SPRITE) ? 1 : 0);
}

// Reads its arguments before allocating and fills the element before adding it to the layer. The
// result is the value LayerArgs_AddElement returns.
void F_LayerSpriteCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_sprite_create", argc, 4)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    QVError("layer_sprite_create() - could not find specified layer in current room\n");
    return;
  }
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  const int32_t sprite = QVGI32(args, 3);
  CLayerSpriteElement* e = LayerPool_AllocSpriteElement();
  if (e == nullptr) return;  // reported by the allocator
  // The index is stored without checking that such a sprite exists; setting a frame copes with a
  // missing one.
  e->m_spriteIndex = sprite;
  e->m_x = x;
  e->m_y = y;
  LayerResult_Number(result, LayerArgs_AddElement(room, layer, e));
}

// Passes on the bare id with no sprite kind, unlike the setters. The result stays -1 whether or
// not something was removed.
void F_LayerSpriteDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_sprite_destroy", argc, 1)) return;
  LayerArgs_DestroyElement(Layer_GetTargetRoom(), QVGI32(args, 0));
}

// Swaps the sprite only. The frame and the sequence position keep their values and are not wrapped
// to the new sprite's key count until a frame is set again.
void F_LayerSpriteChange(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_change", argc, args, 2)) e->m_spriteIndex = QVGI32(args, 1);
}
// Goes through SpriteElement_SetImageIndex because writing m_imageIndex alone would leave
// m_sequencePos at the old frame.
void F_LayerSpriteIndex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_index", argc, args, 2)) SpriteElement_SetImageIndex(e, QVGF(args, 1));
}
// Changes the rate only; the current frame stays.
void F_LayerSpriteSpeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_speed", argc, args, 2)) e->m_imageSpeed = QVGF(args, 1);
}
void F_LayerSpriteXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_xscale", argc, args, 2)) e->m_xScale = QVGF(args, 1);
}
void F_LayerSpriteYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_yscale", argc, args, 2)) e->m_yScale = QVGF(args, 1);
}
void F_LayerSpriteAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_angle", argc, args, 2)) e->m_angle = QVGF(args, 1);
}
// The cast keeps the bits, so -1 is stored as 0xFFFFFFFF.
void F_LayerSpriteBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_blend", argc, args, 2)) e->m_blend = static_cast<uint32_t>(QVGI32(args, 1));
}
// Stored as given, with no limit to the range 0 to 1.
void F_LayerSpriteAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_alpha", argc, args, 2)) e->m_alpha = QVGF(args, 1);
}
// Writing the field is all that is needed here: sprite elements raise no change flag, unlike the
// sequence setters.
void F_LayerSpriteX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_x", argc, args, 2)) e->m_x = QVGF(args, 1);
}
void F_LayerSpriteY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_y", argc, args, 2)) e->m_y = QVGF(args, 1);
}

// Returns the stored index even if no sprite has that number.
void F_LayerSpriteGetSprite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_sprite", argc, args, 1)) LayerResult_Number(result, e->m_spriteIndex);
}
void F_LayerSpriteGetIndex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_index", argc, args, 1)) LayerResult_Number(result, e->m_imageIndex);
}
void F_LayerSpriteGetSpeed(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_speed", argc, args, 1)) LayerResult_Number(result, e->m_imageSpeed);
}
// A mirrored sprite with scale -1 gives the same answer as a missing element; layer_sprite_exists
// can tell the two apart.
void F_LayerSpriteGetXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_xscale", argc, args, 1)) LayerResult_Number(result, e->m_xScale);
}
void F_LayerSpriteGetYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_yscale", argc, args, 1)) LayerResult_Number(result, e->m_yScale);
}
void F_LayerSpriteGetAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_angle", argc, args, 1)) LayerResult_Number(result, e->m_angle);
}
// The field is unsigned, so a colour set from a negative number does not come back negative.
void F_LayerSpriteGetBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_blend", argc, args, 1)) LayerResult_Number(result, e->m_blend);
}
void F_LayerSpriteGetAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_alpha", argc, args, 1)) LayerResult_Number(result, e->m_alpha);
}
void F_LayerSpriteGetX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_x", argc, args, 1)) LayerResult_Number(result, e->m_x);
}
void F_LayerSpriteGetY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Sprite(result, "layer_sprite_get_y", argc, args, 1)) LayerResult_Number(result, e->m_y);
}
