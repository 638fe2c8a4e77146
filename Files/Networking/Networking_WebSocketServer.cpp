/*
 * Answers a client's HTTP upgrade request, then cuts the bytes of later reads into frames, joins
 * fragments and hands the messages to DeliverPackets. The caller does the reading, and what must
 * outlast a call sits in the socket: wsPartial holds an unfinished frame, wsSkipBytes counts the
 * rest of an oversized one, wsMessage gathers fragments. Bytes must therefore come in arrival
 * order, and the skip is applied before a kept frame is joined. Outgoing frames share one writer,
 * which fills the socket's send buffer or the caller's own.
 */
#include "Files/Networking/Networking_WebSocketServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Networking/Networking_Packet.h"
#include "Host/Net/Socket.h"
#include "Platform/Base64.h"
#include "Platform/Digest.h"

namespace {

// The WebSocket standard fixes this text; with another one, clients would work out a different
// accept key and reject the answer.
constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// Stops after the header name: WebSocket_ProcessUpgrade appends the accept key and the blank line
// that ends the answer.
constexpr char kAnswerStart[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";

enum Opcode : uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

void Refuse(const qvSocket* client, const char* reason) {
  ErrorConsole->Output("Socket(%d): WS handshake failed (%s).\n", client->id, reason);
}

// The request bytes of a refused first packet, in pieces so a large one
// is not one giant text.
void DumpRequest(const uint8_t* data, int32_t length) {
  ErrorConsole->Output("Request data:");
  char piece[4096];
  size_t at = 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t c = data[i];
    at += static_cast<size_t>(c >= 0x20 && c <= 0x7F ? snprintf(piece + at, sizeof piece - at, " %c", c)
                                                     : snprintf(piece + at, sizeof piece - at, " %02x", c));
    // One byte adds at most three characters, so flushing above 4088 leaves room for the next one
    // and its zero.
    if (at > sizeof piece - 8) {
      ErrorConsole->Output("%s", piece);
      at = 0;
    }
  }
  if (at > 0) ErrorConsole->Output("%s", piece);
  ErrorConsole->Output("\n");
}

// The name points into the request and has no ending zero, so the lengths must match before memcmp
// may run.
bool NameIs(const uint8_t* name, size_t length, const char* wanted) {
  return length == strlen(wanted) && memcmp(name, wanted, length) == 0;
}

size_t FrameHeaderSize(size_t length) { return length <= 125 ? 2 : length < 65536 ? 4 : 10; }

// The second byte holds lengths up to 125 itself; 126 announces two length bytes and 127 eight,
// high byte first. A length of 300 is written as 126, 1, 44, and the data starts at byte 4. The
// caller provides FrameHeaderSize(length) + length bytes in out.
void WriteFrame(uint8_t* out, uint8_t first, const uint8_t* data, size_t length) {
  out[0] = first;
  size_t at = 2;
  if (length <= 125) {
    out[1] = static_cast<uint8_t>(length);
  } else if (length < 65536) {
    out[1] = 126;
    out[2] = static_cast<uint8_t>(length >> 8);
    out[3] = static_cast<uint8_t>(length);
    at = 4;
  } else {
    out[1] = 127;
    for (int i = 0; i < 8; ++i) out[2 + i] = static_cast<uint8_t>(static_cast<uint64_t>(length) >> (56 - 8 * i));
    at = 10;
  }
  if (length > 0) memcpy(out + at, data, length);
}

// Success returns the payload length, without the header bytes that were sent along with it.
int32_t SendFrame(qvSocket* s, uint8_t first, const uint8_t* data, int32_t length) {
  if (length < 0) return -1;
  const size_t size = FrameHeaderSize(static_cast<size_t>(length)) + static_cast<size_t>(length);
  if (!s->ReserveSendBuffer(static_cast<int64_t>(size))) return -1;
  WriteFrame(s->sendBuffer, first, data, static_cast<size_t>(length));
  return qvSocket::SendWhole(s, s->sendBuffer, static_cast<int32_t>(size)) < 0 ? -1 : length;
}

// The messages print with %d while a frame can claim a 64-bit length, so larger values show as
// INT32_MAX.
int32_t ShownLength(uint64_t length) { return static_cast<int32_t>(std::min<uint64_t>(length, INT32_MAX)); }

// Keeps the bytes of an unfinished frame (they may already lie in the block).
void KeepFrame(qvSocket* s, const uint8_t* from, int64_t count) {
  SocketBytes& kept = s->wsPartial;
  // Cleared first, so a failed Reserve leaves no kept frame instead of stale bytes.
  kept.length = 0;
  if (count <= 0) return;
  // After a join the source is a later part of this same block, so the copy may overlap and
  // Reserve must not move it. std::less orders pointers of unrelated blocks, which a plain < does
  // not promise.
  if (kept.data != nullptr && std::less_equal<const uint8_t*>()(kept.data, from) &&
      std::less<const uint8_t*>()(from, kept.data + kept.capacity)) {
    memmove(kept.data, from, static_cast<size_t>(count));
  } else {
    if (!kept.Reserve(count)) return;
    memcpy(kept.data, from, static_cast<size_t>(count));
  }
  kept.length = static_cast<int32_t>(count);
}

}  // namespace

void WebSocket_AcceptKey(const uint8_t* key, int32_t length, char out[30]) {
  SHA1Context sha;
  SHA1Reset(&sha);
  if (length > 0) SHA1Input(&sha, key, static_cast<uint32_t>(length));
  SHA1Input(&sha, kGuid, sizeof kGuid - 1);
  SHA1Result(&sha);
  uint8_t digest[20];
  // SHA-1 gives five 32-bit words, written here high byte first. The 20 bytes become 28 base64
  // characters, so with the zero 29 of the 30 bytes in out are needed.
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(sha.intermediateHash[i] >> (24 - 8 * b));
  memset(out, 0, 30);
  base64_encode(digest, sizeof digest, out, 30);
}

bool WebSocket_ProcessUpgrade(qvSocket* client, const uint8_t* data, int32_t length) {
  if (data == nullptr || length < 4 || memcmp(data, "GET", 3) != 0) {
    Refuse(client, "first packet isn't a HTTP request");
    DumpRequest(data, data != nullptr ? length : 0);
    return false;
  }
  bool sawUpgrade = false;
  bool sawConnection = false;
  const uint8_t* key = nullptr;
  int64_t keyLength = 0;
  const uint8_t* p = data;
  const uint8_t* end = data + length;
  while (p < end) {
    const uint8_t* line = p;
    while (p < end && *p != '\r' && *p != '\n') ++p;
    const uint8_t* lineEnd = p;
    // CR LF, a lone CR and a lone LF each end a line: the first test steps over one character, the
    // last over an LF that follows a CR.
    if (p < end && *p++ == '\r' && p < end && *p == '\n') ++p;
    const auto* colon = static_cast<const uint8_t*>(memchr(line, ':', static_cast<size_t>(lineEnd - line)));
    // Lines such as "GET / HTTP/1.1" and the blank one at the end carry no header.
    if (colon == nullptr) continue;
    const size_t nameLength = static_cast<size_t>(colon - line);
    // The value starts two bytes after the colon (after ": "), trimmed no further.
    const uint8_t* value = std::min(colon + 2, lineEnd);
    const size_t valueLength = static_cast<size_t>(lineEnd - value);
    if (NameIs(line, nameLength, "Upgrade")) {
      if (valueLength < 9 || memcmp(value, "websocket", 9) != 0) {
        Refuse(client, "'Upgrade' is not 'websocket'");
        return false;
      }
      sawUpgrade = true;
    } else if (NameIs(line, nameLength, "Connection")) {
      static const char kToken[] = "Upgrade";
      // The value can be a list, such as "keep-alive, Upgrade", so the token may stand anywhere in
      // it.
      if (std::search(value, lineEnd, kToken, kToken + 7) == lineEnd) {
        Refuse(client, "'Connection' does not contain 'Upgrade'");
        return false;
      }
      sawConnection = true;
    } else if (NameIs(line, nameLength, "Sec-WebSocket-Key")) {
      // Points into data rather than to a copy; a repeated header replaces the earlier key.
      key = value;
      keyLength = static_cast<int64_t>(valueLength);
    }
  }
  // Missing headers are judged only after the loop, since headers may come in any order.
  if (key == nullptr) {
    Refuse(client, "'Sec-WebSocket-Key' was not sent");
    return false;
  }
  if (!sawConnection) {
    Refuse(client, "'Connection' was not sent");
    return false;
  }
  if (!sawUpgrade) {
    Refuse(client, "'Upgrade' was not sent");
    return false;
  }
  char accept[30];
  WebSocket_AcceptKey(key, static_cast<int32_t>(keyLength), accept);
  std::string answer = kAnswerStart;
  answer += accept;
  answer += "\r\n\r\n";
  // A client the answer cannot reach is dropped, not switched over.
  if (qvSocket::SendWhole(client, answer.data(), static_cast<int32_t>(answer.size())) < 0) return false;
  ErrorConsole->Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->id);
  return true;
}

int32_t WebSocket_ReadFrames(qvSocket* s, uint8_t* data, int32_t length, const MessageSink& sink, int32_t budget) {
  if (data == nullptr || length < 0) return 1;
  // Read and cleared up front, because leftover work in this call sets it again. When it was set,
  // a call without new bytes still has something to deliver.
  const bool resumed = s->backlog;
  s->backlog = false;
  if (length == 0 && !resumed) return 1;
  uint8_t* p = data;
  uint8_t* end = data + length;
  if (s->wsSkipBytes > 0) {
    // With a limit of 1000, a frame of 5000 of which 1200 payload bytes had arrived leaves 3800 to
    // skip. A following read of 3000 is swallowed whole and 800 remain.
    const int64_t skip = std::min<int64_t>(s->wsSkipBytes, end - p);
    p += skip;
    s->wsSkipBytes -= skip;
  }
  if (s->state == 4) {
    // Still the upgrade request: it goes on as it came.
    DeliverPackets(s, p, end - p, nullptr, sink, &budget);
    return 1;
  }
  // The kept frame is parsed again from its first header byte, with the new bytes behind it.
  // Reserve may move the block, so p and end are set after it. The length drops to 0 because
  // KeepFrame stores it anew if the frame is still short.
  if (s->wsPartial.length > 0) {
    const int64_t joined = int64_t{s->wsPartial.length} + (end - p);
    if (!s->wsPartial.Reserve(joined)) {
      s->wsPartial.length = 0;
      return 1;
    }
    if (end > p) memcpy(s->wsPartial.data + s->wsPartial.length, p, static_cast<size_t>(end - p));
    p = s->wsPartial.data;
    end = p + joined;
    s->wsPartial.length = 0;
  }
  const auto wait = [&](const uint8_t* frame) {
    KeepFrame(s, frame, end - frame);
    return 1;
  };
  if (resumed) {
    // The pieces of a message cut short by the last read's budget go first.
    const int32_t type = s->wsMessageIsText ? kWebSocketText : kWebSocketBinary;
    if (!DeliverPackets(s, p, 0, &type, sink, &budget)) return 1;
    if (s->backlog) return wait(p);
  }
  while (p < end) {
    // Every frame counts, control and empty ones too: past the budget the
    // frames wait, whole or not, for the next read.
    if (budget <= 0) {
      s->backlog = true;
      return wait(p);
    }
    // DeliverPackets gets the same counter, so frames and the messages inside them share one
    // budget.
    --budget;
    const int64_t remaining = end - p;
    if (remaining < 2) return wait(p);
    const uint8_t first = p[0];
    const bool fin = (first & 0x80) != 0;
    const uint8_t opcode = first & 0x0F;
    const bool masked = (p[1] & 0x80) != 0;
    uint64_t len = p[1] & 0x7F;
    int64_t header = 2;
    // The bytes 0x81 0xFE 0x01 0x2C open a final, masked text frame whose length follows in two
    // bytes: 300. With the mask its header takes 4 + 4 = 8 bytes.
    if (len == 126) {
      header = 4;
      if (remaining < header) return wait(p);
      len = static_cast<uint64_t>(p[2]) << 8 | p[3];
    } else if (len == 127) {
      header = 10;
      if (remaining < header) return wait(p);
      len = 0;
      for (int i = 0; i < 8; ++i) len = len << 8 | p[2 + i];
    }
    if (masked) header += 4;
    if (remaining < header) return wait(p);
    const bool isData = opcode <= kBinary;
    if (!isData && opcode != kClose && opcode != kPing && opcode != kPong) {
      ErrorConsole->Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", s->id, opcode,
                           first, ShownLength(static_cast<uint64_t>(remaining)));
      return 1;
    }
    uint8_t* payload = p + header;
    const uint64_t available = static_cast<uint64_t>(remaining - header);
    // Over the limit: dropped, and never kept, whatever the length claims.
    if (len > static_cast<uint64_t>(std::max(s->maxMessageSize, 0))) {
      if (isData)
        ErrorConsole->Output(
            "WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size "
            "limit\n",
            ShownLength(len), s->id);
      if (available < len) {
        s->wsSkipBytes = static_cast<int64_t>(std::min<uint64_t>(len - available, INT64_MAX));
        return 1;
      }
      p = payload + len;
      continue;
    }
    // The wait must come before the unmasking: a kept frame is parsed again from the start, and a
    // second XOR would bring the masked bytes back.
    if (available < len) return wait(p);
    const int32_t n = static_cast<int32_t>(len);
    if (masked) {
      // The four mask bytes end the header, right before the payload, and repeat over it.
      const uint8_t* mask = payload - 4;
      for (int32_t i = 0; i < n; ++i) payload[i] ^= mask[i & 3];
    }
    uint8_t* next = payload + n;
    if (opcode == kClose) {
      // The code is two bytes, high byte first: 0x03 0xE8 prints as 1000.
      if (n >= 2)
        ErrorConsole->Output("Socket(%d): Connection closed, error code %d.\n", s->id, payload[0] << 8 | payload[1]);
      else ErrorConsole->Output("Socket(%d): Connection closed, no error.\n", s->id);
      return 1;
    }
    // The pong carries the ping's payload back. Control frames leave wsMessage and the type alone,
    // so they may come between the fragments of a message.
    if (opcode == kPing) SendFrame(s, 0x80 | kPong, payload, n);
    if (!isData) {
      p = next;
      continue;
    }
    // A continuation frame names no type, so the one from the message's first frame stays in
    // force, also for pieces delivered on a later read.
    if (opcode == kText) s->wsMessageIsText = true;
    if (opcode == kBinary) s->wsMessageIsText = false;
    const uint8_t* message = payload;
    int64_t messageLength = n;
    // A message in a single frame is delivered straight from the payload; only fragments are
    // copied together.
    if (!(fin && opcode != kContinuation)) {
      SocketBytes& joined = s->wsMessage;
      if (opcode != kContinuation) {
        joined.length = 0;
        s->wsMessageDropped = false;
      }
      // The limit also holds for the sum of the fragments. With 1000 and fragments of 600, 500 and
      // 100, the second makes 1100 and sets the flag, the third is not added, and its FIN discards
      // the message and clears the flag.
      if (!s->wsMessageDropped) {
        const int64_t total = int64_t{joined.length} + n;
        if (total > s->maxMessageSize) {
          ErrorConsole->Output(
              "WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size "
              "limit\n",
              ShownLength(static_cast<uint64_t>(total)), s->id);
          s->wsMessageDropped = true;
        } else if (!joined.Reserve(total)) {
          s->wsMessageDropped = true;
        } else {
          if (n > 0) memcpy(joined.data + joined.length, payload, static_cast<size_t>(n));
          joined.length = static_cast<int32_t>(total);
        }
      }
      p = next;
      if (!fin) continue;
      const bool dropped = s->wsMessageDropped;
      s->wsMessageDropped = false;
      message = joined.data;
      messageLength = dropped ? 0 : joined.length;
      // Only the length is reset: the bytes stay in place for DeliverPackets to read through
      // message.
      joined.length = 0;
      if (dropped) continue;
    }
    p = next;
    const int32_t type = s->wsMessageIsText ? kWebSocketText : kWebSocketBinary;
    // By now p stands on the next frame, so a backlog keeps just the frames not yet parsed. On
    // false the call ends without touching s again.
    if (!DeliverPackets(s, message, messageLength, &type, sink, &budget)) return 1;
    if (s->backlog) return wait(p);
  }
  return 1;
}

bool WriteWebSocketFrame(uint8_t* out, size_t* size, const uint8_t* data, size_t length, bool isText) {
  const size_t needed = FrameHeaderSize(length) + length;
  if (out == nullptr || *size < needed) {
    *size = needed;
    return false;
  }
  // 0x81 and 0x82 are the FIN bit together with kText and kBinary.
  WriteFrame(out, isText ? 0x81 : 0x82, data, length);
  *size = needed;
  return true;
}

int32_t WebSocket_SendFrame(qvSocket* s, const uint8_t* data, int32_t length, bool isText) {
  return SendFrame(s, isText ? 0x81 : 0x82, data, length);
}
