#pragma once
// The debugger's connection as the server code hands it over: cutting its
// packets out of the stream, the queue its answers wait in until the socket
// takes them, the login and the client going away; each whole packet goes
// to the debugger's command table (Files/Debug/Debug_Dispatch.h).
// Everything runs inside the debugger server's poll (under NetworkLock), on
// the main thread or on the dialog pump's thread.
#include <cstdint>

#include "Files/Debug/Debug_Packet.h"
#include "Files/Networking/Networking_Packet.h"

// Magic, 44 and total length.
constexpr int32_t kDebugPacketHeaderSize = 12;

// The send of a debugger client's answers, for DebugConnection::send with
// the client's qvSocket as the context: the answer goes behind those still
// queued for the client and as much as the socket takes now is written,
// never waiting. Returns the length (all of it is queued).
int32_t Debugger_SendOnSocket(void* client, const uint8_t* data, int32_t length);

// Answer bytes queued for the debugger client past which the server reads
// none of its requests: they wait in the system's buffers, where TCP holds
// the IDE back, until it has read enough. An answer is always queued whole,
// so the queue may pass this by the answers of one read.
constexpr int64_t kDebugAnswerQueueBound = int64_t{1} << 20;

// The debugger server's service: the queued answers are written, then,
// while fewer than kDebugAnswerQueueBound bytes wait, the server is polled
// (accept, read, answer), and what that queued is written. Never waits.
// The queue is the network lock's, as the dialog pump serves the link from
// its own thread.
void Debugger_ServiceServer(qvServer* server);

// Writes what the socket takes of the queued answers now. A send that fails
// otherwise than by a full socket means the IDE is gone: the queue is let
// go, and the server's next read reports the loss.
void Debugger_FlushAnswers();

// Answer bytes queued and not yet written.
int64_t Debugger_QueuedAnswerBytes();

// Forgets the queue and the client it is for (the server and its client
// are being destroyed), after a last write of what the socket takes.
void Debugger_ForgetLink();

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
