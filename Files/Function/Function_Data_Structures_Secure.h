#pragma once
// Secure ds_map files and buffers: the map's JSON text in Base64 behind an
// 80-character header derived from the machine's identity, so that only
// the machine that wrote them loads them back.
#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

// A new engine block with the 80 header characters and a terminator.
char* BuildSecureHeader();
// The first 80 bytes equal a freshly built header.
bool CheckSecureHeader(const char* block);
// The machine identity as a new engine block ("NOT SUPPORTED" when unknown).
void GetMachineId(char** out);

void F_DsMapSecureSave(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapSecureLoad(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapSecureSaveBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DsMapSecureLoadBuffer(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
