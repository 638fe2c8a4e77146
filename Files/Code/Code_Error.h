#pragma once
// Runtime error reporting: QVError for script-visible runtime errors, VMError
// for interpreter faults.
#include <cstdarg>

struct VMExecContext;

void QVError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VMError(VMExecContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void BuildErrorReport(const char* message);
void ShowRuntimeError(const char* text);
void ErrorDialog(const char* text);
void ErrorConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
