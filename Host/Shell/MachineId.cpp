#include "Host/Shell/MachineId.h"

#include <fstream>
#include <mutex>

namespace host::shell {

namespace {

std::mutex s_Lock;
std::string s_File = "/etc/machine-id";

}  // namespace

std::string MachineId() {
  std::string file;
  {
    std::lock_guard<std::mutex> lock(s_Lock);
    file = s_File;
  }
  std::ifstream in(file);
  std::string id;
  if (!in || !std::getline(in, id)) return "NOT SUPPORTED";
  while (!id.empty() && (id.back() == '\r' || id.back() == ' ' || id.back() == '\t')) id.pop_back();
  return id.empty() ? "NOT SUPPORTED" : id;
}

void SetMachineIdFile(const char* path) {
  std::lock_guard<std::mutex> lock(s_Lock);
  s_File = path != nullptr ? path : "/etc/machine-id";
}

}  // namespace host::shell
