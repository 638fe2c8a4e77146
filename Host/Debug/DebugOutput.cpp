#include "Host/Debug/DebugOutput.h"

#include <cstdio>
#include <cstring>

namespace host {

void DebugOutput(const char* text) {
  if (text == nullptr) return;
  // One write per call keeps lines from several threads whole in practice.
  fwrite(text, 1, strlen(text), stderr);
}

}  // namespace host
