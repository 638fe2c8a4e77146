#pragma once
// Where the foundation's reports go. The foundation sits below the consoles
// and the runtime error reporter, so it hands its text to one sink that the
// layer above installs at start-up. Without a sink the text goes to standard
// output, as the consoles' text does.
// Report may be called from any thread; it formats into 4 KB (cut beyond).
namespace platform {

enum class ReportKind {
  kErrorConsole,  // diagnostic text for the error console
  kReleaseConsole,  // diagnostic text for the release console
  kRuntimeError,  // a script-visible runtime error; on the main thread the sink may throw
};

using ReportSink = void (*)(ReportKind kind, const char* text);

// Installs sink (null: back to stderr); returns the one it replaces.
ReportSink SetReportSink(ReportSink sink);
void Report(ReportKind kind, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform
