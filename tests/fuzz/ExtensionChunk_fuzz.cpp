// The "EXTN" reader over an image whose first bytes are the chunk body: a
// refused chunk leaves an empty table; a taken one holds only copies of its
// texts (none points into the image) and counts that match its arrays.
#include <string>

#include "FuzzTarget.h"
#include "Files/Base/PackageView.h"
#include "Files/Extension/Extension_Chunk.h"
#include "Files/Extension/Extension_Lifecycle.h"
#include "Files/Extension/Extension_Main.h"

namespace {

bool Inside(const void* p, const uint8_t* image, size_t size) {
  auto* b = static_cast<const uint8_t*>(p);
  return p != nullptr && b >= image && b <= image + size;
}

void CheckCopies(const uint8_t* image, size_t size) {
  for (int32_t e = 0; e < g_Extensions.count; ++e) {
    const CExtension* x = g_Extensions.items[e];
    if (x == nullptr) continue;
    FUZZ_CHECK(!Inside(x->name, image, size) && !Inside(x->version, image, size));
    FUZZ_CHECK(x->fileCount >= 0 && x->optionCount >= 0);
    for (int32_t f = 0; f < x->fileCount; ++f) {
      const CExtensionFile* file = x->files[f];
      FUZZ_CHECK(!Inside(file->fileName, image, size) && file->functionCount >= 0);
      for (int32_t k = 0; k < file->functionCount; ++k) FUZZ_CHECK(!Inside(file->functions[k]->name, image, size));
    }
    for (int32_t o = 0; o < x->optionCount; ++o) FUZZ_CHECK(!Inside(x->options[o]->value, image, size));
  }
}

}  // namespace

KOVRA_FUZZ_TARGET(extensionchunk) {
  if (size > 0xFFFFFFF0u) return;
  // A copy the reader may not write to, with room for the NUL its texts need.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  uint8_t* image = reinterpret_cast<uint8_t*>(bytes.data());
  fuzz::Guarded([&] {
    const PackageView view{image, static_cast<uint32_t>(size)};
    const bool taken = EXTN_Load(view, 0, static_cast<uint32_t>(size));
    if (!taken) FUZZ_CHECK(g_Extensions.count == 0);
    CheckCopies(image, size);
  });
  Extension_FreeAll();
}
