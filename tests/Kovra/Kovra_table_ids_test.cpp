// Written games that free what the runtime keeps by index in the script's
// tables (a GIF recording's buffer, a request's header map, the list that
// skeleton_find_slot fills) and make their own, which takes the index: the
// runtime leaves the script's new buffer, map or list alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/HttpTestServer.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/SpriteChunkWriter.h"
#include "support/TriedCalls.h"

namespace {

using namespace test::script;

constexpr int32_t kCreate = 0, kStep = 3, kOther = 7, kHttp = 62, kAnimationUpdate = 58, kAnimationEvent = 59,
                  kSocial = 70;

class TableIdsRun : public test::RunnerFolderTest {
 protected:
  // A game of one object, showing sprite 0 when `sprite` is set, whose events
  // are (kind, subtype, assembler text).
  test::ProcessResult Run(test::PackageWriter& w, const std::vector<std::tuple<int32_t, int32_t, std::string>>& events,
                          bool sprite = false) const {
    test::ObjectDef o;
    o.name = "obj_ids";
    if (sprite) o.sprite = 0;
    for (const auto& [kind, subtype, code] : events) {
      const test::Program program = test::Assembler().allowUnboundNames().assemble(code + "exit.i\n");
      w.addStrings(program.strings);
      const std::string name = "krl_Object_obj_ids_" + std::to_string(kind) + "_" + std::to_string(subtype);
      o.events.push_back({kind, subtype, w.addProgram(name, program)});
    }
    return RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  }
};

std::string Global(const std::string& name) { return PackageScript::Global(name); }

// A recording's buffer (index 0, then 1) deleted and another made at its
// index: gif_save_buffer and gif_save report the recording's buffer gone and
// neither write into the script's buffer nor delete it.
TEST_F(TableIdsRun, AGifRecordingLeavesABufferMadeAtItsDeletedBuffersIndex) {
  test::TriedCalls calls;
  const struct {
    std::string save;
    int index;
    int mine;
  } kCases[] = {
      {Call("gif_save_buffer", {Arg(0)}), 0, 7},
      {Call("gif_save", {Arg(0), test::TextValue("replaced.gif")}), 1, 9},
  };
  for (const auto& c : kCases) {
    calls.Try("open", Call("gif_open", {Arg(16), Arg(16)}));
    calls.Try("recording", Call("buffer_exists", {Arg(c.index)}));
    calls.Code(Call("buffer_delete", {Arg(c.index)}) + Discard());
    calls.Code(Call("buffer_create", {Arg(4), Arg(1), Arg(1)}) + PackageScript::Store("mine"));
    calls.Try("mine", Global("mine"));
    calls.Code(Call("buffer_write", {Global("mine"), Arg(1), Arg(c.mine)}) + Discard());
    calls.Try("save", c.save);
    calls.Try("exists", Call("buffer_exists", {Global("mine")}));
    calls.Try("tell", Call("buffer_tell", {Global("mine")}));
    calls.Try("first", Call("buffer_peek", {Global("mine"), Arg(0), Arg(1)}));
  }
  calls.Try("file", Call("file_exists", {test::TextValue("replaced.gif")}));
  test::PackageWriter w;
  const test::ProcessResult r = Run(w, {{kCreate, 0, calls.Source()}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"open=0", "recording=1", "mine=ref buffer 0", "save!Illegal Buffer Index 0", "exists=1",
                                      "tell=1", "first=7", "open=0", "recording=1", "mine=ref buffer 1",
                                      "save!Illegal Buffer Index 1", "exists=1", "tell=1", "first=9", "file=0"}))
      << r.out << r.err;
}

// The HTTP event destroys its response_headers map and makes its own, which
// takes the index: the map outlives the event, with what the script put in.
TEST_F(TableIdsRun, AMapMadeAtTheIndexOfTheResponseHeadersOutlivesTheRequest) {
  test::HttpTestServer server;
  test::HttpAnswer answer;
  answer.headers = {{"X-Test", "here"}};
  answer.body = "body";
  server.Answer("/h", answer);
  test::PackageWriter w;
  const PackageScript prog(w);
  const std::string asyncLoad = "push.v builtin.async_load\n";
  std::string create = Arg(-1) + PackageScript::Store("mine");
  create += Call("http_get", {prog.Text(server.Url("/h"))}) + Discard();
  // Progress events (status 1) come first while the body is read.
  std::string http = Call("ds_map_find_value", {asyncLoad, prog.Text("status")}) + "push.d 1\nset.d.v eq\nbt done\n";
  http += Call("ds_map_find_value", {asyncLoad, prog.Text("response_headers")}) + PackageScript::Store("headers");
  http += prog.Say("header", Call("ds_map_find_value", {Global("headers"), prog.Text("X-Test")}));
  http += Call("ds_map_destroy", {Global("headers")}) + Discard();
  http += Call("ds_map_create", {}) + PackageScript::Store("mine");
  http += prog.Say("headers", Global("headers")) + prog.Say("mine", Global("mine"));
  http += Call("ds_map_add", {Global("mine"), prog.Text("k"), Arg(5)}) + Discard();
  http += "done:\n";
  // The step after the event: the request is gone, the script's map stays.
  std::string step = Global("mine") + "push.d 0\nset.d.v ge\nbf wait\n";
  step += prog.Say("exists", Call("ds_exists", {Global("mine"), Arg(1)}));
  step += prog.Say("k", Call("ds_map_find_value", {Global("mine"), prog.Text("k")}));
  step += Call("game_end", {}) + Discard() + "wait:\n";
  const test::ProcessResult r = Run(w, {{kCreate, 0, create}, {kOther, kHttp, http}, {kStep, 0, step}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 5u) << r.out << r.err;
  EXPECT_EQ(said[0], "header=here");
  EXPECT_EQ("mine=ref ds_map " + said[1].substr(8), said[2]) << "the new map took the index";
  EXPECT_EQ(std::vector<std::string>(said.begin() + 3, said.end()), (std::vector<std::string>{"exists=1", "k=5"}))
      << r.out << r.err;
}

// One slot showing a bounding box under the point (1.5, -0.5).
constexpr const char* kRig =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"hit","bone":"root","attachment":"box"}],)"
    R"("skins":[{"name":"default","attachments":{"hit":{"box":{"type":"boundingbox","vertexCount":4,)"
    R"("vertices":[1,0,2,0,2,1,1,1]}}}}],"animations":{"walk":{}}})";

// skeleton_find_slot poses the skeleton, which runs the Animation Update
// event; armed, it destroys the list the call was given and makes its own,
// which takes the index: the hit goes into no list. Unarmed, the same call
// fills the list it names.
TEST_F(TableIdsRun, SkeletonFindSlotFillsOnlyTheListItWasGiven) {
  test::PackageWriter w;
  w.header().gameSpeed = 30.0f;
  test::WriteSprites(w, {test::SkeletonSpriteDesc("spr_rig", kRig, "rig.png\nsize: 16, 16\n")});
  const PackageScript prog(w);
  std::string create = Call("ds_list_create", {}) + PackageScript::Store("given");
  create += Arg(-1) + PackageScript::Store("mine") + Arg(0) + PackageScript::Store("armed");
  std::string update = Global("armed") + "push.d 1\nset.d.v eq\nbf quiet\n";
  update += Arg(0) + PackageScript::Store("armed");
  update += Call("ds_list_destroy", {Global("given")}) + Discard();
  update += Call("ds_list_create", {}) + PackageScript::Store("mine");
  update += "quiet:\n";
  std::string step = Arg(1) + PackageScript::Store("armed");
  step += Call("skeleton_find_slot", {Arg(1.5), Arg(-0.5), Global("given")}) + Discard();
  step += prog.Say("given", Global("given")) + prog.Say("mine", Global("mine"));
  step += prog.Say("size", Call("ds_list_size", {Global("mine")}));
  step += Call("skeleton_find_slot", {Arg(1.5), Arg(-0.5), Global("mine")}) + Discard();
  step += prog.Say("size", Call("ds_list_size", {Global("mine")}));
  step += prog.Say("slot", Call("ds_list_find_value", {Global("mine"), Arg(0)}));
  step += Call("game_end", {}) + Discard();
  const test::ProcessResult r =
      Run(w, {{kCreate, 0, create}, {kOther, kAnimationUpdate, update}, {kStep, 0, step}}, true);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 5u) << r.out << r.err;
  EXPECT_EQ(said[0].substr(6), said[1].substr(5)) << "the new list took the index";
  EXPECT_EQ(std::vector<std::string>(said.begin() + 2, said.end()),
            (std::vector<std::string>{"size=0", "size=1", "slot=hit"}))
      << r.out << r.err;
}

// The rig again, its walk (a second) keying "step" half way.
constexpr const char* kKeyedRig =
    R"({"skeleton":{"spine":"4.1"},"bones":[{"name":"root"}],"slots":[{"name":"hit","bone":"root","attachment":"box"}],)"
    R"("skins":[{"name":"default","attachments":{"hit":{"box":{"type":"boundingbox","vertexCount":4,)"
    R"("vertices":[1,0,2,0,2,1,1,1]}}}}],"events":{"step":{}},)"
    R"("animations":{"walk":{"events":[{"time":0.5,"name":"step"}]}}})";

// The rig, hidden so that no draw poses it, tests a point on itself with
// collision_point_list each step: the box is made again from a pose at the
// new frame, which passes the key once. Its Animation Event then destroys
// the list the call was given and makes its own at the index: the hit goes
// into no list.
TEST_F(TableIdsRun, ACollisionListFillsOnlyTheListItWasGiven) {
  test::PackageWriter w;
  w.header().gameSpeed = 30.0f;
  test::WriteSprites(w, {test::SkeletonSpriteDesc("spr_rig", kKeyedRig, "rig.png\nsize: 16, 16\n")});
  const PackageScript prog(w);
  std::string create = Arg(0) + "pop.v.v self.visible\n";
  create += Call("ds_list_create", {}) + PackageScript::Store("given");
  create += Arg(-1) + PackageScript::Store("mine") + Arg(0) + PackageScript::Store("armed") + Arg(0) +
            PackageScript::Store("steps");
  std::string event = Global("armed") + "push.d 1\nset.d.v eq\nbf quiet\n";
  event += Arg(0) + PackageScript::Store("armed");
  event += Call("ds_list_destroy", {Global("given")}) + Discard();
  event += Call("ds_list_create", {}) + PackageScript::Store("mine");
  event += "quiet:\n";
  std::string step = Global("steps") + Arg(1) + "add.v.v\n" + PackageScript::Store("steps");
  step += Arg(1) + PackageScript::Store("armed");
  step += Call("collision_point_list", {Arg(1.5), Arg(-0.5), "push.v self.object_index\n", Arg(0), Arg(0),
                                        Global("given"), Arg(0)}) +
          PackageScript::Store("found");
  step += Arg(0) + PackageScript::Store("armed");
  step += Global("mine") + "push.d 0\nset.d.v ge\nbf notyet\n";
  step += prog.Say("given", Global("given")) + prog.Say("mine", Global("mine")) + prog.Say("found", Global("found"));
  step += prog.Say("size", Call("ds_list_size", {Global("mine")}));
  step += Call("game_end", {}) + Discard() + "notyet:\n";
  step += Global("steps") + "push.d 90\nset.d.v lt\nbt wait\n" + prog.Say("never", Global("steps"));
  step += Call("game_end", {}) + Discard() + "wait:\n";
  const test::ProcessResult r =
      Run(w, {{kCreate, 0, create}, {kOther, kAnimationEvent, event}, {kStep, 0, step}}, true);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 4u) << r.out << r.err;
  EXPECT_EQ(said[0].substr(6), said[1].substr(5)) << "the new list took the index";
  EXPECT_EQ(std::vector<std::string>(said.begin() + 2, said.end()), (std::vector<std::string>{"found=1", "size=0"}))
      << r.out << r.err;
}

// The step code that runs `body` once global `ready` is set, then ends the game.
std::string WhenReady(const std::string& body) {
  return Global("ready") + "push.d 1\nset.d.v eq\nbf wait\n" + body + Call("game_end", {}) + Discard() + "wait:\n";
}

// event_perform_async's map destroyed before the event and another made at
// its index: the event gets no map, and the script's map outlives it. (The
// social event: the runner posts none of its own.)
TEST_F(TableIdsRun, AMapMadeWhereAPostedMapWasIsNotTheEvents) {
  test::PackageWriter w;
  const PackageScript prog(w);
  std::string create = Arg(0) + PackageScript::Store("ready");
  create += Call("ds_map_create", {}) + PackageScript::Store("posted");
  create += Call("event_perform_async", {Arg(kSocial), Global("posted")}) + Discard();
  create += Call("ds_map_destroy", {Global("posted")}) + Discard();
  create += Call("ds_map_create", {}) + PackageScript::Store("mine");
  create += Call("ds_map_add", {Global("mine"), prog.Text("k"), Arg(2)}) + Discard();
  std::string social = prog.Say("load", "push.v builtin.async_load\n") + Arg(1) + PackageScript::Store("ready");
  std::string step = WhenReady(prog.Say("exists", Call("ds_exists", {Global("mine"), Arg(1)})) +
                               prog.Say("k", Call("ds_map_find_value", {Global("mine"), prog.Text("k")})));
  const test::ProcessResult r = Run(w, {{kCreate, 0, create}, {kOther, kSocial, social}, {kStep, 0, step}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"load=ref ds_map -1", "exists=1", "k=2"})) << r.out << r.err;
}

// game_load_buffer's buffer deleted before the load and a saved game put
// into another buffer at its index: that game is not loaded.
TEST_F(TableIdsRun, AQueuedLoadSkipsAGameSavedIntoABufferAtItsDeletedBuffersIndex) {
  test::PackageWriter w;
  const PackageScript prog(w);
  std::string create = Arg(0) + PackageScript::Store("ready") + Arg(1) + PackageScript::Store("v");
  create += Call("buffer_create", {Arg(1024), Arg(1), Arg(1)}) + PackageScript::Store("queued");
  create += Call("game_save_buffer", {Global("queued")}) + Discard();
  create += Call("game_load_buffer", {Global("queued")}) + Discard();
  create += Call("buffer_delete", {Global("queued")}) + Discard();
  create += Call("buffer_create", {Arg(1024), Arg(1), Arg(1)}) + PackageScript::Store("mine");
  create += Arg(2) + PackageScript::Store("v");
  create += Call("game_save_buffer", {Global("mine")}) + Discard();
  create += Arg(3) + PackageScript::Store("v") + Arg(1) + PackageScript::Store("ready");
  std::string step = WhenReady(prog.Say("queued", Global("queued")) + prog.Say("mine", Global("mine")) +
                               prog.Say("v", Global("v")) +
                               prog.Say("exists", Call("buffer_exists", {Global("mine")})));
  const test::ProcessResult r = Run(w, {{kCreate, 0, create}, {kStep, 0, step}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> said = test::SaidLines(r.out);
  ASSERT_EQ(said.size(), 4u) << r.out << r.err;
  EXPECT_EQ(said[0].substr(7), said[1].substr(5)) << "the new buffer took the index";
  EXPECT_EQ(std::vector<std::string>(said.begin() + 2, said.end()), (std::vector<std::string>{"v=3", "exists=1"}))
      << r.out << r.err;
  EXPECT_NE(r.out.find("its buffer was deleted"), std::string::npos) << r.out;
}

// The input recorder's stream (buffer 0) deleted and another buffer made at
// its index: no frame is written into it and the save neither reads nor
// deletes it.
TEST_F(TableIdsRun, TheInputRecorderLeavesABufferMadeAtItsDeletedStreamsIndex) {
  test::PackageWriter w;
  const PackageScript prog(w);
  std::string create = Arg(0) + PackageScript::Store("steps");
  create += prog.Say("record", Call("debug_input_record", {Arg(4)}));
  create += prog.Say("stream", Call("buffer_exists", {Arg(0)}));
  create += Call("buffer_delete", {Arg(0)}) + Discard();
  create += Call("buffer_create", {Arg(16), Arg(1), Arg(1)}) + PackageScript::Store("mine");
  create += prog.Say("mine", Global("mine"));
  std::string step = Global("steps") + Arg(1) + "add.v.v\n" + PackageScript::Store("steps");
  step += Global("steps") + "push.d 3\nset.d.v eq\nbf wait\n";
  step += prog.Say("tell", Call("buffer_tell", {Global("mine")}));
  step += prog.Say("save", Call("debug_input_save", {prog.Text("input.rec")}));
  step += prog.Say("exists", Call("buffer_exists", {Global("mine")}));
  step += Call("game_end", {}) + Discard() + "wait:\n";
  const test::ProcessResult r = Run(w, {{kCreate, 0, create}, {kStep, 0, step}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"record=1", "stream=1", "mine=ref buffer 0", "tell=0",
                                                              "save=0", "exists=1"}))
      << r.out << r.err;
}

}  // namespace
