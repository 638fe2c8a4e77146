// The socket records' OS calls: creation and options, binding, listening,
// accepting, connects, datagrams, broadcasts and multicast membership, host
// resolution and the error texts. The system's error numbers are reported
// in the Winsock numbering, which the messages and the scripts expect.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netdb.h>

#include "Files/Base/Console.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Host/Net/Interfaces.h"
#include "Host/Net/Socket.h"
#include "Platform/FrameClock.h"

// Holds the outcome of the latest resolve or connect: 0, a positive resolver code, or a negative
// connect failure. SendTo returns it when the host cannot be resolved.
int32_t g_NetworkLastResult = 0;
int32_t g_NetworkConnectTimeout = 50000;
// When set, Connect returns as soon as the attempt is under way and PollConnect tells how it
// ended.
bool g_NetworkAsyncConnect = false;
// Reached through a pointer, so the time source of connectStart can be exchanged.
int64_t (*g_NetworkClock)() = &Timing_GetTime;

namespace {

// Pairs a system error with its Winsock number. A row without a symbol still translates the
// number, but ReportLastError prints nothing for it.
struct ErrorName {
  int32_t systemError;
  int32_t code;
  const char* symbol;  // null: numbered but without a text
  const char* text;
};

// Rows are searched by the system number and the first match wins. Two rows may share a code, as
// ECONNRESET and EPIPE both give 10054.
constexpr ErrorName kErrors[] = {
    {EINTR, 10004, "WSAEINTR", "interrupted system call"},
    {EBADF, 10009, "WSAEBADF", "bad file number"},
    {EACCES, 10013, "WSAEACCES", "permission denied"},
    {EFAULT, 10014, "WSAEFAULT", "bad address"},
    {EINVAL, 10022, "WSAEINVAL", "invalid argument"},
    {EMFILE, 10024, "WSAEMFILE", "too many open files"},
    {EWOULDBLOCK, 10035, "WSAEWOULDBLOCK", "operation would block"},
    {EINPROGRESS, 10036, "WSAEINPROGRESS", "operation now in progress"},
    {EALREADY, 10037, "WSAEALREADY", "operation already in progress"},
    {ENOTSOCK, 10038, "WSAENOTSOCK", "socket operation on non-socket"},
    {EDESTADDRREQ, 10039, "WSAEDESTADDRREQ", "destination address required"},
    {EMSGSIZE, 10040, "WSAEMSGSIZE", "message too long"},
    {EPROTOTYPE, 10041, "WSAEPROTOTYPE", "protocol wrong type for socket"},
    {ENOPROTOOPT, 10042, "WSAENOPROTOOPT", "bad protocol option / protocol not available"},
    {EPROTONOSUPPORT, 10043, "WSAEPROTONOSUPPORT", "protocol not suppported"},
    {EOPNOTSUPP, 10045, "WSAEOPNOTSUPP", "operation not supported on socket"},
    {EAFNOSUPPORT, 10047, nullptr, nullptr},
    {EADDRINUSE, 10048, nullptr, nullptr},
    {EADDRNOTAVAIL, 10049, nullptr, nullptr},
    {ENETDOWN, 10050, nullptr, nullptr},
    {ENETUNREACH, 10051, nullptr, nullptr},
    {ENETRESET, 10052, nullptr, nullptr},
    {ECONNABORTED, 10053, nullptr, nullptr},
    {ECONNRESET, 10054, nullptr, nullptr},
    {EPIPE, 10054, nullptr, nullptr},  // the peer has gone: a reset there
    {ENOBUFS, 10055, nullptr, nullptr},
    {EISCONN, 10056, nullptr, nullptr},
    {ENOTCONN, 10057, nullptr, nullptr},
    {ESHUTDOWN, 10058, nullptr, nullptr},
    {ETIMEDOUT, 10060, "WSAETIMEDOUT", "Connection timed out."},
    {ECONNREFUSED, 10061, "WSAECONNREFUSED", "Connection refused."},
    {EHOSTDOWN, 10064, nullptr, nullptr},
    {EHOSTUNREACH, 10065, nullptr, nullptr},
};

const ErrorName* FindError(int32_t systemError) {
  for (const ErrorName& e : kErrors)
    if (e.systemError == systemError) return &e;
  return nullptr;
}

// The last failure of the OS layer as the messages print it.
uint32_t LastCode() { return static_cast<uint32_t>(Network_ErrorCode(host::net::LastError())); }

// Compares the top ten bits with the prefix fe80::/10. An address starting FE 9A matches, as
// 0xFE9A masked with 0xFFC0 is 0xFE80; one starting FE C0 does not.
bool IsLinkLocal(const uint8_t* bytes) { return ((bytes[0] << 8 | bytes[1]) & 0xFFC0) == 0xFE80; }

// The text of a connect target with its port, as the system writes it.
std::string TargetText(const host::net::Address& a) {
  char numeric[INET6_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET6, a.bytes, numeric, sizeof numeric) == nullptr) return std::string();
  char text[96];
  if (a.scopeId != 0)
    snprintf(text, sizeof text, "[%s%%%u]:%u", numeric, a.scopeId, a.port);
  else
    snprintf(text, sizeof text, "[%s]:%u", numeric, a.port);
  return text;
}

// The resolver's failures in the numbers the scripts see (positive, as the
// system's host-lookup errors are).
int32_t ResolverCode(int32_t result) {
  switch (result) {
    case 0: return 0;
    case EAI_NONAME: return 11001;  // host not found
    case EAI_AGAIN: return 11002;  // try again
    case EAI_FAIL: return 11003;  // no recovery
#ifdef EAI_NODATA
    // Compiled in only where the system's headers define the constant, as not all of them do.
    case EAI_NODATA: return 11004;  // no address of the kind asked
#endif
    case EAI_MEMORY: return 8;
    default: return 11003;
  }
}

// FF02::1, the group of all nodes on one link. Being link-local it means nothing without an
// interface, so joins, leaves and sends each name an interface index.
constexpr uint8_t kAllNodes[16] = {0xFF, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Shared by every socket's ReceiveFrom. A caller must copy the text before the next receive
// overwrites it.
char g_PeerText[256];

}  // namespace

// A number without a row passes through unchanged, so an unlisted error still shows as something
// other than 0. ETIMEDOUT, for example, becomes 10060.
int32_t Network_ErrorCode(int32_t systemError) {
  if (systemError == 0) return 0;
  const ErrorName* e = FindError(systemError);
  return e != nullptr ? e->code : systemError;
}

// With a positive size, a failure leaves text empty, so a caller that ignores the result still has
// a terminated string. With a size of 0 or less text is not touched.
bool AddressToString(const host::net::Address& address, char* text, int32_t size) {
  if (size <= 0) return false;
  text[0] = '\0';
  const std::string numeric = host::net::NumericText(address);
  if (numeric.empty()) return false;
  // Numeric text without a colon is dotted IPv4, which takes no interface suffix. A link-local
  // IPv6 address gets one, as in fe80::1%3, since the same address can exist on several links.
  const bool mapped = numeric.find(':') == std::string::npos;
  int n = 0;
  if (!mapped && IsLinkLocal(address.bytes))
    n = snprintf(text, static_cast<size_t>(size), "%s%%%u", numeric.c_str(), address.scopeId);
  else
    n = snprintf(text, static_cast<size_t>(size), "%s", numeric.c_str());
  if (n < 0 || n >= size) {
    text[0] = '\0';
    return false;
  }
  return true;
}

void qvSocket::ReportLastError() {
  const int32_t error = host::net::LastError();
  const ErrorName* e = FindError(error);
  if (e == nullptr || e->symbol == nullptr) return;
  ErrorConsole->Output("Error (%s): %s\n", e->symbol, e->text);
}

// An existing handle is kept and just has its options set again. When an option fails the result
// is -1 but the handle stays open, and closing it is left to the owner.
int32_t qvSocket::CreateSocket() {
  if (type != eSocketType_tcp && type != eSocketType_udp && type != eSocketType_ws && type != eSocketType_wss)
    return -1;
  if (handle == kNoHandle) {
    handle = host::net::OpenSocket(type != eSocketType_udp);
    if (handle == kNoHandle) {
      ErrorConsole->Output("Error: Can't create socket\n");
      return -1;
    }
  }
  if (type != eSocketType_udp) {
    if (host::net::SetOption(handle, host::net::Option::NoDelay, 1) != 0) {
      ErrorConsole->Output("Error (0x%8x): Could not set socket option\n", LastCode());
      return -1;
    }
    // Linger is switched on, with a time of 0, for a debugger socket alone. Closing it then resets
    // the connection at once and discards unsent bytes, where other sockets close in the ordinary
    // way.
    if (host::net::SetLinger(handle, isDebugger, 0) != 0) {
      ErrorConsole->Output("Error (0x%08x): Could not set socket option\n", LastCode());
      return -1;
    }
  }
  // With V6ONLY off, one IPv6 socket also serves IPv4 peers, which show up as mapped addresses.
  if (host::net::SetOption(handle, host::net::Option::V6Only, 0) != 0) {
    ErrorConsole->Output("Error attempting to set IPV6_V6ONLY\n");
    return -1;
  }
  if (host::net::SetNonBlocking(handle, true) != 0) ErrorConsole->Output("Error: Can't put socket into ASYNC mode\n");
  return SetTimeouts(recvTimeout, sendTimeout);
}

// Both values are recorded before the system is asked, and a failure on the receive side returns
// before the send side is applied.
int32_t qvSocket::SetTimeouts(uint32_t receiveMs, uint32_t sendMs) {
  recvTimeout = receiveMs;
  sendTimeout = sendMs;
  const int32_t rc = host::net::SetTimeout(handle, true, receiveMs);
  if (rc != 0) return rc;
  return host::net::SetTimeout(handle, false, sendMs);
}

int32_t qvSocket::SetLinger() {
  if (host::net::SetLinger(handle, true, 0) == 0) return 0;
  ErrorConsole->Output("Error (0x%08x): Could not set socket option\n", LastCode());
  return -1;
}

// A listening socket asks for address reuse at once, so a restarted server can bind while
// connections of the last run are still timing out. Other sockets first try without it and ask for
// it only after a failed bind. The result is that of the last attempt.
int32_t qvSocket::Bind(const host::net::Address& address, bool listening) {
  if (listening) host::net::SetOption(handle, host::net::Option::ReuseAddress, 1);
  if (host::net::Bind(handle, address) == 0) return 0;
  ErrorConsole->Output("Error (0x%8x): Can't bind port\n", LastCode());
  ErrorConsole->Output("Setting SO_REUSEADDR and retrying...");
  host::net::SetOption(handle, host::net::Option::ReuseAddress, 1);
  const int32_t rc = host::net::Bind(handle, address);
  if (rc != 0) ErrorConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", LastCode());
  return rc;
}

int32_t qvSocket::Listen() {
  // Up to about 5 finished connections may wait in the system for Accept, so the listener has to
  // be polled regularly.
  const int32_t rc = host::net::Listen(handle, 5);
  if (rc != 0) ErrorConsole->Output("Error: Can't listen to socket\n");
  return rc;
}

int32_t qvSocket::Accept() {
  // peerAddr belongs to the listening socket, so each accepted connection overwrites the address
  // of the one before.
  const int32_t accepted = host::net::Accept(handle, &peerAddr);
  if (accepted == kNoHandle) ReportLastError();
  return accepted;
}

// On a negative result host and port are left as they were. Otherwise host points at the shared
// peer text, which is empty if the address could not be written.
int32_t qvSocket::ReceiveFrom(void* buffer, int32_t length, const char** host, int32_t* port) {
  host::net::Address from;
  const int32_t n = host::net::ReceiveFrom(handle, buffer, length, &from);
  if (n < 0) return n;
  if (host != nullptr) {
    AddressToString(from, g_PeerText, sizeof g_PeerText);
    *host = g_PeerText;
  }
  if (port != nullptr) *port = from.port;
  return n;
}

uint32_t qvSocket::BytesAvailable() { return host::net::BytesAvailable(handle); }

// Tells an empty datagram from an empty queue, which a byte count of 0 alone cannot. A positive
// result is the waiting size, 0 is an empty datagram that must still be received to clear it, and
// -1 means nothing is queued.
int64_t qvSocket::NextDatagramSize() {
  const uint32_t waiting = host::net::BytesAvailable(handle);
  if (waiting > 0) return waiting;
  if (host::net::WaitReadable(handle, 0) != 1) return -1;
  // Asked again: a datagram that came since the first count heads the queue now.
  return host::net::BytesAvailable(handle);
}

void qvSocket::Close() {
  // What the closed connection held is no part of a later one's stream.
  held.length = 0;
  heldHead = 0;
  if (handle == kNoHandle) return;
  host::net::Close(handle);
  // Forgotten at once, so a second Close does nothing instead of closing a number that the system
  // may have given to another socket.
  handle = kNoHandle;
}

// The address comes back with port 0, and the callers fill in their own port afterwards.
bool qvSocket::ResolveAddress(const char* host, host::net::Address* out) {
  // The name is swapped before the resolver sees it, so only this spelling.
  if (strcmp(host, "localhost") == 0) host = "127.0.0.1";
  std::vector<host::net::Address> found;
  g_NetworkLastResult = ResolverCode(host::net::Resolve(host, &found));
  if (g_NetworkLastResult != 0) return false;
  static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  const host::net::Address* v4 = nullptr;
  const host::net::Address* v6 = nullptr;
  for (const host::net::Address& a : found) {
    if (a.ipv4 || memcmp(a.bytes, kMapped, 12) == 0)
      v4 = &a;  // the last IPv4 answer wins
    else
      v6 = &a;
  }
  // IPv4 is preferred whatever the order of the answers. For one IPv6 answer followed by two IPv4
  // ones, the second IPv4 address is taken; the IPv6 one counts only when there is no IPv4.
  const host::net::Address* pick = v4 != nullptr ? v4 : v6;
  if (pick == nullptr) return false;
  *out = *pick;
  out->ipv4 = false;
  out->port = 0;
  // Flow and scope belong to IPv6 and mean nothing for an IPv4 destination.
  if (pick == v4) out->flowInfo = 0, out->scopeId = 0;
  return true;
}

// Returns 0 when connected or, in asynchronous mode, when the attempt has started. A failed
// connect closes the socket, so the next call opens a new one.
int32_t qvSocket::Connect(const char* host, int32_t toPort) {
  host::net::Address address;
  if (!ResolveAddress(host, &address)) return -1;
  address.port = static_cast<uint16_t>(toPort);
  const std::string target = TargetText(address);
  if (target.empty()) {
    ErrorConsole->Output("Socket WSAAddressToStringA failed\n");
    return -1;
  }
  snprintf(ip, sizeof ip, "%s", target.c_str());
  port = toPort;
  if (handle == kNoHandle) CreateSocket();
  host::net::SetOption(handle, host::net::Option::NoDelay, 1);
  // Overrides the linger choice of CreateSocket: closing an outgoing connection resets it at once,
  // debugger or not.
  SetLinger();
  host::net::SetOption(handle, host::net::Option::V6Only, 0);
  // Non-blocking, so that the connect returns immediately and the wait below is bounded by
  // g_NetworkConnectTimeout and not by the system's own limit.
  if (host::net::SetNonBlocking(handle, true) != 0) ErrorConsole->Output("ioctlsocket failed with error: %ld\n", -1L);
  g_NetworkLastResult = host::net::Connect(handle, address);
  if (g_NetworkLastResult != 0) {
    const int32_t error = host::net::LastError();
    // A non-blocking connect here reports "in progress" where the callers
    // expect "would block".
    if (error != EINPROGRESS && error != EWOULDBLOCK) {
      ErrorConsole->Output("Socket(%d): Connection to %s failed (%u)\n", id, host,
                           static_cast<uint32_t>(Network_ErrorCode(error)));
      Close();
      return g_NetworkLastResult;
    }
    // An attempt in progress is no failure, so the negative result of the call must not reach the
    // caller.
    g_NetworkLastResult = 0;
  }
  if (g_NetworkAsyncConnect) {
    connecting = true;
    // The start time is kept so that the code polling the attempt can judge how long it has taken.
    connectStart = g_NetworkClock();
    return g_NetworkLastResult;
  }
  int32_t error = 0;
  const int32_t ready = host::net::WaitWritable(handle, g_NetworkConnectTimeout, &error);
  if (ready == 1) {
    // A connect that was waited for leaves the socket blocking, while an asynchronous one returned
    // earlier and stays non-blocking.
    host::net::SetNonBlocking(handle, false);
  } else if (ready == -1 && error != 0) {
    ErrorConsole->Output("Socket(%d): Connection to %s failed (%u)\n", id, host,
                         static_cast<uint32_t>(Network_ErrorCode(error)));
    Close();
    g_NetworkLastResult = -1;
  } else if (ready == -1) {
    ErrorConsole->Output("Socket(%d): Connection to %s failed (unknown error)\n", id, host);
    Close();
    g_NetworkLastResult = -1;
  } else {
    ErrorConsole->Output("Socket(%d): Connection to %s failed (timeout)\n", id, host);
    Close();
    g_NetworkLastResult = -1;
  }
  return g_NetworkLastResult;
}

// Looks without waiting: 1 is connected, 0 still under way, -1 failed. It neither closes the
// socket nor clears connecting, so both are left to the caller.
int32_t qvSocket::PollConnect() {
  int32_t error = 0;
  const int32_t ready = host::net::WaitWritable(handle, 0, &error);
  if (ready == 1) return 1;
  if (ready == -1) {
    if (error != 0)
      ErrorConsole->Output("Socket(%d): Connection failed (%u)\n", id, static_cast<uint32_t>(Network_ErrorCode(error)));
    else
      ErrorConsole->Output("Socket(%d): Connection failed (unknown error)\n", id);
    return -1;
  }
  return 0;
}

// Returns 0 for success, not a byte count. Later failures replace earlier ones: a short broadcast
// sets -3, and a multicast send that then fails turns it into -2.
int32_t qvSocket::Broadcast(int32_t toPort, const void* data, int32_t length) {
  int32_t result = 0;
  // The option is set once per socket. If it is refused the broadcast is skipped, the multicast
  // part still runs, and the next call asks again.
  if (!broadcastEnabled) {
    if (host::net::SetOption(handle, host::net::Option::Broadcast, 1) == 0) {
      broadcastEnabled = true;
    } else {
      ErrorConsole->Output("Error setting SO_BROADCAST option (%u)\n", LastCode());
      result = -1;
    }
  }
  if (broadcastEnabled) {
    host::net::Address all;
    all.port = static_cast<uint16_t>(toPort);
    all.bytes[10] = all.bytes[11] = 0xFF;
    all.bytes[12] = all.bytes[13] = all.bytes[14] = all.bytes[15] = 0xFF;
    const int32_t sent = host::net::SendTo(handle, data, length, all);
    if (sent < 0) {
      ErrorConsole->Output("Error sending broadcast message to 255.255.255.255:%d (%u)\n", toPort, LastCode());
      result = -2;
    } else if (sent != length) {
      result = -3;
    }
  }
  if (multicast) {
    // One send per interface, as the group covers a single link. A failure on one does not keep
    // the others from being tried.
    for (uint32_t index : g_NetworkInterfaces) {
      host::net::Address group;
      memcpy(group.bytes, kAllNodes, 16);
      group.port = static_cast<uint16_t>(toPort);
      group.scopeId = index;
      if (host::net::SendTo(handle, data, length, group) < 0) {
        ErrorConsole->Output("Failed to send multicast message to [FF02::1%%%u]:%d: (%u)\n", index, toPort, LastCode());
        result = -2;
      }
    }
  }
  return result;
}

// The list must be sorted in ascending order, because it is searched by halves. With 2 and 3
// joined and a list of 3 and 5, the socket leaves 2, keeps 3 and joins 5.
void qvSocket::UpdateMulticast(const std::vector<uint32_t>& interfaces) {
  for (auto it = joinedInterfaces.begin(); it != joinedInterfaces.end();) {
    const uint32_t index = *it;
    if (std::binary_search(interfaces.begin(), interfaces.end(), index)) {
      ++it;
      continue;
    }
    if (host::net::LeaveGroup(handle, kAllNodes, index) != 0)
      ErrorConsole->Output("[Socket %d] Failed to leave multicast group FF02::1%%%u (error code %u)\n", id, index,
                           LastCode());
    // Forgotten even when leaving failed, as the interface may no longer exist. A later return of
    // the same index is then joined afresh. The iterator comes from erase because the old one is
    // no longer valid.
    it = joinedInterfaces.erase(it);
  }
  // A failed join is not recorded, so the next update tries that interface again.
  for (uint32_t index : interfaces) {
    if (joinedInterfaces.count(index) != 0) continue;
    if (host::net::JoinGroup(handle, kAllNodes, index) == 0)
      joinedInterfaces.insert(index);
    else
      ErrorConsole->Output("[Socket %d] Failed to join multicast group FF02::1%%%u (error code %u)\n", id, index,
                           LastCode());
  }
}

int32_t qvSocket::GetNetworkState() { return host::net::HasActiveInterface() ? 2 : 0; }

void Network_WatchInterfaces() {
  // Once per process, whichever thread makes the first socket.
  static const bool opened = [] {
    const int32_t error = host::net::WatchInterfaceChanges();
    if (error != 0)
      ErrorConsole->Output("Unable to register for network interface change events (%u)\n",
                           static_cast<uint32_t>(Network_ErrorCode(error)));
    // Returned after a failure too, so the registration is attempted once and not repeated.
    return true;
  }();
  (void)opened;
}
