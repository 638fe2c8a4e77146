// The wrappers of sounds, their voices, loop points and playback.
#include <cstring>
#include <unordered_set>

#include "Files/Code/RValue.h"
#include "Files/Code/Code_Convert.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sound/Audio_Guarded.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Gain.h"

namespace {
// Sounds whose own file was found once: later plays skip the file test.
std::unordered_set<int32_t> g_CheckedStreamIds;
}  // namespace

// The -1 ids name no sound and no emitter. The startOffset of -1.0 is the one negative value
// Audio_LimitOffset lets through, so an unset offset stays distinct from a start at 0.
SoundPlayParams SoundPlayParams_Defaults() {
  SoundPlayParams p{};
  p.kind = 0;
  p.soundId = -1;
  p.priority = 0.0;
  p.loop = 0;
  p.gain = 1.0;
  p.startOffset = -1.0;
  p.pitch = 1.0;
  p.listenerMask = 1;
  p.falloffFactor = 1.0f;
  p.emitterIndex = -1;
  return p;
}

// A comparison with NaN is false, so NaN ends up at 0 here and at the lower bound in the two
// limits below.
double Audio_LimitGain(double gain) { return gain > 0.0 ? gain : 0.0; }
// Keeps the -1.0 of an unset offset: -1.0 stays -1.0, -0.5 becomes 0.0 and 2.5 stays 2.5.
double Audio_LimitOffset(double offset) { return offset == -1.0 || offset > 0.0 ? offset : 0.0; }
double Audio_LimitPitch(double pitch) { return pitch > kAudioLeastPitch ? pitch : kAudioLeastPitch; }

namespace {

// The member by name on the struct or the first prototype that has it.
RValue* LookUp(QVObjectBase* obj, const char* name) {
  // At most 64 objects are visited, so a prototype chain that loops back on itself still ends,
  // with null as for a missing member.
  int guard = 64;
  for (QVObjectBase* o = obj; o != nullptr && guard-- > 0; o = o->m_prototype)
    if (RValue* v = QVObjectBase::FindMember(o, name)) return v;
  return nullptr;
}

double Real(const RValue* v) { return GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v); }

}  // namespace

// Starts from the defaults and overwrites just the members found, so a missing one keeps its
// default. Gain, offset and pitch pass through their limits on the way in.
SoundPlayParams Audio_PlayParamsFromStruct(QVObjectBase* settings) {
  SoundPlayParams p = SoundPlayParams_Defaults();
  if (const RValue* v = LookUp(settings, "sound")) p.soundId = RValueToInt32(v);
  if (const RValue* v = LookUp(settings, "priority")) p.priority = Real(v);
  if (const RValue* v = LookUp(settings, "loop")) p.loop = RValueToBool(v) ? 1 : 0;
  if (const RValue* v = LookUp(settings, "gain")) p.gain = Audio_LimitGain(Real(v));
  if (const RValue* v = LookUp(settings, "offset")) p.startOffset = Audio_LimitOffset(Real(v));
  if (const RValue* v = LookUp(settings, "pitch")) p.pitch = Audio_LimitPitch(Real(v));
  // An emitter wins over a position: when both are given, the position is not looked at.
  if (const RValue* v = LookUp(settings, "emitter")) {
    p.kind = 2;
    p.emitterIndex = RValueToInt32(v);
    // The existence test keeps a stale index from reaching the mask query; the mask then stays at
    // its default of 1.
    if (Audio_EmitterExists(p.emitterIndex)) p.listenerMask = Audio_EmitterGetListenerMask(p.emitterIndex);
  } else if (const RValue* v = LookUp(settings, "position")) {
    p.kind = 1;
    // A position that is not a struct leaves every field at its default.
    QVObjectBase* at = GetRValueKind(v) == VALUE_OBJECT ? v->pObj : nullptr;
    // fields and names run in step, so entry i of one must belong to entry i of the other. A new
    // member goes into both, and the loop's bound of 6 has to grow with them.
    float* fields[] = {&p.x, &p.y, &p.z, &p.referenceDistance, &p.maxDistance, &p.falloffFactor};
    const char* names[] = {"x", "y", "z", "falloff_ref", "falloff_max", "falloff_fac"};
    for (int i = 0; i < 6 && at != nullptr; ++i)
      if (const RValue* f = LookUp(at, names[i])) *fields[i] = static_cast<float>(Real(f));
  }
  // Read last so that an explicit mask overrides the one taken from the emitter: with an emitter
  // mask of 4 and a listener_mask of 2, the sound gets 2.
  if (const RValue* v = LookUp(settings, "listener_mask")) p.listenerMask = static_cast<uint32_t>(RValueToInt32(v));
  return p;
}

bool Audio_SoundExists(int32_t sound) {
  return Audio_GuardedGet("Audio_SoundExists", false, [&](bool* out) { return QVAL_AudioExists(sound, out); });
}

int32_t Audio_Find(const char* name) {
  if (!Audio_Guard("Audio_Find")) return -1;
  // The one lookup that stays silent on an unknown name.
  uint32_t id = 0;
  return QVAL_AudioGetIdFromName(name, &id) == QVAL_OK ? static_cast<int32_t>(id) : -1;
}

void Audio_SoundList(std::vector<uint32_t>& ids) {
  if (!Audio_Guard("Audio_SoundList")) return;
  uint32_t count = 0;
  if (Audio_CheckResult(QVAL_AudioGetCount(&count)) != QVAL_OK) count = 0;
  // The library gets a bare pointer and no size, so the vector must have room for count ids before
  // the fetch. A longer vector is not cut: with 10 slots and 3 sounds it keeps its 10.
  if (ids.size() < count) ids.resize(count, 0);
  if (count > 0) Audio_CheckResult(QVAL_AudioGetIds(reinterpret_cast<int32_t*>(ids.data())));
}

const char* Audio_SoundGetName(int32_t sound) {
  const char* name = Audio_GuardedGet<const char*>("Audio_SoundGetName", nullptr,
                                                   [&](const char** out) { return QVAL_AudioGetName(sound, out); });
  // Callers can print or compare the name without a null test.
  return name != nullptr ? name : "<undefined>";
}

int32_t Audio_SoundGetType(int32_t sound) {
  if (!Audio_Guard("Audio_SoundGetType")) return -1;
  // All ones turns into -1 in the cast below, the same answer as a refused guard, unless the
  // library writes a type.
  uint32_t type = 0xFFFFFFFFu;
  Audio_CheckResult(QVAL_AudioGetType(sound, &type));
  return static_cast<int32_t>(type);
}

float Audio_SoundGetDuration(int32_t sound) {
  return Audio_GuardedGet("Audio_SoundGetDuration", -1.0f,
                          [&](float* out) { return QVAL_AudioGetDuration(sound, out); });
}

int32_t Audio_SoundGetGroupId(int32_t sound) {
  if (!Audio_Guard("Audio_SoundGetGroupId")) return -1;
  uint32_t group = 0xFFFFFFFFu;
  Audio_CheckResult(QVAL_AudioGetGroupId(sound, &group));
  return static_cast<int32_t>(group);
}

// Unlike in Audio_Find, the result goes through Audio_CheckResult, so a failed lookup is not
// passed over in silence. The id starts at all ones, which the cast turns into -1.
int32_t Audio_SoundGetIdFromName(const char* name) {
  if (!Audio_Guard("Audio_SoundGetIdFromName")) return -1;
  uint32_t id = 0xFFFFFFFFu;
  Audio_CheckResult(QVAL_AudioGetIdFromName(name, &id));
  return static_cast<int32_t>(id);
}

int32_t Audio_SoundGetIdFromVoice(int32_t voice) {
  return Audio_GuardedGet("Audio_SoundGetIdFromVoice", -1,
                          [&](int32_t* out) { return QVAL_AudioGetIdFromVoice(voice, out); });
}

float Audio_SoundGetGain(int32_t sound) {
  return Audio_GuardedGet("Audio_SoundGetGain", 0.0f, [&](float* out) { return QVAL_AudioGetGain(sound, out); });
}
void Audio_SoundSetGain(int32_t sound, float gain, uint32_t timeMs) {
  // Negative gains are raised to 0 here, while Audio_SoundSetPitch passes its pitch on as given.
  Audio_GuardedCall("Audio_SoundSetGain", [&] { return QVAL_AudioSetGain(sound, gain < 0.0f ? 0.0f : gain, timeMs); });
}
float Audio_SoundGetPitch(int32_t sound) {
  return Audio_GuardedGet("Audio_SoundGetPitch", 1.0f, [&](float* out) { return QVAL_AudioGetPitch(sound, out); });
}
void Audio_SoundSetPitch(int32_t sound, float pitch) {
  Audio_GuardedCall("Audio_SoundSetPitch", [&] { return QVAL_AudioSetPitch(sound, pitch); });
}
float Audio_SoundGetPlaybackPosition(int32_t sound) {
  return Audio_GuardedGet("Audio_SoundGetPlaybackPosition", 0.0f,
                          [&](float* out) { return QVAL_AudioGetPlaybackPosition(sound, out); });
}
void Audio_SoundSetPlaybackPosition(int32_t sound, float seconds) {
  Audio_GuardedCall("Audio_SoundSetPlaybackPosition", [&] { return QVAL_AudioSetPlaybackPosition(sound, seconds); });
}
uint32_t Audio_SoundGetListenerMask(int32_t sound) {
  return Audio_GuardedGet("Audio_SoundGetListenerMask", 0u,
                          [&](uint32_t* out) { return QVAL_AudioGetListenerMask(sound, out); });
}
void Audio_SoundSetListenerMask(int32_t sound, uint32_t mask) {
  Audio_GuardedCall("Audio_SoundSetListenerMask", [&] { return QVAL_AudioSetListenerMask(sound, mask); });
}

bool Audio_LoopGetState(int32_t voice) {
  return Audio_GuardedGet("Audio_LoopGetState", false, [&](bool* out) { return QVAL_AudioGetLoopState(voice, out); });
}
void Audio_LoopSetState(int32_t voice, bool looping) {
  Audio_GuardedCall("Audio_LoopSetState", [&] { return QVAL_AudioSetLoopState(voice, looping); });
}
double Audio_LoopGetStart(int32_t sound) {
  return Audio_GuardedGet("Audio_LoopGetStart", 0.0, [&](double* out) { return QVAL_AudioGetLoopStart(sound, out); });
}
void Audio_LoopSetStart(int32_t sound, double seconds) {
  Audio_GuardedCall("Audio_LoopSetStart", [&] { return QVAL_AudioSetLoopStart(sound, seconds); });
}
double Audio_LoopGetEnd(int32_t sound) {
  return Audio_GuardedGet("Audio_LoopGetEnd", 0.0, [&](double* out) { return QVAL_AudioGetLoopEnd(sound, out); });
}
void Audio_LoopSetEnd(int32_t sound, double seconds) {
  Audio_GuardedCall("Audio_LoopSetEnd", [&] { return QVAL_AudioSetLoopEnd(sound, seconds); });
}

bool Audio_CheckStreamedSoundFile(int32_t sound) {
  const char* path = nullptr;
  Audio_CheckResult(QVAL_AudioGetFilePath(sound, &path));
  // Without a path there is no file to look for, and an id in the set was accepted before; both
  // let the play go ahead without a file test.
  if (path == nullptr || g_CheckedStreamIds.count(sound) != 0) return true;
  char resolved[1024];
  memset(resolved, 0, sizeof resolved);
  LoadSave_ResolveReadPath(resolved, path);
  if (!LoadSave_FileExists(resolved)) {
    Audio_ReportError("Failed to find streamed sound with path '%s'\n", path);
    return false;
  }
  // Only a hit is remembered. A missing file is tested again at the next play, so one that turns
  // up later is found then.
  g_CheckedStreamIds.insert(sound);
  return true;
}

// A remembered id is not tested again until it is dropped here or by Audio_SetStreamChecked, so
// this has to run when ids or files may have changed.
void Audio_ForgetCheckedStreams() { g_CheckedStreamIds.clear(); }
// Passing true makes later plays skip the file test without the file having been looked for.
void Audio_SetStreamChecked(int32_t sound, bool checked) {
  if (checked) g_CheckedStreamIds.insert(sound);
  else g_CheckedStreamIds.erase(sound);
}

// The guard runs before the stream check because that check already calls the library. A missing
// file ends the play before a voice is asked for, and -1 is the answer in both cases.
int32_t Audio_SoundPlay(const SoundPlayParams& request) {
  if (!Audio_Guard("Audio_SoundPlay")) return -1;
  if (!Audio_CheckStreamedSoundFile(request.soundId)) return -1;
  int32_t voice = -1;
  Audio_CheckResult(QVAL_AudioPlay(&request, &voice));
  return voice;
}

// The id may also be a voice from Audio_SoundPlay: the video player stops, queries and sets the
// gain of its voice through these same functions.
void Audio_SoundStop(int32_t sound) {
  Audio_GuardedCall("Audio_SoundStop", [&] { return QVAL_AudioStop(sound); });
}
void Audio_SoundPause(int32_t sound) {
  Audio_GuardedCall("Audio_SoundPause", [&] { return QVAL_AudioPause(sound); });
}
void Audio_SoundResume(int32_t sound) {
  Audio_GuardedCall("Audio_SoundResume", [&] { return QVAL_AudioResume(sound); });
}
bool Audio_SoundIsPlaying(int32_t sound) {
  return Audio_GuardedGet("Audio_SoundIsPlaying", false, [&](bool* out) { return QVAL_AudioIsPlaying(sound, out); });
}
bool Audio_SoundIsPaused(int32_t sound) {
  return Audio_GuardedGet("Audio_SoundIsPaused", false, [&](bool* out) { return QVAL_AudioIsPaused(sound, out); });
}
void Audio_SoundStopAll(bool immediate) {
  Audio_GuardedCall("Audio_SoundStopAll", [&] { return QVAL_AudioStopAll(immediate); });
}
void Audio_SoundPauseAll() {
  Audio_GuardedCall("Audio_SoundPauseAll", [] { return QVAL_AudioPauseAll(); });
}
void Audio_SoundResumeAll() {
  Audio_GuardedCall("Audio_SoundResumeAll", [] { return QVAL_AudioResumeAll(); });
}
