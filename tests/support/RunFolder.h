#pragma once
// A fresh folder for a package and what its run writes, removed with the
// object.
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"

namespace test {

// The folder stands in for the temporary, save and working folders.
class RunFolder {
 public:
  RunFolder() {
    char name[] = "/tmp/kovra-run-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~RunFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  // Writes the package as the folder's data.win; its path.
  std::string WritePackage(const Package& p) const {
    const std::string path = path_ + "/data.win";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
    return path;
  }

  ProcessOptions Options() const {
    ProcessOptions options;
    options.env = {{"TMPDIR", path_ + "/"}, {"XDG_DATA_HOME", path_}};
    options.workingFolder = path_;
    return options;
  }
  // No screen and no sound device.
  ProcessOptions OffscreenOptions() const {
    ProcessOptions options = Options();
    options.env.push_back({"SDL_VIDEODRIVER", "offscreen"});
    options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
    return options;
  }
  // Offscreen, the sound mixed into mixFile by SDL's disk driver.
  ProcessOptions MixingOptions(const std::string& mixFile) const {
    ProcessOptions options = Options();
    options.env.push_back({"SDL_VIDEODRIVER", "offscreen"});
    options.env.push_back({"SDL_AUDIODRIVER", "disk"});
    options.env.push_back({"SDL_DISKAUDIOFILE", mixFile});
    return options;
  }

 private:
  std::string path_;
};

}  // namespace test
