#pragma once
// Turns a process exit into a C++ exception for the length of a scope, so a
// test can see the exit code without ending the test program.
#include "Host/Process/Exit.h"

namespace test {

struct ExitCalled {
  int code;
};

class ExitTrap {
 public:
  ExitTrap() : previous_(host::SetExitHook([](int code) { throw ExitCalled{code}; })) {}
  ~ExitTrap() { host::SetExitHook(std::move(previous_)); }
  ExitTrap(const ExitTrap&) = delete;
  ExitTrap& operator=(const ExitTrap&) = delete;

 private:
  host::ExitHook previous_;
};

}  // namespace test
