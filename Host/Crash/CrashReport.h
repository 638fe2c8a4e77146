#pragma once
// The crash report of a runner that asked for one ("-minidump",
// "-fullminidump", "-headless"): a fault on any thread prints a trace on
// standard output, writes a dump file named by a fresh UUID and ends the
// process with exit code 1. The handler runs on an alternate stack, writes
// only prepared texts and numbers, allocates nothing and runs no script code.
#include <cstddef>

namespace host {

struct CrashReportOptions {
  const char* dumpFolder = nullptr;  // null or "": no dump file
  bool writeDump = true;
  bool fullDump = false;  // recorded in the dump's header line
};

// Installs (or re-arms with new options) the handlers for SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT. The dump file's path is fixed here.
void InstallCrashReport(const CrashReportOptions& options);
void RemoveCrashReport();

// The dump file the next crash writes ("" when none): "<folder>/<uuid>.dmp",
// one separator whether or not the folder ends with one.
const char* CrashDumpPath();

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" from the system's random source;
// out holds at least 37 bytes.
void MakeUuidText(char* out);

// Joins folder and file with exactly one '/' (a trailing '/' or '\' of the
// folder counts). False when it does not fit.
bool JoinDumpPath(char* out, size_t size, const char* folder, const char* file);

}  // namespace host
