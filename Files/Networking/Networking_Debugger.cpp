#include "Files/Networking/Networking_Debugger.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Host/Net/Socket.h"

namespace {

// The answers of the debugger client not yet written, in the order they were
// made. The server admits one debugger client at a time, so one queue does.
struct AnswerQueue {
  qvSocket* client = nullptr;
  std::vector<uint8_t> bytes;
  size_t head = 0;  // the first byte not yet written

  int64_t Waiting() const { return static_cast<int64_t>(bytes.size() - head); }
  void Drop() {
    bytes.clear();
    head = 0;
  }
  void Release() {
    std::vector<uint8_t>().swap(bytes);
    head = 0;
    client = nullptr;
  }
  void Append(const uint8_t* data, int32_t length) {
    // The written front goes once it is at least half the block, so each
    // byte moves a bounded number of times.
    if (head > 0 && head * 2 >= bytes.size()) {
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
    bytes.insert(bytes.end(), data, data + length);
  }
};
AnswerQueue s_Answers;

}  // namespace

int32_t Debugger_SendOnSocket(void* client, const uint8_t* data, int32_t length) {
  auto* socket = static_cast<qvSocket*>(client);
  if (socket == nullptr || socket->handle == kNoHandle || length < 0 || (length > 0 && data == nullptr)) return -1;
  AnswerQueue& q = s_Answers;
  if (q.client != socket) {
    q.Release();
    q.client = socket;
  }
  q.Append(data, length);
  Debugger_FlushAnswers();
  return length;
}

void Debugger_FlushAnswers() {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  AnswerQueue& q = s_Answers;
  while (q.Waiting() > 0) {
    if (q.client == nullptr || q.client->handle == kNoHandle) {
      q.Drop();
      break;
    }
    // What the login held (its greeting and reply) goes first.
    if (!qvSocket::FlushHeld(q.client)) {
      q.Drop();
      break;
    }
    if (q.client->HeldBytes() > 0) break;
    const int64_t left = q.Waiting();
    const int32_t chunk = left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
    const int32_t sent = host::net::Send(q.client->handle, q.bytes.data() + q.head, chunk);
    if (sent > 0) {
      q.head += static_cast<size_t>(sent);
      continue;
    }
    const int32_t error = sent < 0 ? host::net::LastError() : 0;
    if (error == EINTR) continue;
    // A full socket: the rest goes at the next service.
    if (error == EAGAIN || error == EWOULDBLOCK) break;
    // The IDE is gone; nothing queued can reach it.
    q.Drop();
    break;
  }
  if (q.Waiting() == 0) q.Drop();
}

int64_t Debugger_QueuedAnswerBytes() {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  return s_Answers.Waiting();
}

void Debugger_ServiceServer(qvServer* server) {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  if (server == nullptr) return;
  Debugger_FlushAnswers();
  // An IDE that does not read its answers gets none of its requests read:
  // they wait in the transport, which holds it back.
  // Each answer the requests make is written as it is queued.
  if (Debugger_QueuedAnswerBytes() < kDebugAnswerQueueBound) qvServer::Process(server);
}

void Debugger_ForgetLink() {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  Debugger_FlushAnswers();
  s_Answers.Release();
}

bool Debugger_IsPacket(const uint8_t* data, int32_t length) {
  return data != nullptr && length >= 8 && Debug_PacketWord(data, length, 0) == kDebugPacketMagic &&
         Debug_PacketWord(data, length, 4) == kDebugPacketWord;
}

PacketCut Debugger_CutPacket(const uint8_t* data, int32_t available, int32_t maxMessageSize, int32_t* length) {
  *length = 0;
  if (available < kDebugPacketHeaderSize) return PacketCut::Incomplete;
  const int32_t total = static_cast<int32_t>(Debug_PacketWord(data, available, 8));
  *length = total;
  // Shorter than its own header, the packet would never move the cutter on.
  if (total < kDebugPacketHeaderSize) return PacketCut::Malformed;
  if (total > maxMessageSize) return PacketCut::TooLarge;
  if (total > available) return PacketCut::Incomplete;
  return PacketCut::Complete;
}


void Debugger_LoggedIn() {
  s_Answers.Release();
  DebuggerDestroyIPSocket();
  Debug_SetConnected(true);
}

void DebuggerDestroyIPSocket() {
  if (DebugDiscoverySocket.id >= 0) {
    ReleaseConsole->Output("DebuggerDestroyIPSocket %d\n", DebugDiscoverySocket.id);
    FreeSocket(DebugDiscoverySocket.id);
    DebugDiscoverySocket.id = -1;
  }
  DebugDiscoverySocket.pingReady = 0;
}

void Debugger_Disconnected() {
  s_Answers.Release();
  Debug_ClearBreakpoints();
  Debug_SetPauseState(false);
  Debug_SetConnected(false);
}
