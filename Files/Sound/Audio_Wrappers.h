#pragma once
// The guarded wrappers of the audio library's sound, voice, listener,
// emitter and engine calls. Each runs the guard with its own name, hands the
// library's result to the check, and answers its default (in brackets)
// when the guard refuses or the library writes nothing. Main thread only.
#include <cstdint>
#include <vector>

#include "QVAL/src/Audio_Noise.h"
#include "QVAL/src/Audio_Settings.h"

class AudioBus;
struct RValue;
class QVObjectBase;

// The play request the play builtins, sequences and the video player fill.
using SoundPlayParams = SoundPlayDesc;
// Plain, sound -1, gain 1, offset -1 (none), pitch 1, listener mask 1,
// falloff factor 1, emitter -1.
SoundPlayParams SoundPlayParams_Defaults();

// The smallest positive normal double: a play request's least pitch.
constexpr double kAudioLeastPitch = 2.2250738585072014e-308;
// A play request's gain, offset and pitch limits.
double Audio_LimitGain(double gain);
double Audio_LimitOffset(double offset);
double Audio_LimitPitch(double pitch);
// The request a struct of play settings names.
SoundPlayParams Audio_PlayParamsFromStruct(QVObjectBase* settings);

struct AudioVector3 {
  float x, y, z;
};

// Listener.
float Audio_ListenerGetGain(int32_t listener);  // (0)
void Audio_ListenerSetGain(int32_t listener, float gain);
void Audio_ListenerSetPosition(int32_t listener, float x, float y, float z);
void Audio_ListenerSetVelocity(int32_t listener, float x, float y, float z);
void Audio_ListenerSetOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ);
int32_t Audio_ListenerGetData(int32_t listener);  // a new ds_map (-1)
uint32_t Audio_ListenerGetGlobalMask();  // (0)
void Audio_ListenerSetGlobalMask(uint32_t mask);
int32_t Audio_ListenerGetInfo(int32_t listener);  // a new ds_map (-1)
int32_t Audio_ListenerGetCount();  // (0)

// Emitters.
int32_t Audio_EmitterCreate();  // (-1)
void Audio_EmitterFree(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);  // (false)
// The serial Audio_EmitterCreate gave the live emitter of the index (ids
// are reused, serials never); 0 when it does not exist.
uint64_t Audio_EmitterSerial(int32_t emitter);
AudioVector3 Audio_EmitterGetPosition(int32_t emitter);  // ({0, 0, 0})
void Audio_EmitterSetPosition(int32_t emitter, float x, float y, float z);
AudioVector3 Audio_EmitterGetVelocity(int32_t emitter);  // ({0, 0, 0})
void Audio_EmitterSetVelocity(int32_t emitter, float x, float y, float z);
void Audio_EmitterSetFalloff(int32_t emitter, float referenceDistance, float maxDistance, float factor);
float Audio_EmitterGetGain(int32_t emitter);  // (0)
void Audio_EmitterSetGain(int32_t emitter, double gain, uint32_t timeMs);
float Audio_EmitterGetPitch(int32_t emitter);  // (1)
void Audio_EmitterSetPitch(int32_t emitter, float pitch);
uint32_t Audio_EmitterGetListenerMask(int32_t emitter);  // (1)
void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask);
AudioBus* Audio_EmitterGetBus(int32_t emitter);  // (null)
void Audio_EmitterSetBus(int32_t emitter, const AudioBus* bus);

// Sounds.
bool Audio_SoundExists(int32_t sound);  // (false)
int32_t Audio_Find(const char* name);  // silent on an unknown name (-1)
void Audio_SoundList(std::vector<uint32_t>& ids);
const char* Audio_SoundGetName(int32_t sound);  // ("<undefined>")
int32_t Audio_SoundGetType(int32_t sound);  // (-1)
float Audio_SoundGetDuration(int32_t sound);  // (-1)
int32_t Audio_SoundGetGroupId(int32_t sound);  // (-1)
int32_t Audio_SoundGetIdFromName(const char* name);  // (-1)
int32_t Audio_SoundGetIdFromVoice(int32_t voice);  // (-1)
float Audio_SoundGetGain(int32_t sound);  // (0)
void Audio_SoundSetGain(int32_t sound, float gain, uint32_t timeMs);
float Audio_SoundGetPitch(int32_t sound);  // (1)
void Audio_SoundSetPitch(int32_t sound, float pitch);
float Audio_SoundGetPlaybackPosition(int32_t sound);  // (0)
void Audio_SoundSetPlaybackPosition(int32_t sound, float seconds);
uint32_t Audio_SoundGetListenerMask(int32_t sound);  // (0)
void Audio_SoundSetListenerMask(int32_t sound, uint32_t mask);

// Loop points.
bool Audio_LoopGetState(int32_t voice);  // (false)
void Audio_LoopSetState(int32_t voice, bool looping);
double Audio_LoopGetStart(int32_t sound);  // (0)
void Audio_LoopSetStart(int32_t sound, double seconds);
double Audio_LoopGetEnd(int32_t sound);  // (0)
void Audio_LoopSetEnd(int32_t sound, double seconds);

// Playback control.
int32_t Audio_SoundPlay(const SoundPlayParams& request);  // the voice id (-1)
// True when the sound has no file of its own, or its file was found once.
bool Audio_CheckStreamedSoundFile(int32_t sound);
void Audio_SoundStop(int32_t sound);
void Audio_SoundPause(int32_t sound);
void Audio_SoundResume(int32_t sound);
bool Audio_SoundIsPlaying(int32_t sound);  // (false)
bool Audio_SoundIsPaused(int32_t sound);  // (false)
void Audio_SoundStopAll(bool immediate);
void Audio_SoundPauseAll();
void Audio_SoundResumeAll();
// Forgets which streamed sounds' files were found, so the next game checks
// them again.
void Audio_ForgetCheckedStreams();
// A stream made at run time counts as found until it is freed.
void Audio_SetStreamChecked(int32_t sound, bool checked);

// Engine and debug.
void Audio_EngineSetNumVoices(int32_t count);
void Audio_EngineSetFalloffModel(uint32_t model);
uint32_t Audio_EngineGetSampleRate();  // (0)
// The active count (0); the outs are written by the library only.
int32_t Audio_EngineGetNumEmitters(int32_t* highest, uint32_t* slots);
void Audio_EngineInvokeCallback();
bool Audio_EngineIsAvailable();  // (false)
void Audio_EngineSetDebugMode(bool on);
QVAL_DebugSignal Audio_EngineAcquireDebugSignal();  // ({0, 0, 0})
void Audio_EngineReleaseDebugSignal();
// The records in a new array (delete[]) and their count; null when none.
void Audio_EngineGetDebugInfo(QVAL_DebugInfo** out, uint32_t* count);

// Audio groups (Audio_Groups.cpp). A group's data file is read whole and
// checked before the library sees any of it.
bool Audio_GroupLoad(int32_t group);  // true when a load was started (false)
bool Audio_GroupUnload(int32_t group);  // (false)
bool Audio_GroupIsLoaded(int32_t group);  // (false)
double Audio_GroupGetLoadProgress(int32_t group);  // (0)
const char* Audio_GroupGetName(int32_t group);  // ("<undefined>")
void Audio_GroupStopAll(int32_t group);
float Audio_GroupGetGain(int32_t group);  // (0)
void Audio_GroupSetGain(int32_t group, float gain, int32_t timeMs);
std::vector<uint32_t> Audio_GroupGetAssetIds(int32_t group);  // (empty)
// A group data file on its way to the library, kept in the pending list
// (newest first) between its reading and its handing over.
struct PendingGroupLoad {
  PendingGroupLoad* next = nullptr;
  const char* fileName = nullptr;  // the library's text
  uint32_t status = 0;  // 2 once the file's bytes are in memory
  uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t group = -1;
};
// Hands every finished record to the library, unlinking and freeing it.
void Audio_ProcessPendingGroupLoads();
// Reads the file of a record the caller made (file name and group set);
// the record then joins the pending list, which owns it, and the list is
// processed. False ("Failed to load %s\n" on standard output) when the
// file cannot be read; the record stays the caller's.
bool Audio_GroupFileLoad(PendingGroupLoad* record);
// One record's handing over: its bytes checked and given to the library,
// or freed when they fail the check. The record stays where it is, with no
// data.
void Audio_GroupApplyData(PendingGroupLoad* record);
// False, after the format report, when a group data file of size bytes
// cannot be handed over: wrong tag, a chunk or table past its end, or an
// entry offset outside it.
bool Audio_CheckGroupFile(const char* fileName, const uint8_t* bytes, int32_t size);

// Buffer sounds, play queues and streams (Audio_Buffers.cpp). Every use of a
// binary buffer's bytes by the library holds one reference on the buffer.
int32_t Audio_BufferSoundCreate(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);  // the sound id (-1)
bool Audio_BufferSoundFree(int32_t sound);  // (false)
int32_t Audio_QueueCreate(int32_t format, int32_t rate, int32_t channels, bool reportEvents);  // (-1)
bool Audio_QueueFree(int32_t queue);  // (false)
int32_t Audio_QueueBuffer(int32_t queue, int32_t buffer, int32_t offset, int32_t length);  // the voice (-1)
// Lets go of the oldest buffer the queue holds, whose play has ended.
void Audio_QueueReleaseFinished(int32_t queue);
// The library's sounds and queues went with its reset, and the buffers they
// held with the buffer table's.
void Audio_ForgetHeldBuffers();
uint32_t Audio_QueueGetNumBuffers(int32_t queue);  // (0)
int32_t Audio_StreamCreate(const char* fileName);  // (-1)
int32_t Audio_StreamFree(int32_t stream);  // 1 when freed (-1)

// Recording (Audio_Input.cpp): signed 16-bit mono at 16 kHz.
uint32_t Audio_InputGetCount();  // (0)
int32_t Audio_InputGetInfo(int32_t device);  // a new ds_map (-1)
int32_t Audio_InputStart(int32_t device);  // the recording handle (-1)
int32_t Audio_InputStop(int32_t handle);  // 0 when stopped (-1)
void Audio_InputPause();
void Audio_InputResume();

// Sync groups (Audio_SyncGroups.cpp).
int32_t Audio_SyncGroupCreate(bool looping);  // (-1)
void Audio_SyncGroupFree(int32_t group);
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound);  // the track (-1)
void Audio_SyncGroupPlay(int32_t group);
void Audio_SyncGroupStop(int32_t group);
void Audio_SyncGroupPause(int32_t group);
void Audio_SyncGroupResume(int32_t group);
float Audio_SyncGroupGetPlaybackPosition(int32_t group);  // (0)
bool Audio_SyncGroupIsPlaying(int32_t group);  // (false)
bool Audio_SyncGroupIsPaused(int32_t group);  // (false)
