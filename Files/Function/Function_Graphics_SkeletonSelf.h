#pragma once
// What the skeleton builtins share: self's skeleton instance once self is
// known to be an instance, and sprite arguments.
#include <cstdint>

struct RValue;
struct SkeletonInstance;
class CInstance;
class CSprite;

bool SkeletonBuiltin_IsInstance(const CInstance* self);
// Reports a call from outside an instance; such a caller has no skeleton.
SkeletonInstance* SkeletonBuiltin_SelfSkeleton(CInstance* self);
// Argument `index` as a sprite, with the reference error for a bad one; null then.
CSprite* SkeletonBuiltin_Sprite(RValue* args, int32_t index, int32_t* spriteIndex = nullptr);
