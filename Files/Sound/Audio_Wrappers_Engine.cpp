// The wrappers of the engine-wide settings and the debug hooks.
#include <cstdint>
#include <new>

#include "Files/Code/Code_Runner.h"
#include "Files/Sound/Audio_Guarded.h"
#include "Files/Sound/Audio_Wrappers.h"

namespace {
// The debug overlay shown with its audio window.
constexpr uint32_t kAudioDebugOverlay = 0x40000010u;
}  // namespace

void Audio_EngineSetNumVoices(int32_t count) {
  Audio_GuardedCall("Audio_EngineSetNumVoices", [&] { return QVAL_EngineSetNumVoices(count); });
}
void Audio_EngineSetFalloffModel(uint32_t model) {
  Audio_GuardedCall("Audio_EngineSetFalloffModel", [&] { return QVAL_EngineSetFalloffModel(model); });
}
uint32_t Audio_EngineGetSampleRate() {
  return Audio_GuardedGet("Audio_EngineGetSampleRate", 0u, [](uint32_t* out) { return QVAL_EngineGetSampleRate(out); });
}
// highest and slots go straight to the library, so they stay as the caller left them when the
// guard refuses. The active count is the return value, and it is 0 on a refusal.
int32_t Audio_EngineGetNumEmitters(int32_t* highest, uint32_t* slots) {
  if (!Audio_Guard("Audio_EngineGetNumEmitters")) return 0;
  uint32_t active = 0;
  Audio_CheckResult(QVAL_EngineGetNumEmitters(highest, slots, &active));
  return static_cast<int32_t>(active);
}
// The guard's own check is the whole effect; its verdict is dropped because nothing follows that
// could depend on it.
void Audio_EngineInvokeCallback() { (void)Audio_Guard("Audio_EngineInvokeCallback"); }
bool Audio_EngineIsAvailable() {
  return Audio_GuardedGet("Audio_EngineIsAvailable", false, [](bool* out) { return QVAL_EngineIsAvailable(out); });
}

void Audio_EngineSetDebugMode(bool on) {
  if (!Audio_Guard("Audio_EngineSetDebugMode")) return;
  // Off closes the whole overlay, not only its audio window.
  g_DebugOverlayMask = on ? kAudioDebugOverlay : 0;
  Audio_CheckResult(QVAL_EngineSetDebugMode(on));
}

QVAL_DebugSignal Audio_EngineAcquireDebugSignal() {
  return Audio_GuardedGet("Audio_EngineAcquireDebugSignal", QVAL_DebugSignal{nullptr, 0, 0},
                          [](QVAL_DebugSignal* out) { return QVAL_EngineAcquireDebugSignal(out); });
}
void Audio_EngineReleaseDebugSignal() {
  Audio_GuardedCall("Audio_EngineReleaseDebugSignal", [] { return QVAL_EngineReleaseDebugSignal(); });
}

// On success *out is an array of *count records made with new[], which the caller owns and must
// release with delete[]. Test *out rather than *count: with 5 records counted and a failed
// allocation or fetch, *count stays 5 while *out is null.
void Audio_EngineGetDebugInfo(QVAL_DebugInfo** out, uint32_t* count) {
  *out = nullptr;
  if (!Audio_Guard("Audio_EngineGetDebugInfo")) return;
  Audio_CheckResult(QVAL_EngineGetDebugInfoCount(count));
  if (*count == 0) return;
  QVAL_DebugInfo* records = new (std::nothrow) QVAL_DebugInfo[*count];
  if (records == nullptr) return;
  // The array is handed out only once it is filled. On failure it is deleted here, because the
  // caller sees null and could not free it.
  if (Audio_CheckResult(QVAL_EngineGetDebugInfo(records)) != QVAL_OK) {
    delete[] records;
    return;
  }
  *out = records;
}
