#pragma once
// One fuzz target per loader of untrusted bytes. A target is written once
// with KOVRA_FUZZ_TARGET and built two ways: as a libFuzzer program (the
// fuzz build) and as an entry of the regression replay test (the normal
// test build), which feeds it the kept reproducers.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

using TargetFn = void (*)(const uint8_t* data, size_t size);

// A property a target checks beyond "no crash". The fuzz build aborts (a
// finding); the replay test records a test failure.
[[noreturn]] void CheckFailed(const char* condition, const char* file, int line);

struct Registration {
  Registration(const char* name, TargetFn fn);
};

// The registered targets, for the replay test.
TargetFn FindTarget(const std::string& name);

// Runs body; a refusal through the exit hook or the error reporter's
// thrower is a clean outcome. Output of the consoles is dropped while it runs.
// Returns false when body was cut short by such a refusal.
bool RunGuarded(void (*body)(void* state), void* state);
template <class F>
bool Guarded(F&& f) {
  return RunGuarded([](void* s) { (*static_cast<F*>(s))(); }, &f);
}

// A per-process scratch root (a fresh folder under $TMPDIR) with the game
// folder and save area pointed into it, for the targets that read files.
struct Folders {
  std::string root, game, save;
};
const Folders& ScratchFolders();
// Removes everything below path (not path itself).
void EmptyFolder(const std::string& path);

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                         \
  do {                                                           \
    if (!(cond)) ::fuzz::CheckFailed(#cond, __FILE__, __LINE__); \
  } while (0)

#ifdef KOVRA_FUZZ_REPLAY
#define KOVRA_FUZZ_TARGET(name)                                                \
  static void FuzzOne_##name(const uint8_t* data, size_t size);                \
  static ::fuzz::Registration fuzzRegistration_##name(#name, &FuzzOne_##name); \
  static void FuzzOne_##name(const uint8_t* data, size_t size)
#else
#define KOVRA_FUZZ_TARGET(name)                                             \
  static void FuzzOne_##name(const uint8_t* data, size_t size);             \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    FuzzOne_##name(data, size);                                             \
    return 0;                                                               \
  }                                                                         \
  static void FuzzOne_##name(const uint8_t* data, size_t size)
#endif
