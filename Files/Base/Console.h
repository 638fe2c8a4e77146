#pragma once
// Diagnostic text of the runner. Three process-wide consoles share one
// printf-style Output: the debug console (silent until "-debugoutput" names a
// file), the release console and the error console. Each message is formatted
// into 4 KB (longer output is cut to 4,095 characters) and sent to the output
// hook, the platform debugger while OutputDebugSwitch is on, the console's log
// file and standard output. Output takes no lock and may be called from any
// thread.
#include <atomic>
#include <cstdint>

class IConsole {
 public:
  virtual ~IConsole() = default;
  virtual bool IsValid() const { return true; }
  // A null format writes nothing.
  virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class NullConsole : public IConsole {
 public:
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

class Console : public IConsole {
 public:
  // useDebugLog picks the "-debugoutput" file, otherwise the "-output" file.
  constexpr explicit Console(bool useDebugLog) : m_UseDebugLog(useDebugLog ? 1 : 0) {}
  void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

 private:
  uint8_t m_UseDebugLog;
};

constexpr int kConsoleBufferSize = 4096;

// Log files, opened in "a+" mode, appended to and closed again on every
// message. Paths are copied (engine allocator); null switches the file off.
// Naming the debug log also turns the debug console into a writing console
// (it then logs to the output log file, as the release console does); null
// makes it silent again.
void SetOutputLogFile(const char* path);
void SetDebugLogFile(const char* path);

// The consoles' state, one record; the names below refer to its members.
// The log paths are the copies SetOutputLogFile and SetDebugLogFile own:
// change them through those functions only.
struct ConsoleState {
  IConsole* debugConsole;
  IConsole* releaseConsole;
  IConsole* errorConsole;
  const char* outputLogPath = nullptr;
  bool outputLogEnabled = false;
  const char* debugLogPath = nullptr;
  bool debugLogEnabled = false;
};
extern ConsoleState g_ConsoleState;

inline IConsole*& DebugConsole = g_ConsoleState.debugConsole;
inline IConsole*& ReleaseConsole = g_ConsoleState.releaseConsole;
inline IConsole*& ErrorConsole = g_ConsoleState.errorConsole;
inline const char*& g_OutputLogPath = g_ConsoleState.outputLogPath;
inline bool& g_OutputLogEnabled = g_ConsoleState.outputLogEnabled;
inline const char*& g_DebugLogPath = g_ConsoleState.debugLogPath;
inline bool& g_DebugLogEnabled = g_ConsoleState.debugLogEnabled;

// Copies console text to the platform debugger ("-outputdebugstring",
// switchable at run time).
extern std::atomic<uint8_t> OutputDebugSwitch;

// Receives every formatted message first (the debug overlay's log window).
using ConsoleOutputFn = void (*)(const char* text);
extern std::atomic<ConsoleOutputFn> ConsoleOutputHook;

// The remote debugger's capture of console text: while the flag is set each
// message is appended (with its terminator, the next one overwriting it) as
// long as it fits; the buffer does not wrap. The debugger sends the text and
// empties it. The debugger's start-up clears the flag, so it is normally off.
constexpr uint32_t kDebugCaptureCapacity = 32768;
extern bool g_DebugCaptureEnabled;
extern char* g_DebugCaptureBuffer;  // engine allocator, zero-filled, made on first use
extern uint32_t g_DebugCaptureLength;
extern uint32_t g_DebugCaptureCapacity;  // 0 until the buffer exists
void DebugCapture_Clear();  // empties the text
void DebugCapture_Free();  // at shutdown

// Back to the start-up state: the default consoles, no log files, the
// platform-debugger copy off, no capture (its buffer freed).
void Console_Reset();

// A modal box with the game's window caption, the text, an OK button and the
// topmost style; returns the box's answer.
int ShowMessage(const char* text);
