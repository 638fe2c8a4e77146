/*
 * Lets scripts read and change INI data through a single shared IniFile, s_Current, so no handle
 * is passed around. Opening, from a file or from a string, first flushes and deletes the INI that
 * was open. The builtins that read, write or delete fetch s_Current through a guard that reports
 * an error when nothing is open, and then do nothing more.
 */
#include "Files/Function/Function_File_Ini.h"

#include <cstdio>
#include <cstdlib>

#include "Files/Base/IniFile.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Platform/MemoryManager.h"

namespace {

// Owned here; CloseCurrent is the one place that deletes it.
IniFile* s_Current = nullptr;

// The current INI's text (written first when changed); null when none.
char* CloseCurrent() {
  if (s_Current == nullptr) return nullptr;
  // Flush must run before the delete. The text it returns outlives the object and belongs to the
  // caller, who frees it with MemoryManager::Free.
  char* text = s_Current->Flush();
  delete s_Current;
  s_Current = nullptr;
  return text;
}

void DiscardCurrent() {
  char* text = CloseCurrent();
  if (text != nullptr) MemoryManager::Free(text);
}

IniFile* ForReading() {
  if (s_Current == nullptr) QVError("Trying to read from undefined INI file");
  return s_Current;
}

IniFile* ForWriting() {
  if (s_Current == nullptr) QVError("Trying to write to undefined INI file");
  return s_Current;
}

IniFile* ForChanging() {
  if (s_Current == nullptr) QVError("Trying to change undefined INI file");
  return s_Current;
}

}  // namespace

void Ini_CloseCurrent() { DiscardCurrent(); }

void F_IniOpenFromString(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  DiscardCurrent();
  s_Current = new IniFile(nullptr, false, false);
  s_Current->OpenFromString(text);
}

void F_IniOpen(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* name = QVGS(args, 0);
  // An empty name returns before the discard, so the INI already open stays current.
  if (name == nullptr || name[0] == '\0') return;
  // The old INI is flushed before the new one is constructed, so its changes are written first
  // even when the same name is opened again.
  DiscardCurrent();
  s_Current = new IniFile(name, true, false);
}

void F_IniClose(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  char* text = CloseCurrent();
  SetRValueString(result, text != nullptr ? text : "");
  // Freed only after the result has been set from it.
  if (text != nullptr) MemoryManager::Free(text);
}

void F_IniReadString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IniFile* ini = ForReading();
  if (ini == nullptr) return;
  const IniKey* key = ini->GetKey(QVGS(args, 0), QVGS(args, 1));
  // The default stands in for a missing key only; a key with an empty value gives the empty
  // string.
  SetRValueString(result, key != nullptr ? key->value.c_str() : QVGS(args, 2));
}

void F_IniReadReal(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The default goes in first and remains when no INI is open or the key is missing.
  SetRValueReal(result, QVGR(args, 2));
  IniFile* ini = ForReading();
  if (ini == nullptr) return;
  const IniKey* key = ini->GetKey(QVGS(args, 0), QVGS(args, 1));
  // atof reads the leading number: "12abc" gives 12, and "abc" gives 0 rather than the default.
  if (key != nullptr) SetRValueReal(result, std::atof(key->value.c_str()));
}

void F_IniWriteString(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IniFile* ini = ForWriting();
  if (ini == nullptr) return;
  ini->WriteString(QVGS(args, 0), QVGS(args, 1), QVGS(args, 2));
}

void F_IniWriteReal(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IniFile* ini = ForWriting();
  if (ini == nullptr) return;
  char text[256];
  // %f keeps six decimals, so 0.1234567 is stored as 0.123457.
  std::snprintf(text, sizeof text, "%f", QVGR(args, 2));
  ini->WriteString(QVGS(args, 0), QVGS(args, 1), text);
}

void F_IniKeyExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IniFile* ini = ForReading();
  if (ini == nullptr) return;
  SetRValueReal(result, ini->GetKey(QVGS(args, 0), QVGS(args, 1)) != nullptr ? 1 : 0);
}

void F_IniSectionExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  IniFile* ini = ForReading();
  if (ini == nullptr) return;
  SetRValueReal(result, ini->GetSection(QVGS(args, 0)) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IniFile* ini = ForChanging();
  if (ini == nullptr) return;
  ini->DeleteKey(QVGS(args, 0), QVGS(args, 1));
}

void F_IniSectionDelete(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  IniFile* ini = ForChanging();
  if (ini == nullptr) return;
  ini->DeleteSection(QVGS(args, 0));
}
