#pragma once
// The step's event passes: step, alarm, the position-dependent Other events
// and the asynchronous event. Each walks the objects that have the event, and
// skips instances made during the pass. Main thread only.
#include <cstdint>

// Step phase 1 begin step, 0 step, 2 end step.
void HandleStep(int32_t phase);
// Counts alarms 0 to 11 down and runs those that reach 0.
void HandleAlarm();
// Outside room, intersect boundary, outside view and boundary view.
void HandleOther();
// The asynchronous event of one kind (the map in async_load is the caller's);
// installed as the dispatcher of PerformAsyncEvent.
void DispatchAsyncEvent(int32_t kind);
void Dispatch_Install();
