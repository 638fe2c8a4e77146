#pragma once
// A fresh game folder (also the current directory) and a save area beside
// it for each test; everything is removed afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Run/Run_Folders.h"

namespace test {

class GameFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/kovra-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    game_ = root_ / "game";
    save_ = root_ / "save";
    fs::create_directories(game_);
    fs::create_directories(save_);
    oldCwd_ = fs::current_path();
    fs::current_path(game_);
    SetGameDirectory((game_.string() + "/").c_str());
    SetSavePrePend((save_.string() + "/").c_str());
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    SetGameDirectory(nullptr);
    SetSavePrePend(nullptr);
    std::filesystem::remove_all(root_);
  }
  static void Put(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::string Get(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path root_, game_, save_, oldCwd_;
};

}  // namespace test
