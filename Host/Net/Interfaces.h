#pragma once
// The machine's network interfaces.
#include <cstdint>
#include <vector>

namespace host::net {

// The indexes of the interfaces that carry an IPv6 link-local address, in
// increasing order, each once.
std::vector<uint32_t> LinkLocalIPv6Interfaces();

// Some interface other than loopback is up with an address.
bool HasActiveInterface();

// Opens the watch on address and link changes (once; later calls answer 0):
// 0, or the system's error.
int32_t WatchInterfaceChanges();
// Reads every change notice that has arrived without waiting; true when
// there was one.
bool DrainInterfaceChanges();

}  // namespace host::net
