/*
 * Drives the IDE side of a debugger connection over POSIX sockets, against a runner on another
 * thread or on the caller's own. Replies pass through ReadExactly, which alternates turns of the
 * serve function with bounded polls until the wanted bytes are in. StatusFlood uses the calls that
 * never block, SendNow and ReadNow, and keeps half-sent requests and half-read answers between
 * calls. Connect comes first, and the greeting is read before the login answer because both arrive
 * on one stream.
 */
#include "support/DebugClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Files/Networking/Networking_Packet.h"

namespace test {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Words go out in the host's own byte order, with no htonl.
void PutWord(Bytes* b, uint32_t w) {
  const auto* p = reinterpret_cast<const uint8_t*>(&w);
  b->insert(b->end(), p, p + 4);
}

// One wait: a serve turn, then up to 10 ms for the socket to become readable.
bool WaitReadable(int fd, const ServeFn& serve) {
  if (serve) serve();
  pollfd p{fd, POLLIN, 0};
  // With a serve function the wait is short, because a runner on this thread can't go on until its
  // next turn. Hang-ups and errors also make poll answer 1, and the recv that follows reports
  // them.
  return ::poll(&p, 1, serve ? 10 : 5000) == 1;
}

}  // namespace

bool DebugClient::Connect(int port) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) return false;
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The sizes are set before connect because TCP settles its window scaling during the handshake.
  if (receiveBuffer_ > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
  if (sendBuffer_ > 0) ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &sendBuffer_, sizeof sendBuffer_);
  sockaddr_in a = Loopback(port);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    Close();
    return false;
  }
  return true;
}

bool DebugClient::ReadExactly(size_t n, Bytes* out, const ServeFn& serve, int rounds) {
  out->clear();
  if (fd_ < 0) return false;
  // Only waits that bring nothing count: a long reply arrives in as many
  // pieces as the link makes of it.
  for (int idle = 0; out->size() < n && idle < rounds;) {
    if (!WaitReadable(fd_, serve)) {
      ++idle;
      continue;
    }
    uint8_t chunk[65536];
    // Asks for no more than is still missing, so the bytes of a following reply stay in the
    // socket. With n 70000, a full first read of 65536 leaves 4464 to ask for.
    const size_t want = n - out->size() < sizeof chunk ? n - out->size() : sizeof chunk;
    const ssize_t got = ::recv(fd_, chunk, want, 0);
    if (got <= 0) return false;
    out->insert(out->end(), chunk, chunk + got);
  }
  return out->size() == n;
}

bool DebugClient::ReadGreeting(const ServeFn& serve) {
  Bytes greeting;
  if (!ReadExactly(kHandshakeGreetingSize, &greeting, serve)) return false;
  return memcmp(greeting.data(), kHandshakeGreeting, kHandshakeGreetingSize) == 0;
}

bool DebugClient::SendLogin(uint32_t word1, uint32_t word2, uint32_t size, uint32_t spare) {
  Bytes login;
  for (uint32_t w : {word1, word2, size, spare}) PutWord(&login, w);
  return Send(login);
}

bool DebugClient::Login(const ServeFn& serve, Bytes* answer) {
  if (!SendLogin(kHandshakeClientWord1, kHandshakeClientWord2, kHandshakeReplySize, 0)) return false;
  Bytes got;
  if (!ReadExactly(kHandshakeAnswerSize, &got, serve)) return false;
  // Handed over before the check, so a caller can look at a wrong answer after false.
  if (answer != nullptr) *answer = got;
  return dbgtest::WordOf(got, 0) == kHandshakeServerWord1 && dbgtest::WordOf(got, 4) == kHandshakeServerWord2 &&
         dbgtest::WordOf(got, 8) == static_cast<uint32_t>(kHandshakeAnswerSize);
}

bool DebugClient::ConnectAndLogin(int port, const ServeFn& serve) {
  return Connect(port) && ReadGreeting(serve) && Login(serve);
}

bool DebugClient::Send(const Bytes& bytes, const ServeFn& serve) {
  if (fd_ < 0) return false;
  size_t sent = 0;
  for (int stalls = 0; sent < bytes.size() && stalls < 20000;) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; by default SIGPIPE
    // would end the test process.
    const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    ++stalls;
    if (serve) {
      serve();
    } else {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 5000);
    }
  }
  return sent == bytes.size();
}

bool DebugClient::ReadReply(Bytes* reply, const ServeFn& serve, int rounds) {
  Bytes head;
  if (!ReadExactly(8, &head, serve, rounds)) return false;
  if (dbgtest::WordOf(head, 0) != kDebugPacketMagic) return false;
  const uint32_t size = dbgtest::WordOf(head, 4);
  // The size word counts its own 8-byte header, so 24 means 16 more bytes. Below 8 the unsigned
  // subtraction would wrap to almost 4 GB.
  if (size < 8) return false;
  Bytes rest;
  if (!ReadExactly(size - 8, &rest, serve, rounds)) return false;
  *reply = head;
  reply->insert(reply->end(), rest.begin(), rest.end());
  return true;
}

// The result is empty when the send or the read failed, since ReadReply fills it only from a whole
// reply.
Bytes DebugClient::Ask(const dbgtest::Request& request, const ServeFn& serve) {
  Bytes reply;
  if (Send(request)) ReadReply(&reply, serve);
  return reply;
}

bool DebugClient::AnythingArrives(const ServeFn& serve, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    if (serve) serve();
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 5) == 1) return true;
  }
  return false;
}

bool DebugClient::SeesClose(const ServeFn& serve, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    if (!WaitReadable(fd_, serve)) continue;
    // Bytes still on their way before the close are read a buffer at a time.
    uint8_t chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return true;
  }
  return false;
}

long DebugClient::SendNow(const uint8_t* data, size_t length) {
  if (fd_ < 0) return -1;
  const ssize_t n = ::send(fd_, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return static_cast<long>(n);
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

long DebugClient::ReadNow(Bytes* into) {
  if (fd_ < 0) return -1;
  uint8_t chunk[65536];
  const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n > 0) into->insert(into->end(), chunk, chunk + n);
  // recv gives 0 at the end of the stream, which becomes -1 here because 0 tells the caller that
  // nothing is waiting.
  if (n >= 0) return n == 0 ? -1 : static_cast<long>(n);
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

int DebugClient::Wait(int timeoutMs, bool toSend, bool toRead) {
  if (fd_ < 0) return -1;
  // Unread answers keep the socket readable, so only an error or the
  // peer's end tells that the runner went.
  const short asked = static_cast<short>(POLLRDHUP | (toSend ? POLLOUT : 0) | (toRead ? POLLIN : 0));
  pollfd p{fd_, asked, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return 0;
  // Tested before readiness, so a closed link gives -1 even while unread bytes remain.
  if ((p.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0) return -1;
  return (p.revents & (POLLOUT | POLLIN)) != 0 ? 1 : 0;
}

void DebugClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Marks the socket as gone, so a second Close, as from the destructor, can't close a descriptor
  // number that the system has since reused.
  fd_ = -1;
}

namespace {

// Requests made ready at a time.
constexpr uint32_t kFloodBatch = 256;

}  // namespace

// Measuring a request reads buffer_ and pages_, so both must stay declared ahead of requestSize_
// in the class.
StatusFlood::StatusFlood(uint32_t count, int32_t buffer, uint32_t pages)
    : count_(count), buffer_(buffer), pages_(pages), requestSize_(Request(0).size()) {}

Bytes StatusFlood::Request(uint32_t tag) const {
  if (pages_ == 0) return dbgtest::Request(1).U32(tag).S32(0).Packet();
  dbgtest::Request batch(19);
  // Two sub-commands: 1 is the status request with its tag, 16 carries the page count and then two
  // words for each page.
  batch.S32(2).S32(1).U32(tag).S32(0).S32(16).S32(static_cast<int32_t>(pages_));
  for (uint32_t i = 0; i < pages_; ++i) batch.S32(buffer_).U32(0);
  return batch.Packet();
}

// Rounds the unsent bytes up to whole requests, so a partly taken one isn't counted. With sent_
// 10, requestSize_ 20 and 30 bytes pending, (30 + 19) / 20 is 2 and the result is 8.
uint32_t StatusFlood::Sent() const {
  return sent_ - static_cast<uint32_t>((pending_.size() + requestSize_ - 1) / requestSize_);
}

bool StatusFlood::SendSome(DebugClient& client) {
  // Refilled only once empty, which keeps pending_ to at most kFloodBatch requests.
  if (pending_.empty()) {
    for (uint32_t i = 0; i < kFloodBatch && sent_ < count_; ++i, ++sent_) {
      const Bytes request = Request(sent_);
      pending_.insert(pending_.end(), request.begin(), request.end());
    }
  }
  while (!pending_.empty()) {
    const long n = client.SendNow(pending_.data(), pending_.size());
    if (n < 0) return false;
    if (n == 0) break;
    pending_.erase(pending_.begin(), pending_.begin() + n);
  }
  return true;
}

bool StatusFlood::ReadSome(DebugClient& client) {
  long n = 0;
  // Empties the socket first, so answers that came ahead of a close are still checked before false
  // is returned.
  while ((n = client.ReadNow(&arrived_)) > 0) {}
  size_t at = 0;
  while (fault_.empty() && arrived_.size() - at >= 8) {
    const uint32_t size = dbgtest::WordOf(arrived_, at + 4);
    if (dbgtest::WordOf(arrived_, at) != kDebugPacketMagic || size < 24) {
      fault_ = "answer " + std::to_string(answered_) + " is not whole";
      break;
    }
    if (arrived_.size() - at < size) break;
    // A batch's status answer follows its command, count and sub-command.
    const size_t status = pages_ == 0 ? at : at + 8;
    // In a batch the sub-command is at offset 16, the tag at 24 and the sample word at 28, against
    // 8, 16 and 20 in a plain answer.
    const bool batched =
        pages_ == 0 || (dbgtest::WordOf(arrived_, at + 8) == 19 && dbgtest::WordOf(arrived_, at + 16) == 1);
    const uint32_t tag = dbgtest::WordOf(arrived_, status + 16);
    if (!batched || dbgtest::WordOf(arrived_, status + 8) != 1 || tag != answered_) {
      fault_ = "answer " + std::to_string(answered_) + " has tag " + std::to_string(tag);
      break;
    }
    // Sample words 1, 0, 0, 1, 0 give runs of 1, 2, 3, 1, 2, so most_ ends at 3.
    run_ = dbgtest::WordOf(arrived_, status + 20) == 0 ? run_ + 1 : 1;
    if (run_ > most_) most_ = run_;
    ++answered_;
    at += size;
  }
  // Drops the checked answers; an incomplete one stays at the front for the next call.
  arrived_.erase(arrived_.begin(), arrived_.begin() + static_cast<long>(at));
  return n == 0;
}

DiscoveryListener::DiscoveryListener() {
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return;
  // Port 0 lets the system pick a free port, which getsockname then reads back. port_ stays 0 if
  // the socket or bind fails.
  sockaddr_in a = Loopback(0);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
  socklen_t size = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
  port_ = ntohs(a.sin_port);
}

DiscoveryListener::~DiscoveryListener() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<Bytes> DiscoveryListener::Drain() {
  std::vector<Bytes> got;
  for (;;) {
    // Collecting ends once 20 ms pass without a datagram.
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, 20) != 1) break;
    uint8_t datagram[2048];
    const ssize_t n = ::recv(fd_, datagram, sizeof datagram, 0);
    // A result of 0 is an empty datagram, not an end of stream, and is kept as an empty entry.
    if (n < 0) break;
    got.emplace_back(datagram, datagram + n);
  }
  return got;
}

}  // namespace test
