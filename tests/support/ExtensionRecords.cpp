/*
 * Builds an EXTN chunk in memory and passes it to the chunk reader, throwing if it is refused.
 */
#include "support/ExtensionRecords.h"

#include <stdexcept>

#include "Files/Base/PackageView.h"
#include "Files/Extension/Extension_Chunk.h"
#include "Platform/Base64.h"

namespace test {

std::string Base64(const std::string& text) {
  // The spare 8 bytes hold padding and the terminator, where the text is then cut.
  std::string out(text.size() * 4 / 3 + 8, '\0');
  base64_encode(text.data(), static_cast<uint32_t>(text.size()), out.data(), static_cast<int32_t>(out.size()));
  out.resize(out.find('\0'));
  return out;
}

void LoadExtensionRecords(const std::vector<ExtensionDesc>& extensions) {
  PackageWriter w;
  if (extensions.empty()) w.addChunk("EXTN", {0, 0, 0, 0});
  for (const ExtensionDesc& e : extensions) w.addExtension(e);
  Package p = w.build();
  const uint32_t body = p.chunkBodies.at("EXTN");
  PackageView view{p.base(), p.size()};
  // The word just before the chunk's body is its length.
  if (!EXTN_Load(view, body, p.u32At(body - 4))) throw std::runtime_error("the EXTN chunk was refused");
}

}  // namespace test
