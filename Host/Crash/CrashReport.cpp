/*
 * Turns a fatal signal into a short text report on both standard streams and, when a path was
 * prepared, a dump file, then ends the process. InstallCrashReport makes the UUID and formats the
 * paths ahead of time and leaves them in globals, so OnCrash only has to read them. Installing
 * again replaces the path and options but not the handlers, and RemoveCrashReport puts the earlier
 * signal actions back.
 */
#include "Host/Crash/CrashReport.h"
#include "Host/Crash/SignalStack.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace host {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathSize = 4096;

char g_dumpPath[kPathSize] = "";
char g_dumpFolder[kPathSize] = "";
char g_uuid[40] = "";
bool g_fullDump = false;
bool g_installed = false;
// Entry i holds the action that kSignals[i] had before the install.
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

void Put(int fd, const char* text) {
  size_t n = strlen(text);
  // write may take only part of the text, so the loop goes on from where it stopped; an error ends
  // it, as there is nowhere to report one.
  while (n > 0) {
    const ssize_t w = write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

// Hex digits without the C library: width 0 means as many as needed.
void PutHex(int fd, uint64_t v, int width) {
  char buf[17];
  int n = 0;
  // Digits come out lowest first: 0x1A3 is stored as 3, a, 1 and reversed below. Testing at the
  // end makes 0 print one digit, and signal 11 at width 8 gives 0000000b.
  do {
    buf[n++] = "0123456789abcdef"[v & 0xF];
    v >>= 4;
  } while (v != 0 && n < 16);
  while (n < width) buf[n++] = '0';
  char out[18];
  for (int i = 0; i < n; ++i) out[i] = buf[n - 1 - i];
  out[n] = '\0';
  Put(fd, out);
}

void Report(int fd, int sig, const void* address) {
  Put(fd, "Exception happened code=");
  PutHex(fd, static_cast<uint32_t>(sig), 8);
  Put(fd, " address=0x");
  PutHex(fd, reinterpret_cast<uintptr_t>(address), 0);
  Put(fd, "\n");
}

void WriteDump(int sig, const void* address) {
  Put(2, "CreateMiniDump called...\n");
  Put(2, "minidump - ");
  Put(2, g_uuid);
  Put(2, "\n");
  // The result is ignored because the folder may already exist; the open below decides whether a
  // dump can be written.
  mkdir(g_dumpFolder, 0777);
  const int fd = open(g_dumpPath, O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) {
    Put(1, "CreateFile ");
    Put(1, g_dumpPath);
    Put(1, " failed.\n");
    return;
  }
  Put(fd, g_fullDump ? "Kovra crash dump (full)\n" : "Kovra crash dump\n");
  Report(fd, sig, address);
  close(fd);
  Put(1, "Minidump created.\nMinidump filepath is ");
  Put(1, g_dumpPath);
  Put(1, ".\n");
}

void OnCrash(int sig, siginfo_t* info, void*) {
  Put(1, "\nException detected during headless!\nKRL stack frame is!\n");
  const void* address = info != nullptr ? info->si_addr : nullptr;
  if (g_dumpPath[0] != '\0') WriteDump(sig, address);
  Report(1, sig, address);
  Report(2, sig, address);
  // _exit skips exit handlers and stdio flushing, which must not run inside a signal handler.
  _exit(1);
}

}  // namespace

void MakeUuidText(char* out) {
  uint8_t b[16] = {};
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (read(fd, b, sizeof b) != static_cast<ssize_t>(sizeof b)) memset(b, 0, sizeof b);
    close(fd);
  }
  // Sets the version 4 and variant bits: 0xFF becomes 0x4F here and 0xBF on the next line.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  snprintf(out, 37, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
           b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

bool JoinDumpPath(char* out, size_t size, const char* folder, const char* file) {
  const size_t n = strlen(folder);
  const bool ends = n > 0 && (folder[n - 1] == '/' || folder[n - 1] == '\\');
  const int w = snprintf(out, size, "%.*s/%s", static_cast<int>(ends ? n - 1 : n), folder, file);
  // w is the length the whole path needs without its terminator, so w equal to size is already cut
  // short.
  if (w < 0 || static_cast<size_t>(w) >= size) {
    if (size > 0) out[0] = '\0';
    return false;
  }
  return true;
}

void InstallCrashReport(const CrashReportOptions& options) {
  g_dumpPath[0] = '\0';
  g_dumpFolder[0] = '\0';
  g_fullDump = options.fullDump;
  MakeUuidText(g_uuid);
  if (options.writeDump && options.dumpFolder != nullptr && options.dumpFolder[0] != '\0') {
    char file[48];
    snprintf(file, sizeof file, "%s.dmp", g_uuid);
    if (JoinDumpPath(g_dumpPath, kPathSize, options.dumpFolder, file)) {
      snprintf(g_dumpFolder, kPathSize, "%s", g_dumpPath);
      char* cut = strrchr(g_dumpFolder, '/');
      if (cut != nullptr) *cut = '\0';
    }
  }
  // A second pass would save OnCrash itself as the previous action, and RemoveCrashReport would
  // then restore that.
  if (g_installed) return;
  g_installed = true;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
    InstallOnSignalStack(kSignals[i], OnCrash, &g_previous[i]);
}

void RemoveCrashReport() {
  if (!g_installed) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_installed = false;
  g_dumpPath[0] = '\0';
}

const char* CrashDumpPath() { return g_dumpPath; }

}  // namespace host
