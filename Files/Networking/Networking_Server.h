#pragma once
// Servers: opening the listening socket, admitting and refusing clients,
// reading them and draining a datagram server.
#include <cstdint>

#include "Files/Networking/Networking_Sockets.h"

// What a refused client is sent before its connection is closed.
constexpr char kNetworkRefusal[] = "KV:BYE";
