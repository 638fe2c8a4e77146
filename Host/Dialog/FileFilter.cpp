#include "Host/Dialog/FileFilter.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <filesystem>

namespace host::dialog {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool NameBefore(const FolderEntry& a, const FolderEntry& b) {
  const int order = strcasecmp(a.name.c_str(), b.name.c_str());
  return order != 0 ? order < 0 : a.name < b.name;
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter) {
  std::vector<FileFilterEntry> entries;
  const std::vector<std::string> parts = Split(filter, '|');
  // A label left without patterns at the end is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilterEntry entry{parts[i], {}};
    for (const std::string& pattern : Split(parts[i + 1], ';')) {
      std::string p = Trimmed(pattern);
      if (!p.empty()) entry.patterns.push_back(std::move(p));
    }
    if (entry.patterns.empty()) entry.patterns.push_back("*");
    entries.push_back(std::move(entry));
  }
  if (entries.empty()) entries.push_back({"*", {"*"}});
  return entries;
}

std::string DefaultFileExtension(const std::string& filter) {
  const size_t bar = filter.find('|');
  if (bar == std::string::npos) return "";
  const size_t dot = filter.find('.', bar + 1);
  if (dot == std::string::npos) return "";
  const size_t end = filter.find_first_of("|;", dot + 1);
  if (filter.find_first_of("|;", bar + 1) < dot) return "";
  std::string extension = Trimmed(filter.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1));
  if (extension.find_first_of("*?[") != std::string::npos) return "";
  return extension;
}

bool MatchesFilePatterns(const std::string& name, const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    if (pattern == "*" || pattern == "*.*") return true;
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0) return true;
  }
  return false;
}

std::vector<FolderEntry> ListFolder(const std::string& folder, const std::vector<std::string>& patterns) {
  namespace fs = std::filesystem;
  std::vector<FolderEntry> folders, files;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kindError;
    if (it->is_directory(kindError)) {
      folders.push_back({name, true});
    } else if (MatchesFilePatterns(name, patterns)) {
      files.push_back({name, false});
    }
  }
  std::sort(folders.begin(), folders.end(), NameBefore);
  std::sort(files.begin(), files.end(), NameBefore);
  std::vector<FolderEntry> listing;
  if (fs::path(folder).lexically_normal() != fs::path("/")) listing.push_back({"..", true});
  listing.insert(listing.end(), folders.begin(), folders.end());
  listing.insert(listing.end(), files.begin(), files.end());
  return listing;
}

}  // namespace host::dialog
