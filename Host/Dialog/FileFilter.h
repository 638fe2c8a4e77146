#pragma once
// The file pickers' filter text and folder listing. A filter is pairs of a
// label and its patterns, all joined by '|', the patterns of one pair by ';':
// "Text|*.txt;*.log|All|*".
#include <string>
#include <vector>

namespace host::dialog {

struct FileFilterEntry {
  std::string label;
  std::vector<std::string> patterns;
};

// An empty filter, or one without any pair, gives one entry showing every file.
std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter);
// The save picker's extension for a name typed without one: the first
// pattern's text after its first '.', "" when there is none or it is a wildcard.
std::string DefaultFileExtension(const std::string& filter);
// Case is ignored; "*.*" takes names without a dot too.
bool MatchesFilePatterns(const std::string& name, const std::vector<std::string>& patterns);

struct FolderEntry {
  std::string name;
  bool folder = false;
};
// ".." first (except at the root), then the folders, then the files matching
// the patterns, each part in name order ignoring case. An unreadable folder
// lists only "..".
std::vector<FolderEntry> ListFolder(const std::string& folder, const std::vector<std::string>& patterns);

}  // namespace host::dialog
