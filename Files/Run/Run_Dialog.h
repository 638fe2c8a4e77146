#pragma once
// The message, question, input and login dialogs. Queued dialogs answer
// through the asynchronous pass (subtype 63), shown one at a time, oldest
// first; the modal ones block and answer directly. Main thread only.
#include <cstdint>
#include <string>

#include "Files/Base/AsyncRequest.h"

enum DialogType : uint32_t {
  DIALOG_INPUT = 0,
  DIALOG_QUESTION = 1,
  DIALOG_MESSAGE = 2,
  DIALOG_LOGIN = 3,
};

// The answer and password buffers; the last byte always ends the text.
constexpr int32_t kDialogBufferSize = 8194;
// How much an edit gives back, in UTF-16 units.
constexpr int32_t kDialogEditUnits = 4096;

// The dialog mode a window carries: only a queued dialog completes a request.
constexpr uint32_t DIALOG_MODE_MODAL = 2;
constexpr uint32_t DIALOG_MODE_QUEUED = 3;

class DialogRequest : public AsyncRequest {
 public:
  DialogRequest(ProcessFn completion, DialogType dialogType, const char* title, const char* text,
                const char* defaultText);
  ~DialogRequest() override = default;

  DialogRequest* nextDialog = nullptr;  // toward older requests
  std::string title;  // the user name default for a login
  std::string text;  // the password default for a login
  std::string defaultText;
  DialogType type;
};

// Each queues a request and returns its id.
int32_t Dialog_QueueInput(const char* title, const char* prompt, const char* defaultText);
int32_t Dialog_QueueQuestion(const char* title, const char* prompt);
int32_t Dialog_QueueMessage(const char* title, const char* text);
int32_t Dialog_QueueLogin(const char* userName, const char* password);
int32_t Dialog_QueueInputCaption(const char* prompt, const char* defaultText);
int32_t Dialog_QueueQuestionCaption(const char* prompt);
int32_t Dialog_QueueMessageCaption(const char* text);

// Shows the oldest queued request's dialog; nothing when none is queued.
void Dialog_ShowNext();
// Completes the request of the dialog on screen; the request takes text
// (engine allocator).
void Dialog_CompleteRequest(int32_t status, char* text);
void Dialog_CompleteLogin(int32_t nameLength, char* text);

// The completion functions the asynchronous pass runs.
int32_t Dialog_InputResult(AsyncRequest* request, void* userData, int32_t* mapIndex);
int32_t Dialog_QuestionResult(AsyncRequest* request, void* userData, int32_t* mapIndex);
int32_t Dialog_MessageResult(AsyncRequest* request, void* userData, int32_t* mapIndex);
int32_t Dialog_LoginResult(AsyncRequest* request, void* userData, int32_t* mapIndex);

// The dialogs' answers, as their buttons give them (mode: who showed it).
void Dialog_InputAnswered(uint32_t mode, bool confirmed, const char* text);
void Dialog_QuestionAnswered(uint32_t mode, bool yes);
void Dialog_MessageAnswered(uint32_t mode);
void Dialog_LoginAnswered(uint32_t mode, bool confirmed, const char* userName, const char* password);

// Modal input: 1 with *answer replaced by a new copy (engine allocator) of
// the text, 0 when cancelled (*answer untouched).
int32_t GetStringModal(const char* prompt, const char* defaultText, char** answer);
// Modal question: 1 for "Yes", 0 for "No".
int32_t ShowQuestionModal(const char* prompt);

// Lets the open queued dialog draw and take its answer; the main window's
// pump calls it after every batch of messages.
void Dialog_Pump();

// The answer buffer as the last dialog left it.
const char* Dialog_AnswerBuffer();
// Stores text as an edit gives it back: at most 4,096 UTF-16 units, cut to
// whole characters that fit before the buffer's last byte. Returns the bytes
// written (the terminator follows).
int32_t Dialog_StoreText(char* buffer, int32_t size, const char* text);

// The queue and the on-screen dialog forgotten (runner shutdown, tests); the
// requests themselves belong to the request list.
void Dialog_Reset();
