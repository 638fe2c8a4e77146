/*
 * Keeps a fixed table of sockets and servers, addressed by index, and advances each of them once
 * per update. A slot is taken under the network lock, filled with a socket or a server, and
 * emptied by FreeSlot, which takes a server's clients along with it. Network_Update walks the
 * slots in order: it writes held data, advances connects, then reads, leaving accepted clients to
 * their server. SocketSet tells a server which of its sockets have something to read.
 */
#include "Files/Networking/Networking_Sockets.h"

#include <algorithm>

#include <poll.h>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Networking/Networking_Events.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Rely.h"
#include "Host/Http/WebSocket.h"
#include "Host/Net/Interfaces.h"
#include "Platform/MemoryManager.h"

SocketSlot g_SocketTable[kSocketSlotCount];
// Set at first so the first refresh builds the set.
std::atomic<uint8_t> g_NetworkInterfacesChanged{1};
std::vector<uint32_t> g_NetworkInterfaces;

// The mutex is never deleted, so it stays usable while static objects are destroyed at exit. It
// has to be recursive: Network_NewSocketEntry holds it while AllocSocketSlot takes it again.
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
  DestroyWebSocketClient();
  delete wsUrl;
  wsUrl = nullptr;
  QV_FREE(recvBuffer);
  QV_FREE(sendBuffer);
  QV_FREE(partial);
  recvBuffer = sendBuffer = partial = nullptr;
  delete replyBuffer;
  replyBuffer = nullptr;
  Close();
}

void qvSocket::AllocReceiveBuffer(int32_t size) {
  QV_FREE(recvBuffer);
  recvBuffer = size > 0 ? static_cast<uint8_t*>(QV_ALLOC(static_cast<size_t>(size))) : nullptr;
  recvBufferSize = recvBuffer != nullptr ? size : 0;
}

qvServer::qvServer(bool raw_) : raw(raw_) {
  recvBuffer = static_cast<uint8_t*>(QV_ALLOC(65536));
  recvBufferSize = recvBuffer != nullptr ? 65536 : 0;
  Network_WatchInterfaces();
}

qvServer::~qvServer() {
  // A debugger client is known only to the set, so it goes with it.
  for (int32_t i = 0; set != nullptr && i < set->count; ++i) {
    qvSocket* member = set->sockets[i];
    // The listener is deleted once, below. Clients that are not debuggers belong to table slots,
    // and FreeSlot takes those out of the set before it deletes the server.
    if (member == listener || !member->isDebugger) continue;
    member->state = 3;
    delete member;
  }
  delete listener;
  delete set;
  QV_FREE(recvBuffer);
}

bool qvServer::RemoveClient(qvSocket* socket) {
  if (set == nullptr || !set->Remove(socket)) return false;
  --clientCount;
  return true;
}

bool SocketSet::Add(qvSocket* socket) {
  if (count >= kCapacity) return false;
  const int32_t handle = socket->handle;
  // Membership and polling have separate limits. With 64 handles listed, a socket with a 65th is
  // still stored and the answer is true, but IsReady finds no entry for it and reports false.
  if (readCount < kPolled && !IsListed(handle)) {
    readHandles[readCount] = handle;
    readReady[readCount] = false;
    ++readCount;
  }
  sockets[count++] = socket;
  return true;
}

bool SocketSet::IsListed(int32_t handle) const {
  for (int32_t i = 0; i < readCount; ++i)
    if (readHandles[i] == handle) return true;
  return false;
}

bool SocketSet::Remove(qvSocket* socket) {
  int32_t at = 0;
  while (at < count && sockets[at] != socket) ++at;
  if (at == count) return false;
  for (int32_t i = 0; i < readCount; ++i) {
    if (readHandles[i] != socket->handle) continue;
    for (int32_t j = i + 1; j < readCount; ++j) {
      readHandles[j - 1] = readHandles[j];
      readReady[j - 1] = readReady[j];
    }
    --readCount;
    break;
  }
  // The last member fills the gap, so the order changes: removing index 1 of 4 puts the former
  // index 3 there. A loop that removes while walking forward has to look at the same index again.
  sockets[at] = sockets[count - 1];
  sockets[--count] = nullptr;
  return true;
}

int32_t SocketSet::Select() {
  for (int32_t i = 0; i < readCount; ++i) readReady[i] = false;
  if (readCount == 0) return 0;
  pollfd polled[kPolled];
  for (int32_t i = 0; i < readCount; ++i) polled[i] = pollfd{readHandles[i], POLLIN, 0};
  const int rc = ::poll(polled, static_cast<nfds_t>(readCount), 0);
  if (rc <= 0) return rc;
  int32_t ready = 0;
  for (int32_t i = 0; i < readCount; ++i) {
    // A closed or failed peer reads as ready, as select reports it.
    readReady[i] = (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    if (readReady[i]) ++ready;
  }
  // This can be less than poll's own count, since a handle marked only POLLNVAL counts there but
  // not here.
  return ready;
}

bool SocketSet::IsReady(int32_t handle) const {
  if (handle == kNoHandle) return false;
  for (int32_t i = 0; i < readCount; ++i)
    if (readHandles[i] == handle) return readReady[i];
  return false;
}

bool SocketSet::IsReadyAt(int32_t index) const {
  if (index < 0 || index >= count || readCount == 0) return false;
  // The index is a position in sockets, which need not match the one in readHandles, hence the
  // lookup by handle.
  return IsReady(sockets[index]->handle);
}

int32_t AllocSocketSlot() {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  for (int32_t id = 0; id < kSocketSlotCount; ++id) {
    SocketSlot& slot = g_SocketTable[id];
    if (slot.inUse) continue;
    // Resetting the whole entry clears what its last user left. The caller still has to set a
    // pointer; until then the slot is taken but empty, and Network_Update passes over it.
    slot = SocketSlot{};
    slot.inUse = true;
    return id;
  }
  return -1;
}

int32_t Network_NewSocketEntry(int32_t type) {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  const int32_t id = AllocSocketSlot();
  if (id < 0) {
    QVError("Cannot allocate any more sockets");
    return -1;
  }
  auto* socket = new qvSocket(type, kSocketMessageLimit);
  socket->id = id;
  g_SocketTable[id].socket = socket;
  socket->AllocReceiveBuffer(65536);
  return id;
}

namespace {

// The work of a free once the lock is held and the id is known good.
void FreeSlot(int32_t id) {
  SocketSlot& slot = g_SocketTable[id];
  if (!slot.inUse) return;
  slot.inUse = false;
  if (qvServer* server = slot.server) {
    // Clients go before their server, because RemoveClient needs the server's set and the client's
    // handle. For the same reason the branch for a single socket calls RemoveClient before Close.
    for (SocketSlot& client : g_SocketTable) {
      if (client.owner != server) continue;
      server->RemoveClient(client.socket);
      client.socket->state = 3;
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
    // Slots without a socket hold null there, so without the null test a null argument would match
    // the first of them, and could free a server.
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
  // Clients may sit on either side of their server. With a server at 5 and clients at 3 and 8,
  // client 3 is freed by its own slot, client 8 goes with the server, and id 8 is then found
  // unused.
  for (int32_t id = 0; id < kSocketSlotCount; ++id) {
    std::lock_guard<std::recursive_mutex> hold(NetworkLock());
    FreeSlot(id);
  }
}

bool Network_RefreshInterfaces() {
  if (host::net::DrainInterfaceChanges()) g_NetworkInterfacesChanged.store(1);
  // The flag is taken before the rebuild, so a change that arrives during the rebuild sets it
  // again and the next call rebuilds once more.
  if (g_NetworkInterfacesChanged.exchange(0) == 0) return false;
  g_NetworkInterfaces = host::net::LinkLocalIPv6Interfaces();
  return true;
}

// One call can pass through several stages: a connect that completes here starts its handshake at
// once. When a handshake is wanted, the success event is held back until ProcessKVRHandshake
// answers 2.
void qvSocket::ProcessConnect(qvSocket* socket) {
  if (socket->connecting) {
    // The clock counts microseconds and the time-out milliseconds, hence the factor of 1000: a
    // time-out of 5000 expires once more than 5,000,000 have passed. The product needs 64 bits, as
    // 32 would overflow above 2,147,483 ms.
    const int64_t now = g_NetworkClock();
    const int32_t polled = socket->PollConnect();
    bool failed = polled < 0;
    if (polled > 0) {
      socket->connecting = false;
      if (socket->wantHandshake) {
        socket->handshakeStep = 0;
        socket->handshaking = true;
      } else {
        PostNonBlockingConnectEvent(socket->id, true);
      }
    } else if (polled == 0 && now - socket->connectStart > static_cast<int64_t>(g_NetworkConnectTimeout) * 1000) {
      ErrorConsole->Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", socket->id,
                           static_cast<long long>(socket->connectStart), static_cast<long long>(now));
      failed = true;
    }
    if (failed) {
      socket->Close();
      socket->connecting = false;
      PostNonBlockingConnectEvent(socket->id, false);
      return;
    }
  }
  if (socket->wsConnecting && socket->wsClient != nullptr) {
    const int64_t now = g_NetworkClock();
    // The time-out applies only while the status is 0 (pending), so a client found open after the
    // limit still counts as connected.
    const int32_t status = socket->wsClient->GetStatus();
    if (status == 0 && now - socket->connectStart > static_cast<int64_t>(g_NetworkConnectTimeout) * 1000) {
      ErrorConsole->Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", socket->id,
                           static_cast<long long>(socket->connectStart), static_cast<long long>(now));
      socket->DestroyWebSocketClient();
      PostNonBlockingConnectEvent(socket->id, false);
      return;
    }
    if (status == 1) {
      socket->wsConnecting = false;
      if (socket->wantHandshake) {
        socket->handshakeStep = 0;
        socket->handshaking = true;
      } else {
        PostNonBlockingConnectEvent(socket->id, true);
      }
    } else if (status == 2) {
      socket->DestroyWebSocketClient();
      PostNonBlockingConnectEvent(socket->id, false);
      return;
    }
  }
  if (socket->handshaking) {
    const int32_t result = qvSocket::ProcessKVRHandshake(socket);
    if (result == 0) {
      socket->DestroyWebSocketClient();
      socket->Close();
      socket->wsConnecting = false;
      socket->handshaking = false;
      PostNonBlockingConnectEvent(socket->id, false);
    } else if (result == 2) {
      PostNonBlockingConnectEvent(socket->id, true);
      socket->handshaking = false;
    }
  }
}

void Network_ProcessServers() {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  for (SocketSlot& slot : g_SocketTable)
    if (slot.inUse && slot.server != nullptr) qvServer::Process(slot.server);
}

void Network_Update() {
  // Asked once for the whole pass: the call clears the change flag, so asking for each socket
  // would update only the first multicast one.
  const bool refreshed = Network_RefreshInterfaces();
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  for (SocketSlot& slot : g_SocketTable) {
    if (!slot.inUse) continue;
    qvSocket* socket = slot.socket;
    if (socket != nullptr) {
      // What a slow peer left of earlier sends goes before this frame's.
      if (socket->HeldBytes() > 0) qvSocket::FlushHeld(socket);
      if (refreshed && socket->multicast) socket->UpdateMulticast(g_NetworkInterfaces);
      qvSocket::ProcessConnect(socket);
    }
    // A socket with an owner is not read here, as its server reads it. The connect flags are
    // tested after ProcessConnect, so a socket that finishes connecting in this update can also be
    // read in it.
    if (slot.server != nullptr) {
      qvSocket* listening = slot.server->listener;
      if (refreshed && listening != nullptr && listening->multicast) listening->UpdateMulticast(g_NetworkInterfaces);
      qvServer::Process(slot.server);
    } else if (socket != nullptr && socket->recvBuffer != nullptr && slot.owner == nullptr && !socket->connecting &&
               !socket->wsConnecting && !socket->handshaking) {
      if (IsStreamKind(socket->type))
        qvSocket::Receive(socket, nullptr);
      else if (IsDatagramKind(socket->type))
        qvSocket::ReceiveUDP(socket);
    }
  }
  Rely_Update();
}
