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

}  // namespace host::net
