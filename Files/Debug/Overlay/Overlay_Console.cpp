/*
 * Keeps the tail of the console's output and turns a typed line into a function call or a variable
 * read, with history and word completion. Submit splits the line, records it and passes the tokens
 * to Execute, which prints the answer to the console; DebugOverlay_AppendLog, hooked in there,
 * adds to the log that Draw shows. Draw and the input callback share popupOpen, selected and
 * chosen: Draw sets chosen, and the callback puts that word into the text on a later pass. The
 * lock guards the log; the view's own fields have no lock of their own.
 */
#include "Files/Debug/Overlay/Overlay_Console.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/Code_Text.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Variable/Variable_BuiltIn.h"

namespace {

constexpr size_t kLogKeep = 10240;

// The overlay lock: a thread writing to a console re-enters it while a
// command it runs prints.
std::recursive_mutex& OverlayLock() {
  // A local static is built on first use, so output arriving before this file's globals are set up
  // still finds a lock.
  static std::recursive_mutex lock;
  return lock;
}
std::string& Log() {
  static std::string log;
  return log;
}

std::atomic<ConsoleOutputFn> s_NextHook{nullptr};

// A fixed set, not isspace: the locale plays no part, and bytes above 127 count as parts of a
// word.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The text form of a value, as the console prints it.
std::string Text(const RValue* v) {
  TextBlock block(64);
  block.Append(v);
  return block.Text();
}

// Only reads the thrown value; the caller still has to free it. A value that is no object gets the
// general text.
std::string ExceptionText(const RValue& thrown) {
  if (GetRValueKind(&thrown) != VALUE_OBJECT || thrown.pObj == nullptr) return "ERROR : unhandled exception";
  std::string out = "ERROR : ";
  if (RValue* m = QVObjectBase::FindMember(thrown.pObj, "message")) out += Text(m);
  out += "\n";
  RValue* stack = QVObjectBase::FindMember(thrown.pObj, "stacktrace");
  if (stack != nullptr && GetRValueKind(stack) == VALUE_ARRAY && stack->pArray != nullptr) {
    for (int32_t i = 0; i < stack->pArray->length; ++i) out += Text(&stack->pArray->items[i]) + "\n";
  }
  return out;
}

// Matches the word anywhere in the name, with case. An empty word would match every non-empty
// name; CompleteWord asks for two characters first.
bool Wanted(const char* name, const char* word) {
  return name != nullptr && name[0] != '\0' && strstr(name, word) != nullptr;
}

// A game string usable as a name: no white space, line ends or "@".
bool NameLike(const char* text) { return strpbrk(text, " \r\n@") == nullptr; }

}  // namespace

void OverlayLog_Install() {
  const ConsoleOutputFn previous = ConsoleOutputHook.exchange(&DebugOverlay_AppendLog);
  // On a repeated install the exchange returns our own function. Storing that as the next hook
  // would make DebugOverlay_AppendLog call itself without end.
  if (previous != &DebugOverlay_AppendLog) s_NextHook.store(previous);
}

void DebugOverlay_AppendLog(const char* text) {
  if (text == nullptr) return;
  // The earlier hook runs before this function takes the lock, and gets the text even when the log
  // is trimmed.
  if (const ConsoleOutputFn next = s_NextHook.load()) next(text);
  std::lock_guard<std::recursive_mutex> hold(OverlayLock());
  std::string& log = Log();
  log += text;
  if (log.size() <= kLogKeep) return;
  // Trimming drops whole lines, up to the first line end past the excess. At 10,300 bytes the
  // excess is 60; with lines ending at 40 and 75, the first 75 bytes go and 10,225 stay. Text with
  // no line end past the excess stays whole until one arrives.
  const size_t cut = log.size() - kLogKeep;
  for (size_t i = 0; i < log.size(); ++i) {
    const char c = log[i];
    if (c != '\r' && c != '\n') continue;
    size_t end = i + 1;
    // Two different line-end characters in a row, as in "\r\n", count as one break; "\n\n" stays
    // two.
    if (end < log.size() && (log[end] == '\r' || log[end] == '\n') && log[end] != c) ++end;
    if (end > cut) {
      log.erase(0, end);
      return;
    }
    i = end - 1;
  }
}

std::string OverlayLog_Copy() {
  std::lock_guard<std::recursive_mutex> hold(OverlayLock());
  return Log();
}

void OverlayLog_Clear() {
  std::lock_guard<std::recursive_mutex> hold(OverlayLock());
  // Swapping with an empty string gives the memory back, where clear() would usually keep the
  // capacity.
  std::string().swap(Log());
}

// Splits in place: line ends are written into the buffer and the tokens point into it, so it must
// be writable and outlive them. Quotes stay on the token, for Console_ReadArgument to see: show "a
// b" 3 gives three tokens, the second still quoted. An unclosed quote runs to the end of the line.
void Console_Tokenize(char* line, std::vector<char*>* tokens) {
  tokens->clear();
  char* p = line;
  while (*p != '\0') {
    while (*p != '\0' && Space(*p)) ++p;
    if (*p == '\0') break;
    char* start = p;
    bool quoted = false;
    while (*p != '\0' && (quoted || !Space(*p))) {
      if (*p == '"') quoted = !quoted;
      ++p;
    }
    tokens->push_back(start);
    // The final terminator is not stepped over, or the outer loop would read past the buffer.
    if (*p != '\0') *p++ = '\0';
  }
}

// The order of the tests decides the type: quoted text, "global", an asset name, a truth value, a
// number, and plain text for the rest. An asset named like a number therefore wins over the
// number, and quotes keep "12" a string.
void Console_ReadArgument(const char* token, RValue* out) {
  SetRValueUndefined(out);
  const size_t n = strlen(token);
  if (token[0] == '"') {
    // A lone quote has length 1, and n - 2 would wrap around, so it becomes an empty string.
    const std::string inner = n >= 2 ? std::string(token + 1, n - 2) : std::string();
    SetRValueString(out, inner.c_str());
    return;
  }
  if (strcmp(token, "global") == 0) {
    SetRValueObject(out, GlobalObject);
    return;
  }
  int32_t kind = -1;
  const int32_t index = Asset_FindByName(token, &kind);
  if (index >= 0) {
    SetRValueRef(out, AssetRefKind(kind), index);
    return;
  }
  if (strcmp(token, "true") == 0 || strcmp(token, "false") == 0) {
    SetRValueBool(out, token[0] == 't');
    return;
  }
  bool failed = false;
  const double d = StringToReal(token, false, &failed);
  if (!failed) {
    SetRValueReal(out, d);
    return;
  }
  SetRValueString(out, token);
}

// Names starting with the word come first, then shorter ones, then by character order. For "draw",
// draw_text precedes draw_circle, and withdraw comes after both although it is the shortest.
void Console_SortCandidates(const char* word, std::vector<const char*>* candidates) {
  const size_t n = strlen(word);
  std::sort(candidates->begin(), candidates->end(), [word, n](const char* a, const char* b) {
    const bool pa = strncmp(a, word, n) == 0, pb = strncmp(b, word, n) == 0;
    if (pa != pb) return pa;
    const size_t la = strlen(a), lb = strlen(b);
    if (la != lb) return la < lb;
    return strcmp(a, b) < 0;
  });
}

// The list borrows its pointers from the engine's name tables and strings; nothing is copied, so
// it is only good while those live.
void Console_GatherCandidates(const char* word, std::vector<const char*>* out) {
  out->clear();
  for (int32_t i = 0; i < g_BuiltinCount; ++i) {
    const char* name = g_BuiltinTable[i].name;
    // Names with "@" as first or second character are kept out. The test of name[0] stops an empty
    // name from being read past its end.
    if (name == nullptr || name[0] == '@' || (name[0] != '\0' && name[1] == '@')) continue;
    if (Wanted(name, word)) out->push_back(name);
  }
  for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
    if (Wanted(g_BuiltinVariables[i].name, word)) out->push_back(g_BuiltinVariables[i].name);
  }
  for (int32_t i = 0; i < ObjectTypeTable.count; ++i) {
    const CObjectType* type = Object_FindByIndex(i);
    if (type == nullptr) continue;
    const char* name = Object_GetName(i);
    if (Wanted(name, word)) out->push_back(name);
  }
  const size_t named = out->size();
  if (GameStringTable != nullptr && g_pPackageBase != nullptr) {
    for (int32_t i = 0; i < GameStringCount; ++i) {
      if (GameStringTable[i] == 0) continue;
      const char* text = reinterpret_cast<const char*>(g_pPackageBase + GameStringTable[i] + 4);
      if (!Wanted(text, word) || !NameLike(text)) continue;
      bool seen = false;
      // Game strings can repeat each other or a name found above, so each is compared with the
      // whole list so far.
      for (size_t k = 0; k < out->size() && !seen; ++k) seen = strcmp((*out)[k], text) == 0;
      if (!seen) out->push_back(text);
    }
  }
  (void)named;
  Console_SortCandidates(word, out);
}

ConsoleView::ConsoleView() : OverlayView("Log", DEBUG_OVERLAY_LOG) {}

ConsoleView::~ConsoleView() {
  for (ConsoleHistoryEntry* e = historyFirst; e != nullptr;) {
    // The next pointer is read before the entry holding it is deleted.
    auto* next = static_cast<ConsoleHistoryEntry*>(e->next);
    delete e;
    e = next;
  }
}

// Works on the word that ends at the cursor. The callback comes here on every pass while the popup
// is open, so an unchanged length returns early instead of walking the tables again: growing "dra"
// to "draw" gathers anew, a pass without typing does not.
bool ConsoleView::CompleteWord(const char* line, int32_t cursor) {
  int32_t start = cursor;
  while (start > 0 && !Space(line[start - 1])) --start;
  const int32_t length = cursor - start;
  if (length < 2 || length == lastCompletedLength) return false;
  lastCompletedLength = length;
  std::vector<const char*>().swap(candidates);
  const std::string word(line + start, static_cast<size_t>(length));
  Console_GatherCandidates(word.c_str(), &candidates);
  if (candidates.empty()) return false;
  selected = 0;
  popupOpen = true;
  reclaimFocus = true;
  return true;
}

void ConsoleView::Complete(ImGuiInputTextCallbackData* data) { CompleteWord(data->Buf, data->CursorPos); }

// The first step gives the newest entry in either direction, then the walk wraps at both ends.
// After a, b, c were entered, Up gives c, b, a, c. Returns null only with an empty history.
const char* ConsoleView::HistoryStep(bool up) {
  if (historyCursor == nullptr) {
    historyCursor = historyLast;
  } else if (up) {
    historyCursor = historyCursor->prev != nullptr ? static_cast<ConsoleHistoryEntry*>(historyCursor->prev) : historyLast;
  } else {
    historyCursor = historyCursor->next != nullptr ? static_cast<ConsoleHistoryEntry*>(historyCursor->next) : historyFirst;
  }
  return historyCursor != nullptr ? historyCursor->name.c_str() : nullptr;
}

int ConsoleView::InputCallback(ImGuiInputTextCallbackData* data) {
  auto* view = static_cast<ConsoleView*>(data->UserData);
  switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackCompletion:
      view->Complete(data);
      break;
    case ImGuiInputTextFlags_CallbackHistory: {
      const bool up = data->EventKey == ImGuiKey_UpArrow;
      if (view->popupOpen) {
        const auto n = static_cast<int32_t>(view->candidates.size());
        // Wraps both ways: with 3 candidates, Up from 0 goes to 2 and Down from 2 to 0. With
        // nothing selected (-1), Up takes the last and Down the first.
        if (n > 0) view->selected = up ? (view->selected - 1 < 0 ? n - 1 : view->selected - 1) : (view->selected + 1) % n;
        view->scrollToSelection = true;
      } else if (const char* text = view->HistoryStep(up)) {
        // Edited through the callback data's own methods, which keep ImGui's text length and
        // cursor in step with the buffer.
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, text);
      }
      break;
    }
    case ImGuiInputTextFlags_CallbackAlways:
      if (!view->popupOpen) break;
      // Nothing picked yet: the list follows the typing. Otherwise the picked word replaces the
      // one before the cursor, and the popup closes.
      if (view->chosen == -1) {
        view->Complete(data);
      } else {
        if (view->chosen < static_cast<int32_t>(view->candidates.size())) {
          int32_t start = data->CursorPos;
          while (start > 0 && !Space(data->Buf[start - 1])) --start;
          // Only the part from the word's start to the cursor goes: in "a dra" with the cursor at
          // 5, start is 2 and three characters are replaced. Text after the cursor stays.
          data->DeleteChars(start, data->CursorPos - start);
          data->InsertChars(start, view->candidates[static_cast<size_t>(view->chosen)]);
        }
        view->popupOpen = false;
        view->chosen = view->selected = -1;
      }
      break;
    default:
      break;
  }
  return 0;
}

// Looks the name up as a function, then a script, then a built-in variable, so a function hides a
// variable of the same name. Calls go through script_execute, which takes the callee as its first
// argument: args[0] holds the id in place of the name, and count stays the number of tokens.
void ConsoleView::Execute(int32_t count, char** tokens) {
  if (count < 1) return;
  const char* name = tokens[0];
  int32_t id = -1;
  if (!Function_Find(name, &id)) id = Script_FindIdByName(name);
  if (id >= 0) {
    std::vector<RValue> args(static_cast<size_t>(count));
    SetRValueReal(&args[0], id);
    for (int32_t i = 1; i < count; ++i) Console_ReadArgument(tokens[i], &args[static_cast<size_t>(i)]);
    RValue result;
    SetRValueUndefined(&result);
    auto* global = reinterpret_cast<CInstance*>(GlobalObject);
    std::string text;
    // Caught here because this runs in the middle of Draw: an exception leaving it would skip the
    // ImGui End calls still owed.
    try {
      int32_t execute = -1;
      if (Function_Find("script_execute", &execute) && execute >= 0 && execute < g_BuiltinCount &&
          g_BuiltinTable[execute].handler != nullptr) {
        g_BuiltinTable[execute].handler(&result, global, global, count, args.data());
      }
      text = Text(&result);
    } catch (QVKRLException& e) {
      text = ExceptionText(e.value);
      // Freed only after its text has been built.
      FreeRValue(&e.value);
    } catch (...) {
      text = "ERROR : unhandled exception";
    }
    FreeRValue(&result);
    // Reached after a throw as well, since both handlers above fall through to it.
    for (RValue& v : args) FreeRValue(&v);
    ErrorConsole->Output("%s\n", text.c_str());
    return;
  }
  // A variable is only read; further tokens on the line are ignored.
  for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
    const BuiltinVariable& v = g_BuiltinVariables[i];
    if (v.name == nullptr || strcmp(v.name, name) != 0 || v.getter == nullptr) continue;
    RValue value;
    SetRValueUndefined(&value);
    v.getter(reinterpret_cast<CInstance*>(GlobalObject), 0, &value);
    ErrorConsole->Output("%s\n", Text(&value).c_str());
    FreeRValue(&value);
    return;
  }
  ErrorConsole->Output("ERROR : unknown command \"%s\"\n", name);
}

void ConsoleView::Submit(const char* line) {
  autoScroll = true;
  auto* entry = new ConsoleHistoryEntry(line);
  // Tokenizing cuts up its buffer, so it gets a copy, and the history entry keeps the line as
  // typed.
  std::vector<char> work(line, line + strlen(line) + 1);
  std::vector<char*> tokens;
  Console_Tokenize(work.data(), &tokens);
  if (!tokens.empty()) {
    // Linked before the command runs, so a failing command can be recalled too. A line of only
    // white space is not recorded.
    entry->prev = historyLast;
    if (historyLast != nullptr) historyLast->next = entry;
    else historyFirst = entry;
    historyLast = entry;
    ErrorConsole->Output(">%s\n", entry->name.c_str());
    Execute(static_cast<int32_t>(tokens.size()), tokens.data());
  } else {
    delete entry;
  }
  // Makes the next history step start from the newest entry again.
  historyCursor = nullptr;
  reclaimFocus = true;
  input[0] = '\0';
  popupOpen = false;
  selected = -1;
}

void ConsoleView::Draw() {
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
  const bool visible = ImGui::Begin("console", &open, 0);
  bool focused = false;
  if (visible) {
    std::lock_guard<std::recursive_mutex> hold(OverlayLock());
    const ImGuiStyle& style = ImGui::GetStyle();
    // The negative height leaves room at the bottom for the separator and the input row.
    ImGui::BeginChild("scrolling", ImVec2(0, -(style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing())));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
    // A reference to the string, not to its bytes, so it stays valid when a submitted command
    // appends or Clear swaps the contents. The lock is recursive because that append happens while
    // it is held here.
    const std::string& log = Log();
    ImGui::TextUnformatted(log.data(), log.data() + log.size());
    if (autoScroll) ImGui::SetScrollHereY(1.0f);
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::Separator();
    if (ImGui::IsWindowAppearing() || reclaimFocus) {
      ImGui::SetKeyboardFocusHere();
      reclaimFocus = false;
    }
    ImGui::PushItemWidth(-12.0f * style.ItemSpacing.x);
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
                                ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
    if (popupOpen) flags |= ImGuiInputTextFlags_AlwaysOverwrite;
    if (ImGui::InputText("##Console", input, sizeof(input), flags, &ConsoleView::InputCallback, this)) {
      // Enter picks the selected candidate while the popup is open, and submits the line
      // otherwise.
      if (popupOpen) {
        chosen = selected;
      } else {
        // Submit empties the input buffer, so it is given a copy.
        const std::string line = input;
        Submit(line.c_str());
      }
    }
    // The input's callback runs only while the field is active, so focus has to go back to it for
    // the picked word to be inserted.
    if (chosen != -1) ImGui::SetKeyboardFocusHere(-1);
    // Must directly follow the input field: ImGui reports the rectangle of the last item. The
    // popup below hangs from its lower edge.
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    popupX_ = lo.x;
    popupY_ = hi.y;
    popupW_ = hi.x - lo.x - 60.0f;
    popupH_ = 4.0f * (ImGui::GetFontSize() + 2.0f * style.FramePadding.y + style.ItemSpacing.y);
    // Gives the field its focus back when nothing in the window is active. The mouse test lets a
    // click reach the buttons first.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
        !ImGui::IsMouseClicked(0)) {
      if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
        popupOpen = false;
        chosen = selected = -1;
        input[0] = '\0';
      }
      ImGui::SetKeyboardFocusHere(-1);
    }
    ImGui::PopItemWidth();
    ImGui::SameLine();
    if (ImGui::Button("Clear")) std::string().swap(Log());
    ImGui::SameLine();
    // The whole log goes to the clipboard, not only what the window shows.
    if (ImGui::Button("Copy")) ImGui::SetClipboardText(log.c_str());
  }
  AfterWindow();
  // Asked before End, while the console is still ImGui's current window.
  focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
  ImGui::End();
  if (popupOpen && visible) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::SetNextWindowPos(ImVec2(popupX_, popupY_), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(popupW_, popupH_), ImGuiCond_Always);
    ImGui::Begin("input_popup", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar |
                     ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    ImGui::PushAllowKeyboardFocus(false);
    for (size_t i = 0; i < candidates.size(); ++i) {
      // Fixed for the whole pass, so the colour's push and pop stay paired; a click changes
      // chosen, not selected.
      const bool isSelected = static_cast<int32_t>(i) == selected;
      if (isSelected) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 0, 0, 1));
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(candidates[i], isSelected)) chosen = static_cast<int32_t>(i);
      ImGui::PopID();
      if (isSelected) {
        if (scrollToSelection) {
          ImGui::SetScrollHereY(0.5f);
          scrollToSelection = false;
        }
        ImGui::PopStyleColor();
      }
    }
    ImGui::PopAllowKeyboardFocus();
    const bool popupFocused = ImGui::IsWindowFocused();
    ImGui::End();
    ImGui::PopStyleVar();
    // Focus in either window keeps the popup open, so it can be clicked without closing itself.
    if (!focused && !popupFocused) popupOpen = false;
  }
}

OverlayView* NewConsoleView() { return new ConsoleView(); }
