#pragma once
// The object model's string-keyed name map, made empty with 8 slots by every
// run's early initialisation.
#include <cstdint>

#include "Platform/CHashMap.h"

using ObjectModelNameMap = CHashMap<const char*, int32_t>;
extern ObjectModelNameMap* g_ObjectModelNameMap;

// A new empty map of 8 slots (an earlier one is freed first).
void ObjectModelNames_Create();
void ObjectModelNames_Free();
