// Sprites per 60 Hz frame through the script path, end to end: a written
// package whose one instance's draw event calls draw_sprite_ext N times on
// one 32 x 32 page (blended), its frame drawn by the runner's own draw pass
// at 1280 x 720 on llvmpipe (under xvfb-run when it is installed, else
// SDL_VIDEODRIVER=offscreen). Each run reports
// the frames per second it held over 120 frames; N is found by bisection as
// the largest count that still holds 59.5. "instances" runs the same rounds
// on a room of N instances of a second object, each moving in its step event
// and drawing itself with draw_self; "instances N" times N of them once and
// keeps the written package for a profiler; "unpaced" times rooms of
// 1,000, 5,000 and 10,000 movers with no pacing, each round's frame time
// beside LÖVE's, and "instances" prints the same after its bisection;
// "sweep" times 0 to 10,000 movers unpaced, unpinned and then pinned to five
// processors ("pinned" before any mode pins that mode). With "love"
// (LÖVE 11) and xvfb-run on the PATH, the same rooms and the empty frame run
// there too, in rounds interleaved with the runner's, and the medians and
// their ratios are printed.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "LoveReference.h"
#include "support/Assembler.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerProcess.h"
#include "support/SpriteChunkWriter.h"

namespace {

using bench::Largest;
using bench::Median;
using bench::Spread;
using bench::SpreadOf;

std::string Arg(double v) { return "push.d " + std::to_string(v) + "\nconv.d.v\n"; }

// movers: instances of a second object with the sprite, each stepping one
// pixel right and drawing itself with draw_self. background: the room's
// instances on a layer over a background layer that fills the frame black,
// as a room made in the editor has. view: the room seen through one view of
// the whole window that clears its background each frame, the clear that
// lets the frame draw straight into the window.
test::Package SpritePackage(int32_t movers = 0, bool background = false, bool view = false) {
  test::PackageWriter w;
  w.header().width = 1280;
  w.header().height = 720;
  test::WriteTexturePages(w, {{test::PngFile(std::vector<uint32_t>(32 * 32, 0xFFFFFFFFu), 32, 32), 32, 32}});
  std::vector<test::PageEntryDesc> entries(1);
  entries[0].w = entries[0].h = entries[0].cropWidth = entries[0].cropHeight = entries[0].width = entries[0].height =
      32;
  test::WritePageEntries(w, entries);
  std::vector<test::SpriteRecordDesc> sprites(1);
  sprites[0].name = "spr_quad";
  sprites[0].width = sprites[0].height = 32;
  sprites[0].bbox[2] = sprites[0].bbox[3] = 31;
  sprites[0].collisionKind = 0;
  sprites[0].entries = {"tpe0"};
  test::WriteSprites(w, sprites);
  const auto text = [&](const std::string& s) { return "push.s " + std::to_string(w.addString(s)) + "\nconv.s.v\n"; };
  std::string draw = "push.v self.x\npush.d 0\nset.d.v eq\nbf counted\n" + text("KOVRA_BENCH_SPRITES") +
                     "call.i environment_get_variable 1\ncall.i real 1\npop.v.v global.n\n" + Arg(0) +
                     text("KOVRA_BENCH_SPEED") + "call.i environment_get_variable 1\ncall.i real 1\n" +
                     "call.i game_set_speed 2\npopz.v\n" +
                     // Paced by sleeping, as the LOVE loop beside it is: a runner counting
                     // vertical blanks under Xvfb waits for emulated refreshes that LOVE,
                     // without vsync, never waits for.
                     Arg(0) + "call.i display_set_timing_method 1\npopz.v\ncounted:\n";
  draw += "push.d 0\nconv.d.v\npop.v.v global.i\nloop:\npush.v global.i\npush.v global.n\nset.v.v lt\nbf done\n";
  // draw_sprite_ext(sprite, 0, x, y, 1, 1, 0, c_white, 0.5) at ((i * 37) mod 1248, (i * 53) mod 688)
  draw += Arg(0.5) + Arg(0xFFFFFF) + Arg(0) + Arg(1) + Arg(1);
  draw += "push.v global.i\n" + Arg(53) + "mul.v.v\n" + Arg(688) + "mod.v.v\n";
  draw += "push.v global.i\n" + Arg(37) + "mul.v.v\n" + Arg(1248) + "mod.v.v\n";
  draw += Arg(0) + Arg(0) + "call.i draw_sprite_ext 9\npopz.v\n";
  draw += "push.v global.i\n" + Arg(1) + "add.v.v\npop.v.v global.i\nb loop\ndone:\n";
  draw += "push.v self.x\n" + Arg(1) + "add.v.v\npop.v.v self.x\n";
  draw += "push.v self.x\npush.d 30\nset.d.v eq\nbf notstart\ncall.i get_timer 0\npop.v.v global.t0\nnotstart:\n";
  draw += "push.v self.x\npush.d 150\nset.d.v eq\nbf notend\n" + text("said:fps ") + Arg(120000000) +
          "call.i get_timer 0\npush.v global.t0\nsub.v.v\ndiv.v.v\ncall.i string 1\nadd.v.v\n"
          "call.i show_debug_message 1\npopz.v\n" +
          Arg(0) + "call.i game_end 1\npopz.v\nnotend:\nexit.i";
  test::ObjectDef o;
  o.name = "painter";
  o.events = {{8, 0, w.addProgram("krl_Object_painter_Draw_0", test::Assembler().allowUnboundNames().assemble(draw))}};
  test::ObjectDef mover;
  mover.name = "mover";
  mover.sprite = 0;
  const std::string step = "push.v self.x\n" + Arg(1) + "add.v.v\n" + Arg(1248) + "mod.v.v\npop.v.v self.x\nexit.i";
  mover.events = {{3, 0, w.addProgram("krl_Object_mover_Step_0", test::Assembler().allowUnboundNames().assemble(step))},
                  {8, 0,
                   w.addProgram("krl_Object_mover_Draw_0",
                                test::Assembler().allowUnboundNames().assemble("call.i draw_self 0\npopz.v\nexit.i"))}};
  test::RoomDef room;
  room.width = 1280;
  room.height = 720;
  room.instances = {test::RoomInstanceDef{0, 0, 0, 100001}};
  room.creationOrder = {100001};
  if (view) {
    test::RoomViewDef whole;
    whole.w = whole.portW = 1280;
    whole.h = whole.portH = 720;
    room.views = {whole};
    room.flags |= 3;
  }
  for (int32_t i = 0; i < movers; ++i) {
    const int32_t id = 100002 + i;
    room.instances.push_back(test::RoomInstanceDef{(i * 37) % 1248, (i * 53) % 688, 1, id});
    room.creationOrder.push_back(id);
  }
  if (background) {
    test::RoomLayerDef back;
    back.name = "Background";
    back.id = 1;
    back.kind = 1;
    back.depth = 100;
    back.bgColour = 0xFF000000u;
    test::RoomLayerDef things;
    things.name = "Instances";
    things.id = 2;
    things.kind = 2;
    things.instances = room.creationOrder;
    room.layers = {back, things};
  }
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, {o, mover}, 17);
  test::WriteRoomChunk(w, {room});
  return w.build();
}

bool HaveXvfb() { return system("test -x /usr/bin/xvfb-run") == 0; }

// speed: the game's frames per second asked for; above what a frame costs
// the loop never waits, so the frames per second show that cost.
// exe: the runner to time ("" for this build's, or KOVRA_BENCH_EXE's).
double FramesPerSecond(const std::string& folder, int32_t sprites, int32_t speed = 60, const std::string& exe = "") {
  test::ProcessOptions options;
  options.env = {{"TMPDIR", folder + "/"},
                 {"XDG_DATA_HOME", folder},
                 {"SDL_VIDEODRIVER", "offscreen"},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"KOVRA_BENCH_SPRITES", std::to_string(sprites)},
                 {"KOVRA_BENCH_SPEED", std::to_string(speed)}};
  options.workingFolder = folder;
  // 150 frames of a large room on a busy machine take longer than a test's run.
  options.timeoutMs = 300000;
  // KOVRA_BENCH_EXE times another build of the runner beside this one.
  const char* other = getenv("KOVRA_BENCH_EXE");
  const std::string runner = !exe.empty() ? exe : other != nullptr && *other != 0 ? other : KOVRA_EXE;
  std::vector<std::string> args = {"-noerrors", "-game", folder + "/data.win"};
  // Under xvfb-run the runner shows a 1280 x 720 window on the same X
  // server LÖVE draws on; the offscreen driver's display is 1024 x 768 and
  // would shrink the window (KOVRA_BENCH_OFFSCREEN=1 asks for it anyway).
  const char* offscreen = getenv("KOVRA_BENCH_OFFSCREEN");
  test::ProcessResult r;
  if (HaveXvfb() && (offscreen == nullptr || *offscreen != '1')) {
    for (auto& [name, value] : options.env)
      if (name == "SDL_VIDEODRIVER") value = "x11";
    args.insert(args.begin(), {"-a", "-s", "-screen 0 1280x720x24", runner});
    r = test::RunProcess("/usr/bin/xvfb-run", args, options);
  } else {
    r = test::RunProcess(runner, args, options);
  }
  const size_t at = r.out.find("said:fps ");
  return at == std::string::npos ? 0.0 : std::atof(r.out.c_str() + at + 9);
}

// The same room in LÖVE: N movers stepping one pixel right and drawn at
// their place, paced to the asked speed by sleeping to each frame's
// deadline; frames 30 to 150 are timed, as the runner's are.
const char* kLoveMain = R"(local img, n, speed, xs, ys, frame, t0
function love.load()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  img = love.graphics.newImage(data)
  n = tonumber(os.getenv("KOVRA_BENCH_MOVERS")) or 0
  speed = tonumber(os.getenv("KOVRA_BENCH_SPEED")) or 60
  xs, ys, frame = {}, {}, 0
  for i = 0, n - 1 do xs[i] = (i * 37) % 1248; ys[i] = (i * 53) % 688 end
end
function love.run()
  love.load()
  local period, deadline = 1 / speed, love.timer.getTime()
  return function()
    love.event.pump()
    for i = 0, n - 1 do xs[i] = (xs[i] + 1) % 1248 end
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setColor(1, 1, 1, 1)
    for i = 0, n - 1 do love.graphics.draw(img, xs[i], ys[i]) end
    love.graphics.present()
    frame = frame + 1
    if frame == 30 then t0 = love.timer.getTime() end
    if frame == 150 then
      print(string.format("FPS %f", 120 / (love.timer.getTime() - t0)))
      return 0
    end
    deadline = deadline + period
    local now = love.timer.getTime()
    if deadline > now then love.timer.sleep(deadline - now) else deadline = now end
  end
end
)";

double LoveFramesPerSecond(const std::string& folder, int32_t movers, int32_t speed = 60) {
  double fps = 0;
  const std::string env =
      "KOVRA_BENCH_MOVERS=" + std::to_string(movers) + " KOVRA_BENCH_SPEED=" + std::to_string(speed);
  for (const std::string& line : bench::RunLove(folder + "/love", kLoveMain, env))
    sscanf(line.c_str(), "FPS %lf", &fps);
  return fps;
}

void WritePackage(const std::string& folder, const test::Package& p) {
  std::ofstream(folder + "/data.win", std::ios::binary)
      .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
}

// A frame's cost in milliseconds from a run's frames per second; 0 for a
// run that printed none.
double FrameMs(double fps) { return fps > 0 ? 1000.0 / fps : 0.0; }

// Unpaced rooms of N movers: each round times the runner and LÖVE once,
// the one that starts swapping from round to round, so a busy spell of the
// machine falls on both; the ratio of each round's frame times is kept.
// background: the movers over a black background layer, whose fill stands
// where LÖVE's clear does. With KOVRA_BENCH_BEFORE naming another build of
// the runner, that build runs in each round too, just before this one, so a
// change is measured against what it replaced under the same load.
void UnpacedRounds(const std::string& folder, int32_t rounds, bool background = false,
                   const std::vector<int32_t>& counts = {1000, 5000, 10000}, bool view = false) {
  const bool love = bench::HaveLove();
  const char* beforeExe = getenv("KOVRA_BENCH_BEFORE");
  const bool before = beforeExe != nullptr && *beforeExe != 0;
  struct Row {
    int32_t n;
    Spread runner, love, ratio, previous, previousRatio;
  };
  std::vector<Row> rows;
  for (const int32_t n : counts) {
    WritePackage(folder, SpritePackage(n, background, view));
    std::vector<double> ours, theirs, ratios, earlier, earlierRatios;
    for (int32_t round = 0; round < rounds; ++round) {
      double mine = 0, other = 0, old = 0;
      const auto runner = [&] {
        if (before) old = FrameMs(FramesPerSecond(folder, 0, 2000, beforeExe));
        mine = FrameMs(FramesPerSecond(folder, 0, 2000));
      };
      const auto reference = [&] { other = love ? FrameMs(LoveFramesPerSecond(folder, n, 2000)) : 0.0; };
      bench::InTurn(round, runner, reference);
      // A run that printed no frame rate (0) is shown but kept out of the medians.
      if (mine > 0) ours.push_back(mine);
      printf("unpaced %d, round %d: runner %.3f ms", n, round + 1, mine);
      if (before) {
        if (old > 0) earlier.push_back(old);
        printf(", before %.3f ms", old);
      }
      if (love) {
        if (other > 0) theirs.push_back(other);
        if (mine > 0 && other > 0) ratios.push_back(mine / other);
        if (old > 0 && other > 0) earlierRatios.push_back(old / other);
        printf(", love %.3f ms", other);
      }
      printf("\n");
      fflush(stdout);
    }
    Row row{n, SpreadOf(ours), SpreadOf(theirs), SpreadOf(ratios), SpreadOf(earlier), SpreadOf(earlierRatios)};
    rows.push_back(row);
    const Spread& o = row.runner;
    printf("unpaced %d movers%s: runner %.3f ms a frame (%.3f-%.3f)", n, background ? " over a background" : "",
           o.median, o.low, o.high);
    if (before) printf(", before %.3f ms (%.3f-%.3f)", row.previous.median, row.previous.low, row.previous.high);
    if (love) {
      const Spread &t = row.love, &r = row.ratio;
      printf(", love %.3f ms (%.3f-%.3f); frame time runner / love = %.2f (%.2f-%.2f), fps %.2fx love's", t.median,
             t.low, t.high, r.median, r.low, r.high, r.median > 0 ? 1.0 / r.median : 0.0);
    }
    printf("\n");
    fflush(stdout);
  }
  // The table of all counts, as medians of the per-round ratios (ranges in brackets).
  printf("\n%8s | %-22s | %-22s | %-24s", "movers", "runner ms", "love ms", "runner / love frame");
  if (before) printf(" | %-22s | %-24s", "before ms", "before / love frame");
  printf("\n");
  for (const Row& r : rows) {
    printf("%8d | %6.3f (%6.3f-%6.3f) | %6.3f (%6.3f-%6.3f) | %5.2f (%4.2f-%4.2f) %4.2fx", r.n, r.runner.median,
           r.runner.low, r.runner.high, r.love.median, r.love.low, r.love.high, r.ratio.median, r.ratio.low,
           r.ratio.high, r.ratio.median > 0 ? 1.0 / r.ratio.median : 0.0);
    if (before)
      printf(" | %6.3f (%6.3f-%6.3f) | %5.2f (%4.2f-%4.2f) %4.2fx", r.previous.median, r.previous.low,
             r.previous.high, r.previousRatio.median, r.previousRatio.low, r.previousRatio.high,
             r.previousRatio.median > 0 ? 1.0 / r.previousRatio.median : 0.0);
    printf("\n");
  }
  fflush(stdout);
}

// The instance workload: the largest room of movers that holds 59.5, and
// the empty room's frame unpaced, beside LÖVE's in interleaved rounds.
int InstanceRounds(const std::string& folder, int32_t only, int32_t rounds, bool view = false) {
  if (only >= 0) {
    WritePackage(folder, SpritePackage(only, false, view));
    const double unpaced = FramesPerSecond(folder, 0, 2000);
    printf("runner: %d instances with draw_self: %.1f fps paced, %.3f ms a frame unpaced\n", only,
           FramesPerSecond(folder, 0), unpaced > 0 ? 1000.0 / unpaced : 0.0);
    printf("runner: package kept in %s\n", folder.c_str());
    return 0;
  }
  const bool love = bench::HaveLove();
  std::vector<double> ours, theirs, oursEmpty, theirsEmpty;
  std::vector<double> heldRatios;
  for (int32_t round = 0; round < rounds; ++round) {
    const auto runner = [&] {
      WritePackage(folder, SpritePackage(0, false, view));
      oursEmpty.push_back(FrameMs(FramesPerSecond(folder, 0, 2000)));
      ours.push_back(Largest([&](int32_t n) {
        WritePackage(folder, SpritePackage(n, false, view));
        return FramesPerSecond(folder, 0) >= 59.5;
      }, 500));
    };
    const auto reference = [&] {
      if (!love) return;
      theirsEmpty.push_back(FrameMs(LoveFramesPerSecond(folder, 0, 2000)));
      theirs.push_back(Largest([&](int32_t n) { return LoveFramesPerSecond(folder, n) >= 59.5; }, 500));
    };
    bench::InTurn(round, runner, reference);
    printf("round %d: runner %.0f instances, empty %.3f ms", round + 1, ours.back(), oursEmpty.back());
    if (love) {
      heldRatios.push_back(ours.back() / std::max(theirs.back(), 1.0));
      printf("; love %.0f instances, empty %.3f ms", theirs.back(), theirsEmpty.back());
    }
    printf("\n");
    fflush(stdout);
  }
  printf("runner: %.0f instances with a step event and draw_self hold 60 fps at 1280 x 720 (median of %d)\n",
         Median(ours), rounds);
  printf("runner: an empty room's frame costs %.3f ms unpaced (median)\n", Median(oursEmpty));
  if (love) {
    const Spread r = SpreadOf(heldRatios);
    printf("love:   %.0f instances hold 60 fps; ratio runner / love = %.2f (rounds %.2f, %.2f-%.2f)\n",
           Median(theirs), Median(ours) / std::max(Median(theirs), 1.0), r.median, r.low, r.high);
    printf("love:   an empty frame costs %.3f ms unpaced; ratio runner / love = %.2f\n", Median(theirsEmpty),
           Median(oursEmpty) / std::max(Median(theirsEmpty), 1e-9));
  } else {
    printf("love:   not run (needs love and xvfb-run)\n");
  }
  fflush(stdout);
  UnpacedRounds(folder, rounds, false, {1000, 5000, 10000}, view);
  std::filesystem::remove_all(folder);
  return 0;
}

// Keeps this process, and so the runners and LÖVE it starts, on the first
// five processors it may use; false when it has fewer.
bool PinToFive(const cpu_set_t& allowed) {
  cpu_set_t five;
  CPU_ZERO(&five);
  int32_t kept = 0;
  for (int32_t cpu = 0; cpu < CPU_SETSIZE && kept < 5; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &five);
      ++kept;
    }
  return kept == 5 && sched_setaffinity(0, sizeof(five), &five) == 0;
}

void PrintLoad(const char* when) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) printf("load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
  fflush(stdout);
}

// The unpaced sweep from no movers to 10,000, first on every processor and
// then pinned to five, each half with its table.
int Sweep(const std::string& folder, int32_t rounds, bool view) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 1;
  for (const bool pinned : {false, true}) {
    if (pinned && !PinToFive(allowed)) {
      printf("pinned: fewer than five processors; not run\n");
      break;
    }
    printf("\n== %s ==\n", pinned ? "pinned to 5 processors" : "unpinned");
    PrintLoad("before");
    UnpacedRounds(folder, rounds, false, {0, 10, 100, 1000, 5000, 10000}, view);
    PrintLoad("after");
  }
  sched_setaffinity(0, sizeof(allowed), &allowed);
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace

// "runner_sprite_bench pinned MODE ..." runs MODE on five processors.
// "runner_sprite_bench empty" times only the empty room, unpaced;
// "empty background" the same room over a background fill.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "pinned") {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0 || !PinToFive(allowed)) {
      fprintf(stderr, "runner_sprite_bench: cannot pin to five processors\n");
      return 1;
    }
    --argc;
    ++argv;
    argv[0] = argv[-1];
  }
  const bool emptyOnly = argc > 1 && std::string(argv[1]) == "empty";
  char name[] = "/tmp/kovra-sprite-bench-XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const std::string folder = name;
  // "instances" runs 3 rounds, "rounds R" R of them ("rounds R view": the
  // rooms through a view that clears); "instances N" times one room of N (0
  // too) and keeps its package ("instances N view": through a view that clears).
  if (argc > 1 && std::string(argv[1]) == "instances")
    return InstanceRounds(folder, argc > 2 ? std::max(atoi(argv[2]), 0) : -1, 3,
                          argc > 3 && std::string(argv[3]) == "view");
  if (argc > 1 && std::string(argv[1]) == "rounds")
    return InstanceRounds(folder, -1, argc > 2 ? std::max(atoi(argv[2]), 1) : 3,
                          argc > 3 && std::string(argv[3]) == "view");
  // "sweep R": the unpaced rooms of 0, 10, 100, 1,000, 5,000 and 10,000
  // movers, R rounds (5), unpinned and then pinned to five processors;
  // "sweep R view" the same rooms through a view that clears.
  if (argc > 1 && std::string(argv[1]) == "sweep")
    return Sweep(folder, argc > 2 ? std::max(atoi(argv[2]), 1) : 5, argc > 3 && std::string(argv[3]) == "view");
  // "unpaced R": only the unpaced rooms of 1,000, 5,000 and 10,000, R rounds
  // (5); "unpaced R background" the same rooms over a background layer;
  // "unpaced R view N ..." the rooms of the counts given (or those three)
  // through a view that clears.
  if (argc > 1 && std::string(argv[1]) == "unpaced") {
    const bool view = argc > 3 && std::string(argv[3]) == "view";
    std::vector<int32_t> counts;
    for (int32_t i = 4; view && i < argc; ++i) counts.push_back(std::max(atoi(argv[i]), 0));
    if (counts.empty()) counts = {1000, 5000, 10000};
    UnpacedRounds(folder, argc > 2 ? std::max(atoi(argv[2]), 1) : 5, argc > 3 && std::string(argv[3]) == "background",
                  counts, view);
    std::filesystem::remove_all(folder);
    return 0;
  }
  WritePackage(folder, SpritePackage(0, emptyOnly && argc > 2 && std::string(argv[2]) == "background"));
  // 2000 frames a second: well past the frame's cost, and the game's own
  // threads that pace by the game's speed still sleep between passes.
  const double unpaced = FramesPerSecond(folder, 0, 2000);
  if (unpaced > 0) printf("runner: an empty room's frame costs %.2f ms unpaced\n", 1000.0 / unpaced);
  if (emptyOnly) {
    std::filesystem::remove_all(folder);
    return 0;
  }
  const double empty = FramesPerSecond(folder, 0);
  printf("runner: empty room holds %.1f fps\n", empty);
  for (const int32_t n : {1000, 4000})
    printf("runner: %d draw_sprite_ext calls per frame hold %.1f fps\n", n, FramesPerSecond(folder, n));
  if (empty < 59.5) {
    printf("runner: the empty room misses 60 fps; no bisection\n");
    std::filesystem::remove_all(folder);
    return 0;
  }
  const int32_t lo = Largest([&](int32_t n) { return FramesPerSecond(folder, n) >= 59.5; }, 500);
  printf("runner: %d draw_sprite_ext calls per frame hold 60 fps at 1280 x 720\n", lo);
  std::filesystem::remove_all(folder);
  return 0;
}
