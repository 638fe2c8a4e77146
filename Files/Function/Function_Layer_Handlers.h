/*
 * Declares the functions behind the layer builtins, all with one signature so that a registrar can
 * treat them alike. A call passes the script's arguments as an array with its count, and the
 * handler writes its answer through the result pointer instead of returning it. Handlers keep no
 * link to each other here; what they share is the room's layers and elements, which scripts name
 * by id, name or reference from one call to the next. The header defines no types and needs only
 * the two forward declarations below.
 */
#pragma once
// The handlers of the layer group, for its registrar and the tests. Each
// has the builtin shape; the files are by family: Function_Layer (whole
// layers), Function_LayerQuery (target room, lists, depth, moves),
// Function_Tilemap (tile maps and tile words), Function_TileDraw (drawing).
#include <cstdint>

// Pointers are all the signatures need, so forward declarations are enough. A file that reads or
// writes through these pointers has to include the full definitions itself.
struct RValue;
class CInstance;

// Parameter types must match the definition exactly. C++ would take a differing one for a separate
// overload, and the mistake would surface at link time rather than here. Only the first argc
// entries of args may be read, so a handler has to check the count before it touches them.
void F_LayerGetId(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetIdAtDepth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetDepth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerDestroy(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerDestroyInstances(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// In a layer's list an instance is represented by a CLayerInstanceElement, which carries both an
// instance id and a pointer. The pointer can be null, so code that goes from layer to instance
// must test it, as SwitchLayer does.
void F_LayerAddInstance(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerHasInstance(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerSetVisible(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetVisible(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerHspeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerVspeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetHspeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetVspeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetFlexpanelNode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerScriptBegin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerScriptEnd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetScriptBegin(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetScriptEnd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerShader(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetShader(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The target room is state shared by the whole group: the text, tile and tile-map builtins look up
// layers and elements in the room that Layer_GetTargetRoom() answers. The same id or layer name
// can therefore give a different result when the target room differs.
void F_LayerSetTargetRoom(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetTargetRoom(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerResetTargetRoom(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetAll(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A layer keeps elements of all types in one list linked both ways, with a head and a tail.
// Whoever walks it must test m_type before casting an element to its own class.
void F_LayerGetAllElements(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerDepth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetElementLayer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetElementType(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerElementMove(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerForceDrawDepth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerIsDrawDepthForced(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_LayerGetForcedDepth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The type of a layer changes how other builtins act. On a layer that isn't LAYER_TYPE_ROOM, the
// position and scale setters of a text may write to its panel record instead of the element.
void F_LayerGetType(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The tile-map builtins work on elements like those F_LayerTilemapCreate makes, which hands them
// out as tile-map references. It fills in the tile set, position, size and cell buffer that this
// group reads and changes.
void F_TilemapTileset(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Cells are 32-bit words in one buffer per map. A map created with a zero side has no buffer at
// all, so the bounds have to be checked before a cell is reached.
void F_TilemapSet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapSetAtPixel(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetTileset(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetTileWidth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetTileHeight(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetWidth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetHeight(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Width, height and cell buffer belong together: a map of 4 by 3 has 12 words, or 48 bytes, and
// one of 5 by 3 needs 15. Raising a size without a matching buffer would let cell access run past
// its end.
void F_TilemapSetWidth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapSetHeight(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGet(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetAtPixel(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetCellXAtPixel(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetCellYAtPixel(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapClear(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawTilemap(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DrawTile(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapSetGlobalMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetGlobalMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapSetMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TilemapGetFrame(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The names from here on start with F_Tile and deal with single tile words. They are unrelated to
// the F_LayerTile handlers, which work on legacy tile elements that carry their own sprite region.
void F_TileSetEmpty(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileSetIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileSetFlip(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileSetMirror(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileSetRotate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileGetEmpty(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileGetIndex(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileGetFlip(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileGetMirror(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TileGetRotate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
