#pragma once
// Watch expressions and breakpoint conditions: small code blocks the IDE
// compiles, with link tables naming the variables, functions and strings
// they use. They are linked against this game's tables and run in the
// stopped code's frame with errors kept quiet.
#include <cstdint>

class IBuffer;
struct DebugRequestReader;

// Command 10: u32 n, then per watch u32 id and an expression block. The
// answer is u32 n, then per watch its id and value ("Unable to evaluate"
// when a variable is unknown or the run raised an error).
void Debug_EvaluateWatches(IBuffer* reply, DebugRequestReader& in);

// A breakpoint condition (one expression block): its value as a number;
// 1.0 when it cannot be read or its run raised an error, so it breaks.
double Debug_EvaluateCondition(IBuffer* condition);
