#pragma once
// Reads the small fixtures of tests/skel/fixtures.
#include <fstream>
#include <sstream>
#include <string>

namespace skeltest {

inline std::string Fixture(const char* name) {
  std::ifstream in(std::string(KOVRA_SKEL_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace skeltest
