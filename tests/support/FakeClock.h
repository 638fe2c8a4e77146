#pragma once
// A clock for the frame loop that moves only when told to or when the loop
// sleeps; every sleep is recorded. Installed for the fixture's lifetime.
#include <cstdint>
#include <utility>
#include <vector>

#include "Files/Run/Run_FrameLoop.h"

namespace test {

struct SleepCall {
  int64_t microseconds;
  bool precise;
};

class FakeClock {
 public:
  FakeClock() {
    Current() = this;
    SetFrameLoopClock(&kHooks);
  }
  ~FakeClock() {
    SetFrameLoopClock(nullptr);
    Current() = nullptr;
  }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  void Set(int64_t now) { now_ = now; }
  void Advance(int64_t microseconds) { now_ += microseconds; }
  int64_t Now() const { return now_; }
  // Each read of the clock adds this much (a frame's work taking time).
  void SetTickPerRead(int64_t microseconds) { perRead_ = microseconds; }
  int64_t Reads() const { return reads_; }
  // Each sleep of more than nothing lasts this much longer, taking the
  // values in turn (a busy machine's late wake-ups).
  void SetOversleeps(std::vector<int64_t> microseconds) {
    oversleeps_ = std::move(microseconds);
    nextOversleep_ = 0;
  }
  const std::vector<SleepCall>& Sleeps() const { return sleeps_; }
  void ClearSleeps() { sleeps_.clear(); }

 private:
  static FakeClock*& Current() {
    static FakeClock* current = nullptr;
    return current;
  }
  static int64_t ReadNow() {
    FakeClock* c = Current();
    ++c->reads_;
    const int64_t t = c->now_;
    c->now_ += c->perRead_;
    return t;
  }
  static void DoSleep(int64_t microseconds, bool precise) {
    FakeClock* c = Current();
    c->sleeps_.push_back({microseconds, precise});
    if (microseconds <= 0) return;
    c->now_ += microseconds;
    if (!c->oversleeps_.empty()) {
      c->now_ += c->oversleeps_[c->nextOversleep_];
      c->nextOversleep_ = (c->nextOversleep_ + 1) % c->oversleeps_.size();
    }
  }
  static constexpr FrameLoopClock kHooks{&FakeClock::ReadNow, &FakeClock::DoSleep};

  int64_t now_ = 1000000;
  int64_t perRead_ = 0;
  int64_t reads_ = 0;
  std::vector<SleepCall> sleeps_;
  std::vector<int64_t> oversleeps_;
  size_t nextOversleep_ = 0;
};

// A presenter that records each call the frame loop and the splash make of
// the graphics layer, and answers the swap-chain statistics it is given.
class RecordingPresenter {
 public:
  RecordingPresenter() {
    Current() = this;
    SetFramePresenter(&kHooks);
  }
  ~RecordingPresenter() {
    SetFramePresenter(nullptr);
    Current() = nullptr;
  }
  RecordingPresenter(const RecordingPresenter&) = delete;
  RecordingPresenter& operator=(const RecordingPresenter&) = delete;

  struct Statistics {
    bool ok;
    int32_t presentCount;
    int64_t syncTicks;
  };

  int begins = 0;
  std::vector<bool> ends;  // the present argument of each end
  int windowResizes = 0;
  int displayResets = 0;
  std::vector<Statistics> statistics;  // answered in order; then a failed read
  size_t statisticsRead = 0;
  VirtualKeyView view;  // what the view hook answers
  std::vector<std::vector<VirtualKeyVertex>> keyDraws;
  std::vector<SplashQuad> splashDraws;
  int splashReleases = 0;
  std::vector<int64_t> shows;  // the loop clock's time at each showFrame

 private:
  static RecordingPresenter*& Current() {
    static RecordingPresenter* current = nullptr;
    return current;
  }
  static void Begin() { ++Current()->begins; }
  static void End(bool present) { Current()->ends.push_back(present); }
  static void Resize() { ++Current()->windowResizes; }
  static void Reset() { ++Current()->displayResets; }
  static bool Stats(int32_t* count, int64_t* sync) {
    RecordingPresenter* p = Current();
    if (p->statisticsRead >= p->statistics.size()) return false;
    const Statistics& s = p->statistics[p->statisticsRead++];
    *count = s.presentCount;
    *sync = s.syncTicks;
    return s.ok;
  }
  static void View(VirtualKeyView* view) { *view = Current()->view; }
  static void Keys(const VirtualKeyVertex* v, int32_t count) { Current()->keyDraws.emplace_back(v, v + count); }
  static void Splash(const uint8_t*, int32_t, const SplashQuad& quad) { Current()->splashDraws.push_back(quad); }
  static void ReleaseSplash() { ++Current()->splashReleases; }
  static void Show() { Current()->shows.push_back(GetFrameLoopClock().now()); }
  static constexpr FramePresenter kHooks{
      &RecordingPresenter::Begin, &RecordingPresenter::End,    &RecordingPresenter::Resize,
      &RecordingPresenter::Reset, &RecordingPresenter::Stats,  &RecordingPresenter::View,
      &RecordingPresenter::Keys,  &RecordingPresenter::Splash, &RecordingPresenter::ReleaseSplash,
      &RecordingPresenter::Show};
};

}  // namespace test
