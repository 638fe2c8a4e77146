#pragma once
// The script sockets' table, the lock that the networking builtins, the
// debugger's socket code and the update share, and the per-step socket work.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct qvSocket {
  int32_t kind = 0;  // 0, 3, 6, 7 read as streams; 1, 4, 5 as datagrams
  int32_t handle = -1;
  uint8_t* receiveBuffer = nullptr;
  bool connecting = false;
  bool webSocketHandshake = false;
  bool closing = false;
  bool broadcastIPv6 = false;

  // Joins the all-nodes group on every interface of the set.
  void UpdateMulticast(const std::vector<uint32_t>& interfaces);
  // Finishes pending connects and handshakes and applies their time-outs.
  void UpdateConnection();
  void Receive(int32_t flags);
  void ReceiveDatagrams();
  // Accepts clients of a listening socket and reads their data.
  static void Process(struct qvServer* server);
};

struct qvServer {
  qvSocket* socket = nullptr;
};

struct SocketSlot {
  bool inUse = false;
  qvSocket* socket = nullptr;
  qvServer* server = nullptr;
  void* link = nullptr;  // a socket that another slot's server owns
};
constexpr int32_t kSocketSlotCount = 1024;
extern SocketSlot g_SocketTable[kSocketSlotCount];

// Made on first use.
std::recursive_mutex& NetworkLock();

// Set by whoever sees the machine's interfaces change (any thread).
extern std::atomic<uint8_t> g_NetworkInterfacesChanged;
// The IPv6 link-local interfaces as last rebuilt.
extern std::vector<uint32_t> g_NetworkInterfaces;
// Takes and clears the change flag at once; when it was set, rebuilds the
// interface set and answers true.
bool Network_RefreshInterfaces();

// Reliable-datagram peers and their resends.
void Rely_Update();

// The update's network phase: every socket slot under the network lock,
// then the reliable peers.
void Network_Update();
