#pragma once
// The device layer's one current context: sources that play buffers, the
// buffers' PCM data, the listener and a sticky error. Every call takes the
// context mutex for its whole run; the mixer holds it for a whole pass.
#include <cfloat>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/QVOpenAL/AL.h"

struct ALCdevice_struct;
class BufferQueue;  // the decoded-chunk feeder of a streaming source
class PCMChunk;
struct MixerBus;

struct ALbuffer {
  ALbuffer* next = nullptr;  // the context's buffer list
  ALbuffer* prev = nullptr;
  ALbuffer* queueNext = nullptr;  // a source's queue
  ALbuffer* queuePrev = nullptr;
  const void* data = nullptr;  // not copied
  uint32_t size = 0;
  uint32_t format = 0;
  uint32_t frequency = 0;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint32_t frameCount = 0;
  uint8_t ownsData = 0;
  uint32_t id = 0;
  std::string name;
  const void* positionMarkers = nullptr;
};

struct ALMixParams {
  float gains[kMaxChannels] = {};
  float pitchFactor = 1.0f;
};

struct ALsource {
  ALbuffer* queueHead = nullptr;
  ALbuffer* queueTail = nullptr;
  BufferQueue* bufferQueue = nullptr;
  uint32_t buffersQueued = 0;
  uint32_t buffersProcessed = 0;
  uint8_t notifications = 0;
  uint32_t listenerMask = 1;
  uint32_t id = 0;
  uint32_t state = AL_INITIAL;
  uint32_t pendingState = 0;
  uint8_t paramsPending = 0;
  uint8_t direct = 0;
  ALMixParams mixParams;
  uint64_t startTime = 0;
  // Frames the latest pass mixed when the start fell inside it (0 for a
  // whole pass); the position update advances by that many.
  uint32_t framesMixed = 0;
  float pitch = 1.0f;
  float currentGain = 1.0f;
  float targetGain = 1.0f;
  float coneOuterGain = 0.0f;
  float minGain = 0.0f;
  float maxGain = 1.0f;
  float coneInnerAngle = 360.0f;
  float coneOuterAngle = 360.0f;
  float referenceDistance = 1.0f;
  float maxDistance = FLT_MAX;
  float rolloffFactor = 1.0f;
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  uint8_t relative = 0;
  uint8_t looping = 0;
  uint32_t distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
  uint32_t sampleOffset = 0;
  uint32_t fraction = 0;  // 14-bit fixed point
  float dopplerFactor = 1.0f;
  ALbuffer* currentBuffer = nullptr;
  uint32_t sourceType = AL_UNDETERMINED;
  // The number of the play that started it last; 0 before its first.
  uint32_t play = 0;
  float lastPitchFactor = 1.0f;
  MixerBus* bus = nullptr;
  ALsource* master = nullptr;
  std::unordered_set<ALsource*> followers;
};

struct ALCcontext {
  explicit ALCcontext(ALCdevice_struct* d) : device(d) {}
  ~ALCcontext();
  ALCcontext(const ALCcontext&) = delete;
  ALCcontext& operator=(const ALCcontext&) = delete;

  uint32_t lastError = 0;
  uint32_t distanceModel = 0;
  float listenerPosition[3] = {};
  float listenerVelocity[3] = {};
  float listenerUp[3] = {0.0f, 1.0f, 0.0f};
  float listenerAt[3] = {0.0f, 0.0f, -1.0f};
  float listenerGain = 1.0f;
  float dopplerFactor = 1.0f;
  float dopplerVelocity = 1.0f;
  float speedOfSound = 343.3f;
  uint32_t currentListenerMask = 1;
  HostMutex mutex;
  std::vector<ALsource*> sources;  // creation order
  uint32_t nextSourceId = 1;
  std::vector<ALsource*> freeSources;  // a stack: the newest released on top
  std::unordered_set<ALsource*> playing;
  std::vector<ALStoppedSource> stoppedSources;
  std::unordered_map<uint32_t, std::deque<uint32_t>> bufferNotifications;
  ALbuffer* bufferHead = nullptr;
  ALbuffer* bufferTail = nullptr;
  uint32_t nextBufferId = 1;
  ALCdevice_struct* device;
};

// The current context and its device.
ALCcontext* qvalcGetCurrentContext();

// Errors.
uint32_t qvalGetError();
const char* qvalGetErrorName(uint32_t code);
// Reads and clears the sticky error and logs it with where it was met.
uint32_t CheckALError(const char* step, const char* file, const char* function, int line);
#define AUDIO_CHECK(step, function) CheckALError(step, __FILE__, function, __LINE__)
// Records a failure in the context and the sticky error.
void ALSetError(ALCcontext* context, uint32_t code);

// Sources.
void qvalGenSources(int n, uint32_t* ids);
void qvalDeleteSources(int n, const uint32_t* ids);
bool qvalIsSource(uint32_t id);
void qvalSourcef(uint32_t id, uint32_t param, float value);
void qvalSourcei(uint32_t id, uint32_t param, int value);
void qvalSource3f(uint32_t id, uint32_t param, float x, float y, float z);
void qvalSourcep(uint32_t id, uint32_t param, void* value);
void qvalSourced(uint32_t id, uint32_t param, double seconds);
void qvalSetSourceListenerMask(uint32_t id, uint32_t mask);
void qvalGetSourcef(uint32_t id, uint32_t param, float* out);
void qvalGetSourcei(uint32_t id, uint32_t param, int* out);
void qvalSourcePlay(uint32_t id);
// The number of the source's latest play (each start from rest takes a new
// one, a resume keeps it); 0 for an unknown source or one never played.
uint32_t qvalGetSourcePlay(uint32_t id);
void qvalSourcePlayv(int n, const uint32_t* ids);
void qvalSourcePause(uint32_t id);
void qvalSourcePausev(int n, const uint32_t* ids);
void qvalSourceStop(uint32_t id);
void qvalSourceStopv(int n, const uint32_t* ids);
void qvalSourceStopWithFade(uint32_t id, bool* stopped);
// One stopped-at-once answer per source.
void qvalSourceStopWithFadev(int n, const uint32_t* ids, bool* stopped);
void qvalSourceInvalidateBuffers(uint32_t id);
void qvalSourceQueueBuffers(uint32_t id, int n, const uint32_t* bufferIds);
void qvalSourceUnqueueBuffers(uint32_t id, int n, uint32_t* bufferIds);

// Buffers.
void qvalGenBuffers(int n, uint32_t* ids);
void qvalDeleteBuffers(int n, const uint32_t* ids);
bool qvalIsBuffer(uint32_t id);
// True while a source's queue holds the buffer: deleting it then would leave
// the source linked to freed memory.
bool qvalIsBufferQueued(uint32_t id);
void qvalBufferData(uint32_t id, uint32_t format, const void* data, int size, uint32_t frequency);
// A decoded chunk into the buffer it names, with its position markers.
void qvalBufferDataFromChunk(const PCMChunk* chunk);
void qvalBufferOwnsData(uint32_t id);
void qvalBufferName(uint32_t id, const char* name);
void qvalGetBufferi(uint32_t id, uint32_t param, int* out);

// Listener and context.
void qvalListenerf(uint32_t param, float value);
void qvalListener3f(uint32_t param, float x, float y, float z);
void qvalListenerfv(uint32_t param, const float* values);
void qvalDistanceModel(uint32_t model);
void qvalSetCurrentListenerMask(uint32_t mask);

// The mixer's helpers; the caller holds the context mutex.
ALsource* ALFindSource(ALCcontext* context, uint32_t id);
ALbuffer* ALFindBuffer(ALCcontext* context, uint32_t id);
void StopSource(ALCcontext* context, ALsource* source);
void UnqueueProcessedBuffers(ALCcontext* context, ALsource* source);
void ReturnToStarting(ALCcontext* context, ALsource* source);
void BufferNewData(ALCcontext* context, ALsource* source);

// The library's tick time, given to every source that starts playing.
void Audio_SetTickTime(uint64_t ns);
uint64_t Audio_GetTickTime();
