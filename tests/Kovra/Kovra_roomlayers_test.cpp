// A written game whose rooms hold every layer and element kind, run
// offscreen: it reports a room asset through room_get_info, walks between a
// plain room and a persistent one (entering the persistent one twice),
// saves in the persistent room, leaves it and loads the game again; after
// each step it reports which layer ids the running room has. A second game
// reports the layers of a room whose layer data places its one instance,
// and the id of the first layer it makes, before and after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"

namespace {

using test::RoomLayerDef;

// "said:<tag> " + the value the code pushes.
std::string Say(const std::string& tag, const std::string& value) {
  return "    push.s \"said:" + tag + " \"\n    conv.s.v\n" + value +
         "    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
}

std::string Info(const std::string& room) {
  return "    push.i @" + room + "\n    conv.i.v\n    call.i room_get_info 1\n    call.i json_stringify 1\n";
}

// "said:<tag> ids..." of the layer ids 1-60 the running room has (a layer
// whose effect can be switched off exists).
std::string Probe(const std::string& tag) {
  const std::string p = "p_" + tag, n = "n_" + tag;
  return "    push.s \"said:" + tag +
         "\"\n    conv.s.v\n    pop.v.v self.line\n    push.d 1\n    conv.d.v\n"
         "    pop.v.v self.k\n" +
         p +
         ":\n    push.d 0\n    conv.d.v\n    push.v self.k\n    call.i layer_enable_fx 2\n"
         "    popz.v\n    push.v self.k\n    call.i layer_fx_is_enabled 1\n    push.d 0\n    set.d.v eq\n    bf " +
         n +
         "\n    push.v self.line\n    push.s \" \"\n    conv.s.v\n    add.v.v\n    push.v self.k\n"
         "    call.i string 1\n    add.v.v\n    pop.v.v self.line\n" +
         n +
         ":\n    push.v self.k\n    push.d 1\n"
         "    add.d.v\n    pop.v.v self.k\n    push.v self.k\n    push.d 61\n    set.d.v lt\n    bt " +
         p + "\n    push.v self.line\n    call.i show_debug_message 1\n    popz.v\n";
}

std::string Goto(const std::string& room) {
  return "    push.i @" + room + "\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n";
}

// Runs `code` at frame `frame` before (loaded 0) or after (loaded 1) the load.
std::string At(int frame, int loaded, const std::string& code) {
  const std::string skip = "s" + std::to_string(frame) + "_" + std::to_string(loaded);
  return "    push.v global.frames\n    push.d " + std::to_string(frame) + "\n    set.d.v eq\n    bf " + skip +
         "\n    push.d 0\n    conv.d.v\n    call.i ds_list_size 1\n    push.d " + std::to_string(loaded) +
         "\n    set.d.v eq\n    bf " + skip + "\n" + code + skip + ":\n";
}

std::string Description() {
  std::string d = "game \"Room layers\"\n";
  d += "sprite spr_box 8 8 box 0x0000FF\n";
  d += "object obj_thing\nobject obj_watch persistent depth -1000\n";
  // Placed ids: the things 100001 and 100002, the watcher 100003.
  d += "room rm_a 64 64 speed 60\ninstance obj_thing 8 8\ninstance obj_thing 16 8\ninstance obj_watch 0 0\n";
  d += "room rm_b 64 64 speed 60 persistent\n";
  d += "event obj_watch create 0\n    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n"
       "    call.i ds_list_create 0\n    popz.v\n    exit.i\nend\n";
  d += "event obj_watch step 1\n    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n"
       "    exit.i\nend\n";
  d += "event obj_watch step 0\n";
  d += At(2, 0, Say("info", Info("rm_a")) + Probe("a1"));
  d += At(3, 0, Goto("rm_b"));
  d += At(5, 0, Probe("b1") + Goto("rm_a"));
  d += At(7, 0, Probe("a2") + Goto("rm_b"));
  d += At(9, 0, Probe("b2") + "    push.s \"save.dat\"\n    conv.s.v\n    call.i game_save 1\n    popz.v\n");
  d += At(10, 0, Goto("rm_a"));
  d += At(12, 0,
          Probe("a3") +
              "    push.d 1\n    conv.d.v\n    push.d 0\n    conv.d.v\n    call.i ds_list_add 2\n"
              "    popz.v\n    push.s \"save.dat\"\n    conv.s.v\n    call.i game_load 1\n    popz.v\n");
  d += At(11, 1, Probe("loaded") + Say("infob", Info("rm_b")));
  d += At(13, 1, "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n");
  // A stop for a run that goes wrong.
  d += "    push.v global.frames\n    push.d 40\n    set.d.v gt\n    bf go\n"
       "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\ngo:\n    exit.i\nend\n";
  return d;
}

RoomLayerDef Layer(const std::string& name, int32_t id, int32_t kind, int32_t depth) {
  RoomLayerDef l;
  l.name = name;
  l.id = id;
  l.kind = kind;
  l.depth = depth;
  return l;
}

test::RoomLayers Layers() {
  RoomLayerDef back = Layer("Back", 10, 1, 300);
  back.bgSprite = 0;
  back.bgColour = 0x80FFFFFFu;
  RoomLayerDef things = Layer("Things", 11, 2, 100);
  things.instances = {100001, 100002};
  RoomLayerDef assets = Layer("Assets", 12, 3, 50);
  test::RoomTileDef tile;
  tile.index = 0;
  tile.colour = 0x80FF0000u;
  assets.tiles = {tile};
  for (const char* name : {"A", "B", "C"}) {
    test::RoomSpriteDef s;
    s.name = name;
    s.index = 0;
    assets.sprites.push_back(s);
  }
  test::RoomSpriteDef seq;
  seq.name = "Seq";
  assets.sequences = {seq};
  test::RoomParticleDef ps;
  ps.name = "Sparks";
  ps.systemId = 3;
  assets.particles = {ps};
  test::RoomTextDef text;
  text.name = "Title";
  text.text = "Hello";
  assets.texts = {text};
  RoomLayerDef map = Layer("Map", 13, 4, 200);
  map.tileSet = 0;
  map.mapWidth = 3;
  map.mapHeight = 2;
  map.cells = {5, 5, 5, 5, 6, 7};
  RoomLayerDef glow = Layer("Glow", 14, 6, 20);
  glow.effectType = "_filter_tint";
  glow.properties = {{0, "g_Strength", "0.5"}, {1, "g_Colour", "#FF000080"}};
  RoomLayerDef hold = Layer("Hold", 20, 3, 0);
  test::RoomSpriteDef s;
  s.name = "S";
  hold.sprites = {s};
  test::RoomSpriteDef seq2;
  seq2.name = "Seq2";
  hold.sequences = {seq2};
  RoomLayerDef floor = Layer("Floor", 21, 4, 10);
  floor.tileSet = 0;
  floor.mapWidth = 2;
  floor.mapHeight = 2;
  floor.cells = {1, 2, 3, 4};
  return {{"rm_a", {back, things, assets, map, glow}}, {"rm_b", {hold, floor}}};
}

std::set<int> Ids(const std::string& line) {
  std::istringstream in(line);
  std::string tag;
  in >> tag;
  std::set<int> ids;
  for (int v; in >> v;) ids.insert(v);
  return ids;
}

class RoomLayersRun : public test::RunnerFolderTest {};

TEST_F(RoomLayersRun, RoomsEnterLeaveSaveAndLoadWithTheirLayersAndElements) {
  const test::Package p = test::ReadPackageDescription(Description(), Layers());
  const test::ProcessResult r = RunPackage(p, {});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> said;
  for (const std::string& line : test::SaidLines(r.out)) said[line.substr(0, line.find(' '))] = line;
  ASSERT_EQ(said.count("info"), 1u) << r.out;
  const std::string& info = said["info"];
  // The asset's elements in list order: the text, the system, the sequence,
  // then the sprites C, B, A and the tile (each read went to the head).
  std::vector<size_t> at;
  for (const char* name : {"\"Title\"", "\"Sparks\"", "\"Seq\"", "\"C\"", "\"B\"", "\"A\""}) {
    at.push_back(info.find(name));
    EXPECT_NE(at.back(), std::string::npos) << name << " in " << info;
  }
  for (size_t k = 1; k < at.size(); ++k) EXPECT_LT(at[k - 1], at[k]) << info;
  std::string compact = info;
  compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
  EXPECT_NE(compact.find("[5,5,5,5,6,7]"), std::string::npos) << "the packed tile words: " << info;
  EXPECT_NE(compact.find("_filter_tint"), std::string::npos) << info;
  // The running rooms' layers: the room data's ids, the same on every entry
  // and after the load.
  const std::set<int> roomA = {10, 11, 12, 13, 14}, roomB = {20, 21};
  for (const char* tag : {"a1", "a2", "a3", "b1", "b2", "loaded"}) {
    SCOPED_TRACE(tag);
    ASSERT_EQ(said.count(tag), 1u) << r.out;
    const std::set<int> ids = Ids(said[tag]);
    const std::set<int>& expected = tag[0] == 'a' ? roomA : roomB;
    for (int id : expected) EXPECT_EQ(ids.count(id), 1u) << id << " in " << said[tag];
    // The watcher's depth layers are made at run time: above every id of the room data.
    for (int id : ids)
      if (!expected.count(id)) EXPECT_GT(id, 21) << said[tag];
  }
  ASSERT_EQ(said.count("infob"), 1u) << r.out;
  compact = said["infob"];
  compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
  EXPECT_NE(compact.find("[1,2,3,4]"), std::string::npos) << said["infob"];
}

// The numbers in a line ("said:all [ ref layer 40,ref layer 47 ]" gives 40, 47).
std::vector<int> NumbersIn(const std::string& line) {
  std::vector<int> out;
  for (size_t k = 0; k < line.size();) {
    if (!std::isdigit(static_cast<unsigned char>(line[k]))) {
      ++k;
      continue;
    }
    size_t end = k;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    out.push_back(std::stoi(line.substr(k, end - k)));
    k = end;
  }
  return out;
}

// Layers 40, 47 and 45, the one instance on 47 at another depth than its
// object's: entering the room makes no layer, so the first layer made takes
// the id after the room data's highest, and a restart takes only the next.
TEST_F(RoomLayersRun, ALayerDataPlacedInstanceLeavesNoEmptyLayerAndTakesNoId) {
  std::string d = "game \"Layer ids\"\nobject obj_probe depth 7\nroom rm_a 64 64 speed 60\ninstance obj_probe 8 8\n";
  d += "event obj_probe create 0\n" + Say("all", "    call.i layer_get_all 0\n    call.i string 1\n") +
       Say("made",
           "    push.s \"made\"\n    conv.s.v\n    push.d 50\n    conv.d.v\n    call.i layer_create 2\n"
           "    call.i string 1\n") +
       "    exit.i\nend\n";
  d += "event obj_probe other 2\n    push.d 0\n    conv.d.v\n    pop.v.v global.runs\n    exit.i\nend\n";
  d += "event obj_probe step 0\n    push.v global.runs\n    push.d 1\n    add.d.v\n    pop.v.v global.runs\n"
       "    push.v global.runs\n    push.d 1\n    set.d.v eq\n    bf second\n"
       "    call.i room_restart 0\n    popz.v\n    exit.i\n"
       "second:\n    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  RoomLayerDef things = Layer("Things", 47, 2, 200);
  things.instances = {100001};
  const test::Package p =
      test::ReadPackageDescription(d, {{"rm_a", {Layer("Back", 40, 1, 300), things, Layer("Front", 45, 1, 100)}}});
  const test::ProcessResult r = RunPackage(p, {});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::vector<int>> all, made;
  for (const std::string& line : test::SaidLines(r.out)) {
    if (line.rfind("all", 0) == 0) all.push_back(NumbersIn(line));
    if (line.rfind("made", 0) == 0) made.push_back(NumbersIn(line));
  }
  ASSERT_EQ(all.size(), 2u) << r.out;
  ASSERT_EQ(made.size(), 2u) << r.out;
  for (const std::vector<int>& ids : all)
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), (std::set<int>{40, 45, 47})) << r.out;
  EXPECT_EQ(made[0], std::vector<int>{48}) << r.out;
  EXPECT_EQ(made[1], std::vector<int>{49}) << "after the restart" << r.out;
  EXPECT_EQ((r.out + r.err).find("multiple times"), std::string::npos) << r.out << r.err;
}

}  // namespace
