// Sprites per 60 Hz frame through the script path, end to end: a written
// package whose one instance's draw event calls draw_sprite_ext N times on
// one 32 x 32 page (blended), its frame drawn by the runner's own draw pass
// at 1280 x 720 on llvmpipe (SDL_VIDEODRIVER=offscreen). Each run reports
// the frames per second it held over 120 frames; N is found by bisection as
// the largest count that still holds 59.5. "instances" runs the same rounds
// on a room of N instances of a second object, each moving in its step event
// and drawing itself with draw_self; "instances N" with N above 0 times N of
// them once and keeps the written package for a profiler.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerProcess.h"
#include "support/SpriteChunkWriter.h"

namespace {

std::string Arg(double v) { return "push.d " + std::to_string(v) + "\nconv.d.v\n"; }

// movers: instances of a second object with the sprite, each stepping one
// pixel right and drawing itself with draw_self.
test::Package SpritePackage(int32_t movers = 0) {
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
                     "call.i game_set_speed 2\npopz.v\ncounted:\n";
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
  for (int32_t i = 0; i < movers; ++i) {
    const int32_t id = 100002 + i;
    room.instances.push_back(test::RoomInstanceDef{(i * 37) % 1248, (i * 53) % 688, 1, id});
    room.creationOrder.push_back(id);
  }
  w.linkReferences();
  w.header().roomOrder = {0};
  test::WriteObjectChunk(w, {o, mover}, 17);
  test::WriteRoomChunk(w, {room});
  return w.build();
}

// speed: the game's frames per second asked for; above what a frame costs
// the loop never waits, so the frames per second show that cost.
double FramesPerSecond(const std::string& folder, int32_t sprites, int32_t speed = 60) {
  test::ProcessOptions options;
  options.env = {{"TMPDIR", folder + "/"},
                 {"XDG_DATA_HOME", folder},
                 {"SDL_VIDEODRIVER", "offscreen"},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"KOVRA_BENCH_SPRITES", std::to_string(sprites)},
                 {"KOVRA_BENCH_SPEED", std::to_string(speed)}};
  options.workingFolder = folder;
  // KOVRA_BENCH_EXE times another build of the runner beside this one.
  const char* exe = getenv("KOVRA_BENCH_EXE");
  const test::ProcessResult r = test::RunProcess(exe != nullptr && *exe != 0 ? exe : KOVRA_EXE,
                                                 {"-noerrors", "-game", folder + "/data.win"}, options);
  const size_t at = r.out.find("said:fps ");
  return at == std::string::npos ? 0.0 : std::atof(r.out.c_str() + at + 9);
}

void WritePackage(const std::string& folder, const test::Package& p) {
  std::ofstream(folder + "/data.win", std::ios::binary)
      .write(reinterpret_cast<const char*>(p.image.data()), static_cast<std::streamsize>(p.image.size()));
}

// The instance workload: the largest room of movers that holds 59.5.
int InstanceRounds(const std::string& folder, int32_t only) {
  if (only > 0) {
    WritePackage(folder, SpritePackage(only));
    const double unpaced = FramesPerSecond(folder, 0, 2000);
    printf("runner: %d instances with draw_self: %.1f fps paced, %.3f ms a frame unpaced\n", only,
           FramesPerSecond(folder, 0), unpaced > 0 ? 1000.0 / unpaced : 0.0);
    printf("runner: package kept in %s\n", folder.c_str());
    return 0;
  }
  const auto holds = [&](int32_t n) {
    WritePackage(folder, SpritePackage(n));
    return FramesPerSecond(folder, 0) >= 59.5;
  };
  int32_t lo = 0, hi = 500;
  while (holds(hi)) {
    lo = hi;
    hi *= 2;
  }
  while (hi - lo > (lo > 0 ? lo / 50 : 10)) {
    const int32_t mid = (lo + hi) / 2;
    (holds(mid) ? lo : hi) = mid;
  }
  printf("runner: %d instances with a step event and draw_self hold 60 fps at 1280 x 720\n", lo);
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace

// "runner_sprite_bench empty" times only the empty room, unpaced.
int main(int argc, char** argv) {
  const bool emptyOnly = argc > 1 && std::string(argv[1]) == "empty";
  char name[] = "/tmp/kovra-sprite-bench-XXXXXX";
  if (mkdtemp(name) == nullptr) return 1;
  const std::string folder = name;
  if (argc > 1 && std::string(argv[1]) == "instances") return InstanceRounds(folder, argc > 2 ? atoi(argv[2]) : 0);
  WritePackage(folder, SpritePackage());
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
  int32_t lo = 0, hi = 500;
  while (FramesPerSecond(folder, hi) >= 59.5) {
    lo = hi;
    hi *= 2;
  }
  while (hi - lo > (lo > 0 ? lo / 50 : 10)) {
    const int32_t mid = (lo + hi) / 2;
    (FramesPerSecond(folder, mid) >= 59.5 ? lo : hi) = mid;
  }
  printf("runner: %d draw_sprite_ext calls per frame hold 60 fps at 1280 x 720\n", lo);
  std::filesystem::remove_all(folder);
  return 0;
}
