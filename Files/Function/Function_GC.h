#pragma once
// Script control of the collector: forcing a collection, switching it off,
// its time budget per step and the statistics of the last collection.
#include <cstdint>

struct RValue;
class CInstance;

void Function_GC_RegisterFunctions();

void F_GCCollect(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCEnable(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCIsEnabled(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCTargetFrameTime(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCGetTargetFrameTime(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_GCGetStats(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
