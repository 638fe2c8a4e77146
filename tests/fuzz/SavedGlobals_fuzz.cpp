// The globals' part of a saved game: whatever loads saves again as the same
// bytes, and loading those bytes over it changes nothing. First input byte:
// the game's global count (byte % 8), the rest: the saved bytes.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Global.h"
#include "Files/Code/Code_Function.h"
#include "Files/Object/Object_Lists.h"
#include "support/ObjectTestSupport.h"

namespace {

void ResetSavedGlobalsState() {
  GlobalObject_Free();
  g_GlobalVariableCount = 0;
  Variable_Global_FlagsFree();
  Function_ResetRegistry();
  objtest::ResetObjectLayer();
}

std::vector<uint8_t> SavedGlobals() {
  IBuffer out(0, BUFFER_GROW, 1);
  Variable_Global_Save(&out);
  return std::vector<uint8_t>(out.data, out.data + out.usedSize);
}

bool Load(const uint8_t* bytes, size_t size) {
  IBuffer in(static_cast<int32_t>(size), BUFFER_FIXED, 1);
  if (size > 0) memcpy(in.data, bytes, size);
  const bool loaded = Variable_Global_Load(&in);
  // A buffer position may lie past the end after a failed read, never after a load.
  FUZZ_CHECK(in.position >= 0 && (!loaded || in.position <= in.size));
  return loaded;
}

}  // namespace

KOVRA_FUZZ_TARGET(savedglobals) {
  if (size < 1) return;
  Variable_Global_Init();
  GlobalObject_Create();
  g_GlobalVariableCount = data[0] % 8;
  std::vector<uint8_t> first;
  const bool loaded = fuzz::Guarded([&] {
    if (Load(data + 1, size - 1)) first = SavedGlobals();
  });
  if (loaded && !first.empty()) {
    std::vector<uint8_t> second;
    FUZZ_CHECK(fuzz::Guarded([&] {
      FUZZ_CHECK(Load(first.data(), first.size()));
      second = SavedGlobals();
    }));
    FUZZ_CHECK(second == first);
  }
  ResetSavedGlobalsState();
}
