#pragma once
// One HTTP transfer, run to its end on the calling thread (libcurl easy
// handle). Cookies live in one in-memory jar shared by every transfer of the
// process.
#include <atomic>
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
  // Set from any thread: the transfer stops at its next progress check.
  std::atomic<bool> cancelled{false};

  // The outcome, valid once Perform has returned.
  int32_t status = 0;
  std::string responseHeaders;  // the final response's header lines
  std::vector<uint8_t> responseBody;
  bool complete = false;  // the response was read to its end
  std::string error;  // why not, when it was not
};

// Runs the transfer; false when it did not complete.
bool Perform(Transfer& transfer);

}  // namespace host::http
