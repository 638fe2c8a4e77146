/*
 * Holds the alignment name table and finds a name's value by a linear, case-sensitive scan; the
 * caller's value is left as it was when the name is null or unknown.
 */
#include "Files/FlexPanel/FlexPanel_Alignment.h"

#include <cstring>

const FlexAlignmentName kFlexAlignmentNames[kFlexAlignmentCount] = {
    {"TopLeft", 0},     {"TopCentre", 1},  {"TopRight", 2},     {"MiddleLeft", 3},  {"MiddleCentre", 4},
    {"MiddleRight", 5}, {"BottomLeft", 6}, {"BottomCentre", 7}, {"BottomRight", 8}, {"Custom", 9},
};

bool FlexPanel_AlignmentValue(const char* name, int32_t* value) {
  if (name == nullptr) return false;
  for (const FlexAlignmentName& entry : kFlexAlignmentNames) {
    if (strcmp(entry.name, name) == 0) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}
