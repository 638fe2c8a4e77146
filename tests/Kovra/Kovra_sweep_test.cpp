// Every registered builtin, called by a written game's room code with no
// argument and with one undefined argument, each call in a try/catch of its
// own so that argument errors are caught and the next call runs. The runner
// must get through the whole list, print the end line and exit cleanly: in
// the sanitizer build under AddressSanitizer, in the plain build under
// valgrind (KOVRA_VALGRIND, the test labelled "slow").
//
// The list comes from the registry, filled by the same registrars as the
// runner's start-up. A builtin registered with n >= 1 arguments is entered
// with n wherever it is called (compiled calls pass n, method calls pad to
// n), so its "no argument" call passes n undefined values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Camera.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Run/Run_Functions.h"
#include "Platform/Truncate.h"
#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SpriteChunkWriter.h"

namespace {

// Left out, with the reason: they end or replace the run, or the sweep's
// own try/catch is built from them.
const std::set<std::string> kLeftOut = {
    "game_end",  // ends the run (the sweep ends with it)
    "game_restart",  // starts the game again from its first room
    "game_change",  // replaces the running game
    // The try/catch around each call: called on their own they would take
    // apart the handler the sweep stands in.
    "@@try_hook@@",
    "@@try_unhook@@",
    "@@finish_catch@@",
    "@@finish_finally@@",
};

struct Builtin {
  std::string name;
  int32_t argc;
};

std::vector<Builtin> RegisteredBuiltins() {
  Function_ResetRegistry();
  Camera_InitFunctions();
  InitKRLFunctions();
  std::vector<Builtin> all;
  for (int32_t i = 0; i < g_BuiltinCount; ++i) all.push_back({g_BuiltinTable[i].name, g_BuiltinTable[i].argc});
  Function_ResetRegistry();
  return all;
}

// try { body } catch (e) {}, the k-th of its code.
std::string Guarded(const std::string& body, size_t k, const std::string& catchOffset) {
  const std::string at = std::to_string(k);
  std::string s = "push.i -1\nconv.i.v\npush.i " + catchOffset + "\nconv.i.v\ncall.i @@try_hook@@ 2\npopz.v\n";
  s += body;
  s += "call.i @@try_unhook@@ 0\npopz.v\nb next" + at + "\n";
  s += "catch" + at + ":\ncall.i @@try_unhook@@ 0\npopz.v\npopz.v\ncall.i @@finish_catch@@ 0\npopz.v\n";
  s += "next" + at + ":\n";
  return s;
}

// Room code of the guarded statements, then the end line and, if ends,
// game_end(0); the catch offsets are known once the code is laid out, so it
// is assembled twice.
test::Program GuardedRoomCode(const std::vector<std::string>& statements, const std::string& endLine,
                              bool ends = true) {
  auto source = [&](const test::Program* laidOut) {
    std::string code;
    for (size_t k = 0; k < statements.size(); ++k) {
      const std::string offset =
          laidOut != nullptr ? std::to_string(laidOut->labels.at("catch" + std::to_string(k))) : "0";
      code += Guarded(statements[k], k, offset);
    }
    code += endLine + "call.i show_debug_message 1\npopz.v\n";
    if (ends) code += "push.i 0\nconv.i.v\ncall.i game_end 1\npopz.v\n";
    code += "exit.i\n";
    return code;
  };
  const test::Assembler assembler = test::Assembler().allowUnboundNames();
  const test::Program first = assembler.assemble(source(nullptr));
  return assembler.assemble(source(&first));
}

test::Package SweepRoomGame(test::PackageWriter& w, const test::Program& program) {
  const int32_t roomCode = w.addProgram("krl_RoomCC_rm_sweep_Create", program);
  w.linkReferences();
  w.header().roomOrder = {0};
  test::RoomDef room;
  room.name = "rm_sweep";
  room.creationCode = roomCode;
  test::WriteRoomChunk(w, {room});
  return w.build();
}

struct Sweep {
  test::Package package;
  int32_t calls = 0;
};

Sweep SweepGame() {
  std::vector<std::string> calls;
  for (const Builtin& b : RegisteredBuiltins()) {
    if (kLeftOut.count(b.name) != 0) continue;
    const int32_t fixed = b.argc > 0 ? b.argc : 0;
    for (const int32_t count : {fixed, fixed > 1 ? fixed : 1}) {
      std::string call;
      for (int32_t i = 0; i < count; ++i) call += "push.v builtin.undefined\n";
      calls.push_back(call + "call.i " + b.name + " " + std::to_string(count) + "\npopz.v\n");
    }
  }
  test::PackageWriter w;
  const std::string done = "push.s " + std::to_string(w.addString("sweep:done")) + "\nconv.s.v\n";
  return {SweepRoomGame(w, GuardedRoomCode(calls, done)), static_cast<int32_t>(calls.size())};
}

class BuiltinSweepTest : public test::RunnerFolderTest {
 protected:
  // Files the builtins make stay in the scratch folder; requests go to a
  // closed loopback port instead of the network.
  test::ProcessOptions SandboxOptions() const {
    test::ProcessOptions options;
    options.env = {{"TMPDIR", folder_ + "/"},     {"XDG_DATA_HOME", folder_},
                   {"XDG_CONFIG_HOME", folder_},  {"HOME", folder_},
                   {"http_proxy", "127.0.0.1:9"}, {"https_proxy", "127.0.0.1:9"},
                   {"HTTP_PROXY", "127.0.0.1:9"}, {"HTTPS_PROXY", "127.0.0.1:9"},
                   {"ALL_PROXY", "127.0.0.1:9"},  {"no_proxy", ""}};
    options.workingFolder = folder_;
    return options;
  }
  // The same with no screen and no sound device.
  test::ProcessResult RunSandboxedOffscreen(const test::Package& package) const {
    test::ProcessOptions options = SandboxOptions();
    options.env.push_back({"SDL_VIDEODRIVER", "offscreen"});
    options.env.push_back({"SDL_AUDIODRIVER", "dummy"});
    options.timeoutMs = test::kRunGuardMs;
    // Headless: no modal dialog waits for a user.
    return test::RunProcess(KOVRA_EXE, {"-headless", "-noerrors", "-game", WritePackage(package)}, options);
  }
  // Every thread's stack of a process running under valgrind, through its
  // gdb server (whose pipes are in the run's TMPDIR).
  static std::string ThreadsOf(int pid, const std::string& folder) {
    const std::string command = "TMPDIR='" + folder +
                                "/' timeout 120 gdb -q -batch -ex 'target remote | vgdb --pid=" + std::to_string(pid) +
                                "' -ex 'thread apply all bt 16' '" + KOVRA_EXE + "' 2>&1";
    std::string text = "threads of the runner:\n";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text + "(gdb could not be started)\n";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    pclose(pipe);
    return text;
  }
};

// The registry the runner starts with hands no name to the handler that
// reports "<name> is not implemented yet".
TEST(BuiltinRegistry, NoBuiltinIsLeftOnTheNotImplementedHandler) {
  Function_ResetRegistry();
  Camera_InitFunctions();
  InitKRLFunctions();
  std::vector<std::string> left;
  for (int32_t i = 0; i < g_BuiltinCount; ++i)
    if (g_BuiltinTable[i].handler == &F_NotImplementedYet) left.push_back(g_BuiltinTable[i].name);
  const int32_t count = g_BuiltinCount;
  Function_ResetRegistry();
  EXPECT_GT(count, 2000);
  EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(BuiltinSweepTest, EveryBuiltinTakesNoArgumentAndOneUndefinedArgument) {
  const Sweep sweep = SweepGame();
  ASSERT_GT(sweep.calls, 2000);
  const std::string game = WritePackage(sweep.package);
  test::ProcessOptions options = SandboxOptions();
  std::vector<std::string> args = {"-headless", "-noerrors", "-game", game};
  std::string program = KOVRA_EXE;
#ifdef KOVRA_VALGRIND
  options.timeoutMs = 15 * 60 * 1000;
  // valgrind runs one thread at a time; the fair hand-over keeps a thread
  // that spins from starving the one it waits for.
  args.insert(args.begin(), {"--error-exitcode=1", "--quiet", "--fair-sched=yes", program});
  program = KOVRA_VALGRIND;
  // A run that hangs shows where each of its threads stands.
  options.beforeKill = [this](int pid) { return ThreadsOf(pid, folder_); };
#else
  options.timeoutMs = test::kRunGuardMs;
#endif
  const test::ProcessResult r = test::RunProcess(program, args, options);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0) << r.err.substr(r.err.size() > 20000 ? r.err.size() - 20000 : 0);
  EXPECT_NE(r.out.find("sweep:done\n"), std::string::npos)
      << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
  EXPECT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 20000 ? r.err.size() - 20000 : 0);
}

// The builtins that take sizes, positions, offsets and ids (graphics, sprites,
// fonts, views and cameras, surfaces, motion and collision, paths, grids, the
// window, matrices and the number functions), called by an instance with the
// numbers at the ends of the range: each argument in turn one of them and the
// others 0 (the first of each kind of asset, made before), then every
// argument that number. Builtins that free assets come last, so the others
// find them. Runs on the offscreen device; the sanitizer build stops on
// undefined arithmetic as on a bad address.
const char* const kSizedPrefixes[] = {
    "draw_",    "sprite_",   "font_",    "view_",       "camera_",   "surface_",  "gpu_",     "texture_",
    "tileset_", "tilemap_",  "tile_",    "layer_",      "move_",     "motion_",   "place_",   "collision_",
    "point_",   "distance_", "position_", "instance_place", "instance_position", "mp_grid_", "matrix_",
    "window_",  "display_",  "path_",    "screen_",     "lengthdir_", "vertex_",   "part_",    "effect_",
    "fx_",      "shader_",   "skeleton_",
};
const std::set<std::string> kSizedMaths = {
    "abs",    "sign",   "round",  "floor",     "ceil",      "frac",  "sqr",   "sqrt",   "exp",   "ln",
    "log2",   "log10",  "logn",   "sin",       "cos",       "tan",   "arcsin", "arccos", "arctan", "arctan2",
    "dsin",   "dcos",   "dtan",   "darcsin",   "darccos",   "darctan", "darctan2", "power", "min", "max",
    "mean",   "median", "clamp",  "lerp",      "dot_product", "dot_product_3d", "dot_product_normalised",
    "dot_product_3d_normalised", "angle_difference", "irandom", "irandom_range", "random", "random_range",
    "degtorad", "radtodeg", "int64", "real",
};
// Builtins whose numbers, all at once, ask for that much work (steps of a
// move): called with one extreme number at a time only.
const std::set<std::string> kWorkCounts = {"move_and_collide"};
const char* const kExtremes[] = {"2147483647", "-2147483647", "2147483648", "-2147483648", "1e30", "-1e30", "nan"};

bool Sized(const std::string& name) {
  if (kLeftOut.count(name) != 0) return false;
  if (kSizedMaths.count(name) != 0) return true;
  for (const char* prefix : kSizedPrefixes)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}

bool Frees(const std::string& name) {
  for (const char* word : {"delete", "destroy", "free", "clear", "remove"})
    if (name.find(word) != std::string::npos) return true;
  return false;
}

std::string NumberText(const std::string& literal) { return "push.d " + literal + "\nconv.d.v\n"; }
std::string CallText(const std::string& name, const std::vector<std::string>& args) {
  std::string s;
  for (size_t k = args.size(); k-- > 0;) s += args[k];
  return s + "call.i " + name + " " + std::to_string(args.size()) + "\npopz.v\n";
}

// The first surface, sprite (two frames), font, path, grid, camera, vertex
// format and buffer, a layer and a particle system, type and emitter, so that
// id 0 names something.
std::vector<std::string> FirstAssetCalls() {
  const std::string zero = NumberText("0");
  return {
      CallText("surface_create", {NumberText("32"), NumberText("32")}),
      CallText("sprite_create_from_surface", {zero, zero, zero, NumberText("8"), NumberText("8"), zero, zero, zero, zero}),
      CallText("sprite_add_from_surface", {zero, zero, zero, zero, NumberText("8"), NumberText("8"), zero, zero}),
      CallText("font_add_sprite", {zero, NumberText("32"), NumberText("1"), zero}),
      CallText("path_add", {}),
      CallText("path_add_point", {zero, zero, zero, NumberText("100")}),
      CallText("path_add_point", {zero, NumberText("64"), NumberText("64"), NumberText("100")}),
      CallText("mp_grid_create", {zero, zero, NumberText("4"), NumberText("4"), NumberText("8"), NumberText("8")}),
      CallText("camera_create", {}),
      CallText("vertex_format_begin", {}),
      CallText("vertex_format_add_position", {}),
      CallText("vertex_format_add_colour", {}),
      CallText("vertex_format_end", {}),
      CallText("vertex_create_buffer", {}),
      CallText("layer_create", {zero}),
      CallText("part_system_create", {}),
      CallText("part_type_create", {}),
      CallText("part_emitter_create", {zero}),
  };
}

// Each chosen builtin with each extreme number, one argument at a time and
// then all at once; with freeing, the builtins that free assets come last,
// so the others find them, else they are left out. Of the chosen builtins,
// every shards-th from the shard-th on.
// A slot-0 target that is set is reset in the same statement, so that the
// stack of targets stays balanced and the calls after it draw where the event
// does (a set of slots 1 to 3 pushes nothing).
// The arguments other than the extreme one are `filler` (0 unless given).
std::vector<std::string> ExtremeCalls(bool (*chosen)(const std::string&), bool freeing, int shard = 0,
                                      int shards = 1, const std::string& filler = NumberText("0")) {
  const std::string& zero = filler;
  size_t sets = 0;
  auto call = [&](const std::string& name, const std::vector<std::string>& args, const char* first) {
    // The slot as the builtin reads it: through 64 bits, then its low 32.
    const bool pushes =
        name == "surface_set_target" ||
        (name == "surface_set_target_ext" && static_cast<int32_t>(TruncToInt64(std::strtod(first, nullptr))) == 0);
    if (!pushes) return CallText(name, args);
    const std::string unset = "unset" + std::to_string(sets++);
    std::string s;
    for (size_t k = args.size(); k-- > 0;) s += args[k];
    s += "call.i " + name + " " + std::to_string(args.size()) + "\nconv.v.b\nbf " + unset + "\n";
    return s + CallText("surface_reset_target", {}) + unset + ":\n";
  };
  std::vector<std::string> kept, frees;
  int seen = 0;
  for (const Builtin& b : RegisteredBuiltins()) {
    if (!chosen(b.name)) continue;
    if (seen++ % shards != shard) continue;
    const int32_t n = b.argc >= 0 ? b.argc : 4;
    if (n == 0) continue;
    if (!freeing && Frees(b.name)) continue;
    std::vector<std::string>& into = Frees(b.name) ? frees : kept;
    for (const char* extreme : kExtremes) {
      for (int32_t at = 0; at < n; ++at) {
        std::vector<std::string> args(static_cast<size_t>(n), zero);
        args[static_cast<size_t>(at)] = NumberText(extreme);
        into.push_back(call(b.name, args, at == 0 ? extreme : "0"));
      }
      if (n > 1 && kWorkCounts.count(b.name) == 0)
        into.push_back(call(b.name, std::vector<std::string>(static_cast<size_t>(n), NumberText(extreme)), extreme));
    }
  }
  kept.insert(kept.end(), frees.begin(), frees.end());
  return kept;
}

test::RoomDef SweepRoom() {
  test::RoomDef room;
  room.name = "rm_sweep";
  room.flags = 1;  // views on
  room.views = {test::RoomViewDef{}};
  return room;
}

Sweep ExtremeSweepGame(int shard, int shards, bool (*chosen)(const std::string&) = Sized) {
  std::vector<std::string> calls = FirstAssetCalls();
  const std::vector<std::string> sized = ExtremeCalls(chosen, true, shard, shards);
  calls.insert(calls.end(), sized.begin(), sized.end());
  test::PackageWriter w;
  const std::string done = "push.s " + std::to_string(w.addString("extremes:done")) + "\nconv.s.v\n";
  test::ObjectDef o;
  o.name = "sweeper";
  o.events = {{0, 0, w.addProgram("krl_Object_sweeper_Create_0", GuardedRoomCode(calls, done))}};
  return {test::OneInstanceGame(w, {o}, SweepRoom()), static_cast<int32_t>(calls.size())};
}

// A sweep's run: no signal, no sanitizer report, its done lines in order and
// a clean exit.
void ExpectRanClean(const test::ProcessResult& r, const std::vector<std::string>& doneLines) {
  const auto tail = [](const std::string& text, size_t n) { return text.substr(text.size() > n ? text.size() - n : 0); };
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0) << tail(r.err, 20000);
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err.substr(0, 20000);
  size_t from = 0;
  for (const std::string& line : doneLines) {
    const size_t at = r.out.find(line + "\n", from);
    EXPECT_NE(at, std::string::npos) << line << "\n" << tail(r.out, 4000);
    if (at != std::string::npos) from = at;
  }
  EXPECT_EQ(r.exitCode, 0) << tail(r.err, 20000);
}

// In shards, each a game of its own, so that each run stays short beside a
// busy machine and the shards run side by side.
constexpr int kSizedShards = 4;
class SizedSweepTest : public BuiltinSweepTest, public testing::WithParamInterface<int> {};

TEST_P(SizedSweepTest, SizedBuiltinsTakeTheEndsOfTheRange) {
#ifdef KOVRA_VALGRIND
  GTEST_SKIP() << "the sanitizer build's run: undefined arithmetic is what it looks for";
#endif
  const Sweep sweep = ExtremeSweepGame(GetParam(), kSizedShards);
  ASSERT_GT(sweep.calls, 5000 / kSizedShards);
  ExpectRanClean(RunOffscreen(sweep.package, {"-noerrors"}), {"extremes:done"});
}
INSTANTIATE_TEST_SUITE_P(Shards, SizedSweepTest, testing::Range(0, kSizedShards));

// Every other builtin that takes a number. The sized families were chosen by
// name, so the rest (dates, the game speed, alarms, names, strings, data
// structures, files, sound...) took the ends of the range nowhere. Left out,
// with the reason:
const std::set<std::string> kNotAtTheEnds = {
    // They run the sweeper's own Create event again, inside itself.
    "event_perform", "event_perform_object",
    // They make another sweeper (object 0), or make this one a sweeper
    // anew, whose Create event runs the sweep again.
    "instance_create_depth", "instance_create_layer", "instance_copy", "instance_change",
    // A room change after the event creates the sweeper again, whose Create
    // event runs the sweep again.
    "room_goto", "room_goto_next", "room_goto_previous", "room_restart", "game_load", "game_load_buffer",
};

bool Numeric(const std::string& name) {
  return !Sized(name) && kLeftOut.count(name) == 0 && kNotAtTheEnds.count(name) == 0;
}

constexpr int kNumericShards = 12;
class NumericSweepTest : public BuiltinSweepTest, public testing::WithParamInterface<int> {};

TEST_P(NumericSweepTest, EveryOtherBuiltinTakesTheEndsOfTheRange) {
#ifdef KOVRA_VALGRIND
  GTEST_SKIP() << "the sanitizer build's run: undefined arithmetic is what it looks for";
#endif
  const Sweep sweep = ExtremeSweepGame(GetParam(), kNumericShards, Numeric);
  ASSERT_GT(sweep.calls, 1000);
  ExpectRanClean(RunSandboxedOffscreen(sweep.package), {"extremes:done"});
}
INSTANTIATE_TEST_SUITE_P(Shards, NumericSweepTest, testing::Range(0, kNumericShards));

// The skeleton builtins reach their tracks, bones, slots and animations only
// from an instance that shows a skeleton and with names it has: the sized
// sweep's instance shows nothing, and its other arguments were 0, no name.
// Here the instance shows a skeleton of animations "walk" and "wave", bone
// "root" and slot "s", and the other arguments are 0 and then each of those
// names.
constexpr const char* kSweepRigJson =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],)"
    R"("events":{"hit":{}},)"
    R"("animations":{"walk":{"bones":{"root":{"rotate":[{"time":0},{"time":1}]}},"events":[{"time":0.5,"name":"hit"}]},)"
    R"("wave":{"bones":{"root":{"rotate":[{"time":0},{"time":0.5,"value":10}]}}}}})";

bool Skeletal(const std::string& name) { return kLeftOut.count(name) == 0 && name.rfind("skeleton_", 0) == 0; }

Sweep SkeletonSweepGame() {
  test::PackageWriter w;
  std::vector<std::string> calls = {CallText("ds_list_create", {}), CallText("ds_map_create", {})};
  for (const char* name : {"", "wave", "walk", "root", "s", "hit"}) {
    const std::string filler = *name == 0 ? NumberText("0") : "push.s " + std::to_string(w.addString(name)) + "\nconv.s.v\n";
    const std::vector<std::string> more = ExtremeCalls(Skeletal, *name == 0 ? false : std::string(name) == "hit", 0, 1, filler);
    calls.insert(calls.end(), more.begin(), more.end());
  }
  test::WriteSprites(w, {test::SkeletonSpriteDesc("spr_rig", kSweepRigJson, "rig.png\nsize: 16, 16\n")});
  const std::string done = "push.s " + std::to_string(w.addString("skeleton:done")) + "\nconv.s.v\n";
  test::ObjectDef o;
  o.name = "rig";
  o.sprite = 0;
  o.events = {{0, 0, w.addProgram("krl_Object_rig_Create_0", GuardedRoomCode(calls, done))}};
  return {test::OneInstanceGame(w, {o}, SweepRoom()), static_cast<int32_t>(calls.size())};
}

TEST_F(BuiltinSweepTest, SkeletonBuiltinsTakeTheEndsOfTheRangeOnAnInstanceThatShowsASkeleton) {
#ifdef KOVRA_VALGRIND
  GTEST_SKIP() << "the sanitizer build's run: undefined arithmetic is what it looks for";
#endif
  const Sweep sweep = SkeletonSweepGame();
  ASSERT_GT(sweep.calls, 1000);
  ExpectRanClean(RunOffscreen(sweep.package, {"-noerrors"}), {"skeleton:done"});
}

// The drawing builtins again, from the Draw event of the visible instance
// and then from its Draw GUI event, where a target is bound and their
// vertices are made and rasterised. The first assets are made in its Create
// event; the Draw event leaves them all, Draw GUI frees them last and ends
// the game.
const char* const kDrawingPrefixes[] = {
    "draw_",   "gpu_",  "surface_", "texture_",         "vertex_",   "matrix_",
    "camera_", "view_", "shader_",  "part_system_draw", "skeleton_",
};

bool Drawing(const std::string& name) {
  if (kLeftOut.count(name) != 0) return false;
  for (const char* prefix : kDrawingPrefixes)
    if (name.rfind(prefix, 0) == 0) return true;
  return false;
}
// In Draw GUI, the draw_ builtins (their vertices placed by the GUI's own
// matrices) and the builtins that free, so that the run stays short.
bool GuiDrawing(const std::string& name) { return Drawing(name) && (name.rfind("draw_", 0) == 0 || Frees(name)); }

Sweep DrawSweepGame(int shard, int shards) {
  constexpr int32_t kCreate = 0, kDraw = 8, kDrawGui = 64;
  test::PackageWriter w;
  auto line = [&](const std::string& text) { return "push.s " + std::to_string(w.addString(text)) + "\nconv.s.v\n"; };
  const std::vector<std::string> draw = ExtremeCalls(Drawing, false, shard, shards);
  const std::vector<std::string> gui = ExtremeCalls(GuiDrawing, true, shard, shards);
  test::ObjectDef o;
  o.name = "drawer";
  o.events = {
      {kCreate, 0, w.addProgram("krl_Object_drawer_Create_0", GuardedRoomCode(FirstAssetCalls(), line("made"), false))},
      {kDraw, 0, w.addProgram("krl_Object_drawer_Draw_0", GuardedRoomCode(draw, line("draw:done"), false))},
      {kDraw, kDrawGui, w.addProgram("krl_Object_drawer_Draw_64", GuardedRoomCode(gui, line("gui:done")))},
  };
  return {test::OneInstanceGame(w, {o}, SweepRoom()), static_cast<int32_t>(draw.size() + gui.size())};
}

constexpr int kDrawingShards = 3;
class DrawingSweepTest : public BuiltinSweepTest, public testing::WithParamInterface<int> {};

TEST_P(DrawingSweepTest, DrawingBuiltinsTakeTheEndsOfTheRangeWhileDrawing) {
#ifdef KOVRA_VALGRIND
  GTEST_SKIP() << "the sanitizer build's run: undefined arithmetic is what it looks for";
#endif
  const Sweep sweep = DrawSweepGame(GetParam(), kDrawingShards);
  ASSERT_GT(sweep.calls, 2000 / kDrawingShards);
  ExpectRanClean(RunOffscreen(sweep.package, {"-noerrors"}), {"draw:done", "gui:done"});
}
INSTANTIATE_TEST_SUITE_P(Shards, DrawingSweepTest, testing::Range(0, kDrawingShards));

// Sizes that would each have asked for gigabytes, or wrapped to small ones,
// from a game's own calls: every one refused, the game goes on and each
// container is as it was.
std::string Number(double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; }
std::string Global(const std::string& name) { return "push.v global." + name + "\n"; }
std::string CallOf(const std::string& name, const std::vector<std::string>& args) {
  std::string s;
  for (size_t k = args.size(); k-- > 0;) s += args[k];
  return s + "call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Store(const std::string& name, const std::string& value) { return value + "pop.v.v global." + name + "\n"; }
std::string Drop(const std::string& value) { return value + "popz.v\n"; }

class SizeCeilingGameTest : public BuiltinSweepTest {};

TEST_F(SizeCeilingGameTest, OneCallsSizesPastTheCeilingsAreRefusedAndTheGameGoesOn) {
  test::PackageWriter w;
  const std::string prefix = "push.s " + std::to_string(w.addString("size:")) + "\nconv.s.v\n";
  auto say = [&](const std::string& value) {
    return prefix + value + "call.i string 1\nadd.v.v\ncall.i show_debug_message 1\npopz.v\n";
  };
  const std::vector<std::string> statements = {
      Store("a", CallOf("array_create", {Number(3)})),
      Drop(CallOf("array_create", {Number(1e10)})),
      Drop(CallOf("array_resize", {Global("a"), Number(4294967297.0)})),
      Drop(CallOf("array_resize", {Global("a"), Number(3e8)})),
      say(CallOf("array_length", {Global("a")})),
      Store("l", CallOf("ds_list_create", {})),
      Drop(CallOf("ds_list_set", {Global("l"), Number(4e8), Number(1)})),
      Drop(CallOf("ds_list_set", {Global("l"), Number(2147483647.0), Number(1)})),
      say(CallOf("ds_list_size", {Global("l")})),
      Store("b", CallOf("buffer_create", {Number(16), Number(1), Number(1)})),
      Drop(CallOf("buffer_create", {Number(1e10), Number(1), Number(1)})),
      Drop(CallOf("buffer_resize", {Global("b"), Number(2147483647.0)})),
      say(CallOf("buffer_get_size", {Global("b")})),
      Drop(CallOf("buffer_seek", {Global("b"), Number(0), Number(2147483000.0)})),
      say(CallOf("buffer_write", {Global("b"), Number(1), Number(7)})),
      say(CallOf("buffer_get_size", {Global("b")})),
      say(CallOf("buffer_create", {Number(8), Number(0), Number(1)})),
      Drop(CallOf("ds_grid_create", {Number(4294967297.0), Number(2)})),
      say(CallOf("ds_grid_create", {Number(2), Number(2)})),
  };
  const std::string done = "push.s " + std::to_string(w.addString("sizes:done")) + "\nconv.s.v\n";
  const test::Package game = SweepRoomGame(w, GuardedRoomCode(statements, done));
  const test::ProcessResult r = RunPackage(game, {"-headless", "-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> said;
  for (size_t at = r.out.find("size:"); at != std::string::npos; at = r.out.find("size:", at + 1))
    said.push_back(r.out.substr(at + 5, r.out.find('\n', at) - at - 5));
  const std::vector<std::string> want = {"3", "0", "16", "-2", "16", "ref buffer 1", "ref ds_grid 0"};
  EXPECT_EQ(said, want) << r.out;
  EXPECT_NE(r.out.find("sizes:done\n"), std::string::npos) << r.out;
}

}  // namespace
