#pragma once
// Reads the small fixtures of tests/skel/fixtures.
#include <fstream>
#include <sstream>
#include <string>

#include "skel/SkeletonJson.h"

namespace skeltest {

inline std::string Fixture(const char* name) {
  std::ifstream in(std::string(KOVRA_SKEL_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Skeleton data from a JSON text over an atlas text (empty: no regions).
struct Data {
  spAtlas* atlas;
  spSkeletonJson* json;
  spSkeletonData* data;
  explicit Data(const std::string& text, const std::string& atlasText = "") {
    atlas = spAtlas_create(atlasText.data(), int(atlasText.size()), "", nullptr);
    json = spSkeletonJson_create(atlas);
    data = spSkeletonJson_readSkeletonData(json, text.c_str());
  }
  ~Data() {
    spSkeletonData_dispose(data);
    spSkeletonJson_dispose(json);
    spAtlas_dispose(atlas);
  }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;
};

}  // namespace skeltest
