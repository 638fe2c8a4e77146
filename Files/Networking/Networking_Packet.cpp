/*
 * Frames outgoing messages with a 12-byte header and cuts the bytes a socket read back into
 * messages. Stream reads that are not WebSocket frames go from DeliverStreamBytes through
 * DeliverPackets, which calls UnpackKVR until it answers false; DeliverDatagram calls it once, and
 * both hand what was cut to the caller's sink. What a read leaves unfinished lives in the socket's
 * partial block and skipBytes, so the reads of one socket must be cut in the order they arrived.
 * The client's handshake is a small state machine beside this, moved on by repeated
 * ProcessKVRHandshake calls.
 */
#include "Files/Networking/Networking_Packet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Networking/Networking_Rely.h"
#include "Files/Networking/Networking_WebSocketServer.h"
#include "Host/Http/WebSocket.h"
#include "Host/Net/Socket.h"
#include "Platform/MemoryManager.h"

namespace {

// Grows a block to at least need bytes, keeping its contents. Lengths come
// from the peer, so anything past what an i32 holds is refused, never
// allocated.
bool Grow(uint8_t*& block, int32_t& capacity, int64_t need) {
  if (need <= capacity) return true;
  if (need > INT32_MAX) return false;
  // Growing by half spares a message that arrives in many small reads a reallocation at each one:
  // capacity 1000 and need 1001 gives 1500, while need 4000 gives exactly 4000. The product is
  // taken in 64 bits and capped, so the new capacity fits an i32.
  int64_t size = std::max<int64_t>(need, std::min<int64_t>(int64_t{capacity} * 3 / 2, INT32_MAX));
  void* grown = MemoryManager::Realloc(block, static_cast<uint64_t>(size), __FILE__, __LINE__, false);
  if (grown == nullptr) return false;
  block = static_cast<uint8_t*>(grown);
  capacity = static_cast<int32_t>(size);
  return true;
}

bool Inside(const uint8_t* p, const uint8_t* block, int32_t size) {
  // The pointers may come from different allocations, where the built-in < promises no order; the
  // std function objects do. The end is exclusive: a pointer just past the block is outside.
  std::less_equal<const uint8_t*> le;
  return block != nullptr && le(block, p) && std::less<const uint8_t*>()(p, block + size);
}

// Keeps count bytes as the start of the next message. They may already lie
// in the partial block (the tail of a joined read).
void KeepPartial(qvSocket* s, const uint8_t* from, int64_t count) {
  // Cleared first, so that an empty rest or a failed Grow leaves nothing kept instead of a stale
  // length.
  s->partialLength = 0;
  if (count <= 0) return;
  // Bytes already in the block fit its capacity, so no Grow is needed, and one here could move the
  // block from under them. Source and target can overlap, hence memmove.
  if (Inside(from, s->partial, s->partialCapacity)) {
    // A message growing over many reads is kept where it stands.
    if (from != s->partial) memmove(s->partial, from, static_cast<size_t>(count));
  } else {
    if (!Grow(s->partial, s->partialCapacity, count)) return;
    memcpy(s->partial, from, static_cast<size_t>(count));
  }
  s->partialLength = static_cast<int32_t>(count);
}

void WarnOversize(const qvSocket* s, int32_t length) {
  ErrorConsole->Output(
      "WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size limit\n",
      length, s->id);
}

// Letters and digits only: spaces and punctuation come out as dots in the dump too.
bool IsPrintable(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int64_t Now() { return g_NetworkClock(); }

// The clock counts microseconds and the limit milliseconds. The division rounds down: with a limit
// of 4000, 4000999 microseconds are still in time and 4001000 are not.
bool TimedOut(const qvSocket* s, int64_t now) { return (now - s->handshakeStart) / 1000 > g_NetworkConnectTimeout; }

}  // namespace

SocketBytes::~SocketBytes() { QV_FREE(data); }

bool SocketBytes::Reserve(int64_t size) { return Grow(data, capacity, size); }

bool qvSocket::ReserveSendBuffer(int64_t size) { return Grow(sendBuffer, sendBufferSize, size); }

void WritePacketHeader(uint8_t* out, int32_t length) {
  WriteLE32(out, kPacketMagic);
  WriteLE32(out + 4, kPacketHeaderSize);
  WriteLE32(out + 8, static_cast<uint32_t>(length));
}

void WriteHandshakeReply(uint8_t out[kHandshakeReplySize]) {
  WriteLE32(out, kHandshakeClientWord1);
  WriteLE32(out + 4, kHandshakeClientWord2);
  WriteLE32(out + 8, kHandshakeReplySize);
  WriteLE32(out + 12, 0);
}

void WriteHandshakeAnswer(uint8_t out[kHandshakeAnswerSize]) {
  WriteLE32(out, kHandshakeServerWord1);
  WriteLE32(out + 4, kHandshakeServerWord2);
  WriteLE32(out + 8, kHandshakeAnswerSize);
}

bool IsHandshakeReply(const uint8_t* data, int32_t length) {
  return data != nullptr && length >= 12 && ReadLE32(data) == kHandshakeClientWord1 &&
         ReadLE32(data + 4) == kHandshakeClientWord2 &&
         ReadLE32(data + 8) == static_cast<uint32_t>(kHandshakeReplySize);
}

int32_t SendHandshakeGreeting(qvSocket* client, bool webSocket) {
  const auto* greeting = reinterpret_cast<const uint8_t*>(kHandshakeGreeting);
  // The frame send's own count is not passed on: any result that is not negative becomes 19, the
  // text's 18 characters and its zero byte.
  if (webSocket)
    return WebSocket_SendFrame(client, greeting, kHandshakeGreetingSize, false) < 0 ? -1 : kHandshakeGreetingSize;
  return qvSocket::SendWhole(client, greeting, kHandshakeGreetingSize);
}

bool ProcessLoginReply(qvSocket* client, const uint8_t* data, int32_t length, bool webSocket) {
  if (!IsHandshakeReply(data, length)) {
    ErrorConsole->Output("ERROR: login failed\n");
    return false;
  }
  uint8_t answer[kHandshakeAnswerSize];
  WriteHandshakeAnswer(answer);
  // A client the answer cannot reach is not logged in.
  if (webSocket) return WebSocket_SendFrame(client, answer, kHandshakeAnswerSize, false) >= 0;
  return qvSocket::SendWhole(client, answer, kHandshakeAnswerSize) >= 0;
}

void StripPacketHeader(const uint8_t** data, int32_t* length) {
  if (*length < kPacketHeaderSize || ReadLE32(*data) != kPacketMagic ||
      ReadLE32(*data + 4) != static_cast<uint32_t>(kPacketHeaderSize))
    return;
  const uint32_t payload = ReadLE32(*data + 8);
  // Added in 64 bits, so a named length near 4 GB cannot wrap and pass. Past this test the payload
  // is at most *length - 12 and fits the cast below. A 30-byte datagram naming 10 becomes 10
  // bytes, its last 8 dropped.
  if (static_cast<int64_t>(*length) < int64_t{payload} + kPacketHeaderSize) return;
  *data += kPacketHeaderSize;
  *length = static_cast<int32_t>(payload);
}

// Works in three stages: skip what is left of an oversize message, join the new bytes to the kept
// start of a message, then cut at the front of the result. The message found points into the
// caller's buffer or into partial, so it must be used before the next bytes are kept or joined.
bool UnpackKVR(qvSocket* s, const uint8_t** cursor, const uint8_t** end, const uint8_t** message, int32_t* length) {
  const uint8_t* at = *cursor;
  const uint8_t* stop = *end;
  if (at == nullptr || stop == nullptr || stop < at) return false;
  if (s->skipBytes > 0) {
    const int64_t skip = std::min<int64_t>(s->skipBytes, stop - at);
    at += skip;
    s->skipBytes -= static_cast<int32_t>(skip);
  }
  const uint8_t* data = at;
  int64_t n = stop - at;
  if (s->partialLength > 0) {
    const int64_t joined = int64_t{s->partialLength} + n;
    if (!Grow(s->partial, s->partialCapacity, joined)) {
      // Without room for the join the kept start could never be completed, so it is dropped
      // together with the new bytes.
      s->partialLength = 0;
      *cursor = *end = stop;
      return false;
    }
    if (n > 0) memcpy(s->partial + s->partialLength, at, static_cast<size_t>(n));
    data = s->partial;
    n = joined;
    // From here data and n alone describe the joined bytes; keep() stores the length again if they
    // have to wait.
    s->partialLength = 0;
  }
  // After a join the area lies in partial, so end must move along with cursor: the caller's old
  // end belongs to another block.
  const uint8_t* area = data + n;
  *cursor = *end = area;  // what a false answer leaves
  if (n == 0) return false;

  const auto whole = [&] {
    *message = data;
    *length = static_cast<int32_t>(n);
    return true;
  };
  const auto keep = [&] {
    KeepPartial(s, data, n);
    return false;
  };
  if (s->owner != nullptr) {
    if (s->state == 4) return whole();  // the upgrade request, however it looks
    // The login reply has no packet header, so exactly 16 bytes are taken by count. Fewer are kept
    // for the next read, and whatever follows them stays between cursor and end for the next call.
    if (s->state == 1) {
      if (n < kHandshakeReplySize) return keep();
      *message = data;
      *length = kHandshakeReplySize;
      *cursor = data + kHandshakeReplySize;
      return true;
    }
  }
  const bool stream = IsStreamKind(s->type);
  if (stream && s->raw) return whole();

  // Goes round only to step over an oversize message that is here in full; every other outcome
  // returns.
  for (;;) {
    // A stream may still bring the rest of a header. A datagram cannot, so a short one is a
    // message as it stands.
    if (n < kPacketHeaderSize) return stream ? keep() : whole();
    const auto available = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
    int32_t len = static_cast<int32_t>(ReadLE32(data + 8));
    int64_t header = 0;
    int64_t total = 0;
    PacketCut cut = PacketCut::Malformed;
    if (ReadLE32(data) == kPacketMagic) {
      // A length with its top bit set reads as negative and stays Malformed. The total is 64-bit
      // because 12 plus a length near INT32_MAX does not fit an i32.
      if (ReadLE32(data + 4) == static_cast<uint32_t>(kPacketHeaderSize) && len >= 0) {
        header = kPacketHeaderSize;
        total = header + len;
        // Size is tested before completeness, so an oversize message is refused by its header
        // alone and never gathered in partial.
        cut = len > s->maxMessageSize ? PacketCut::TooLarge : n < total ? PacketCut::Incomplete : PacketCut::Complete;
      }
    } else if (Debugger_IsPacket(data, available)) {
      // Debugger packets go on whole, their words included.
      cut = Debugger_CutPacket(data, available, s->maxMessageSize, &len);
      total = len;
    }
    switch (cut) {
      case PacketCut::Malformed:
        // Once a stream's header is wrong there is no telling where the next one starts, so
        // everything at hand goes; cursor and end are equal already. A datagram is passed on whole
        // instead.
        if (!stream) return whole();
        ErrorConsole->Output(
            "WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", s->id);
        return false;
      case PacketCut::TooLarge:
        WarnOversize(s, len);
        // With a limit of 1000, a header naming 5000 makes total 5012; if 1500 bytes are here,
        // skipBytes becomes 3512 and the following reads lose that many. As n is at least 12, the
        // difference of a framed message fits an i32.
        if (n < total) {
          // A datagram ends where it ends: its missing tail must not eat
          // the datagrams after it.
          if (stream) s->skipBytes = static_cast<int32_t>(total - n);
          return false;
        }
        data += total;
        n -= total;
        if (n == 0) return false;
        continue;
      case PacketCut::Incomplete: return stream ? keep() : whole();
      case PacketCut::Complete: break;
    }
    *message = data + header;
    *length = static_cast<int32_t>(total - header);
    *cursor = data + total;
    // An empty payload is a message too: cursor still moves on by 12, so a caller's loop makes
    // progress.
    return true;
  }
}

bool DeliverPackets(qvSocket* s, const uint8_t* data, int64_t length, const int32_t* messageType,
                    const MessageSink& sink, int32_t* budget) {
  const uint8_t* cursor = data;
  const uint8_t* end = data + std::max<int64_t>(length, 0);
  const uint8_t* message = nullptr;
  int32_t size = 0;
  while (UnpackKVR(s, &cursor, &end, &message, &size)) {
    // The sink must be done before KeepPartial runs, which may overwrite the bytes message points
    // to. After a false answer neither partial nor backlog may be touched.
    if (!sink.deliver(sink.context, s, message, size, messageType)) return false;
    // With a budget of 2 and five whole messages, two are delivered, three go to partial and
    // backlog is set. When the budget runs out exactly at the end, the loop goes round once more
    // and stops on an empty area.
    if (--*budget > 0 || cursor >= end) continue;
    // The rest, whole messages or not, is cut first next time, in order.
    KeepPartial(s, cursor, end - cursor);
    s->backlog = s->partialLength > 0;
    return true;
  }
  return true;
}

int32_t DeliverStreamBytes(qvSocket* s, uint8_t* data, int32_t length, const MessageSink& sink, int32_t budget) {
  if (s->type == eSocketType_ws && s->owner != nullptr) return WebSocket_ReadFrames(s, data, length, sink, budget);
  // Cleared before the cut, because DeliverPackets sets it only when the budget stops it. Its
  // answer can be ignored since nothing here touches s afterwards.
  s->backlog = false;
  DeliverPackets(s, data, length, nullptr, sink, &budget);
  return 1;
}

void DeliverDatagram(qvSocket* s, uint8_t* data, int32_t length, const MessageSink& sink) {
  if (length <= 0) return;  // an empty datagram ends the reads, unreported
  if (s->reliableUdp) {
    // The payload pointer lies in the same buffer, so its distance from data is the header
    // skipped: a 50-byte reliable datagram leaves 38. Null also stands for duplicates and
    // acknowledgements, which end here.
    uint8_t* payload = Rely_Receive(s->id, data, length, s->ip, s->port);
    if (payload == nullptr) return;
    length -= static_cast<int32_t>(payload - data);
    data = payload;
  }
  const uint8_t* cursor = data;
  const uint8_t* end = data + std::max(length, 0);
  const uint8_t* message = nullptr;
  int32_t size = 0;
  // One call and no loop: bytes behind the first framed message of a datagram are not delivered.
  if (UnpackKVR(s, &cursor, &end, &message, &size)) sink.deliver(sink.context, s, message, size, nullptr);
  else ErrorConsole->Output("Got a UDP packet, but UnpackKVR() didn't like it, dropping!\n");
}

int32_t qvSocket::SendPacket(qvSocket* s, const uint8_t* data, int32_t length) {
  if (length < 0 || (length > 0 && data == nullptr)) return -1;
  if (g_NetworkDebug) {
    ErrorConsole->Output("WRI : ");
    HexDump(data, length);
  }
  // Header and payload share one block so that they leave in a single send. Grow refuses a sum
  // past INT32_MAX, which keeps the 32-bit sum given to SendWhole from overflowing.
  if (!s->ReserveSendBuffer(int64_t{length} + kPacketHeaderSize)) return -1;
  WritePacketHeader(s->sendBuffer, length);
  if (length > 0) memcpy(s->sendBuffer + kPacketHeaderSize, data, static_cast<size_t>(length));
  return qvSocket::SendWhole(s, s->sendBuffer, length + kPacketHeaderSize);
}

void HexDump(const uint8_t* data, int32_t length) {
  // The longest line takes 12 characters of offset, 48 of hex, a tab, 32 of text, the newline and
  // the zero: 95 bytes.
  char line[128];
  for (int32_t offset = 0; offset < length; offset += 16) {
    // A length of 20 leaves 4 for the last line, which is not padded, so its text starts further
    // left.
    const int32_t count = std::min(16, length - offset);
    int at = snprintf(line, sizeof line, "%08x :: ", static_cast<uint32_t>(offset));
    for (int32_t i = 0; i < count; ++i) at += snprintf(line + at, sizeof line - at, " %02x", data[offset + i]);
    line[at++] = '\t';
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t c = data[offset + i];
      line[at++] = ' ';
      line[at++] = IsPrintable(c) ? static_cast<char>(c) : '.';
    }
    line[at++] = '\n';
    line[at] = '\0';
    ErrorConsole->Output("%s", line);
  }
}

// Answers 2 when out holds the whole record, 1 when it may still arrive and 0 when it no longer
// can.
int32_t qvSocket::ReadExact(qvSocket* s, uint8_t* out, int32_t length) {
  if (s->IsWebSocketClient()) {
    if (s->wsClient == nullptr) return 0;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    bool isText = false;
    if (!s->wsClient->Receive(&data, &size, &isText)) {
      // A server that closed or failed the connection sends nothing more.
      return s->wsClient->IsClosed() || s->wsClient->GetStatus() == 2 ? 0 : 1;
    }
    // A WebSocket record is one whole message, so a different size is a failure and not a part to
    // wait for.
    if (size != length) return 0;
    if (length > 0) memcpy(out, data, static_cast<size_t>(length));
    return 2;
  }
  // The sign must be tested before the casts below, where -1 would become 4294967295.
  if (length < 0 || s->handle == kNoHandle) return 0;
  // Nothing is taken until everything is there: with 10 of 19 bytes come, they stay queued in the
  // socket for a later call.
  if (s->BytesAvailable() < static_cast<uint32_t>(length)) {
    // A peer that has closed (a full server's goodbye, say) can never make
    // up the rest: the handshake fails now, not at its time-out. Asked
    // again after, as the last bytes may have come with the close.
    if (!host::net::PeerGone(s->handle)) return 1;
    if (s->BytesAvailable() < static_cast<uint32_t>(length)) return 0;
  }
  return host::net::Receive(s->handle, out, length) == length ? 2 : 0;
}

// Answers 1 both while waiting and once the reply is sent. The caller tells these apart by
// handshakeStep, which moves to 3 only when the reply went out.
int32_t ProcessKVRHandshakeData1(qvSocket* s) {
  uint8_t greeting[kHandshakeGreetingSize];
  const int32_t read = qvSocket::ReadExact(s, greeting, kHandshakeGreetingSize);
  if (read == 1) return 1;
  if (read != 2 || memcmp(greeting, kHandshakeGreeting, kHandshakeGreetingSize) != 0) {
    ErrorConsole->Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", s->id);
    return 0;
  }
  uint8_t reply[kHandshakeReplySize];
  WriteHandshakeReply(reply);
  bool sent = false;
  if (s->owner != nullptr && s->type == eSocketType_ws)
    sent = WebSocket_SendFrame(s, reply, kHandshakeReplySize, false) >= 0;
  else if (s->IsWebSocketClient())
    sent = s->wsClient != nullptr && s->wsClient->Send(reply, kHandshakeReplySize, false);
  else sent = qvSocket::SendWhole(s, reply, kHandshakeReplySize) >= 0;
  // A reply that cannot reach the server fails the handshake now, not at its time-out.
  if (!sent) return 0;
  ErrorConsole->Output("Socket(%d): Handshake step 1 completed.\n", s->id);
  s->handshakeStep = 3;
  // The clock starts again, so the wait for the answer has a full time-out of its own.
  s->handshakeStart = Now();
  return 1;
}

// Completion is reported by the result 2 alone; handshakeStep stays 3.
int32_t ProcessKVRHandshakeData2(qvSocket* s) {
  uint8_t answer[kHandshakeAnswerSize];
  const int32_t read = qvSocket::ReadExact(s, answer, kHandshakeAnswerSize);
  if (read == 1) return 1;
  if (read == 2) {
    const uint32_t sig1 = ReadLE32(answer), sig2 = ReadLE32(answer + 4), size = ReadLE32(answer + 8);
    if (sig1 == kHandshakeServerWord1 && sig2 == kHandshakeServerWord2 &&
        size == static_cast<uint32_t>(kHandshakeAnswerSize)) {
      ErrorConsole->Output("ProcessKVRHandshakeData2 returning true %d\n", s->id);
      ErrorConsole->Output("Socket(%d): Handshake completed.\n", s->id);
      return 2;
    }
    ErrorConsole->Output("ProcessKVRHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int32_t>(sig1),
                         static_cast<int32_t>(sig2), static_cast<int32_t>(size));
  }
  ErrorConsole->Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", s->id);
  return 0;
}

// To be called again as long as it answers 1; 0 is failure and 2 is done. Step 0 reads nothing: it
// starts the clock, or finishes at once when the handshake is off.
int32_t qvSocket::ProcessKVRHandshake(qvSocket* s) {
  switch (s->handshakeStep) {
    case 0: {
      s->handshakeStart = Now();
      if (!s->handshakeEnabled) {
        ErrorConsole->Output("ProcessKVRHandshake shouldn't happen %d\n", s->id);
        return 2;
      }
      ErrorConsole->Output("Starting KVR handshake for socket(%d) at t=%lld\n", s->id,
                           static_cast<long long>(s->handshakeStart));
      s->handshakeStep = 1;
      return 1;
    }
    case 1: {
      // The read is tried before the clock is checked, so a greeting already here counts even if
      // this call comes late. Step 3 keeps the same order.
      if (ProcessKVRHandshakeData1(s) == 0) return 0;
      if (s->handshakeStep == 3) return 1;  // greeted and replied: the answer is next
      const int64_t now = Now();
      if (!TimedOut(s, now)) return 1;
      ErrorConsole->Output("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n", s->id,
                           static_cast<long long>(s->handshakeStart), static_cast<long long>(now));
      return 0;
    }
    case 3: {
      const int32_t result = ProcessKVRHandshakeData2(s);
      if (result != 1) return result;
      const int64_t now = Now();
      if (!TimedOut(s, now)) return 1;
      ErrorConsole->Output("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n", s->id,
                           static_cast<long long>(s->handshakeStart), static_cast<long long>(now));
      return 0;
    }
    default: return 1;
  }
}
