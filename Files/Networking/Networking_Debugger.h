#pragma once
// The debugger's connection as the server code hands it over: cutting its
// packets out of the stream, the login and the client going away; each whole
// packet goes to the debugger's command table (Files/Debug/Debug_Dispatch.h).
// Everything runs inside the debugger server's poll (under NetworkLock), on
// the main thread or on the dialog pump's thread.
#include <cstdint>

#include "Files/Debug/Debug_Packet.h"
#include "Files/Networking/Networking_Packet.h"

// Magic, 44 and total length.
constexpr int32_t kDebugPacketHeaderSize = 12;

// The send of a debugger client's answers, for DebugConnection::send with
// the client's qvSocket as the context: one send on its handle.
int32_t Debugger_SendOnSocket(void* client, const uint8_t* data, int32_t length);

// The message begins with the magic and 44 (at least 8 bytes).
bool Debugger_IsPacket(const uint8_t* data, int32_t length);

// What the first `available` bytes (Debugger_IsPacket true) make of the
// packet at their start; *length is its third word, the whole packet's
// size. Fewer than 12 bytes are incomplete; a size shorter than the packet's
// own words is malformed, since it would never move the cutter on. The
// framed cutter (UnpackKVR) cuts debugger packets with this.
PacketCut Debugger_CutPacket(const uint8_t* data, int32_t available, int32_t maxMessageSize, int32_t* length);

// The debugger's part of a login, once the client's handshake reply was
// taken and answered: the discovery socket closes and the debugger counts as
// connected. No network event comes of it.
void Debugger_LoggedIn();

// Frees the discovery socket when it is open ("DebuggerDestroyIPSocket %d\n")
// and stops the pings either way.
void DebuggerDestroyIPSocket();

// The debugger client went away: its breakpoints leave the code and the
// table, the game runs on and the debugger counts as disconnected. No
// network event comes of it.
void Debugger_Disconnected();
