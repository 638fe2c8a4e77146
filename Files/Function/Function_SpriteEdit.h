/*
 * Declares the builtins that build sprites from surfaces or other sprites and write their frames
 * to disk.
 */
#pragma once
// Sprite frame editing builtins: copies, assignment, merging, alpha from
// another sprite, and frames saved as PNG files.
#include <cstdint>

#include "Files/Code/Code_Function.h"

void F_SpriteCreateFromSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The destination must already hold bitmaps, as a duplicated sprite does.
void F_SpriteAddFromSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteDuplicate(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteAssign(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteMerge(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteSetAlphaFromSprite(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteSave(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Saves the frames side by side in one image, or nothing if a frame lacks its pixels.
void F_SpriteSaveStrip(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
