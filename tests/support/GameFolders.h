#pragma once
// A fresh game folder (also the current directory) and a save area beside
// it, named to the runner's folders while they live; everything is removed
// afterwards. ScratchGameFolders is the record; GameFoldersTest a fixture
// holding one for each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Files/Run/Run_Folders.h"

namespace test {

class ScratchGameFolders {
 public:
  ScratchGameFolders() {
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/kovra-files-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch folder");
    root = fs::canonical(pattern);
    game = root / "game";
    save = root / "save";
    fs::create_directories(game);
    fs::create_directories(save);
    oldCwd_ = fs::current_path();
    fs::current_path(game);
    SetGameDirectory((game.string() + "/").c_str());
    SetSavePrePend((save.string() + "/").c_str());
  }
  ~ScratchGameFolders() {
    std::error_code ignored;
    std::filesystem::current_path(oldCwd_, ignored);
    SetGameDirectory(nullptr);
    SetSavePrePend(nullptr);
    std::filesystem::remove_all(root, ignored);
  }
  ScratchGameFolders(const ScratchGameFolders&) = delete;
  ScratchGameFolders& operator=(const ScratchGameFolders&) = delete;

  // Writes the bytes, making the folders on the way.
  static void Put(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string Get(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path root, game, save;

 private:
  std::filesystem::path oldCwd_;
};

class GameFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override { UseFolders(); }
  void TearDown() override { folders_.reset(); }
  void UseFolders() {
    folders_.emplace();
    root_ = folders_->root;
    game_ = folders_->game;
    save_ = folders_->save;
  }
  static void Put(const std::filesystem::path& p, const std::string& text) { ScratchGameFolders::Put(p, text); }
  static std::string Get(const std::filesystem::path& p) { return ScratchGameFolders::Get(p); }
  std::optional<ScratchGameFolders> folders_;
  std::filesystem::path root_, game_, save_;
};

}  // namespace test
