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
  test::WritePageEntries(w, std::vector<test::PageEntryDesc>(2));
  test::SpriteRecordDesc good;
  good.name = "spr_good";
  good.version = 3;
  good.kind = 2;
  good.entries = {"tpe0", "tpe1"};
  good.skeletonJson = R"({"bones":[{"name":"root"}],"slots":[{"name":"body","bone":"root","attachment":"body"}],)"
                      R"("skins":[{"name":"default","attachments":{"body":{"body":{}}}}]})";
  good.skeletonAtlas = "one.png\nsize: 32, 32\nbody\nbounds: 0, 0, 8, 8\n\ntwo.png\nsize: 32, 32\n";
  good.skeletonPages = {{32, 32, 0}, {32, 32, 0}};
  test::SpriteRecordDesc broken = good;
  broken.name = "spr_broken";
  broken.skeletonJson = R"({"bones":[{"name":"root"},{"name":"arm","parent":"hand"}]})";
  test::SpriteRecordDesc plain;
  plain.name = "spr_plain";
  plain.entries = {"tpe1"};
  test::WriteSprites(w, {good, broken, plain});

  std::string code;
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
  const size_t at = r.out.find(marks + "Spine Error Detected: spr_broken - Parent bone not found: hand\n" + marks);
  EXPECT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Spine Error Detected: spr_good"), std::string::npos) << r.out;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"spr_good", "spr_broken", "spr_plain"})) << r.out;
}

}  // namespace
