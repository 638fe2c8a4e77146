#pragma once
// The IDE's end of the debugger link, for tests: connects over loopback,
// checks the greeting with its zero byte, logs in, sends request packets
// built from typed fields and reads replies by their size word; values in
// replies are read with dbgtest::Reader (DebugTestSupport.h). Every wait is bounded; a serve
// function, when given, is run between the waits so an in-process runner on
// the same thread gets its turn to answer.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/DebugRequest.h"

namespace test {

using Bytes = std::vector<uint8_t>;
using ServeFn = std::function<void()>;

class DebugClient {
 public:
  DebugClient() = default;
  ~DebugClient() { Close(); }
  DebugClient(const DebugClient&) = delete;
  DebugClient& operator=(const DebugClient&) = delete;

  // Connects to 127.0.0.1:port; false when nothing listens there.
  bool Connect(int port);
  // Reads exactly n bytes, serving between waits; false at the end of the
  // stream or when they do not come in time.
  bool ReadExactly(size_t n, Bytes* out, const ServeFn& serve = {}, int rounds = 500);
  // The greeting ("KV:Trellan-Connect" and its zero byte) was received.
  bool ReadGreeting(const ServeFn& serve = {});
  // Sends the login (words given or the shared ones) and reads the 12-byte
  // answer into *answer; false when the runner closed instead.
  bool Login(const ServeFn& serve = {}, Bytes* answer = nullptr);
  bool SendLogin(uint32_t word1, uint32_t word2, uint32_t size, uint32_t spare);
  // Connect, greeting and login in one.
  bool ConnectAndLogin(int port, const ServeFn& serve = {});

  // Sends every byte; with a serve function, a full socket is served
  // rather than waited on (the runner reads on the same thread).
  bool Send(const Bytes& bytes, const ServeFn& serve = {});
  bool Send(const dbgtest::Request& request) { return Send(request.Packet()); }
  // One reply: magic, size, and the bytes the size covers.
  bool ReadReply(Bytes* reply, const ServeFn& serve = {}, int rounds = 500);
  // Sends the request and reads its reply.
  Bytes Ask(const dbgtest::Request& request, const ServeFn& serve = {});
  // Serves for the rounds given and says whether any byte arrived.
  bool AnythingArrives(const ServeFn& serve, int rounds = 20);
  // The runner closed the connection (serving while it waits).
  bool SeesClose(const ServeFn& serve = {}, int rounds = 500);

  void Close();
  bool Connected() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A datagram socket on 127.0.0.1 that the discovery pings are sent to.
class DiscoveryListener {
 public:
  DiscoveryListener();
  ~DiscoveryListener();
  DiscoveryListener(const DiscoveryListener&) = delete;
  DiscoveryListener& operator=(const DiscoveryListener&) = delete;
  int Port() const { return port_; }
  // The datagrams that arrived by now (none waited for).
  std::vector<Bytes> Drain();

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace test
