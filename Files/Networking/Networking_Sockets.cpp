#include "Files/Networking/Networking_Sockets.h"

#include "Host/Net/Interfaces.h"

SocketSlot g_SocketTable[kSocketSlotCount];
std::atomic<uint8_t> g_NetworkInterfacesChanged{0};
std::vector<uint32_t> g_NetworkInterfaces;

std::recursive_mutex& NetworkLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex();
  return *lock;
}

bool Network_RefreshInterfaces() {
  if (g_NetworkInterfacesChanged.exchange(0) == 0) return false;
  g_NetworkInterfaces = host::net::LinkLocalIPv6Interfaces();
  return true;
}

// No script socket is opened yet, so none has a connect, a handshake, a
// membership or data pending; these are where that work goes.
void qvSocket::UpdateMulticast(const std::vector<uint32_t>&) {}
void qvSocket::UpdateConnection() {}
void qvSocket::Receive(int32_t) {}
void qvSocket::ReceiveDatagrams() {}
void qvSocket::Process(qvServer*) {}
void Rely_Update() {}

void Network_Update() {
  const bool refreshed = Network_RefreshInterfaces();
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  for (SocketSlot& slot : g_SocketTable) {
    if (!slot.inUse) continue;
    qvSocket* socket = slot.socket;
    if (socket != nullptr) {
      if (refreshed && socket->broadcastIPv6) socket->UpdateMulticast(g_NetworkInterfaces);
      socket->UpdateConnection();
    }
    if (slot.server != nullptr) {
      qvSocket* listening = slot.server->socket;
      if (refreshed && listening != nullptr && listening->broadcastIPv6)
        listening->UpdateMulticast(g_NetworkInterfaces);
      qvSocket::Process(slot.server);
    } else if (socket != nullptr && socket->receiveBuffer != nullptr && slot.link == nullptr && !socket->connecting &&
               !socket->webSocketHandshake && !socket->closing) {
      switch (socket->kind) {
        case 0:
        case 3:
        case 6:
        case 7: socket->Receive(0); break;
        case 1:
        case 4:
        case 5: socket->ReceiveDatagrams(); break;
        default: break;
      }
    }
  }
  Rely_Update();
}
