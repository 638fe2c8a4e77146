#include "Files/Networking/Networking_Sockets.h"

#include <algorithm>

#include "Files/Base/Console.h"
#include "Files/Networking/Networking_Rely.h"
#include "Host/Net/Interfaces.h"
#include "Platform/MemoryManager.h"

SocketSlot g_SocketTable[kSocketSlotCount];
// Set at first so the first refresh builds the set.
std::atomic<uint8_t> g_NetworkInterfacesChanged{1};
std::vector<uint32_t> g_NetworkInterfaces;

std::recursive_mutex& NetworkLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex();
  return *lock;
}

qvSocket::qvSocket(int32_t type_, int32_t maxMessageSize_) : type(type_), maxMessageSize(maxMessageSize_) {
  g_NetworkLastResult = 0;
  Network_WatchInterfaces();
}

qvSocket::qvSocket(int32_t handle_, int32_t type_, bool) : qvSocket(type_, kServerMessageLimit) {
  handle = handle_;
  AllocReceiveBuffer(4096);
}

qvSocket::~qvSocket() {
  QV_FREE(recvBuffer);
  QV_FREE(sendBuffer);
  QV_FREE(partial);
  recvBuffer = sendBuffer = partial = nullptr;
  Close();
}

void qvSocket::AllocReceiveBuffer(int32_t size) {
  QV_FREE(recvBuffer);
  recvBuffer = size > 0 ? static_cast<uint8_t*>(QV_ALLOC(static_cast<size_t>(size))) : nullptr;
  recvBufferSize = recvBuffer != nullptr ? size : 0;
}

qvServer::qvServer(bool raw_) : raw(raw_) {}

qvServer::~qvServer() { delete listener; }

bool qvServer::RemoveClient(qvSocket* socket) {
  auto it = std::find(clients.begin(), clients.end(), socket);
  if (it == clients.end()) return false;
  *it = clients.back();
  clients.pop_back();
  --clientCount;
  return true;
}

int32_t AllocSocketSlot() {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  for (int32_t id = 0; id < kSocketSlotCount; ++id) {
    SocketSlot& slot = g_SocketTable[id];
    if (slot.inUse) continue;
    slot = SocketSlot{};
    slot.inUse = true;
    return id;
  }
  return -1;
}

namespace {

// The work of a free once the lock is held and the id is known good.
void FreeSlot(int32_t id) {
  SocketSlot& slot = g_SocketTable[id];
  if (!slot.inUse) return;
  slot.inUse = false;
  if (qvServer* server = slot.server) {
    for (SocketSlot& client : g_SocketTable) {
      if (client.owner != server) continue;
      server->RemoveClient(client.socket);
      delete client.socket;
      client = SocketSlot{};
    }
    delete server;
  } else if (qvSocket* socket = slot.socket) {
    if (slot.owner != nullptr) slot.owner->RemoveClient(socket);
    socket->Close();
    socket->state = 3;
    delete socket;
  }
  slot = SocketSlot{};
}

}  // namespace

void FreeSocket(int32_t id) {
  if (id < 0 || id >= kSocketSlotCount) {
    ErrorConsole->Output("FreeSocket: Specified socket %d invalid\n", id);
    return;
  }
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  FreeSlot(id);
}

int32_t FreeSocket(qvSocket* socket) {
  for (int32_t id = 0; id < kSocketSlotCount; ++id) {
    if (g_SocketTable[id].socket != socket || socket == nullptr) continue;
    FreeSocket(id);
    return id;
  }
  return -1;
}

void Network_ClearSocketTable() {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  for (SocketSlot& slot : g_SocketTable) slot = SocketSlot{};
}

void Network_FreeAllSockets() {
  for (int32_t id = 0; id < kSocketSlotCount; ++id) {
    std::lock_guard<std::recursive_mutex> hold(NetworkLock());
    FreeSlot(id);
  }
}

bool Network_RefreshInterfaces() {
  if (host::net::DrainInterfaceChanges()) g_NetworkInterfacesChanged.store(1);
  if (g_NetworkInterfacesChanged.exchange(0) == 0) return false;
  g_NetworkInterfaces = host::net::LinkLocalIPv6Interfaces();
  return true;
}

// Connects, handshakes, reads and servers are filled in beside the framing.
void qvSocket::UpdateConnection() {}
void qvSocket::Receive(int32_t) {}
void qvSocket::ReceiveDatagrams() {}
void qvSocket::Process(qvServer*) {}

void Network_Update() {
  const bool refreshed = Network_RefreshInterfaces();
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  for (SocketSlot& slot : g_SocketTable) {
    if (!slot.inUse) continue;
    qvSocket* socket = slot.socket;
    if (socket != nullptr) {
      if (refreshed && socket->multicast) socket->UpdateMulticast(g_NetworkInterfaces);
      socket->UpdateConnection();
    }
    if (slot.server != nullptr) {
      qvSocket* listening = slot.server->listener;
      if (refreshed && listening != nullptr && listening->multicast) listening->UpdateMulticast(g_NetworkInterfaces);
      qvSocket::Process(slot.server);
    } else if (socket != nullptr && socket->recvBuffer != nullptr && slot.owner == nullptr && !socket->connecting &&
               !socket->wsConnecting && !socket->handshaking) {
      if (IsStreamKind(socket->type))
        socket->Receive(0);
      else if (IsDatagramKind(socket->type))
        socket->ReceiveDatagrams();
    }
  }
  Rely_Update();
}
