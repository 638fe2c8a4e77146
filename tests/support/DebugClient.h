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
  // stream or after `rounds` waits in which nothing came.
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

  // The buffer sizes the next Connect asks the system for (0: its own), so
  // that a test can have requests and answers back up after a few.
  void SetSocketBuffers(int receive, int send) {
    receiveBuffer_ = receive;
    sendBuffer_ = send;
  }
  // One send that never waits: the bytes taken (0 when the socket is full),
  // or -1 when the link has gone.
  long SendNow(const uint8_t* data, size_t length);
  // One read that never waits, appended to *into: the bytes read (0 when
  // none wait), or -1 at the end of the stream.
  long ReadNow(Bytes* into);
  // Waits up to timeoutMs for room to send and for bytes to read, as asked
  // (neither: for the end of the link only): 1 ready, 0 not, -1 the runner
  // closed the link.
  int Wait(int timeoutMs, bool toSend, bool toRead);

 private:
  int fd_ = -1;
  int receiveBuffer_ = 0;
  int sendBuffer_ = 0;
};

// A flood of status requests tagged 0, 1, 2, ... up to a count, sent as
// fast as the socket takes them, and the check of their answers as they
// come: each whole, a status answer, with the next tag. Answers made in one
// service of the link carry no frame-rate sample after the first, so the
// longest run of answers without one counts the requests the runner
// answered in one frame. With pages given, each status request goes in a
// batch behind which that many pages of the buffer given are read, so a
// small request has a large answer.
class StatusFlood {
 public:
  explicit StatusFlood(uint32_t count, int32_t buffer = -1, uint32_t pages = 0);
  // Sends what the socket takes now of the next few requests; false when
  // the link has gone.
  bool SendSome(DebugClient& client);
  // Reads what has arrived and checks each whole answer; false when the
  // link has gone.
  bool ReadSome(DebugClient& client);
  bool AllSent() const { return sent_ == count_ && pending_.empty(); }
  // Requests sent whole.
  uint32_t Sent() const;
  uint32_t Answered() const { return answered_; }
  // Every answer so far was whole and had the next tag; the first fault.
  bool InOrder() const { return fault_.empty(); }
  const std::string& Fault() const { return fault_; }
  uint32_t MostAnsweredInOneFrame() const { return most_; }

 private:
  Bytes Request(uint32_t tag) const;

  uint32_t count_;
  int32_t buffer_;
  uint32_t pages_;
  size_t requestSize_;
  uint32_t sent_ = 0;  // requests put into pending_ so far
  Bytes pending_;  // request bytes not yet taken by the socket
  Bytes arrived_;  // answer bytes not yet checked
  uint32_t answered_ = 0;
  uint32_t run_ = 0;
  uint32_t most_ = 0;
  std::string fault_;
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
