#include "Files/Networking/Networking_Debugger.h"

#include "Files/Base/Console.h"
#include "Files/Debug/Debug_Control.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Host/Net/Socket.h"

int32_t Debugger_SendOnSocket(void* client, const uint8_t* data, int32_t length) {
  const auto* socket = static_cast<const qvSocket*>(client);
  if (socket == nullptr || socket->handle == kNoHandle) return -1;
  return host::net::Send(socket->handle, data, length);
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
  Debug_ClearBreakpoints();
  Debug_SetPauseState(false);
  Debug_SetConnected(false);
}
