#pragma once
// A room's layers copied into another room. Main thread only.
#include <cstdint>

#include "Files/Room/Room_Layers.h"

// Replaces the destination's layers by copies of the source's, element ids
// kept, packed cells unpacked (the copies hold no instances yet).
void Room_CopyLayers(CRoom* destination, const CRoom* source);
