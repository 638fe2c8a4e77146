#include "Files/Networking/Networking_Manager.h"

#include <cerrno>

#include "Files/Base/Console.h"
#include "Host/Net/Socket.h"

NetworkManager* g_NetworkManager = nullptr;

bool NetworkManager::Connect() {
  Disconnect();
  ReleaseConsole->Output("Connecting to %s:%i...\n", host, port);
  int32_t error = 0;
  socket = host::net::TcpConnect(host, port, &error);
  if (socket < 0) {
    ErrorConsole->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", host, port, -1, error);
    return false;
  }
  return true;
}

void NetworkManager::Disconnect() {
  host::net::Close(socket);
  socket = -1;
}

// The companion's configuration and subscription packets are not read yet:
// the link only stays open.
void NetworkManager::Process() {}
