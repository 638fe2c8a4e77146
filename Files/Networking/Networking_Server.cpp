/*
 * Runs a server's share of a frame. Process picks the stream or the datagram path by the server's
 * type and does nothing until Open has made the listener and its socket set. On the stream path a
 * ready listener admits a client, and a ready member is read through qvSocket::Receive, which
 * hands each cut message back to ProcessData. The client's state decides there whether the bytes
 * are an upgrade request, a login reply or data for the game. Datagram servers have no client
 * objects: the listening socket stands in for whoever sent last.
 */
#include "Files/Networking/Networking_Server.h"

#include <cstring>
#include <string>
#include <mutex>

#include "Files/Base/Console.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Debug/Debug_Dispatch.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Networking/Networking_Events.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_WebSocketServer.h"
#include "Platform/MemoryManager.h"

namespace {

// The peer's numeric address text and port, as the admission prints them.
void NamePeer(qvSocket* client) {
  std::string text;
  uint16_t port = 0;
  // Emptied first, so a failed lookup leaves an empty text and not an unset one for the log lines.
  client->ip[0] = '\0';
  if (host::net::PeerName(client->handle, &text, &port) != 0) return;
  snprintf(client->ip, sizeof client->ip, "%s", text.c_str());
  client->otherPort = port;
}

// Called before the client is counted, put in the set or given a table slot, so closing and
// deleting it is the whole cleanup. The length sent leaves off the string's closing zero: 6 bytes
// for KV:BYE.
void Refuse(qvSocket* client) {
  NamePeer(client);
  ErrorConsole->Output("Client Refused: %s\n", client->ip);
  const int32_t length = static_cast<int32_t>(sizeof kNetworkRefusal - 1);
  if (host::net::Send(client->handle, kNetworkRefusal, length) < length) ErrorConsole->Output("send error");
  client->Close();
  delete client;
}

void Admit(qvServer* server) {
  qvSocket* listener = server->listener;
  const int32_t handle = listener->Accept();
  if (handle == kNoHandle) return;
  auto* client = new qvSocket(handle, server->type, true);
  client->owner = server;
  client->raw = server->raw;
  // The limit is tested before a slot is taken. With maxClients at 2 and two clients counted, a
  // third is accepted by the system, sent the refusal and closed.
  if (server->clientCount >= server->maxClients) {
    Refuse(client);
    return;
  }
  int32_t id = -1;
  // A debugger client takes no table slot and its id here stays -1, which is also what the log
  // line below prints for it.
  if (listener->isDebugger) {
    client->isDebugger = true;
  } else {
    id = AllocSocketSlot();
    if (id < 0) {
      Refuse(client);
      return;
    }
    g_SocketTable[id].socket = client;
    g_SocketTable[id].owner = server;
  }
  ++server->clientCount;
  server->set->Add(client);
  NamePeer(client);
  ErrorConsole->Output("Client(%d) Connected: %s\n", id, client->ip);
  client->port = listener->port;
  if (!server->raw && server->type != eSocketType_ws) {
    client->state = 1;
    if (SendHandshakeGreeting(client, false) < kHandshakeGreetingSize) {
      server->set->Remove(client);
      ErrorConsole->Output("send error");
      if (client->isDebugger) {
        // Out of the set, a debugger client is known to nothing: let it go.
        --server->clientCount;
        client->Close();
        client->state = 3;
        delete client;
        return;
      }
    }
  }
  if (client->isDebugger) client->replyBuffer = new IBuffer(server->replyBufferSize, BUFFER_GROW, 1);
  if (id >= 0) client->id = id;
  // The connect event waits until the client can exchange data. A WebSocket client must first pass
  // its upgrade in state 4, and a plain framed one stays in state 1 until its login; a raw stream
  // client has neither step, so its event goes out now.
  if (server->type == eSocketType_ws) {
    client->state = 4;
  } else if (server->raw) {
    client->state = 2;
    PostNetworkConnectEvent(server->id, client->id, client->port, client->otherPort, client->ip, true);
  }
}

void Disconnect(qvServer* server, qvSocket* client) {
  // State, address and ports are copied out before FreeSocket, since the client is not to be
  // touched after that call and the event below still needs them.
  const int32_t state = client->state;
  ErrorConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->ip);
  char ip[64];
  memcpy(ip, client->ip, sizeof ip);
  const int32_t port = client->port;
  const int32_t otherPort = client->otherPort;
  if (client->isDebugger) {
    Debugger_Disconnected();
    server->RemoveClient(client);
    client->Close();
    client->state = 3;
    delete client;
    return;
  }
  const int32_t id = FreeSocket(client);
  // A client still in state 1 had no connect event, so the game is not told that it left.
  if (state >= 2) PostNetworkConnectEvent(server->id, id, port, otherPort, ip, false);
}

// A failed upgrade or login: out of the set and the table, with no event.
void Drop(qvServer* server, qvSocket* client) {
  server->RemoveClient(client);
  if (FreeSocket(client) < 0) {
    // A debugger client has no table entry.
    client->Close();
    client->state = 3;
    delete client;
  }
}

// A client holding messages that its last read kept is read again though
// the system has nothing new for it.
bool AnyBacklog(const SocketSet* set) {
  for (int32_t i = 0; i < set->count; ++i)
    if (set->sockets[i]->backlog) return true;
  return false;
}

void ProcessStream(qvServer* server) {
  // The lock has to be recursive: ProcessData can reach PostDataEvent, which takes the same lock
  // again on this thread.
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  SocketSet* set = server->set;
  // A debugger client has no socket-table slot, whose update writes what a
  // full socket held: what its login left waiting goes from here.
  for (int32_t i = 0; i < set->count; ++i) {
    qvSocket* member = set->sockets[i];
    if (member->isDebugger && member->HeldBytes() > 0) qvSocket::FlushHeld(member);
  }
  const int32_t ready = set->Select();
  if (ready < 0) qvSocket::ReportLastError();
  if (ready == 0 && !AnyBacklog(set)) return;
  for (int32_t i = 0; i < set->count; ++i) {
    if (!set->IsReadyAt(i) && !set->sockets[i]->backlog) continue;
    qvSocket* member = set->sockets[i];
    if (member == server->listener) {
      Admit(server);
    } else if (qvSocket::Receive(member, server) == 0) {
      Disconnect(server, member);
    }
  }
}

void ProcessDatagrams(qvServer* server) {
  SocketSet* set = server->set;
  if (set->Select() < 1) return;
  for (int32_t i = 0; i < set->count; ++i) {
    if (!set->IsReadyAt(i)) continue;
    qvSocket* member = set->sockets[i];
    // As a datagram socket's: the rest waits in the system's queue.
    int64_t bytes = 0;
    for (int32_t taken = 0; taken < kMessagesPerRead && bytes < kBytesPerRead; ++taken) {
      // An empty datagram is taken off too (its receive of 0 ends the reads),
      // so it holds up none after it.
      const int64_t waiting = member->NextDatagramSize();
      if (waiting < 0) break;
      // Grown past the datagram's size, so somewhat larger ones after it need no new block: 40000
      // bytes waiting give a buffer of 72768. If the memory cannot be had, the old buffer stays in
      // use and the datagram stays queued.
      if (waiting > server->recvBufferSize) {
        const uint64_t size = static_cast<uint64_t>(waiting) + 32768;
        void* grown = MemoryManager::Realloc(server->recvBuffer, size, __FILE__, __LINE__, false);
        if (grown == nullptr) break;
        server->recvBuffer = static_cast<uint8_t*>(grown);
        server->recvBufferSize = static_cast<int32_t>(size);
      }
      const char* from = nullptr;
      int32_t fromPort = 0;
      const int32_t n = member->ReceiveFrom(server->recvBuffer, server->recvBufferSize, &from, &fromPort);
      if (n <= 0) break;
      bytes += n;
      // The one socket carries the address of the datagram at hand, so these fields hold until the
      // next read replaces them. The text is copied because ReceiveFrom hands out a shared buffer.
      snprintf(member->ip, sizeof member->ip, "%s", from);
      member->port = fromPort;
      member->otherPort = fromPort;
      qvServer::ProcessData(server, member, server->recvBuffer, n, nullptr);
    }
  }
}

}  // namespace

int32_t qvServer::Open(int32_t type_, int32_t port, int32_t maxClients_, bool isDebugger) {
  type = type_;
  maxClients = maxClients_;
  if (type == eSocketType_bluetooth || type < 0 || type > eSocketType_wss) return -1;
  // The pointer is cleared along with the delete, so that after a failure further down Process
  // finds no listener and stays away from the old set, which is replaced at the end.
  delete listener;
  listener = nullptr;
  auto* socket = new qvSocket(type, kServerMessageLimit);
  // isDebugger must be set before CreateSocket, which chooses the linger option by it.
  socket->isDebugger = isDebugger;
  socket->CreateSocket();
  if (socket->handle == kNoHandle) {
    ErrorConsole->Output("Error: Can't open main server socket\n");
    delete socket;
    return -1;
  }
  host::net::Address at = bindAddress;
  at.port = static_cast<uint16_t>(port);
  int32_t rc = socket->Bind(at, IsStreamKind(type));
  if (rc < 0) {
    ErrorConsole->Output("cannot bind port ");
    delete socket;
    return rc;
  }
  if (IsStreamKind(type)) {
    rc = socket->Listen();
    if (rc < 0) {
      ErrorConsole->Output("cannot listen on selected port");
      delete socket;
      return rc;
    }
  } else {
    socket->replyBuffer = new IBuffer(replyBufferSize, BUFFER_GROW, 1);
  }
  listener = socket;
  socket->port = port;
  delete set;
  set = new SocketSet();
  set->Add(socket);
  return 0;
}

// Each handshake step uses up the message it is given and returns. A framed WebSocket client goes
// through states 4, 1 and 2, a raw one through 4 and 2, and a plain framed stream client through 1
// and 2. Drop deletes or frees the client, so nothing may read it afterwards; DeliverMessage looks
// it up in the set for that reason.
void qvServer::ProcessData(qvServer* server, qvSocket* client, const uint8_t* data, int32_t length,
                           const int32_t* messageType) {
  const bool webSocket = server->type == eSocketType_ws;
  if (client->state == 4) {
    if (!WebSocket_ProcessUpgrade(client, data, length)) {
      Drop(server, client);
      return;
    }
    if (server->raw) {
      client->state = 2;
      PostNetworkConnectEvent(server->id, client->id, client->port, client->otherPort, client->ip, true);
    } else {
      client->state = 1;
      SendHandshakeGreeting(client, true);
    }
    return;
  }
  if (client->state == 1) {
    if (!ProcessLoginReply(client, data, length, webSocket)) {
      Drop(server, client);
      return;
    }
    client->state = 2;
    if (client->isDebugger)
      Debugger_LoggedIn();
    else
      PostNetworkConnectEvent(server->id, client->id, client->port, client->otherPort, client->ip, true);
    return;
  }
  // Datagram servers have no login, so their data passes whatever the state; stream data outside
  // state 2 is discarded.
  if (client->state != 2 && !IsDatagramKind(server->type)) return;
  // Debugger packets belong to the debugger connection, never to the game.
  if (client->isDebugger && Debugger_IsPacket(data, length)) {
    DebugConnection connection{client->replyBuffer, Debugger_SendOnSocket, client};
    ProcessDebugPacket(connection, data, length);
    return;
  }
  if (IsDatagramKind(client->type)) StripPacketHeader(&data, &length);
  qvSocket::PostDataEvent(client, length, data, messageType);
}

void qvServer::Process(qvServer* server) {
  if (server->listener == nullptr || server->set == nullptr) return;
  if (IsStreamKind(server->type))
    ProcessStream(server);
  else
    ProcessDatagrams(server);
}
