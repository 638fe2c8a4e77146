#include "Files/Extension/Extension_VirtualKeys.h"

std::vector<VirtualKeyRecord> VirtualKeyTable;
float VirtualKeyMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void VirtualKeys_Free() {
  VirtualKeyTable.clear();
  VirtualKeyTable.shrink_to_fit();
}
