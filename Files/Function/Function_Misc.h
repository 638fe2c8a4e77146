#pragma once
// The "Misc" builtin group: events, external libraries, window, debug
// output, variables and structs, the collector, clipboard, dates and
// extension queries.

// With NoExternalCalls (the runner flags: -steam, or the general header's
// flag 0x1000) the external-library builtins are left out.

void Function_Misc_Register();
