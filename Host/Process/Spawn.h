#pragma once
// Starting another copy of the runner, and the shared memory block handed to
// it. The child is held at start-up until the parent releases it: it waits
// for one byte on a pipe whose read end it inherits (named in
// KOVRA_RUNNER_START_FD).
#include <cstddef>
#include <cstdint>

namespace host {

// The running executable's full path; false when unknown or when it does
// not fit (size includes the terminator).
bool GetExecutablePath(char* out, size_t size);

struct ChildProcess {
  int pid = -1;
  int startFd = -1;  // write end of the start pipe, -1 once released
};

// Starts the runner's own executable (program is its argv[0]) with the
// parameters (split at blanks; double quotes group) in the working folder
// (null or empty: the current one), with the current environment. The child
// is held until ReleaseChild. Returns 0, or the system error number.
int StartHeldChild(const char* program, const char* parameters, const char* workingFolder, ChildProcess* child);
// Lets the child run and forgets the start pipe.
void ReleaseChild(ChildProcess* child);
// Whether the child has ended (it is then reaped).
bool ChildHasExited(ChildProcess* child);
// Child side: waits for the parent's start signal when this process was
// started held; returns at once otherwise.
void WaitForStartSignal();

// An inheritable shared memory block. Returns the descriptor (-1 on
// failure) and the mapping in *memory.
int CreateSharedBlock(size_t size, void** memory);
// Maps a block handed down by the parent; null when the descriptor is no
// such block.
void* OpenSharedBlock(int fd, size_t size);
void CloseSharedBlock(int fd, void* memory, size_t size);

}  // namespace host
