#pragma once
// A local HTTP server for tests: 127.0.0.1 on a port of its own, one thread
// per connection, scripted answers by path, and every request it received
// kept for the test to read. A held answer sends its headers and the first
// part of its body, then waits until the test releases it: no timing.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct HttpAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool chunked = false;  // Transfer-Encoding: chunked, two chunks
  bool noContentLength = false;  // the body ends when the connection closes
  size_t holdAfter = std::string::npos;  // body bytes sent before waiting for Release()
  bool silent = false;  // nothing at all is sent, and the connection kept, until Release()
};

// An answer announcing a body far larger than memory (a Content-Length of
// 10^12, sent as a header of its own) that sends `body` and closes.
inline HttpAnswer HugeAnnouncedLength(const std::string& body) {
  HttpAnswer huge;
  huge.headers = {{"Content-Length", "1000000000000"}};
  huge.noContentLength = true;
  huge.body = body;
  return huge;
}

struct HttpReceived {
  std::string method;
  std::string path;
  std::string headers;  // the raw header lines
  std::string body;
  // The value of the first header of that name (any case); "<none>" else.
  std::string Header(const std::string& name) const;
  int HeaderCount(const std::string& name) const;
};

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // "http://127.0.0.1:<port>" followed by the path.
  std::string Url(const std::string& path) const;
  void Answer(const std::string& path, const HttpAnswer& answer);
  // Lets held answers go on.
  void Release();
  // Blocks until `count` held answers are waiting (true); at most ten seconds.
  bool WaitUntilHeld(int count = 1);
  std::vector<HttpReceived> Received();

  // A port where nothing listens.
  static int ClosedPort();

 private:
  void Accept();
  void Serve(int socket);

  int listener_ = -1;
  int port_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, HttpAnswer> answers_;
  std::vector<HttpReceived> received_;
  bool released_ = false;
  int held_ = 0;
  bool stopping_ = false;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace test
