#include "Files/Sound/Audio_Main.h"

QVObjectBase* MainAudioBus = nullptr;

namespace {
AudioShutdownHandler g_shutdown = nullptr;
}

void Audio_SetShutdownHandler(AudioShutdownHandler handler) { g_shutdown = handler; }

void Audio_Quit() {
  AudioShutdownHandler h = g_shutdown;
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
