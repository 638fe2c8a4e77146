// The data-structure dumps read back through the scripts' builtins
// (ds_list_read, ds_map_read, ds_grid_read and the others): the first input
// byte picks the container kind and, with its top bit, the legacy value
// layout (passed as the read's third argument); the rest is the dump text.
// What a read leaves in the container writes (ds_*_write) a dump that reads
// back to the same dump (for maps, to one of the same size).
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "support/ObjectTestSupport.h"

namespace {

const char* const kKinds[] = {"map", "list", "stack", "queue", "grid", "priority"};

// name(args...) as the interpreter calls a builtin; the result is the caller's.
RValue Call(const std::string& name, std::vector<RValue> args) {
  RValue result;
  SetRValueUndefined(&result);
  int32_t id = -1;
  FUZZ_CHECK(Function_Find(name.c_str(), &id));
  BuiltinFunction* entry = &g_BuiltinTable[id];
  BuiltinFunction* saved = g_pCurrentBuiltin;
  g_pCurrentBuiltin = entry;
  entry->handler(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
  g_pCurrentBuiltin = saved;
  return result;
}

// A container made by ds_<kind>_create and destroyed however the run ends
// (a report may unwind).
struct Container {
  std::string kind;
  RValue id;
  explicit Container(const std::string& k) : kind(k) {
    id = kind == "grid" ? Call("ds_grid_create", {objtest::Number(1), objtest::Number(1)})
                        : Call("ds_" + kind + "_create", {});
  }
  ~Container() {
    RValue r = Call("ds_" + kind + "_destroy", {id});
    FreeRValue(&r);
  }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  void Read(const std::string& text, bool legacy) {
    RValue t = objtest::String(text.c_str());
    std::vector<RValue> args = {id, t};
    if (legacy) args.push_back(objtest::Number(1));
    RValue r = Call("ds_" + kind + "_read", args);
    FreeRValue(&r);
    FreeRValue(&t);
  }
  std::string Written() {
    RValue r = Call("ds_" + kind + "_write", {id});
    const char* text = GetRValueKind(&r) == VALUE_STRING ? RValueStringText(&r) : nullptr;
    std::string out = text != nullptr ? text : "";
    FreeRValue(&r);
    return out;
  }
};

void ResetDsDumpState() {
  DataStructures_FreeAll();
  Function_ResetRegistry();
  objtest::ResetObjectLayer();
}

}  // namespace

KOVRA_FUZZ_TARGET(dsdump) {
  if (size < 1) return;
  const std::string kind = kKinds[(data[0] & 0x7F) % 6];
  const bool legacy = (data[0] & 0x80) != 0;
  // The text a script holds ends at its first NUL.
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  DS_InitFunctions();
  fuzz::Guarded([&] {
    Container first(kind);
    const std::string empty = first.Written();
    first.Read(text.c_str(), legacy);
    const std::string written = first.Written();
    if (written == empty) return;
    Container second(kind);
    second.Read(written, false);
    // A map walks its buckets, and array and struct keys hash by identity, so
    // only its size is stable from one read to the next.
    const std::string again = second.Written();
    FUZZ_CHECK(kind == "map" ? again.size() == written.size() : again == written);
  });
  ResetDsDumpState();
}
