// A written game whose room creation code makes, changes, reads and removes
// one layer element of each kind through the builtins, in the running room
// and through the target room, plays and pauses a sequence of the package,
// and switches a layer's instances off and on. Each call prints
// "said:<label>=<result>" (or "!<message>" for a caught error).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/SequenceChunkWriter.h"
#include "support/TriedCalls.h"

namespace {

using test::script::Arg;
using test::script::Call;

// Pushes a text argument, so a literal can stand in an argument list beside Arg numbers and G
// globals.
std::string S(const std::string& text) { return test::TextValue(text); }
std::string G(const std::string& name) { return "push.v global." + name + "\n"; }
// name(args) kept in a global (its value not printed).
std::string Keep(const std::string& global, const std::string& name, const std::vector<std::string>& args) {
  // Call leaves its result on the stack, and the pop moves it into the global, where later calls
  // fetch it with G. Nothing stays on the stack.
  return Call(name, args) + "pop.v.v global." + global + "\n";
}
// For setters and destroyers: the result is dropped unprinted, so the effect has to be shown by a
// later Try that reads the element back.
std::string Do(const std::string& name, const std::vector<std::string>& args) {
  return Call(name, args) + test::script::Discard();
}

// The steps run in the order they are added and share the globals set by Keep, so a handle must be
// kept before any step that reads it. Labels must differ from one another and hold neither "=" nor
// "!", because the test splits each line at the first such mark and files the result under its
// label.
test::TriedCalls Script() {
  test::TriedCalls t;
  t.Code(Keep("L", "layer_create", {Arg(100), S("work")}));
  t.Code(Keep("T", "layer_create", {Arg(110), S("texts")}));
  // A background of the four-frame sprite.
  t.Code(Keep("bg", "layer_background_create", {G("L"), Arg(0)}));
  t.Try("bg exists", Call("layer_background_exists", {G("L"), G("bg")}));
  t.Code(Do("layer_background_index", {G("bg"), Arg(-1)}));
  // The index wraps round the sprite's four frames: -1 reads back as 3.
  t.Try("bg index -1", Call("layer_background_get_index", {G("bg")}));
  t.Code(Do("layer_background_change", {G("bg"), Arg(0)}));
  t.Code(Do("layer_background_index", {G("bg"), Arg(9)}));
  // Wraps from above too: 9 is two full rounds of four and 1 over, so 1 is read.
  t.Try("bg index 9", Call("layer_background_get_index", {G("bg")}));
  t.Try("bg blend", Call("layer_background_get_blend", {G("bg")}));
  // Handle values aren't fixed, so the kept handle is subtracted from the one found through the
  // layer: 0 means they are the same element.
  t.Try("bg id", Call("layer_background_get_id", {G("L")}) + G("bg") + "sub.v.v\n");
  t.Code(Do("layer_background_destroy", {G("bg")}));
  t.Try("bg gone", Call("layer_background_exists", {G("L"), G("bg")}));
  // A sprite element.
  t.Code(Keep("sp", "layer_sprite_create", {G("L"), Arg(10), Arg(20), Arg(0)}));
  t.Code(Do("layer_sprite_x", {G("sp"), Arg(33)}));
  t.Code(Do("layer_sprite_blend", {G("sp"), Arg(-1)}));
  t.Try("sprite x", Call("layer_sprite_get_x", {G("sp")}));
  // The -1 set above reads back as 4294967295, the same 32 bits taken as unsigned.
  t.Try("sprite blend", Call("layer_sprite_get_blend", {G("sp")}));
  // A layer name that doesn't exist raises an error instead of returning a value, so this line is
  // expected with the "!" mark.
  t.Try("sprite missing layer", Call("layer_sprite_create", {S("nope"), Arg(0), Arg(0), Arg(0)}));
  t.Code(Do("layer_sprite_destroy", {G("sp")}));
  // Reading a destroyed sprite element raises no error; the getter answers -1.
  t.Try("sprite gone", Call("layer_sprite_get_x", {G("sp")}));
  // A tile map.
  t.Code(Keep("tm", "layer_tilemap_create", {G("L"), Arg(0), Arg(0), Arg(0), Arg(4), Arg(3)}));
  t.Try("map exists", Call("layer_tilemap_exists", {G("L"), G("tm")}));
  t.Try("map width", Call("tilemap_get_width", {G("tm")}));
  // Printed along with the kept handle in "map made"; the test compares the two lines with each
  // other, as neither has a fixed value.
  t.Try("map id", Call("layer_tilemap_get_id", {G("L")}));
  t.Try("map made", G("tm"));
  t.Code(Do("layer_tilemap_destroy", {G("tm")}));
  t.Try("map gone", Call("layer_tilemap_exists", {G("L"), G("tm")}));
  // A legacy tile.
  t.Code(Keep("tl", "layer_tile_create", {G("L"), Arg(5), Arg(6), Arg(0), Arg(1), Arg(2), Arg(3), Arg(4)}));
  t.Code(Do("layer_tile_visible", {G("tl"), Arg(0.3)}));
  // 0.3 was set and 1 is expected: a fraction above zero counts as visible and is not cut down to
  // 0.
  t.Try("tile visible", Call("layer_tile_get_visible", {G("tl")}));
  t.Try("tile blend", Call("layer_tile_get_blend", {G("tl")}));
  t.Try("tile exists", Call("layer_tile_exists", {G("tl")}));
  t.Code(Do("layer_tile_destroy", {G("tl")}));
  t.Try("tile gone", Call("layer_tile_get_x", {G("tl")}));
  // A sequence of the package.
  t.Code(Keep("sq", "layer_sequence_create", {G("L"), Arg(0), Arg(0), S("seq_walk")}));
  t.Try("sequence on layer", Call("layer_sequence_exists", {G("L"), G("sq")}));
  t.Try("sequence placed", Call("sequence_instance_exists", {Arg(0)}));
  t.Code(Do("layer_sequence_headpos", {G("sq"), Arg(-5)}));
  // A head position below the start is held at 0.
  t.Try("head at -5", Call("layer_sequence_get_headpos", {G("sq")}));
  t.Code(Do("layer_sequence_headpos", {G("sq"), Arg(1000000)}));
  t.Try("head past the end", Call("layer_sequence_get_headpos", {G("sq")}));
  t.Try("length", Call("layer_sequence_get_length", {G("sq")}));
  t.Code(Do("layer_sequence_pause", {G("sq")}));
  t.Try("paused", Call("layer_sequence_is_paused", {G("sq")}));
  t.Code(Do("layer_sequence_play", {G("sq")}));
  t.Try("playing", Call("layer_sequence_is_paused", {G("sq")}));
  t.Code(Do("layer_sequence_headdir", {G("sq"), Arg(-3)}));
  // Only the sign of the direction survives: -3 reads back as -1.
  t.Try("direction", Call("layer_sequence_get_headdir", {G("sq")}));
  t.Code(Do("layer_sequence_destroy", {G("sq")}));
  t.Try("sequence gone", Call("layer_sequence_exists", {G("L"), G("sq")}));
  t.Try("sequence gone paused", Call("layer_sequence_is_paused", {G("sq")}));
  // The answer for a missing sequence differs by getter: 1 here, but -1 for the paused state just
  // before.
  t.Try("sequence gone direction", Call("layer_sequence_get_headdir", {G("sq")}));
  // No particle system is on a layer.
  t.Try("particle xscale", Call("layer_particle_get_xscale", {Arg(9999)}));
  t.Try("particle alpha", Call("layer_particle_get_alpha", {Arg(9999)}));
  // The room data's text, and one made with a font that is not there.
  t.Code(Keep("tx", "layer_text_get_id", {S("Assets"), S("greeting")}));
  t.Try("text", Call("layer_text_get_text", {G("tx")}));
  t.Code(Do("layer_text_text", {G("tx"), S("bye")}));
  t.Try("text replaced", Call("layer_text_get_text", {G("tx")}));
  t.Code(Do("layer_text_halign", {G("tx"), Arg(257)}));
  // 257 is 256 + 1 and reads back as 1, which is what its low byte holds.
  t.Try("text halign", Call("layer_text_get_halign", {G("tx")}));
  t.Try("text bad font", Call("layer_text_create", {G("T"), Arg(1), Arg(2), Arg(-1), S("new")}));
  // The layer kept in T gets no other element, so a count of 1 shows that the call with the bad
  // font raised its error yet still left a text behind. The array from the first call is already
  // on the stack, so array_length is given only its argument count.
  t.Try("texts made", Call("layer_get_all_elements", {G("T")}) + Call("array_length", 1));
  // Through the target room, which is not running.
  t.Code(Do("layer_set_target_room", {Arg(1)}));
  // "Far" is a layer of rm_far alone, so the name is found only while that room, index 1, is the
  // target.
  t.Code(Keep("fs", "layer_sprite_create", {S("Far"), Arg(1), Arg(2), Arg(0)}));
  t.Try("far sprite x", Call("layer_sprite_get_x", {G("fs")}));
  t.Code(Do("layer_sprite_destroy", {G("fs")}));
  t.Try("far sprite gone", Call("layer_sprite_exists", {S("Far"), G("fs")}));
  t.Code(Keep("fq", "layer_sequence_create", {S("Far"), Arg(3), Arg(4), S("seq_walk")}));
  t.Try("far sequence x", Call("layer_sequence_get_x", {G("fq")}));
  // The element keeps its position in a room that isn't running (x reads 3), but its head reads
  // -1.
  t.Try("far sequence head", Call("layer_sequence_get_headpos", {G("fq")}));
  // "Crowd" belongs to rm_main, not to the target room. The call returns 0 whether or not it finds
  // the layer, so the count of walkers taken next is what proves that none was switched off.
  t.Try("far crowd", Call("instance_deactivate_layer", {S("Crowd")}));
  t.Code(Do("layer_reset_target_room", {}));
  t.Try("crowd", Call("instance_number", {Arg(0)}));
  // A layer's instances off and on.
  t.Try("deactivated", Call("instance_deactivate_layer", {S("Crowd")}));
  // Object 0 is obj_walker: its two instances drop to 0 here and are back at 2 after the
  // activation.
  t.Try("crowd off", Call("instance_number", {Arg(0)}));
  t.Try("activated", Call("instance_activate_layer", {S("Crowd")}));
  t.Try("crowd on", Call("instance_number", {Arg(0)}));
  return t;
}

// The order of declaration gives the indexes that the script uses as bare numbers: spr_four is
// sprite 0, obj_walker object 0, rm_main room 0 and rm_far room 1. Declaring something ahead of
// them would shift those numbers.
std::string Description(const std::string& code) {
  return "game \"Elements\"\n"
         "sprite spr_four 4 4 box 0x0000FF 0x00FF00 0xFF0000 0xFFFFFF\n"
         "object obj_walker\n"
         "room rm_main 64 64\ninstance obj_walker 8 8\ninstance obj_walker 16 8\n"
         "creation\n" +
         code +
         "end\n"
         "room rm_far 64 64\n";
}

// The room names here must match those in Description, and the layer and text names those that the
// script looks up.
test::RoomLayers Layers() {
  test::RoomLayerDef crowd;
  crowd.name = "Crowd";
  crowd.id = 1;
  crowd.kind = 2;
  // These have to be the ids of the two walkers placed in rm_main, or switching the layer off
  // would not bring their count to 0.
  crowd.instances = {100001, 100002};
  test::RoomLayerDef assets;
  assets.name = "Assets";
  assets.id = 2;
  assets.kind = 3;
  test::RoomTextDef greeting;
  greeting.name = "greeting";
  greeting.text = "hello";
  assets.texts = {greeting};
  test::RoomLayerDef far;
  far.name = "Far";
  far.id = 3;
  far.kind = 3;
  return {{"rm_main", {crowd, assets}}, {"rm_far", {far}}};
}

class LayerElementRun : public test::RunnerFolderTest {};

TEST_F(LayerElementRun, EveryElementKindIsMadeChangedReadAndRemovedByScript) {
  const test::Package p = test::ReadPackageDescription(Description(Script().Source()), Layers(), [](test::PackageWriter& w) {
    // Four frames showing images 0 to 3.
    test::SequenceDesc walk;
    walk.name = "seq_walk";
    walk.length = 4.0f;
    test::TrackDesc frames = test::Track("SpriteFramesTrack", "frames");
    // Keys start at 0, 1, 2 and 3, one for each unit of the length of 4, and each carries its
    // image number in its channel's index.
    for (int32_t image = 0; image < 4; ++image) {
      test::KeyDesc key;
      key.start = static_cast<float>(image);
      test::ChannelDesc shown;
      shown.index = image;
      key.channels = {shown};
      frames.keys.push_back(key);
    }
    walk.tracks = {frames};
    test::WriteSequenceChunk(w, {walk});
  });
  const test::ProcessResult r = RunPackage(p, {});
  // A run that hung or failed stops the test here, before its partial output is compared label by
  // label.
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> said;
  for (const std::string& line : test::SaidLines(r.out)) {
    // The mark stays with the value: "sprite x=33" becomes "sprite x" and "=33". That keeps a
    // caught error, which starts with "!", distinct from a returned result.
    const size_t mark = line.find_first_of("=!");
    if (mark != std::string::npos) said[line.substr(0, mark)] = line.substr(mark);
  }
  const std::map<std::string, std::string> expected = {
      {"bg exists", "=1"},
      {"bg index -1", "=3"},
      {"bg index 9", "=1"},
      {"bg blend", "=4294967295"},
      {"bg id", "=0"},
      {"bg gone", "=0"},
      {"sprite x", "=33"},
      {"sprite blend", "=4294967295"},
      {"sprite missing layer", "!layer_sprite_create() - could not find specified layer in current room"},
      {"sprite gone", "=-1"},
      {"map exists", "=1"},
      {"map width", "=4"},
      {"map gone", "=0"},
      {"tile visible", "=1"},
      {"tile blend", "=4294967295"},
      {"tile exists", "=1"},
      {"tile gone", "=-1"},
      {"sequence on layer", "=1"},
      {"head at -5", "=0"},
      {"paused", "=1"},
      {"playing", "=0"},
      {"direction", "=-1"},
      {"sequence gone", "=0"},
      {"sequence gone paused", "=-1"},
      {"sequence gone direction", "=1"},
      {"particle xscale", "=1"},
      {"particle alpha", "=0"},
      {"text", "=hello"},
      {"text replaced", "=bye"},
      {"text halign", "=1"},
      {"texts made", "=1"},
      {"far sprite x", "=1"},
      {"far sprite gone", "=0"},
      {"far sequence x", "=3"},
      {"far sequence head", "=-1"},
      {"far crowd", "=0"},
      {"crowd", "=2"},
      {"deactivated", "=0"},
      {"crowd off", "=0"},
      {"activated", "=0"},
      {"crowd on", "=2"},
  };
  // A label that was never printed yields an empty string from the map, which matches no expected
  // value and so fails under its own name.
  for (const auto& [label, value] : expected) EXPECT_EQ(said[label], value) << label << "\n" << r.out;
  EXPECT_EQ(said["map id"], said["map made"]);
  EXPECT_EQ(said["head past the end"], said["length"]) << "the head stops at the sequence's length";
  EXPECT_NE(said["sequence placed"], "=0");
  // Only part of the message is looked for, so the text around it may vary. The bad font is the
  // fourth argument, and with max 0 the only index accepted is 0.
  EXPECT_NE(said["text bad font"].find("argument 4 invalid reference to (font) - requested -1 max is 0"),
            std::string::npos)
      << said["text bad font"];
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

}  // namespace
