#pragma once
// Stands in for the layers above the foundation: while it lives it is the
// foundation's report sink, keeps every report and prints console text on
// standard output as the consoles would. Runtime errors are only kept.
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Report.h"

namespace test {

class FoundationReports {
 public:
  FoundationReports() : previous_(platform::SetReportSink(&Record)) {
    std::lock_guard<std::mutex> lock(Lock());
    Entries().clear();
  }
  ~FoundationReports() { platform::SetReportSink(previous_); }
  FoundationReports(const FoundationReports&) = delete;
  FoundationReports& operator=(const FoundationReports&) = delete;

  std::vector<std::string> Texts(platform::ReportKind kind) const {
    std::lock_guard<std::mutex> lock(Lock());
    std::vector<std::string> texts;
    for (const auto& [k, text] : Entries())
      if (k == kind) texts.push_back(text);
    return texts;
  }
  std::vector<std::string> RuntimeErrors() const { return Texts(platform::ReportKind::kRuntimeError); }
  void Clear() {
    std::lock_guard<std::mutex> lock(Lock());
    Entries().clear();
  }

 private:
  static std::vector<std::pair<platform::ReportKind, std::string>>& Entries() {
    static std::vector<std::pair<platform::ReportKind, std::string>> entries;
    return entries;
  }
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static void Record(platform::ReportKind kind, const char* text) {
    {
      std::lock_guard<std::mutex> lock(Lock());
      Entries().emplace_back(kind, text);
    }
    if (kind != platform::ReportKind::kRuntimeError) std::fputs(text, stdout);
  }

  platform::ReportSink previous_;
};

}  // namespace test
