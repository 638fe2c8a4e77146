#pragma once
// A WebSocket client connection (libwebsockets). One library context for the
// process is serviced on a thread of its own; each client keeps its state
// under its locks and is polled from the caller's thread: status while it
// connects, then the next whole message and closed-by-server each step.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct lws;

namespace host::http {

// The network-client face the socket code holds.
class NetworkClient {
 public:
  virtual ~NetworkClient() = default;
  // 0 still connecting, 1 connected, 2 failed. Never waits.
  virtual int32_t GetStatus() = 0;
  // As GetStatus after waiting up to timeoutMs (negative: without limit, 0: only looks).
  virtual int32_t WaitForConnection(int32_t timeoutMs) = 0;
  // True when the message was queued.
  virtual bool Send(const uint8_t* data, int32_t size, bool isText) = 0;
  // True with a whole message; the data stays valid until the next call.
  virtual bool Receive(const uint8_t** data, int32_t* size, bool* isText) = 0;
  // The server has closed the connection.
  virtual bool IsClosed() = 0;
};

struct WebSocketTarget {
  std::string host;
  uint16_t port = 80;
  std::string path = "/";
  bool secure = false;
};

class WebSocketClient final : public NetworkClient {
 public:
  using Printer = std::function<void(const std::string&)>;
  // Starts the connection and returns at once; protocol may be null. The
  // printer gets every message line (from any thread).
  WebSocketClient(int32_t socketId, WebSocketTarget target, const char* protocol, Printer printer);
  ~WebSocketClient() override;
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  int32_t GetStatus() override;
  int32_t WaitForConnection(int32_t timeoutMs) override;
  bool Send(const uint8_t* data, int32_t size, bool isText) override;
  bool Receive(const uint8_t** data, int32_t* size, bool* isText) override;
  bool IsClosed() override;

  // The most a Receive moves from what arrived into the message it joins.
  static constexpr int32_t kReadStep = 4096;
  // Past this much waiting for Receive the connection stops reading, and
  // reads again once Receive has taken half of it: a server that sends
  // faster than the game takes waits in the transport, not in memory.
  static constexpr size_t kReceiveBound = size_t{4} << 20;
  // What one waiting piece counts for beside its bytes (its queue entry and
  // its allocation), so that empty and tiny messages meet the bound too.
  static constexpr size_t kPieceCost = 64;
  // The most the send queue holds for a server that reads slowly or not at
  // all; past it Send refuses. A message sent to an empty queue always goes.
  static constexpr size_t kSendBound = size_t{16} << 20;
  // The bytes queued and not yet written, with kPieceCost a message (any thread).
  size_t QueuedSendBytes();

  // -- Used by the service thread only.
  struct Piece {
    std::vector<uint8_t> bytes;
    size_t taken = 0;
    bool isText = false;
    bool last = false;  // the message's final fragment
  };
  int32_t socketId_ = 0;
  WebSocketTarget target_;
  std::string protocol_;
  bool hasProtocol_ = false;
  Printer printer_;
  lws* wsi_ = nullptr;
  void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void SetFailed();
  void SetConnected();
  // True once the connection was made or has failed.
  bool Settled();
  // True when the connection should stop reading.
  bool OnReceive(const uint8_t* data, size_t size, bool isText, bool last);
  // The connection reads again.
  void Resume();
  void OnClosed();
  // Writes the queue's front when one is waiting: true when it wrote.
  bool WriteFront(lws* wsi);

  // State lock and its signal.
  std::mutex stateLock_;
  std::condition_variable stateSignal_;
  bool requestInFlight_ = false;
  bool awaitingResponse_ = false;
  bool connected_ = false;
  bool failed_ = false;

  // Receive lock: what arrived, the message being joined, the closed flag.
  std::mutex receiveLock_;
  std::deque<Piece> arrived_;
  size_t queued_ = 0;  // arrived_'s bytes not yet taken, and kPieceCost a piece
  bool paused_ = false;  // reading is stopped
  bool resumePosted_ = false;
  std::vector<uint8_t> message_;
  size_t received_ = 0;
  bool messageReady_ = false;
  bool messageIsText_ = false;
  bool closed_ = false;

  // Send lock: the queue (the front is the one being written) and in flight.
  struct Outgoing {
    std::vector<uint8_t> bytes;
    bool isText = false;
  };
  std::mutex sendLock_;
  std::deque<Outgoing> queue_;
  size_t queuedBytes_ = 0;  // of every message in queue_, and kPieceCost a message
  bool sendInFlight_ = false;

 private:
  void StartNextSend();
};

}  // namespace host::http
