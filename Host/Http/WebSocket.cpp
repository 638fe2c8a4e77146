/*
 * Carries WebSocket client connections over one libwebsockets context that a single thread
 * services. Callers change a client's state under its locks and post commands; the service thread
 * runs them and makes the connection calls. Events return through Callback, which finds the client
 * in the connection's opaque pointer and updates its state. Incoming fragments queue until Receive
 * joins them into a message, and outgoing messages queue until WriteFront sends them, one per
 * writable event. Destroying a client posts Detach and waits for the service thread to drop it.
 */
#include "Host/Http/WebSocket.h"

#include <libwebsockets.h>
#include <netdb.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace host::http {
namespace {

// The numbers the connection messages print, as the system client of the
// original platform numbers its failures.
constexpr uint32_t kCannotConnect = 12029;
constexpr uint32_t kNameNotResolved = 12007;
constexpr uint32_t kTimedOut = 12002;
constexpr uint32_t kSecureFailure = 12175;
constexpr uint32_t kConnectionAborted = 12030;

// Words are tried in order, ignoring case, and the first group that matches wins: "DNS lookup
// timed out" gives 12007, not 12002. No reason, or one without a known word, gives 12029.
uint32_t FailureCode(const char* reason) {
  if (reason == nullptr) return kCannotConnect;
  auto has = [reason](const char* word) { return strcasestr(reason, word) != nullptr; };
  if (has("getaddrinfo") || has("dns") || has("resolv") || has("lookup")) return kNameNotResolved;
  if (has("timed out") || has("timeout")) return kTimedOut;
  if (has("tls") || has("ssl") || has("cert")) return kSecureFailure;
  if (has("hung up") || has("read failed") || has("closed") || has("reset") || has("abort")) return kConnectionAborted;
  return kCannotConnect;
}

bool Resolves(const std::string& host) {
  addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return false;
  freeaddrinfo(found);
  return true;
}

int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len);

// Connect names the first entry as the local protocol, which is what routes a connection's events
// to Callback. The null entry ends the table.
const lws_protocols kProtocols[] = {
    {"kovra-ws", Callback, 0, WebSocketClient::kReadStep, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// The process's one library context and the thread that services it. Work
// for it is posted as commands and picked up after a wake-up, so no other
// library call is made off its thread.
class Service {
 public:
  enum class Kind { Connect, Write, Resume, Detach };

  static Service& Get() {
    // Never destroyed: the thread runs for the life of the process.
    static Service* service = new Service();
    return *service;
  }

  // Tickets are given out under the same lock as the push, so commands_ stays in ticket order. A
  // Detach holding ticket 7 returns once handled_ reaches 7. It must not be posted from the
  // service thread, which would then wait for itself.
  void Post(Kind kind, WebSocketClient* client) {
    uint64_t ticket = 0;
    {
      std::lock_guard<std::mutex> hold(lock_);
      ticket = ++posted_;
      commands_.push_back(Command{kind, client, ticket});
    }
    // Wakes the service thread, which receives LWS_CALLBACK_EVENT_WAIT_CANCELLED and runs the
    // queue from there.
    lws_cancel_service(context_);
    if (kind != Kind::Detach) return;
    // The client goes away after this: wait until the thread has let go of it.
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return handled_ >= ticket; });
  }

  // Takes the whole queue in one swap and runs it without lock_, so posters are not held up and a
  // command may itself lead to a Post. handled_ moves once per batch, so a waiting Detach also
  // waits for the commands taken with it.
  void RunCommands() {
    std::vector<Command> commands;
    {
      std::lock_guard<std::mutex> hold(lock_);
      commands.swap(commands_);
    }
    uint64_t last = 0;
    for (const Command& c : commands) {
      Run(c);
      last = c.ticket;
    }
    // Tickets start at 1, so 0 means the batch was empty.
    if (last == 0) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      handled_ = last;
    }
    done_.notify_all();
  }

  lws_context* context() const { return context_; }

 private:
  struct Command {
    Kind kind;
    WebSocketClient* client;
    uint64_t ticket;
  };

  Service() {
    lws_set_log_level(0, nullptr);
    lws_context_creation_info info;
    memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    // The system's certificate store checks secure servers.
    info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.user = this;
    context_ = lws_create_context(&info);
    // The thread starts only once context_ is set. Without a context there is no thread, and
    // nothing would ever answer a command, so clients check context() before posting.
    if (context_ != nullptr) std::thread([this] { Loop(); }).detach();
  }

  void Loop() {
    for (;;) lws_service(context_, 0);
  }

  void Run(const Command& c) {
    WebSocketClient* client = c.client;
    switch (c.kind) {
      case Kind::Connect: Connect(client); break;
      case Kind::Write:
        // A null wsi_ means the connection has already ended; the write request is then dropped.
        if (client->wsi_ != nullptr) lws_callback_on_writable(client->wsi_);
        break;
      case Kind::Resume: client->Resume(); break;
      case Kind::Detach:
        if (client->wsi_ != nullptr) {
          // The pointer is cleared before the close is requested, so events raised by the teardown
          // find no client. The asynchronous kill leaves the closing itself to a later pass of the
          // service loop.
          lws_set_opaque_user_data(client->wsi_, nullptr);
          lws_set_timeout(client->wsi_, PENDING_TIMEOUT_CLOSE_SEND, LWS_TO_KILL_ASYNC);
          client->wsi_ = nullptr;
        }
        break;
    }
  }

  // Runs on the service thread. Each failure is printed once: by Callback when the library reports
  // it, or here when the call returns null without a report.
  void Connect(WebSocketClient* client) {
    lws_client_connect_info info;
    memset(&info, 0, sizeof info);
    info.context = context_;
    info.address = client->target_.host.c_str();
    info.port = client->target_.port;
    info.path = client->target_.path.c_str();
    info.host = client->target_.host.c_str();
    info.origin = client->target_.host.c_str();
    info.ssl_connection = client->target_.secure ? LCCSCF_USE_SSL : 0;
    info.protocol = client->hasProtocol_ ? client->protocol_.c_str() : nullptr;
    info.local_protocol_name = kProtocols[0].name;
    info.alpn = "http/1.1";
    info.opaque_user_data = client;
    {
      // Set before the call, because the call itself may run Callback and settle the state;
      // setting these afterwards would overwrite that result.
      std::lock_guard<std::mutex> hold(client->stateLock_);
      client->requestInFlight_ = false;
      client->awaitingResponse_ = true;
    }
    lws* wsi = lws_client_connect_via_info(&info);
    bool reported = false;
    {
      std::lock_guard<std::mutex> hold(client->stateLock_);
      reported = client->failed_;
    }
    // A failure reported during the call has already let the connection go.
    if (!reported) client->wsi_ = wsi;
    if (wsi == nullptr) {
      client->wsi_ = nullptr;
      if (!reported) {
        // The library gives no reason here: a name that does not resolve is told apart.
        client->Print("Socket(%d): WebSocket connection failed (error code %u)\n", client->socketId_,
                      Resolves(client->target_.host) ? kCannotConnect : kNameNotResolved);
        client->SetFailed();
      }
    }
  }

  lws_context* context_ = nullptr;
  std::mutex lock_;
  std::condition_variable done_;
  std::vector<Command> commands_;
  uint64_t posted_ = 0;
  uint64_t handled_ = 0;
};

int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
  // This event belongs to no client, so it is handled before the client lookup.
  if (reason == LWS_CALLBACK_EVENT_WAIT_CANCELLED) {
    Service::Get().RunCommands();
    return 0;
  }
  auto* client = wsi != nullptr ? static_cast<WebSocketClient*>(lws_get_opaque_user_data(wsi)) : nullptr;
  if (client == nullptr) {
    // A connection whose client is gone closes.
    return reason == LWS_CALLBACK_CLIENT_RECEIVE || reason == LWS_CALLBACK_CLIENT_WRITEABLE ? -1 : 0;
  }
  switch (reason) {
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: {
      // An answer such as 404 is printed as a bad response. With no answer, or with 101, the
      // library's reason text picks the error code.
      const int status = static_cast<int>(lws_http_client_http_response(wsi));
      if (status > 0 && status != 101) {
        client->Print("Socket(%d): Bad HTTP response code from server (%u)\n", client->socketId_,
                      static_cast<uint32_t>(status));
      } else {
        const char* why = in != nullptr ? static_cast<const char*>(in) : nullptr;
        client->Print("Socket(%d): WebSocket connection failed (error code %u)\n", client->socketId_, FailureCode(why));
      }
      client->wsi_ = nullptr;
      // The later destroy event of this connection then finds no client and cannot report the
      // failure again.
      lws_set_opaque_user_data(wsi, nullptr);
      client->SetFailed();
      return 0;
    }
    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER: {
      // The upgrade request names the runner as its agent.
      static const unsigned char kAgent[] = "Kovra";
      // The library passes a pointer to its write position, with len bytes left. The helper
      // advances that position, and a non-zero result, meaning the header did not fit, abandons
      // the connection.
      auto** at = static_cast<unsigned char**>(in);
      return lws_add_http_header_by_token(wsi, WSI_TOKEN_HTTP_USER_AGENT, kAgent, sizeof kAgent - 1, at, *at + len) ? -1
                                                                                                                    : 0;
    }
    case LWS_CALLBACK_CLIENT_ESTABLISHED:
      // Printed before the state changes, so the line is out before a waiter sees the connection
      // as made.
      client->Print("Socket(%d): WebSocket connection established\n", client->socketId_);
      client->SetConnected();
      // Messages queued before the connection was up.
      lws_callback_on_writable(wsi);
      return 0;
    case LWS_CALLBACK_CLIENT_RECEIVE:
      // A frame can arrive in several chunks, so the final-fragment flag alone is not enough. If
      // 10,000 bytes come as 4096, 4096 and 1808, only the third is marked last, as no payload
      // remains after it.
      if (client->OnReceive(static_cast<const uint8_t*>(in), len, !lws_frame_is_binary(wsi),
                            lws_is_final_fragment(wsi) != 0 && lws_remaining_packet_payload(wsi) == 0))
        lws_rx_flow_control(wsi, 0);
      return 0;
    case LWS_CALLBACK_CLIENT_WRITEABLE: client->WriteFront(wsi); return 0;
    case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE: client->OnClosed(); return 0;
    case LWS_CALLBACK_CLIENT_CLOSED:
    case LWS_CALLBACK_WSI_DESTROY:
      // Closing can raise both events. The first one clears the opaque pointer, so the second
      // stops at the null check above.
      client->wsi_ = nullptr;
      lws_set_opaque_user_data(wsi, nullptr);
      // A peer that hangs up before the upgrade answer can end the connection
      // without a connection error, depending on when the close is seen: the
      // connect has failed then, or its waiter would wait for ever.
      if (!client->Settled()) {
        client->Print("Socket(%d): WebSocket connection failed (error code %u)\n", client->socketId_,
                      kConnectionAborted);
        client->SetFailed();
        return 0;
      }
      // A connection that drops without a close frame counts as closed too:
      // nothing more can come.
      if (reason == LWS_CALLBACK_CLIENT_CLOSED) client->OnClosed();
      return 0;
    default: return 0;
  }
}

}  // namespace

// Without a library context the client starts out failed, and GetStatus gives 2 at once. A null
// protocol is remembered apart from an empty one through hasProtocol_.
WebSocketClient::WebSocketClient(int32_t socketId, WebSocketTarget target, const char* protocol, Printer printer)
    : socketId_(socketId), target_(std::move(target)), printer_(std::move(printer)) {
  if (protocol != nullptr) {
    protocol_ = protocol;
    hasProtocol_ = true;
  }
  Service& service = Service::Get();
  if (service.context() == nullptr) {
    Print("Error opening WinHTTP session (error code %u)\n", kCannotConnect);
    SetFailed();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    requestInFlight_ = true;
  }
  // Comes last, because from here on the service thread may use this object.
  service.Post(Service::Kind::Connect, this);
}

// Waits until the service thread has dropped the client, so the members outlive their last use
// there. For the same reason a client must not be destroyed from its own printer when that runs on
// the service thread.
WebSocketClient::~WebSocketClient() {
  Service& service = Service::Get();
  if (service.context() != nullptr) service.Post(Service::Kind::Detach, this);
}

// Cuts a line at 1023 characters. Some callers hold receiveLock_ or sendLock_ here, so a printer
// must not call back into this client: those mutexes are not recursive.
void WebSocketClient::Print(const char* format, ...) {
  if (!printer_) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  printer_(line);
}

void WebSocketClient::SetFailed() {
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    requestInFlight_ = false;
    awaitingResponse_ = false;
    failed_ = true;
  }
  stateSignal_.notify_all();
}

bool WebSocketClient::Settled() {
  std::lock_guard<std::mutex> hold(stateLock_);
  return connected_ || failed_;
}

void WebSocketClient::SetConnected() {
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    awaitingResponse_ = false;
    connected_ = true;
  }
  stateSignal_.notify_all();
}

// Every piece costs its size plus 64, so an empty message still counts. With 4096-byte pieces the
// 1009th crosses the bound. True is returned only on that crossing; pieces that still arrive while
// paused are kept.
bool WebSocketClient::OnReceive(const uint8_t* data, size_t size, bool isText, bool last) {
  std::lock_guard<std::mutex> hold(receiveLock_);
  Piece piece;
  if (size > 0) piece.bytes.assign(data, data + size);
  piece.isText = isText;
  piece.last = last;
  arrived_.push_back(std::move(piece));
  queued_ += size + kPieceCost;
  if (paused_ || queued_ <= kReceiveBound) return false;
  paused_ = true;
  return true;
}

void WebSocketClient::Resume() {
  {
    std::lock_guard<std::mutex> hold(receiveLock_);
    paused_ = false;
    resumePosted_ = false;
  }
  // The connection may have ended while the command was waiting.
  if (wsi_ != nullptr) lws_rx_flow_control(wsi_, 1);
}

// Both a close frame and the final close event lead here, and closed_ keeps the line from printing
// twice. As the lock is held throughout, IsClosed turns true only after the line is out.
void WebSocketClient::OnClosed() {
  std::lock_guard<std::mutex> hold(receiveLock_);
  if (closed_) return;
  Print("Socket(%d) - Lost connection to %s\n", socketId_, target_.host.c_str());
  closed_ = true;
}

// The front is copied and sendLock_ released for the library call, so Send is not blocked by a
// write. The original stays queued and counted meanwhile, and only this method removes it.
bool WebSocketClient::WriteFront(lws* wsi) {
  std::vector<uint8_t> frame;
  bool isText = false;
  {
    std::lock_guard<std::mutex> hold(sendLock_);
    if (queue_.empty() || !sendInFlight_) return false;
    const Outgoing& front = queue_.front();
    // lws_write needs LWS_PRE writable bytes in front of the payload for the frame header.
    frame.resize(LWS_PRE + front.bytes.size());
    if (!front.bytes.empty()) memcpy(frame.data() + LWS_PRE, front.bytes.data(), front.bytes.size());
    isText = front.isText;
  }
  const size_t size = frame.size() - LWS_PRE;
  const int written = lws_write(wsi, frame.data() + LWS_PRE, size, isText ? LWS_WRITE_TEXT : LWS_WRITE_BINARY);
  std::lock_guard<std::mutex> hold(sendLock_);
  // A failed write is negative and lands here too. The message is removed all the same and not
  // tried again.
  if (written < static_cast<int>(size)) Print("WinHttpWebSocketSend: %u\n", kConnectionAborted);
  // The write is complete: the library holds whatever it could not put out.
  if (!queue_.empty()) {
    queuedBytes_ -= queue_.front().bytes.size() + kPieceCost;
    queue_.pop_front();
  }
  // The next goes as soon as the connection takes more, not at the next
  // poll: several a frame when the socket keeps up.
  sendInFlight_ = !queue_.empty();
  if (sendInFlight_) lws_callback_on_writable(wsi);
  return true;
}

// sendInFlight_ allows one outstanding write request per client. Post takes the service lock while
// sendLock_ is held; that order cannot deadlock, because commands run with the service lock
// released.
void WebSocketClient::StartNextSend() {
  // Under the send lock.
  if (sendInFlight_ || queue_.empty()) return;
  sendInFlight_ = true;
  Service::Get().Post(Service::Kind::Write, this);
}

// Nothing clears connected_, so a connection that was made still reports 1 after closing; IsClosed
// tells the difference.
int32_t WebSocketClient::GetStatus() {
  std::lock_guard<std::mutex> hold(stateLock_);
  if (connected_) return 1;
  return failed_ ? 2 : 0;
}

// The predicate covers a state settled before the call as well as spurious wake-ups. A timeout
// returns 0, and so does a zero timeout while still connecting.
int32_t WebSocketClient::WaitForConnection(int32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(stateLock_);
  const auto settled = [this] { return connected_ || failed_; };
  if (timeoutMs < 0) stateSignal_.wait(hold, settled);
  else if (timeoutMs > 0) stateSignal_.wait_for(hold, std::chrono::milliseconds(timeoutMs), settled);
  if (connected_ || failed_) requestInFlight_ = false;
  if (connected_) return 1;
  return failed_ ? 2 : 0;
}

bool WebSocketClient::Send(const uint8_t* data, int32_t size, bool isText) {
  bool connected = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    connected = connected_;
  }
  {
    std::lock_guard<std::mutex> hold(receiveLock_);
    if (closed_) {
      Print("Attempted to send packet on closed WebSocket\n");
      connected = false;
    }
  }
  // An empty message is allowed, and its data may then be null.
  if (!connected || size < 0 || (size > 0 && data == nullptr)) return false;
  std::lock_guard<std::mutex> hold(sendLock_);
  // A server that does not read leaves a bounded queue: past the bound the
  // message is refused whole (one message alone always fits).
  const size_t cost = static_cast<size_t>(size) + kPieceCost;
  // With 16,777,000 bytes queued, a 200-byte message costs 264 and is refused, as the sum passes
  // 16,777,216; a 100-byte one still fits.
  if (queuedBytes_ > 0 && queuedBytes_ + cost > kSendBound) return false;
  queuedBytes_ += cost;
  Outgoing out;
  if (size > 0) out.bytes.assign(data, data + size);
  out.isText = isText;
  queue_.push_back(std::move(out));
  // A longer queue already has a write under way, and WriteFront goes on to the next message by
  // itself.
  if (queue_.size() == 1) StartNextSend();
  return true;
}

// Each call moves a limited share, so a 10,000-byte message needs three calls (4096, 4096, 1808)
// and the first two return false. Each call on a connected client also starts a waiting send if
// none is in flight.
bool WebSocketClient::Receive(const uint8_t** data, int32_t* size, bool* isText) {
  bool connected = false;
  {
    std::lock_guard<std::mutex> hold(stateLock_);
    connected = connected_;
  }
  if (connected) {
    std::lock_guard<std::mutex> hold(sendLock_);
    StartNextSend();
  }
  if (!connected) return false;
  std::unique_lock<std::mutex> hold(receiveLock_);
  if (!messageReady_) {
    // One read step: at most kReadStep bytes join the message.
    size_t room = kReadStep;
    while (room > 0 && !arrived_.empty()) {
      Piece& piece = arrived_.front();
      const size_t count = std::min(room, piece.bytes.size() - piece.taken);
      // The buffer only grows and is reused between messages; received_, not its size, is the
      // message's length.
      if (message_.size() < received_ + count) message_.resize(received_ + count);
      if (count > 0) memcpy(message_.data() + received_, piece.bytes.data() + piece.taken, count);
      received_ += count;
      piece.taken += count;
      queued_ -= count;
      room -= count;
      // Bytes left in the piece mean the step's room is used up; taken marks where the next call
      // goes on.
      if (piece.taken < piece.bytes.size()) break;
      messageIsText_ = piece.isText;
      const bool last = piece.last;
      arrived_.pop_front();
      queued_ -= kPieceCost;
      if (last) {
        messageReady_ = true;
        break;
      }
    }
  }
  // Waiting for half the bound, 2,097,152 bytes, keeps reading from switching on and off with
  // every piece. resumePosted_ prevents a second command before the first has run.
  if (paused_ && !resumePosted_ && queued_ <= kReceiveBound / 2) {
    resumePosted_ = true;
    hold.unlock();
    Service::Get().Post(Service::Kind::Resume, this);
    hold.lock();
  }
  if (!messageReady_) return false;
  *data = message_.data();
  *size = static_cast<int32_t>(received_);
  *isText = messageIsText_;
  // Only the length is reset. The bytes stay in message_, which keeps the returned pointer good
  // until the next call writes over them.
  received_ = 0;
  messageReady_ = false;
  return true;
}

// Includes the message being written: two queued messages of 100 bytes give 328.
size_t WebSocketClient::QueuedSendBytes() {
  std::lock_guard<std::mutex> hold(sendLock_);
  return queuedBytes_;
}

bool WebSocketClient::IsClosed() {
  std::lock_guard<std::mutex> hold(receiveLock_);
  return closed_;
}

}  // namespace host::http
