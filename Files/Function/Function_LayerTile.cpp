// The builtins of single legacy tiles (a region of a sprite's image placed
// on a layer) and the instance of an instance element.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"

namespace {

// The setters and getters quote their name in the count message; quoted
// is the name with its quotes, as the message shows it.
CLayerTileElement* Tile(RValue* result, const char* quoted, int32_t argc, RValue* args, int32_t wanted) {
  // For the setters this -1 is the final answer, even after a successful change. The getters write
  // the value over it.
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count(quoted, argc, wanted)) return nullptr;
  // The unchecked cast depends on asking for LAYER_ELEMENT_TILE. The answer can be null, which
  // callers test before they touch a field.
  return static_cast<CLayerTileElement*>(LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_TILE));
}

}  // namespace

// Two forms: with one argument, args[0] is the element id and the search covers the room. With
// two, args[0] is the layer and the id moves to args[1]. The count must be settled before either
// argument is read, since args[0] changes its meaning.
void F_LayerTileExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, 0);
  if (argc != 1 && argc != 2) {
    QVError("layer_tile_exists() - takes one or two parameters");
    return;
  }
  CRoom* room = Layer_GetTargetRoom();
  if (argc == 1) {
    LayerResult_Number(result, Layer_FindElementById(room, QVGI32(args, 0), nullptr) != nullptr ? 1 : 0);
    return;
  }
  const CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) return;
  LayerResult_Number(result, LayerArgs_ListHolds(layer, QVGI32(args, 1), LAYER_ELEMENT_TILE) ? 1 : 0);
}

// The arguments are layer, x, y, sprite, then the region as left, top, width and height. The layer
// is looked up before an element is taken from the pool, so a failed lookup has nothing to give
// back.
void F_LayerTileCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_tile_create", argc, 8)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    ErrorConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  CLayerTileElement* e = LayerPool_AllocTileElement();
  if (e == nullptr) return;  // reported by the allocator
  e->m_index = QVGI32(args, 3);
  e->m_x = QVGF(args, 1);
  e->m_y = QVGF(args, 2);
  e->m_xo = QVGI32(args, 4);
  e->m_yo = QVGI32(args, 5);
  e->m_width = QVGI32(args, 6);
  e->m_height = QVGI32(args, 7);
  // Visibility is set here explicitly; scale, blend and alpha are not touched and keep what the
  // allocator gave them.
  e->m_visible = 1;
  // The element joins the layer after its fields are filled in, and its id replaces the preset -1.
  LayerResult_Number(result, LayerArgs_AddElement(room, layer, e));
}

// Answers -1 whether or not an element was removed.
void F_LayerTileDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_tile_destroy", argc, 1)) return;
  LayerArgs_DestroyElement(Layer_GetTargetRoom(), QVGI32(args, 0));
}

// Replaces the image index and nothing else: the region keeps its offsets and size, now applied to
// the new sprite.
void F_LayerTileChange(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_change\"", argc, args, 2)) e->m_index = QVGI32(args, 1);
}
void F_LayerTileXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_xscale\"", argc, args, 2)) e->m_xScale = QVGF(args, 1);
}
void F_LayerTileYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_yscale\"", argc, args, 2)) e->m_yScale = QVGF(args, 1);
}
// The bits of the signed argument are kept in the unsigned field; no range is checked.
void F_LayerTileBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_blend\"", argc, args, 2)) e->m_blend = static_cast<uint32_t>(QVGI32(args, 1));
}
void F_LayerTileAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_alpha\"", argc, args, 2)) e->m_alpha = QVGF(args, 1);
}
// Written straight to the element. Tiles have no counterpart to the panel record that text
// positions may go to.
void F_LayerTileX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_x\"", argc, args, 2)) e->m_x = QVGF(args, 1);
}
void F_LayerTileY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_y\"", argc, args, 2)) e->m_y = QVGF(args, 1);
}
// Read as a float and compared with zero, so 0.25 counts as visible; a conversion to integer first
// would have cut it to 0.
void F_LayerTileVisible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_visible\"", argc, args, 2)) e->m_visible = QVGF(args, 1) != 0.0f ? 1 : 0;
}

// Arguments 1 to 4 follow the order of arguments 4 to 7 of layer_tile_create, and
// F_LayerTileGetRegion hands them back in that order too. Values are stored without comparing them
// with the sprite's size.
void F_LayerTileRegion(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayerTileElement* e = Tile(result, "layer_tile_region", argc, args, 5);
  if (e == nullptr) return;
  e->m_xo = QVGI32(args, 1);
  e->m_yo = QVGI32(args, 2);
  e->m_width = QVGI32(args, 3);
  e->m_height = QVGI32(args, 4);
}

// The getter pattern: the preset -1 is overwritten once the element is found. For x, y or scale a
// real value of -1 therefore looks the same as a failure.
void F_LayerTileGetSprite(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_get_sprite\"", argc, args, 1)) LayerResult_Number(result, e->m_index);
}
void F_LayerTileGetXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_get_xscale\"", argc, args, 1)) LayerResult_Number(result, e->m_xScale);
}
void F_LayerTileGetYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_get_yscale\"", argc, args, 1)) LayerResult_Number(result, e->m_yScale);
}
void F_LayerTileGetBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_get_blend\"", argc, args, 1)) LayerResult_Number(result, e->m_blend);
}
void F_LayerTileGetAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_get_alpha\"", argc, args, 1)) LayerResult_Number(result, e->m_alpha);
}
void F_LayerTileGetX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_get_x\"", argc, args, 1)) LayerResult_Number(result, e->m_x);
}
void F_LayerTileGetY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_get_y\"", argc, args, 1)) LayerResult_Number(result, e->m_y);
}
// A value set by layer_tile_visible or at creation reads back as 1 or 0, and -1 marks a failure.
void F_LayerTileGetVisible(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Tile(result, "\"layer_tile_get_visible\"", argc, args, 1)) LayerResult_Number(result, e->m_visible);
}

void F_LayerTileGetRegion(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const CLayerTileElement* e = Tile(result, "layer_tile_get_region", argc, args, 1);
  if (e == nullptr) return;
  // Collected in the order left, top, width, height. A region at 16, 32 of size 8 by 8 becomes the
  // array 16, 32, 8, 8.
  const int32_t region[4] = {e->m_xo, e->m_yo, e->m_width, e->m_height};
  // The preset stays when the array could not be made.
  RValue* items = LayerResult_Array(result, 4);
  // The null test is part of the loop condition, so no item is written when there is no array.
  for (int32_t i = 0; items != nullptr && i < 4; ++i) SetRValueReal(&items[i], region[i]);
}

// The preset is an instance reference with the value -4, so a failure has the same type as a
// success.
void F_LayerInstanceGetInstance(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Ref(result, RefKind::Instance, -4);
  if (!LayerArgs_Count("layer_instance_get_instance", argc, 1)) return;
  auto* e = static_cast<CLayerInstanceElement*>(
      LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_INSTANCE));
  // Answers the id stored in the element without following an instance pointer.
  if (e != nullptr) LayerResult_Ref(result, RefKind::Instance, e->m_instanceID);
}
