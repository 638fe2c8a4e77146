#pragma once
// Whether the calling instance would collide elsewhere, and the moves that
// collisions drive. Each core moves self to the trial position, tests and
// moves it back. A self that is not an instance is reported and gets the
// core's neutral result.
#include <cstdint>

class CDsList;
class CInstance;
struct QVObjectBase;

CInstance* Command_InstancePlace(QVObjectBase* self, int32_t target, CDsList* list, float x, float y);
bool Command_PlaceMeeting(QVObjectBase* self, int32_t target, float x, float y);
bool Command_PlaceEmpty(QVObjectBase* self, float x, float y);
bool Command_PlaceFree(QVObjectBase* self, float x, float y);
void Command_MoveSnap(QVObjectBase* self, float h, float v);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
void Command_MoveContact(QVObjectBase* self, bool all, float direction, float maximum);
void Command_MoveOutside(QVObjectBase* self, bool all, float direction, float maximum);
void Command_MoveBounce(QVObjectBase* self, bool advanced, bool all);

// Whether the instance stands at (x, y), a NaN coordinate matching a NaN
// one: a NaN stays NaN whatever is added, so a step that leaves the
// instance there leaves every later step of the same move the same.
bool Collision_StandsAt(const CInstance* self, float x, float y);

// Nearest integer, ties to even; outside the 32-bit range (or NaN) the
// smallest integer.
int32_t Collision_RoundToInt(float v);
