// A written game run offscreen for 60 frames: three movers change depth
// every step and a watcher reports, each frame, which layer ids exist; the
// movers destroy one another from Draw events, once in the frame that
// changes room. Every depth in use has exactly one layer, emptied layers are
// gone for good and new layers take new ids, in both rooms.
#include <gtest/gtest.h>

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

}  // namespace
