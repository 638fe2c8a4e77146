// The file pickers: cancelled at once when headless; on the offscreen driver a
// real picker window driven by injected keys and text, one batch per round of
// its modal loop, navigating a scratch folder.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/Run_Interaction.h"
#include "Files/Run/Run_Main.h"
#include "Host/Dialog/DialogWindow.h"
#include "Host/Dialog/MessageBox.h"
#include "Host/Window/Window.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/DialogTestKit.h"
#include "support/GameFolders.h"
#include "support/StateGuard.h"

namespace {

namespace fs = std::filesystem;

// One batch of input per modal round; past the script Escape is pressed, so a
// picker that ignores its input still ends.
struct Script {
  std::vector<std::vector<SDL_Event>> rounds;
  // Keeps counting past the end of rounds while Escape is being sent, so a test can tell from it
  // whether the script was enough.
  size_t round = 0;
};
// The modal hook is a plain function without a context argument, so the running script reaches it
// through this pointer. It must be set before a picker opens, since PlayRound doesn't check it for
// null.
Script* s_Script = nullptr;

// SDL numbers windows from 1 and uses 0 for none. The lowest live id is taken, and it is looked up
// again in each round because the window doesn't exist yet when the script is written.
uint32_t PickerWindow() {
  for (uint32_t id = 1; id < 256; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w != nullptr) return id;
  }
  return 0;
}

// Leaves windowID at 0; PlayRound fills it in once the window is known.
SDL_Event KeyEvent(uint32_t type, SDL_Scancode code) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  return e;
}

void PlayRound() {
  const uint32_t window = PickerWindow();
  std::vector<SDL_Event> batch;
  if (s_Script->round < s_Script->rounds.size()) {
    batch = s_Script->rounds[s_Script->round];
  } else if (s_Script->round < s_Script->rounds.size() + 200) {
    // Two hundred extra rounds of Escape give a slow close its chance before the run is given up.
    batch = {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE), KeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE)};
  } else {
    ADD_FAILURE() << "the picker never closed";
    // ADD_FAILURE only records the failure and returns. The modal loop would go on forever, so the
    // process has to end here.
    abort();
  }
  ++s_Script->round;
  // Something for every round, so the modal wait never waits.
  SDL_Event tick{};
  tick.type = SDL_USEREVENT;
  batch.push_back(tick);
  // Works on copies, so the window id is written into the pushed events and not into the script.
  for (SDL_Event e : batch) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) e.key.windowID = window;
    if (e.type == SDL_TEXTINPUT) e.text.windowID = window;
    SDL_PushEvent(&e);
  }
}

// Typing takes a round, a key press the next and two quiet ones after it, so
// the name field has its focus back before the next text.
class Typist {
 public:
  Typist& Quiet(int n) {
    // An empty round still gets the user event from PlayRound, so it passes at once and gives the
    // picker one turn of its loop.
    for (int i = 0; i < n; ++i) rounds.push_back({});
    return *this;
  }
  Typist& Type(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event's text field is a small fixed array; longer text is cut off, but stays terminated.
    snprintf(e.text.text, sizeof e.text.text, "%s", text);
    rounds.push_back({e});
    return *this;
  }
  Typist& Press(SDL_Scancode code) {
    rounds.push_back({KeyEvent(SDL_KEYDOWN, code), KeyEvent(SDL_KEYUP, code)});
    return Quiet(2);
  }
  std::vector<std::vector<SDL_Event>> rounds;
};

class FilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    Interaction_RegisterFunctions();
    root_ = folders_.root;
    fs::create_directories(root_ / "Docs" / "deep");
    test::ScratchGameFolders::Put(root_ / "Docs" / "notes.TXT", "n");
    test::ScratchGameFolders::Put(root_ / "top.txt", "t");
  }
  void TearDown() override {
    // The hook goes first: once the script pointer is null, another round would dereference it.
    host::dialog::SetModalRoundHook(nullptr);
    s_Script = nullptr;
    LoadSave_FreeAllowedPaths();
    Function_ResetRegistry();
    host::SetDialogsHeadless(false);
  }
  // Expects two or four arguments, as any other count falls into the branch that reads four. A
  // cancelled picker gives an empty string, so a result of the wrong kind becomes "?" to keep the
  // two apart. The text is copied out before the value is freed.
  std::string Pick(const char* name, const std::vector<const char*>& args) {
    test::Strings S;
    RValue r;
    if (args.size() == 2) r = call_.Call(name, {S(args[0]), S(args[1])});
    else r = call_.Call(name, {S(args[0]), S(args[1]), S(args[2]), S(args[3])});
    EXPECT_EQ(GetRValueKind(&r), static_cast<uint32_t>(VALUE_STRING));
    std::string text = GetRValueKind(&r) == VALUE_STRING ? r.pRefString->Text() : "?";
    FreeRValue(&r);
    return text;
  }

  test::StateGuard guard_;
  test::ConsoleCapture console_;
  test::ScratchGameFolders folders_;
  test::BuiltinCaller call_;
  fs::path root_;
};

TEST_F(FilePickerTest, HeadlessPickersCancelAtOnceAndAllowNothing) {
  g_Headless = true;
  // A key held down as the dialog opens must not still count as held afterwards.
  KeyboardState.down[65] = 1;
  EXPECT_EQ(Pick("get_open_filename", {"Text|*.txt", "top.txt"}), "");
  EXPECT_EQ(Pick("get_save_filename_ext", {"Text|*.txt", "a", root_.c_str(), "Save it"}), "");
  EXPECT_EQ(g_AllowedReadPaths, nullptr);
  EXPECT_EQ(g_AllowedWritePaths, nullptr);
  EXPECT_EQ(KeyboardState.down[65], 0) << "IO_Clear follows";
  g_Headless = false;
  // The dialog layer has a headless switch of its own; with g_Headless off again, this one alone
  // has to cancel the picker.
  host::SetDialogsHeadless(true);
  EXPECT_EQ(Pick("get_open_filename", {"", ""}), "");
}

class FilePickerWindowTest : public FilePickerTest {
 protected:
  void SetUp() override {
    test::PinGlLibraries();
    FilePickerTest::SetUp();
    g_Headless = false;
    ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
    host::dialog::SetModalRoundHook(&PlayRound);
  }
  void TearDown() override {
    // The base class removes the round hook and the script before the video system, which the hook
    // relies on, is shut down.
    FilePickerTest::TearDown();
    host::window::QuitVideo();
  }
  // Call it before Pick, which doesn't return until the picker closes. The round counter starts
  // over, so one test can play several scripts in turn.
  void Play(const Typist& typist) {
    script_.rounds = typist.rounds;
    script_.round = 0;
    s_Script = &script_;
  }
  Script script_;
};

TEST_F(FilePickerWindowTest, OpenNavigatesIntoFoldersAndBackAndAllowsThePickedFile) {
  const fs::path before = fs::current_path();
  Play(Typist()
           .Quiet(3)
           .Type("Docs")
           .Press(SDL_SCANCODE_RETURN)
           .Type("deep")
           .Press(SDL_SCANCODE_RETURN)
           .Type("..")
           .Press(SDL_SCANCODE_RETURN)
           .Type("missing.txt")  // an open picker takes only existing files
           .Press(SDL_SCANCODE_RETURN));
  // The field still holds "missing.txt": replace it.
  Typist rest;
  // Eleven presses, one for each character of "missing.txt".
  for (int i = 0; i < 11; ++i) rest.Press(SDL_SCANCODE_BACKSPACE);
  rest.Type("notes.TXT").Press(SDL_SCANCODE_RETURN);
  // s_Script already points at script_, so rounds appended here are played too, as long as the
  // picker hasn't been opened.
  script_.rounds.insert(script_.rounds.end(), rest.rounds.begin(), rest.rounds.end());
  const std::string picked = Pick("get_open_filename_ext", {"Text|*.txt", "", root_.c_str(), "Pick"});
  const std::string expected = (root_ / "Docs" / "notes.TXT").string();
  EXPECT_EQ(picked, expected);
  ASSERT_NE(g_AllowedReadPaths, nullptr);
  EXPECT_STREQ(g_AllowedReadPaths->path, expected.c_str());
  EXPECT_EQ(g_AllowedWritePaths, nullptr);
  EXPECT_EQ(fs::current_path(), before) << "the process's folder is kept";
  char resolved[kLoadSavePathSize];
  // Zero means the path was accepted. Without the entry made by the pick there would be nothing to
  // allow a file outside the game folder.
  ASSERT_EQ(LoadSave_ResolveReadPath(resolved, expected.c_str()), 0);
  EXPECT_STREQ(resolved, expected.c_str()) << "the picked file outside the game folder may be read";
}

TEST_F(FilePickerWindowTest, EscapeCancelsAndLeavesThePickedListsUnchanged) {
  Play(Typist().Quiet(3).Type("top.txt").Press(SDL_SCANCODE_ESCAPE));
  EXPECT_EQ(Pick("get_open_filename", {"", "top.txt"}), "");
  EXPECT_EQ(g_AllowedReadPaths, nullptr);
  // The script has 3 + 1 + 3 = 7 rounds. A higher count would mean the Escape presses added after
  // the script had closed the picker.
  EXPECT_LE(script_.round, script_.rounds.size()) << "Escape ended the picker itself";
}

TEST_F(FilePickerWindowTest, SaveTakesTheProposedNameAndAddsTheFiltersExtension) {
  Play(Typist().Quiet(3).Press(SDL_SCANCODE_RETURN));
  // Return alone accepts the proposed "slot1", and the first filter, *.sav, supplies the extension
  // it lacks.
  const std::string first = Pick("get_save_filename_ext", {"Saves|*.sav|All|*", "slot1", root_.c_str(), ""});
  EXPECT_EQ(first, (root_ / "slot1.sav").string());
  ASSERT_NE(g_AllowedWritePaths, nullptr);
  EXPECT_STREQ(g_AllowedWritePaths->path, first.c_str());

  Play(Typist().Quiet(3).Type("Docs").Press(SDL_SCANCODE_RETURN).Type("new.dat").Press(SDL_SCANCODE_RETURN));
  const std::string second = Pick("get_save_filename_ext", {"Saves|*.sav", "", root_.c_str(), "Save"});
  EXPECT_EQ(second, (root_ / "Docs" / "new.dat").string()) << "a typed extension is kept";
  // The newest pick stands at the head of the list, in front of slot1.sav.
  EXPECT_STREQ(g_AllowedWritePaths->path, second.c_str());
  EXPECT_EQ(g_AllowedReadPaths, nullptr);
}

TEST_F(FilePickerWindowTest, SaveOverAnExistingFileAsksFirst) {
  Play(Typist()
           .Quiet(3)
           .Type("top")
           .Press(SDL_SCANCODE_RETURN)  // top.txt exists: asked
           .Press(SDL_SCANCODE_ESCAPE)  // no: back to the name
           .Type("2")
           .Press(SDL_SCANCODE_RETURN));
  // The question is asked about "top" with its extension added. After the refusal the field still
  // holds "top", so typing "2" makes it "top2", which doesn't exist and is taken without asking.
  EXPECT_EQ(Pick("get_save_filename_ext", {"Text|*.txt", "", root_.c_str(), ""}), (root_ / "top2.txt").string());

  Play(Typist().Quiet(3).Type("top").Press(SDL_SCANCODE_RETURN).Press(SDL_SCANCODE_RETURN));  // yes
  EXPECT_EQ(Pick("get_save_filename_ext", {"Text|*.txt", "", root_.c_str(), ""}), (root_ / "top.txt").string());
  EXPECT_EQ(test::ScratchGameFolders::Get(root_ / "top.txt"), "t") << "the picker writes nothing";
}

}  // namespace
