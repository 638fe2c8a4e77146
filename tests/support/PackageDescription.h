#pragma once
// Reads a package description (readable text: objects, rooms, placed
// instances and their code in the assembler's syntax) into a package image
// through the package writer. The format is in tests/support/README.md.
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/PackageWriter.h"
#include "support/RoomChunk.h"

namespace test {

// "line N: message"
class DescriptionError : public std::runtime_error {
 public:
  DescriptionError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message) {}
};

// Layer records by room name, written into the rooms the text describes.
using RoomLayers = std::map<std::string, std::vector<RoomLayerDef>>;
Package ReadPackageDescription(const std::string& text, const RoomLayers& layers = {});
// With chunks of the test's own added to the writer before the build.
Package ReadPackageDescription(const std::string& text, const std::function<void(PackageWriter&)>& more);
// Both: the rooms' layers and the test's own chunks.
Package ReadPackageDescription(const std::string& text, const RoomLayers& layers,
                               const std::function<void(PackageWriter&)>& more);

}  // namespace test
