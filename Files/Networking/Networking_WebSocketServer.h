#pragma once
// The server side of WebSocket: the HTTP upgrade request of a client that a
// WebSocket server accepted, its answer, and the frames of what follows.
// Everything works on the bytes a read gave, so the socket core only reads
// and hands messages on.
#include <cstddef>
#include <climits>
#include <cstdint>

#include "Files/Networking/Networking_Packet.h"

// Message types handed on with WebSocket messages.
constexpr int32_t kWebSocketBinary = 1;
constexpr int32_t kWebSocketText = 2;

// The upgrade: checks the request, sends the answer and prints the switch.
// False, with the reason printed, when the client must be dropped.
bool WebSocket_ProcessUpgrade(qvSocket* client, const uint8_t* data, int32_t length);
// The accept key of a request's key bytes: 28 base64 characters and a zero.
void WebSocket_AcceptKey(const uint8_t* key, int32_t length, char out[30]);

// Cuts what a read gave a server's WebSocket client into frames and their
// messages into framed messages (unmasking in place), answers pings, and
// keeps an unfinished frame or the rest of a dropped one for the next read.
// Past budget frames and messages the rest waits, with the socket's backlog
// set, for the next call (which may bring no new bytes). Returns 1, as the
// read it stands for.
int32_t WebSocket_ReadFrames(qvSocket* socket, uint8_t* data, int32_t length, const MessageSink& sink,
                             int32_t budget = INT32_MAX);

// One unmasked frame with FIN set, text or binary. When *size (the room in
// out) is too small, false with the room needed in *size; else the frame
// and its size.
bool WriteWebSocketFrame(uint8_t* out, size_t* size, const uint8_t* data, size_t length, bool isText);
// One frame in one send on the socket's handle: length when all of it went,
// else -1.
int32_t WebSocket_SendFrame(qvSocket* socket, const uint8_t* data, int32_t length, bool isText);
