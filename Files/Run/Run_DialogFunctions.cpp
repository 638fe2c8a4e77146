/*
 * Turns script arguments into dialog text, then either queues a dialog and gives the script its
 * request id, or blocks in a modal dialog and gives back the answer. The blocking builtins hold a
 * ModalScope around the dialog call alone, so the halted flag is restored before the result is
 * handled. Messages and questions call IO_Clear in both forms, text input only in its modal form.
 */
#include "Files/Run/Run_DialogFunctions.h"

#include <cstdlib>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Debug_DialogPump.h"
#include "Files/Debug/Debug_State.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Dialog.h"
#include "Platform/MemoryManager.h"

namespace {

// Any value as the dialogs show it.
class ArgumentText {
 public:
  explicit ArgumentText(const RValue* value) : block_(64) { block_.Append(value); }
  const char* Text() const { return block_.Text(); }

 private:
  TextBlock block_;
};

// The runner is halted while a modal dialog blocks the main thread; with a
// debugger server, a worker keeps answering it meanwhile.
class ModalScope {
 public:
  ModalScope() : previous_(DebuggerState.halted) { Debug_StartDialogPumpThread(); }
  // The worker is stopped before the flag is put back. Restoring the saved value instead of false
  // keeps a runner halted if it was so before the dialog.
  ~ModalScope() {
    Debug_StopDialogPumpThread();
    DebuggerState.halted = previous_;
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  bool previous_;
};

// A string argument, or null when the value is not a string.
const char* OptionalString(const RValue* value) {
  // Unlike ArgumentText this converts nothing: a number passed as the user name reaches the login
  // request as null, not as its digits.
  if (GetRValueKind(value) != VALUE_STRING || value->pRefString == nullptr) return nullptr;
  return value->pRefString->Text();
}

}  // namespace

void F_GetStringAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const ArgumentText prompt(&args[0]);
  const ArgumentText defaultText(&args[1]);
  SetRValueReal(result, Dialog_QueueInputCaption(prompt.Text(), defaultText.Text()));
}

void F_ShowQuestionAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const ArgumentText text(&args[0]);
  SetRValueReal(result, Dialog_QueueQuestionCaption(text.Text()));
  IO_Clear();
}

void F_ShowMessageAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const ArgumentText text(&args[0]);
  SetRValueReal(result, Dialog_QueueMessageCaption(text.Text()));
  IO_Clear();
}

void F_GetLoginAsync(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Dialog_QueueLogin(OptionalString(&args[0]), OptionalString(&args[1])));
}

namespace {

// The modal input; null when it was cancelled (engine allocator otherwise).
char* AskModal(RValue* args) {
  const ArgumentText prompt(&args[0]);
  const ArgumentText defaultText(&args[1]);
  // Starts null because a cancelled dialog leaves it untouched; null is how both callers recognise
  // a cancel. A non-null return is theirs to free.
  char* answer = nullptr;
  int32_t confirmed = 0;
  {
    ModalScope modal;
    confirmed = GetStringModal(prompt.Text(), defaultText.Text(), &answer);
  }
  IO_Clear();
  if (confirmed == 0 && answer != nullptr) {
    MemoryManager::Free(answer);
    answer = nullptr;
  }
  return answer;
}

}  // namespace

void F_GetString(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char* answer = AskModal(args);
  // A cancel gives an empty string here, so a script cannot tell it from an empty answer.
  SetRValueString(result, answer != nullptr ? answer : "");
  if (answer != nullptr) MemoryManager::Free(answer);
}

void F_GetInteger(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  char* answer = AskModal(args);
  if (answer == nullptr) return;  // cancelled: the result stays unset
  // Parsing stops at the first character that is not part of a number: "12abc" gives 12, "abc"
  // gives 0, and a fraction is kept.
  SetRValueReal(result, strtod(answer, nullptr));
  MemoryManager::Free(answer);
}

void F_ShowQuestion(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const ArgumentText text(&args[0]);
  {
    ModalScope modal;
    SetRValueReal(result, ShowQuestionModal(text.Text()));
  }
  IO_Clear();
}

void F_ShowMessage(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const ArgumentText text(&args[0]);
  {
    ModalScope modal;
    ShowMessage(text.Text());
  }
  IO_Clear();
}
