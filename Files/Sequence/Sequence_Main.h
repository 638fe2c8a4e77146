#pragma once
// Sequence state that the instance variables read.
#include <cstdint>

// The ds_map of the sequence or animation event being run (event_data); -1
// outside such events.
extern int32_t EventDataMap;
