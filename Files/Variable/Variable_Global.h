#pragma once
// The global built-in variables: engine state that scripts read and write as
// variables without an instance prefix (the running script's arguments,
// constants, the current room and its views, input, the legacy score, lives
// and health, clocks, the event being run, the last error, a few handles).
// BuiltinVariable_RegisterGlobals (Variable_BuiltIn.h) enters them after the
// instance variables, then lets the platform, rollback and wallpaper
// registrars add theirs.
#include <cstdint>

struct RValue;

// Code points keyboard_string keeps (longer text is cut), without the
// terminator.
constexpr int32_t kKeyboardStringLimit = 1024;

// Sets the working directory (SetWorkingDirectory, Run_Folders.h) to the
// folder part of the package path: up to and including its last "/", else
// its last "\"; "" when it has neither. Prints it on the debug console.
// Called when the package is opened.
void InitWorkingDirectory(const char* packagePath);

// v becomes a string of the folder, with "\" appended when it does not end in
// "/" or "\" (an empty folder stays empty). v must be fresh (nothing is
// released).
void SetRValueDirectory(RValue* v, const char* folder);
