#pragma once
// The engine's one layer around the audio library: its state, the guard
// every wrapper runs first, the result check every library call goes
// through, start and shutdown, and the loaders of the package's audio
// chunks. Main thread only; the host tables (Audio_Host.h) are the one part
// the library calls from its own threads.
#include <cstdint>

struct PackageView;
class AudioBus;

// "-noaudio": the library is never started and every wrapper answers its
// default without a word.
extern bool g_NoAudio;
// 0 not started, 1 running, 2 shut down; moves only forward within a run.
extern int32_t g_AudioState;
// Refused, unknown-handle and bad-value failures become runtime errors.
extern bool g_AudioThrowOnError;
// The struct of the library's main bus; made by Audio_Init and rooted.
extern AudioBus* g_MainAudioBus;

constexpr int32_t kAudioNotStarted = 0;
constexpr int32_t kAudioRunning = 1;
constexpr int32_t kAudioShutDown = 2;

// The guard's three steps: false (the caller answers its default) with audio
// off, silently, or with the library not running, after the warning naming
// the caller.
bool Audio_Guard(const char* wrapper);

// Codes 0 and 8 pass; 1, 2, 3 and 6 are logged; 4, 5 and 7 reported; any
// other reports the unknown-code message. Returns the code unchanged.
int32_t Audio_CheckResult(int32_t code);
// Formats into 1,024 bytes; a runtime error while g_AudioThrowOnError is
// set, otherwise an "Error: " line on the error console.
void Audio_ReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Each hands one of the engine's service tables (Audio_Host.h) to the
// library and checks the answer.
void Audio_InstallAllocator();
void Audio_InstallFilesystem();
void Audio_InstallLogger();
void Audio_InstallMutexes();
void Audio_InstallThreads();

void Audio_Init();
void Audio_Quit();
// Back to "not started" for the next pass of the reload loop; the main bus
// struct went with the last run's objects.
void Audio_Reset();
void Audio_Suspend();
void Audio_Unsuspend();
void Audio_DevicePause();
void Audio_DeviceResume();

// The package's "SOND", "AGRP" and "AUDO" chunks, handed to the library
// before it starts; false with audio off.
bool Audio_LoadSoundChunk(const PackageView& image, uint32_t body);
bool Audio_LoadAudioGroupChunk(const PackageView& image, uint32_t body);
bool Audio_LoadAudioDataChunk(const PackageView& image, uint32_t body);

// The frame's audio work (Audio_Events.cpp): the library update and the
// events of ended sounds, released queue buffers, loaded groups and
// recordings; the mid-frame update; the status event before the first frame.
void Audio_Tick();
void Audio_SubTick();
void Audio_GenerateEndOfPlaybackEvents();
void Audio_GenerateQueueEvents();
void Audio_TickGroups();
void Audio_TickInputs();
void Audio_PostSystemStatusEvent();
