#pragma once
// The handlers of the "Game" group (and the event builtins of "Misc"), one
// file per family: Function_Game_Room, _Instance, _Collision, _Motion,
// _Activation, _Geometry, _Event, _Position. Function_Game.cpp registers them.
#include <cstdint>

#include "Files/Object/Object_Instance.h"

struct RValue;

// Self as an instance; null for a struct or no self.
inline CInstance* InstanceOf(CInstance* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE ? self : nullptr;
}
// Self's collision space; else that of the innermost running code's self
// when it is an instance; else 0.
int32_t CallerCollisionSpace(CInstance* self);

bool PointInTriangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3);

#define GAME_HANDLER(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// Rooms and the game.
GAME_HANDLER(F_RoomGoto);
GAME_HANDLER(F_RoomGotoPrevious);
GAME_HANDLER(F_RoomGotoNext);
GAME_HANDLER(F_RoomRestart);
GAME_HANDLER(F_RoomPrevious);
GAME_HANDLER(F_RoomNext);
GAME_HANDLER(F_GameEnd);
GAME_HANDLER(F_GameRestart);
GAME_HANDLER(F_Sleep);

// Events.
GAME_HANDLER(F_EventPerform);
GAME_HANDLER(F_EventUser);
GAME_HANDLER(F_EventPerformObject);
GAME_HANDLER(F_EventPerformAsync);

// Geometry.
GAME_HANDLER(F_PointInRectangle);
GAME_HANDLER(F_PointInTriangle);
GAME_HANDLER(F_PointInCircle);
GAME_HANDLER(F_RectangleInRectangle);
GAME_HANDLER(F_RectangleInTriangle);
GAME_HANDLER(F_RectangleInCircle);

// Instances.
GAME_HANDLER(F_InstanceFind);
GAME_HANDLER(F_InstanceExists);
GAME_HANDLER(F_InstanceNumber);
GAME_HANDLER(F_InstanceNearest);
GAME_HANDLER(F_InstanceFurthest);
GAME_HANDLER(F_InstanceCreateDepth);
GAME_HANDLER(F_InstanceCreateLayer);
GAME_HANDLER(F_InstanceCopy);
GAME_HANDLER(F_InstanceDestroy);

// Instance change and position.
GAME_HANDLER(F_InstanceChange);
GAME_HANDLER(F_PositionEmpty);
GAME_HANDLER(F_PositionMeeting);
GAME_HANDLER(F_PositionDestroy);
GAME_HANDLER(F_PositionChange);
GAME_HANDLER(F_InstanceIdGet);

// Activation.
GAME_HANDLER(F_InstanceDeactivateAll);
GAME_HANDLER(F_InstanceDeactivateObject);
GAME_HANDLER(F_InstanceDeactivateRegion);
GAME_HANDLER(F_InstanceActivateAll);
GAME_HANDLER(F_InstanceActivateObject);
GAME_HANDLER(F_InstanceActivateRegion);

// Collision queries.
GAME_HANDLER(F_CollisionPoint);
GAME_HANDLER(F_CollisionPointList);
GAME_HANDLER(F_CollisionRectangle);
GAME_HANDLER(F_CollisionRectangleList);
GAME_HANDLER(F_CollisionCircle);
GAME_HANDLER(F_CollisionCircleList);
GAME_HANDLER(F_CollisionEllipse);
GAME_HANDLER(F_CollisionEllipseList);
GAME_HANDLER(F_CollisionLine);
GAME_HANDLER(F_CollisionLineList);
GAME_HANDLER(F_InstancePosition);
GAME_HANDLER(F_InstancePositionList);
GAME_HANDLER(F_InstancePlace);
GAME_HANDLER(F_InstancePlaceList);

// Movement.
GAME_HANDLER(F_MoveRandom);
GAME_HANDLER(F_PlaceFree);
GAME_HANDLER(F_PlaceEmpty);
GAME_HANDLER(F_PlaceMeeting);
GAME_HANDLER(F_PlaceSnapped);
GAME_HANDLER(F_MoveSnap);
GAME_HANDLER(F_MoveTowardsPoint);
GAME_HANDLER(F_MoveContactSolid);
GAME_HANDLER(F_MoveContactAll);
GAME_HANDLER(F_MoveOutsideSolid);
GAME_HANDLER(F_MoveOutsideAll);
GAME_HANDLER(F_MoveAndCollide);
GAME_HANDLER(F_MoveBounceSolid);
GAME_HANDLER(F_MoveBounceAll);
GAME_HANDLER(F_MoveWrap);
GAME_HANDLER(F_MotionSet);
GAME_HANDLER(F_MotionAdd);
GAME_HANDLER(F_DistanceToPoint);
GAME_HANDLER(F_DistanceToObject);

#undef GAME_HANDLER
