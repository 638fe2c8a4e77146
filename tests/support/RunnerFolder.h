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

  // Writes the package as the folder's data.win; its path.
  std::string WritePackage(const Package& p) const {
    const std::string path = folder_ + "/data.win";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    return path;
  }

  // The folder stands in for the temporary, save and working folders.
  ProcessOptions FolderOptions() const {
    ProcessOptions options;
    options.env = {{"TMPDIR", folder_ + "/"}, {"XDG_DATA_HOME", folder_}};
    options.workingFolder = folder_;
    return options;
  }

  // Writes the package and runs the runner on it with the options given.
  ProcessResult RunPackage(const Package& p, std::vector<std::string> args) const {
    return RunWritten(p, std::move(args), FolderOptions());
  }

  // The same with no screen and no sound device, for longer runs.
  ProcessResult RunOffscreen(const Package& p, std::vector<std::string> args = {}, int timeoutMs = 60000) const {
    ProcessOptions options = FolderOptions();
    options.env.push_back({"SDL_VIDEODRIVER", "offscreen"});
    options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
    options.timeoutMs = timeoutMs;
    return RunWritten(p, std::move(args), options);
  }

  // Offscreen, the sound mixed into mixFile by SDL's disk driver.
  ProcessResult RunMixingTo(const Package& p, const std::string& mixFile, std::vector<std::string> args = {},
                            int timeoutMs = 60000) const {
    ProcessOptions options = FolderOptions();
    options.env.push_back({"SDL_VIDEODRIVER", "offscreen"});
    options.env.push_back({"SDL_AUDIODRIVER", "disk"});
    options.env.push_back({"SDL_DISKAUDIOFILE", mixFile});
    options.timeoutMs = timeoutMs;
    return RunWritten(p, std::move(args), options);
  }

 private:
  ProcessResult RunWritten(const Package& p, std::vector<std::string> args, const ProcessOptions& options) const {
    const std::string path = WritePackage(p);
    args.push_back("-game");
    args.push_back(path);
    ProcessResult r = RunProcess(KOVRA_EXE, args, options);
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    return r;
  }

 protected:
  std::string folder_;
};

}  // namespace test
