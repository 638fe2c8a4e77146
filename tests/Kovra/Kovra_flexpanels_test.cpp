// A written game with UI layers run offscreen: a GUI layer whose panel holds
// a sprite and an instance, and a room layer holding a text. After a frame
// the game reads the laid-out panels back through the flexpanel builtins;
// the instance made by the panel reports which of its events ran. And a
// panel's instance of a physics object in a physics room gets its body.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/TriedCalls.h"
#include "support/UILayerChunkWriter.h"

namespace {

std::string Say(const std::string& tag, const std::string& value) {
  return "    push.s \"said:" + tag + " \"\n    conv.s.v\n" + value +
         "    add.v.v\n    call.i show_debug_message 1\n    popz.v\n";
}

// The position of child `k` of the named layer's root, as JSON text.
std::string ChildPosition(const std::string& layer, int k) {
  return "    push.d 0\n    conv.d.v\n    push.d " + std::to_string(k) + "\n    conv.d.v\n    push.s \"" + layer +
         "\"\n    conv.s.v\n    call.i layer_get_flexpanel_node 1\n    call.i flexpanel_node_get_child 2\n"
         "    call.i flexpanel_node_layout_get_position 2\n    call.i json_stringify 1\n";
}

std::string Description() {
  std::string d = "game \"Flex panels\"\n";
  d += "sprite spr_box 8 8 box 0x0000FF\n";
  d += "object obj_panel sprite spr_box\nobject obj_watch\n";
  d += "room rm_a 64 48 speed 60\ninstance obj_watch 0 0\n";
  d += "event obj_panel create 0\n" + Say("create", "    push.s \"ran\"\n    conv.s.v\n") + "    exit.i\nend\n";
  d += "event obj_panel other 4\n" + Say("roomstart", "    push.s \"ran\"\n    conv.s.v\n") + "    exit.i\nend\n";
  d += "event obj_watch create 0\n    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  d += "event obj_watch step 0\n    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n";
  d += "    push.v global.frames\n    push.d 3\n    set.d.v eq\n    bf wait\n";
  d += Say("sprite", ChildPosition("gui", 0));
  d += Say("holder", ChildPosition("gui", 1));
  d += Say("text", ChildPosition("hud", 0));
  d += Say("ix", "    push.v @obj_panel.x\n    call.i string 1\n");
  d += Say("iy", "    push.v @obj_panel.y\n    call.i string 1\n");
  d += "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\nwait:\n    exit.i\nend\n";
  return d;
}

std::vector<test::UILayerDesc> Layers() {
  test::UILayerDesc gui;
  gui.name = "gui";
  gui.space = 1;
  test::UINodeDesc sprite;
  sprite.width = {20, 1};
  sprite.height = {10, 1};
  test::UIElementDesc s;
  s.type = 5;
  s.index = 0;
  sprite.elements = {s};
  test::UINodeDesc holder;
  holder.width = {30, 1};
  holder.height = {30, 1};
  test::UIElementDesc i;
  i.type = 3;
  i.index = 0;  // obj_panel
  i.instanceId = 7;
  i.offsetX = 2;
  holder.elements = {i};
  gui.root.nodes = {sprite, holder};
  test::UILayerDesc hud;
  hud.name = "hud";
  hud.space = 2;
  test::UINodeDesc line;
  line.width = {40, 1};
  line.height = {12, 1};
  test::UIElementDesc t;
  t.type = 6;
  t.index = -1;
  t.text = "Hello";
  line.elements = {t};
  hud.root.nodes = {line};
  return {gui, hud};
}

class FlexPanelsRun : public test::RunnerFolderTest {
 protected:
  // Runs the described game with the UI layer chunk of the one layer given.
  test::ProcessResult RunWithUILayer(const std::string& d, const test::UILayerDesc& layer) const {
    const test::Package p =
        test::ReadPackageDescription(d, [&](test::PackageWriter& w) { test::AddUILayerChunk(w, {layer}); });
    return RunPackage(p, {});
  }
  // A GUI UI layer "gui" holding one 10 by 10 node.
  static test::UILayerDesc OneNodeGui() {
    test::UILayerDesc gui;
    gui.name = "gui";
    test::UINodeDesc node;
    node.width = {10, 1};
    node.height = {10, 1};
    gui.root.nodes = {node};
    return gui;
  }
};

TEST_F(FlexPanelsRun, PanelsLayOutAndTheirInstanceSkipsCreation) {
  const test::Package p =
      test::ReadPackageDescription(Description(), [](test::PackageWriter& w) { test::AddUILayerChunk(w, Layers()); });
  const test::ProcessResult r = RunPackage(p, {});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> said;
  for (const std::string& line : test::SaidLines(r.out)) said[line.substr(0, line.find(' '))] = line;
  EXPECT_EQ(said.count("create"), 0u) << r.out;
  EXPECT_EQ(said["roomstart"], "roomstart ran");
  for (const char* key : {"\"left\":0", "\"top\":0", "\"width\":20", "\"height\":10"})
    EXPECT_NE(said["sprite"].find(key), std::string::npos) << key << " in " << said["sprite"];
  for (const char* key : {"\"left\":0", "\"top\":10", "\"width\":30"})
    EXPECT_NE(said["holder"].find(key), std::string::npos) << key << " in " << said["holder"];
  for (const char* key : {"\"width\":40", "\"height\":12"})
    EXPECT_NE(said["text"].find(key), std::string::npos) << key << " in " << said["text"];
  // The instance sits at its node's top left plus its offset.
  EXPECT_EQ(said["ix"], "ix 2");
  EXPECT_EQ(said["iy"], "iy 10");
}

// The first room start gives the UI layers their room layers before the
// instance on no layer gets the layer of its depth: the UI layers take the
// lower ids, in load order. Each id from 1 to 6 that names a layer is said
// with the layer's depth.
TEST_F(FlexPanelsRun, UILayersTakeTheirRoomLayerIdsBeforeTheDepthLayers) {
  std::string d = "game \"UI layer ids\"\nobject obj_watch depth 50\nroom rm_a 64 48\ninstance obj_watch 0 0\n";
  d += "uilayer hud gui\nuilayer menu display\n";
  d += "event obj_watch step 0\n";
  for (int k = 1; k <= 6; ++k) {
    const std::string id = "    push.d " + std::to_string(k) + "\n    conv.d.v\n";
    const std::string skip = "skip" + std::to_string(k);
    // Switching a layer's effects off is seen only on a layer that exists.
    d += "    push.d 0\n    conv.d.v\n" + id + "    call.i layer_enable_fx 2\n    popz.v\n";
    d += id + "    call.i layer_fx_is_enabled 1\n    push.d 0\n    set.d.v eq\n    bf " + skip + "\n";
    d += Say(std::to_string(k), id + "    call.i layer_get_depth 1\n    call.i string 1\n") + skip + ":\n";
  }
  d += "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  const test::ProcessResult r = RunPackage(test::ReadPackageDescription(d), {});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The UI layers' room layers lie at their 1-based positions.
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"1 1", "2 2", "3 50"})) << r.out;
}

// A room panel holding a crate of a physics object at the room's top left:
// the crate gets a body, which falls, while each layout puts the crate back
// where its panel holds it.
TEST_F(FlexPanelsRun, APanelInstanceOfAPhysicsObjectHasABodyAndStaysInItsPanel) {
  std::string d = "game \"Flex physics\"\n";
  d += "sprite spr_box 32 32 box 0x00FF00\n";
  d += "object obj_crate sprite spr_box physics box density 0.5\nobject obj_watch\n";
  d += "room rm_a 320 240 speed 60 physics gravity 0 10 scale 0.1\ninstance obj_watch 0 0\n";
  d += "event obj_watch create 0\n    push.d 0\n    conv.d.v\n    pop.v.v global.frames\n    exit.i\nend\n";
  d += "event obj_watch step 0\n    push.v global.frames\n    push.d 1\n    add.d.v\n    pop.v.v global.frames\n";
  d += "    push.v global.frames\n    push.d 30\n    set.d.v eq\n    bf wait\n";
  d += Say("y", "    push.v @obj_crate.y\n    call.i string 1\n");
  d += Say("body", "    push.v @obj_crate.phy_position_y\n    call.i string 1\n");
  d += "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\nwait:\n    exit.i\nend\n";
  test::UILayerDesc room;
  room.name = "room";
  room.space = 2;
  test::UINodeDesc holder;
  holder.width = {32, 1};
  holder.height = {32, 1};
  test::UIElementDesc crate;
  crate.type = 3;
  crate.index = 0;  // obj_crate
  holder.elements = {crate};
  room.root.nodes = {holder};
  const test::ProcessResult r = RunWithUILayer(d, room);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 2u) << r.out;
  EXPECT_EQ(said[0], "y 0");
  ASSERT_EQ(said[1].rfind("body ", 0), 0u) << said[1];
  // Half a second of free fall from 0: about 12.5 pixels.
  const double y = std::stod(said[1].substr(5));
  EXPECT_GT(y, 5.0) << r.out;
  EXPECT_LT(y, 25.0) << r.out;
}

using test::script::Arg;
using test::script::Call;

std::string G(const std::string& name) { return "push.v global." + name + "\n"; }
std::string Keep(const std::string& global, const std::string& name, const std::vector<std::string>& args) {
  return Call(name, args) + "pop.v.v global." + global + "\n";
}
std::string Do(const std::string& name, const std::vector<std::string>& args) {
  return Call(name, args) + test::script::Discard();
}

// The tried calls' results by label: "=value" or "!message".
std::map<std::string, std::string> Results(const std::string& out) {
  std::map<std::string, std::string> said;
  for (const std::string& line : test::SaidLines(out)) {
    const size_t mark = line.find_first_of("=!");
    if (mark != std::string::npos) said[line.substr(0, mark)] = line.substr(mark);
  }
  return said;
}

// Games whose room creation code runs tried calls, with one GUI UI layer
// "gui" holding one node.
class FlexTreesRun : public FlexPanelsRun {
 protected:
  test::ProcessResult RunCreationCode(const test::TriedCalls& calls) const {
    const std::string d =
        "game \"Flex trees\"\nscript measure\n    exit.i\nend\nroom rm_a 64 48\ncreation\n" + calls.Source() + "end\n";
    return RunWithUILayer(d, OneNodeGui());
  }
};

// Inserts that would put a UI layer's root into another tree, or a node into
// its own subtree, are reported and change nothing; deleting the tree the
// root was offered to leaves the UI layer, which lays out and ends with the
// game.
TEST_F(FlexTreesRun, RefusedInsertsChangeNothing) {
  test::TriedCalls t;
  t.Code(Keep("n", "flexpanel_create_node", {}));
  t.Code(Keep("ui", "layer_get_flexpanel_node", {test::TextValue("gui")}));
  t.Try("ui root", Call("flexpanel_node_insert_child", {G("n"), G("ui"), Arg(0)}));
  t.Try("ui parent", Call("flexpanel_node_get_parent", {G("ui")}));
  t.Try("n children", Call("flexpanel_node_get_num_children", {G("n")}));
  t.Code(Do("flexpanel_delete_node", {G("n"), "push.b true\nconv.b.v\n"}));
  t.Try("ui children", Call("flexpanel_node_get_num_children", {G("ui")}));
  t.Try("ui width",
        Call("struct_get", {Call("flexpanel_node_layout_get_position", {G("ui")}), test::TextValue("width")}));
  t.Code(Keep("a", "flexpanel_create_node", {}));
  t.Code(Keep("b", "flexpanel_create_node", {}));
  t.Code(Do("flexpanel_node_insert_child", {G("a"), G("b"), Arg(0)}));
  // The first script, "measure".
  t.Code(Do("flexpanel_node_set_measure_function", {G("b"), "push.i 100000\nconv.i.v\n"}));
  t.Try("ancestor", Call("flexpanel_node_insert_child", {G("b"), G("a"), Arg(0)}));
  t.Try("itself", Call("flexpanel_node_insert_child", {G("a"), G("a"), Arg(1)}));
  t.Try("a children", Call("flexpanel_node_get_num_children", {G("a")}));
  t.Try("b children", Call("flexpanel_node_get_num_children", {G("b")}));
  t.Try("a parent", Call("flexpanel_node_get_parent", {G("a")}));
  const test::ProcessResult r = RunCreationCode(t);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> said = Results(r.out);
  const std::map<std::string, std::string> expected = {
      {"ui root", "!cannot insert the root node of a UI layer into another flexpanel node"},
      {"ui parent", "=undefined"},
      {"n children", "=0"},
      {"ui children", "=1"},
      {"ui width", "=640"},
      {"ancestor", "!cannot insert a flexpanel node into its own subtree"},
      {"itself", "!cannot insert a flexpanel node into its own subtree"},
      {"a children", "=1"},
      {"b children", "=0"},
      {"a parent", "=undefined"},
  };
  for (const auto& [label, value] : expected) EXPECT_EQ(said[label], value) << label << "\n" << r.out;
  // A refused insert leaves the parent's measure function in place.
  EXPECT_EQ(r.out.find("removing measure function"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

// A struct whose "nodes" hold the struct itself is followed no deeper than a
// layout goes, reported, and the nodes made so far stay.
TEST_F(FlexTreesRun, AStructHoldingItselfIsReported) {
  test::TriedCalls t;
  t.Code(Keep("s", "json_parse", {test::TextValue("{}")}));
  t.Code(Keep("list", "array_create", {Arg(1), Arg(0)}));
  t.Code(Do("array_set", {G("list"), Arg(0), G("s")}));
  t.Code(Do("struct_set", {G("s"), test::TextValue("nodes"), G("list")}));
  t.Try("itself", Call("flexpanel_create_node", {G("s")}));
  t.Code(Do("struct_set", {G("s"), test::TextValue("nodes"), Arg(0)}));
  // The next node's slot follows the UI layer's two and the 512 made.
  t.Try("next", Call("flexpanel_create_node", {}));
  const test::ProcessResult r = RunCreationCode(t);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> said = Results(r.out);
  EXPECT_EQ(said["itself"], "!flexpanel data nested too deeply (more than 512 levels)") << r.out;
  EXPECT_EQ(said["next"], "=ref flexpanel 514") << r.out;
}

// A chain of 20,000 nodes built one insert at a time: its layout and its
// struct are reported, and it can still be searched and deleted.
TEST_F(FlexTreesRun, ALongChainIsReportedAndStillSearchedAndDeleted) {
  test::TriedCalls t;
  t.Code(Keep("root", "flexpanel_create_node", {}));
  t.Code(G("root") + "pop.v.v global.p\n" + Arg(0) + "pop.v.v global.i\n");
  t.Code("chain:\n" + Keep("c", "flexpanel_create_node", {}) +
         Do("flexpanel_node_insert_child", {G("p"), G("c"), Arg(0)}) + G("c") + "pop.v.v global.p\n" + G("i") +
         "push.d 1\nadd.d.v\npop.v.v global.i\n" + G("i") + "push.d 19999\nset.d.v lt\nbt chain\n");
  t.Code(Do("flexpanel_node_set_name", {G("p"), test::TextValue("bottom")}));
  t.Try("layout", Call("flexpanel_calculate_layout", {G("root"), Arg(100), Arg(100), Arg(0)}));
  t.Try("struct", Call("flexpanel_node_get_struct", {G("root")}));
  t.Try("found",
        Call("flexpanel_node_get_name", {Call("flexpanel_node_get_child", {G("root"), test::TextValue("bottom")})}));
  t.Try("none", Call("flexpanel_node_get_child", {G("root"), test::TextValue("nobody")}));
  t.Code(Do("flexpanel_delete_node", {G("root"), "push.b true\nconv.b.v\n"}));
  t.Try("bottom gone", Call("flexpanel_node_get_num_children", {G("p")}));
  const test::ProcessResult r = RunCreationCode(t);
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> said = Results(r.out);
  EXPECT_EQ(said["layout"], "!flexpanel tree nested too deeply to lay out (more than 512 levels)") << r.out;
  EXPECT_EQ(said["struct"], "!flexpanel tree nested too deeply (more than 512 levels)") << r.out;
  EXPECT_EQ(said["found"], "=bottom") << r.out;
  EXPECT_EQ(said["none"], "=undefined") << r.out;
  EXPECT_EQ(said["bottom gone"].rfind("!flexpanel_node_get_num_children argument 1 invalid reference", 0), 0u)
      << said["bottom gone"];
}

// A UI layer's owner direction is its block's direction word (inherit here),
// not its alignItems word (center, which read as a direction is right to
// left): the row's only child sits at the left.
TEST_F(FlexPanelsRun, AUILayerLaysOutInItsOwnDirection) {
  std::string d = "game \"Flex direction\"\nobject obj_watch\nroom rm_a 640 480 speed 60\ninstance obj_watch 0 0\n";
  d += "event obj_watch step 0\n" + Say("child", ChildPosition("gui", 0)) +
       "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  test::UILayerDesc gui;
  gui.name = "gui";
  gui.root.flexDirection = 2;  // row
  gui.root.alignItems = 2;  // center
  test::UINodeDesc box;
  box.width = {100, 1};
  box.height = {50, 1};
  gui.root.nodes = {box};
  const test::ProcessResult r = RunWithUILayer(d, gui);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 1u) << r.out;
  for (const char* key : {"\"left\":0", "\"top\":215", "\"width\":100", "\"direction\":1"})
    EXPECT_NE(said[0].find(key), std::string::npos) << key << " in " << said[0];
}

// A chunk whose entries are referenced again and again: one node listed 150
// times under the layer's node, itself listing one sprite entry 150 times.
// The loader makes no more entries than the chunk has room for, reports the
// chunk, and the game runs.
TEST_F(FlexPanelsRun, SharedUILayerEntriesAreChargedToTheChunk) {
  std::string d = "game \"Flex shared\"\nsprite spr_box 8 8 box 0x0000FF\nobject obj_watch\n";
  d += "room rm_a 64 48\ninstance obj_watch 0 0\n";
  d += "event obj_watch step 0\n" +
       Say("copies",
           "    push.d 0\n    conv.d.v\n    push.s \"shared\"\n    conv.s.v\n"
           "    call.i layer_get_flexpanel_node 1\n    call.i flexpanel_node_get_child 2\n"
           "    call.i flexpanel_node_get_num_children 1\n    call.i string 1\n") +
       "    push.i 0\n    conv.i.v\n    call.i game_end 1\n    popz.v\n    exit.i\nend\n";
  const int kRepeats = 150;
  const test::Package p = test::ReadPackageDescription(d, [&](test::PackageWriter& w) {
    test::ChunkBody& b = w.chunk("UILR");
    b.u32(1).ref("layer");
    b.label("layer").u32(0).ref("layer_block").u32(1).ref("outer");
    b.label("layer_block").ref("layer_name").u32(1).u32(1);
    for (int k = 0; k < 16; ++k) b.u32(0);
    b.label("layer_name").cstring("shared").align4();
    auto node = [&](const std::string& at, const std::string& block, const std::string& child) {
      b.label(at).u32(1).ref(block).u32(kRepeats);
      for (int k = 0; k < kRepeats; ++k) b.ref(child);
      b.label(block).u32(0);
      for (int k = 0; k < 49; ++k) b.u32(0);
    };
    node("outer", "outer_block", "inner");
    node("inner", "inner_block", "sprite");
    // A sprite element of sprite 0: no name, no offset, scale 1, white,
    // speed 1, visible at the top left.
    b.label("sprite").u32(5).u32(0).u32(0);
    b.u32(0).i32(0).i32(0).i32(0).f32(1).f32(1).u32(0xFFFFFFFFu).f32(1).i32(0).f32(0).f32(0);
    b.u32(1).i32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  });
  const test::ProcessResult r = RunPackage(p, {});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE((r.out + r.err).find("Error loading game data: the UILR chunk is malformed"), std::string::npos)
      << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 1u) << r.out;
  ASSERT_EQ(said[0].rfind("copies ", 0), 0u) << said[0];
  const int copies = std::stoi(said[0].substr(7));
  EXPECT_GE(copies, 1);
  EXPECT_LT(copies, 10);
}

}  // namespace

namespace {

// A panel of two buttons inserted under the UI layer "gui" by the room's
// creation code: the first button's Create deletes the panel, or destroys
// the UI layer's room layer. The attach walk goes no further (the second
// button is never made), the game reads the counts afterwards and ends.
TEST_F(FlexTreesRun, AnInsertSurvivesACreateThatDeletesItsPanelOrLayer) {
  struct Case {
    const char* what;
    std::string create;  // the button's Create, after it says "made"
  };
  const Case cases[] = {
      {"deletes its own panel", Do("flexpanel_delete_node", {G("p"), "push.b true\nconv.b.v\n"})},
      {"destroys the room layer", Do("layer_destroy", {test::TextValue("gui")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TriedCalls t;
    // Two instance elements of obj_button in the panel's node.
    t.Code(Keep("e", "json_parse", {test::TextValue("{}")}));
    t.Code(Do("struct_set", {G("e"), test::TextValue("type"), test::TextValue("Instance")}));
    t.Code(Do("struct_set", {G("e"), test::TextValue("instanceObjectIndex"), Arg(0)}));
    t.Code(Keep("n", "json_parse", {test::TextValue("{}")}));
    t.Code(Do("struct_set", {G("n"), test::TextValue("layerElements"), Call("array_create", {Arg(2), G("e")})}));
    t.Code(Keep("p", "flexpanel_create_node", {G("n")}));
    t.Code(Keep("ui", "layer_get_flexpanel_node", {test::TextValue("gui")}));
    t.Try("insert", Call("flexpanel_node_insert_child", {G("ui"), G("p"), Arg(0)}));
    t.Try("buttons", Call("instance_number", {Arg(0)}));
    t.Try("fresh", Call("array_length",
                        {Call("layer_get_all_elements", {Call("layer_create", {Arg(0), test::TextValue("fresh")})})}));
    const std::string d = "game \"Flex inserts\"\nobject obj_button\nevent obj_button create 0\n" +
                          test::script::Call("show_debug_message", {test::TextValue("said:made")}) +
                          test::script::Discard() + c.create + "exit.i\nend\nroom rm_a 64 48\ncreation\n" + t.Source() +
                          "end\n";
    const test::ProcessResult r = RunWithUILayer(d, OneNodeGui());
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    const std::vector<std::string> said = test::SaidLines(r.out);
    EXPECT_EQ(std::count(said.begin(), said.end(), "made"), 1) << r.out;
    std::map<std::string, std::string> results = Results(r.out);
    EXPECT_EQ(results["insert"], "=undefined") << r.out;
    // The button made went with its panel or its layer.
    EXPECT_EQ(results["buttons"], "=0") << r.out;
    EXPECT_EQ(results["fresh"], "=0") << r.out;
  }
}

}  // namespace
