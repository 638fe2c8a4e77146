// Build-time tool: writes the package a description file describes.
// Usage: kovra-write-package <description> <package>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/PackageDescription.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <description> <package>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  // The whole description is read into memory before it is parsed, as the parser takes one text.
  std::ostringstream text;
  text << in.rdbuf();
  try {
    const test::Package p = test::ReadPackageDescription(text.str());
    // The output is opened only after the description has parsed, so a bad description leaves an
    // existing package as it was.
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    // A failed open leaves the stream in a failed state, so it is reported here too.
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
