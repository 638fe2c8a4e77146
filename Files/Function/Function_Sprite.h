/*
 * Declares the builtins that read or change a sprite's size, origin, collision shape, playback
 * speed and nine-slice. They share one signature: the answer goes into result, and args holds the
 * script's argc arguments, counted from 0. The setters for the origin, box and mask call
 * Sprite_InvalidateInstanceBBoxes themselves, so their callers need not.
 */
#pragma once
// Sprite query, shape, speed and nine-slice builtins, and the tile-set
// queries the layer group registers.
#include <cstdint>

#include "Files/Code/Code_Function.h"

// Marks for recomputation the bounding boxes of the current room's instances
// (active, then deactivated) whose shape is the sprite.
void Sprite_InvalidateInstanceBBoxes(int32_t sprite);

void F_SpriteExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Like the size, origin and box queries below, gives -1 for a missing sprite. An origin or box
// side may itself be -1, so only sprite_exists settles whether the sprite is there.
void F_SpriteGetNumber(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetWidth(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetHeight(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetXOffset(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetYOffset(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetBBoxMode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetBBoxLeft(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetBBoxRight(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetBBoxTop(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetBBoxBottom(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteSetOffset(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Accepts modes 0 to 2, and for skeleton sprites not 0.
void F_SpriteSetBBoxMode(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteSetBBox(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Supports bitmap and skeleton sprites; other types are reported and left unchanged.
void F_SpriteCollisionMask(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Frees the sprite (frames, textures, masks) and leaves its slot empty.
void F_SpriteDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Writes the speed to the sprite and, if it has one, to its sequence.
void F_SpriteSetSpeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetSpeed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetSpeedType(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Creates and attaches a nine-slice if the sprite has none, so a query can change the sprite.
void F_SpriteGetNineSlice(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The second argument is a nine-slice object, or -1 to remove the current one.
void F_SpriteSetNineSlice(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteNineSliceCreate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Texture-page entries and glyph caches are not exposed: both give 0.
void F_SpriteGetTpe(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CacheSizeIgnored(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

void F_TilesetGetName(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Gives a struct with the tile set's measurements and a "frames" member for the animated tiles.
void F_TilesetGetInfo(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
