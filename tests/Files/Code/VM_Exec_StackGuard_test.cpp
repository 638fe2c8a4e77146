// Native recursion through builtins that re-enter the interpreter ends at the
// stack-overflow guard.
#include <unistd.h>

#include "support/VMTest.h"

namespace vmtest {
namespace {

using VMStackOverflow = VMTest;

TEST_F(VMStackOverflow, NativeRecursionThroughTheInterpreterExitsWithCodeOne) {
  CCode* code = nullptr;
  int32_t reenter = AddBuiltin([&](VMExecContext*, int32_t, RValue*, RValue*) {
    char ballast[512];  // keep each native level sizeable
    memset(ballast, 1, sizeof ballast);
    VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_NE(ballast[sizeof ballast - 1], 0);
  });
  code = Code("call.i " + std::to_string(reenter) + " 0\npopz.v", 0, 0, "runaway");
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the notice goes to standard output
        VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
      },
      testing::ExitedWithCode(1), "Stack Overflow detected!!! exiting...");
}

}  // namespace
}  // namespace vmtest
