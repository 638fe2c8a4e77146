// The time from a game's last frame to the end of its process, beside LÖVE's.
// A written package draws ten frames; the tenth prints a line and calls
// game_end, and the object's Game End event writes a text file it leaves
// open (the runner must close it) and prints a second line. The bench reads
// the child's output through a pipe and times from the first line to the
// child's exit as waitpid sees it. LÖVE 11 runs a main.lua that prints its
// line after its tenth frame and returns from its loop. Both draw on the
// same X server: without DISPLAY the bench runs itself again under xvfb-run.
// Rounds are interleaved; the medians, ranges and the ratio are printed.
// "runner" times only the runner; "keep" writes the package and names its
// folder (for a profiler) without running; a number is the rounds.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"

extern char** environ;

namespace {

using bench::Median;

using Clock = std::chrono::steady_clock;

constexpr int32_t kDraw = 8, kOther = 7, kGameEnd = 3;

test::Package ExitPackage() {
  test::PackageWriter w;
  w.header().width = 640;
  w.header().height = 480;
  const auto text = [&](const std::string& s) { return "push.s " + std::to_string(w.addString(s)) + "\nconv.s.v\n"; };
  const std::string draw = "push.v self.x\npush.e 1\nadd.i.v\npop.v.v self.x\n"
                           "push.v self.x\npush.d 10\nset.d.v eq\nbf notyet\n" +
                           text("said:last frame") + "call.i show_debug_message 1\npopz.v\n" +
                           "push.e 0\nconv.i.v\ncall.i game_end 1\npopz.v\nnotyet:\nexit.i";
  const std::string gameEnd = text("exit.txt") + "call.i file_text_open_write 1\npop.v.v self.f\n" + text("kept") +
                              "push.v self.f\ncall.i file_text_write_string 2\npopz.v\n" + text("said:game end") +
                              "call.i show_debug_message 1\npopz.v\nexit.i";
  test::ObjectDef o;
  o.name = "ender";
  o.events = {
      {kDraw, 0, w.addProgram("krl_Object_ender_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))},
      {kOther, kGameEnd,
       w.addProgram("krl_Object_ender_Other_3", test::Assembler().allowUnboundNames().assemble(gameEnd))}};
  test::RoomDef room;
  room.width = 640;
  room.height = 480;
  room.instances = {test::RoomInstanceDef{0, 0, 0, 100001}};
  room.creationOrder = {100001};
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, {o}, 17);
  test::WriteRoomChunk(w, {room});
  return w.build();
}

const char* kLoveMain = R"(function love.run()
  local frame = 0
  return function()
    love.event.pump()
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.present()
    frame = frame + 1
    if frame == 10 then
      print("said:last frame")
      io.stdout:flush()
      return 0
    end
    love.timer.sleep(1 / 60)
  end
end
)";

struct Timing {
  double exitMs = -1;  // from the line to the exit; negative: it failed
  std::string out;
};

// Runs the program with extra environment entries, timing from the output
// line holding marker to the child's exit (at most 30 s in all).
Timing TimeExit(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& folder,
                const char* marker) {
  Timing t;
  int fds[2];
  if (pipe(fds) != 0) return t;
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) envText.emplace_back(*e);
  envText.insert(envText.end(), env.begin(), env.end());
  const pid_t pid = fork();
  if (pid < 0) return t;
  if (pid == 0) {
    dup2(fds[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    close(fds[0]);
    close(fds[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> args, envs;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : envText) envs.push_back(const_cast<char*>(e.c_str()));
    envs.push_back(nullptr);
    execve(args[0], args.data(), envs.data());
    _exit(127);
  }
  close(fds[1]);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  Clock::time_point seen{};
  bool found = false;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    t.out.append(buffer, static_cast<size_t>(n));
    if (!found && t.out.find(marker) != std::string::npos) {
      seen = Clock::now();
      found = true;
    }
  }
  close(fds[0]);
  int status = 0;
  // The output closes with the process, but a child may hand its pipe to
  // another: wait for the exit itself, bounded.
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return t;
    }
    usleep(200);
  }
  const Clock::time_point exited = Clock::now();
  if (found && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    t.exitMs = std::chrono::duration<double, std::milli>(exited - seen).count();
  return t;
}

std::string Found(const std::string& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().filename() != name) continue;
    std::ifstream in(entry.path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const bool runnerOnly = argc > 1 && strcmp(argv[1], "runner") == 0;
  const int rounds = argc > 1 && atoi(argv[1]) > 0 ? atoi(argv[1]) : 9;
  const char* display = getenv("DISPLAY");
  if ((display == nullptr || *display == 0) && getenv("KOVRA_EXIT_BENCH_AGAIN") == nullptr &&
      system("test -x /usr/bin/xvfb-run") == 0) {
    setenv("KOVRA_EXIT_BENCH_AGAIN", "1", 1);
    std::vector<char*> again = {const_cast<char*>("/usr/bin/xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x720x24")};
    for (int k = 0; k < argc; ++k) again.push_back(argv[k]);
    again.push_back(nullptr);
    execv(again[0], again.data());
    perror("xvfb-run");
    return 1;
  }
  const bool x11 = display != nullptr && *display != 0;
  const std::string folder = std::filesystem::temp_directory_path() / ("kovra_exit_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder + "/love");
  const test::Package package = ExitPackage();
  std::ofstream(folder + "/data.win", std::ios::binary)
      .write(reinterpret_cast<const char*>(package.image.data()), static_cast<std::streamsize>(package.image.size()));
  std::ofstream(folder + "/love/main.lua") << kLoveMain;
  std::ofstream(folder + "/love/conf.lua")
      << "function love.conf(t) t.window.width = 640; t.window.height = 480; t.window.vsync = 0 end\n";
  if (argc > 1 && strcmp(argv[1], "keep") == 0) {
    printf("package kept in %s\n", folder.c_str());
    return 0;
  }
  const bool love = !runnerOnly && x11 && system("command -v love >/dev/null 2>&1") == 0;
  std::string lovePath;
  if (love) {
    FILE* p = popen("command -v love", "r");
    char line[512] = {};
    if (p != nullptr && fgets(line, sizeof line, p) != nullptr) lovePath = std::string(line, strcspn(line, "\n"));
    if (p != nullptr) pclose(p);
  }

  const std::vector<std::string> runnerEnv = {"XDG_DATA_HOME=" + folder + "/data", "TMPDIR=" + folder + "/",
                                              std::string("SDL_VIDEODRIVER=") + (x11 ? "x11" : "offscreen"),
                                              "SDL_AUDIODRIVER=dummy"};
  std::vector<double> mine, theirs, ratios;
  int failures = 0;
  for (int round = 0; round < rounds; ++round) {
    std::filesystem::remove_all(folder + "/data");
    const Timing r = TimeExit({KOVRA_EXE, "-noerrors", "-game", folder + "/data.win"}, runnerEnv, folder,
                              "said:last frame");
    const bool ended = r.out.find("said:game end") != std::string::npos;
    const bool kept = Found(folder + "/data", "exit.txt").find("kept") != std::string::npos;
    if (r.exitMs < 0 || !ended || !kept) {
      printf("runner round %d failed (exit %s, game end %s, file %s)\n", round, r.exitMs < 0 ? "no" : "yes",
             ended ? "ran" : "missing", kept ? "kept" : "lost");
      ++failures;
      continue;
    }
    mine.push_back(r.exitMs);
    if (!love) continue;
    const Timing l = TimeExit({lovePath, folder + "/love"}, {}, folder, "said:last frame");
    if (l.exitMs < 0) continue;
    theirs.push_back(l.exitMs);
    ratios.push_back(r.exitMs / l.exitMs);
  }
  std::filesystem::remove_all(folder);
  if (mine.empty()) return 1;
  printf("last frame to exit, %zu rounds (%s)\n", mine.size(), x11 ? "X11" : "offscreen");
  printf("  runner %8.1f ms [%.1f-%.1f]\n", Median(mine), *std::min_element(mine.begin(), mine.end()),
         *std::max_element(mine.begin(), mine.end()));
  if (!theirs.empty()) {
    printf("  love   %8.1f ms [%.1f-%.1f]\n", Median(theirs), *std::min_element(theirs.begin(), theirs.end()),
           *std::max_element(theirs.begin(), theirs.end()));
    printf("  ratio runner / love %.2fx [%.2f-%.2f]\n", Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
           *std::max_element(ratios.begin(), ratios.end()));
  }
  return failures == 0 ? 0 : 1;
}
