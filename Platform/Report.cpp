/*
 * Turns a format string and its arguments into text in a stack buffer and hands it to the
 * installed sink or standard output.
 */
#include "Platform/Report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace platform {
namespace {

constexpr int kReportBufferSize = 4096;
constinit std::atomic<ReportSink> g_ReportSink{nullptr};

}  // namespace

ReportSink SetReportSink(ReportSink sink) { return g_ReportSink.exchange(sink); }

void Report(ReportKind kind, const char* format, ...) {
  char text[kReportBufferSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Read once, so a swap midway cannot null the pointer after the check.
  const ReportSink sink = g_ReportSink.load();
  if (sink != nullptr) {
    sink(kind, text);
    return;
  }
  std::fputs(text, stdout);
}

}  // namespace platform
