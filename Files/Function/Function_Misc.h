#pragma once
// The "Misc" builtin group: events, external libraries, window, debug
// output, variables and structs, the collector, clipboard, dates and
// extension queries.

// Set by -steam and by the general header's flag 0x1000 before registration:
// the external-library builtins are left out.
extern bool NoExternalCalls;

void Function_Misc_Register();
