#pragma once
// The session library's one log routine and its assertion report. The log is
// silent unless "rollback_log" is set; nothing in the library depends on it.
#include <cstdint>

// printf-style; the texts bring their own line ends.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether lines are written at all; lets a caller skip building a text
// that would only be thrown away.
bool LogEnabled();

// Tests watch the lines: while an observer is set every line is formatted
// (without its time) and handed to it, whether the log is on or not.
using LogObserver = void (*)(const char* line);
void SetLogObserver(LogObserver observer);

// The environment readers of the library. A missing variable gives false or 0;
// the number is the decimal integer at the start of the value; the flag is
// true for a number other than 0 or for "true" in any letter case.
bool GetEnvironmentFlag(const char* name);
int GetEnvironmentNumber(const char* name);

// The millisecond clock of the library: 32 bits, wrapping every 2^32 ms.
uint32_t RollbackTimeMs();

// Reports a broken internal invariant to the log and a message box, then ends
// the process with exit code 1.
[[noreturn]] void RollbackAssertionFailed(const char* expression, const char* file, int line);

// Internal invariants only: nothing a peer sends may reach one.
#define ROLLBACK_ASSERT(x) \
  do {                     \
    if (!(x)) RollbackAssertionFailed(#x, __FILE__, __LINE__); \
  } while (0)
