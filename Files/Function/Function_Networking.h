#pragma once
// The socket builtins of the "Networking.." group.
#include <cstdint>

// Clears the socket table and registers the network_* builtins.
void Networking_RegisterFunctions();

// network_send_udp (framed) and network_send_udp_raw share this; name is
// the builtin's own for its messages.
double SendUDP(int32_t socketId, const char* host, int32_t port, int32_t bufferId, int32_t size, bool framed,
               const char* name);
