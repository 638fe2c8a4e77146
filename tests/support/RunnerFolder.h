#pragma once
// The fixture of whole-runner tests: a scratch folder a test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"
#include "support/RunFolder.h"

namespace test {

class RunnerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::make_unique<RunFolder>();
    ASSERT_TRUE(scratch_->made());
    folder_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }

  std::string WritePackage(const Package& p) const { return scratch_->WritePackage(p); }
  ProcessOptions FolderOptions() const { return scratch_->Options(); }
  ProcessOptions MixingOptions(const std::string& mixFile, int timeoutMs = kRunGuardMs) const {
    ProcessOptions options = scratch_->MixingOptions(mixFile);
    options.timeoutMs = timeoutMs;
    return options;
  }

  // Writes the package and runs the runner on it with the options given.
  ProcessResult RunPackage(const Package& p, std::vector<std::string> args) const {
    return RunWritten(p, std::move(args), FolderOptions());
  }

  // The same with no screen and no sound device, for longer runs.
  ProcessResult RunOffscreen(const Package& p, std::vector<std::string> args = {}, int timeoutMs = kRunGuardMs) const {
    ProcessOptions options = scratch_->OffscreenOptions();
    options.timeoutMs = timeoutMs;
    return RunWritten(p, std::move(args), options);
  }

  // Offscreen, the sound mixed into mixFile by SDL's disk driver.
  ProcessResult RunMixingTo(const Package& p, const std::string& mixFile, std::vector<std::string> args = {},
                            int timeoutMs = kRunGuardMs) const {
    return RunWritten(p, std::move(args), MixingOptions(mixFile, timeoutMs));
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

  std::unique_ptr<RunFolder> scratch_;

 protected:
  std::string folder_;
};

}  // namespace test
