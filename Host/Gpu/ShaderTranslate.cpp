#include "Host/Gpu/ShaderTranslate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host::gpu {

std::vector<ShaderInput> BuiltinInputs(const char* source) {
  std::vector<ShaderInput> inputs;
  for (const char* p = source; (p = strstr(p, "layout(location = ")) != nullptr; ++p) {
    unsigned location = 0;
    char type[16] = {}, name[64] = {};
    if (sscanf(p, "layout(location = %u) in %15s in_%63[A-Za-z0-9]", &location, type, name) != 3) continue;
    size_t n = strlen(name);
    size_t digits = n;
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    const uint32_t index = digits < n ? static_cast<uint32_t>(atoi(name + digits)) : 0;
    name[digits] = '\0';
    inputs.push_back({name, index, location});
  }
  return inputs;
}

bool TranslateShader(ShaderStage, const void*, uint32_t, TranslatedShader*, std::string* error) {
  if (error != nullptr) *error = "not supported";
  return false;
}

}  // namespace host::gpu
