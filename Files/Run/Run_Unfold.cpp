/*
 * Goes through one folder, not its sub-folders, and renames files into a path built character by
 * character from their names.
 */
#include "Files/Run/Run_Unfold.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

int UnfoldFileNames(const char* folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  int moved = 0;
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || name.find('@') == std::string::npos) continue;
    if (!entry.is_regular_file(ec) || ec) continue;
    const std::string from = entry.path().string();
    if (access(from.c_str(), W_OK) != 0) continue;  // read-only
    std::string target = std::string(folder) + "/";
    for (char c : name) {
      if (c == '@') {
        mkdir(target.c_str(), 0777);
        target.push_back('/');
      } else {
        target.push_back(c);
      }
    }
    if (rename(from.c_str(), target.c_str()) == 0) ++moved;
  }
  return moved;
}
