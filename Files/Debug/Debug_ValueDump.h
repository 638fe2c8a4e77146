#pragma once
// One-line text of any script value on a console (instance dumps).
class IConsole;
struct RValue;

// No line end is added; arrays are shown up to 30 elements.
void DumpRValue(IConsole* console, const RValue* value);

// The C text of a string value; null for other kinds.
const char* GetRValueString(const RValue* value);
