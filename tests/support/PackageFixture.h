#pragma once
// A fixture for tests that load packages: captures the consoles (the debug
// console included) and the error reports, loads a written package through
// the reader's one entry point, and forgets everything the load made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RefString.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Option/Option_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "Files/Sound/Audio_Interface.h"
#include "support/AudioLayerGuard.h"
#include "support/PackageWriter.h"
#include "support/ConsoleCapture.h"
#include "support/ScratchFolder.h"
#include "support/StateGuard.h"

namespace test {

class PackageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The debug console writes (and so reaches the capture) for the test.
    DebugConsole = ReleaseConsole;
    Reports() = {};
    Error_SetThrower(&RecordReport);
    savedFormat_ = g_CodeEntryNewFormat;
  }
  void TearDown() override {
    // A preparation started the audio library: it goes with the test.
    if (g_AudioState == kAudioRunning) Audio_Quit();
    Script_Free();
    Game_ForgetPackage();
    PackageReader.registrar = nullptr;
    StopArrayFreeListThread();
    GlobalObject_Free();
    Function_ResetRegistry();
    Variable_FreeNameTables();
    Options_SetDefaults();
    Error_SetThrower(nullptr);
    // The report and the error flag are the guard's to put back: it releases
    // a report made during the test and keeps the one it saved, which a
    // release here would leave it holding freed.
    g_CodeEntryNewFormat = savedFormat_;
  }

  bool Load(const PackageWriter& writer) {
    package_ = writer.build();
    return LoadGameData(package_.base(), package_.size());
  }
  std::string Console() const { return console_.All(); }
  static std::vector<std::string>& Reports() {
    static std::vector<std::string> reports;
    return reports;
  }

  Package package_;
  test::ConsoleCapture console_;

 private:
  static void RecordReport(RuntimeErrorThrowInfo& info) {
    Reports().push_back(info.message != nullptr ? info.message : "");
  }
  StateGuard guard_;  // the consoles and the run state the loads change
  AudioLayerGuard audio_;
  bool savedFormat_ = true;
};

}  // namespace test
