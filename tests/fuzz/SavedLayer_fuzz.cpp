// One layer record of a saved game: the reader stays inside the bytes, and
// what it builds keeps every layer rule. First input byte: bit 0 reads into
// a room, else with no room; the rest: the record.
#include <cstring>

#include "Files/Room/Room_LayerList.h"
#include "FuzzTarget.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Save.h"
#include "support/LayerInvariants.h"

KOVRA_FUZZ_TARGET(savedlayer) {
  if (size < 1 || size > (1u << 24)) return;
  IBuffer in(static_cast<int32_t>(size - 1), BUFFER_FIXED, 1);
  if (size > 1) std::memcpy(in.data, data + 1, size - 1);
  CRoom room;
  const bool intoRoom = (data[0] & 1) != 0;
  fuzz::Guarded([&] {
    Layer_ReadFromBuffer(intoRoom ? &room : nullptr, &in);
    FUZZ_CHECK(in.position >= 0);
    // A saved depth layer gets its instances back after its own record (they
    // are not part of it), so on its own it may hold no element yet.
    FUZZ_CHECK(test::CheckLayers(&room, {}, true).empty());
  });
  Room_ClearLayers(&room);
  LayerSystem_Reset();
}
