/*
 * Declares four handlers that share one signature, each taking a result slot, the self and other
 * instances, and an argument array with its count.
 */
#pragma once
// sprite_prefetch, sprite_flush and their array forms.
#include <cstdint>

#include "Files/Code/Code_Function.h"

void F_SpritePrefetch(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteFlush(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpritePrefetchMulti(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteFlushMulti(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
