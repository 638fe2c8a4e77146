#pragma once
// The GIF recorder builtins (gif_open, gif_add_surface, gif_save,
// gif_save_buffer); the Misc group registers them.
#include <cstdint>

struct RValue;
class CInstance;

void F_GifOpen(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GifAddSurface(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GifSave(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GifSaveBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
