#pragma once
// The "File" builtin group: file system, text, binary and INI files, JSON,
// CSV (and the HTTP and ZIP front-ends, registered here in their places).
// Registered once in its fixed order (function ids are positions in the
// builtin table).
#include <cstdint>

// Empties the open-file tables, then registers the group's builtins.
void File_InitFunctions();

// Game end: saves and closes every file still open (binary, text and the
// current INI), then detaches the pending asynchronous requests: their
// completions never run; each is freed, with its clean-up, once its worker
// is done with it (now, or at File_ReapAbandonedRequests).
void File_Shutdown();
// Frees the detached requests that have finished since; call once worker
// threads are stopped. The count still held afterwards.
int32_t File_ReapAbandonedRequests();

// Where parameter_count and parameter_string read the command line; the
// runner shell installs its list (none: no parameters).
using ParameterCountFn = int32_t (*)();
using ParameterStringFn = const char* (*)(int32_t index);
void File_SetParameterSource(ParameterCountFn count, ParameterStringFn text);
// The installed list: 0 and null without one, null for an index outside it.
int32_t File_ParameterCount();
const char* File_ParameterString(int32_t index);
