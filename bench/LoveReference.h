#pragma once
// The reference 2D runtime the drawing benches compare with: a LÖVE 11
// program run at 1280 x 720 under xvfb-run, and the lines it prints.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

inline bool HaveLove() { return system("command -v love >/dev/null 2>&1 && command -v xvfb-run >/dev/null 2>&1") == 0; }

// Writes main.lua into folder (made if need be) with a 1280 x 720 window
// without vsync, runs it with the environment prefix ("NAME=value ...")
// and gives back what it printed, a line each.
inline std::vector<std::string> RunLove(const std::string& folder, const char* mainLua, const std::string& env = "") {
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/main.lua") << mainLua;
  std::ofstream(folder + "/conf.lua")
      << "function love.conf(t) t.window.width = 1280; t.window.height = 720; t.window.vsync = 0 end\n";
  const std::string cmd = env + " xvfb-run -a -s '-screen 0 1280x720x24' love '" + folder + "' 2>/dev/null";
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return lines;
  char line[256];
  while (fgets(line, sizeof(line), p) != nullptr) lines.emplace_back(line);
  pclose(p);
  return lines;
}

}  // namespace bench
