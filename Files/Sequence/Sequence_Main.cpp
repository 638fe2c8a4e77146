/*
 * Holds the shared map id, which starts at -1 because no event is running yet.
 */
#include "Files/Sequence/Sequence_Main.h"

int32_t EventDataMap = -1;
