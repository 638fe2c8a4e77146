#pragma once
// The ds_list, ds_stack, ds_queue and ds_priority builtins.
#include <cstdint>

#include "Files/Code/RValue.h"

class CInstance;

#define DS_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

DS_BUILTIN(F_DsStackCreate);
DS_BUILTIN(F_DsStackDestroy);
DS_BUILTIN(F_DsStackClear);
DS_BUILTIN(F_DsStackCopy);
DS_BUILTIN(F_DsStackSize);
DS_BUILTIN(F_DsStackEmpty);
DS_BUILTIN(F_DsStackPush);
DS_BUILTIN(F_DsStackPop);
DS_BUILTIN(F_DsStackTop);
DS_BUILTIN(F_DsStackWrite);
DS_BUILTIN(F_DsStackRead);

DS_BUILTIN(F_DsQueueCreate);
DS_BUILTIN(F_DsQueueDestroy);
DS_BUILTIN(F_DsQueueClear);
DS_BUILTIN(F_DsQueueCopy);
DS_BUILTIN(F_DsQueueSize);
DS_BUILTIN(F_DsQueueEmpty);
DS_BUILTIN(F_DsQueueEnqueue);
DS_BUILTIN(F_DsQueueDequeue);
DS_BUILTIN(F_DsQueueHead);
DS_BUILTIN(F_DsQueueTail);
DS_BUILTIN(F_DsQueueWrite);
DS_BUILTIN(F_DsQueueRead);

DS_BUILTIN(F_DsListCreate);
DS_BUILTIN(F_DsListDestroy);
DS_BUILTIN(F_DsListClear);
DS_BUILTIN(F_DsListCopy);
DS_BUILTIN(F_DsListSize);
DS_BUILTIN(F_DsListEmpty);
DS_BUILTIN(F_DsListAdd);
DS_BUILTIN(F_DsListInsert);
DS_BUILTIN(F_DsListReplace);
DS_BUILTIN(F_DsListDelete);
DS_BUILTIN(F_DsListFindIndex);
DS_BUILTIN(F_DsListFindValue);
DS_BUILTIN(F_DsListIsMap);
DS_BUILTIN(F_DsListIsList);
DS_BUILTIN(F_DsListMarkAsList);
DS_BUILTIN(F_DsListMarkAsMap);
DS_BUILTIN(F_DsListSort);
DS_BUILTIN(F_DsListShuffle);
DS_BUILTIN(F_DsListWrite);
DS_BUILTIN(F_DsListRead);
DS_BUILTIN(F_DsListSet);
DS_BUILTIN(F_DsListSetPost);
DS_BUILTIN(F_DsListSetPre);

DS_BUILTIN(F_DsPriorityCreate);
DS_BUILTIN(F_DsPriorityDestroy);
DS_BUILTIN(F_DsPriorityClear);
DS_BUILTIN(F_DsPriorityCopy);
DS_BUILTIN(F_DsPrioritySize);
DS_BUILTIN(F_DsPriorityEmpty);
DS_BUILTIN(F_DsPriorityAdd);
DS_BUILTIN(F_DsPriorityChangePriority);
DS_BUILTIN(F_DsPriorityFindPriority);
DS_BUILTIN(F_DsPriorityDeleteValue);
DS_BUILTIN(F_DsPriorityDeleteMin);
DS_BUILTIN(F_DsPriorityFindMin);
DS_BUILTIN(F_DsPriorityDeleteMax);
DS_BUILTIN(F_DsPriorityFindMax);
DS_BUILTIN(F_DsPriorityWrite);
DS_BUILTIN(F_DsPriorityRead);

#undef DS_BUILTIN
