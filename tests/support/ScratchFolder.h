#pragma once
// A fresh folder tree for tests that touch files: the user folders the
// runner consults (local and roaming application data, the temporary folder,
// the home folder) are pointed into it for the test's length, and the whole
// tree is removed afterwards.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

class ScratchFolder {
 public:
  ScratchFolder() {
    char tmpl[] = "/tmp/kovra_scratch_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) {
      // The current directory comes back resolved; so must the root.
      char* real = realpath(tmpl, nullptr);
      root_ = real != nullptr ? real : tmpl;
      free(real);
    }
    Point("XDG_DATA_HOME", "data");
    Point("XDG_CONFIG_HOME", "config");
    Point("TMPDIR", "tmp");
    Point("HOME", "home");
  }
  ~ScratchFolder() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second.first) {
        setenv(it->first.c_str(), it->second.second.c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    if (!root_.empty()) {
      // Folders made read-only by a test must not stop the removal.
      nftw(
          root_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return chmod(p, 0700) * 0; }, 16, FTW_PHYS);
      nftw(
          root_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p) * 0; }, 16,
          FTW_DEPTH | FTW_PHYS);
    }
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Without a trailing separator.
  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

 private:
  void Point(const char* variable, const char* folder) {
    const char* old = getenv(variable);
    saved_.push_back({variable, {old != nullptr, old != nullptr ? old : ""}});
    const std::string path = root_ + "/" + folder;
    mkdir(path.c_str(), 0700);
    setenv(variable, path.c_str(), 1);
  }

  std::string root_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

// Keeps the current directory and puts it back.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard() {
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) != nullptr) saved_ = buffer;
  }
  ~CurrentDirectoryGuard() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) {}
  }

 private:
  std::string saved_;
};

}  // namespace test
