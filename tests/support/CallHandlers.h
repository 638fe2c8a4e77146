#pragma once
// A test's code run two ways: as the interpreter's loop makes its calls and
// returns itself, and with the call, fast script call and return handlers
// put in the loop's place, so that every call and return goes through them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops.h"

namespace test {

// The handler's work at an address of its own, which the loop does not take
// for its standard handler's.
template <VMHandler handler>
uint8_t* Relayed(uint32_t word, uint8_t* sp, const uint32_t* operand, VMExecContext* ctx) {
  return handler(word, sp, operand, ctx);
}

// What `runs` gives in the loop's own calls (pass 0), checked equal to what
// it gives through the handlers (pass 1); the handlers are put back after.
inline std::string SameThroughTheCallHandlers(const std::function<std::string(int pass)>& runs) {
  const std::string inlined = runs(0);
  const VMHandler standardCall = g_VMHandlerTable[VMH_CALL];
  const VMHandler standardScript = g_VMSpecialHandlers[VM_SPECIAL_CALL_SCRIPT_FAST];
  // The return too: the loop's own return runs only with a standard one.
  const VMHandler standardRet = g_VMHandlerTable[VMH_RET];
  g_VMHandlerTable[VMH_CALL] = &Relayed<DoCall>;
  g_VMSpecialHandlers[VM_SPECIAL_CALL_SCRIPT_FAST] = &Relayed<DoCallScriptFast>;
  g_VMHandlerTable[VMH_RET] = &Relayed<DoRet>;
  const std::string handled = runs(1);
  g_VMHandlerTable[VMH_CALL] = standardCall;
  g_VMSpecialHandlers[VM_SPECIAL_CALL_SCRIPT_FAST] = standardScript;
  g_VMHandlerTable[VMH_RET] = standardRet;
  EXPECT_EQ(inlined, handled);
  return inlined;
}

}  // namespace test
