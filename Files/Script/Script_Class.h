#pragma once
// A script asset: a name and the code record it runs. Script ids seen by the
// language are 100000 + the index in the script table.
#include <cstdint>

struct CCode;
struct QVObjectBase;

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
