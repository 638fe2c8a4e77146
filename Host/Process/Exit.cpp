#include "Host/Process/Exit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace host {
namespace {
ExitHook& Hook() {
  static ExitHook hook;
  return hook;
}
}  // namespace

ExitHook SetExitHook(ExitHook hook) { return std::exchange(Hook(), std::move(hook)); }

void ExitProcess(int code) {
  if (Hook()) Hook()(code);
  std::fflush(nullptr);
  std::exit(code);
}

void ExitProcessAfterError(int code) {
  if (Hook()) Hook()(code);
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace host
