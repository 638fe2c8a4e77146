#pragma once
// The cores behind the builtins that create, change and destroy instances,
// act on the instances at a point, and ask for another room or the end of
// the game (carried out at the end of the frame).
#include <cstdint>

class CInstance;
struct QVObjectBase;

CInstance* Command_InstanceCreate(int32_t objectIndex, float x, float y);
CInstance* Command_InstanceCreateDepth(int32_t objectIndex, int32_t depth, float x, float y, QVObjectBase* owner,
                                       QVObjectBase* variables);
CInstance* Command_InstanceCreateLayer(int32_t objectIndex, int32_t layerId, float x, float y, QVObjectBase* owner,
                                       QVObjectBase* variables);
CInstance* Command_InstanceCreateLayerByName(int32_t objectIndex, const char* layerName, float x, float y,
                                             QVObjectBase* variables);
// The struct's members become the instance's variables.
void Instance_ApplyCreateStruct(CInstance* instance, QVObjectBase* variables);
// Destroy and CleanUp once, then marked for removal.
void DestroyInstance(CInstance* instance);
// Destroys with the destroy event, or without it: clean-up only, then
// marked destroyed and counted.
void EndInstance(CInstance* instance, bool runDestroyEvent);
void Command_InstanceChange(CInstance* instance, int32_t objectIndex, bool performEvents);
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(int32_t objectIndex, bool performEvents, float x, float y);
bool Command_PositionMeeting(int32_t space, int32_t target, float x, float y);
void Command_SetSprite(CInstance* instance, int32_t spriteIndex);

void Command_RoomGoto(int32_t index);
void Command_RoomGotoPrevious();
void Command_RoomGotoNext();
void Command_GameRestart();
// Runs the game-end code blocks once, then asks for the end of the game.
void Command_GameEnd();
// True while the game-end code blocks run: game_end only records its code then.
extern bool GameEnding;

// The score, lives, health and caption values at their start values.
void Run_InitGlobals();
