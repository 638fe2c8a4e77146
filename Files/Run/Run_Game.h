#pragma once
// The game's own entry points as the runner shell calls them. Each is the
// place the game layers fill; until they do, the start-up and the frame
// loop run with these.

// After the package is read: audio, scripts, objects, rooms. False: the game
// cannot start (the step has reported why).
bool PrepareGame();
// The room order is not empty and its first entry names a room.
bool Game_HasFirstRoom();
// The game starts (the first room).
void Run_Start();
// One step: input, update, draw, collection.
void GameStep();
// Carries out PendingRoomChange; true when the game ended (-100, -400).
bool ProcessRoomChange();
// The clean-up of a game that ended.
void Run_GameEnd();
