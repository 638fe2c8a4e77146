#pragma once
// The script record and the script table, at the core's level so that the
// interpreter resolves a script call inline. Filled, freed and looked up by
// name in Files/Script/Script_Main.cpp. Main thread only.
#include <cstdint>

struct CCode;
struct QVObjectBase;

// A script asset: a name and the code record it runs. Script ids seen by the
// language are 100000 + the index in the script table.
struct CScript {
  CScript();
  virtual ~CScript();
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;

  CCode* code;  // owned; null until the scripts are prepared
  void* nativeEntry;  // stays null: every game runs as bytecode
  QVObjectBase* staticStruct;  // not owned
  union {
    uint32_t codeWord;  // with a code chunk: the code word (low 31 bits the code index)
    char* codeText;  // otherwise an owned copy of the record's text
  };
  bool ownsText;
  const char* name;  // points into the package image; "" before loading
};

// The table; null slots are allowed. Valid indices are 0 to count - 1.
struct ScriptTableRecord {
  CScript** items = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;
};
extern ScriptTableRecord ScriptTable;

// Inline: every script call looks its script up.
inline CScript* Script_Get(int32_t index) {
  // One unsigned compare takes a negative index too.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(ScriptTable.count) || ScriptTable.items == nullptr)
    return nullptr;
  return ScriptTable.items[index];
}
