// Saved values: whatever loads survives a save and a second load unchanged
// (the saved bytes of the first and the second load agree). First input
// byte: the buffer alignment (1 << (byte % 4)), the rest: the saved bytes.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RValue_Save.h"
#include "support/ObjectTestSupport.h"

namespace {

void ResetSavedValueState() { objtest::ResetObjectLayer(); }

std::vector<uint8_t> Saved(RValue* value, int32_t alignment) {
  IBuffer out(0, BUFFER_GROW, alignment);
  SaveRValue(value, &out);
  return std::vector<uint8_t>(out.data, out.data + out.usedSize);
}

}  // namespace

KOVRA_FUZZ_TARGET(savedvalue) {
  if (size < 1) return;
  const int32_t alignment = 1 << (data[0] % 4);
  fuzz::Guarded([&] {
    IBuffer in(static_cast<int32_t>(size - 1), BUFFER_FIXED, alignment);
    if (size > 1) memcpy(in.data, data + 1, size - 1);
    RValue value;
    SetRValueUnset(&value);
    const bool loaded = LoadRValue(&value, &in);
    // A buffer position may lie past the end after a failed read, never after a load.
    FUZZ_CHECK(in.position >= 0 && (!loaded || in.position <= in.size));
    if (!loaded) {
      FUZZ_CHECK(GetRValueKind(&value) == VALUE_UNDEFINED);
      FreeRValue(&value);
      return;
    }
    const std::vector<uint8_t> first = Saved(&value, alignment);
    FreeRValue(&value);

    IBuffer again(static_cast<int32_t>(first.size()), BUFFER_FIXED, alignment);
    if (!first.empty()) memcpy(again.data, first.data(), first.size());
    RValue reloaded;
    SetRValueUnset(&reloaded);
    FUZZ_CHECK(LoadRValue(&reloaded, &again));
    FUZZ_CHECK(again.position == static_cast<int32_t>(first.size()));
    FUZZ_CHECK(Saved(&reloaded, alignment) == first);
    FreeRValue(&reloaded);
  });
  ResetSavedValueState();
}
