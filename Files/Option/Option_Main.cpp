#include "Files/Option/Option_Main.h"

#include "Files/Run/Run_CommandLine.h"

uint8_t g_ArrayCopyOnWrite = 0;
uint8_t g_StrictNumberParsing = 0;
uint8_t MethodOtherOption = 0;
uint8_t g_FileSandboxDisabled = 0;

void Options_ApplyGeneralFlags(uint32_t flags) {
  g_FileSandboxDisabled = (flags & OPTION_FLAG_SANDBOX_OFF) != 0 ? 1 : 0;
  g_ArrayCopyOnWrite = (flags & OPTION_FLAG_ARRAY_COPY_ON_WRITE) != 0 ? 1 : 0;
  MethodOtherOption = (flags & OPTION_FLAG_METHOD_OTHER) != 0 ? 1 : 0;
  g_StrictNumberParsing = (flags & OPTION_FLAG_LENIENT_NUMBERS) == 0 ? 1 : 0;
}

void Options_ResetDefaults() {
  g_ArrayCopyOnWrite = 0;
  g_StrictNumberParsing = 0;
  MethodOtherOption = 0;
  g_FileSandboxDisabled = 0;
  g_ErrorDialogEnabled = true;
}
