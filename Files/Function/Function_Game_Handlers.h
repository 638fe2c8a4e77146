#pragma once
// The handlers of the "Game" group (and the event builtins of "Misc"), one
// file per family: Function_Game_Room, _Instance, _Collision, _Motion,
// _Activation, _Geometry, _Event, _Position. Function_Game.cpp registers them.
#include <cstdint>

#include "Files/Code/Code_Function.h"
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

// Rooms and the game.
BUILTIN_HANDLER(F_RoomGoto);
BUILTIN_HANDLER(F_RoomGotoPrevious);
BUILTIN_HANDLER(F_RoomGotoNext);
BUILTIN_HANDLER(F_RoomRestart);
BUILTIN_HANDLER(F_RoomPrevious);
BUILTIN_HANDLER(F_RoomNext);
BUILTIN_HANDLER(F_GameEnd);
BUILTIN_HANDLER(F_GameRestart);
BUILTIN_HANDLER(F_Sleep);

// Events.
BUILTIN_HANDLER(F_EventPerform);
BUILTIN_HANDLER(F_EventUser);
BUILTIN_HANDLER(F_EventPerformObject);
BUILTIN_HANDLER(F_EventPerformAsync);

// Geometry.
BUILTIN_HANDLER(F_PointInRectangle);
BUILTIN_HANDLER(F_PointInTriangle);
BUILTIN_HANDLER(F_PointInCircle);
BUILTIN_HANDLER(F_RectangleInRectangle);
BUILTIN_HANDLER(F_RectangleInTriangle);
BUILTIN_HANDLER(F_RectangleInCircle);

// Instances.
BUILTIN_HANDLER(F_InstanceFind);
BUILTIN_HANDLER(F_InstanceExists);
BUILTIN_HANDLER(F_InstanceNumber);
BUILTIN_HANDLER(F_InstanceNearest);
BUILTIN_HANDLER(F_InstanceFurthest);
BUILTIN_HANDLER(F_InstanceCreateDepth);
BUILTIN_HANDLER(F_InstanceCreateLayer);
BUILTIN_HANDLER(F_InstanceCopy);
BUILTIN_HANDLER(F_InstanceDestroy);

// Instance change and position.
BUILTIN_HANDLER(F_InstanceChange);
BUILTIN_HANDLER(F_PositionEmpty);
BUILTIN_HANDLER(F_PositionMeeting);
BUILTIN_HANDLER(F_PositionDestroy);
BUILTIN_HANDLER(F_PositionChange);
BUILTIN_HANDLER(F_InstanceIdGet);

// Activation.
BUILTIN_HANDLER(F_InstanceDeactivateAll);
BUILTIN_HANDLER(F_InstanceDeactivateObject);
BUILTIN_HANDLER(F_InstanceDeactivateRegion);
BUILTIN_HANDLER(F_InstanceActivateAll);
BUILTIN_HANDLER(F_InstanceActivateObject);
BUILTIN_HANDLER(F_InstanceActivateRegion);

// Collision queries.
BUILTIN_HANDLER(F_CollisionPoint);
BUILTIN_HANDLER(F_CollisionPointList);
BUILTIN_HANDLER(F_CollisionRectangle);
BUILTIN_HANDLER(F_CollisionRectangleList);
BUILTIN_HANDLER(F_CollisionCircle);
BUILTIN_HANDLER(F_CollisionCircleList);
BUILTIN_HANDLER(F_CollisionEllipse);
BUILTIN_HANDLER(F_CollisionEllipseList);
BUILTIN_HANDLER(F_CollisionLine);
BUILTIN_HANDLER(F_CollisionLineList);
BUILTIN_HANDLER(F_InstancePosition);
BUILTIN_HANDLER(F_InstancePositionList);
BUILTIN_HANDLER(F_InstancePlace);
BUILTIN_HANDLER(F_InstancePlaceList);

// Movement.
BUILTIN_HANDLER(F_MoveRandom);
BUILTIN_HANDLER(F_PlaceFree);
BUILTIN_HANDLER(F_PlaceEmpty);
BUILTIN_HANDLER(F_PlaceMeeting);
BUILTIN_HANDLER(F_PlaceSnapped);
BUILTIN_HANDLER(F_MoveSnap);
BUILTIN_HANDLER(F_MoveTowardsPoint);
BUILTIN_HANDLER(F_MoveContactSolid);
BUILTIN_HANDLER(F_MoveContactAll);
BUILTIN_HANDLER(F_MoveOutsideSolid);
BUILTIN_HANDLER(F_MoveOutsideAll);
BUILTIN_HANDLER(F_MoveAndCollide);
BUILTIN_HANDLER(F_MoveBounceSolid);
BUILTIN_HANDLER(F_MoveBounceAll);
BUILTIN_HANDLER(F_MoveWrap);
BUILTIN_HANDLER(F_MotionSet);
BUILTIN_HANDLER(F_MotionAdd);
BUILTIN_HANDLER(F_DistanceToPoint);
BUILTIN_HANDLER(F_DistanceToObject);
