/*
 * Holds the audio state and puts the guard and the result check between the engine and the
 * library. The chunk loaders test only g_NoAudio; Audio_Init installs the host tables, starts the
 * library and moves the state to running, and from there wrappers get past Audio_Guard. Audio_Quit
 * moves the state on to shut down, where Audio_Init does nothing. Audio_Reset brings it back to
 * not started, so a new run can begin.
 */
#include "Files/Sound/Audio_Interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Base/PackageView.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Host.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Main.h"

bool g_NoAudio = false;
int32_t g_AudioState = kAudioNotStarted;
bool g_AudioThrowOnError = true;
AudioBus* g_MainAudioBus = nullptr;

bool Audio_Guard(const char* wrapper) {
  if (g_NoAudio) return false;
  // Audio_Init leaves the state at not started when audio is off, so without the test above each
  // wrapper call would print this warning.
  if (g_AudioState != kAudioRunning) {
    ErrorConsole->Output("Warning: Prevented call into an uninitialised qval from %s\n", wrapper);
    return false;
  }
  return true;
}

int32_t Audio_CheckResult(int32_t code) {
  switch (code) {
    case QVAL_OK:
    // Code 8 comes back quietly as well, so a caller that needs success has to compare the
    // returned code with 0.
    case QVAL_NO_EVENT: return code;
    case QVAL_ERROR_FAILED:
    case QVAL_ERROR_NOT_INITIALISED:
    case QVAL_ERROR_INVALID_ARGUMENT:
    case QVAL_ERROR_BAD_INSTANCE: ErrorConsole->Output("Error: %s", QVAL_GetLastErrorText()); return code;
    case QVAL_ERROR_REFUSED:
    case QVAL_ERROR_BAD_INDEX:
    case QVAL_ERROR_BAD_VALUE:
      // The library's text is the message, never a format.
      Audio_ReportError("%s", QVAL_GetLastErrorText());
      return code;
    default: Audio_ReportError("Unknown qval error - please report this as a bug!\n"); return code;
  }
}

void Audio_ReportError(const char* format, ...) {
  char message[1024];
  memset(message, 0, sizeof message);
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // The finished text goes out through "%s" because it may hold percent signs itself, as a name
  // like "100%s" would, and must not be formatted twice.
  if (g_AudioThrowOnError) QVError("%s", message);
  else ErrorConsole->Output("Error: %s", message);
}

void Audio_InstallAllocator() { Audio_CheckResult(QVAL_SetAllocatorFunctions(&Audio_HostAllocatorTable())); }
void Audio_InstallFilesystem() { Audio_CheckResult(QVAL_SetFilesystemFunctions(&Audio_HostFileTable())); }
void Audio_InstallLogger() { Audio_CheckResult(QVAL_SetLoggingFunction(&Audio_HostLoggingTable())); }
void Audio_InstallMutexes() { Audio_CheckResult(QVAL_SetMutexFunctions(&Audio_HostMutexTable())); }
void Audio_InstallThreads() { Audio_CheckResult(QVAL_SetThreadFunctions(&Audio_HostThreadTable())); }

void Audio_Init() {
  // The library starts once a run: a second preparation keeps it as it is.
  if (g_NoAudio || g_AudioState != kAudioNotStarted) return;
  // A failed table does not stop the others: the library then answers with
  // its own failures.
  Audio_InstallAllocator();
  Audio_InstallFilesystem();
  Audio_InstallLogger();
  Audio_InstallMutexes();
  Audio_InstallThreads();
  Audio_CheckResult(QVAL_Init());
  g_AudioState = kAudioRunning;
  if (g_MainAudioBus == nullptr) g_MainAudioBus = new AudioBus(0);
  GC_AddRoot(g_MainAudioBus);
}

void Audio_Quit() {
  // A second call leaves here in silence; the guard would print its warning, since shut down is
  // not running.
  if (g_AudioState == kAudioShutDown) return;
  if (!Audio_Guard("Audio_Quit")) return;
  Audio_CheckResult(QVAL_Quit());
  g_AudioState = kAudioShutDown;
}

void Audio_Reset() {
  g_AudioState = kAudioNotStarted;
  // The pointer is dropped, not deleted; null makes the next Audio_Init build and root a new bus.
  g_MainAudioBus = nullptr;
  g_AudioBusMap.clear();
  g_AudioThrowOnError = true;
  Audio_ForgetCheckedStreams();
  Audio_ForgetHeldBuffers();
}

void Audio_Suspend() {
  if (Audio_Guard("Audio_Suspend")) Audio_CheckResult(QVAL_Suspend());
}
void Audio_Unsuspend() {
  if (Audio_Guard("Audio_Unsuspend")) Audio_CheckResult(QVAL_Unsuspend());
}
void Audio_DevicePause() {
  if (Audio_Guard("Audio_DevicePause")) Audio_CheckResult(QVAL_DevicePause());
}
void Audio_DeviceResume() {
  if (Audio_Guard("Audio_DeviceResume")) Audio_CheckResult(QVAL_DeviceResume());
}

namespace {

constexpr int32_t kStreamedSound = 100;

// The record offsets of a chunk: a count and that many package offsets.
struct ChunkList {
  uint32_t count;
  uint32_t first;
  // Offsets are 4 bytes each: with body 100 the count is at 100, first is 104 and entry 2 is read
  // at 112. The index is not checked here, so callers keep it below count.
  uint32_t At(const PackageView& image, uint32_t i) const { return image.U32(first + 4 * i); }
};
ChunkList ListAt(const PackageView& image, uint32_t body) { return {image.U32(body), body + 4}; }

float F32At(const PackageView& image, uint32_t at) {
  const uint32_t bits = image.U32(at);
  float value;
  // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f, where a cast would
  // give 1065353216.
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

bool Audio_LoadSoundChunk(const PackageView& image, uint32_t body) {
  // Audio_Guard would refuse here, because the chunks are loaded before the library starts.
  if (g_NoAudio) return false;
  const ChunkList list = ListAt(image, body);
  for (uint32_t i = 0; i < list.count; ++i) {
    char path[1024];
    memset(path, 0, sizeof path);
    const uint32_t record = list.At(image, i);
    // An empty slot still takes an id, so later sounds keep their slot's index.
    AudioAssetDesc desc{"unused", nullptr, kAssetTypePlaceholder, 1.0f, 0xFFFFFFFFu, -1, -1.0f};
    if (record != 0) {
      desc.name = image.TextAt(image.U32(record));
      desc.type = image.I32(record + 4);
      desc.gain = F32At(image, record + 20);
      desc.groupId = image.U32(record + 28);
      desc.groupPosition = image.I32(record + 32);
      desc.duration = F32At(image, record + 36);
      if (desc.type == kStreamedSound) {
        LoadSave_ResolveReadPath(path, image.TextAt(image.U32(record + 12)));
        // The buffer is local to this pass of the loop, so the pointer in desc is good only until
        // the pass ends.
        desc.path = path;
      }
    }
    int32_t id = -1;
    Audio_CheckResult(QVAL_AudioCreate(&desc, &id));
  }
  return true;
}

bool Audio_LoadAudioGroupChunk(const PackageView& image, uint32_t body) {
  if (g_NoAudio) return false;
  const ChunkList list = ListAt(image, body);
  for (uint32_t i = 0; i < list.count; ++i) {
    const uint32_t record = list.At(image, i);
    const char* name = record != 0 ? image.TextAt(image.U32(record)) : "unused";
    const char* file = record != 0 ? image.TextAt(image.U32(record + 4)) : "unused.dat";
    int32_t id = -1;
    Audio_CheckResult(QVAL_GroupCreate(name, file, &id));
  }
  return true;
}

bool Audio_LoadAudioDataChunk(const PackageView& image, uint32_t body) {
  if (g_NoAudio) return false;
  const ChunkList list = ListAt(image, body);
  for (uint32_t i = 0; i < list.count; ++i) {
    const uint32_t record = list.At(image, i);
    // The slot index goes along with the data: offsets 500, 0 and 900 hand over base + 500 for 0,
    // null for 1 and base + 900 for 2.
    Audio_CheckResult(QVAL_GroupSetAssetData(0, static_cast<int32_t>(i), record != 0 ? image.base + record : nullptr));
  }
  return true;
}
