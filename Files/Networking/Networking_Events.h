#pragma once
// The asynchronous networking events: a ds_map of results queued as the
// networking event, keys in the order the game reads them. The socket lock
// is taken before the ds_map lock, always.
#include <cstdint>

// "type" 1 (connected) or 2 (disconnected) for a client of a server.
void PostNetworkConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort, const char* ip,
                             bool connected);
// "type" 4: an asynchronous connect finished; the address and port are the
// socket's.
void PostNonBlockingConnectEvent(int32_t socketId, bool succeeded);
// "type" 3 for a buffer already made; messageType only for WebSocket messages.
void PostNetworkDataEventById(int32_t socketId, int32_t bufferId, int32_t size, const int32_t* messageType);
// A map holding only "type".
void PostNetworkEvent(int32_t type);
