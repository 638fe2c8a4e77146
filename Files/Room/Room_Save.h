#pragma once
// A room's state in a saved game: settings, the eight views, the layers with
// their elements, and the active and inactive instances.
#include <cstdint>

struct CRoom;
struct CLayer;
struct RoomView;
class IBuffer;

// Reports "ERROR: game_save unavailable for rooms using physics" for a room
// with a physics world, then writes the record anyway.
void Room_Serialise(CRoom* room, IBuffer* buffer);
// Reads a record into a fresh room. The whole record is checked first
// (counts against the bytes left, every instance record complete): false,
// the room untouched and the buffer back where it was, when it does not
// hold. With place, the instances enter the id map and their layers.
bool Room_Deserialise(CRoom* room, IBuffer* buffer, bool place);
// Reads past one room record without applying it; false when it does not hold.
bool Room_SkipSaved(IBuffer* buffer);

void RoomView_Serialise(const RoomView* view, IBuffer* buffer);
bool RoomView_Deserialise(RoomView* view, IBuffer* buffer);
// One layer with its background, tilemap, sprite and legacy tile elements.
void RoomLayer_Serialise(const CLayer* layer, IBuffer* buffer);
// Reads one such record and builds the layer in the room: layer ids come
// back, element ids are new, elements of the running room are set up. With a
// null room the record is read and its layer and elements go back to their
// pools. False (nothing built) when the record does not hold in the bytes left.
bool Layer_ReadFromBuffer(CRoom* room, IBuffer* buffer);

// A tilemap element as the saved stream holds it.
struct SavedTilemap {
  int32_t tileSet;
  const char* name;
  float x, y;
  int32_t width, height;  // in cells
  float frameTime;
  const uint32_t* cells;  // width x height, in storage order
  uint32_t closingWord;
};
void LayerTilemap_Serialise(const SavedTilemap& tilemap, IBuffer* buffer);
