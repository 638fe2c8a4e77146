#pragma once
// Runtime error reporting: QVError for script-visible runtime errors, VMError
// for interpreter faults. Both build one report that names where the error
// happened; the report is thrown as a script exception once the game's
// variable names exist, and shown at once (ending the game) before that.
#include <cstdarg>
#include <cstdint>

struct VMExecContext;
class CInstance;
struct RefCountedString;

// Reporter state, main thread only, in one record; the rest of the engine
// uses the names below, which refer to its members.
struct ErrorReporterState {
  bool suppressed = false;  // while set, QVError and VMError only raise the error flag
  bool flag = false;  // cleared by the code runner before each run
  bool breakOnError = false;  // break into a native debugger instead of showing the dialog
  bool occurred = false;  // error_occurred
  RefCountedString* last = nullptr;  // error_last: the last shown report, null before the first
};
extern ErrorReporterState g_ErrorState;

inline bool& g_ErrorSuppressed = g_ErrorState.suppressed;
inline bool& g_ErrorFlag = g_ErrorState.flag;
inline bool& g_ErrorBreakOnError = g_ErrorState.breakOnError;
inline bool& g_ErrorOccurred = g_ErrorState.occurred;
inline RefCountedString*& g_ErrorLast = g_ErrorState.last;

// Releases the last report and puts the record back to its start-up values.
void ErrorReporter_Reset();

// Suppresses error reports for its lifetime and then restores both the
// suppressed flag and the error flag, so a failed try leaves no trace and
// nesting works. Read g_ErrorFlag inside the scope to see whether it failed.
class ErrorSuppressScope {
 public:
  ErrorSuppressScope() : suppressed_(g_ErrorSuppressed), flag_(g_ErrorFlag) { g_ErrorSuppressed = true; }
  ~ErrorSuppressScope() {
    g_ErrorSuppressed = suppressed_;
    g_ErrorFlag = flag_;
  }
  ErrorSuppressScope(const ErrorSuppressScope&) = delete;
  ErrorSuppressScope& operator=(const ErrorSuppressScope&) = delete;

 private:
  bool suppressed_;
  bool flag_;
};

void QVError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VMError(VMExecContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void BuildErrorReport(const char* message);
void ShowRuntimeError(const char* text);
void ErrorDialog(const char* text);
void ErrorConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The growable text that reports are assembled in (also used by the
// unhandled-exception report).
class ReportTextBuilder {
 public:
  static constexpr uint32_t kInitialCapacity = 102400;
  static constexpr int kPieceSize = 16384;  // one Printf piece, cut beyond this

  ReportTextBuilder();
  virtual ~ReportTextBuilder();
  virtual bool IsValid() const { return true; }
  virtual void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const char* Text() const { return m_text; }
  uint32_t Length() const { return m_length; }
  uint32_t Capacity() const { return m_capacity; }

  ReportTextBuilder(const ReportTextBuilder&) = delete;
  ReportTextBuilder& operator=(const ReportTextBuilder&) = delete;

 private:
  uint32_t m_capacity;
  char* m_text;
  uint32_t m_length;
};

// The event label of a report headline ("Create Event", " Step Event0",
// "Mouse Event for Left Button" ...), written into buffer (cut at 511
// characters); returns buffer.
constexpr int kEventLabelSize = 512;
const char* Error_EventLabel(int32_t type, int32_t number, char (&buffer)[kEventLabelSize]);

// Object event code is named "krl_Object_<object>_<event>_<number>"; the
// number is the action number reported for it. -1 when the name is not one.
int32_t Error_ObjectEventActionNumber(const char* codeName);

// Where running script code stands when an error is reported. Without the
// source-line map and call-stack walk installed through Error_SetPositionHook,
// only the code name and whether it has a position table are known.
struct ErrorScriptPosition {
  const char* codeName = nullptr;  // null when no code runs
  int32_t line = -1;
  const char* sourceLine = nullptr;  // null: "<unknown source line>"
  bool hasPositionTable = false;
  int32_t frameActionNumber = -1;  // from the outermost object-event frame; -1 when none
  // The call-stack lines, innermost first: heap texts from the engine
  // allocator, owned by the report from here on (array and entries).
  char** stackLines = nullptr;
  int32_t stackCount = 0;
};
using ErrorPositionHook = void (*)(VMExecContext* ctx, ErrorScriptPosition* out);
void Error_SetPositionHook(ErrorPositionHook hook);

// What a runtime error thrown as a script exception is made from. self and
// other are those of the running code, null when no code runs (the thrower
// uses the global object then). The thrower takes the stack lines: each entry
// it consumes it frees and sets to null; whatever is left is freed by the
// reporter, also when the thrower throws.
struct RuntimeErrorThrowInfo {
  CInstance* self;
  CInstance* other;
  const char* message;
  const char* report;
  const char* codeName;  // "unknown" when no code runs
  int32_t line;
  char** stackLines;
  int32_t stackCount;
};
// Installed once the game's variable-name table exists; it throws the script
// exception and does not return. While none is installed, reports are shown.
using RuntimeErrorThrower = void (*)(RuntimeErrorThrowInfo& info);
void Error_SetThrower(RuntimeErrorThrower thrower);

// The "Code Error" dialog (resource "IDD_ERROR_CODE"). While ErrorDialog runs
// it, the window layer shows Text() in the read-only edit control, shows the
// Ignore button only when IgnoreVisible(), and hands every button press to
// Command, which answers true when the dialog closes.
namespace CodeErrorDialog {
constexpr int IDC_TEXT = 1001;
constexpr int IDC_ABORT = 3;
constexpr int IDC_IGNORE = 4;
constexpr int IDC_COPY = 1063;
constexpr int IDC_CLEAR = 1064;
constexpr int kWidth = 399;  // dialog units
constexpr int kHeight = 307;
const char* Text();  // " " once cleared
bool IgnoreVisible();
bool Command(int id);
}  // namespace CodeErrorDialog

// The dialog's text: a separator line, then the report with every line end
// made CR LF and every tab seven blanks. Engine allocator; the caller frees it.
char* Error_BuildDialogText(const char* text);

// What the window layer does for error reports: run the "Code Error" dialog
// modally on the main window, put text on the clipboard (Copy), and post
// WM_QUIT (0x12) to the main window when an error ends the game. Without a
// dialog runner the dialog's text is printed to standard error.
struct ErrorWindowHost {
  void (*runDialog)() = nullptr;
  void (*setClipboard)(const char* text) = nullptr;
  void (*postQuit)() = nullptr;
};
void Error_SetWindowHost(const ErrorWindowHost& host);

// Empties the typed text, keys and mouse buttons when an error ends the game.
// The input layer sits above the reporter and installs it before main
// (Files/IO/IO_Main.cpp).
void Error_SetInputClear(void (*clear)());
