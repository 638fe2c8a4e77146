// A written game run offscreen for 60 frames: three movers change depth
// every step and a watcher reports, each frame, which layer ids exist; the
// movers destroy one another from Draw events, once in the frame that
// changes room. Every depth in use has exactly one layer, emptied layers are
// gone for good and new layers take new ids, in both rooms.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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

// "if global.frames == n and self.x == x: instance_destroy(victim)".
std::string DestroyAt(int frame, int x, int victim) {
  const std::string skip = "skip" + std::to_string(frame);
  return "    push.v global.frames\n    push.d " + std::to_string(frame) + "\n    set.d.v eq\n    bf " + skip +
         "\n    push.v self.x\n    push.d " + std::to_string(x) + "\n    set.d.v eq\n    bf " + skip + "\n    push.i " +
         std::to_string(victim) + "\n    conv.i.v\n    call.i instance_destroy 1\n    popz.v\n" + skip + ":\n";
}

std::string Description() {
  std::string d = "game \"Layers\"\n";
  // The watcher lies in front of the movers: layers draw from the greatest
  // depth, so the movers draw (and destroy) before it changes room.
  d += "object obj_mover\nobject obj_watch persistent depth -1000\n";
  // Ids: the movers of the first room 100001-100003, the watcher 100004,
  // the movers of the second room 100005-100007.
  d += "room rm_a 64 64 speed 60\ninstance obj_mover 10 0\ninstance obj_mover 20 0\ninstance obj_mover 30 0\n"
       "instance obj_watch 0 0\n";
  d += "room rm_b 64 64 speed 60\ninstance obj_mover 10 0\ninstance obj_mover 20 0\ninstance obj_mover 30 0\n";
  // Each step a mover goes x deeper, wrapping below 90.
  d += "event obj_mover create 0\n    push.d 0\n    conv.d.v\n    pop.v.v self.d\n    exit.i\nend\n";
  d += "event obj_mover step 0\n"
       "    push.v self.d\n    push.v self.x\n    add.v.v\n    pop.v.v self.d\n"
       "    push.v self.d\n    push.d 90\n    set.d.v ge\n    bf keep\n"
       "    push.v self.d\n    push.d 90\n    sub.d.v\n    pop.v.v self.d\n"
       "keep:\n    push.v self.d\n    pop.v.v self.depth\n    exit.i\nend\n";
  // Draw: "m <frame> <id> <depth>", then the destructions.
  d += "event obj_mover draw 0\n"
       "    push.s \"said:m \"\n    conv.s.v\n    push.v global.frames\n    call.i string 1\n    add.v.v\n"
       "    push.s \" \"\n    conv.s.v\n    add.v.v\n    push.v self.id\n    call.i string 1\n    add.v.v\n"
       "    push.s \" \"\n    conv.s.v\n    add.v.v\n    push.v self.depth\n    call.i string 1\n    add.v.v\n"
       "    call.i show_debug_message 1\n    popz.v\n" +
       DestroyAt(20, 10, 100002) + DestroyAt(30, 30, 100001) + DestroyAt(45, 30, 100005) + "    exit.i\nend\n";
  d += "event obj_watch create 0\n    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  d += "event obj_watch step 1\n"
       "    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  // The room changes, and the game ends, from a Draw event.
  d += "event obj_watch draw 0\n"
       "    push.v global.frames\n    push.d 30\n    set.d.v eq\n    bf later\n"
       "    push.i @rm_b\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n"
       "later:\n    push.v global.frames\n    push.d 60\n    set.d.v eq\n    bf on\n"
       "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n"
       "on:\n    exit.i\nend\n";
  // End step (after the list update has filed the depth changes): the ids 1-200 that name a layer
  // (switching a layer's effects off is seen only on a layer that exists).
  d += "event obj_watch step 2\n"
       "    push.s \"said:f \"\n    conv.s.v\n    push.v global.frames\n    call.i string 1\n    add.v.v\n"
       "    pop.v.v self.line\n    push.d 1\n    conv.d.v\n    pop.v.v self.k\n"
       "probe:\n    push.d 0\n    conv.d.v\n    push.v self.k\n    call.i layer_enable_fx 2\n    popz.v\n"
       "    push.v self.k\n    call.i layer_fx_is_enabled 1\n    push.d 0\n    set.d.v eq\n    bf next\n"
       "    push.v self.line\n    push.s \" \"\n    conv.s.v\n    add.v.v\n    push.v self.k\n    call.i string 1\n"
       "    add.v.v\n    pop.v.v self.line\n"
       "next:\n    push.v self.k\n    push.d 1\n    add.d.v\n    pop.v.v self.k\n"
       "    push.v self.k\n    push.d 201\n    set.d.v lt\n    bt probe\n"
       "    push.v self.line\n    call.i show_debug_message 1\n    popz.v\n    exit.i\nend\n";
  return d;
}

std::vector<int> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<int> out;
  for (double v; in >> v;) out.push_back(static_cast<int>(v));
  return out;
}

class LayerRun : public test::RunnerFolderTest {};

TEST_F(LayerRun, DepthChangesKeepOneLayerPerDepthAndNewLayersTakeNewIds) {
  const test::Package p = test::ReadPackageDescription(Description());
  const test::ProcessResult r = RunOffscreen(p);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  std::map<int, std::set<int>> layers;  // frame -> existing layer ids (end step)
  std::map<int, std::map<int, int>> depths;  // frame -> mover id -> depth (draw)
  for (const std::string& line : test::SaidLines(r.out)) {
    std::string text = line.substr(2);
    for (size_t at; (at = text.find("ref instance ")) != std::string::npos;) text.erase(at, 13);
    const std::vector<int> n = Numbers(text);
    ASSERT_FALSE(n.empty()) << line;
    if (line.rfind("f ", 0) == 0) layers[n[0]] = std::set<int>(n.begin() + 1, n.end());
    else if (line.rfind("m ", 0) == 0 && n.size() == 3) depths[n[0]][n[1]] = n[2];
  }
  ASSERT_EQ(layers.size(), 60u) << r.out;
  std::set<int> gone, seen;
  int highest = 0, sharedFrames = 0;
  for (const auto& [frame, ids] : layers) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    ASSERT_TRUE(depths.count(frame)) << r.out;
    std::set<int> distinct;
    for (const auto& [id, depth] : depths[frame]) distinct.insert(depth);
    if (distinct.size() < depths[frame].size()) ++sharedFrames;
    // One layer per depth in use, and the watcher's own. A mover destroyed in
    // a Draw event keeps its layer until the removal of destroyed instances
    // in the next frame, without drawing: those two frames are left out.
    const bool destroying = frame == 20 || frame == 21 || frame == 45 || frame == 46;
    if (!destroying) EXPECT_EQ(ids.size(), distinct.size() + 1);
    for (int id : ids) {
      EXPECT_EQ(gone.count(id), 0u) << "layer " << id << " came back";
      if (!seen.count(id)) EXPECT_GT(id, highest) << "a new layer takes a new id";
      seen.insert(id);
      highest = std::max(highest, id);
    }
    for (int id : seen)
      if (!ids.count(id)) gone.insert(id);
  }
  EXPECT_GT(sharedFrames, 0) << "some frames have movers sharing a depth (and a layer)";
  EXPECT_GT(gone.size(), 3u) << "emptied layers went";
  // The destroyed movers draw no more.
  for (const auto& [frame, movers] : depths) {
    if (frame > 20) EXPECT_EQ(movers.count(100002), 0u) << frame;
    if (frame > 30) EXPECT_EQ(movers.count(100001), 0u) << frame;
    if (frame > 45) EXPECT_EQ(movers.count(100005), 0u) << frame;
  }
  EXPECT_EQ(depths[31].size(), 3u) << "the second room's movers run";
  EXPECT_EQ(depths[50].size(), 2u);
  EXPECT_EQ((r.out + r.err).find("integrity"), std::string::npos) << r.out << r.err;
  EXPECT_EQ((r.out + r.err).find("multiple times"), std::string::npos) << r.out << r.err;
}

// ---- Walks that the draw events change under them ---------------------------

// Layers Z (500, the clock alone), A (300), B (200), C (100) and D (0), drawn
// in that order; every instance of obj_t is known by its x and says
// "said:<event> <frame> <x>" in its pre-draw, draw, draw end and GUI events.
// In frame 2 one of them, in one of those events, runs the case's code.
struct WalkCase {
  const char* what;
  int event;  // the draw subtype the code runs in
  int actor;  // its x
  std::string code;
  std::set<int> disturbed;  // moved, deactivated or destroyed: drawn at most once in frame 2
  std::set<int> gone;  // drawn no more from frame 3
  std::set<int> added;  // new ones, drawn once from frame 3
  std::vector<int> order3;  // when given: the draw order of frame 3
  // The object's first instance destroyed: the later events of frame 2 run
  // for nobody, as an event's pass does while the first instance of its one
  // listening object is on its way out.
  bool quietAfter = false;
  // The code is layer B's begin script instead, run in the pass of that
  // event (the actor unused).
  bool inLayerScript = false;
};

std::string Str(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
std::string Real(double v) { return "    push.d " + std::to_string(v) + "\n    conv.d.v\n"; }
std::string Id(int id) { return "    push.i " + std::to_string(id) + "\n    conv.i.v\n"; }
// A builtin call on pushed arguments (given first to last), its result dropped.
std::string Call(const std::string& name, std::vector<std::string> args) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n    popz.v\n";
}
std::string Said(int event) {
  return Str("said:" + std::to_string(event) + " ") + "    push.v global.frames\n    call.i string 1\n    add.v.v\n" +
         Str(" ") + "    add.v.v\n    push.v self.x\n    call.i string 1\n    add.v.v\n"
         "    call.i show_debug_message 1\n    popz.v\n";
}

// Instance ids by x: the clock is 100001, x 10 is 100002 and so on.
int IdAt(int x) { return 100001 + x / 10; }

std::string WalkGame(const WalkCase& c) {
  std::string d = "game \"Walks\"\nobject obj_clock\nobject obj_t\n";
  d += "room rm 64 64 speed 60\nlayer Z instances 500\ninstance obj_clock 0 0\n"
       "layer A instances 300\ninstance obj_t 10 0\ninstance obj_t 20 0\ninstance obj_t 30 0\n"
       "layer B instances 200\ninstance obj_t 40 0\ninstance obj_t 50 0\n"
       "layer C instances 100\ninstance obj_t 60 0\n"
       "layer D instances 0\ninstance obj_t 70 0\ninstance obj_t 80 0\n";
  if (c.inLayerScript)
    d += "script s_act\n    push.v global.frames\n    push.d 2\n    set.d.v eq\n    bf done\n"
         "    push.v builtin.event_number\n    push.d " + std::to_string(c.event) + "\n    set.d.v eq\n    bf done\n" +
         c.code + "done:\n    exit.i\nend\n";
  d += "event obj_clock create 0\n" + Real(0) + "    pop.v.v global.frames\n" + Real(0) + "    pop.v.v global.spawn\n" +
       (c.inLayerScript ? Call("layer_script_begin", {Str("B"), "    push.i @s_act\n    conv.i.v\n"}) : "") +
       "    exit.i\nend\n";
  d += "event obj_clock step 1\n    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n"
       "    push.v global.frames\n    push.d 5\n    set.d.v eq\n    bf on\n" + Call("game_end", {Real(0)}) +
       "on:\n    exit.i\nend\n";
  for (int event : {76, 0, 73, 64}) {
    d += "event obj_t draw " + std::to_string(event) + "\n" + Said(event);
    if (event == c.event && !c.inLayerScript)
      d += "    push.v global.frames\n    push.d 2\n    set.d.v eq\n    bf done\n    push.v self.x\n    push.d " +
           std::to_string(c.actor) + "\n    set.d.v eq\n    bf done\n" + c.code + "done:\n";
    d += "    exit.i\nend\n";
  }
  // While asked, a destroyed one leaves a new one 5 to its right: on layer D
  // (spawn 1) or on its own layer A (spawn 2).
  const std::string spawn = "    push.v self.x\n    push.d 5\n    add.d.v\n";
  const std::string object = "    push.i @obj_t\n    conv.i.v\n";
  d += "event obj_t destroy 0\n    push.v global.spawn\n    push.d 1\n    set.d.v eq\n    bf own\n" +
       Call("instance_create_layer", {spawn, Real(0), Str("D"), object}) +
       "own:\n    push.v global.spawn\n    push.d 2\n    set.d.v eq\n    bf no\n" +
       Call("instance_create_layer", {spawn, Real(0), Str("A"), object}) + "no:\n    exit.i\nend\n";
  return d;
}

// event -> frame -> x -> how many times, and frame -> the draw order.
struct Draws {
  std::map<int, std::map<int, std::map<int, int>>> count;
  std::map<int, std::vector<int>> order;
};

Draws ReadDraws(const std::string& out) {
  Draws d;
  for (const std::string& line : test::SaidLines(out)) {
    const std::vector<int> n = Numbers(line);
    if (n.size() != 3) continue;
    d.count[n[0]][n[1]][n[2]] += 1;
    if (n[0] == 0) d.order[n[1]].push_back(n[2]);
  }
  return d;
}

std::string Ids(const std::vector<int>& xs) {
  std::string s;
  for (int x : xs) s += std::to_string(x) + " ";
  return s;
}

class LayerWalkRun : public test::RunnerFolderTest {};

// Within a frame every instance that stays active and visible has each of
// its draw events once; one that an earlier event deactivated, moved or
// destroyed at most once; nothing twice, whatever the events do to the
// element lists and the layer order; the new state shows from the next frame.
TEST_F(LayerWalkRun, EachInstanceDrawsOnceAFrameWhateverTheDrawEventsChange) {
  const std::string next = Id(IdAt(20));  // drawn right after x 10 on layer A
  const std::string toD = "    push.s \"D\"\n    conv.s.v\n    call.i layer_get_id 1\n";
  // The element of x 20: the second element of layer A.
  const std::string elementOfNext = Real(1) + Str("A") + "    call.i layer_get_all_elements 1\n    call.i array_get 2\n";
  const std::vector<WalkCase> cases = {
      {"draw: instance_deactivate_object of the next one", 0, 10, Call("instance_deactivate_object", {next}), {20}, {20}},
      {"draw: layer_element_move of the next one to a later layer", 0, 10,
       Call("layer_element_move", {elementOfNext, Str("D")}), {20}, {}},
      {"draw: setting the next one's layer", 0, 10, Call("variable_instance_set", {next, Str("layer"), toD}), {20}, {}},
      {"draw: layer_add_instance of the next one", 0, 10, Call("layer_add_instance", {Str("D"), next}), {20}, {}},
      {"draw: setting the next one's depth", 0, 10, Call("variable_instance_set", {next, Str("depth"), Real(-50)}),
       {20}, {}},
      {"draw: layer_destroy_instances of its own layer, each leaving a new one behind", 0, 10,
       Real(1) + "    pop.v.v global.spawn\n" + Call("layer_destroy_instances", {Str("A")}) + Real(0) +
           "    pop.v.v global.spawn\n",
       {10, 20, 30}, {10, 20, 30}, {15, 25, 35}, {}, true},
      {"draw: layer_destroy_instances of its own layer, each leaving a new one on it", 0, 10,
       Real(2) + "    pop.v.v global.spawn\n" + Call("layer_destroy_instances", {Str("A")}) + Real(0) +
           "    pop.v.v global.spawn\n",
       {10, 20, 30}, {10, 20, 30}, {15, 25, 35}, {}, true},
      {"draw: instance_create_layer on a later layer", 0, 10,
       Call("instance_create_layer", {Real(85), Real(0), Str("D"), "    push.i @obj_t\n    conv.i.v\n"}), {}, {}, {85}},
      {"draw: layer_destroy of a later layer", 0, 10, Call("layer_destroy", {Str("B")}), {40, 50}, {40, 50}},
      {"draw: layer_depth of its own layer to the front", 0, 10, Call("layer_depth", {Str("A"), Real(-100)}), {}, {},
       {}, {40, 50, 60, 70, 80, 10, 20, 30}},
      {"draw: layer_depth of its own layer to the back", 0, 80, Call("layer_depth", {Str("D"), Real(1000)}), {}, {},
       {}, {70, 80, 10, 20, 30, 40, 50, 60}},
      {"draw: layer_depth of a later layer to the front", 0, 10, Call("layer_depth", {Str("B"), Real(-100)}), {}, {},
       {}, {10, 20, 30, 60, 70, 80, 40, 50}},
      {"draw, layer B's begin script: instance_deactivate_object of B's first", 0, 0,
       Call("instance_deactivate_object", {Id(IdAt(40))}), {40}, {40}, {}, {}, false, true},
      {"draw, layer B's begin script: layer_depth of B to the front", 0, 0, Call("layer_depth", {Str("B"), Real(-100)}),
       {}, {}, {}, {10, 20, 30, 60, 70, 80, 40, 50}, false, true},
      {"draw GUI, layer B's begin script: layer_depth of B to the back", 64, 0,
       Call("layer_depth", {Str("B"), Real(1000)}), {}, {}, {}, {40, 50, 10, 20, 30, 60, 70, 80}, false, true},
      {"draw GUI: instance_deactivate_object of the next one", 64, 10, Call("instance_deactivate_object", {next}),
       {20}, {20}},
      {"draw GUI: setting the next one's layer", 64, 10, Call("variable_instance_set", {next, Str("layer"), toD}),
       {20}, {}},
      {"draw GUI: layer_depth of its own layer to the front", 64, 10, Call("layer_depth", {Str("A"), Real(-100)}),
       {}, {}, {}, {40, 50, 60, 70, 80, 10, 20, 30}},
      {"draw end: instance_deactivate_object of the next one", 73, 10, Call("instance_deactivate_object", {next}),
       {20}, {20}},
      {"draw end: layer_depth of its own layer to the back", 73, 80, Call("layer_depth", {Str("D"), Real(1000)}), {},
       {}, {}, {70, 80, 10, 20, 30, 40, 50, 60}},
      {"pre-draw: instance_deactivate_object of the next one", 76, 10, Call("instance_deactivate_object", {next}),
       {20}, {20}},
      {"pre-draw: layer_element_move of the next one to a later layer", 76, 10,
       Call("layer_element_move", {elementOfNext, Str("D")}), {20}, {}},
  };
  const std::set<int> all = {10, 20, 30, 40, 50, 60, 70, 80};
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(WalkGame(c)));
    EXPECT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    if (r.timedOut || r.exitCode != 0) continue;
    const Draws d = ReadDraws(r.out);
    // Frame 1 draws every layer from the back: A's three, then B, C, D.
    EXPECT_EQ(Ids(d.order.count(1) ? d.order.at(1) : std::vector<int>{}), "10 20 30 40 50 60 70 80 ") << r.out;
    for (int event : {76, 0, 73, 64}) {
      SCOPED_TRACE("event " + std::to_string(event));
      for (int frame = 1; frame <= 4; ++frame) {
        const std::map<int, int>& seen = d.count.count(event) && d.count.at(event).count(frame)
                                             ? d.count.at(event).at(frame)
                                             : std::map<int, int>{};
        const bool quiet = c.quietAfter && frame == 2 && (event == 73 || event == 64);
        std::set<int> expected;
        for (int x : all)
          if (frame < 2 || (frame == 2 && !c.disturbed.count(x)) || (frame > 2 && !c.gone.count(x)))
            expected.insert(x);
        if (frame > 2) expected.insert(c.added.begin(), c.added.end());
        if (quiet) expected.clear();
        for (int x : expected) EXPECT_EQ(seen.count(x) ? seen.at(x) : 0, 1) << "frame " << frame << " x " << x;
        for (const auto& [x, times] : seen) {
          EXPECT_LE(times, 1) << "frame " << frame << " x " << x << " drawn twice";
          if (!expected.count(x))
            EXPECT_TRUE(quiet || (frame == 2 && (c.disturbed.count(x) || c.added.count(x))))
                << "frame " << frame << " x " << x;
        }
      }
    }
    if (!c.order3.empty())
      EXPECT_EQ(Ids(d.order.count(3) ? d.order.at(3) : std::vector<int>{}), Ids(c.order3)) << "the new order";
  }
}

// Room start sets up every element of the room, whatever a sequence's create
// event does meanwhile: here the first one destroys its own layer (Near),
// and the sequence on the layer after it (Far) is set up all the same.
TEST_F(LayerWalkRun, RoomStartSetsUpTheLaterElementsWhenASequenceCreateEventDestroysItsLayer) {
  std::string d = "game \"Seq\"\nsprite spr_b 8 8 box 0x0000FF\nsequence seq_a 60 spr_b 0 0 10 0\n"
                  "object obj_go\nobject obj_end\n";
  // The sequence's create event: says so, and the first time destroys Near.
  d += "script s_create\n" + Str("said:create") + "    call.i show_debug_message 1\n    popz.v\n"
       "    push.v global.first\n    push.d 0\n    set.d.v eq\n    bf done\n" + Real(1) + "    pop.v.v global.first\n" +
       Call("layer_destroy", {Str("Near")}) + "done:\n    exit.i\nend\n";
  d += "room rm_start 64 64\ninstance obj_go 0 0\n"
       "room rm_play 64 64\nlayer Near assets 100\nelement sequence seq_a 10 10\n"
       "layer Far assets 200\nelement sequence seq_a 20 20\nlayer Inst instances 0\ninstance obj_end 0 0\n";
  // The first room gives the sequence its create event, then goes to the second.
  d += "event obj_go create 0\n" + Real(0) + "    pop.v.v global.first\n" + Real(0) + "    pop.v.v global.t\n" +
       "    push.i @s_create\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i method 2\n" + Str("event_create") +
       "    push.i @seq_a\n    conv.i.v\n    call.i sequence_get 1\n    call.i variable_struct_set 3\n    popz.v\n" +
       Call("room_goto", {"    push.i @rm_play\n    conv.i.v\n"}) + "    exit.i\nend\n";
  d += "event obj_end step 0\n    push.v global.t\n    push.d 1\n    add.d.v\n    pop.v.v global.t\n"
       "    push.v global.t\n    push.d 3\n    set.d.v eq\n    bf on\n" +
       Str("said:far ") + Str("Far") + "    call.i layer_get_all_elements 1\n    call.i array_length 1\n"
       "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n    popz.v\n" +
       Call("game_end", {Real(0)}) + "on:\n    exit.i\nend\n";
  const test::ProcessResult r = RunOffscreen(test::ReadPackageDescription(d));
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> said = test::SaidLines(r.out);
  EXPECT_EQ(std::count(said.begin(), said.end(), "create"), 2) << r.out;
  EXPECT_EQ(std::count(said.begin(), said.end(), "far 1"), 1) << r.out;
}

}  // namespace
