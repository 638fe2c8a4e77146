#pragma once
// The room lifecycle: a room made the running room with its instances
// brought to life, the running room taken down, and the switch between two.
#include <cstdint>

class CInstance;

// gameStart only for the first room after the game starts.
void Room_Start(int32_t index, bool gameStart);
// gameEnd only when the game ends.
void Room_End(bool gameEnd);
// Room_End then Room_Start, logged for the debugger.
void Room_Switch(int32_t index);
// Asks for the window size the running room needs: the extent of its
// visible views' ports (at least 8 x 8) when it uses views, else its own
// size, within the display.
void Room_ResizeWindowForViews();
// After a game load: the placed instances of the running room whose Create
// had not run when the game was saved (a save taken from a Create event
// while the room made its instances) get their creation, in the room's
// creation order, with the room data's code.
void Room_CreateLoadedInstances();
// Appends an instance to the carried instances with its layer's name.
void Room_CarryInstance(CInstance* instance);
