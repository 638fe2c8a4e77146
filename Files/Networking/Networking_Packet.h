#pragma once
// Framed messages: the 12-byte header in front of every message of a socket
// that is not raw, the cutter that takes messages back out of the bytes a
// socket read, the client half of the connection handshake with the records
// both halves exchange, and the traffic dump of -networkdebug.
#include <climits>
#include <cstdint>

#include "Files/Base/PackageView.h"
#include "Files/Networking/Networking_Sockets.h"

// The header, all little-endian: magic, header size, payload length.
constexpr uint32_t kPacketMagic = 0xDEADC0DE;
constexpr int32_t kPacketHeaderSize = 12;
// Debugger packets pass the cutter whole: magic, 44, total length.
constexpr uint32_t kDebugPacketMagic = 0xBE11C0DE;
constexpr uint32_t kDebugPacketWord = 44;

struct PacketHeader {
  uint32_t magic;
  uint32_t headerSize;
  int32_t length;
};

// Writes the 12-byte header of a payload of length bytes.
void WritePacketHeader(uint8_t* out, int32_t length);

// The handshake's records. The server greets with the text and its zero
// byte; the client replies with its two words, 16 and a zero word; the
// server answers with its two words and 12.
constexpr char kHandshakeGreeting[] = "KV:Trellan-Connect";
constexpr int32_t kHandshakeGreetingSize = sizeof kHandshakeGreeting;  // the zero byte included
constexpr uint32_t kHandshakeClientWord1 = 0x4B564442;
constexpr uint32_t kHandshakeClientWord2 = 0x4C4F4731;
constexpr int32_t kHandshakeReplySize = 16;
constexpr uint32_t kHandshakeServerWord1 = 0x4B564442;
constexpr uint32_t kHandshakeServerWord2 = 0x4F4B4159;
constexpr int32_t kHandshakeAnswerSize = 12;

void WriteHandshakeReply(uint8_t out[kHandshakeReplySize]);
void WriteHandshakeAnswer(uint8_t out[kHandshakeAnswerSize]);
// The server's check of the client's reply: at least 12 bytes carrying the
// two client words and 16 (what follows is not looked at).
bool IsHandshakeReply(const uint8_t* data, int32_t length);

// The server half, for the login of its framed clients: the greeting in
// one send (as one binary frame to a WebSocket client), answering the bytes
// sent; and the check of the client's reply with the answer sent back. A
// refused reply prints "ERROR: login failed" and answers false (the caller
// drops the client).
int32_t SendHandshakeGreeting(qvSocket* client, bool webSocket);
bool ProcessLoginReply(qvSocket* client, const uint8_t* data, int32_t length, bool webSocket);

// A datagram that starts with a whole packet header (and holds at least the
// length it names) is cut down to that payload; anything else stays whole.
void StripPacketHeader(const uint8_t** data, int32_t* length);

// What the bytes at the start of the work area make of the message there,
// framed message or debugger packet alike.
enum class PacketCut : int32_t {
  Complete,  // all of it is there
  Incomplete,  // the rest has not arrived yet
  TooLarge,  // over the message limit: to be skipped
  Malformed,  // a header that cannot be right
};

// Takes the next message out of the bytes from *cursor to *end. On true
// *message and *length give it (it may lie in the socket's partial block),
// and *cursor and *end are moved on, so callers loop until false (streams)
// or call once (datagrams). On false the rest was kept, skipped or dropped.
bool UnpackKVR(qvSocket* socket, const uint8_t** cursor, const uint8_t** end, const uint8_t** message, int32_t* length);

// The handshake's two steps on their own: step 1 reads and checks the
// greeting and sends the reply, step 2 reads and checks the answer. A
// ReadExact result other than 2 comes back unchanged.
int32_t ProcessKVRHandshakeData1(qvSocket* socket);
int32_t ProcessKVRHandshakeData2(qvSocket* socket);

// Where cut messages go: the socket core's delivery (to the accepting server
// or to the game). It answers false when the socket was freed on the way
// (a failed login drops the client), and then nothing touches it again.
struct MessageSink {
  bool (*deliver)(void* context, qvSocket* socket, const uint8_t* message, int32_t length, const int32_t* messageType);
  void* context;
};

// Cuts the bytes (after what partial keeps) into messages and hands each to
// the sink with the message type, lowering *budget by one each; once it is
// spent, the rest is kept in partial, with the socket's backlog set, to be
// cut first next time. False when the sink dropped the socket.
bool DeliverPackets(qvSocket* socket, const uint8_t* data, int64_t length, const int32_t* messageType,
                    const MessageSink& sink, int32_t* budget);
// What one stream read gave, cut and handed to the sink: a WebSocket
// server's client reads frames, every other socket framed (or raw)
// messages. Past budget messages (frames) the rest is kept, with the
// socket's backlog set, to be cut first by the next call (which may bring
// no new bytes). Answers 1, as the read does.
int32_t DeliverStreamBytes(qvSocket* socket, uint8_t* data, int32_t length, const MessageSink& sink,
                           int32_t budget = INT32_MAX);
// One datagram (its sender already in ip and port): through the reliable
// layer when that is on, then cut once.
void DeliverDatagram(qvSocket* socket, uint8_t* data, int32_t length, const MessageSink& sink);

// The network debug dump on the error console, 16 bytes a line.
void HexDump(const uint8_t* data, int32_t length);
