#include "Files/Extension/Extension_VirtualKeys.h"

std::vector<VirtualKeyRecord> VirtualKeyTable;

void VirtualKeys_Free() {
  VirtualKeyTable.clear();
  VirtualKeyTable.shrink_to_fit();
}
