// Moving bytes between the OS sockets and the game: stream reads cut into
// messages, datagram reads, the data events and datagram sends.
#include <algorithm>
#include <climits>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Networking/Networking_Events.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Rely.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Networking/Networking_WebSocketServer.h"
#include "Host/Http/WebSocket.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kStreamGrowth = 16384;
constexpr int32_t kDatagramGrowth = 32768;

// Grows a byte block to size, keeping its contents; false (block untouched)
// when the size cannot be had.
bool GrowBlock(uint8_t** block, int32_t* capacity, int64_t size) {
  if (size <= *capacity) return true;
  if (size > INT32_MAX) return false;
  void* grown = MemoryManager::Realloc(*block, static_cast<uint64_t>(size), __FILE__, __LINE__, false);
  if (grown == nullptr) return false;
  *block = static_cast<uint8_t*>(grown);
  *capacity = static_cast<int32_t>(size);
  return true;
}

bool InSet(const SocketSet* set, const qvSocket* socket) {
  if (set == nullptr) return false;
  for (int32_t i = 0; i < set->count; ++i)
    if (set->sockets[i] == socket) return true;
  return false;
}

// The sink of the cut messages: to the accepting server when there is one,
// else to the game. False when the server dropped the client while handling
// the message (a failed upgrade or login): the socket and its bytes are gone.
bool DeliverMessage(void* context, qvSocket* socket, const uint8_t* message, int32_t length,
                    const int32_t* messageType) {
  auto* server = static_cast<qvServer*>(context);
  if (server == nullptr) {
    qvSocket::PostDataEvent(socket, length, message, messageType);
    return true;
  }
  qvServer::ProcessData(server, socket, message, length, messageType);
  return InSet(server->set, socket);
}

// The whole messages the WebSocket client has, each cut once, up to a
// frame's budget: the rest waits in the client, which stops reading once it
// holds its bound.
int32_t ReceiveFromClient(qvSocket* socket) {
  if (socket->wsClient == nullptr) return 0;
  int32_t taken = 0;
  const uint8_t* data = nullptr;
  int32_t size = 0;
  bool isText = false;
  while (taken < kMessagesPerRead && socket->wsClient != nullptr &&
         socket->wsClient->Receive(&data, &size, &isText)) {
    ++taken;
    const uint8_t* cursor = data;
    const uint8_t* end = data + size;
    const uint8_t* message = nullptr;
    int32_t length = 0;
    const int32_t messageType = isText ? 2 : 1;
    if (UnpackKVR(socket, &cursor, &end, &message, &length))
      qvSocket::PostDataEvent(socket, length, message, &messageType);
    else
      ErrorConsole->Output("Got a WebSocket message, but UnpackKVR() didn't like it, dropping!\n");
  }
  return taken > 0 ? 1 : 0;
}

}  // namespace

int32_t qvSocket::ReadAvailable(qvSocket* socket, int32_t maxChunk) {
  int32_t total = 0;
  // A peer that sends as fast as it is read would keep this loop going.
  while (total < kBytesPerRead) {
    const int32_t waiting = static_cast<int32_t>(std::min<uint32_t>(socket->BytesAvailable(), kBytesPerRead - total));
    if (waiting == 0) break;
    if (waiting > socket->recvBufferSize - total &&
        !GrowBlock(&socket->recvBuffer, &socket->recvBufferSize,
                   static_cast<int64_t>(total) + waiting + kStreamGrowth))
      break;
    const int32_t want = std::min({socket->recvBufferSize - total, maxChunk, kBytesPerRead - total});
    const int32_t got = host::net::Receive(socket->handle, socket->recvBuffer + total, want);
    if (got <= 0) break;
    total += got;
    if (got == maxChunk) break;
  }
  return total;
}

int32_t qvSocket::Receive(qvSocket* socket, qvServer* server) {
  if (socket->IsWebSocketClient()) return ReceiveFromClient(socket);
  if (socket->recvBuffer == nullptr || socket->handle == kNoHandle) return 0;
  const MessageSink sink{DeliverMessage, server};
  // What the last read kept goes before anything new is read, so that what
  // waits in the socket stays within one read's bytes.
  if (socket->backlog) return DeliverStreamBytes(socket, socket->recvBuffer, 0, sink, kMessagesPerRead);
  const uint32_t waiting = socket->BytesAvailable();
  if (waiting == 0) return 0;
  const int32_t n = ReadAvailable(socket, static_cast<int32_t>(std::min<uint32_t>(waiting, INT32_MAX)));
  if (n <= 0) return 0;
  return DeliverStreamBytes(socket, socket->recvBuffer, n, sink, kMessagesPerRead);
}

void qvSocket::ReceiveUDP(qvSocket* socket) {
  if (socket->handle == kNoHandle) return;
  // Datagrams past the budget wait in the system's queue (which drops what
  // overflows it) for the next frame.
  int64_t bytes = 0;
  for (int32_t taken = 0; taken < kMessagesPerRead && bytes < kBytesPerRead; ++taken) {
    // An empty datagram is taken off the queue below (a receive of 0 ends
    // this frame's reads), or every datagram after it would wait for ever.
    const int64_t waiting = socket->NextDatagramSize();
    if (waiting < 0) break;
    // Grown in steps until the whole datagram fits: one step could still
    // leave a large datagram cut short.
    if (waiting > socket->recvBufferSize) {
      const int64_t steps = (waiting - socket->recvBufferSize + kDatagramGrowth - 1) / kDatagramGrowth;
      if (!GrowBlock(&socket->recvBuffer, &socket->recvBufferSize, socket->recvBufferSize + steps * kDatagramGrowth))
        break;
    }
    if (socket->recvBuffer == nullptr) break;
    const char* from = nullptr;
    int32_t fromPort = 0;
    int32_t n = socket->ReceiveFrom(socket->recvBuffer, socket->recvBufferSize, &from, &fromPort);
    if (n <= 0) break;
    bytes += n;
    snprintf(socket->ip, sizeof socket->ip, "%s", from);
    socket->port = fromPort;
    DeliverDatagram(socket, socket->recvBuffer, n, MessageSink{DeliverMessage, nullptr});
  }
}

void qvSocket::PostDataEvent(qvSocket* socket, int32_t length, const uint8_t* data, const int32_t* messageType) {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  if (data == nullptr) data = socket->recvBuffer;
  if (length < 0 || (length > 0 && data == nullptr)) return;
  if (g_NetworkDebug) {
    ErrorConsole->Output("RCV : ");
    HexDump(data, length);
  }
  const int32_t index = Buffer_Create(length, BUFFER_FIXED, 1);
  IBuffer* buffer = Buffer_GetByIndex(index);
  if (buffer == nullptr) return;
  if (length > 0) memcpy(buffer->data, data, static_cast<size_t>(length));
  buffer->usedSize = length;
  PostNetworkDataEventById(socket->id, index, length, messageType);
}

int32_t qvSocket::SendWebSocket(qvSocket* socket, const uint8_t* data, int32_t length, bool withHeader, bool isText) {
  if ((socket->owner == nullptr && socket->wsClient == nullptr) || length < 0 || (length > 0 && data == nullptr))
    return -1;
  if (socket->owner == nullptr && !withHeader) return socket->wsClient->Send(data, length, isText) ? length : -1;
  if (!withHeader) return WebSocket_SendFrame(socket, data, length, isText) < 0 ? -1 : length;
  const int64_t size = int64_t{length} + kPacketHeaderSize;
  if (size > INT32_MAX) return -1;
  auto* block = static_cast<uint8_t*>(QV_ALLOC(static_cast<size_t>(size)));
  if (block == nullptr) return -1;
  WritePacketHeader(block, length);
  if (length > 0) memcpy(block + kPacketHeaderSize, data, static_cast<size_t>(length));
  const int32_t sent = socket->owner == nullptr
                           ? (socket->wsClient->Send(block, static_cast<int32_t>(size), isText) ? length : -1)
                           : WebSocket_SendFrame(socket, block, static_cast<int32_t>(size), isText);
  QV_FREE(block);
  return sent < 0 ? -1 : length;
}

int32_t qvSocket::SendTo(qvSocket* socket, const char* host, int32_t toPort, const uint8_t* data, int32_t length,
                         bool framed) {
  if (length < 0) return -3;
  const int32_t header = framed ? kPacketHeaderSize : 0;
  if (!socket->ReserveSendBuffer(int64_t{header} + length)) return -3;
  if (length > 0) memmove(socket->sendBuffer + header, data, static_cast<size_t>(length));
  if (framed) WritePacketHeader(socket->sendBuffer, length);
  host::net::Address address;
  if (!ResolveAddress(host, &address)) return g_NetworkLastResult;
  address.port = static_cast<uint16_t>(toPort);
  const int32_t sent = host::net::SendTo(socket->handle, socket->sendBuffer, header + length, address);
  if (sent < 0) {
    ReportLastError();
    return -2;
  }
  if (sent != header + length) return -3;
  return sent;
}

namespace {

// Keeps count bytes at the end of the hold; the written front goes once it
// is at least half the block, so each byte moves a bounded number of times.
bool Hold(qvSocket* s, const uint8_t* data, int64_t count) {
  SocketBytes& held = s->held;
  if (s->heldHead > 0 && int64_t{s->heldHead} * 2 >= held.length) {
    const int32_t waiting = held.length - s->heldHead;
    if (waiting > 0) memmove(held.data, held.data + s->heldHead, static_cast<size_t>(waiting));
    held.length = waiting;
    s->heldHead = 0;
  }
  if (!held.Reserve(int64_t{held.length} + count)) return false;
  if (count > 0) memcpy(held.data + held.length, data, static_cast<size_t>(count));
  held.length += static_cast<int32_t>(count);
  return true;
}

void DropHeld(qvSocket* s) {
  s->held.length = 0;
  s->heldHead = 0;
}

}  // namespace

bool qvSocket::FlushHeld(qvSocket* s) {
  while (s->HeldBytes() > 0) {
    if (s->handle == kNoHandle) {
      DropHeld(s);
      return false;
    }
    const int32_t sent =
        host::net::SendNow(s->handle, s->held.data + s->heldHead, static_cast<int32_t>(s->HeldBytes()));
    if (sent > 0) {
      s->heldHead += sent;
      continue;
    }
    if (sent < 0 && !host::net::WouldBlock(host::net::LastError())) {
      // The peer is gone: nothing held can reach it.
      DropHeld(s);
      return false;
    }
    return true;
  }
  DropHeld(s);
  return true;
}

int32_t qvSocket::SendWhole(qvSocket* s, const void* data, int32_t length) {
  if (s->handle == kNoHandle || length < 0 || (length > 0 && data == nullptr)) return -1;
  if (!FlushHeld(s)) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (s->HeldBytes() > 0) {
    // Behind what waits, so the peer gets every message in order.
    if (s->HeldBytes() + length > kSendHoldLimit || !Hold(s, bytes, length)) return -1;
    return length;
  }
  int32_t sent = 0;
  if (length > 0) {
    sent = host::net::Send(s->handle, bytes, length);
    if (sent < 0) {
      if (!host::net::WouldBlock(host::net::LastError())) return -1;
      sent = 0;
    }
  }
  if (sent == length) return length;
  if (sent == 0 && length > kSendHoldLimit) return -1;
  if (!Hold(s, bytes + sent, length - sent)) {
    if (sent == 0) return -1;
    // The head is in the stream and its tail cannot be kept: the peer must
    // not take what follows for the rest of it.
    host::net::Shutdown(s->handle);
    return -1;
  }
  return length;
}
