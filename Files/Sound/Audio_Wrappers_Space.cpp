// The wrappers of the listener and the emitters.
#include <vector>

#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Guarded.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "QVAL/src/Audio_Emitters.h"

float Audio_ListenerGetGain(int32_t listener) {
  return Audio_GuardedGet("Audio_ListenerGetGain", 0.0f,
                          [&](float* out) { return QVAL_ListenerGetGain(listener, out); });
}
void Audio_ListenerSetGain(int32_t listener, float gain) {
  Audio_GuardedCall("Audio_ListenerSetGain", [&] { return QVAL_ListenerSetGain(listener, gain); });
}
void Audio_ListenerSetPosition(int32_t listener, float x, float y, float z) {
  Audio_GuardedCall("Audio_ListenerSetPosition", [&] { return QVAL_ListenerSetPosition(listener, x, y, z); });
}
void Audio_ListenerSetVelocity(int32_t listener, float x, float y, float z) {
  Audio_GuardedCall("Audio_ListenerSetVelocity", [&] { return QVAL_ListenerSetVelocity(listener, x, y, z); });
}
void Audio_ListenerSetOrientation(int32_t listener, float atX, float atY, float atZ, float upX, float upY, float upZ) {
  Audio_GuardedCall("Audio_ListenerSetOrientation",
                    [&] { return QVAL_ListenerSetOrientation(listener, atX, atY, atZ, upX, upY, upZ); });
}

// Returns the id of a newly made map, or -1 when the guard refuses or the query fails. The id is
// not kept here, so the map is the caller's to destroy.
int32_t Audio_ListenerGetData(int32_t listener) {
  if (!Audio_Guard("Audio_ListenerGetData")) return -1;
  float d[12] = {};
  if (Audio_CheckResult(QVAL_ListenerGetData(listener, d)) != QVAL_OK) return -1;
  // d holds four groups of three: 0 to 2 position, 3 to 5 velocity, 6 to 8 look-at, 9 to 11 up. An
  // entry is a key, a number and a string, with null in the string's place when the number is the
  // value. The leading 12 must match the number of entries.
  return CreateDsMap(12, "x", double(d[0]), nullptr, "y", double(d[1]), nullptr, "z", double(d[2]), nullptr, "vx",
                     double(d[3]), nullptr, "vy", double(d[4]), nullptr, "vz", double(d[5]), nullptr, "lookat_x",
                     double(d[6]), nullptr, "lookat_y", double(d[7]), nullptr, "lookat_z", double(d[8]), nullptr,
                     "up_x", double(d[9]), nullptr, "up_y", double(d[10]), nullptr, "up_z", double(d[11]), nullptr);
}

uint32_t Audio_ListenerGetGlobalMask() {
  return Audio_GuardedGet("Audio_ListenerGetGlobalMask", 0u,
                          [](uint32_t* out) { return QVAL_ListenerGetGlobalMask(out); });
}
void Audio_ListenerSetGlobalMask(uint32_t mask) {
  Audio_GuardedCall("Audio_ListenerSetGlobalMask", [&] { return QVAL_ListenerSetGlobalMask(mask); });
}

int32_t Audio_ListenerGetInfo(int32_t listener) {
  if (!Audio_Guard("Audio_ListenerGetInfo")) return -1;
  QVAL_ListenerInfo info{};
  if (Audio_CheckResult(QVAL_ListenerGetInfo(listener, &info)) != QVAL_OK) return -1;
  // A null name becomes an empty string, since a null in that place would mark the entry as a
  // number, here 0.0.
  return CreateDsMap(3, "name", 0.0, info.name != nullptr ? info.name : "", "mask", static_cast<double>(info.mask),
                     nullptr, "index", static_cast<double>(info.index), nullptr);
}

int32_t Audio_ListenerGetCount() {
  return Audio_GuardedGet("Audio_ListenerGetCount", 0, [](int32_t* out) { return QVAL_ListenerGetCount(out); });
}

namespace {
// By emitter index: the serial of the emitter made last under it.
std::vector<uint64_t> s_EmitterSerials;
// Raised before use, so the first emitter gets serial 1 and 0 is left to mean no known emitter.
uint64_t s_LastEmitterSerial = 0;
}  // namespace

int32_t Audio_EmitterCreate() {
  const int32_t emitter =
      Audio_GuardedGet("Audio_EmitterCreate", -1, [](int32_t* out) { return QVAL_EmitterCreate(out); });
  if (emitter >= 0) {
    // The library picks the index, so the table may have to grow by several slots: with 3 entries
    // and index 5 it becomes 6 long, and the skipped slots 3 and 4 hold serial 0.
    if (s_EmitterSerials.size() <= static_cast<size_t>(emitter)) s_EmitterSerials.resize(emitter + 1u, 0);
    // A reused index gets a new serial. If emitter 2 was made with serial 7, freed and made again
    // with serial 8, whoever kept 7 can tell that this is another emitter.
    s_EmitterSerials[static_cast<size_t>(emitter)] = ++s_LastEmitterSerial;
  }
  return emitter;
}
uint64_t Audio_EmitterSerial(int32_t emitter) {
  // Existence is asked first because Audio_EmitterFree leaves the old serial in its slot; without
  // the test a freed emitter would still answer with it. The bounds check covers an emitter that
  // exists but was not made through Audio_EmitterCreate.
  if (!Audio_EmitterExists(emitter) || emitter < 0 || static_cast<size_t>(emitter) >= s_EmitterSerials.size()) return 0;
  return s_EmitterSerials[static_cast<size_t>(emitter)];
}
void Audio_EmitterFree(int32_t emitter) {
  Audio_GuardedCall("Audio_EmitterFree", [&] { return QVAL_EmitterFree(emitter); });
}
bool Audio_EmitterExists(int32_t emitter) {
  return Audio_GuardedGet("Audio_EmitterExists", false, [&](bool* out) { return QVAL_EmitterExists(emitter, out); });
}
// The library gets the address of x and fills in the vector from there, so x, y and z must stay
// side by side in AudioVector3. The velocity getter below relies on the same layout.
AudioVector3 Audio_EmitterGetPosition(int32_t emitter) {
  return Audio_GuardedGet("Audio_EmitterGetPosition", AudioVector3{0, 0, 0},
                          [&](AudioVector3* out) { return QVAL_EmitterGetPosition(emitter, &out->x); });
}
void Audio_EmitterSetPosition(int32_t emitter, float x, float y, float z) {
  Audio_GuardedCall("Audio_EmitterSetPosition", [&] { return QVAL_EmitterSetPosition(emitter, x, y, z); });
}
AudioVector3 Audio_EmitterGetVelocity(int32_t emitter) {
  return Audio_GuardedGet("Audio_EmitterGetVelocity", AudioVector3{0, 0, 0},
                          [&](AudioVector3* out) { return QVAL_EmitterGetVelocity(emitter, &out->x); });
}
void Audio_EmitterSetVelocity(int32_t emitter, float x, float y, float z) {
  Audio_GuardedCall("Audio_EmitterSetVelocity", [&] { return QVAL_EmitterSetVelocity(emitter, x, y, z); });
}
void Audio_EmitterSetFalloff(int32_t emitter, float referenceDistance, float maxDistance, float factor) {
  Audio_GuardedCall("Audio_EmitterSetFalloff",
                    [&] { return QVAL_EmitterSetFalloff(emitter, referenceDistance, maxDistance, factor); });
}
float Audio_EmitterGetGain(int32_t emitter) {
  return Audio_GuardedGet("Audio_EmitterGetGain", 0.0f, [&](float* out) { return QVAL_EmitterGetGain(emitter, out); });
}
void Audio_EmitterSetGain(int32_t emitter, double gain, uint32_t timeMs) {
  const float g = gain > 0.0 ? static_cast<float>(gain) : 0.0f;
  // A time above INT32_MAX turns negative in the cast and counts as 0: 0xFFFFFFFF becomes -1 and
  // then 0.
  const int32_t t = static_cast<int32_t>(timeMs) > 0 ? static_cast<int32_t>(timeMs) : 0;
  // The library takes the time before the gain, the reverse of this wrapper's order; swapped, the
  // two numbers could convert into each other unnoticed.
  Audio_GuardedCall("Audio_EmitterSetGain", [&] { return QVAL_EmitterSetGain(emitter, t, g); });
}
float Audio_EmitterGetPitch(int32_t emitter) {
  return Audio_GuardedGet("Audio_EmitterGetPitch", 1.0f,
                          [&](float* out) { return QVAL_EmitterGetPitch(emitter, out); });
}
void Audio_EmitterSetPitch(int32_t emitter, float pitch) {
  Audio_GuardedCall("Audio_EmitterSetPitch", [&] { return QVAL_EmitterSetPitch(emitter, pitch); });
}
// The fallback mask of 1 is also the default listenerMask of a play request.
uint32_t Audio_EmitterGetListenerMask(int32_t emitter) {
  return Audio_GuardedGet("Audio_EmitterGetListenerMask", 1u,
                          [&](uint32_t* out) { return QVAL_EmitterGetListenerMask(emitter, out); });
}
void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask) {
  Audio_GuardedCall("Audio_EmitterSetListenerMask", [&] { return QVAL_EmitterSetListenerMask(emitter, mask); });
}

AudioBus* Audio_EmitterGetBus(int32_t emitter) {
  if (!Audio_Guard("Audio_EmitterGetBus")) return nullptr;
  uint32_t handle = 0;
  if (Audio_CheckResult(QVAL_EmitterGetBus(emitter, &handle)) != QVAL_OK) return nullptr;
  // The main bus is compared on its own before the map is searched. A handle known to neither
  // gives null, which is also the answer on a refusal or a failure.
  if (g_MainAudioBus != nullptr && g_MainAudioBus->handle == handle) return g_MainAudioBus;
  const auto found = g_AudioBusMap.find(handle);
  return found != g_AudioBusMap.end() ? found->second : nullptr;
}

void Audio_EmitterSetBus(int32_t emitter, const AudioBus* bus) {
  // No struct names no bus: the library hears the "none" handle and refuses.
  const uint32_t handle = bus != nullptr ? bus->handle : 0xFFFFFFFFu;
  Audio_GuardedCall("Audio_EmitterSetBus", [&] { return QVAL_EmitterSetBus(emitter, handle); });
}
