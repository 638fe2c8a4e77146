// Game shader bytecode through the checks and the translation to GLSL, no
// device needed. The first byte picks the stage (bit 0 set: vertex); the
// rest is the container, whose checksum is written again first so that
// mutated programs reach the translator instead of stopping at the
// checksum. A program either is refused with a reason or becomes GLSL that
// declares every vertex input it reports at its location.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "Host/Gpu/ShaderContainer.h"
#include "Host/Gpu/ShaderTranslate.h"

using namespace host::gpu;

KOVRA_FUZZ_TARGET(shadertranslate) {
  if (size < 1) return;
  const ShaderStage stage = (data[0] & 1) != 0 ? ShaderStage::Vertex : ShaderStage::Pixel;
  std::vector<uint8_t> container(data + 1, data + size);
  if (container.size() >= 32 && memcmp(container.data(), "DXBC", 4) == 0) {
    uint32_t sum[4];
    DxbcChecksum(container.data(), container.size(), sum);
    memcpy(container.data() + 4, sum, 16);
  }
  TranslatedShader out;
  std::string error;
  if (!TranslateShader(stage, container.data(), static_cast<uint32_t>(container.size()), &out, &error)) {
    FUZZ_CHECK(!error.empty());
    return;
  }
  FUZZ_CHECK(out.glsl.rfind("#version 330", 0) == 0);
  for (const ShaderInput& in : out.inputs) {
    FUZZ_CHECK(stage == ShaderStage::Vertex && in.location < 32);
    // Attributes are bound by location (the names are the semantics' texts, made valid).
    FUZZ_CHECK(out.glsl.find("layout(location = " + std::to_string(in.location) + ") in ") != std::string::npos);
  }
}
