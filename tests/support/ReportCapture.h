#pragma once
// Catches the first error report of a run: while a capture lives, runtime and
// interpreter errors are thrown out of the run as a Reported carrying the
// message, so a test can read the message and knows nothing after the
// failing instruction ran.
#include <string>

#include "Files/Code/Code_Error.h"

namespace vmtest {

struct Reported {
  std::string message;
};

class ReportCapture {
 public:
  ReportCapture() {
    Error_SetThrower([](RuntimeErrorThrowInfo& info) { throw Reported{info.message != nullptr ? info.message : ""}; });
  }
  ~ReportCapture() { Error_SetThrower(nullptr); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // The message the callable's run reported, or "" when it ran through.
  template <typename F>
  static std::string MessageOf(F&& run) {
    ReportCapture capture;
    try {
      run();
    } catch (const Reported& r) {
      return r.message;
    }
    return "";
  }
};

}  // namespace vmtest
