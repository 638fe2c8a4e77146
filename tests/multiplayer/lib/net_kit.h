#pragma once
// What the network tests of the session library share: a millisecond clock
// that moves only when told, and the log lines the library writes.
#include <string>
#include <vector>

#include "Host/Clock/Clock.h"
#include "multiplayer/lib/log.h"

namespace test {

class FakeMilliseconds {
 public:
  FakeMilliseconds() {
    Now() = 50000;
    host::clock::SetCounterSource(&Read);
  }
  ~FakeMilliseconds() { host::clock::SetCounterSource(nullptr); }
  void Advance(int64_t ms) { Now() += ms; }

 private:
  static int64_t& Now() {
    static int64_t now = 0;
    return now;
  }
  static int64_t Read() { return Now() * 1000000; }
};

class LogLines {
 public:
  LogLines() {
    Lines().clear();
    SetLogObserver(&Keep);
  }
  ~LogLines() { SetLogObserver(nullptr); }
  int Count(const std::string& part) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  void Clear() { Lines().clear(); }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Keep(const char* line) { Lines().emplace_back(line); }
};

}  // namespace test
