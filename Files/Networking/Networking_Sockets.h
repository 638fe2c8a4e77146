#pragma once
// The script sockets' table, the socket and server records, the lock that
// the networking builtins, the debugger's socket code and the update share,
// and the per-step socket work.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Files/Networking/Networking_WebSocketUrl.h"
#include "Host/Net/Socket.h"

namespace host::http {
class NetworkClient;
}

// Kinds 0, 3, 6 and 7 read as streams; 1, 4 and 5 as datagrams. Only 0, 1,
// 6 and 7 get an OS socket; 3 to 5 stay sockets without a handle.
enum eSocketType : int32_t {
  eSocketType_tcp = 0,
  eSocketType_udp = 1,
  eSocketType_bluetooth = 2,
  eSocketType_reserved3 = 3,
  eSocketType_reserved4 = 4,
  eSocketType_reserved5 = 5,
  eSocketType_ws = 6,
  eSocketType_wss = 7,
};
inline bool IsStreamKind(int32_t type) { return type >= 0 && type <= 7 && ((0xC9 >> type) & 1) != 0; }
inline bool IsDatagramKind(int32_t type) { return type == 1 || type == 4 || type == 5; }

constexpr int32_t kNoHandle = -1;
constexpr int32_t kSocketMessageLimit = 67108864;  // sockets the builtins make
constexpr int32_t kServerMessageLimit = 4194304;  // listening sockets and accepted clients

// What one frame's read of a socket may take, so that a peer that sends
// without end cannot hold the game in one frame. A game sends a few messages
// a frame; 256 messages (a WebSocket server's client: frames, pings and
// empty ones too; a datagram socket: datagrams) cost well under a
// millisecond to hand on, and 1 MiB a frame still moves some 60 MiB a
// second at 60 frames. Past either, bytes not yet read stay in the system's
// buffers (TCP slows the peer, datagrams drop as the system drops them),
// and whole messages already read wait in the socket for the next frame.
constexpr int32_t kMessagesPerRead = 256;
constexpr int32_t kBytesPerRead = 1 << 20;

// The most a stream socket holds of messages it took whole but could not
// yet write (a peer that reads slowly or not at all). Past it a send is
// refused whole, with nothing of it sent; a message taken while nothing is
// held may pass it by its own size alone, so one send of any size can go.
// A WebSocket client's queue and the reliable datagrams kept for resending
// keep the same bound.
constexpr int64_t kSendHoldLimit = int64_t{16} << 20;

struct qvServer;
class IBuffer;

// A growable byte block that frees itself with its record.
struct SocketBytes {
  uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
  SocketBytes() = default;
  SocketBytes(const SocketBytes&) = delete;
  SocketBytes& operator=(const SocketBytes&) = delete;
  ~SocketBytes();
  // Room for at least size bytes (the contents kept); false when it cannot be had.
  bool Reserve(int64_t size);
};

struct qvSocket {
  int32_t handle = kNoHandle;
  int32_t type = 0;
  int32_t ioFlags = 0;
  host::net::Address peerAddr;  // the peer Accept took
  int32_t state = 0;  // of an accepted client: 1 greeted, 2 connected, 3 closed, 4 awaiting the upgrade
  bool isDebugger = false;
  bool connecting = false;
  bool wsConnecting = false;
  bool wantHandshake = false;
  bool handshakeEnabled = false;
  bool handshaking = false;
  bool reliableUdp = false;
  bool raw = false;
  bool multicast = false;
  bool broadcastEnabled = false;
  int32_t handshakeStep = 0;
  int64_t handshakeStart = 0;
  int64_t connectStart = 0;
  IBuffer* replyBuffer = nullptr;  // a datagram server's listener and each debugger client
  uint8_t* recvBuffer = nullptr;
  int32_t recvBufferSize = 0;
  uint8_t* sendBuffer = nullptr;
  int32_t sendBufferSize = 0;
  uint8_t* partial = nullptr;
  int32_t partialLength = 0;
  int32_t partialCapacity = 0;
  int32_t skipBytes = 0;
  // Whole messages (or frames) read but past the frame's budget wait at the
  // front of partial (wsPartial): the socket is read again next frame though
  // nothing new waits, and nothing new is read before they have gone.
  bool backlog = false;
  // The unsent rest of messages taken whole, from heldHead on: written
  // before anything later, at each send and each frame.
  SocketBytes held;
  int32_t heldHead = 0;
  int64_t HeldBytes() const { return held.length - heldHead; }
  // One whole message on a stream socket: all of it goes, now or (what the
  // system did not take) later and before anything sent after it, and the
  // answer is length; or none of it goes and the answer is -1 (the
  // connection broke, or the hold is past kSendHoldLimit). A message cut
  // and not kept shuts the connection down.
  static int32_t SendWhole(qvSocket* socket, const void* data, int32_t length);
  // Writes what is held, as much as the system takes without waiting;
  // false when the connection broke (what was held is dropped).
  static bool FlushHeld(qvSocket* socket);
  int32_t id = 0;
  char ip[64] = {};
  int32_t port = 0;
  int32_t otherPort = 0;
  uint32_t recvTimeout = 120;
  uint32_t sendTimeout = 120;
  int32_t maxMessageSize = 0;
  qvServer* owner = nullptr;
  std::set<uint32_t> joinedInterfaces;

  // -- The WebSocket client side (Networking_Client.cpp).
  std::string wsProtocol;  // sent as the sub-protocol when not empty
  WebSocketUrl* wsUrl = nullptr;
  host::http::NetworkClient* wsClient = nullptr;
  // Connects to a server: 0 when connected (or, asynchronously, started),
  // negative on failure.
  static int32_t ConnectWrap(qvSocket* socket, const char* address, int32_t port, bool handshake);
  // Starts the WebSocket client of wsUrl and marks the socket connecting.
  static void ConnectWebSocket(qvSocket* socket);
  void DestroyWebSocketClient();
  bool IsWebSocketClient() const { return (type == eSocketType_ws || type == eSocketType_wss) && owner == nullptr; }
  // -- end of the client block.

  // -- Framing, the client handshake and server-side WebSocket frames
  //    (Networking_Packet.cpp, Networking_WebSocketServer.cpp).
  SocketBytes wsPartial;  // an incomplete frame kept for the next read
  int64_t wsSkipBytes = 0;  // of a frame over the limit (its length may be 2^63)
  SocketBytes wsMessage;  // a fragmented message being joined
  bool wsMessageIsText = false;
  bool wsMessageDropped = false;  // the fragments so far passed the limit: drop up to the final one
  // One framed message, sent whole (SendWhole): length + 12, or -1.
  static int32_t SendPacket(qvSocket* socket, const uint8_t* data, int32_t length);
  // 0 failed, 1 in progress, 2 completed.
  static int32_t ProcessKVRHandshake(qvSocket* socket);
  // 0 failed, 1 not enough data yet, 2 read.
  static int32_t ReadExact(qvSocket* socket, uint8_t* out, int32_t length);
  // Grows the send scratch to at least size bytes; false when it cannot.
  bool ReserveSendBuffer(int64_t size);
  // -- end of the framing block.

  qvSocket(int32_t type, int32_t maxMessageSize);
  qvSocket(int32_t handle, int32_t type, bool accepted);  // a client a server accepted
  ~qvSocket();
  qvSocket(const qvSocket&) = delete;
  qvSocket& operator=(const qvSocket&) = delete;

  void AllocReceiveBuffer(int32_t size);

  // The OS layer: 0 or a negative failure unless said otherwise.
  int32_t CreateSocket();
  int32_t SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
  int32_t SetLinger();
  // A socket that will listen reuses its address from the start: the
  // connections it accepts inherit that, so their closes leave the port to
  // the next server (a second listener is still refused).
  int32_t Bind(const host::net::Address& address, bool listening = false);
  int32_t Listen();
  int32_t Accept();  // the new handle (its peer in peerAddr) or kNoHandle
  // Byte count or negative; the sender's text stays valid until the next call.
  int32_t ReceiveFrom(void* buffer, int32_t length, const char** host, int32_t* port);
  uint32_t BytesAvailable();
  // The size of the datagram at the head of the queue (0 for an empty one),
  // or -1 when none waits: the count alone cannot tell an empty one from none.
  int64_t NextDatagramSize();
  void Close();
  int32_t Connect(const char* host, int32_t port);
  int32_t PollConnect();  // 1 connected, 0 pending, -1 failed
  int32_t Broadcast(int32_t port, const void* data, int32_t length);
  // Joins FF02::1 on every interface of the set and leaves the others.
  void UpdateMulticast(const std::vector<uint32_t>& interfaces);
  static void ReportLastError();
  static bool ResolveAddress(const char* host, host::net::Address* out);
  static int32_t GetNetworkState();

  // Advances a pending connect or client handshake and applies its time-out.
  static void ProcessConnect(qvSocket* socket);
  // Reads what a stream socket has waiting and hands on each message (to
  // the accepting server when given), up to a frame's budget; a backlog the
  // last read kept goes first, and alone: 1 when something was read or
  // handed on, 0 when nothing could be (a server takes 0 as the peer gone).
  static int32_t Receive(qvSocket* socket, qvServer* server);
  // Reads what is waiting into the receive buffer, growing it, up to a
  // frame's bytes: the count.
  static int32_t ReadAvailable(qvSocket* socket, int32_t maxChunk);
  // Reads the waiting datagrams, up to a frame's budget.
  static void ReceiveUDP(qvSocket* socket);
  // One message to the game as a data event (null data: the receive buffer).
  static void PostDataEvent(qvSocket* socket, int32_t length, const uint8_t* data, const int32_t* messageType);
  // One WebSocket message (behind the packet header when withHeader) from a
  // server's client: length when it all went, else -1.
  static int32_t SendWebSocket(qvSocket* socket, const uint8_t* data, int32_t length, bool withHeader, bool isText);
  // Bytes sent (header included) or a negative result.
  static int32_t SendTo(qvSocket* socket, const char* host, int32_t port, const uint8_t* data, int32_t length,
                        bool framed);
};

// The handles a server polls and the sockets behind them. Only the first
// 64 handles are ever polled, as a system descriptor set holds no more.
struct SocketSet {
  static constexpr int32_t kPolled = 64;
  static constexpr int32_t kCapacity = 1024;
  int32_t readHandles[kPolled] = {};
  int32_t readCount = 0;
  bool readReady[kPolled] = {};
  qvSocket* sockets[kCapacity] = {};
  int32_t count = 0;

  bool Add(qvSocket* socket);
  bool Remove(qvSocket* socket);
  // Never waits: the number of handles ready to be read.
  int32_t Select();
  bool IsReadyAt(int32_t index) const;
  bool IsReady(int32_t handle) const;

 private:
  bool IsListed(int32_t handle) const;
};

struct qvServer {
  qvSocket* listener = nullptr;
  SocketSet* set = nullptr;
  uint8_t* recvBuffer = nullptr;  // datagrams of a datagram server
  int32_t recvBufferSize = 0;
  int32_t replyBufferSize = 131072;
  int32_t id = 0;
  bool raw = false;
  int32_t type = 0;
  int32_t maxClients = 1014;
  int32_t clientCount = 0;
  host::net::Address bindAddress;  // where Open listens: the any-address unless set

  explicit qvServer(bool raw);
  ~qvServer();
  qvServer(const qvServer&) = delete;
  qvServer& operator=(const qvServer&) = delete;
  // 0, or a negative failure (the caller frees the server).
  int32_t Open(int32_t type, int32_t port, int32_t maxClients, bool isDebugger);
  // Takes the socket out of the polled set; true (and one client fewer)
  // when it was there.
  bool RemoveClient(qvSocket* socket);
  // Accepts, admits and reads clients of a stream server, or drains the
  // datagrams of a datagram server.
  static void Process(qvServer* server);
  // One message of a client (or of a datagram server's listener), by the
  // client's state: the upgrade, the login reply, or a message for the game.
  // A failed upgrade or login frees the client.
  static void ProcessData(qvServer* server, qvSocket* client, const uint8_t* data, int32_t length,
                          const int32_t* messageType);
};

// An entry is a socket, a server, or a client a server accepted (socket
// and owner set).
struct SocketSlot {
  bool inUse = false;
  qvSocket* socket = nullptr;
  qvServer* server = nullptr;
  qvServer* owner = nullptr;
};
constexpr int32_t kSocketSlotCount = 1024;
extern SocketSlot g_SocketTable[kSocketSlotCount];

// The lowest free id, now taken with its pointers cleared; -1 when all are.
int32_t AllocSocketSlot();
// A new socket entry as the socket builtins make one, with its receive
// buffer but no OS socket yet: its id, or -1 (raised as a script error) when
// every id is taken.
int32_t Network_NewSocketEntry(int32_t type);
// Frees the entry and all it owns (a server's clients too); posts no event.
void FreeSocket(int32_t id);
// Frees the entry holding the socket: its id, or -1 when none holds it.
int32_t FreeSocket(qvSocket* socket);
// Marks every entry free without deleting anything (start-up).
void Network_ClearSocketTable();
// Frees every entry in id order (shutdown).
void Network_FreeAllSockets();

// Made on first use.
std::recursive_mutex& NetworkLock();

// The OS layer's settings and last outcome.
extern int32_t g_NetworkLastResult;  // of the last resolve or connect
extern int32_t g_NetworkConnectTimeout;  // milliseconds a blocking connect waits
extern bool g_NetworkAsyncConnect;  // connects return at once and finish in later steps
// The microsecond clock of connects and handshakes (tests put their own in).
extern int64_t (*g_NetworkClock)();

// An address as text: dotted for IPv4 and mapped addresses, otherwise IPv6
// with "%scope" for link-local ones. False (and empty text) when it fails.
bool AddressToString(const host::net::Address& address, char* text, int32_t size);
// The Winsock number of a system error (0 for none we know).
int32_t Network_ErrorCode(int32_t systemError);
// Opens the interface-change watch (once).
void Network_WatchInterfaces();

// Set by whoever sees the machine's interfaces change (any thread).
extern std::atomic<uint8_t> g_NetworkInterfacesChanged;
// The IPv6 link-local interfaces as last rebuilt.
extern std::vector<uint32_t> g_NetworkInterfaces;
// Takes and clears the change flag at once; when it was set, rebuilds the
// interface set and answers true.
bool Network_RefreshInterfaces();

// Every server in id order, under the network lock (while a blocking
// connect waits).
void Network_ProcessServers();

// The update's network phase: every socket slot under the network lock,
// then the reliable peers.
void Network_Update();
