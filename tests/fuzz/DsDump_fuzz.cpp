// The data-structure dump reader behind ds_*_read: the first input byte picks
// the container kind and the legacy value layout, the rest is the dump text.
// A dump that is accepted writes a dump that reads back to the same dump
// (for maps, to one of the same size).
#include <string>

#include "FuzzTarget.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Dump.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MemoryManager.h"
#include "support/ObjectTestSupport.h"

namespace {

constexpr int32_t kKinds[] = {DS_KIND_MAP, DS_KIND_LIST, DS_KIND_STACK, DS_KIND_QUEUE, DS_KIND_GRID, DS_KIND_PRIORITY};

// A fresh, empty container of the kind, owned by the caller.
void* NewContainer(int32_t kind) {
  switch (kind) {
    case DS_KIND_MAP: return new CDsMap();
    case DS_KIND_LIST: return new CDsList();
    case DS_KIND_STACK: return new CDsStack();
    case DS_KIND_QUEUE: return new CDsQueue();
    case DS_KIND_GRID: return new CDsGrid(1, 1);
    default: return new CDsPriority();
  }
}

void DeleteContainer(int32_t kind, void* c) {
  switch (kind) {
    case DS_KIND_MAP: delete static_cast<CDsMap*>(c); break;
    case DS_KIND_LIST: delete static_cast<CDsList*>(c); break;
    case DS_KIND_STACK: delete static_cast<CDsStack*>(c); break;
    case DS_KIND_QUEUE: delete static_cast<CDsQueue*>(c); break;
    case DS_KIND_GRID: delete static_cast<CDsGrid*>(c); break;
    default: delete static_cast<CDsPriority*>(c); break;
  }
}

// Deletes its container however the read ends (a report may unwind).
struct Scratch {
  int32_t kind;
  void* container;
  explicit Scratch(int32_t k) : kind(k), container(NewContainer(k)) {}
  ~Scratch() { DeleteContainer(kind, container); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
};

std::string WrittenDump(int32_t kind, const void* c) {
  char* text = DsWriteDump(kind, c);
  std::string out = text != nullptr ? text : "";
  MemoryManager::Free(text);
  return out;
}

void ResetDsDumpState() {
  DataStructures_FreeAll();
  objtest::ResetObjectLayer();
}

}  // namespace

KOVRA_FUZZ_TARGET(dsdump) {
  if (size < 1) return;
  const int32_t kind = kKinds[(data[0] & 0x7F) % 6];
  const bool legacy = (data[0] & 0x80) != 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::Guarded([&] {
    Scratch first(kind);
    if (!DsReadDump(kind, first.container, text.c_str(), legacy)) return;
    const std::string written = WrittenDump(kind, first.container);
    Scratch second(kind);
    FUZZ_CHECK(DsReadDump(kind, second.container, written.c_str(), false));
    // A map walks its buckets, and array and struct keys hash by identity, so
    // only its size is stable from one read to the next.
    const std::string again = WrittenDump(kind, second.container);
    FUZZ_CHECK(kind == DS_KIND_MAP ? again.size() == written.size() : again == written);
  });
  ResetDsDumpState();
}
