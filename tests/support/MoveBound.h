#pragma once
// A link-time seam on CInstance::SetPosition, for the programs linked with
// it wrapped (tests/CMakeLists.txt): while a bound is set, every move the
// engine makes of an instance is counted, and the move past the bound throws
// MoveBoundReached, so a walk or a move that would never end fails its test
// at once instead of hanging it. Otherwise the call goes through.
#include <cstdint>

namespace test {

struct MoveBoundReached {};

class MoveBound {
 public:
  explicit MoveBound(int64_t bound);
  ~MoveBound();
  MoveBound(const MoveBound&) = delete;
  MoveBound& operator=(const MoveBound&) = delete;

  const int64_t bound;
  int64_t moves = 0;
};

}  // namespace test
