#pragma once
// Records each asynchronous event as asynctest::RecordEvent does and keeps
// the bytes of its "buffer" beside it ("<none>" when it has none), for the
// tests of sockets, servers and the network builtins.
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "support/AsyncEventFixture.h"

namespace nettest {

inline std::vector<std::string>& EventBuffers() {
  static std::vector<std::string> buffers;
  return buffers;
}

inline void RecordWithBuffer(int32_t subtype) {
  asynctest::RecordEvent(subtype);
  std::string bytes = "<none>";
  DsLockScope lock(g_DsLock);
  if (CDsMap* map = FindDsMap(g_CurrentAsyncMap)) {
    for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e)) {
      if (asynctest::TextOf(&e->pair.key) != "buffer" || GetRValueKind(&e->pair.value) != VALUE_REF) continue;
      if (IBuffer* b = Buffer_GetByIndex(RefIndexOf(&e->pair.value)))
        bytes.assign(reinterpret_cast<const char*>(b->data), static_cast<size_t>(b->usedSize));
    }
  }
  EventBuffers().push_back(bytes);
}

}  // namespace nettest
