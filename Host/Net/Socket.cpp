/*
 * Wraps the system's socket calls so that most failures go through Fail, which keeps errno in a
 * per-thread slot for LastError and answers -1. Addresses pass through ToSystem on the way in and
 * FromSystem on the way out, so callers see one 16-byte form for both families. TcpConnect and the
 * resolver calls stand apart: the first reports through its own error pointer, the others return
 * getaddrinfo's code, and none of them touches LastError. Sends, datagram receives and group
 * changes first ask Faulted whether an injected fault answers in the system's place.
 */
#include "Host/Net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host::net {

// Tries the resolved addresses in order, blocking on each, until one connects. When all fail,
// *error keeps the error of the last one tried. A lookup failure has no errno of its own unless
// the resolver says EAI_SYSTEM, so the rest are reported as ENOENT.
int32_t TcpConnect(const char* host, int32_t port, int32_t* error) {
  *error = 0;
  // The longest int, -2147483648, takes 11 characters and the ending zero, so 16 bytes hold any
  // port value.
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host, service, &hints, &found);
  if (rc != 0) {
    *error = rc == EAI_SYSTEM ? errno : ENOENT;
    return -1;
  }
  int32_t fd = -1;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      *error = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    *error = errno;
    ::close(fd);
    // Back to -1, so that running out of addresses here is not taken for a connected socket after
    // the loop.
    fd = -1;
  }
  freeaddrinfo(found);
  // An earlier address may have failed and left its error behind before a later one connected.
  if (fd >= 0) *error = 0;
  return fd;
}

void Close(int32_t socket) {
  if (socket >= 0) ::close(socket);
}

namespace {

// Written only on failure: a successful call leaves the old value, so it means something only
// right after a call has failed.
thread_local int32_t t_lastError = 0;

// Must run straight after the failing call, before anything else can change errno.
int32_t Fail() {
  t_lastError = errno;
  return -1;
}

// One call's injected fault. A count of 0 means off, a positive count is the number of calls still
// to take over, and a negative one never runs down. With count 2, two calls are taken over and the
// third reaches the system.
struct Fault {
  std::atomic<int32_t> error{0};
  std::atomic<int32_t> count{0};
};
// Indexed by FaultCall, one slot for each of its six values; a new value there needs a larger
// array here.
Fault g_faults[6];

// True when a test has taken this call over; errno holds its error (0 for
// a pretended success).
bool Faulted(FaultCall call) {
  Fault& f = g_faults[static_cast<int>(call)];
  const int32_t count = f.count.load();
  if (count == 0) return false;
  if (count > 0) f.count.store(count - 1);
  errno = f.error.load();
  return true;
}

// A taken-over call's answer: the success value, or -1 with the error.
int32_t Answer(int32_t success) { return errno == 0 ? success : -1; }

// The family is AF_INET6 even for an IPv4 peer, whose mapped bytes are already in IPv6 form; the
// ipv4 flag is not read. Only the port changes byte order, while the flow information is copied as
// it stands in both directions.
sockaddr_in6 ToSystem(const Address& a) {
  sockaddr_in6 s{};
  s.sin6_family = AF_INET6;
  s.sin6_port = htons(a.port);
  s.sin6_flowinfo = a.flowInfo;
  memcpy(&s.sin6_addr, a.bytes, 16);
  s.sin6_scope_id = a.scopeId;
  return s;
}

// Starts from an empty Address, so a family other than the two handled leaves port 0 and all-zero
// bytes. An IPv4 address becomes ten zero bytes, two 0xFF bytes and then its own four, the layout
// that PeerName and NumericText rely on when they read from byte 12.
void FromSystem(const sockaddr_storage& s, Address* a) {
  *a = Address{};
  if (s.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(s);
    a->ipv4 = true;
    a->port = ntohs(v4.sin_port);
    a->bytes[10] = 0xFF;
    a->bytes[11] = 0xFF;
    memcpy(a->bytes + 12, &v4.sin_addr, 4);
  } else if (s.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(s);
    a->port = ntohs(v6.sin6_port);
    a->flowInfo = v6.sin6_flowinfo;
    memcpy(a->bytes, &v6.sin6_addr, 16);
    a->scopeId = v6.sin6_scope_id;
  }
}

// Joining and leaving differ only in the option passed. Interface index 0 leaves the choice of
// interface to the system.
int32_t Group(int32_t socket, int option, const uint8_t group[16], uint32_t interfaceIndex) {
  ipv6_mreq request{};
  memcpy(&request.ipv6mr_multiaddr, group, 16);
  request.ipv6mr_interface = interfaceIndex;
  return setsockopt(socket, IPPROTO_IPV6, option, &request, sizeof request) == 0 ? 0 : Fail();
}

}  // namespace

// Belongs to the calling thread, so it has to be read on the thread whose call failed.
int32_t LastError() { return t_lastError; }

// Whether the socket also takes IPv4 traffic is decided by Option::V6Only, which is to be set
// before Bind.
int32_t OpenSocket(bool stream) {
  const int fd = ::socket(AF_INET6, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, stream ? 0 : IPPROTO_UDP);
  return fd >= 0 ? fd : Fail();
}

// The option picks both the protocol level and the name; the socket level is the default, so only
// the TCP and IPv6 options replace it.
int32_t SetOption(int32_t socket, Option option, int32_t value) {
  int level = SOL_SOCKET, name = SO_REUSEADDR;
  switch (option) {
    case Option::NoDelay: level = IPPROTO_TCP, name = TCP_NODELAY; break;
    case Option::V6Only: level = IPPROTO_IPV6, name = IPV6_V6ONLY; break;
    case Option::ReuseAddress: name = SO_REUSEADDR; break;
    case Option::Broadcast: name = SO_BROADCAST; break;
  }
  const int v = value;
  return setsockopt(socket, level, name, &v, sizeof v) == 0 ? 0 : Fail();
}

// On with 0 seconds makes a later close drop unsent data and reset the connection instead of
// ending it in the normal way.
int32_t SetLinger(int32_t socket, bool on, int32_t seconds) {
  linger l{on ? 1 : 0, seconds};
  return setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 0 : Fail();
}

// Splits the time into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. A value of 0
// means no timeout at all, so the call may wait for ever.
int32_t SetTimeout(int32_t socket, bool receive, uint32_t milliseconds) {
  timeval t{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
  return setsockopt(socket, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &t, sizeof t) == 0 ? 0 : Fail();
}

// Reads the flags first and changes one bit, so that the socket's other status flags survive.
int32_t SetNonBlocking(int32_t socket, bool on) {
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return Fail();
  return fcntl(socket, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 0 : Fail();
}

int32_t Bind(int32_t socket, const Address& address) {
  const sockaddr_in6 s = ToSystem(address);
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&s), sizeof s) == 0 ? 0 : Fail();
}

int32_t Listen(int32_t socket, int32_t backlog) { return ::listen(socket, backlog) == 0 ? 0 : Fail(); }

// peer may be null when the address is not wanted.
int32_t Accept(int32_t socket, Address* peer) {
  sockaddr_storage s{};
  socklen_t length = sizeof s;
  // Non-blocking as its listener is, so no read of a client ever waits.
  const int fd = ::accept4(socket, reinterpret_cast<sockaddr*>(&s), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return Fail();
  if (peer != nullptr) FromSystem(s, peer);
  return fd;
}

int32_t Connect(int32_t socket, const Address& address) {
  const sockaddr_in6 s = ToSystem(address);
  return ::connect(socket, reinterpret_cast<const sockaddr*>(&s), sizeof s) == 0 ? 0 : Fail();
}

// On a stream, 0 means that the peer has ended its side, not that nothing has arrived yet; that
// case is -1 with EAGAIN on a non-blocking socket.
int32_t Receive(int32_t socket, void* buffer, int32_t length) {
  const ssize_t n = ::recv(socket, buffer, static_cast<size_t>(length), 0);
  return n >= 0 ? static_cast<int32_t>(n) : Fail();
}

// A fault injected with error 0 answers an empty datagram and leaves both buffer and *from
// untouched.
int32_t ReceiveFrom(int32_t socket, void* buffer, int32_t length, Address* from) {
  if (Faulted(FaultCall::DatagramReceive)) return Answer(0) < 0 ? Fail() : 0;
  sockaddr_storage s{};
  socklen_t size = sizeof s;
  const ssize_t n = ::recvfrom(socket, buffer, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&s), &size);
  if (n < 0) return Fail();
  if (from != nullptr) FromSystem(s, from);
  return static_cast<int32_t>(n);
}

// May take fewer bytes than length; the caller sends the rest. StreamSend faults are shared with
// SendNow, so calls to either use up the same count.
int32_t Send(int32_t socket, const void* data, int32_t length) {
  if (Faulted(FaultCall::StreamSend)) return Answer(length) < 0 ? Fail() : length;
  const ssize_t n = ::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  return n >= 0 ? static_cast<int32_t>(n) : Fail();
}

int32_t SendNow(int32_t socket, const void* data, int32_t length) {
  if (Faulted(FaultCall::StreamSend)) return Answer(length) < 0 ? Fail() : length;
  const ssize_t n = ::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
  return n >= 0 ? static_cast<int32_t>(n) : Fail();
}

// EINTR counts too: an interrupted send took nothing and can be tried again.
bool WouldBlock(int32_t error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

int32_t Shutdown(int32_t socket) { return ::shutdown(socket, SHUT_RDWR) == 0 ? 0 : Fail(); }

int32_t SendTo(int32_t socket, const void* data, int32_t length, const Address& to) {
  static const uint8_t kBroadcast[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // A first byte of 0xFF marks an IPv6 multicast address. The address is tested before Faulted, so
  // sends to other destinations do not use up the fault's count.
  if (to.bytes[0] == 0xFF && Faulted(FaultCall::MulticastSend)) return Answer(length) < 0 ? Fail() : length;
  if (memcmp(to.bytes, kBroadcast, 16) == 0 && Faulted(FaultCall::BroadcastSend))
    return Answer(length) < 0 ? Fail() : length;
  const sockaddr_in6 s = ToSystem(to);
  const ssize_t n = ::sendto(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&s), sizeof s);
  return n >= 0 ? static_cast<int32_t>(n) : Fail();
}

uint32_t BytesAvailable(int32_t socket) {
  int n = 0;
  return ioctl(socket, FIONREAD, &n) == 0 && n > 0 ? static_cast<uint32_t>(n) : 0;
}

// Serves to finish a non-blocking Connect: SO_ERROR then holds the connect's result. Reading it
// also clears it, so *error is the one place it can be found afterwards.
int32_t WaitWritable(int32_t socket, int32_t timeoutMs, int32_t* error) {
  pollfd p{socket, POLLOUT, 0};
  const int rc = ::poll(&p, 1, timeoutMs);
  if (rc < 0) return Fail();
  if (rc == 0) return 0;
  // Tested before POLLOUT, because a failed connect is commonly reported as writable as well.
  if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    int e = 0;
    socklen_t size = sizeof e;
    *error = getsockopt(socket, SOL_SOCKET, SO_ERROR, &e, &size) == 0 ? e : 0;
    return -1;
  }
  return (p.revents & POLLOUT) != 0 ? 1 : 0;
}

// A hang-up or an error counts as readable, so that the caller goes on to Receive and learns of it
// there.
int32_t WaitReadable(int32_t socket, int32_t timeoutMs) {
  pollfd p{socket, POLLIN, 0};
  const int rc = ::poll(&p, 1, timeoutMs);
  if (rc < 0) return Fail();
  return rc > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

// POLLRDHUP has to be asked for; the hang-up and error bits are reported unasked. Waiting data
// alone sets only POLLIN and answers false, and so does a failed poll.
bool PeerGone(int32_t socket) {
  pollfd p{socket, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) != 1) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int32_t JoinGroup(int32_t socket, const uint8_t group[16], uint32_t interfaceIndex) {
  if (Faulted(FaultCall::JoinGroup)) return Answer(0) < 0 ? Fail() : 0;
  return Group(socket, IPV6_JOIN_GROUP, group, interfaceIndex);
}

int32_t LeaveGroup(int32_t socket, const uint8_t group[16], uint32_t interfaceIndex) {
  if (Faulted(FaultCall::LeaveGroup)) return Answer(0) < 0 ? Fail() : 0;
  return Group(socket, IPV6_LEAVE_GROUP, group, interfaceIndex);
}

// *found is emptied first, so a failed lookup leaves no old answers in it.
int32_t Resolve(const char* host, std::vector<Address>* found) {
  found->clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_flags = AI_ALL | AI_ADDRCONFIG;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host, nullptr, &hints, &list);
  if (rc != 0) return rc;
  for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    // One answer per address, not one per socket kind.
    if (a->ai_socktype != 0 && a->ai_socktype != SOCK_STREAM) continue;
    sockaddr_storage s{};
    // Copied into storage large enough for either family, with the length capped so that an entry
    // can never overrun it.
    memcpy(&s, a->ai_addr, a->ai_addrlen < sizeof s ? a->ai_addrlen : sizeof s);
    Address out;
    FromSystem(s, &out);
    found->push_back(out);
  }
  freeaddrinfo(list);
  return 0;
}

// address is written only on success; the caller must check for 0 before using it.
int32_t ResolveIpv4(const char* host, uint8_t address[4]) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host, nullptr, &hints, &list);
  if (rc != 0) return rc;
  if (list == nullptr || list->ai_addr == nullptr || list->ai_family != AF_INET) {
    if (list != nullptr) freeaddrinfo(list);
    return EAI_NONAME;
  }
  memcpy(address, &reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr, 4);
  freeaddrinfo(list);
  return 0;
}

int32_t LocalPort(int32_t socket, uint16_t* port) {
  sockaddr_storage s{};
  socklen_t size = sizeof s;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&s), &size) != 0) return Fail();
  Address a;
  FromSystem(s, &a);
  *port = a.port;
  return 0;
}

// The text follows the socket's own family: a peer of an AF_INET socket is written dotted, while a
// mapped one on an IPv6 socket keeps its IPv6 form. NumericText, in contrast, writes both dotted.
int32_t PeerName(int32_t socket, std::string* host, uint16_t* port) {
  sockaddr_storage s{};
  socklen_t size = sizeof s;
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&s), &size) != 0) return Fail();
  Address a;
  FromSystem(s, &a);
  *port = a.port;
  char text[INET6_ADDRSTRLEN + 16] = {};
  if (s.ss_family == AF_INET) {
    inet_ntop(AF_INET, a.bytes + 12, text, sizeof text);
  } else if (inet_ntop(AF_INET6, a.bytes, text, INET6_ADDRSTRLEN) != nullptr && a.scopeId != 0) {
    // A numeric scope, as the name lookup writes it when told to stay numeric.
    const size_t used = strlen(text);
    // The address takes at most 45 characters and the scope 11 more, a percent sign and ten
    // digits, which the 16 extra bytes of text allow for.
    snprintf(text + used, sizeof text - used, "%%%u", a.scopeId);
  }
  *host = text;
  return 0;
}

std::string NumericText(const Address& address) {
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  char text[INET6_ADDRSTRLEN] = {};
  const bool mapped = memcmp(address.bytes, kMapped, 12) == 0;
  const char* ok = mapped ? inet_ntop(AF_INET, address.bytes + 12, text, sizeof text)
                          : inet_ntop(AF_INET6, address.bytes, text, sizeof text);
  return ok != nullptr ? std::string(text) : std::string();
}

// The error goes in before the count: the count switches the fault on, so a call that sees it
// finds the new error in place.
void InjectFault(FaultCall call, int32_t error, int32_t count) {
  Fault& f = g_faults[static_cast<int>(call)];
  f.error.store(error);
  f.count.store(count);
}

void ClearFaults() {
  for (Fault& f : g_faults) f.count.store(0);
}

}  // namespace host::net
