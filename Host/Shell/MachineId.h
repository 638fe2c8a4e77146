#pragma once
// The machine's identity: the first line of a file that names this machine
// (/etc/machine-id unless another is set), "NOT SUPPORTED" when it cannot be
// read or is empty.
#include <string>

namespace host::shell {

std::string MachineId();
// Where the identity is read from; null restores /etc/machine-id.
void SetMachineIdFile(const char* path);

}  // namespace host::shell
