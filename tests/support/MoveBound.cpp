/*
 * A MoveBound publishes itself through one file-wide pointer for its lifetime, and the wrapped
 * SetPosition reads that pointer on each call.
 */
#include "support/MoveBound.h"

class CInstance;

namespace {
test::MoveBound* g_Bound = nullptr;
}  // namespace

namespace test {
MoveBound::MoveBound(int64_t bound) : bound(bound) { g_Bound = this; }
MoveBound::~MoveBound() { g_Bound = nullptr; }
}  // namespace test

// The linker's names for CInstance::SetPosition (float, float).
extern "C" void __real__ZN9CInstance11SetPositionEff(CInstance* self, float x, float y);

extern "C" void __wrap__ZN9CInstance11SetPositionEff(CInstance* self, float x, float y) {
  // Counts before it compares: with a bound of 3, the fourth call throws before the instance
  // moves, leaving moves at 4.
  if (g_Bound != nullptr && ++g_Bound->moves > g_Bound->bound) throw test::MoveBoundReached{};
  __real__ZN9CInstance11SetPositionEff(self, x, y);
}
