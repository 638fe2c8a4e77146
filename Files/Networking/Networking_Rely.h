#pragma once
// Reliable datagrams on UDP sockets: a checksum, a kind and a sequence
// number in front of each datagram; what was sent is kept and sent again
// until the peer acknowledges it, and what was received is acknowledged
// once a second. Main thread, under the network lock.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

// The header: crc (of every byte from offset 4 on), kind, three zero bytes,
// then for kinds 1 and 2 the sequence number.
enum RelyKind : uint8_t { kRelyUnreliable = 0, kRelyReliable = 1, kRelyAck = 2 };
constexpr int32_t kRelyShortHeader = 8;  // kind 0
constexpr int32_t kRelyHeader = 12;  // kinds 1 and 2

// A sent datagram not yet acknowledged. It keeps its own copy of the bytes,
// out of the scripts' buffer table, so no script can free or change it.
struct RelyPending {
  uint32_t sequence = 0;
  std::vector<uint8_t> datagram;  // header included
  std::string host;
  int32_t port = 0;
  int32_t socket = 0;
  int64_t sentTime = 0;  // microseconds
};

// A sender seen, by address text, port and receiving socket; kept for good.
struct RelyPeer {
  std::string ip;
  int32_t port = 0;
  int32_t socket = 0;
  uint32_t received[255] = {};  // numbers received; older ones stay until overwritten
  uint8_t head = 0;  // the numbers from head to tail are not yet acknowledged
  uint8_t tail = 0;
  int64_t lastAckTime = 0;
};

// One counter for the whole process, from 1.
extern uint32_t g_relyNextSequence;
extern std::list<RelyPending> g_relyPending;  // oldest first
extern std::list<RelyPeer> g_relyPeers;
extern float g_relyResendTime;  // seconds; at most 30
extern float g_relyAckSendTime;  // seconds; at most 10

// CRC-32 of the reflected polynomial from 0xFFFFFFFF, not inverted at the
// end, over the bytes from offset 4 on.
uint32_t Rely_Checksum(const uint8_t* datagram, int32_t length);

// The payload within data, or null when the datagram is dropped (with its
// message); the caller shortens the length by the header skipped.
uint8_t* Rely_Receive(int32_t socketId, uint8_t* data, int32_t length, const char* ip, int32_t port);

RelyPeer* RelyPeer_Find(const char* ip, int32_t port, int32_t socketId);
// False for a number already received from that peer.
bool RelyPeer_MarkReceived(int32_t socketId, const char* ip, int32_t port, uint32_t sequence);
void RelyPeer_SendAcks(RelyPeer* peer);

void RelyPending_Add(int32_t socketId, const char* host, int32_t port, std::vector<uint8_t> datagram,
                     uint32_t sequence);
// Forgets the oldest record of that number; false when there is none.
bool RelyPending_Ack(uint32_t sequence);
void RelyPending_Clear();
// The bytes of the socket's datagrams kept for resending.
int64_t RelyPending_Bytes(int32_t socketId);

// The reliable send of network_send_udp: what it gives the script (bytes
// sent less the header, -4 for a send of the header or less, or the send's
// failure). The datagram is kept for resending whatever the send gave.
int32_t Rely_SendReliable(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int32_t length);
// A kind-0 datagram: checked, never kept.
int32_t Rely_SendUnreliable(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int32_t length);
// A plain datagram through the socket (or a server's listener) of the id,
// with network_send_udp_raw's checks: the bytes sent or a negative result.
int32_t SendUDPRawById(int32_t socketId, const char* host, int32_t port, const uint8_t* data, int32_t length);

// The per-frame work after every socket was read: acknowledgements that are
// due, and at most one resend.
void Rely_Update();
// "resend_time" or "ack_send_time" from decimal text; over the limit is ignored.
void Rely_SetTiming(const char* name, const char* text);
