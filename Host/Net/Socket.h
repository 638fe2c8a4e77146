#pragma once
// Blocking TCP client sockets.
#include <cstdint>

namespace host::net {

// A connected socket, or -1 with the system's error in *error.
int32_t TcpConnect(const char* host, int32_t port, int32_t* error);
void Close(int32_t socket);

}  // namespace host::net
