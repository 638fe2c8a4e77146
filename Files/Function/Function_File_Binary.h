#pragma once
// Binary files of the File group: handles 1 to 31, the whole file held in
// memory and written back at close.
#include <cstdint>

struct RValue;
class CInstance;

void F_FileBinOpen(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileBinRewrite(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileBinClose(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileBinPosition(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileBinSize(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileBinSeek(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileBinReadByte(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileBinWriteByte(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
