#pragma once
// The alignment and anchor names a flex-panel UI layer may give, with the
// values the layout uses for them.
#include <cstdint>

struct FlexAlignmentName {
  const char* name;
  int32_t value;
};

// "TopLeft" 0 .. "BottomRight" 8, then "Custom" 9.
constexpr int32_t kFlexAlignmentCount = 10;
extern const FlexAlignmentName kFlexAlignmentNames[kFlexAlignmentCount];

// The value of an alignment name (exact, case kept); false for any other name.
bool FlexPanel_AlignmentValue(const char* name, int32_t* value);
