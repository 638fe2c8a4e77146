// The dialogs: queued requests answered oldest first through event 63, the
// maps they publish, the modal ones, headless defaults, and the real input
// and login windows driven by injected keys on the offscreen video driver.
#include "Files/Run/Run_Dialog.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Run/Run_Interaction.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Host/Dialog/MessageBox.h"
#include "Host/Window/Window.h"
#include "Platform/MemoryManager.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/DialogTestKit.h"
#include "support/StateGuard.h"
#include "support/Values.h"

namespace {

// One delivered dialog event, as async_load showed it.
struct Answer {
  // The -1 defaults are only placeholders: Record overwrites each field, and a number missing from
  // the map arrives as -12345.
  int32_t subtype = 0;
  double id = -1;
  std::string result, username, password;
  double value = -1, status = -1;
  int32_t entries = 0;
};

std::vector<Answer>& Answers() {
  // The dispatcher is a plain function without access to the fixture, so the answers live in this
  // shared list. SetUp empties it, otherwise answers would carry over between tests.
  static std::vector<Answer> answers;
  return answers;
}

std::string TextOf(CDsMap* map, const char* key) {
  DsMapPair* entry = map->FindString(key);
  if (entry == nullptr || GetRValueKind(&entry->value) != VALUE_STRING) return "<none>";
  return entry->value.pRefString->Text();
}

double NumberOf(CDsMap* map, const char* key) {
  DsMapPair* entry = map->FindString(key);
  // Only a real counts. A missing key, or one with a value of another kind, gives -12345, a number
  // none of the tests expects.
  return entry != nullptr && GetRValueKind(&entry->value) == VALUE_REAL ? entry->value.val : -12345.0;
}

// Runs inside the event, while g_CurrentAsyncMap names the dialog's map. The values are copied out
// so that tests can compare them after the pass has ended.
void Record(int32_t subtype) {
  CDsMap* map = FindDsMap(g_CurrentAsyncMap);
  ASSERT_NE(map, nullptr);
  Answer a;
  a.subtype = subtype;
  a.id = NumberOf(map, "id");
  a.result = TextOf(map, "result");
  a.username = TextOf(map, "username");
  a.password = TextOf(map, "password");
  a.value = NumberOf(map, "value");
  a.status = NumberOf(map, "status");
  // The number of entries catches keys that should not be there, which the lookups by name would
  // miss.
  a.entries = map->Count();
  Answers().push_back(a);
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Answers().clear();
    SetAsyncEventDispatcher(&Record);
    SetWindowCaption("Caption");
    // Stands in for the message box: it notes "caption|text" and answers at once, so a box is
    // opened and closed within the call that shows it. The former hook is kept for TearDown.
    savedHook_ = host::SetMessageBoxHook([this](const char* text, const char* caption, uint32_t style) {
      boxes_.push_back(std::string(caption) + "|" + text);
      // The style word carries other bits besides the button set, so it is masked before the
      // comparison. Yes/no boxes follow nextYes_, the others get OK.
      if ((style & host::MB_TYPEMASK) == host::MB_YESNO) return nextYes_ ? host::IDYES : host::IDNO;
      return host::IDOK;
    });
  }
  void TearDown() override {
    Dialog_Reset();
    // A test that stops early can leave requests queued. The next pointer is read before the
    // delete, since the request's memory is gone afterwards.
    while (g_AsyncRequestHead != nullptr) {
      AsyncRequest* request = g_AsyncRequestHead;
      g_AsyncRequestHead = request->next;
      delete request;
    }
    host::SetMessageBoxHook(std::move(savedHook_));
    host::SetDialogsHeadless(false);
    SetAsyncEventDispatcher(nullptr);
    SetWindowCaption("");
    DataStructures_FreeAll();
    // The maps have just been freed, so the current id must not go on naming one of them.
    g_CurrentAsyncMap = -1;
  }
  // Gives null once ProcessAsyncRequests has delivered the answer, because the pass also takes the
  // request off the list.
  static const AsyncRequest* Find(int32_t id) {
    for (AsyncRequest* r = g_AsyncRequestHead; r != nullptr; r = r->next)
      if (r->id == id) return r;
    return nullptr;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  test::StateGuard guard_;
  test::ConsoleCapture console_;
  host::MessageBoxHook savedHook_;
  std::vector<std::string> boxes_;
  bool nextYes_ = true;
};

TEST_F(DialogTest, QueuedDialogsAnswerOldestFirstEachShownAfterThePreviousAnswer) {
  nextYes_ = false;
  const int32_t message = Dialog_QueueMessageCaption("first");
  const int32_t question = Dialog_QueueQuestion("Title", "second?");
  const int32_t third = Dialog_QueueMessage("T3", "third");
  // Only the oldest is on screen until its answer has gone through the pass.
  ASSERT_EQ(boxes_, std::vector<std::string>{"Caption|first"});
  // A waiting dialog is in the running state too, so the state does not tell whether its box is on
  // screen.
  EXPECT_EQ(Find(question)->state, ASYNC_STATE_RUNNING);
  // One pass is enough for all three: delivering an answer opens the next box, the hook answers it
  // at once, and the same pass goes on to deliver that answer.
  ProcessAsyncRequests();
  ASSERT_EQ(Answers().size(), 3u);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Caption|first", "Title|second?", "T3|third"}));
  EXPECT_EQ(Answers()[0].id, message);
  EXPECT_EQ(Answers()[1].id, question);
  EXPECT_EQ(Answers()[2].id, third);
  for (const Answer& a : Answers()) EXPECT_EQ(a.subtype, 63);
  // A message: {id, status} only.
  EXPECT_EQ(Answers()[0].entries, 2);
  EXPECT_EQ(Answers()[0].status, 1);
  // "No": empty result, value 0, status 0.
  EXPECT_EQ(Answers()[1].entries, 4);
  EXPECT_EQ(Answers()[1].result, "");
  EXPECT_EQ(Answers()[1].value, 0);
  EXPECT_EQ(Answers()[1].status, 0);
  // "No" is logged with the same word as a cancelled dialog.
  EXPECT_TRUE(console_.Contains("Finished dialog - IDCANCEL\n"));
  EXPECT_EQ(g_AsyncRequestHead, nullptr);
}

TEST_F(DialogTest, QuestionAnsweredYes) {
  const int32_t id = Dialog_QueueQuestionCaption("sure?");
  ProcessAsyncRequests();
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0].id, id);
  EXPECT_EQ(Answers()[0].result, "1");
  EXPECT_EQ(Answers()[0].value, 1);
  EXPECT_EQ(Answers()[0].status, 1);
  EXPECT_TRUE(console_.Contains("Finished dialog - IDOK\n"));
}

TEST_F(DialogTest, HeadlessShowsNothingAndQueuesTheDefaults) {
  // The runner and the host library each have a headless flag of their own, and the test sets
  // both.
  g_Headless = true;
  host::SetDialogsHeadless(true);
  const int32_t input = Dialog_QueueInputCaption("age?", "42");
  const int32_t login = Dialog_QueueLogin("al", "pa#ss");
  // A missing name is delivered as empty text with status 0, yet the password still comes through.
  const int32_t noName = Dialog_QueueLogin(nullptr, "secret");
  const int32_t question = Dialog_QueueQuestionCaption("ok?");
  // Text that does not start with a number gives the value 0.
  const int32_t text = Dialog_QueueInput("t", "p", "not a number");
  ProcessAsyncRequests();
  EXPECT_TRUE(boxes_.empty());
  ASSERT_EQ(Answers().size(), 5u);
  const Answer& a = Answers()[0];
  EXPECT_EQ(a.id, input);
  EXPECT_EQ(a.result, "42");
  EXPECT_EQ(a.value, 42);
  EXPECT_EQ(a.status, 1);
  const Answer& l = Answers()[1];
  EXPECT_EQ(l.id, login);
  EXPECT_EQ(l.username, "al");
  EXPECT_EQ(l.password, "pa#ss");  // a "#" in the password survives
  // For "al" that is 2 + 1 = 3.
  EXPECT_EQ(l.status, 3);  // the name's length + 1
  const Answer& n = Answers()[2];
  EXPECT_EQ(n.id, noName);
  EXPECT_EQ(n.username, "");
  EXPECT_EQ(n.password, "secret");
  EXPECT_EQ(n.status, 0);
  EXPECT_EQ(Answers()[3].id, question);
  EXPECT_EQ(Answers()[3].status, 1);
  EXPECT_EQ(Answers()[4].id, text);
  EXPECT_EQ(Answers()[4].value, 0);
}

TEST_F(DialogTest, ACompletionWithoutItsRequestDoesNothing) {
  const int32_t id = Dialog_QueueMessage("t", "m");
  ProcessAsyncRequests();
  ASSERT_EQ(Answers().size(), 1u);
  // The pass has removed the request, so the completions below carry answers for a dialog that is
  // no longer listed.
  ASSERT_EQ(Find(id), nullptr);
  Dialog_CompleteRequest(1, DuplicateString("late"));  // freed, nothing found
  Dialog_CompleteLogin(2, DuplicateString("ab#c"));
  // Neither late call may put a new request on the list.
  EXPECT_EQ(g_AsyncRequestHead, nullptr);
}

TEST_F(DialogTest, ModalQuestionDoesNotAnswerTheQueuedDialog) {
  // While the queued question's box is up, a modal question is asked and
  // answered "Yes"; the queued one is answered "No" by its own box.
  bool inner = false;
  int32_t modalAnswer = -1;
  uint32_t stateDuringModal = 0;
  host::SetMessageBoxHook([&](const char*, const char*, uint32_t) {
    // The modal question enters this same hook again. The flag makes the second entry answer "Yes"
    // right away instead of asking another question without end.
    if (inner) return host::IDYES;
    inner = true;
    modalAnswer = ShowQuestionModal("modal?");
    // Read while the outer box is still open: the "Yes" given to the modal question must not have
    // completed the queued request.
    stateDuringModal = g_AsyncRequestHead->state;
    return host::IDNO;
  });
  const int32_t id = Dialog_QueueQuestionCaption("queued?");
  // Already set before any pass, since the queued question shows its box inside the queueing call.
  EXPECT_EQ(modalAnswer, 1);
  EXPECT_EQ(stateDuringModal, ASYNC_STATE_RUNNING);
  ProcessAsyncRequests();
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0].id, id);
  EXPECT_EQ(Answers()[0].status, 0);
  EXPECT_EQ(Answers()[0].result, "");
}

TEST_F(DialogTest, AnswersAreBoundToEditsAndBuffer) {
  struct Case {
    const char* unit;
    int32_t repeat;
    int32_t bytes;
  } cases[] = {
      {"a", 5000, 4096},  // 4,096 UTF-16 units
      {"\xC3\xA9", 5000, 8192},  // two bytes each, still 4,096 units
      {"\xE2\x82\xAC", 4096, 8193 / 3 * 3},  // three bytes each: cut before the last byte
      {"\xF0\x9F\x98\x80", 3000, 8192},  // a surrogate pair each: 2,048 of them
  };
  char buffer[kDialogBufferSize];
  for (const Case& c : cases) {
    std::string text;
    for (int i = 0; i < c.repeat; ++i) text += c.unit;
    // Filling the buffer first makes a missing terminator visible: strlen would run on into the
    // x's.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(Dialog_StoreText(buffer, kDialogBufferSize, text.c_str()), c.bytes) << c.unit;
    EXPECT_EQ(strlen(buffer), static_cast<size_t>(c.bytes));
  }
  // A login's name, "#" and password together stay inside the buffer.
  std::string name, password;
  // The name alone takes 4,096 * 2 = 8,192 bytes, which puts the "#" at index 8192 and leaves next
  // to nothing for the 12,288 bytes of password.
  for (int i = 0; i < 4096; ++i) name += "\xC3\xA9";
  for (int i = 0; i < 4096; ++i) password += "\xE2\x82\xAC";
  Dialog_LoginAnswered(DIALOG_MODE_MODAL, true, name.c_str(), password.c_str());
  const char* answer = Dialog_AnswerBuffer();
  ASSERT_LE(strlen(answer), static_cast<size_t>(kDialogBufferSize - 1));
  EXPECT_EQ(answer[8192], '#');
}

// Calls the same dialogs through the script builtins. Headless is the default here, so no box
// opens unless a test turns it off.
class DialogFunctionsTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The registry is emptied first, so that just the interaction builtins are found.
    Function_ResetRegistry();
    Interaction_RegisterFunctions();
    g_Headless = true;
    host::SetDialogsHeadless(true);
  }
  void TearDown() override {
    Function_ResetRegistry();
    DialogTest::TearDown();
  }
};

using test::Strings;

TEST_F(DialogFunctionsTest, AsyncBuiltinsReturnTheRequestIdsAndModalOnesTheDefaults) {
  test::BuiltinCaller call;
  Strings S;
  const double id = call.Number("get_integer_async", {S("n?"), test::Real(5)});
  // The message is a number on purpose: the builtin has to accept values that are not strings.
  const double message = call.Number("show_message_async", {test::Real(3)});
  // An undefined password counts as empty.
  const double login = call.Number("get_login_async", {S("bob"), test::Undefined()});
  ProcessAsyncRequests();
  ASSERT_EQ(Answers().size(), 3u);
  EXPECT_EQ(Answers()[0].id, id);
  EXPECT_EQ(Answers()[0].value, 5);
  EXPECT_EQ(Answers()[1].id, message);
  EXPECT_EQ(Answers()[2].id, login);
  EXPECT_EQ(Answers()[2].username, "bob");
  EXPECT_EQ(Answers()[2].password, "");
  // The length of "bob" plus 1.
  EXPECT_EQ(Answers()[2].status, 4);

  // A default given as text is read up to its first character that is not part of the number, so
  // "12abc" gives 12.
  EXPECT_EQ(call.Number("get_integer", {S("n?"), S("12abc")}), 12);
  RValue text = call.Call("get_string", {S("name?"), test::Real(7)});
  ASSERT_EQ(GetRValueKind(&text), static_cast<uint32_t>(VALUE_STRING));
  EXPECT_STREQ(text.pRefString->Text(), "7");
  // The result holds a reference to its string, so it is released only after the text has been
  // compared.
  FreeRValue(&text);
  EXPECT_EQ(call.Number("show_question", {S("q")}), 1);
  EXPECT_EQ(call.TakeErrors(), "");
}

using test::PinGlLibraries;

TEST_F(DialogFunctionsTest, ModalBuiltinsMarkTheRunnerInADialogWhileTheyBlock) {
  // Undoes the fixture's headless mode, otherwise the boxes would never reach the hook.
  g_Headless = false;
  host::SetDialogsHeadless(false);
  std::vector<bool> during;
  host::SetMessageBoxHook([&](const char*, const char*, uint32_t style) {
    // The flag is sampled inside the hook, the one moment at which the builtin is known to be
    // blocking.
    during.push_back(DebuggerState.halted);
    return (style & host::MB_TYPEMASK) == host::MB_YESNO ? host::IDNO : host::IDOK;
  });
  test::BuiltinCaller call;
  Strings S;
  EXPECT_EQ(call.Number("show_question", {S("q")}), 0);
  call.Number("show_message", {S("m")});
  EXPECT_EQ(during, (std::vector<bool>{true, true}));
  // The mark must be taken off again once the modal call has returned.
  EXPECT_FALSE(DebuggerState.halted);
}

// The real windows on the offscreen driver, keys injected as SDL events.
class DialogWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    PinGlLibraries();
    DialogTest::SetUp();
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_TRUE(host::window::InitVideo()) << host::window::Error();
  }
  void TearDown() override {
    // The dialogs are reset while the video system is still up; it is shut down last.
    DialogTest::TearDown();
    host::window::QuitVideo();
  }
  static uint32_t DialogWindow(const char* title) {
    // SDL numbers windows from 1 and returns null for an unknown id, so 0 can stand for "no such
    // window". Windows are told apart by title, so two open at once need different ones.
    for (uint32_t id = 1; id < 256; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w != nullptr && strcmp(SDL_GetWindowTitle(w), title) == 0) return id;
    }
    return 0;
  }
  // Frames through the main pump, as the game loop runs them.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) host::window::Pump(), Dialog_Pump();
  }
  static void Type(uint32_t window, const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    // The event holds its text in a small fixed array; snprintf cuts longer text and keeps the
    // terminator.
    snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
    Frames(1);
  }
  static void Key(uint32_t window, SDL_Scancode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    SDL_PushEvent(&e);
    // SDL copies an event when it is pushed, so the same variable can be reused for the release.
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);  // the same batch: the release must not eat the press
    Frames(1);
  }
  // Frames until the request is answered; a generous bound, no clock.
  void AnswerOf(int32_t id) {
    // Find is checked for null before the state is read, because the request may have left the
    // list.
    for (int i = 0; i < 200 && Find(id) != nullptr && Find(id)->state != ASYNC_STATE_COMPLETED; ++i) Frames(1);
    // A failed ASSERT only leaves this helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test as well.
    ASSERT_NE(Find(id), nullptr);
    ASSERT_EQ(Find(id)->state, ASYNC_STATE_COMPLETED);
    // Delivers the answer, removes the request and lets the next queued dialog open.
    ProcessAsyncRequests();
  }
};

TEST_F(DialogWindowTest, InputConfirmedAndCancelledWithKeys) {
  const int32_t first = Dialog_QueueInput("Ask", "How many?", "");
  // The default "keep" is there to show that Escape delivers an empty result and not the text in
  // the field.
  const int32_t second = Dialog_QueueInput("Ask2", "Again?", "keep");
  const uint32_t window = DialogWindow("Ask");
  ASSERT_NE(window, 0u) << "the input dialog has a window of its own";
  // The second dialog has no window while the first is unanswered.
  EXPECT_EQ(DialogWindow("Ask2"), 0u);
  Frames(2);
  Type(window, "4");
  Type(window, "2");
  Key(window, SDL_SCANCODE_RETURN);
  ASSERT_NO_FATAL_FAILURE(AnswerOf(first));
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0].result, "42");
  EXPECT_EQ(Answers()[0].value, 42);
  EXPECT_EQ(Answers()[0].status, 1);
  EXPECT_EQ(DialogWindow("Ask"), 0u) << "closed once answered";

  // Opened by the pass inside AnswerOf, not by a call of the test.
  const uint32_t next = DialogWindow("Ask2");
  ASSERT_NE(next, 0u);
  Frames(2);
  Key(next, SDL_SCANCODE_ESCAPE);
  ASSERT_NO_FATAL_FAILURE(AnswerOf(second));
  ASSERT_EQ(Answers().size(), 2u);
  EXPECT_EQ(Answers()[1].result, "");
  EXPECT_EQ(Answers()[1].value, 0);
  EXPECT_EQ(Answers()[1].status, 0);
}

TEST_F(DialogWindowTest, LoginTakesNameAndMaskedPassword) {
  const int32_t id = Dialog_QueueLogin("", "");
  const uint32_t window = DialogWindow("Login");
  ASSERT_NE(window, 0u);
  Frames(2);
  Type(window, "ab");
  Key(window, SDL_SCANCODE_TAB);
  Frames(2);  // the focus moves on the frame after the key
  // Name and password are joined with "#", here "ab#p#w". They must be split at the first one for
  // the password to keep its own.
  Type(window, "p#w");
  Key(window, SDL_SCANCODE_RETURN);
  ASSERT_NO_FATAL_FAILURE(AnswerOf(id));
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0].username, "ab");
  EXPECT_EQ(Answers()[0].password, "p#w");
  EXPECT_EQ(Answers()[0].status, 3);
}

TEST_F(DialogWindowTest, TheGamesGlContextStaysCurrentAcrossDialogFrames) {
  // The game's window stays hidden; it exists to own a context that the dialog's drawing could
  // displace.
  SDL_Window* game = SDL_CreateWindow("game", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(game, nullptr) << SDL_GetError();
  SDL_GLContext context = SDL_GL_CreateContext(game);
  ASSERT_NE(context, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_GL_MakeCurrent(game, context), 0);
  const int32_t id = Dialog_QueueInput("Ask", "?", "1");
  ASSERT_NE(DialogWindow("Ask"), 0u);
  // Several frames are drawn, so a context that is switched and not switched back would be noticed
  // below.
  Frames(3);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), game);
  // Return without typing accepts the default text "1".
  Key(DialogWindow("Ask"), SDL_SCANCODE_RETURN);
  ASSERT_NO_FATAL_FAILURE(AnswerOf(id));
  EXPECT_EQ(SDL_GL_GetCurrentContext(), context) << "closing the dialog leaves the game's context current";
  ASSERT_EQ(Answers().size(), 1u);
  EXPECT_EQ(Answers()[0].result, "1");
  // The context goes before its window, and both before TearDown shuts the video system down.
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(game);
}

TEST_F(DialogWindowTest, ALongerPromptGrowsTheWindowByItsLines) {
  // Opens a dialog with the prompt, measures its settled height, then cancels it. It returns a
  // value, so it can use EXPECT but not ASSERT, which returns nothing.
  auto heightFor = [&](const char* prompt) {
    const int32_t id = Dialog_QueueInput("Fit", prompt, "");
    const uint32_t window = DialogWindow("Fit");
    EXPECT_NE(window, 0u);
    // Unequal starting values let the loop run at least once; it ends when two frames in a row
    // give the same height.
    int h = 0, previous = -1;
    // Frames until the height settles; bounded.
    for (int i = 0; i < 20 && h != previous; ++i) {
      previous = h;
      Frames(1);
      SDL_GetWindowSize(SDL_GetWindowFromID(window), nullptr, &h);
    }
    Key(window, SDL_SCANCODE_ESCAPE);
    // Waits until the dialog is answered, as the second measurement looks for a window with the
    // same title.
    AnswerOf(id);
    return h;
  };
  const int one = heightFor("one line");
  const int four = heightFor("one\ntwo\nthree\nfour");
  EXPECT_GT(one, 0);
  // Three more lines of the default font (13 px each, no spacing between).
  EXPECT_EQ(four - one, 3 * 13);
}

}  // namespace
