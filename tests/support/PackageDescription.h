#pragma once
// Reads a package description (readable text: objects, rooms, placed
// instances and their code in the assembler's syntax) into a package image
// through the package writer. The format is in tests/support/README.md.
#include <functional>
#include <stdexcept>
#include <string>

#include "support/PackageWriter.h"

namespace test {

// "line N: message"
class DescriptionError : public std::runtime_error {
 public:
  DescriptionError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message) {}
};

Package ReadPackageDescription(const std::string& text);
// With chunks of the test's own added to the writer before the build.
Package ReadPackageDescription(const std::string& text, const std::function<void(PackageWriter&)>& more);

}  // namespace test
