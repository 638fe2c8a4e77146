#pragma once
// The update's asynchronous pass: finished HTTP threads reaped, deferred
// callbacks run, finished requests turned into asynchronous events.
#include "Files/Code/RValue.h"

// Once per update phase, main thread.
void ProcessAsyncEvents();
// Appends a call of the callable value (with the argument 0) for the next pass.
void QueueDeferredCallback(const RValue* value);
// The deferred calls waiting (tests; shutdown frees them).
int32_t DeferredCallback_Count();
void DeferredCallback_FreeAll();
