#pragma once
// The fixture of whole-runner tests: a fresh folder for the package and what
// the run writes, removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace test {

class RunnerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kovra-run-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override {
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  std::string folder_;
};

}  // namespace test
