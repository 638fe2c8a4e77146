// Every test program runs with user folders of its own: a game that left
// files in the user's save area or options folder must not change what a
// test sees, and no test may write there.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

TEST(TestLauncher, UserFoldersAreTheRunsOwnAndStartEmpty) {
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  const std::filesystem::path realHome = std::filesystem::weakly_canonical(user->pw_dir);
  for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
    SCOPED_TRACE(variable);
    const char* value = getenv(variable);
    ASSERT_NE(value, nullptr);
    const std::filesystem::path folder = std::filesystem::weakly_canonical(value);
    EXPECT_NE(folder, realHome);
    const auto end = std::mismatch(realHome.begin(), realHome.end(), folder.begin(), folder.end()).first;
    EXPECT_NE(end, realHome.end()) << folder << " lies in the user's home " << realHome;
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
  }
}

}  // namespace
