#pragma once
// What the movement builtins share with the collision builtins.
#include <cstdint>

struct RValue;
class CInstance;
class CDsList;

// The first thing self would meet at (x, y) as a reference payload, or -1.
// The target is an object, an instance id, -3, an instance, object or
// tile-map reference, or an array of these.
int64_t CollisionTarget_InstancePlace(CInstance* self, RValue* target, float x, float y);
// Appends the hits (instance pointers or tile-map references) to the list
// as references; ordered: nearest to (ox, oy) first.
void CopyHitsToList(CDsList* hits, CDsList* list, bool ordered, float ox, float oy);
