// A written game saves its state through the runner's rollback snapshot,
// changes its managed and unmanaged instances, makes another managed one and
// loads the snapshot back; a cut snapshot is refused and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"

namespace {

// Each test supplies only the code that runs between the changes and the report. The creation code
// prints what is left afterwards, so the two tests differ just in the load they ask for and the
// numbers they expect.
class RollbackGame : public test::RunnerFolderTest {
 protected:
  test::ProcessResult Run(const std::string& afterChange) {
    // Arguments are pushed last first. After seam_save the player goes from hp 10, x 10 to hp 1, x
    // 99, the wall from x 5 to 77, and a second player is made; the report then prints hp, both x
    // values and the player count.
    const std::string description = R"(
object obj_player managed
object obj_wall
room rm 640 480
instance obj_player 10 20
instance obj_wall 5 5
event obj_player create 0
    push.d 10
    conv.d.v
    pop.v.v self.hp
    exit.i
end
event obj_player cleanup 0
    push.s "cleaned up"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    exit.i
end
creation
    call.i seam_save 0
    popz.v
    push.d 1
    conv.d.v
    pop.v.v @obj_player.hp
    push.d 99
    conv.d.v
    pop.v.v @obj_player.x
    push.d 77
    conv.d.v
    pop.v.v @obj_wall.x
    push.i @obj_player
    conv.i.v
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    push.d 0
    conv.d.v
    call.i instance_create_depth 4
    popz.v
)" + afterChange + R"(
    push.s "hp "
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v @obj_player.hp
    call.i show_debug_message 1
    popz.v
    push.v @obj_player.x
    call.i show_debug_message 1
    popz.v
    push.v @obj_wall.x
    call.i show_debug_message 1
    popz.v
    push.i @obj_player
    conv.i.v
    call.i instance_number 1
    call.i show_debug_message 1
    popz.v
    push.i 7
    conv.i.v
    call.i game_end 1
    popz.v
    exit.i
end
)";
    const test::Package p = test::ReadPackageDescription(description, [](test::PackageWriter& w) {
      test::ExtensionDesc e{"", "RollbackSeam", "1.0", "", {}, {}};
      e.files = {{"libseam.so", "", "", 1, {{"seam_save", "seam_save", 1, 1, 2, {}}, {"seam_load", "seam_load", 2, 1, 2, {2}}}}};
      w.addExtension(e);
    });
    // The name must match the file entry of the extension above. This overload throws if the copy
    // fails, so the runner is then never started.
    std::filesystem::copy_file(KOVRA_TEST_ROLLBACK_SEAM, folder_ + "/libseam.so",
                               std::filesystem::copy_options::overwrite_existing);
    test::ProcessOptions options = FolderOptions();
    options.workingFolder = folder_;
    const std::string game = WritePackage(p);
    test::ProcessResult r = test::RunProcess(KOVRA_EXE, {"-headless", "-noerrors", "-game", game}, options);
    EXPECT_FALSE(r.timedOut);
    // 7 is the value the creation code hands to game_end, so it shows that the code ran to its
    // last step.
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    return r;
  }
  static std::string Load(int cut) {
    // The result of seam_load stays on the stack as the argument of show_debug_message, so it is
    // printed just before the hp line.
    return "    push.d " + std::to_string(cut) + "\n    conv.d.v\n    call.i seam_load 1\n    call.i show_debug_message 1\n"
           "    popz.v\n";
  }
};

TEST_F(RollbackGame, LoadingTheSavedStateRestoresTheManagedInstancesOnly) {
  const test::ProcessResult r = Run(Load(0));
  // In order: load result 1, hp and x back at 10, the unmanaged wall still at 77, one player left.
  EXPECT_NE(r.out.find("\n1\nhp \n10\n10\n77\n1\n"), std::string::npos) << r.out;
  const size_t cleaned = r.out.find("cleaned up\n");
  EXPECT_NE(cleaned, std::string::npos) << "the instance made after the save goes with its clean-up\n" << r.out;
  EXPECT_LT(cleaned, r.out.find("hp \n")) << r.out;
}

TEST_F(RollbackGame, ACutSnapshotIsRefusedAndTheGameStaysAsItWas) {
  const test::ProcessResult r = Run(Load(5));
  EXPECT_NE(r.out.find("Rollback state of frame 0 could not be loaded: "), std::string::npos) << r.out;
  // Load result 0, then the changed values 1, 99 and 77, and both players still there.
  EXPECT_NE(r.out.find("\n0\nhp \n1\n99\n77\n2\n"), std::string::npos) << r.out;
  EXPECT_GT(r.out.find("cleaned up\n"), r.out.find("###game_end###")) << "only the game's end cleans up\n" << r.out;
}

}  // namespace
