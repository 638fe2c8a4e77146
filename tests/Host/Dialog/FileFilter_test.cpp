// The pickers' filter text and the folder listing they show.
#include "Host/Dialog/FileFilter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace {

using host::dialog::DefaultFileExtension;
using host::dialog::FileFilterEntry;
using host::dialog::FolderEntry;
using host::dialog::ListFolder;
using host::dialog::MatchesFilePatterns;
using host::dialog::ParseFileFilter;
using Patterns = std::vector<std::string>;

// Bars separate labels from patterns and semicolons separate the patterns. Spaces around a pattern
// and an empty last pattern are dropped, while its case is kept. A label with no bar after it
// gives no entry, an empty pattern part counts as "*", and a filter left with no entries gives the
// single entry "*".
TEST(FileFilter, PairsOfLabelAndPatterns) {
  struct Case {
    const char* filter;
    std::vector<std::pair<std::string, Patterns>> entries;
  };
  const Case cases[] = {
      {"Text|*.txt;*.log|All|*", {{"Text", {"*.txt", "*.log"}}, {"All", {"*"}}}},
      {"Images|*.png; *.JPG ;", {{"Images", {"*.png", "*.JPG"}}}},
      {"", {{"*", {"*"}}}},
      {"Lonely label", {{"*", {"*"}}}},
      {"Text|*.txt|Dangling", {{"Text", {"*.txt"}}}},
      {"Nothing||Some|*.a", {{"Nothing", {"*"}}, {"Some", {"*.a"}}}},
  };
  for (const Case& c : cases) {
    const std::vector<FileFilterEntry> parsed = ParseFileFilter(c.filter);
    ASSERT_EQ(parsed.size(), c.entries.size()) << c.filter;
    for (size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].label, c.entries[i].first) << c.filter;
      EXPECT_EQ(parsed[i].patterns, c.entries[i].second) << c.filter;
    }
  }
}

// Only the first pattern of the first pair counts: "All|*|Text|*.txt" gives nothing although a
// later pair has an extension. Everything after "*." is taken, so "*.tar.gz" gives "tar.gz", but a
// wildcard there gives an empty string.
TEST(FileFilter, DefaultExtensionIsTheFirstPatternsOwn) {
  const std::pair<const char*, const char*> cases[] = {
      {"Text|*.txt;*.log|All|*", "txt"}, {"Saves|*.sav", "sav"}, {"All|*.*", ""},
      {"All|*|Text|*.txt", ""},          {"Text", ""},           {"", ""},
      {"Gz|*.tar.gz", "tar.gz"},
  };
  for (const auto& [filter, extension] : cases) EXPECT_EQ(DefaultFileExtension(filter), extension) << filter;
}

TEST(FileFilter, PatternsIgnoreCase) {
  EXPECT_TRUE(MatchesFilePatterns("NOTES.TXT", {"*.txt"}));
  EXPECT_TRUE(MatchesFilePatterns("a.Log", {"*.txt", "*.log"}));
  EXPECT_FALSE(MatchesFilePatterns("a.png", {"*.txt", "*.log"}));
  // The pattern has to cover the whole name, not just a part of it.
  EXPECT_FALSE(MatchesFilePatterns("a.txt.bak", {"*.txt"}));
  EXPECT_TRUE(MatchesFilePatterns("README", {"*.*"}));
  EXPECT_TRUE(MatchesFilePatterns("save1.dat", {"save?.dat"}));
}

TEST(FileFilter, ListingHasFoldersFirstThenMatchingFilesInNameOrder) {
  namespace fs = std::filesystem;
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/kovra-listing-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  for (const char* folder : {"zeta", "Alpha", "beta"}) fs::create_directory(root / folder);
  for (const char* file : {"b.TXT", "a.txt", "C.log", "d.png", "Beta.txt"}) std::ofstream(root / file) << "x";

  std::vector<std::string> names;
  for (const FolderEntry& e : ListFolder(root.string(), {"*.txt", "*.log"})) {
    names.push_back((e.folder ? "/" : "") + e.name);
  }
  // Case is ignored in the order: "b.TXT" precedes "Beta.txt" because a dot sorts before "e".
  // Folders are listed without matching a pattern, and "d.png" matches none.
  EXPECT_EQ(names,
            (std::vector<std::string>{"/..", "/Alpha", "/beta", "/zeta", "a.txt", "b.TXT", "Beta.txt", "C.log"}));

  const std::vector<FolderEntry> top = ListFolder("/", {"*"});
  ASSERT_FALSE(top.empty());
  EXPECT_NE(top.front().name, "..") << "the root has no parent to offer";
  const std::vector<FolderEntry> missing = ListFolder((root / "nowhere").string(), {"*"});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].name, "..");
  fs::remove_all(root);
}

}  // namespace
