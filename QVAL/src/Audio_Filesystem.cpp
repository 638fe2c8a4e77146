/*
 * Holds the file-function table and the log callback that the host sets. The table is copied only
 * when it is complete, so a refused call leaves the earlier one in force, and readers get null
 * until the first accepted call.
 */
#include "QVAL/src/Audio_Filesystem.h"

#include <cstdio>

namespace {
QVAL_FilesystemFunctions s_Functions{};
bool s_Installed = false;
void (*s_Log)(const char*) = nullptr;

void Log(const char* text) {
  if (s_Log != nullptr) {
    s_Log(text);
  } else {
    fputs(text, stderr);
  }
}
}  // namespace

void QVAL_SetLoggingFunction(void (*log)(const char* text)) { s_Log = log; }

bool QVAL_SetFilesystemFunctions(const QVAL_FilesystemFunctions* functions) {
  if (functions == nullptr || functions->open == nullptr || functions->close == nullptr || functions->read == nullptr ||
      functions->seek == nullptr || functions->tell == nullptr) {
    Log("Required filesystem function was not supplied\n");
    return false;
  }
  s_Functions = *functions;
  s_Installed = true;
  return true;
}

const QVAL_FilesystemFunctions* QVAL_GetFilesystemFunctions() { return s_Installed ? &s_Functions : nullptr; }
