/*
 * Declares the handlers of the ds_map functions, one BUILTIN_HANDLER line for each and no bodies.
 * Their addresses also serve as plain function pointers: the C-level map services call
 * F_DsMapClear, F_DsMapAdd and F_DsMapAddList with a result, two instances, an argument count and
 * an argument array, so those names and that signature bind them too.
 */
#pragma once
// The ds_map builtins (the secure files apart).
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"

class CInstance;

BUILTIN_HANDLER(F_DsMapCreate);
BUILTIN_HANDLER(F_DsMapDestroy);
BUILTIN_HANDLER(F_DsMapClear);
BUILTIN_HANDLER(F_DsMapCopy);
BUILTIN_HANDLER(F_DsMapSize);
BUILTIN_HANDLER(F_DsMapEmpty);
BUILTIN_HANDLER(F_DsMapAdd);
BUILTIN_HANDLER(F_DsMapSet);
BUILTIN_HANDLER(F_DsMapSetPre);
BUILTIN_HANDLER(F_DsMapSetPost);
BUILTIN_HANDLER(F_DsMapAddList);
BUILTIN_HANDLER(F_DsMapAddMap);
BUILTIN_HANDLER(F_DsMapReplace);
BUILTIN_HANDLER(F_DsMapReplaceList);
BUILTIN_HANDLER(F_DsMapReplaceMap);
BUILTIN_HANDLER(F_DsMapDelete);
BUILTIN_HANDLER(F_DsMapExists);
BUILTIN_HANDLER(F_DsMapKeysToArray);
BUILTIN_HANDLER(F_DsMapValuesToArray);
BUILTIN_HANDLER(F_DsMapFindValue);
BUILTIN_HANDLER(F_DsMapIsMap);
BUILTIN_HANDLER(F_DsMapIsList);
BUILTIN_HANDLER(F_DsMapFindPrevious);
BUILTIN_HANDLER(F_DsMapFindNext);
BUILTIN_HANDLER(F_DsMapFindFirst);
BUILTIN_HANDLER(F_DsMapFindLast);
BUILTIN_HANDLER(F_DsMapWrite);
BUILTIN_HANDLER(F_DsMapRead);
