/*
 * Runs a small HTTP server on the loopback address. One thread accepts connections and gives each
 * its own thread, which reads a single request, records it and sends the answer scripted for its
 * path, or a 404. A mutex guards the answers, records, thread list and flags, and a condition
 * variable wakes those waiting on them. A test scripts with Answer before its client asks; to stop
 * an answer midway it sets holdAfter, calls WaitUntilHeld, then Release.
 */
#include "support/HttpTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace test {

namespace {

void SendAll(int socket, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // connection into an error instead of a signal that would end the test process.
    const ssize_t n = send(socket, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// Chunk sizes go on the wire in bare hexadecimal: 26 becomes "1a".
std::string Hex(size_t n) {
  char text[32];
  snprintf(text, sizeof(text), "%zx", n);
  return text;
}

}  // namespace

std::string HttpReceived::Header(const std::string& name) const {
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find("\r\n", at);
    // The last line has no line break after it, as Serve cuts the block before the blank line.
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    at = end + 2;
  }
  return "<none>";
}

// Shows repeated headers, which Header hides by stopping at the first.
int HttpReceived::HeaderCount(const std::string& name) const {
  int count = 0;
  size_t at = 0;
  while (at < headers.size()) {
    size_t end = headers.find("\r\n", at);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) ++count;
    at = end + 2;
  }
  return count;
}

HttpTestServer::HttpTestServer() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free one; getsockname then tells which.
  address.sin_port = 0;
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen(listener_, 64);
  // Started after listen, so accept has a listening socket and a client can connect as soon as the
  // constructor returns.
  acceptor_ = std::thread(&HttpTestServer::Accept, this);
}

HttpTestServer::~HttpTestServer() {
  {
    // Changing the flags under the lock keeps a waiter from missing the wake-up between its check
    // and its sleep.
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
    released_ = true;
  }
  changed_.notify_all();
  // Wakes the acceptor out of accept. It is joined before the thread list is taken, so no
  // connection can be added afterwards.
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  close(listener_);
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Moved out so that the joins run without the lock, which the connection threads need in order
    // to finish.
    connections.swap(connections_);
  }
  for (std::thread& t : connections) t.join();
}

std::string HttpTestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpTestServer::Answer(const std::string& path, const HttpAnswer& answer) {
  std::lock_guard<std::mutex> lock(lock_);
  answers_[path] = answer;
}

void HttpTestServer::Release() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    released_ = true;
  }
  changed_.notify_all();
}

bool HttpTestServer::WaitUntilHeld(int count) {
  std::unique_lock<std::mutex> lock(lock_);
  // Counts answers stopped by holdAfter, not silent ones. False means ten seconds passed first.
  return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return held_ >= count; });
}

std::vector<HttpReceived> HttpTestServer::Received() {
  std::lock_guard<std::mutex> lock(lock_);
  return received_;
}

int HttpTestServer::ClosedPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);  // bound but never listening: connections are refused
  return ntohs(address.sin_port);
}

void HttpTestServer::Accept() {
  for (;;) {
    const int s = accept(listener_, nullptr, nullptr);
    // Taken after accept returns, so waiting for a client doesn't block the other threads. A
    // connection that arrives during shutdown is closed unserved.
    std::lock_guard<std::mutex> lock(lock_);
    if (s < 0 || stopping_) {
      if (s >= 0) close(s);
      return;
    }
    connections_.emplace_back(&HttpTestServer::Serve, this, s);
  }
}

void HttpTestServer::Serve(int s) {
  std::string data;
  char chunk[4096];
  size_t headerEnd = std::string::npos;
  // Searches all the data again after each read, because the blank line may be split between two
  // reads.
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(s, chunk, sizeof(chunk), 0);
    if (n <= 0) {
      close(s);
      return;
    }
    data.append(chunk, static_cast<size_t>(n));
  }
  HttpReceived request;
  const std::string head = data.substr(0, headerEnd);
  const size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  request.method = requestLine.substr(0, requestLine.find(' '));
  const size_t pathStart = requestLine.find(' ') + 1;
  // For "GET /a HTTP/1.1" the path starts at 4 and the next space is at 6, so two characters,
  // "/a", are taken.
  request.path = requestLine.substr(pathStart, requestLine.find(' ', pathStart) - pathStart);
  request.headers = lineEnd == std::string::npos ? "" : head.substr(lineEnd + 2);
  const std::string length = request.Header("Content-Length");
  const size_t want = length == "<none>" ? 0 : static_cast<size_t>(std::stoul(length));
  // Body bytes may have come with the headers: of a length of 10 with 4 already here, the loop
  // waits for 6. If the client closes early, the short body is recorded as it is.
  request.body = data.substr(headerEnd + 4);
  while (request.body.size() < want) {
    const ssize_t n = recv(s, chunk, sizeof(chunk), 0);
    if (n <= 0) break;
    request.body.append(chunk, static_cast<size_t>(n));
  }
  HttpAnswer answer;
  answer.status = 404;
  {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = answers_.find(request.path);
    if (it != answers_.end()) answer = it->second;
    // Recorded before anything is sent, so a client that has its answer will find its request in
    // Received().
    received_.push_back(request);
  }
  changed_.notify_all();
  // Sends nothing and closes the connection once Release or the destructor lets it go.
  if (answer.silent) {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [&] { return released_; });
    lock.unlock();
    close(s);
    return;
  }

  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\n";
  for (const auto& [k, v] : answer.headers) out += k + ": " + v + "\r\n";
  if (answer.chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  } else if (!answer.noContentLength) {
    out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
  }
  out += "Connection: close\r\n\r\n";
  std::string body = answer.body;
  if (answer.chunked) {
    const size_t half = body.size() / 2;
    std::string coded;
    // Two chunks make the client join pieces: "hello" goes as "he" and "llo". Empty halves are
    // skipped because a chunk of size zero would end the body early.
    if (half > 0) coded += Hex(half) + "\r\n" + body.substr(0, half) + "\r\n";
    if (body.size() > half) coded += Hex(body.size() - half) + "\r\n" + body.substr(half) + "\r\n";
    body = coded + "0\r\n\r\n";
  }
  // Counts bytes of the body as sent, chunk sizes included. With holdAfter 5 and 12 bytes, the
  // headers and 5 bytes go now and 7 after the release; a value at or past the end holds nothing.
  const size_t first = answer.holdAfter < body.size() ? answer.holdAfter : body.size();
  SendAll(s, out + body.substr(0, first));
  if (first < body.size()) {
    std::unique_lock<std::mutex> lock(lock_);
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return released_; });
    --held_;
    // Unlocked before sending, so a slow client doesn't stall the other connections.
    lock.unlock();
    SendAll(s, body.substr(first));
  }
  // Closes the sending side first, which marks the end for a client that got no length.
  shutdown(s, SHUT_WR);
  // Drain until the client closes, so the answer is never cut by a reset.
  pollfd p{s, POLLIN, 0};
  while (poll(&p, 1, 1000) > 0 && recv(s, chunk, sizeof(chunk), 0) > 0) {}
  close(s);
}

}  // namespace test
