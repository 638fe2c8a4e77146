#pragma once
// The input phase of a step: the input update of Files/IO (live input, or
// the "-playback" file's record, then the "-record" file), and the pause
// event the platform layer raises.
#include "Files/Function/Function_Platform.h"  // the pause event the input phase runs
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Record.h"

void UpdateIO();
// The next call of UpdateIO is a first call again (a new run).
void UpdateIO_Reset();
