#pragma once
// The effects' side of the rooms: the effect layers of every room, made at
// game start and cleared at its end, their switches and host methods run
// through the update and the room events. Main thread only.

struct CRoom;
struct CLayer;

namespace EffectsManager {
// Game start: effects for the layers of every room. Game end: Clear.
void Init();
void Clear();
bool Initialised();
void ApplyLayerFX(CRoom* room, CLayer* layer);
// Once per update: each effect layer's switch follows its request, and the
// "step" of each visible, enabled layer's effect runs once per frame.
void Step();
// "room_start" and "room_end": the method of every effect layer's host.
void CallHostEvent(const char* method);
}  // namespace EffectsManager
