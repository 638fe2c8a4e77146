/*
 * Shows script dialogs in two ways: queued ones answer later through an asynchronous event, modal
 * ones return the answer to the caller. Dialog_ShowNext opens the oldest queued request, and its
 * answer passes through an "Answered" function to Dialog_CompleteRequest or Dialog_CompleteLogin,
 * which marks the request completed. The request's completion function then builds the result map,
 * unlinks the request and shows the next dialog. Input and login windows stay open between calls
 * of Dialog_Pump. Both ways share s_Answer, so each new answer overwrites the last.
 */
#include "Files/Run/Run_Dialog.h"

#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/EventNumbers.h"
#include "Files/Base/Utf8.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/Run/Run_Main.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Dialog/MessageBox.h"
#include "Host/Dialog/TextDialog.h"
#include "Platform/MemoryManager.h"

namespace {

// Linked through nextDialog. The queue does not own its requests: unlinking one or resetting the
// queue deletes nothing.
DialogRequest* s_Queue = nullptr;  // newest first
// An answer finds its request by this id in the asynchronous list, not by a kept pointer, so an
// answer whose request is gone is simply dropped.
int32_t s_CurrentDialogId = -1;
char s_Answer[kDialogBufferSize];
char s_Password[kDialogBufferSize];
// Title and prompt are borrowed: they point into the shown request, the window caption or a modal
// caller's text, and hold only as long as those do.
const char* s_Title = "";
const char* s_Prompt = "";
// The queued dialog's own window while it is open.
host::dialog::TextDialog* s_Window = nullptr;
DialogType s_WindowType = DIALOG_INPUT;

bool Headless() { return g_Headless || host::DialogsHeadless(); }

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Copies text cut to whole characters before the buffer's last byte.
void CopyCut(char* buffer, const char* text) { Dialog_StoreText(buffer, kDialogBufferSize, OrEmpty(text)); }

int32_t Queue(DialogType type, AsyncRequest::ProcessFn completion, const char* title, const char* text,
              const char* defaultText) {
  auto* request = new DialogRequest(completion, type, title, text, defaultText);
  // Read before the request is linked. Only a request that finds the queue empty is shown at once;
  // the others wait until Finish has removed those before them.
  const bool wasEmpty = s_Queue == nullptr;
  request->nextDialog = s_Queue;
  s_Queue = request;
  // Kept before Dialog_ShowNext, which can already complete the request, as it does when there is
  // no window to ask in.
  const int32_t id = request->id;
  if (wasEmpty) Dialog_ShowNext();
  return id;
}

void Unqueue(AsyncRequest* request) {
  // Walks the links rather than the requests, so the head needs no case of its own. A request that
  // is not queued leaves the list unchanged.
  DialogRequest** link = &s_Queue;
  while (*link != nullptr && *link != request) link = &(*link)->nextDialog;
  if (*link != nullptr) *link = (*link)->nextDialog;
}

AsyncRequest* FindCurrent() {
  // Both callers hold g_AsyncLock during this walk.
  for (AsyncRequest* r = g_AsyncRequestHead; r != nullptr; r = r->next)
    if (r->id == s_CurrentDialogId) return r;
  return nullptr;
}

char* CopyOfAnswer() { return DuplicateString(s_Answer); }

char* EmptyText() { return DuplicateString(""); }

// The request takes the text; a copy the allocator refused counts as empty.
void TakeResult(AsyncRequest* request, char* text) {
  if (request->resultBuffer != nullptr) MemoryManager::Free(request->resultBuffer);
  request->resultBuffer = reinterpret_cast<uint8_t*>(text);
  request->state = ASYNC_STATE_COMPLETED;
  // The size counts the terminator: "OK" gives 3 and an empty answer 1, while 0 means there is no
  // text at all.
  request->bufferSize = text != nullptr ? static_cast<int32_t>(strlen(text)) + 1 : 0;
}

// The texts a completion publishes: the first result-length bytes.
std::string ResultText(const AsyncRequest* request) {
  if (request->resultBuffer == nullptr || request->sizeDownloaded <= 0) return {};
  const auto* bytes = reinterpret_cast<const char*>(request->resultBuffer);
  // The downloaded size may count the terminator, so strnlen drops it: "OK" with size 3 gives two
  // characters.
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(request->sizeDownloaded)));
}

int32_t Finish(AsyncRequest* request) {
  // Unlinking has to come first: Dialog_ShowNext takes the oldest queued request and would
  // otherwise open this same dialog again.
  Unqueue(request);
  Dialog_ShowNext();
  return ASYNC_EVENT_DIALOG;
}

void OpenTextWindow(DialogType type, const host::dialog::TextDialogRequest& desc) {
  // Created on first use and kept for later dialogs until Dialog_Reset deletes it.
  if (s_Window == nullptr) s_Window = new host::dialog::TextDialog();
  // Dialog_Pump needs the type later to choose between the input and the login answer.
  s_WindowType = type;
  if (!Headless() && s_Window->Open(desc)) return;
  // Nobody to ask: the default answer is given at once.
  if (type == DIALOG_INPUT) {
    Dialog_InputAnswered(DIALOG_MODE_QUEUED, true, s_Answer);
  } else {
    Dialog_LoginAnswered(DIALOG_MODE_QUEUED, true, desc.first.c_str(), desc.second.c_str());
  }
}

}  // namespace

DialogRequest::DialogRequest(ProcessFn completion, DialogType dialogType, const char* titleText, const char* promptText,
                             const char* defaultValue)
    : AsyncRequest(nullptr, 0, completion, nullptr, nullptr, false),
      title(OrEmpty(titleText)),
      text(OrEmpty(promptText)),
      defaultText(OrEmpty(defaultValue)),
      type(dialogType) {}

int32_t Dialog_QueueInput(const char* title, const char* prompt, const char* defaultText) {
  return Queue(DIALOG_INPUT, &Dialog_InputResult, title, prompt, defaultText);
}
int32_t Dialog_QueueQuestion(const char* title, const char* prompt) {
  return Queue(DIALOG_QUESTION, &Dialog_QuestionResult, title, prompt, nullptr);
}
int32_t Dialog_QueueMessage(const char* title, const char* text) {
  return Queue(DIALOG_MESSAGE, &Dialog_MessageResult, title, text, nullptr);
}
int32_t Dialog_QueueLogin(const char* userName, const char* password) {
  // A login has no title or prompt of its own: the user name travels in the title field and the
  // password in the text field, and Dialog_ShowNext reads them back from there.
  return Queue(DIALOG_LOGIN, &Dialog_LoginResult, userName, password, nullptr);
}
int32_t Dialog_QueueInputCaption(const char* prompt, const char* defaultText) {
  return Dialog_QueueInput(g_WindowCaption, prompt, defaultText);
}
int32_t Dialog_QueueQuestionCaption(const char* prompt) { return Dialog_QueueQuestion(g_WindowCaption, prompt); }
int32_t Dialog_QueueMessageCaption(const char* text) { return Dialog_QueueMessage(g_WindowCaption, text); }

void Dialog_ShowNext() {
  if (s_Queue == nullptr) return;
  // New requests are linked at the head, so the oldest one is at the tail.
  DialogRequest* oldest = s_Queue;
  while (oldest->nextDialog != nullptr) oldest = oldest->nextDialog;
  switch (oldest->type) {
    case DIALOG_INPUT:
    case DIALOG_QUESTION:
    case DIALOG_MESSAGE:
      s_Prompt = oldest->text.c_str();
      s_Title = oldest->title.c_str();
      break;
    case DIALOG_LOGIN: break;
    default: return;
  }
  // Stored before the window is opened: the window shows s_Answer as its starting text, and
  // without a window that same text becomes the answer.
  if (oldest->type == DIALOG_INPUT) CopyCut(s_Answer, oldest->defaultText.c_str());
  if (oldest->type == DIALOG_QUESTION) PumpWindowMessages();
  if (oldest->type == DIALOG_LOGIN) {
    CopyCut(s_Answer, oldest->title.c_str());
    CopyCut(s_Password, oldest->text.c_str());
  }
  // Must be set before the switch below, where message boxes and windowless dialogs are answered
  // on the spot and FindCurrent looks for this id.
  s_CurrentDialogId = oldest->id;
  switch (oldest->type) {
    case DIALOG_INPUT: OpenTextWindow(DIALOG_INPUT, {s_Title, s_Prompt, false, s_Answer, ""}); break;
    case DIALOG_QUESTION:
      // ShowMessageBox returns the choice itself, so questions and messages are completed before
      // this function returns and never reach Dialog_Pump.
      Dialog_QuestionAnswered(DIALOG_MODE_QUEUED, host::ShowMessageBox(s_Prompt, s_Title,
                                                                       host::MB_YESNO | host::MB_ICONQUESTION |
                                                                           host::MB_TOPMOST) == host::IDYES);
      break;
    case DIALOG_MESSAGE:
      host::ShowMessageBox(s_Prompt, s_Title, host::MB_OK | host::MB_ICONINFORMATION | host::MB_TOPMOST);
      Dialog_MessageAnswered(DIALOG_MODE_QUEUED);
      break;
    case DIALOG_LOGIN: OpenTextWindow(DIALOG_LOGIN, {"Login", "", true, s_Answer, s_Password}); break;
  }
}

// Takes over the text in either case: the request keeps it, or it is freed here when no request
// has the current id.
void Dialog_CompleteRequest(int32_t status, char* text) {
  MutexScope<LazyMutex> lock(g_AsyncLock);
  AsyncRequest* request = FindCurrent();
  if (request == nullptr) {
    if (text != nullptr) MemoryManager::Free(text);
    return;
  }
  TakeResult(request, text);
  request->httpStatus = status;
  request->sizeDownloaded = request->bufferSize;
}

void Dialog_CompleteLogin(int32_t nameLength, char* text) {
  MutexScope<LazyMutex> lock(g_AsyncLock);
  AsyncRequest* request = FindCurrent();
  if (request == nullptr) {
    if (text != nullptr) MemoryManager::Free(text);
    return;
  }
  // Measures the whole text, so it has to run before the separator below is overwritten;
  // afterwards strlen would stop at the end of the name.
  TakeResult(request, text);
  if (text == nullptr) nameLength = 0;
  request->httpStatus = nameLength;
  request->sizeDownloaded = nameLength;
  if (nameLength > 0) {
    // Splits the joined text in place. "bob#pw" with length 3 becomes "bob", a zero byte and "pw":
    // the buffer size stays 7, the downloaded size is 3 and the status 4.
    text[nameLength] = '\0';
    request->httpStatus = nameLength + 1;
  }
}

int32_t Dialog_InputResult(AsyncRequest* request, void*, int32_t* mapIndex) {
  const std::string result = ResultText(request);
  // Scripts get the answer both as text and as a number: "12abc" gives 12, and text that does not
  // start with a number gives 0.
  const double value = strtod(result.c_str(), nullptr);
  *mapIndex = CreateDsMap(4, "id", static_cast<double>(request->id), nullptr, "result", 0.0, result.c_str(), "value",
                          value, nullptr, "status", static_cast<double>(request->httpStatus), nullptr);
  return Finish(request);
}

int32_t Dialog_QuestionResult(AsyncRequest* request, void* userData, int32_t* mapIndex) {
  // Yes arrives as result "1", value 1 and status 1; no as an empty result, value 0 and status 0.
  return Dialog_InputResult(request, userData, mapIndex);
}

int32_t Dialog_MessageResult(AsyncRequest* request, void*, int32_t* mapIndex) {
  *mapIndex = CreateDsMap(2, "id", static_cast<double>(request->id), nullptr, "status",
                          static_cast<double>(request->httpStatus), nullptr);
  return Finish(request);
}

int32_t Dialog_LoginResult(AsyncRequest* request, void*, int32_t* mapIndex) {
  const int32_t n = request->sizeDownloaded;
  std::string name;
  std::string password;
  if (request->resultBuffer != nullptr) {
    const auto* bytes = reinterpret_cast<const char*>(request->resultBuffer);
    if (n > 0) name.assign(bytes, strnlen(bytes, static_cast<size_t>(n)));
    // The password starts after the name and its separator. For "bob#pw", 4 is below the buffer
    // size 7, so it is read from byte 4. A cancelled login has size 1, so 1 < 1 fails and the
    // password stays empty.
    if (n + 1 < request->bufferSize) password = bytes + n + 1;
  }
  *mapIndex = CreateDsMap(4, "id", static_cast<double>(request->id), nullptr, "username", 0.0, name.c_str(), "password",
                          0.0, password.c_str(), "status", static_cast<double>(request->httpStatus), nullptr);
  return Finish(request);
}

// Returns the bytes written without the terminator, which the login code uses as the name's
// length. size must be at least 1, since the terminator is written in any case.
int32_t Dialog_StoreText(char* buffer, int32_t size, const char* text) {
  int32_t written = 0;
  int32_t units = 0;
  const char* p = OrEmpty(text);
  while (*p != '\0') {
    const int length = Utf8SequenceLength(static_cast<uint8_t>(*p));
    // Starts at 1 so that the loop moves on whatever the lead byte is, and stops at the terminator
    // so that a broken-off sequence is not read past its end.
    int cut = 1;
    while (cut < length && p[cut] != '\0') ++cut;
    // The edit limit counts UTF-16 units, of which a four-byte UTF-8 character takes two.
    const int32_t unitsHere = length == 4 ? 2 : 1;
    // Both limits are tested before the copy, so a character goes in whole or not at all: with
    // size 4, the second of two two-byte characters would need 2 + 2 bytes, more than 3, and is
    // left out.
    if (units + unitsHere > kDialogEditUnits || written + cut > size - 1) break;
    memcpy(buffer + written, p, static_cast<size_t>(cut));
    written += cut;
    units += unitsHere;
    p += cut;
  }
  buffer[written] = '\0';
  return written;
}

// In either mode the answer ends up in s_Answer; only the queued mode also completes a request,
// with a copy of its own.
void Dialog_InputAnswered(uint32_t mode, bool confirmed, const char* text) {
  if (confirmed) {
    const std::string typed = OrEmpty(text);  // may be the answer buffer itself
    s_Answer[0] = '\0';
    Dialog_StoreText(s_Answer, kDialogBufferSize, typed.c_str());
    if (mode == DIALOG_MODE_QUEUED) Dialog_CompleteRequest(1, CopyOfAnswer());
  } else {
    s_Answer[0] = '\0';
    if (mode == DIALOG_MODE_QUEUED) Dialog_CompleteRequest(0, EmptyText());
  }
}

void Dialog_QuestionAnswered(uint32_t mode, bool yes) {
  if (yes) {
    strcpy(s_Answer, "1");
    if (mode == DIALOG_MODE_QUEUED) Dialog_CompleteRequest(1, DuplicateString("1"));
    ErrorConsole->Output("Finished dialog - IDOK\n");
  } else {
    s_Answer[0] = '\0';
    if (mode == DIALOG_MODE_QUEUED) Dialog_CompleteRequest(0, EmptyText());
    ErrorConsole->Output("Finished dialog - IDCANCEL\n");
  }
}

void Dialog_MessageAnswered(uint32_t mode) {
  strcpy(s_Answer, "OK");
  if (mode == DIALOG_MODE_QUEUED) Dialog_CompleteRequest(1, DuplicateString("OK"));
}

void Dialog_LoginAnswered(uint32_t mode, bool confirmed, const char* userName, const char* password) {
  // Both texts are copied before the buffers are cleared, so a caller may pass the buffers
  // themselves.
  const std::string name = OrEmpty(userName);
  const std::string secret = OrEmpty(password);
  s_Answer[0] = '\0';
  s_Password[0] = '\0';
  if (!confirmed) {
    if (mode == DIALOG_MODE_QUEUED) Dialog_CompleteLogin(0, EmptyText());
    return;
  }
  // The name, "#" and the password share the one buffer: each is cut to what
  // is left, so neither can run past its end.
  const int32_t n = Dialog_StoreText(s_Answer, kDialogBufferSize - 1, name.c_str());
  // The name was given one byte less than the buffer, so n is at most kDialogBufferSize - 2. That
  // leaves room for the "#" and, at worst, an empty password with its terminator.
  s_Answer[n] = '#';
  Dialog_StoreText(s_Answer + n + 1, kDialogBufferSize - n - 1, secret.c_str());
  if (mode == DIALOG_MODE_QUEUED) Dialog_CompleteLogin(n, CopyOfAnswer());
}

int32_t GetStringModal(const char* prompt, const char* defaultText, char** answer) {
  s_Prompt = OrEmpty(prompt);
  s_Title = g_WindowCaption;
  CopyCut(s_Answer, defaultText);
  bool confirmed = true;
  // Starts as the default, which is therefore the confirmed answer when running headless.
  std::string typed = s_Answer;
  if (!Headless()) {
    const host::dialog::TextDialogState state =
        host::dialog::RunTextDialogModal({s_Title, s_Prompt, false, s_Answer, ""}, &typed, nullptr);
    // Without a window to ask in, the default is the answer.
    if (state == host::dialog::TextDialogState::Unavailable) typed = s_Answer;
    confirmed = state != host::dialog::TextDialogState::Cancelled;
  }
  Dialog_InputAnswered(DIALOG_MODE_MODAL, confirmed, typed.c_str());
  if (!confirmed) return 0;
  // The caller's old text is freed only after a confirmed answer; a cancel returns 0 and leaves it
  // alone. It may also be the default passed in, because s_Answer took a copy at the start.
  // *answer must be null or memory from MemoryManager.
  if (*answer != nullptr) MemoryManager::Free(*answer);
  *answer = CopyOfAnswer();
  return 1;
}

int32_t ShowQuestionModal(const char* prompt) {
  s_Prompt = OrEmpty(prompt);
  s_Title = g_WindowCaption;
  const bool yes =
      host::ShowMessageBox(s_Prompt, s_Title, host::MB_YESNO | host::MB_ICONQUESTION | host::MB_TOPMOST) == host::IDYES;
  Dialog_QuestionAnswered(DIALOG_MODE_MODAL, yes);
  return yes ? 1 : 0;
}

void Dialog_Pump() {
  if (s_Window == nullptr || !s_Window->IsOpen()) return;
  const host::dialog::TextDialogState state = s_Window->Step();
  // Still open, so the request stays pending and a later call takes the next step.
  if (state == host::dialog::TextDialogState::Open) return;
  // Any end other than Confirmed counts as a cancel.
  const bool confirmed = state == host::dialog::TextDialogState::Confirmed;
  if (s_WindowType == DIALOG_INPUT) {
    Dialog_InputAnswered(DIALOG_MODE_QUEUED, confirmed, s_Window->First().c_str());
  } else {
    Dialog_LoginAnswered(DIALOG_MODE_QUEUED, confirmed, s_Window->First().c_str(), s_Window->Second().c_str());
  }
}

// This is the shared buffer itself, so the text changes with the next dialog.
const char* Dialog_AnswerBuffer() { return s_Answer; }

void Dialog_Reset() {
  delete s_Window;
  s_Window = nullptr;
  s_Queue = nullptr;
  s_CurrentDialogId = -1;
  s_Answer[0] = s_Password[0] = '\0';
  // These may point into a request's strings, so they go back to a literal before that request can
  // disappear.
  s_Title = s_Prompt = "";
}
