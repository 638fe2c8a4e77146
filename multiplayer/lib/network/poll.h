#pragma once
// The session's one loop: every sink registered is polled once per pump.
#include <vector>

class IPollSink {
 public:
  virtual ~IPollSink() = default;
  virtual bool OnLoopPoll() { return true; }
};

class Poll {
 public:
  // A sink registered twice is polled once.
  void Register(IPollSink* sink);
  // True when any sink answered false.
  bool Pump();
  void Clear() { _sinks.clear(); }

 private:
  std::vector<IPollSink*> _sinks;
};
