/*
 * Starts a script record empty; on destruction deletes its code, and frees its text only when
 * ownsText marks it as the record's own.
 */
#include "Files/Script/Script_Class.h"

#include "Files/Code/Code_Main.h"
#include "Platform/MemoryManager.h"

CScript::CScript()
    : code(nullptr), nativeEntry(nullptr), staticStruct(nullptr), codeText(nullptr), ownsText(false), name("") {}

CScript::~CScript() {
  delete code;
  if (ownsText && codeText != nullptr) MemoryManager::Free(codeText);
  code = nullptr;
  nativeEntry = nullptr;
  staticStruct = nullptr;
  codeText = nullptr;
  ownsText = false;
  name = "";
}
