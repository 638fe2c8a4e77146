#include "Files/Code/VM_State.h"

#include "Files/Code/Code_Exception.h"

constinit VMState g_VMState;

void VMState_Reset() {
  Exception_Reset();  // takes the handler out of the collector's roots first
  g_VMState = VMState{};
}
