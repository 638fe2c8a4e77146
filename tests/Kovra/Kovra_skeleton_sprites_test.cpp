// A written game with a good skeleton sprite, one whose JSON is damaged and
// a bitmap sprite: the runner starts, reports the damaged one between lines
// of marks on its console, keeps the others and ends itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageWriter.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/SpriteChunkWriter.h"

namespace {

using namespace test::script;

constexpr int32_t kCreate = 0;

class SkeletonSpritesRun : public test::RunnerFolderTest {};

TEST_F(SkeletonSpritesRun, ADamagedSkeletonIsReportedAndTheGameRunsOn) {
  test::PackageWriter w;
  // These become tpe0 and tpe1, the labels the sprites' entries name below; the two-page atlas of
  // the good sprite needs both.
  test::WritePageEntries(w, std::vector<test::PageEntryDesc>(2));
  test::SpriteRecordDesc good;
  good.name = "spr_good";
  good.version = 3;
  good.kind = 2;
  good.entries = {"tpe0", "tpe1"};
  // The attachment is empty, so its key, body, is all that ties it to the atlas region of that
  // name.
  good.skeletonJson = R"({"bones":[{"name":"root"}],"slots":[{"name":"body","bone":"root","attachment":"body"}],)"
                      R"("skins":[{"name":"default","attachments":{"body":{"body":{}}}}]})";
  good.skeletonAtlas = "one.png\nsize: 32, 32\nbody\nbounds: 0, 0, 8, 8\n\ntwo.png\nsize: 32, 32\n";
  good.skeletonPages = {{32, 32, 0}, {32, 32, 0}};
  // A copy, so the atlas and pages stay good and the bones are the one thing that can be reported.
  test::SpriteRecordDesc broken = good;
  broken.name = "spr_broken";
  broken.skeletonJson = R"({"bones":[{"name":"root"},{"name":"arm","parent":"hand"}]})";
  test::SpriteRecordDesc plain;
  plain.name = "spr_plain";
  plain.entries = {"tpe1"};
  // The order here gives the sprite indices 0, 1 and 2 that the loop below passes to
  // sprite_get_name.
  test::WriteSprites(w, {good, broken, plain});

  std::string code;
  // The prefix is pushed before the name because add.v.v joins them in that order; SaidLines finds
  // the lines by it and gives back the name alone.
  for (int i = 0; i < 3; ++i) {
    code += "push.s " + std::to_string(w.addString("said:")) + "\nconv.s.v\n" + Arg(i) + Call("sprite_get_name", 1) +
            "add.v.v\n" + Call("show_debug_message", 1) + Discard();
  }
  test::ObjectDef o;
  o.name = "starter";
  o.events = {{kCreate, 0,
               w.addProgram("krl_Object_starter_Create_0",
                            test::Assembler().allowUnboundNames().assemble(code + Call("game_end", 0) + Discard() +
                                                                           "exit.i"))}};
  const test::ProcessResult r = RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string marks = std::string(77, '!') + "\n" + std::string(77, '!') + "\n";
  // Marks, message and marks are sought as one text, so a line printed in between would fail the
  // test.
  const size_t at = r.out.find(marks + "Spine Error Detected: spr_broken - Parent bone not found: hand\n" + marks);
  EXPECT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Spine Error Detected: spr_good"), std::string::npos) << r.out;
  // The damaged sprite must keep its index and name: were it dropped, spr_plain would move from 2
  // to 1.
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"spr_good", "spr_broken", "spr_plain"})) << r.out;
}

// Skeleton texts that would end the game, draw wrongly or cost far more than
// their size: each is reported as a damaged sprite and the game runs on.
TEST_F(SkeletonSpritesRun, HostileSkeletonTextsAreReportedAsDamaged) {
  // Each bone hangs on the one before, and each of the 2000 constraints moves one bone while
  // aiming at the last. Posing the bones below anew after each would take about 2000 * 2001 / 2,
  // or two million, updates from a text of modest size.
  std::string chain = R"({"bones":[{"name":"b0"})";
  for (int i = 1; i < 2000; i++)
    chain += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"b)" + std::to_string(i - 1) + R"("})";
  chain += R"(],"transform":[)";
  for (int i = 0; i < 2000; i++)
    chain += (i ? "," : "") + std::string(R"({"name":"c)") + std::to_string(i) + R"(","bones":["b)" +
             std::to_string(i) + R"("],"target":"b1999"})";
  chain += "]}";
  struct Case {
    const char* name;
    std::string json;
    const char* error;
  };
  // NaN is no JSON number. 1e300 is one, but passes the largest float, about 3.4e38. The mesh has
  // matching uvs and vertices for three corners, but four triangle indices: 0, 1, 2 make one
  // triangle and the last 0 is left over.
  const Case cases[] = {
      {"spr_nan", R"({"bones":[{"name":"root","x":NaN}]})", "Expected number for x of root"},
      {"spr_forever", R"({"bones":[{"name":"root"}],"animations":{"a":{"bones":{"root":{"rotate":[{"time":1e300}]}}}}})",
       "Animation a: Expected number for time of rotate"},
      {"spr_shard",
       R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root"}],"skins":[{"name":"default","attachments":)"
       R"({"s":{"m":{"type":"mesh","path":"body","uvs":[0,0,1,0,0,1],"triangles":[0,1,2,0],"vertices":[0,0,1,0,0,1]}}}}]})",
       "Expected triangles for triangles of m"},
      {"spr_chain", chain, "Expected at most 161536 update steps for constraints"},
  };
  test::PackageWriter w;
  test::WritePageEntries(w, std::vector<test::PageEntryDesc>(1));
  std::vector<test::SpriteRecordDesc> sprites;
  // The sprites differ only in name and JSON; the shared atlas holds the region body, which the
  // mesh's path needs.
  for (const Case& c : cases) {
    test::SpriteRecordDesc d;
    d.name = c.name;
    d.version = 3;
    d.kind = 2;
    d.entries = {"tpe0"};
    d.skeletonJson = c.json;
    d.skeletonAtlas = "one.png\nsize: 32, 32\nbody\nbounds: 0, 0, 8, 8\n";
    d.skeletonPages = {{32, 32, 0}};
    sprites.push_back(d);
  }
  test::WriteSprites(w, sprites);
  test::ObjectDef o;
  o.name = "starter";
  // The script touches none of the sprites, so the reports must come without one being drawn or
  // asked for.
  o.events = {{kCreate, 0,
               w.addProgram("krl_Object_starter_Create_0",
                            test::Assembler().allowUnboundNames().assemble(Call("game_end", 0) + Discard() + "exit.i"))}};
  const test::ProcessResult r = RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // Each report is sought by itself, so their order is free, but the closing line break holds the
  // message to its exact end.
  for (const Case& c : cases)
    EXPECT_NE(r.out.find(std::string("Spine Error Detected: ") + c.name + " - " + c.error + "\n"), std::string::npos)
        << c.name << "\n" << r.out;
}

}  // namespace
