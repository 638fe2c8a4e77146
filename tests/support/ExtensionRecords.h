#pragma once
// Extension records made the way a game gets them: an "EXTN" chunk written
// by the package writer and read by the chunk reader.
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

// The base64 text an option value is stored as.
std::string Base64(const std::string& text);
// Replaces the extension table with these records (an empty recipe list
// writes a chunk of count 0). The records own copies of their texts.
void LoadExtensionRecords(const std::vector<ExtensionDesc>& extensions);

}  // namespace test
