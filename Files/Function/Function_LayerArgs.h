#pragma once
// What every builtin of the layer group shares. Each sets its fallback
// result before anything else, checks its argument count (a mismatch is a
// runtime error and ends the call), reads the addressed room once
// (Layer_GetTargetRoom), and turns its layer and element arguments into
// records here; a miss is silent, an error-console line or a runtime error
// as each builtin says. Main thread only.
#include <cstdint>

#include "Files/Base/RefKind.h"

struct CRoom;
struct CLayer;
struct CLayerElement;
struct CLayerTilemapElement;
struct RValue;

// The usual count message, "<name>() - wrong number of arguments".
bool LayerArgs_Count(const char* name, int32_t argc, int32_t wanted);
// A builtin's own count message, raised as given.
bool LayerArgs_CountSays(int32_t argc, int32_t wanted, const char* message);

// A text names a layer (letter case ignored, the first in the room's order);
// anything else is a "layer" reference or a number taken as the id. Null
// for a null room or no such layer.
CLayer* Layer_FindByArg(CRoom* room, RValue* args, int index);
// The element of that id whose whole kind word is `kind`: another kind, or
// one waiting for its removal, is not found.
CLayerElement* LayerArgs_Element(CRoom* room, RValue* args, int index, uint32_t kind);
// A tile map by element id; onLayer also asks that it sits on a layer.
CLayerTilemapElement* LayerArgs_Tilemap(CRoom* room, RValue* args, int index, bool onLayer);

// Whether the room is the one being run (creation, removal and set-up
// differ for a target room that is not running).
bool LayerArgs_IsRunning(const CRoom* room);
// The next element id, the element linked into the layer and, in the
// running room, set up at once. The id, or -1.
int32_t LayerArgs_AddElement(CRoom* room, CLayer* layer, CLayerElement* element);
// Removes the element of that id, whatever its kind: queued for the list
// update in the running room, at once (with a dynamic layer it empties, no
// instance destroyed) in any other.
void LayerArgs_DestroyElement(CRoom* room, int32_t id);
// Whether the first element of the layer's own list with that id has the
// whole kind word `kind` (the exists queries).
bool LayerArgs_ListHolds(const CLayer* layer, int32_t id, uint32_t kind);
// The id of the first element of the layer named `name` (letter case
// ignored, unnamed elements passed over) when its kind word is `kind`, else
// -1 (the get_id queries by name).
int32_t LayerArgs_NamedId(CLayer* layer, const char* name, uint32_t kind);
// The element named like its layer when it has that kind, else the one of
// that kind nearest the tail; null for none.
CLayerElement* LayerArgs_OwnOrLast(CLayer* layer, uint32_t kind);

// Results. The interpreter hands every builtin an undefined result, so these
// overwrite without releasing.
void LayerResult_Number(RValue* result, double value);
void LayerResult_Ref(RValue* result, RefKind refType, int32_t index);
// A new array of n numbers 0 (null when memory ran out; the result stays as it was).
RValue* LayerResult_Array(RValue* result, int32_t n);
// Lowers the length of the array the result holds.
void LayerResult_ArrayLength(RValue* result, int32_t n);
