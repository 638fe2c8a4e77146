#pragma once
// INI files of the File group: one current INI at a time, written back when
// it is closed (or replaced) after a change.
#include <cstdint>

struct RValue;
class CInstance;

void F_IniOpenFromString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniOpen(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniClose(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniReadString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniReadReal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniWriteString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniWriteReal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniKeyExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniSectionExists(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniKeyDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_IniSectionDelete(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Closes the current INI, writing it when changed (game end).
void Ini_CloseCurrent();
