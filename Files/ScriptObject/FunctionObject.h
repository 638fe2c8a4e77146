#pragma once
// Function objects (method values): the script or native code they run, the
// scope and bound self they carry and the prototype given to structs that
// `new` makes from them. Never recycled: a dead one is destroyed.
#include "Files/Code/RValue.h"
#include "Files/Code/VM_EntryEpoch.h"
#include "Files/ScriptObject/QVObjectBase.h"

struct CScript;

// What the last "length" walk of a function saw (DeclaredLength,
// MethodCall.cpp): the slot the number was read from. The walk watches the
// member maps it reads and the objects it walks, so that it holds while no
// watched map changed and no watched object got another link or gained or
// lost its member map (each moves hashmap_detail::g_WatchedMapChanges), and
// the names keep their generation.
struct DeclaredLengthCache {
  uint64_t changes = 0;  // g_WatchedMapChanges at the walk; 0: nothing kept
  uint64_t names = 0;  // g_NameMapGeneration at the walk, under which "length" keeps its id
  RValue* slot = nullptr;  // where the walk found the number; null: it reached the chain's end
};

struct CCode;

// What the last check of a call through the function for the interpreter's
// own entry found (VM_TryCallValue, VM_CheckFunctionEntry): the code it
// enters and what that entry takes from it. It holds while `epoch` equals
// VM_FunctionEntryStamp() (VM_FrameInline.h): no code record went away, no
// watched map changed and the names kept their generation since the check.
// Code records keep their fields and body from loading on. A write of
// m_script or m_boundSelf to a function that may have been called must
// ForgetEntry().
struct VMCodeBlock;
struct FunctionEntryCache {
  uint64_t epoch = 0;  // 0: nothing kept
  // Whether the chain had a "length" (or its walk kept nothing): its number
  // is read at every call, since a write of the member changes no map.
  // Without one, the count the function declares is leastArguments.
  bool readsLength = true;
  CCode* code = nullptr;
  const char* name = nullptr;  // the script's
  // The code's body and entry offset, kept here so that the entry reads
  // them without going through the code record.
  VMCodeBlock* body = nullptr;
  int32_t entryPc = 0;
  int32_t leastArguments = 0;  // the count the code declares
  int32_t entryIndex = 0;  // number of the instruction at the code's entry offset
  int32_t localsSupplied = 0;  // what the frame records for a callee that makes no locals
};

class FunctionObject : public SelfDeletingObject {
 public:
  // An empty method object registered with the collector, the shared method
  // prototype as its prototype.
  FunctionObject();
  ~FunctionObject() override;
  void Free(bool pooled) override;

  CScript* m_script;  // null for native functions
  void* m_builtin;  // builtin entry
  void* m_nativeMethod;  // native method (and native constructor) entry
  RValue m_scope;  // a struct: the outer scope of the locals
  RValue m_boundSelf;  // a struct: the self the method is bound to
  QVObjectBase* m_instancePrototype;
  void* m_hasInstance;
  void* m_construct;
  uint64_t m_reserved;
  // Arguments the builtin entry reads at the least (its registered count): a
  // call through the object with fewer passes undefined for the rest.
  int32_t m_builtinLeast;
  DeclaredLengthCache m_lengthCache;
  FunctionEntryCache m_entryCache;

  void ForgetEntry() { m_entryCache.epoch = 0; }
};

// value becomes a struct holding a new empty function object (what it held
// is not released); undefined when memory runs out.
void CreateRValueFunctionObject(RValue* value);

// The shared "[[Method]]" prototype of function objects, made on first use
// by the language layer.
QVObjectBase* GetMethodPrototype();
