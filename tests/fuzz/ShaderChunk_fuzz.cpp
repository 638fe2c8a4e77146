// The shader chunk's check and loader over a package image: the first
// "SHDR" chunk of the container is checked and, when accepted, loaded
// without a device (every compiled pair is still parsed). What a record
// keeps points into the image and its error text stays inside it. The input
// is the image.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Base/PackageView.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"

namespace {

bool Inside(const void* p, const PackageView& image) { return p == nullptr || image.Contains(p); }

}  // namespace

KOVRA_FUZZ_TARGET(shaderchunk) {
  // A writable, aligned copy: the loaders read the image in place.
  std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
  memcpy(words.data(), data, size);
  const PackageView image{reinterpret_cast<uint8_t*>(words.data()), static_cast<uint32_t>(size)};
  uint32_t body = 0, length = 0;
  for (uint32_t at = 8; image.Range(at, 8);) {
    const uint32_t len = image.U32(at + 4);
    if (!image.Range(at + 8, len)) break;
    if (memcmp(image.base + at, "SHDR", 4) == 0) {
      body = at + 8;
      length = len;
      break;
    }
    at += 8 + len;
  }
  if (body == 0) return;
  fuzz::Guarded([&] {
    if (!Shader_CheckChunk(image, body, length)) return;
    FUZZ_CHECK(Shader_LoadChunk(image, body));
    for (const CShader* s : g_ShaderTable.shaders) {
      if (s == nullptr) continue;
      FUZZ_CHECK(Inside(s->name, image) && Inside(s->vertexBlock, image) && Inside(s->pixelBlock, image));
      for (int32_t a = 0; a < s->attributeCount; ++a) FUZZ_CHECK(Inside(s->attributes[a], image));
      FUZZ_CHECK(s->d3dShader == -1);  // no device
      FUZZ_CHECK(s->errorText == nullptr || strlen(s->errorText) <= size);
      if (s->name != nullptr) FUZZ_CHECK(Shader_Find(s->name) <= s->id);
    }
  });
  Shader_FreeAll();
}
