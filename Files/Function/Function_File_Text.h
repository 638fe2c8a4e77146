#pragma once
// Text files of the File group: handles 1 to 31 (their own numbers), read
// and written as bytes held in memory; a file open for writing reaches the
// disk when it is closed.
#include <cstdint>

struct RValue;
class CInstance;

void F_FileTextOpenFromString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextOpenRead(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextOpenWrite(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextOpenAppend(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextClose(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextReadString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextReadReal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextReadln(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextEof(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextEoln(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextWriteString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextWriteReal(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_FileTextWriteln(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Numbers written with a comma as the decimal point: 0 for null, empty or
// texts of 64 bytes or more.
double TextToRealComma(const char* text);
