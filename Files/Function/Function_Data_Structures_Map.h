#pragma once
// The ds_map builtins (the secure files apart).
#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

#define DS_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

DS_BUILTIN(F_DsMapCreate);
DS_BUILTIN(F_DsMapDestroy);
DS_BUILTIN(F_DsMapClear);
DS_BUILTIN(F_DsMapCopy);
DS_BUILTIN(F_DsMapSize);
DS_BUILTIN(F_DsMapEmpty);
DS_BUILTIN(F_DsMapAdd);
DS_BUILTIN(F_DsMapSet);
DS_BUILTIN(F_DsMapSetPre);
DS_BUILTIN(F_DsMapSetPost);
DS_BUILTIN(F_DsMapAddList);
DS_BUILTIN(F_DsMapAddMap);
DS_BUILTIN(F_DsMapReplace);
DS_BUILTIN(F_DsMapReplaceList);
DS_BUILTIN(F_DsMapReplaceMap);
DS_BUILTIN(F_DsMapDelete);
DS_BUILTIN(F_DsMapExists);
DS_BUILTIN(F_DsMapKeysToArray);
DS_BUILTIN(F_DsMapValuesToArray);
DS_BUILTIN(F_DsMapFindValue);
DS_BUILTIN(F_DsMapIsMap);
DS_BUILTIN(F_DsMapIsList);
DS_BUILTIN(F_DsMapFindPrevious);
DS_BUILTIN(F_DsMapFindNext);
DS_BUILTIN(F_DsMapFindFirst);
DS_BUILTIN(F_DsMapFindLast);
DS_BUILTIN(F_DsMapWrite);
DS_BUILTIN(F_DsMapRead);

#undef DS_BUILTIN
