#pragma once
// The fixture of whole-runner tests: a fresh folder for the package and what
// the run writes, removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"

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

  // Writes the package as the folder's data.win and runs the runner on it
  // with the options given, the folder standing in for the temporary, save
  // and working folders.
  ProcessResult RunPackage(const Package& p, std::vector<std::string> args) const {
    const std::string path = folder_ + "/data.win";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    ProcessOptions options;
    options.env = {{"TMPDIR", folder_ + "/"}, {"XDG_DATA_HOME", folder_}};
    options.workingFolder = folder_;
    args.push_back("-game");
    args.push_back(path);
    ProcessResult r = RunProcess(KOVRA_EXE, args, options);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    return r;
  }

  std::string folder_;
};

}  // namespace test
