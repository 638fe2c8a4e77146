#include "support/LoopbackSettle.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace test {
namespace {

// The system hands loopback datagrams on in the order they were queued on
// the processor that sent them. With the whole program on one processor, a
// marker of our own that has arrived shows that every datagram queued before
// it has arrived too. Done before main, so no datagram goes out elsewhere.
struct OneProcessor {
  OneProcessor() {
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
  }
};
const OneProcessor one_processor;

class Marker {
 public:
  Marker() {
    in_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    out_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ok_ = in_ >= 0 && out_ >= 0 && ::bind(in_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
          ::getsockname(in_, reinterpret_cast<sockaddr*>(&a), &length) == 0 &&
          ::connect(out_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Marker() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  Marker(const Marker&) = delete;
  Marker& operator=(const Marker&) = delete;

  // False when no marker came back within the bound: the system then holds
  // its datagrams far longer than any test step may wait.
  bool RoundTrip() {
    if (!ok_) return false;
    const uint32_t sent = ++sequence_;
    // A marker the system dropped is sent again; the bound is a guard
    // against a hang, not a measure of the step.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (::send(out_, &sent, sizeof sent, 0) != static_cast<ssize_t>(sizeof sent)) return false;
      pollfd p{in_, POLLIN, 0};
      while (::poll(&p, 1, 100) > 0) {
        uint32_t got = 0;
        while (::recv(in_, &got, sizeof got, 0) == static_cast<ssize_t>(sizeof got)) {
          if (got == sent) return true;
        }
      }
    }
    return false;
  }

 private:
  int in_ = -1;
  int out_ = -1;
  bool ok_ = false;
  uint32_t sequence_ = 0;
};

}  // namespace

void SettleLoopback() {
  static Marker marker;
  ASSERT_TRUE(marker.RoundTrip()) << "loopback delivered no marker in 10 s";
}

}  // namespace test
