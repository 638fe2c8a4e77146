// The Game builtins of the runner shell, called by name.
#include "Files/Run/Run_GameFunctions.h"

#include <gtest/gtest.h>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Run/Run_Services.h"
#include "support/BuiltinCall.h"
#include "support/StateGuard.h"
#include "support/Values.h"

namespace {

TEST(GameShellBuiltins, TheSchedulerResolutionIsMinusOneUntilOneIsInForce) {
  test::StateGuard guard;
  // The registry is emptied before the two register calls and again at the end, so the by-name
  // calls reach these builtins and later tests inherit none.
  Function_ResetRegistry();
  Function_Game_Register();
  Run_GameFunctions_Register();
  // Zero means no resolution in force, whether set directly here or through the builtin below;
  // both read back as -1.
  SetSchedulerResolution(0);
  test::BuiltinCaller call;
  EXPECT_EQ(call.Number("scheduler_resolution_get", {}), -1.0);
  call.Number("scheduler_resolution_set", {test::Real(4)});
  EXPECT_EQ(call.Number("scheduler_resolution_get", {}), 4.0);
  call.Number("scheduler_resolution_set", {test::Real(0)});
  EXPECT_EQ(call.Number("scheduler_resolution_get", {}), -1.0);
  Function_ResetRegistry();
}

}  // namespace
