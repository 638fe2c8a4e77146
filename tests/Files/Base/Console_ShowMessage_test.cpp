/*
 * Checks how a message reaches the user: through an installed hook, or as text on standard error
 * when running headless or with no hook. The fixture installs a hook that records its arguments in
 * place of a real window, and restores the earlier hook, caption and options afterwards, since all
 * three outlive a single test. The last tests call the host layer directly and check which button
 * counts as the default answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "Files/Base/Console.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_Main.h"
#include "Host/Dialog/MessageBox.h"

namespace {

struct Shown {
  int calls = 0;
  std::string text, caption;
  uint32_t style = 0;
};

class ShowMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda holds a pointer to this fixture, so it must be uninstalled before the fixture is
    // destroyed. The arguments are copied into strings, so the checks do not depend on the
    // caller's buffers.
    previous_ = host::SetMessageBoxHook([this](const char* text, const char* caption, uint32_t style) {
      ++shown_.calls;
      shown_.text = text;
      shown_.caption = caption;
      shown_.style = style;
      // Differs from the headless default of IDOK, so the return value tells which route was
      // taken.
      return host::IDCANCEL;  // whatever the user pressed
    });
  }
  void TearDown() override {
    host::SetMessageBoxHook(std::move(previous_));
    SetWindowCaption(nullptr);
    FreeCommandLineOptions();
  }
  Shown shown_;
  host::MessageBoxHook previous_;
};

TEST_F(ShowMessageTest, UsesTheWindowCaptionOkButtonAndTopmost) {
  SetWindowCaption("My Game \xc3\xa9");
  EXPECT_EQ(ShowMessage("Failed to compile the scripts."), host::IDCANCEL);
  EXPECT_EQ(shown_.calls, 1);
  EXPECT_EQ(shown_.text, "Failed to compile the scripts.");
  EXPECT_EQ(shown_.caption, "My Game \xc3\xa9");
  EXPECT_EQ(shown_.style, host::MB_OK | host::MB_TOPMOST);

  // Null caption and null text must both arrive as empty strings, because the hook assigns them to
  // std::string, which cannot take null.
  SetWindowCaption(nullptr);
  ShowMessage(nullptr);
  EXPECT_EQ(shown_.caption, "");
  EXPECT_EQ(shown_.text, "");
}

TEST_F(ShowMessageTest, HeadlessPrintsAndTakesTheDefaultAnswer) {
  const char* argv[] = {"kovra", "-headless"};
  ParseCommandLineOptions(2, argv);
  SetWindowCaption("Cap");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessage("no one is looking"), host::IDOK);
  const std::string err = testing::internal::GetCapturedStderr();
  // The recording hook is still installed, so zero calls shows that headless mode bypasses it.
  EXPECT_EQ(shown_.calls, 0);
  EXPECT_NE(err.find("Cap"), std::string::npos);
  EXPECT_NE(err.find("no one is looking"), std::string::npos);
}

TEST(MessageBox, WithoutWindowLayerPrintsAndReturns) {
  host::MessageBoxHook saved = host::SetMessageBoxHook(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(host::ShowMessageBox("text", "caption", host::MB_YESNO), host::IDYES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[caption] text\n");
  host::SetMessageBoxHook(std::move(saved));
}

// Icon and topmost flags do not affect the answer. MB_YESNO with MB_DEFBUTTON3 names a third
// button where only two exist, so the answer is IDYES.
TEST(MessageBox, DefaultAnswerOfEachStyle) {
  struct Case {
    uint32_t style;
    int answer;
  } cases[] = {
      {host::MB_OK, host::IDOK},
      {host::MB_OK | host::MB_ICONERROR | host::MB_TOPMOST, host::IDOK},
      {host::MB_OKCANCEL, host::IDOK},
      {host::MB_OKCANCEL | host::MB_DEFBUTTON2, host::IDCANCEL},
      {host::MB_ABORTRETRYIGNORE, host::IDABORT},
      {host::MB_ABORTRETRYIGNORE | host::MB_DEFBUTTON3, host::IDIGNORE},
      {host::MB_YESNOCANCEL | host::MB_DEFBUTTON2, host::IDNO},
      {host::MB_YESNO, host::IDYES},
      {host::MB_YESNO | host::MB_DEFBUTTON2 | host::MB_ICONQUESTION, host::IDNO},
      {host::MB_RETRYCANCEL, host::IDRETRY},
      {host::MB_CANCELTRYCONTINUE | host::MB_DEFBUTTON3, host::IDCONTINUE},
      // A default past the last button falls back to the first.
      {host::MB_YESNO | host::MB_DEFBUTTON3, host::IDYES},
      {host::MB_OK | host::MB_DEFBUTTON2, host::IDOK},
      {0x300, host::IDOK},
      {0x7, host::IDOK},
  };
  for (const Case& c : cases) EXPECT_EQ(host::DefaultMessageBoxAnswer(c.style), c.answer) << std::hex << c.style;
}

}  // namespace
