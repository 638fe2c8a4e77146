#pragma once
// What layer elements attach at run time, and the running room's set-up
// and tear-down of them. Main thread only.
#include <cstdint>

#include "Files/Room/Room_Layers.h"

// Attaches what the element needs at run time (its instance, particle
// system, sequence instance or unpacked tiles) and marks it ready; nothing
// for a null argument or a ready element.
void Layer_SetupNewElement(CRoom* room, CLayer* layer, CLayerElement* element);
// Detaches it again (room may be null); nothing for an element not ready.
void Layer_CleanupElementRuntime(CRoom* room, CLayerElement* element);
// The running room's start: every element set up, every instance on a
// layer, instance elements without an instance gone and deactivated ones
// at the tails of room layers.
void Room_SetupLayerElements();
// The running room's end: every element of its room layers torn down; the
// layer-script instance forgotten.
void Room_CleanupLayerElements();
