/*
 * Declares the handlers that scripts reach for these four containers, grouped by container. They
 * share one signature, supplied by BUILTIN_HANDLER: a result to write, two instance pointers, an
 * argument count and the argument array. Containers are passed as references inside the arguments,
 * so none of the container classes has to be known here.
 */
#pragma once
// The ds_list, ds_stack, ds_queue and ds_priority builtins.
#include <cstdint>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"

// A forward declaration is enough, since the handlers take instances only by pointer.
class CInstance;

BUILTIN_HANDLER(F_DsStackCreate);
BUILTIN_HANDLER(F_DsStackDestroy);
BUILTIN_HANDLER(F_DsStackClear);
BUILTIN_HANDLER(F_DsStackCopy);
BUILTIN_HANDLER(F_DsStackSize);
BUILTIN_HANDLER(F_DsStackEmpty);
// Takes any number of values after the stack, as do the enqueue and list add handlers.
BUILTIN_HANDLER(F_DsStackPush);
// Removes the top value, while F_DsStackTop only copies it.
BUILTIN_HANDLER(F_DsStackPop);
BUILTIN_HANDLER(F_DsStackTop);
BUILTIN_HANDLER(F_DsStackWrite);
BUILTIN_HANDLER(F_DsStackRead);

BUILTIN_HANDLER(F_DsQueueCreate);
BUILTIN_HANDLER(F_DsQueueDestroy);
BUILTIN_HANDLER(F_DsQueueClear);
BUILTIN_HANDLER(F_DsQueueCopy);
BUILTIN_HANDLER(F_DsQueueSize);
BUILTIN_HANDLER(F_DsQueueEmpty);
BUILTIN_HANDLER(F_DsQueueEnqueue);
BUILTIN_HANDLER(F_DsQueueDequeue);
BUILTIN_HANDLER(F_DsQueueHead);
BUILTIN_HANDLER(F_DsQueueTail);
BUILTIN_HANDLER(F_DsQueueWrite);
BUILTIN_HANDLER(F_DsQueueRead);

BUILTIN_HANDLER(F_DsListCreate);
BUILTIN_HANDLER(F_DsListDestroy);
BUILTIN_HANDLER(F_DsListClear);
// The copy does not own nested structures; the source keeps them.
BUILTIN_HANDLER(F_DsListCopy);
BUILTIN_HANDLER(F_DsListSize);
BUILTIN_HANDLER(F_DsListEmpty);
BUILTIN_HANDLER(F_DsListAdd);
BUILTIN_HANDLER(F_DsListInsert);
BUILTIN_HANDLER(F_DsListReplace);
BUILTIN_HANDLER(F_DsListDelete);
BUILTIN_HANDLER(F_DsListFindIndex);
BUILTIN_HANDLER(F_DsListFindValue);
BUILTIN_HANDLER(F_DsListIsMap);
BUILTIN_HANDLER(F_DsListIsList);
BUILTIN_HANDLER(F_DsListMarkAsList);
BUILTIN_HANDLER(F_DsListMarkAsMap);
BUILTIN_HANDLER(F_DsListSort);
BUILTIN_HANDLER(F_DsListShuffle);
BUILTIN_HANDLER(F_DsListWrite);
BUILTIN_HANDLER(F_DsListRead);
BUILTIN_HANDLER(F_DsListSet);
// Differs from F_DsListSetPre in its answer: that one gives the new value.
BUILTIN_HANDLER(F_DsListSetPost);
BUILTIN_HANDLER(F_DsListSetPre);

BUILTIN_HANDLER(F_DsPriorityCreate);
BUILTIN_HANDLER(F_DsPriorityDestroy);
BUILTIN_HANDLER(F_DsPriorityClear);
BUILTIN_HANDLER(F_DsPriorityCopy);
BUILTIN_HANDLER(F_DsPrioritySize);
BUILTIN_HANDLER(F_DsPriorityEmpty);
BUILTIN_HANDLER(F_DsPriorityAdd);
BUILTIN_HANDLER(F_DsPriorityChangePriority);
BUILTIN_HANDLER(F_DsPriorityFindPriority);
BUILTIN_HANDLER(F_DsPriorityDeleteValue);
BUILTIN_HANDLER(F_DsPriorityDeleteMin);
BUILTIN_HANDLER(F_DsPriorityFindMin);
BUILTIN_HANDLER(F_DsPriorityDeleteMax);
BUILTIN_HANDLER(F_DsPriorityFindMax);
BUILTIN_HANDLER(F_DsPriorityWrite);
BUILTIN_HANDLER(F_DsPriorityRead);
