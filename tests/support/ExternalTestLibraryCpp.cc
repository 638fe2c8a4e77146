// A native library with C++ exports: the script-style function and the
// initialiser under the names this platform's compiler gives them.
#include <cstring>

struct RValue {
  double value;
  unsigned int flags;
  unsigned int kind;
};
class CInstance;
struct QVRunnerInterface {
  void* entries[100];
};

namespace {
int initCalls = 0;
unsigned long initSize = 0;
}  // namespace

// Sums the numbers it is given and reports how many there were.
void ext_script(RValue& result, CInstance*, CInstance*, int count, RValue* args) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum += args[i].value;
  result.value = sum * 100.0 + count;
  result.flags = 0;
  result.kind = 0;
}

void QVExtensionInitialise(const QVRunnerInterface*, unsigned long size) {
  ++initCalls;
  initSize = size;
}

extern "C" int ext_cpp_init_calls() { return initCalls; }
extern "C" unsigned long ext_cpp_init_size() { return initSize; }
