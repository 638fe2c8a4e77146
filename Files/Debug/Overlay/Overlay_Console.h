#pragma once
// The overlay's "Log" view: the log of everything written to the engine's
// consoles (appended from any thread under the overlay lock), a command line
// that calls builtins and scripts with literal arguments or reads built-in
// variables, its completion and its history.
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Debug/Overlay/Overlay_View.h"

struct RValue;
struct ImGuiInputTextCallbackData;

// The engine console's hook: appends, then cuts the log's head after the
// first line end past (length - 10,240).
void DebugOverlay_AppendLog(const char* text);
// Makes the log the console's hook; a hook already there gets every message
// after the log.
void OverlayLog_Install();
std::string OverlayLog_Copy();
void OverlayLog_Clear();

// Splits the line in place at white space outside double quotes; a quote
// stays in its token.
void Console_Tokenize(char* line, std::vector<char*>* tokens);
// One argument token as a value: "..." a string without its first and last
// character, global, an asset name, true, false, a number, else the word.
void Console_ReadArgument(const char* token, RValue* out);
// Every builtin, built-in variable, object and game string containing word,
// those beginning with it first, then shorter first, then in byte order.
void Console_GatherCandidates(const char* word, std::vector<const char*>* out);
void Console_SortCandidates(const char* word, std::vector<const char*>* candidates);

class ConsoleHistoryEntry : public DbgNode {
 public:
  explicit ConsoleHistoryEntry(const char* text) : DbgNode(text) {}
};

class ConsoleView : public OverlayView {
 public:
  ConsoleView();
  ~ConsoleView() override;
  void Draw() override;

  static int InputCallback(ImGuiInputTextCallbackData* data);
  // Completion of the word before the cursor (ImGui's callback data, or a
  // plain line and cursor for tests).
  void Complete(ImGuiInputTextCallbackData* data);
  bool CompleteWord(const char* line, int32_t cursor);
  void Execute(int32_t count, char** tokens);
  // Enter on a line: the history entry, the echo and the call.
  void Submit(const char* line);
  // Up (true) or Down through the history; the entry's text, or null.
  const char* HistoryStep(bool up);

  bool autoScroll = true;
  bool reclaimFocus = true;
  char input[1024] = {};
  bool scrollToSelection = false;
  bool popupOpen = false;
  int32_t chosen = -1;
  int32_t selected = -1;
  int32_t lastCompletedLength = -1;
  std::vector<const char*> candidates;
  ConsoleHistoryEntry* historyFirst = nullptr;
  ConsoleHistoryEntry* historyLast = nullptr;
  ConsoleHistoryEntry* historyCursor = nullptr;

 private:
  float popupX_ = 0, popupY_ = 0, popupW_ = 0, popupH_ = 0;
  bool copyLog_ = false;
};

OverlayView* NewConsoleView();
