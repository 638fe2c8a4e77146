#pragma once
// The package's "ROOM" chunk and the room order of the general chunk.
#include <cstdint>

#include "Files/Base/PackageView.h"

// Every offset the room loader follows, checked before anything is read;
// false (with the reason on the error console) refuses the package.
// generalVersion is the general chunk's version byte; codeCount the number
// of code entries, -1 without code.
bool Room_CheckChunk(const PackageView& image, uint32_t body, uint32_t length, int32_t generalVersion,
                     int32_t codeCount);
// Builds the room list and names from a checked chunk.
bool Room_LoadChunk(const PackageView& image, uint32_t body);

struct CRoom;

// The room's layer list (at a record offset, 0 none): every layer record,
// effect property, element record, text and packed cell stream inside the
// image; false (with the reason on the error console) otherwise.
bool Room_CheckLayerList(const PackageView& image, uint32_t list, uint32_t room);
// Builds the room asset's layers and elements from a checked list (nothing
// for a null room or list). Element set-up waits for the room's entry.
void Room_LoadLayers(CRoom* room, const PackageView& image, uint32_t list);

// Where the room order lies in a general chunk of that version byte.
uint32_t RoomOrder_CountOffset(int32_t versionByte);
bool RoomOrder_Check(const PackageView& image, uint32_t body, uint32_t length);
// An order that does not fit in the chunk is read as empty.
bool RoomOrder_Load(const uint8_t* general, uint32_t length);
