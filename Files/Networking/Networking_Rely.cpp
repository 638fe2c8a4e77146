/*
 * Adds checksums, duplicate detection and resending to UDP. A reliable send is built, sent through
 * SendUDPRawById and kept in g_relyPending; on the other side Rely_Receive checks it, notes its
 * number in the sender's RelyPeer and gives back the payload. Rely_Update later sends the noted
 * numbers back, and their arrival removes the kept datagrams. The byte totals in s_PendingBytes
 * must match g_relyPending, so records are added and removed only through the functions here that
 * adjust both.
 */
#include "Files/Networking/Networking_Rely.h"

#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Networking/Networking_Packet.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Host/Net/Socket.h"
#include "Platform/Hash.h"

uint32_t g_relyNextSequence = 1;
std::list<RelyPending> g_relyPending;
std::list<RelyPeer> g_relyPeers;
float g_relyResendTime = 3.0f;
float g_relyAckSendTime = 1.0f;

namespace {

int64_t Now() { return g_NetworkClock(); }

bool Elapsed(int64_t since, int64_t now, float seconds) {
  // The difference is taken in whole microseconds before narrowing, as a float could not hold a
  // large clock value exactly.
  return static_cast<float>(static_cast<double>(now - since) / 1e6) > seconds;
}

void Malformed(const char* ip, int32_t port) {
  ErrorConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", ip, port);
}

// Header of the kind (and number) in front of the payload, with its crc.
std::vector<uint8_t> Build(RelyKind kind, uint32_t sequence, const uint8_t* payload, int32_t length) {
  const int32_t header = kind == kRelyUnreliable ? kRelyShortHeader : kRelyHeader;
  std::vector<uint8_t> datagram(static_cast<size_t>(header + length), 0);
  datagram[4] = kind;
  if (kind != kRelyUnreliable) WriteLE32(datagram.data() + 8, sequence);
  if (length > 0) memcpy(datagram.data() + header, payload, static_cast<size_t>(length));
  // The crc goes in last because it covers kind, number and payload. A reliable payload of 5 bytes
  // makes 17: crc at 0, kind at 4, number at 8, payload from 12.
  WriteLE32(datagram.data(), Rely_Checksum(datagram.data(), static_cast<int32_t>(datagram.size())));
  return datagram;
}

qvSocket* EntrySocket(int32_t id) {
  if (id < 0 || id >= kSocketSlotCount || !g_SocketTable[id].inUse) return nullptr;
  const SocketSlot& slot = g_SocketTable[id];
  // A server's slot sends through its listener. The result can be null, so callers test it.
  return slot.server != nullptr ? slot.server->listener : slot.socket;
}

}  // namespace

uint32_t Rely_Checksum(const uint8_t* datagram, int32_t length) {
  // The first 4 bytes hold the crc itself and are left out; with nothing after them the start
  // value is the result.
  if (length <= 4) return 0xFFFFFFFFu;
  return Crc32Update(0xFFFFFFFFu, datagram + 4, static_cast<uint64_t>(length - 4));
}

int32_t SendUDPRawById(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int32_t length) {
  qvSocket* s = EntrySocket(socketId);
  if (s == nullptr || length < 0 || (length > 0 && data == nullptr)) return -1;
  if (!IsDatagramKind(s->type)) {
    ErrorConsole->Output("%s() - can only send UDP on UDP sockets\n", "network_send_udp_raw");
    return -1;
  }
  host::net::Address to;
  if (!qvSocket::ResolveAddress(host, &to)) return g_NetworkLastResult != 0 ? g_NetworkLastResult : -1;
  to.port = static_cast<uint16_t>(port);
  const int32_t sent = host::net::SendTo(s->handle, data, length, to);
  if (sent < 0) {
    qvSocket::ReportLastError();
    return -2;
  }
  // A short send is -3, apart from the -2 of a failed one, so callers can treat every negative
  // value as not sent.
  return sent == length ? length : -3;
}

namespace {

// The bytes kept for resending, by socket id: a peer that never answers
// holds no more than kSendHoldLimit of a socket's datagrams.
int64_t s_PendingBytes[kSocketSlotCount] = {};

int64_t& PendingBytes(int32_t socketId) {
  static int64_t none = 0;
  // A bad id gets a scratch counter that is set back to 0 on each such call, so additions to it
  // have no lasting effect and callers need no check.
  if (socketId < 0 || socketId >= kSocketSlotCount) return none = 0;
  return s_PendingBytes[socketId];
}

std::list<RelyPending>::iterator Forget(std::list<RelyPending>::iterator it) {
  // The size has to be read before erase destroys the record.
  PendingBytes(it->socket) -= static_cast<int64_t>(it->datagram.size());
  return g_relyPending.erase(it);
}

// Whether a datagram of size may still be kept for the socket.
bool HasRoom(int32_t socketId, size_t size) {
  const int64_t kept = PendingBytes(socketId);
  // With nothing kept yet a datagram of any size is accepted, so one larger than the limit can
  // still be sent.
  return kept == 0 || kept + static_cast<int64_t>(size) <= kSendHoldLimit;
}

}  // namespace

int64_t RelyPending_Bytes(int32_t socketId) { return PendingBytes(socketId); }

void RelyPending_Add(int32_t socketId, const char* host, int32_t port, std::vector<uint8_t> datagram,
                     uint32_t sequence) {
  // Counted before the move below, which would leave the vector without its size.
  PendingBytes(socketId) += static_cast<int64_t>(datagram.size());
  RelyPending record;
  record.sequence = sequence;
  record.datagram = std::move(datagram);
  record.host = host;
  record.port = port;
  record.socket = socketId;
  record.sentTime = Now();
  // Appending with the current time keeps the list ordered by sentTime, which lets Rely_Update
  // look at the front alone.
  g_relyPending.push_back(std::move(record));
}

// A number acknowledged twice finds no record the second time and changes nothing.
bool RelyPending_Ack(uint32_t sequence) {
  for (auto it = g_relyPending.begin(); it != g_relyPending.end(); ++it) {
    if (it->sequence != sequence) continue;
    Forget(it);
    return true;
  }
  return false;
}

void RelyPending_Clear() {
  g_relyPending.clear();
  // The totals go with the records; otherwise HasRoom would go on counting datagrams that no
  // longer exist. Peers and the sequence counter stay.
  for (int64_t& bytes : s_PendingBytes) bytes = 0;
}

int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int32_t length) {
  const qvSocket* s = EntrySocket(socketId);
  if (s == nullptr || length < 0 || (length > 0 && data == nullptr)) return -1;
  if (IsStreamKind(s->type)) {
    ErrorConsole->Output("%s() - can only send UDP on UDP sockets\n", "network_send_udp");
    return -1;
  }
  // A peer that acknowledges nothing: refused whole, nothing sent.
  if (!HasRoom(socketId, static_cast<size_t>(length) + kRelyHeader)) return -1;
  // Taken only after the checks, so a refused send uses up no number.
  const uint32_t sequence = g_relyNextSequence++;
  std::vector<uint8_t> datagram = Build(kRelyReliable, sequence, data, length);
  const int32_t sent = SendUDPRawById(socketId, host, port, datagram.data(), static_cast<int32_t>(datagram.size()));
  // Comes after the send because the move empties datagram. A failed send is kept as well and gets
  // another try from Rely_Update.
  RelyPending_Add(socketId, host, port, std::move(datagram), sequence);
  // A 20-byte payload sends 32 bytes and gives 20; an empty one sends just the 12 of the header
  // and gives -4.
  if (sent > kRelyHeader) return sent - kRelyHeader;
  return sent >= 0 ? -4 : sent;
}

int32_t Rely_SendUnreliable(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int32_t length) {
  if (length < 0 || (length > 0 && data == nullptr)) return -1;
  const std::vector<uint8_t> datagram = Build(kRelyUnreliable, 0, data, length);
  return SendUDPRawById(socketId, host, port, datagram.data(), static_cast<int32_t>(datagram.size()));
}

RelyPeer* RelyPeer_Find(const char* ip, int32_t port, int32_t socketId) {
  for (RelyPeer& peer : g_relyPeers)
    if (peer.port == port && peer.socket == socketId && peer.ip == ip) return &peer;
  return nullptr;
}

bool RelyPeer_MarkReceived(int32_t socketId, const char* ip, int32_t port, uint32_t sequence) {
  RelyPeer* peer = RelyPeer_Find(ip, port, socketId);
  if (peer == nullptr) {
    g_relyPeers.emplace_back();
    peer = &g_relyPeers.back();
    peer->ip = ip;
    peer->port = port;
    peer->socket = socketId;
    // A new peer's first acknowledgement thus waits a full g_relyAckSendTime and can gather
    // several numbers.
    peer->lastAckTime = Now();
  } else {
    // Searches the whole ring, acknowledged numbers included, so a resend is recognised until its
    // entry is overwritten.
    for (uint32_t seen : peer->received) {
      if (seen != sequence) continue;
      ErrorConsole->Output("Already received packet %d from %s:%d\n", static_cast<int32_t>(sequence), ip, port);
      return false;
    }
  }
  peer->received[peer->tail] = sequence;
  peer->tail = static_cast<uint8_t>((peer->tail + 1) % 255);
  // Equal head and tail mean nothing is waiting, so the ring of 255 can hold 254. With head 10 and
  // tail 9 this gives 254, and the numbers are sent now, before one more would make the ring look
  // empty.
  if ((peer->tail - peer->head + 255) % 255 == 254) RelyPeer_SendAcks(peer);
  return true;
}

void RelyPeer_SendAcks(RelyPeer* peer) {
  // Adding 255 handles the wrap: head 253 and tail 2 give 4, the entries 253, 254, 0 and 1.
  const int32_t count = (peer->tail - peer->head + 255) % 255;
  // lastAckTime is left alone here, so after a quiet spell the next number is acknowledged at the
  // next update.
  if (count == 0) return;
  std::vector<uint8_t> numbers(static_cast<size_t>(count) * 4);
  for (int32_t i = 0; i < count; ++i) WriteLE32(numbers.data() + 4 * i, peer->received[(peer->head + i) % 255]);
  const uint32_t sequence = g_relyNextSequence++;
  std::vector<uint8_t> datagram = Build(kRelyAck, sequence, numbers.data(), static_cast<int32_t>(numbers.size()));
  SendUDPRawById(peer->socket, peer->ip.c_str(), peer->port, datagram.data(), static_cast<int32_t>(datagram.size()));
  // Past the bound an acknowledgement goes once and is not kept.
  if (HasRoom(peer->socket, datagram.size()))
    RelyPending_Add(peer->socket, peer->ip.c_str(), peer->port, std::move(datagram), sequence);
  // The numbers now travel in the datagram, whatever its send gave. Their entries stay in the ring
  // for the duplicate search.
  peer->head = peer->tail;
  peer->lastAckTime = Now();
}

uint8_t* Rely_Receive(int32_t socketId, uint8_t* data, int32_t length, const char* ip, int32_t port) {
  // Too short for any header: nothing of it is read.
  if (data == nullptr || length < kRelyShortHeader) {
    Malformed(ip, port);
    return nullptr;
  }
  // Checked before kind or number is used, so a damaged datagram cannot mark a number as received.
  if (ReadLE32(data) != Rely_Checksum(data, length)) {
    ErrorConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", ip, port);
    return nullptr;
  }
  const uint8_t kind = data[4];
  if (kind == kRelyUnreliable) return data + kRelyShortHeader;
  if ((kind != kRelyReliable && kind != kRelyAck) || length < kRelyHeader) {
    Malformed(ip, port);
    return nullptr;
  }
  // Acknowledgements are noted here too, so they are themselves acknowledged and can be kept and
  // resent like data. A duplicate of either kind stops here.
  if (!RelyPeer_MarkReceived(socketId, ip, port, ReadLE32(data + 8))) return nullptr;
  if (kind == kRelyReliable) return data + kRelyHeader;
  // Only whole numbers count: a length of 23 leaves 11 bytes after the header, which is 2 numbers.
  const int32_t count = (length - kRelyHeader) / 4;
  for (int32_t i = 0; i < count; ++i) RelyPending_Ack(ReadLE32(data + kRelyHeader + 4 * i));
  return nullptr;
}

void Rely_Update() {
  const int64_t now = Now();
  for (RelyPeer& peer : g_relyPeers)
    if (Elapsed(peer.lastAckTime, now, g_relyAckSendTime)) RelyPeer_SendAcks(&peer);
  // The front is the one sent longest ago, so if it is not due the loop can stop. Failed sends are
  // dropped and the next is tried; the first success ends the loop, so ten overdue datagrams take
  // ten calls.
  while (!g_relyPending.empty() && Elapsed(g_relyPending.front().sentTime, now, g_relyResendTime)) {
    auto oldest = g_relyPending.begin();
    const int32_t sent = SendUDPRawById(oldest->socket, oldest->host.c_str(), oldest->port, oldest->datagram.data(),
                                        static_cast<int32_t>(oldest->datagram.size()));
    if (sent < 0) {
      Forget(oldest);  // given up: its socket has gone, say
      continue;
    }
    oldest->sentTime = now;
    // Moving the node to the end keeps the order by sentTime without copying the datagram.
    g_relyPending.splice(g_relyPending.end(), g_relyPending, oldest);
    break;
  }
}

void Rely_SetTiming(const char* name, const char* text) {
  if (name == nullptr || text == nullptr) return;
  // Text without a number gives 0, which is within both limits and is stored: work is then due as
  // soon as the clock has moved.
  const float value = strtof(text, nullptr);
  if (strcmp(name, "resend_time") == 0) {
    if (value <= 30.0f) g_relyResendTime = value;
  } else if (strcmp(name, "ack_send_time") == 0) {
    if (value <= 10.0f) g_relyAckSendTime = value;
  }
}
