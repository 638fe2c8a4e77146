/*
 * Holds borrowed sink pointers in registration order and polls them in that order, skipping null
 * ones.
 */
#include "multiplayer/lib/network/poll.h"

#include <algorithm>

void Poll::Register(IPollSink* sink) {
  if (std::find(_sinks.begin(), _sinks.end(), sink) == _sinks.end()) _sinks.push_back(sink);
}

bool Poll::Pump() {
  bool any_false = false;
  for (IPollSink* sink : _sinks) {
    if (sink != nullptr && !sink->OnLoopPoll()) any_false = true;
  }
  return any_false;
}
