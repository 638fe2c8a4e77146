#pragma once
// The audio runtime as the rest of the runner sees it.

#include <cstdint>

struct QVObjectBase;

// The main audio bus object (audio_bus_main); null until audio starts.
extern QVObjectBase* MainAudioBus;

// Stops all sounds and shuts the audio library down. Does nothing when audio
// is not running, so it is safe to call more than once.
void Audio_Quit();

// The audio library registers its shutdown here when it starts; Audio_Quit
// runs it once and forgets it.
using AudioShutdownHandler = void (*)();
void Audio_SetShutdownHandler(AudioShutdownHandler handler);

// Whether the audio engine runs (a started library has registered its
// shutdown); false with "-noaudio" or before audio starts.
bool Audio_EngineIsAvailable();

// The per-frame audio update: the audio library registers it when it
// starts; until then Audio_Tick does nothing.
using AudioTickHandler = void (*)();
void Audio_SetTickHandler(AudioTickHandler handler);
void Audio_Tick();

// The audio-off option ("-noaudio") and the audio system's state (1 once the
// library is initialised), consulted before the library is called.
struct AudioStateRecord {
  bool audioOff = false;
  int32_t state = 0;
};
extern AudioStateRecord g_AudioState;
constexpr int32_t kAudioInitialised = 1;

// Codes 0 and 8 pass silently; any other is logged on the error console.
void Audio_CheckResult(int32_t code);
