#pragma once
// sprite_add_ext: a new sprite filled from an image file or a web address
// in the background.
#include <cstdint>

struct RValue;
class CInstance;

// sprite_add and sprite_replace load a file or "data:" URI within the call.
void F_SpriteAdd(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteReplace(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteAddExt(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Frees the table's names and empties the name map, for the owner of a
// table filled by hand that run-time adds grew.
void SpriteAddExt_FreeSlotNames();
