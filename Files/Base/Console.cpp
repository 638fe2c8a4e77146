/*
 * Formats a diagnostic message once and hands the same text in turn to whichever destinations are
 * active: capture buffer, hook, platform debugger, log file and standard output. The writing
 * consoles differ just in which log path they pick. One helper replaces a path together with its
 * enabled flag. The capture buffer has its own lock, is made by the first captured message and
 * stays until DebugCapture_Free.
 */
#include "Files/Base/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Run/Run_Main.h"
#include "Host/Debug/DebugOutput.h"
#include "Host/Dialog/MessageBox.h"
#include "Host/Sync/Sync.h"
#include "Platform/MemoryManager.h"

namespace {

constinit NullConsole s_SilentDebugConsole;
constinit Console s_WritingDebugConsole(false);
constinit Console s_ReleaseConsole(false);
constinit Console s_ErrorConsole(true);

// Consoles are written from any thread: the capture buffer, made on the
// first captured message, is filled and emptied under this lock.
constinit host::SlimLock s_CaptureLock;

char* s_OutputLogCopy = nullptr;
char* s_DebugLogCopy = nullptr;

// The new copy is complete before the old block is freed, so newPath may point at the path being
// replaced. Null leaves copy null, which clears the path and the flag together.
void ReplacePath(char*& copy, const char*& path, bool& enabled, const char* newPath) {
  char* old = copy;
  copy = nullptr;
  if (newPath != nullptr) {
    const size_t n = strlen(newPath) + 1;
    copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    memcpy(copy, newPath, n);
  }
  path = copy;
  enabled = copy != nullptr;
  if (old != nullptr) MemoryManager::Free(old);
}

// Under the lock; false when the buffer is not made yet.
bool CaptureAppendLocked(const char* text, uint32_t length) {
  if (g_DebugCaptureBuffer == nullptr) return false;
  // A message that does not fit is dropped whole, yet the result is true because the buffer
  // exists. With 32,000 characters held, 766 more are stored and 767 more are not.
  if (g_DebugCaptureLength + length >= kDebugCaptureCapacity - 1) return true;
  memcpy(g_DebugCaptureBuffer + g_DebugCaptureLength, text, length + 1);
  g_DebugCaptureLength += length;
  return true;
}

void CaptureAppend(const char* text, uint32_t length) {
  {
    host::SlimLockGuard lock(s_CaptureLock);
    if (CaptureAppendLocked(text, length)) return;
  }
  // Made outside the lock: a failed allocation reports through the consoles.
  char* fresh = static_cast<char*>(MemoryManager::Alloc(kDebugCaptureCapacity, __FILE__, __LINE__, true));
  if (fresh == nullptr) return;
  {
    host::SlimLockGuard lock(s_CaptureLock);
    // The lock was released during the allocation, so the test is repeated; installing a second
    // buffer would lose the first one and its text.
    if (g_DebugCaptureBuffer == nullptr) {
      g_DebugCaptureBuffer = fresh;
      g_DebugCaptureLength = 0;
      g_DebugCaptureCapacity = kDebugCaptureCapacity;
      fresh = nullptr;
    }
    CaptureAppendLocked(text, length);
  }
  if (fresh != nullptr) MemoryManager::Free(fresh);  // another thread made it first
}

void AppendToLog(const char* path, const char* text) {
  FILE* f = fopen(path, "a+");
  if (f == nullptr) return;
  fprintf(f, "%s", text);
  fclose(f);
}

// Line ends reach the terminal as LF whichever pair the text used; a lone CR
// is kept.
void WriteStdout(const char* text, uint32_t length) {
  // Pairs shrink to one character and nothing grows, so the output fits wherever the text did.
  char out[kConsoleBufferSize];
  uint32_t n = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const char c = text[i];
    // At the last character, text[i + 1] is the terminator, so no pair is found beyond the end.
    if ((c == '\r' && text[i + 1] == '\n') || (c == '\n' && text[i + 1] == '\r')) {
      out[n++] = '\n';
      ++i;
    } else {
      out[n++] = c;
    }
  }
  fwrite(out, 1, n, stdout);
  fflush(stdout);
}

}  // namespace

// Constant-initialised, so a message from another file's static initialiser already finds its
// consoles.
constinit ConsoleState g_ConsoleState{&s_SilentDebugConsole, &s_ReleaseConsole, &s_ErrorConsole};

std::atomic<uint8_t> OutputDebugSwitch{0};
std::atomic<ConsoleOutputFn> ConsoleOutputHook{nullptr};

bool g_DebugCaptureEnabled = false;
char* g_DebugCaptureBuffer = nullptr;
uint32_t g_DebugCaptureLength = 0;
uint32_t g_DebugCaptureCapacity = 0;

void NullConsole::Output(const char*, ...) {}

void Console::Output(const char* format, ...) {
  if (format == nullptr) return;
  char text[kConsoleBufferSize];
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (written < 0) return;
  // vsnprintf returns the untruncated length: for a 5,000-character message written is 5,000,
  // while strlen gives the 4,095 really held.
  const uint32_t length = static_cast<uint32_t>(strlen(text));

  if (g_DebugCaptureEnabled) CaptureAppend(text, length);

  // Loaded once into a local, so a hook cleared by another thread cannot turn null between test
  // and call.
  if (ConsoleOutputFn hook = ConsoleOutputHook.load(std::memory_order_acquire)) hook(text);

  if (OutputDebugSwitch.load(std::memory_order_relaxed)) host::DebugOutput(text);

  const char* logPath = m_UseDebugLog ? g_DebugLogPath : g_OutputLogPath;
  const bool logEnabled = m_UseDebugLog ? g_DebugLogEnabled : g_OutputLogEnabled;
  if (logEnabled && logPath != nullptr) AppendToLog(logPath, text);

  WriteStdout(text, length);
}

void SetOutputLogFile(const char* path) { ReplacePath(s_OutputLogCopy, g_OutputLogPath, g_OutputLogEnabled, path); }

void SetDebugLogFile(const char* path) {
  ReplacePath(s_DebugLogCopy, g_DebugLogPath, g_DebugLogEnabled, path);
  DebugConsole = path != nullptr ? static_cast<IConsole*>(&s_WritingDebugConsole) : &s_SilentDebugConsole;
}

void DebugCapture_Clear() {
  host::SlimLockGuard lock(s_CaptureLock);
  g_DebugCaptureLength = 0;
  if (g_DebugCaptureBuffer != nullptr) g_DebugCaptureBuffer[0] = '\0';
}

void DebugCapture_Free() {
  host::SlimLockGuard lock(s_CaptureLock);
  if (g_DebugCaptureBuffer != nullptr) MemoryManager::Free(g_DebugCaptureBuffer);
  g_DebugCaptureBuffer = nullptr;
  g_DebugCaptureLength = 0;
  g_DebugCaptureCapacity = 0;
}

void Console_Reset() {
  SetOutputLogFile(nullptr);
  SetDebugLogFile(nullptr);
  ReleaseConsole = &s_ReleaseConsole;
  ErrorConsole = &s_ErrorConsole;
  OutputDebugSwitch.store(0, std::memory_order_relaxed);
  ConsoleOutputHook.store(nullptr, std::memory_order_release);
  // Cleared before the buffer goes, as the next captured message would otherwise make a new one.
  g_DebugCaptureEnabled = false;
  DebugCapture_Free();
}

int ShowMessage(const char* text) {
  return host::ShowMessageBox(text, g_WindowCaption, host::MB_OK | host::MB_TOPMOST);
}
