// Written games that extract archives into their save area, at once and in
// the background: entries whose names stand for the folder itself (".",
// "sub/.") are skipped, so the folder stays a folder and the other entries
// land in it.
#include <gtest/gtest.h>

#include <tuple>
#include <string>
#include <vector>

#include "support/Assembler.h"
#include "support/ObjectChunk.h"
#include "support/OneInstanceGame.h"
#include "support/PackageScript.h"
#include "support/PackageWriter.h"
#include "support/RunnerFolder.h"
#include "support/SaidLines.h"
#include "support/ScriptText.h"
#include "support/ZipArchiveFile.h"

namespace {

using namespace test::script;

// The create event (kind 0) starts both extractions. Kind 7 with subtype 72 is the event in which
// the background one delivers its result.
constexpr int32_t kCreate = 0, kOther = 7, kSaveLoad = 72;

class ArchiveRun : public test::RunnerFolderTest {};

TEST_F(ArchiveRun, EntriesNamingTheFolderLeaveItAFolderForTheOthers) {
  // Each entry that names a folder comes before a file that needs that folder. If "." or "sub/."
  // were written out as a file, a.txt or sub/b.txt could not land beneath it.
  ASSERT_TRUE(test::WriteZipArchive(folder_ + "/pack.zip",
                                    {{".", "evil"}, {"a.txt", "alpha"}, {"sub/.", "evil"}, {"sub/b.txt", "beta"}}));
  test::PackageWriter w;
  const PackageScript prog(w);
  // What a folder holds after an extraction into it.
  auto sayFolder = [&](const std::string& folder) {
    return prog.Say(folder + " file", Call("file_exists", {prog.Text(folder)})) +
           prog.Say(folder + " folder", Call("directory_exists", {prog.Text(folder)})) +
           prog.Say(folder + " a", Call("file_exists", {prog.Text(folder + "/a.txt")})) +
           prog.Say(folder + " sub", Call("directory_exists", {prog.Text(folder + "/sub")})) +
           prog.Say(folder + " b", Call("file_exists", {prog.Text(folder + "/sub/b.txt")}));
  };
  // The answer is 4, so the two skipped entries are counted along with the two written files.
  std::string create = prog.Say("entries", Call("zip_unzip", {prog.Text("pack.zip"), prog.Text("out")}));
  create += sayFolder("out");
  // A folder of its own keeps the files of the first extraction from satisfying the checks on this
  // one.
  create += Call("zip_unzip_async", {prog.Text("pack.zip"), prog.Text("out2")}) + Discard();
  std::string loaded =
      prog.Say("status", Call("ds_map_find_value", {"push.v builtin.async_load\n", prog.Text("status")}));
  loaded += sayFolder("out2");
  // The game ends here and not in the create event, which would stop it before the background
  // result arrives.
  loaded += Call("game_end", {Arg(0)}) + Discard();

  test::ObjectDef o;
  o.name = "obj_unzip";
  for (const auto& [kind, subtype, code] : {std::tuple{kCreate, 0, create}, std::tuple{kOther, kSaveLoad, loaded}}) {
    const test::Program program = test::Assembler().allowUnboundNames().assemble(code + "exit.i\n");
    w.addStrings(program.strings);
    // Gives krl_Object_obj_unzip_0_0 and krl_Object_obj_unzip_7_72.
    const std::string name = "krl_Object_obj_unzip_" + std::to_string(kind) + "_" + std::to_string(subtype);
    o.events.push_back({kind, subtype, w.addProgram(name, program)});
  }
  const test::ProcessResult r = RunOffscreen(test::OneInstanceGame(w, {o}), {"-noerrors"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  // The background extraction reports the skipped entries as a failure.
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"entries=4", "out file=0", "out folder=1", "out a=1",
                                                              "out sub=1", "out b=1", "status=-1", "out2 file=0",
                                                              "out2 folder=1", "out2 a=1", "out2 sub=1", "out2 b=1"}))
      << r.out << r.err;
  // The two streams are joined, so the warning counts whichever one it was printed to.
  const std::string console = r.out + r.err;
  // The warning shows the target folder joined to the entry name as stored, so "sub/." in out2
  // reads "out2/sub/.". The closing line break makes the whole path match, not just its beginning.
  for (const char* skipped : {"out/.", "out/sub/.", "out2/.", "out2/sub/."})
    EXPECT_NE(console.find(std::string("UNZIP: Suspicious zip entry file will be ignored: ") + skipped + "\n"),
              std::string::npos)
        << skipped << console;
}

}  // namespace
