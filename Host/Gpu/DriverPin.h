#pragma once
// The system's GL driver keeps allocations for the life of the process and
// leaves them behind when it is unloaded; once loaded it stays, so windows
// and devices can come and go (a lost device, a game change).
namespace host::gpu {
void KeepDriverLoaded();
}  // namespace host::gpu
