#pragma once
// One HTTP transfer, run to its end on the calling thread (libcurl easy
// handle), sent with the agent "Kovra HTTP". Cookies live in one in-memory
// jar shared by every transfer of the process.
#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace host::http {

struct Transfer {
  // What to send.
  std::string url;
  std::string method = "GET";
  std::string headers;  // "Name: value\r\n" lines
  std::vector<uint8_t> body;
  bool hasBody = false;
  int32_t connectTimeoutMs = 60000;
  bool ownCookies = false;  // the caller sends its own Cookie header: the jar adds none

  // Progress, readable from any thread while the transfer runs.
  std::atomic<int64_t> received{0};
  std::atomic<int64_t> expected{-1};  // the announced length, -1 when none
  std::atomic<bool> reading{false};  // the response headers are in: the body is being read
  // Set from any thread: the transfer stops at its next progress check.
  std::atomic<bool> cancelled{false};

  // The outcome, valid once Perform has returned.
  int32_t status = 0;
  std::string responseHeaders;  // the final response's header lines
  std::vector<uint8_t> responseBody;
  // The body's room: 131,072 bytes, the announced length + 1 when that is
  // more (at most kPresizeLimit: the announcement is only a hint), and half
  // as much again whenever a read does not fit.
  int64_t capacity = kInitialCapacity;
  // A longer body fails the transfer as a read failure, the bytes before it
  // kept: the runner counts a body in 32 bits.
  int64_t bodyLimit = kBodyLimit;
  bool complete = false;  // the response was read to its end
  // Why not, when it was not: "<failing call>: <reason>\n", the call named
  // as the request stage it failed in.
  std::string error;

  static constexpr int64_t kInitialCapacity = 131072;
  static constexpr int64_t kPresizeLimit = int64_t{8} << 20;
  static constexpr int64_t kBodyLimit = INT32_MAX;
};

// The parts of a URL a request connects with. The path carries the query
// and the fragment; the port is the scheme's own when the URL names none.
struct UrlParts {
  std::string host;
  std::string path;
  std::string user;
  std::string password;
  uint16_t port = 0;
  bool secure = false;  // https
};
// False when the URL cannot be split.
bool SplitUrl(const std::string& url, UrlParts& parts);

// Runs the transfer; false when it did not complete.
bool Perform(Transfer& transfer);

}  // namespace host::http
