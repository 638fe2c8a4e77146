#include "Host/Crash/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

__attribute__((noinline)) int CaptureStackFrames(void** frames, int maxFrames) {
  if (frames == nullptr || maxFrames <= 0) return 0;
  // One more than asked, since backtrace also records this function.
  void* raw[257];
  int want = maxFrames + 1;
  if (want > 257) want = 257;
  const int got = backtrace(raw, want);
  // Start at our own return address: the sanitizers' backtrace may leave
  // this function out, so a fixed skip of one frame is not reliable.
  void* const caller = __builtin_return_address(0);
  int first = got > 1 ? 1 : got;
  for (int i = 0; i < got; ++i) {
    if (raw[i] == caller) {
      first = i;
      break;
    }
  }
  int count = got - first;
  if (count > maxFrames) count = maxFrames;
  for (int i = 0; i < count; ++i) frames[i] = raw[first + i];
  return count;
}

bool ResolveSymbol(const void* address, char* name, size_t nameSize, uint64_t* symbolAddress) {
  if (symbolAddress != nullptr) *symbolAddress = reinterpret_cast<uintptr_t>(address);
  if (name == nullptr || nameSize == 0) return false;
  name[0] = '\0';
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) {
    std::snprintf(name, nameSize, "<unknown>");
    return false;
  }
  if (info.dli_sname != nullptr) {
    int status = 0;
    // __cxa_demangle answers a buffer from the C heap.
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::snprintf(name, nameSize, "%s", status == 0 && demangled != nullptr ? demangled : info.dli_sname);
    std::free(demangled);
    if (symbolAddress != nullptr && info.dli_saddr != nullptr)
      *symbolAddress = reinterpret_cast<uintptr_t>(info.dli_saddr);
    return true;
  }
  if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') {
    const char* base = std::strrchr(info.dli_fname, '/');
    std::snprintf(name, nameSize, "<%s>", base != nullptr ? base + 1 : info.dli_fname);
  } else {
    std::snprintf(name, nameSize, "<unknown>");
  }
  return false;
}

}  // namespace host
