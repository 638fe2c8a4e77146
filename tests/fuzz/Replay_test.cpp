// Replays every kept reproducer of regressions/<target>/ through its target,
// with the target's own checks, under the test build's sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzTarget.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// One allocation past the fuzz pass's malloc limit (scripts/fuzz) fails the
// replay as it failed the fuzz run, so a kept out-of-memory reproducer shows
// its mend. ASAN_OPTIONS still has the last word.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=512"; }
#endif

namespace {

struct Reproducer {
  std::string target;
  fs::path path;
};

void PrintTo(const Reproducer& r, std::ostream* os) { *os << r.target << "/" << r.path.filename().string(); }

std::vector<Reproducer> Reproducers() {
  std::vector<Reproducer> all;
  for (const auto& dir : fs::directory_iterator(KOVRA_FUZZ_REGRESSIONS)) {
    if (!dir.is_directory()) continue;
    for (const auto& file : fs::directory_iterator(dir.path()))
      if (file.is_regular_file()) all.push_back({dir.path().filename().string(), file.path()});
  }
  std::sort(all.begin(), all.end(), [](const Reproducer& a, const Reproducer& b) { return a.path < b.path; });
  return all;
}

// Reproducers of faults whose mend is on its way from another branch:
// "<target>/<file>" per line, '#' starts a comment.
std::set<std::string> Awaiting() {
  std::set<std::string> names;
  std::ifstream in(fs::path(KOVRA_FUZZ_REGRESSIONS) / "awaiting-mends.txt");
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.insert(name);
  }
  return names;
}

class Regression : public ::testing::TestWithParam<Reproducer> {};

TEST_P(Regression, ReplaysCleanly) {
  const Reproducer& r = GetParam();
  if (Awaiting().count(r.target + "/" + r.path.filename().string()) != 0)
    GTEST_SKIP() << "awaits the mend of its fault from another branch";
  fuzz::TargetFn target = fuzz::FindTarget(r.target);
  ASSERT_NE(target, nullptr) << "no fuzz target named " << r.target;
  std::ifstream in(r.path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    target(bytes.data(), bytes.size());
  } catch (const std::runtime_error& e) {
    FAIL() << e.what();
  }
}

std::string Name(const ::testing::TestParamInfo<Reproducer>& info) {
  std::string name = info.param.target + "_" + info.param.path.filename().string();
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Regression);
INSTANTIATE_TEST_SUITE_P(Fuzz, Regression, ::testing::ValuesIn(Reproducers()), Name);

// Every folder of regressions/ names a target, so no reproducer is skipped
// because its folder was misnamed.
TEST(Regressions, EveryFolderNamesATarget) {
  for (const auto& dir : fs::directory_iterator(KOVRA_FUZZ_REGRESSIONS)) {
    if (dir.is_directory()) {
      EXPECT_NE(fuzz::FindTarget(dir.path().filename().string()), nullptr) << dir.path();
    }
  }
}

}  // namespace
