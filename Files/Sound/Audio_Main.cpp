/*
 * Keeps the audio shutdown and frame update as handlers registered from outside, so that with none
 * registered Audio_Quit and Audio_Tick do nothing.
 */
#include "Files/Sound/Audio_Main.h"

#include "Files/Base/Console.h"

QVObjectBase* MainAudioBus = nullptr;

namespace {
AudioShutdownHandler g_shutdown = nullptr;
}

void Audio_SetShutdownHandler(AudioShutdownHandler handler) { g_shutdown = handler; }

void Audio_Quit() {
  AudioShutdownHandler h = g_shutdown;
  // Cleared before the call, so a handler that itself calls Audio_Quit is not run again.
  g_shutdown = nullptr;
  if (h != nullptr) h();
}

bool Audio_EngineIsAvailable() { return g_shutdown != nullptr; }

namespace {
AudioTickHandler g_tick = nullptr;
}  // namespace

void Audio_SetTickHandler(AudioTickHandler handler) { g_tick = handler; }

void Audio_Tick() {
  if (g_tick != nullptr) g_tick();
}

AudioStateRecord g_AudioState;

void Audio_CheckResult(int32_t code) {
  if (code == 0 || code == 8) return;
  ErrorConsole->Output("Audio library error %d\n", code);
}
