#pragma once
// A script value naming a sequence of the sequence table.
struct RValue;
class CSequence;

// A sequence struct gives itself (a struct of another kind nothing); a
// string is a sequence name, matched exactly, the first match winning;
// anything else is a "sequence" reference or a number, an index outside
// the table being reported as an invalid reference. Null when none.
CSequence* Sequence_FromRValue(RValue* value);
