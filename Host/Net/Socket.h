#pragma once
// TCP and UDP sockets: the blocking client connect, and the small
// non-blocking socket layer the script sockets stand on. Every socket is an
// IPv6 socket; IPv4 peers travel as IPv4-mapped addresses. Failing calls
// answer -1 and leave the system's error for LastError.
#include <cstdint>
#include <string>
#include <vector>

namespace host::net {

// A connected socket, or -1 with the system's error in *error.
int32_t TcpConnect(const char* host, int32_t port, int32_t* error);
void Close(int32_t socket);

// An IPv6 socket address; IPv4 addresses are held mapped (::ffff:a.b.c.d).
struct Address {
  bool ipv4 = false;  // the peer spoke IPv4 (its address is held mapped)
  uint16_t port = 0;  // host order
  uint32_t flowInfo = 0;
  uint8_t bytes[16] = {};
  uint32_t scopeId = 0;
};

// The error of the calling thread's last failed call.
int32_t LastError();

// A new dual-stack socket (stream or datagram), blocking, or -1.
int32_t OpenSocket(bool stream);

enum class Option { NoDelay, V6Only, ReuseAddress, Broadcast };
int32_t SetOption(int32_t socket, Option option, int32_t value);
int32_t SetLinger(int32_t socket, bool on, int32_t seconds);
int32_t SetTimeout(int32_t socket, bool receive, uint32_t milliseconds);
int32_t SetNonBlocking(int32_t socket, bool on);

int32_t Bind(int32_t socket, const Address& address);
int32_t Listen(int32_t socket, int32_t backlog);
// The accepted socket, non-blocking, or -1; the peer's address goes into *peer.
int32_t Accept(int32_t socket, Address* peer);
// 0, or -1 (an unfinished non-blocking connect fails with EINPROGRESS).
int32_t Connect(int32_t socket, const Address& address);

// Byte counts or -1. Sends never raise a signal when the peer has gone.
int32_t Receive(int32_t socket, void* buffer, int32_t length);
int32_t ReceiveFrom(int32_t socket, void* buffer, int32_t length, Address* from);
int32_t Send(int32_t socket, const void* data, int32_t length);
// As Send, but never waits, whatever the socket's mode.
int32_t SendNow(int32_t socket, const void* data, int32_t length);
// The error of a send that took nothing only because the socket was full.
bool WouldBlock(int32_t error);
// Ends both directions; the handle stays open until closed.
int32_t Shutdown(int32_t socket);
int32_t SendTo(int32_t socket, const void* data, int32_t length, const Address& to);
// The bytes waiting to be read (0 when the query fails).
uint32_t BytesAvailable(int32_t socket);

// Waits at most timeoutMs (0 does not wait): 1 writable, 0 neither, -1 the
// socket reports an error (*error holds it, or 0 when it cannot be read).
int32_t WaitWritable(int32_t socket, int32_t timeoutMs, int32_t* error);
// 1 when data (or an end) waits to be read, 0 when not, -1 on failure.
int32_t WaitReadable(int32_t socket, int32_t timeoutMs);

// The peer has closed its side or the connection has failed: nothing
// more than what already waits will ever arrive. Never waits.
bool PeerGone(int32_t socket);

// Membership of the group address on the interface index; 0 or -1.
int32_t JoinGroup(int32_t socket, const uint8_t group[16], uint32_t interfaceIndex);
int32_t LeaveGroup(int32_t socket, const uint8_t group[16], uint32_t interfaceIndex);

// Every address the resolver gives for the host, in its order, through
// *found; answers the resolver's result (0 on success). Asks for all
// addresses the machine has configured families for.
int32_t Resolve(const char* host, std::vector<Address>* found);

// The port the socket is bound to, in host order; 0 or -1.
int32_t LocalPort(int32_t socket, uint16_t* port);

// The first IPv4 address the resolver gives for the host (stream hints, no
// service), its four bytes in network order; answers the resolver's result.
int32_t ResolveIpv4(const char* host, uint8_t address[4]);

// The connected peer's numeric host text as the system's name lookup writes
// it (a mapped IPv4 peer stays "::ffff:a.b.c.d") and its port; 0 or -1.
int32_t PeerName(int32_t socket, std::string* host, uint16_t* port);

// The address as text: dotted for IPv4 and mapped addresses, otherwise the
// standard IPv6 text (no scope). Empty when it cannot be written.
std::string NumericText(const Address& address);

// Tests make a chosen call fail with the given error for the next count
// calls (count -1: until cleared). Error 0 makes the call succeed without
// reaching the system (a send then answers its whole length), so tests never
// put anything on a real network.
enum class FaultCall { BroadcastSend, MulticastSend, JoinGroup, LeaveGroup, StreamSend, DatagramReceive };
void InjectFault(FaultCall call, int32_t error, int32_t count);
void ClearFaults();

}  // namespace host::net
