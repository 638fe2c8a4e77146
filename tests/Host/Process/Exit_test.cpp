#include <gtest/gtest.h>

#include "Host/Process/Exit.h"
#include "support/ExitTrap.h"

TEST(ExitHook, TrapSeesTheCode) {
  test::ExitTrap trap;
  try {
    host::ExitProcess(3);
    FAIL() << "ExitProcess returned";
  } catch (const test::ExitCalled& e) {
    EXPECT_EQ(e.code, 3);
  }
}

TEST(ExitHookDeathTest, RealExitUsesTheCode) { EXPECT_EXIT(host::ExitProcess(7), ::testing::ExitedWithCode(7), ""); }
