/*
 * Turns runtime errors into a report and then passes it on or ends the game. QVError and VMError
 * format the message, and BuildErrorReport adds the current event, the action number and the
 * script position. The finished text goes to the installed thrower if there is one, otherwise to
 * ShowRuntimeError, which shows it, keeps it as the last error and sets the flags that stop the
 * game. While errors are suppressed, both entry points only raise g_ErrorFlag, and VMError also
 * ends the running block. Position lookup, throwing, windows and input clearing are reached
 * through hooks that may be null.
 */
#include "Files/Code/Code_Error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <csignal>
#include <thread>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_Frame.h"
#include "Files/Code/Code_DebugHooks.h"
#include "Files/Graphics/Graphics_Shader.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Sound/Audio_Interface.h"
#include "Host/Debug/Debugger.h"
#include "Host/Process/Exit.h"
#include "Host/Thread/Thread.h"
#include "Platform/MemoryManager.h"
#include "Platform/Report.h"

ErrorReporterState g_ErrorState;

void ErrorReporter_Reset() {
  // Released first, because the assignment below overwrites the only pointer to the string kept
  // here.
  ReleaseRefStringSafe(g_ErrorState.last);
  g_ErrorState = ErrorReporterState{};
}

namespace {

// Size of the formatted message including its terminator: longer messages are cut at 1023
// characters.
constexpr int kMessageSize = 1024;
constexpr int kHeadlineSize = 32767;

// With no position hook DefaultPosition is used, and with no thrower the report goes to
// ShowRuntimeError.
ErrorPositionHook g_positionHook = nullptr;
RuntimeErrorThrower g_thrower = nullptr;
ErrorWindowHost g_windowHost;
void (*g_inputClear)() = nullptr;

// The foundation's reports reach the consoles and this reporter through its
// sink, installed before main runs.
void ForwardFoundationReport(platform::ReportKind kind, const char* text) {
  // The text is passed as an argument to "%s", so percent signs in it are not taken as format
  // codes.
  switch (kind) {
    case platform::ReportKind::kErrorConsole: ErrorConsole->Output("%s", text); break;
    case platform::ReportKind::kReleaseConsole: ReleaseConsole->Output("%s", text); break;
    case platform::ReportKind::kRuntimeError: QVError("%s", text); break;
  }
}
// The comma expression makes installing the sink part of initializing this constant; the value
// true itself carries no meaning.
[[maybe_unused]] const bool g_foundationSinkInstalled = (platform::SetReportSink(&ForwardFoundationReport), true);

}  // namespace

// ---- ReportTextBuilder ---------------------------------------------------

ReportTextBuilder::ReportTextBuilder()
    : m_capacity(kInitialCapacity),
      m_text(static_cast<char*>(MemoryManager::Alloc(kInitialCapacity, __FILE__, __LINE__, false))),
      m_length(0) {
  if (m_text != nullptr) {
    m_text[0] = '\0';
  } else {
    // Capacity 0 makes the next Printf take its growth path, so the allocation is tried again
    // there.
    m_capacity = 0;
  }
}

ReportTextBuilder::~ReportTextBuilder() { MemoryManager::Free(m_text); }

// Formats into a stack buffer first, then appends. One call therefore adds at most kPieceSize - 1
// characters, and longer output is cut.
void ReportTextBuilder::Printf(const char* format, ...) {
  char piece[kPieceSize];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the full text would have had, so it is clamped to what the buffer
  // really holds.
  uint32_t len = static_cast<uint32_t>(n < kPieceSize ? n : kPieceSize - 1);
  // Computed in 64 bits so that the sum cannot wrap when the text nears the 32-bit limit.
  const uint64_t needed = static_cast<uint64_t>(m_length) + len + 2;
  if (needed >= m_capacity) {
    // Doubling keeps a long report (thousands of lines) linear to build.
    uint64_t wanted = static_cast<uint64_t>(m_capacity) * 2;
    // Guarantees real growth when doubling is too little: from capacity 0 with a piece of 10
    // characters, needed is 12 and the new capacity is 1036.
    if (wanted < needed + 1024) wanted = needed + 1024;
    if (wanted > UINT32_MAX) wanted = UINT32_MAX;
    if (wanted <= needed) return;  // no 32-bit capacity can hold it
    const auto capacity = static_cast<uint32_t>(wanted);
    char* text = static_cast<char*>(MemoryManager::Realloc(m_text, capacity, __FILE__, __LINE__, false));
    // Only this piece is lost; the pointer, length and capacity keep their old values.
    if (text == nullptr) return;  // the allocator has reported it
    if (m_text == nullptr) text[0] = '\0';
    m_text = text;
    m_capacity = capacity;
  }
  std::memcpy(m_text + m_length, piece, len);
  m_length += len;
  m_text[m_length] = '\0';
}

namespace {

// ---- Event labels --------------------------------------------------------

const char* MouseEventName(int32_t n) {
  static const char* const kBasic[] = {
      "Left Button",    "Right Button",  "Middle Button",  "No Button",       "Left Pressed", "Right Pressed",
      "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter",  "Mouse Leave",
  };
  static const char* const kStickNames[2][4] = {
      {"Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down"},
      {"Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down"},
  };
  static const char* const kButtons[2][8] = {
      {"Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
       "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8"},
      {"Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
       "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8"},
  };
  static const char* const kGlobal[] = {
      "Glob Left Button",    "Glob Right Button",  "Glob Middle Button",  "Glob Left Pressed",    "Glob Right Pressed",
      "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released",
  };
  // The numbers have gaps, such as 12 to 15 and 20, which fall through to the unknown label. Each
  // range is shifted to a table index: 23 becomes kButtons[0][2], "Joystick 1 Button 3".
  if (n >= 0 && n <= 11) return kBasic[n];
  if (n >= 16 && n <= 19) return kStickNames[0][n - 16];
  if (n >= 21 && n <= 28) return kButtons[0][n - 21];
  if (n >= 31 && n <= 34) return kStickNames[1][n - 31];
  if (n >= 36 && n <= 43) return kButtons[1][n - 36];
  if (n >= 50 && n <= 58) return kGlobal[n - 50];
  if (n == 60) return "Mouse Wheel Up";
  if (n == 61) return "Mouse Wheel Down";
  return "<unknown>";
}

// Returns either a literal or scratch, so scratch must stay alive as long as the result is used.
// Numbered events are shifted to start at 0: 12 gives "User Defined 2".
const char* OtherEventName(int32_t n, char* scratch, size_t size) {
  static const char* const kBasic[] = {
      "Outside Room", "Intersect Boundary", "Game Start",    "Game End",    "Room Start",
      "Room End",     "No More Lives",      "Animation End", "End Of Path", "No More Health",
  };
  if (n >= 0 && n <= 9) return kBasic[n];
  if (n >= 10 && n <= 25) {
    snprintf(scratch, size, "User Defined %d", n - 10);
    return scratch;
  }
  if (n == 30) return "Close Button";
  if (n >= 40 && n <= 47) {
    snprintf(scratch, size, "Outside View %d", n - 40);
    return scratch;
  }
  if (n >= 50 && n <= 57) {
    snprintf(scratch, size, "Boundary View %d", n - 50);
    return scratch;
  }
  if (n == 58) return "Animation Update";
  return "<unknown>";
}

// Labels the numbers from 60 up of EVENT_OTHER; Error_EventLabel sends the lower ones to
// OtherEventName.
const char* AsyncEventName(int32_t n) {
  switch (n) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 66: return "IAP";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    case 80: return "Audio Playback Ended";
    default: return "<unknown>";
  }
}

}  // namespace

// Writes the label into the caller's buffer and returns that same buffer, so the call can be used
// directly as a printf argument. Text that is too long is cut by snprintf.
const char* Error_EventLabel(int32_t type, int32_t number, char (&buffer)[kEventLabelSize]) {
  char scratch[32];
  switch (type) {
    case EVENT_CREATE: snprintf(buffer, sizeof buffer, "Create Event"); break;
    case EVENT_DESTROY: snprintf(buffer, sizeof buffer, "Destroy Event"); break;
    case EVENT_ALARM: snprintf(buffer, sizeof buffer, "Alarm Event for alarm %d", number); break;
    // The number follows without a space, so step event 1 reads " Step Event1".
    case EVENT_STEP: snprintf(buffer, sizeof buffer, " Step Event%d", number); break;
    case EVENT_COLLISION: snprintf(buffer, sizeof buffer, " Step Event%s", Object_GetName(number)); break;
    case EVENT_KEYBOARD: snprintf(buffer, sizeof buffer, "Keyboard Event for %s Key", KeyCodeToName(number)); break;
    case EVENT_MOUSE: snprintf(buffer, sizeof buffer, "Mouse Event for %s", MouseEventName(number)); break;
    case EVENT_OTHER:
      if (number < 60)
        snprintf(buffer, sizeof buffer, "Other Event: %s", OtherEventName(number, scratch, sizeof scratch));
      else snprintf(buffer, sizeof buffer, "Async Event: %s", AsyncEventName(number));
      break;
    case EVENT_DRAW: snprintf(buffer, sizeof buffer, "Draw Event"); break;
    case EVENT_KEYPRESS: snprintf(buffer, sizeof buffer, "Key Press Event for %s Key", KeyCodeToName(number)); break;
    case EVENT_KEYRELEASE:
      snprintf(buffer, sizeof buffer, "Key Release Event for %s Key", KeyCodeToName(number));
      break;
    case EVENT_PRE_CREATE: snprintf(buffer, sizeof buffer, "PreCreate Event"); break;
    default: snprintf(buffer, sizeof buffer, "<Unknown Event>"); break;
  }
  return buffer;
}

// Reads the digits at the end of an object event's code name: "krl_Object_a_12" gives 12. A
// matching name without trailing digits gives 0, while -1 means the name is null or has another
// prefix, and BuildErrorReport then keeps the number it has.
int32_t Error_ObjectEventActionNumber(const char* codeName) {
  if (codeName == nullptr || std::strncmp(codeName, "krl_Object", 10) != 0) return -1;
  size_t end = std::strlen(codeName);
  size_t start = end;
  while (start > 0 && codeName[start - 1] >= '0' && codeName[start - 1] <= '9') --start;
  // Digits beyond what an int holds saturate rather than wrap.
  int64_t value = 0;
  for (size_t i = start; i < end; ++i) {
    value = value * 10 + (codeName[i] - '0');
    // Leaving at once also keeps the 64-bit value from overflowing on a long run of digits.
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

void Error_SetPositionHook(ErrorPositionHook hook) { g_positionHook = hook; }
void Error_SetThrower(RuntimeErrorThrower thrower) { g_thrower = thrower; }
// The struct is copied, and each of its functions is tested for null before it is called, so a
// host may install only some of them.
void Error_SetWindowHost(const ErrorWindowHost& host) { g_windowHost = host; }
void Error_SetInputClear(void (*clear)()) { g_inputClear = clear; }

namespace {

// Frees a report buffer on every way out of the scope, including an exception if the thrower
// raises one.
struct FreeOnExit {
  char* p;
  ~FreeOnExit() { MemoryManager::Free(p); }
};

// Frees what is left of the call-stack lines however the report ends.
struct StackLinesHolder {
  // Owns both the array and the strings in it; each line is freed before the array that points to
  // it.
  char** lines = nullptr;
  int32_t count = 0;
  ~StackLinesHolder() {
    if (lines == nullptr) return;
    for (int32_t i = 0; i < count; ++i) MemoryManager::Free(lines[i]);
    MemoryManager::Free(lines);
  }
};

// Fills in only the code name and whether a line table exists; the other fields keep the values
// they were constructed with.
void DefaultPosition(VMExecContext* ctx, ErrorScriptPosition* out) {
  out->codeName = VM_RunningName(ctx);
  out->hasPositionTable = VM_RunningLineTable(ctx) != nullptr;
}

}  // namespace

// Composes the headline from the current event and the location from the running script, then
// hands over the joined text. If a buffer cannot be allocated it returns without showing or
// throwing anything.
void BuildErrorReport(const char* message) {
  if (message == nullptr) message = "";
  // Null when no script is running; the report then has no location and the thrower gets "unknown"
  // as the code name.
  VMExecContext* ctx = g_pCurrentExec;
  if (ctx != nullptr && ctx->frame != nullptr) VM_CheckFrame(ctx->frame);

  ErrorScriptPosition pos;
  if (ctx != nullptr) {
    if (g_positionHook != nullptr) g_positionHook(ctx, &pos);
    else DefaultPosition(ctx, &pos);
  }
  // Takes over the lines the position hook supplied, so they are freed on each return below.
  StackLinesHolder stack{pos.stackLines, pos.stackCount};

  // Three sources in rising priority. The event's action counts from 0, so 0 is reported as 1; a
  // code name ending in 3 changes that to 3; a frame action number of 5 overrides both.
  int32_t action = CurrentEvent.action + 1;
  int32_t fromName = Error_ObjectEventActionNumber(pos.codeName);
  if (fromName >= 0) action = fromName;
  if (pos.frameActionNumber >= 0) action = pos.frameActionNumber;

  char* headline = static_cast<char*>(MemoryManager::Alloc(kHeadlineSize, __FILE__, __LINE__, false));
  if (headline == nullptr) return;  // the allocator has reported it
  FreeOnExit headlineHolder{headline};

  // Room creation, shader compilation and timelines have their own wording; other event types are
  // described by Error_EventLabel and the object name.
  switch (CurrentEvent.type) {
    case EVENT_ROOM_CREATION: {
      const char* room = Room_GetName(CurrentEvent.room);
      snprintf(headline, kHeadlineSize, "FATAL ERROR in Room Creation Code for room %s\n\n\n%s\n",
               room != nullptr ? room : "<undefined>", message);
      break;
    }
    case EVENT_SHADER_COMPILE: {
      const char* shader = ShaderCompileContext.shaderName;
      snprintf(headline, kHeadlineSize, "%s%s\n\n\n%s\n",
               ShaderCompileContext.fragmentStage ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                  : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ",
               shader != nullptr ? shader : "", message);
      break;
    }
    case EVENT_TIMELINE: {
      const char* timeline = Timeline_GetName(CurrentEvent.object);
      snprintf(headline, kHeadlineSize, "%sERROR in action number %d\nat time step%d of time line %s:\n%s", "", action,
               CurrentEvent.number, timeline != nullptr ? timeline : "<undefined>", message);
      break;
    }
    default: {
      // Error_EventLabel returns a pointer into this array, so it has to outlive the snprintf call
      // that prints it.
      char label[kEventLabelSize];
      snprintf(headline, kHeadlineSize, "%sERROR in action number %d\nof %s for object %s:\n%s", "", action,
               Error_EventLabel(CurrentEvent.type, CurrentEvent.number, label), Object_GetName(CurrentEvent.object),
               message);
      break;
    }
  }

  // The headline may be longer than one builder piece, so the report is
  // put together here rather than through ReportTextBuilder.
  char location[1024] = "";
  if (ctx != nullptr) {
    const char* name = pos.codeName != nullptr ? pos.codeName : "";
    // The line number and source text are printed only when a position table exists; otherwise the
    // code name stands alone.
    if (pos.hasPositionTable)
      snprintf(location, sizeof location, " at %s (line %d) - %s\n", name, pos.line,
               pos.sourceLine != nullptr ? pos.sourceLine : "<unknown source line>");
    else snprintf(location, sizeof location, "at %s\n", name);
  }
  size_t headlineLength = std::strlen(headline);
  size_t locationLength = std::strlen(location);
  // Room for the headline, a newline, the location and the terminator: lengths of 100 and 20 need
  // 122 bytes.
  char* report =
      static_cast<char*>(MemoryManager::Alloc(headlineLength + 1 + locationLength + 1, __FILE__, __LINE__, false));
  if (report == nullptr) return;
  FreeOnExit reportHolder{report};
  std::memcpy(report, headline, headlineLength);
  report[headlineLength] = '\n';
  // The extra byte copies the terminator of location, which also ends the report.
  std::memcpy(report + headlineLength + 1, location, locationLength + 1);
  const char* text = report;

  if (g_thrower != nullptr) {
    // The message, report and stack lines are pointers into storage that is not kept after this
    // function, so the thrower must copy whatever it wants to keep.
    RuntimeErrorThrowInfo info{
        ctx != nullptr ? ctx->self : nullptr,
        ctx != nullptr ? ctx->other : nullptr,
        message,
        text,
        ctx != nullptr && pos.codeName != nullptr ? pos.codeName : "unknown",
        pos.line,
        stack.lines,
        stack.count,
    };
    g_thrower(info);
    return;
  }
  ShowRuntimeError(text);
}

// ---- The "Code Error" dialog ---------------------------------------------

namespace {

// The text the dialog shows, and whether its Ignore button may appear.
char* g_dialogText = nullptr;
bool g_dialogIgnoreAllowed = false;

constexpr char kDialogSeparator[] = "\r\n___________________________________________\r\n";

}  // namespace

// Returns a new buffer that the caller frees with MemoryManager::Free, or null if the allocation
// fails.
char* Error_BuildDialogText(const char* text) {
  if (text == nullptr) text = "";
  // Every line end becomes two bytes at most and every tab seven, so size the
  // buffer for the worst case of each byte rather than a fixed multiple.
  size_t size = sizeof kDialogSeparator;
  // The separator's size already includes a terminator. For "a", tab, "b", newline this adds 2 + 7
  // + 2 + 2 = 13 bytes, of which 11 are used.
  for (const char* p = text; *p != '\0'; ++p) size += (*p == '\t') ? 7 : 2;
  char* out = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
  if (out == nullptr) return nullptr;
  char* w = out;
  // The separator is copied without its terminator, because the text continues right after it.
  std::memcpy(w, kDialogSeparator, sizeof kDialogSeparator - 1);
  w += sizeof kDialogSeparator - 1;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (c == '\r' || c == '\n') {
      // CR LF and LF CR are one line end, as is a lone CR or LF.
      char pair = (c == '\r') ? '\n' : '\r';
      // p is not at the terminator, so p[1] can be read. CR LF is consumed as one line end, while
      // two LFs in a row remain two because the second is not the opposite character.
      if (p[1] == pair) ++p;
      *w++ = '\r';
      *w++ = '\n';
    } else if (c == '\t') {
      std::memset(w, ' ', 7);
      w += 7;
    } else {
      *w++ = c;
    }
  }
  *w = '\0';
  return out;
}

// Never null: a single space stands in when the text was cleared or could not be built.
const char* CodeErrorDialog::Text() { return g_dialogText != nullptr ? g_dialogText : " "; }
bool CodeErrorDialog::IgnoreVisible() { return g_dialogIgnoreAllowed; }

// Returns true for abort and ignore only; copy and clear act on the text and return false.
bool CodeErrorDialog::Command(int id) {
  switch (id) {
    case IDC_COPY:
      if (g_windowHost.setClipboard != nullptr) g_windowHost.setClipboard(g_dialogText != nullptr ? g_dialogText : "");
      return false;
    case IDC_CLEAR:
      MemoryManager::Free(g_dialogText);
      // Nulled so that ErrorDialog, which frees the current text at its end, does not free it a
      // second time.
      g_dialogText = nullptr;
      return false;
    case IDC_ABORT:
    case IDC_IGNORE: return true;
    default: return false;
  }
}

// Presents the text by the first route available: the connected remote debugger, a trap into a
// native debugger, the host's dialog, or standard error. Every route comes back to the cleanup at
// the end.
void ErrorDialog(const char* text) {
  // An error raised while the dialog pumps messages opens a dialog of its
  // own; the outer one gets its text back afterwards.
  char* outerText = g_dialogText;
  bool outerIgnore = g_dialogIgnoreAllowed;
  g_dialogText = Error_BuildDialogText(text);
  g_dialogIgnoreAllowed = false;

  if (DebuggerState.attached != nullptr && DebuggerState.connected) {
    // The debugger shows the error and decides when the game goes on.
    DebuggerState.stepMode = DEBUG_STEP_NONE;
    DebuggerState.pauseState = -1;
    DebuggerState.currentError = g_dialogText;
    Debug_PauseLoop();
    // Withdrawn before the text it points to is freed below.
    DebuggerState.currentError = nullptr;
  } else if (g_ErrorBreakOnError && host::debug::NativeDebuggerAttached()) {
    // The signal stops the process in the attached native debugger; this route opens no dialog.
    std::raise(SIGTRAP);
  } else if (g_windowHost.runDialog != nullptr) {
    // Let the main window repaint before the dialog covers it.
    for (int i = 0; i < 2; ++i) {
      // Two rounds of a 100 ms wait and a message pump, about 200 ms in all.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      PumpWindowMessages();
    }
    g_windowHost.runDialog();
  } else {
    // No window to show it in: the text goes where a user at a terminal sees it.
    std::fprintf(stderr, "Code Error\n%s\n", CodeErrorDialog::Text());
    std::fflush(stderr);
  }
  // Frees only this call's text. The outer pointer was saved in a local, so a nested error leaves
  // the outer dialog's text intact.
  MemoryManager::Free(g_dialogText);
  g_dialogText = outerText;
  g_dialogIgnoreAllowed = outerIgnore;
}

void ShowRuntimeError(const char* text) {
  // Once the game is ending, later errors are dropped, so follow-on failures during shutdown do
  // not open more dialogs. The flag is set only after the dialog below, so an error raised while
  // it is open still gets through.
  if (g_GameEnding) return;
  if (text == nullptr) text = "";
  if (!g_Headless && g_ErrorDialogEnabled) ErrorDialog(text);
  if (g_inputClear != nullptr) g_inputClear();
  RValue last;
  // The new string is made before the old one is released, so text may point into the previous
  // error's string.
  CreateRValueString(&last, text);
  ReleaseRefStringSafe(g_ErrorLast);
  // The reference held by the local value moves into g_ErrorLast, which is why last is not freed
  // here.
  g_ErrorLast = last.pRefString;
  // Suppression at this point silences only the console line; the game is still ended.
  if (!g_ErrorSuppressed) ReleaseConsole->Output("ERROR!!! :: %s\n", text);
  g_ErrorOccurred = true;
  g_GameEnding = true;
  PendingRoomChange = kRoomChangeEndLoop;
  Audio_Quit();
  if (g_windowHost.postQuit != nullptr) g_windowHost.postQuit();
}

// The general error entry point. It can return to its caller, so callers need a fallback value or
// an early return after it.
void QVError(const char* format, ...) {
  if (!host::IsMainThread()) {
    // Script state belongs to the main thread; a worker (out of memory, a
    // bad task token) can only leave a note and carry on.
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format != nullptr ? format : "", args);
    va_end(args);
    ErrorConsole->Output("ERROR (worker thread) :: %s\n", message);
    return;
  }
  // Suppressed errors leave only the flag behind, and the message is not even formatted.
  if (g_ErrorSuppressed) {
    g_ErrorFlag = true;
    return;
  }
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format != nullptr ? format : "", args);
  va_end(args);
  if (g_ErrorSuppressed) {
    g_ErrorFlag = true;
    return;
  }
  BuildErrorReport(message);
}

// For errors the interpreter cannot continue from. Unlike QVError, it raises g_ErrorFlag whether
// or not errors are suppressed.
void VMError(VMExecContext* ctx, const char* format, ...) {
  g_ErrorFlag = true;
  if (g_ErrorSuppressed) {
    // Abandon the block: the loop sees the end of the code and no frames.
    if (ctx == nullptr) ctx = g_pCurrentExec;
    // With neither a context given nor one running there is no block to abandon, and only the flag
    // is left.
    if (ctx != nullptr) {
      ctx->pc = ctx->body->length;
      ctx->depth = 0;
    }
    return;
  }
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format != nullptr ? format : "", args);
  va_end(args);
  BuildErrorReport(message);
  // Reached when the report returns normally; the process then ends with code -1, so VMError does
  // not return to the interpreter on this path.
  host::ExitProcessAfterError(-1);
}

void ErrorConsolePrintf(const char* format, ...) {
  if (format == nullptr) return;
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // Already formatted, so it is passed as data: a percent sign that came in through an argument is
  // not expanded again.
  ErrorConsole->Output("%s", message);
}
