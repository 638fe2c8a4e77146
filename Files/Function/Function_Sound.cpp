/*
 * Exposes the audio engine to scripts as a table of named builtins. Function_Sound_Register hands
 * the table over; from then on a call by name reaches a handler, which takes its values out of
 * args, narrows or casts them to what the engine expects, calls an Audio_ function and stores any
 * answer in result. A handler with nothing to answer leaves result as it came in. Sounds,
 * emitters, buses and groups live behind the Audio_ calls; the one variable written here is
 * g_AudioThrowOnError. The positional play builtins share PlayFrom, which is driven by a PlayShape
 * and fills a SoundPlayParams.
 */
#include "Files/Function/Function_Sound.h"

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Effects.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"

namespace {

// Arguments are read last to first, so several wrong kinds report the
// highest-numbered one first.
BUILTIN_HANDLER(F_ListenerPosition) {
  // The locals fix the reading order: declarators in one declaration are initialised left to
  // right, so z is read first. Reading inside the call below would leave the order to the
  // compiler, since C++ does not specify how function arguments are sequenced.
  const double z = QVGR(args, 2), y = QVGR(args, 1), x = QVGR(args, 0);
  // The short listener builtins address listener 0; the audio_listener_set_ ones take the listener
  // index as argument 0.
  Audio_ListenerSetPosition(0, float(x), float(y), float(z));
}
BUILTIN_HANDLER(F_ListenerVelocity) {
  const double z = QVGR(args, 2), y = QVGR(args, 1), x = QVGR(args, 0);
  Audio_ListenerSetVelocity(0, float(x), float(y), float(z));
}
BUILTIN_HANDLER(F_ListenerOrientation) {
  double v[6];
  // Counts down for the same reason the other handlers declare z before x: argument 5 is read
  // first and argument 0 last.
  for (int i = 5; i >= 0; --i) v[i] = QVGR(args, i);
  Audio_ListenerSetOrientation(0, float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5]));
}
BUILTIN_HANDLER(F_ListenerSetPosition) {
  const double z = QVGR(args, 3), y = QVGR(args, 2), x = QVGR(args, 1);
  // The index may be read inside the call because it is the only read left there, so it still
  // comes after the three coordinates.
  Audio_ListenerSetPosition(QVGI32(args, 0), float(x), float(y), float(z));
}
BUILTIN_HANDLER(F_ListenerSetVelocity) {
  const double z = QVGR(args, 3), y = QVGR(args, 2), x = QVGR(args, 1);
  Audio_ListenerSetVelocity(QVGI32(args, 0), float(x), float(y), float(z));
}
BUILTIN_HANDLER(F_ListenerSetOrientation) {
  double v[6];
  // Shifted by one because argument 0 is the listener index: v[5] comes from argument 6 and v[0]
  // from argument 1.
  for (int i = 5; i >= 0; --i) v[i] = QVGR(args, i + 1);
  Audio_ListenerSetOrientation(QVGI32(args, 0), float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]),
                               float(v[5]));
}
// The answer goes back as a plain int32, unlike audio_get_recorder_info, which wraps its answer in
// a ds map reference.
BUILTIN_HANDLER(F_ListenerGetData) { SetRValueInt32(result, Audio_ListenerGetData(QVGI32(args, 0))); }
// Sets the gain of listener 0 only; audio_set_master_gain does the same for a chosen listener.
BUILTIN_HANDLER(F_MasterGain) { Audio_ListenerSetGain(0, static_cast<float>(QVGR(args, 0))); }
BUILTIN_HANDLER(F_SetMasterGain) {
  const float gain = static_cast<float>(QVGR(args, 1));
  Audio_ListenerSetGain(QVGI32(args, 0), gain);
}
BUILTIN_HANDLER(F_GetMasterGain) { SetRValueReal(result, Audio_ListenerGetGain(QVGI32(args, 0))); }
// The mask is unsigned in the engine but is answered as a signed int32, so a mask with its top bit
// set reads as negative: 0x80000000 comes back as -2147483648. The bits are unchanged.
BUILTIN_HANDLER(F_GetListenerMask) { SetRValueInt32(result, static_cast<int32_t>(Audio_ListenerGetGlobalMask())); }
BUILTIN_HANDLER(F_SetListenerMask) { Audio_ListenerSetGlobalMask(QVGU32(args, 0)); }
BUILTIN_HANDLER(F_GetListenerInfo) { SetRValueReal(result, Audio_ListenerGetInfo(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_GetListenerCount) { SetRValueReal(result, Audio_ListenerGetCount()); }

BUILTIN_HANDLER(F_EmitterCreate) { SetRValueInt32(result, Audio_EmitterCreate()); }
BUILTIN_HANDLER(F_EmitterFree) { Audio_EmitterFree(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_EmitterExists) { SetRValueBool(result, Audio_EmitterExists(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_EmitterPosition) {
  const double z = QVGR(args, 3), y = QVGR(args, 2), x = QVGR(args, 1);
  Audio_EmitterSetPosition(QVGI32(args, 0), float(x), float(y), float(z));
}
BUILTIN_HANDLER(F_EmitterVelocity) {
  const double z = QVGR(args, 3), y = QVGR(args, 2), x = QVGR(args, 1);
  Audio_EmitterSetVelocity(QVGI32(args, 0), float(x), float(y), float(z));
}
BUILTIN_HANDLER(F_EmitterFalloff) {
  // Scripts pass reference distance, maximum distance and factor as arguments 1, 2 and 3. They are
  // read in reverse and then handed to the engine in the script's order.
  const double factor = QVGR(args, 3), max = QVGR(args, 2), ref = QVGR(args, 1);
  Audio_EmitterSetFalloff(QVGI32(args, 0), float(ref), float(max), float(factor));
}

// The optional time of the gain builtins: read only when given and defined.
int32_t OptionalTime(int32_t argc, RValue* args) {
  // The argc test must stay first, because args[2] may be looked at only when a third argument was
  // passed. A missing or undefined time becomes 0. The gain builtins that use this are entered in
  // the table with two arguments, so argc is the only sign of a third.
  return argc > 2 && GetRValueKind(&args[2]) != VALUE_UNDEFINED ? QVGI32(args, 2) : 0;
}

BUILTIN_HANDLER(F_EmitterGain) {
  // The time is argument 2, the highest, so it is read before the gain and the index to keep the
  // last-to-first order.
  const int32_t time = OptionalTime(argc, args);
  // Gain goes to the emitter call as a double, while the pitch in the next handler is narrowed to
  // float first.
  const double gain = QVGR(args, 1);
  Audio_EmitterSetGain(QVGI32(args, 0), gain, static_cast<uint32_t>(time));
}
BUILTIN_HANDLER(F_EmitterPitch) {
  const double pitch = QVGR(args, 1);
  Audio_EmitterSetPitch(QVGI32(args, 0), static_cast<float>(pitch));
}
// Each component getter fetches the whole vector and keeps one field, so a script that wants x, y
// and z makes three separate queries.
BUILTIN_HANDLER(F_EmitterGetX) { SetRValueReal(result, Audio_EmitterGetPosition(QVGI32(args, 0)).x); }
BUILTIN_HANDLER(F_EmitterGetY) { SetRValueReal(result, Audio_EmitterGetPosition(QVGI32(args, 0)).y); }
BUILTIN_HANDLER(F_EmitterGetZ) { SetRValueReal(result, Audio_EmitterGetPosition(QVGI32(args, 0)).z); }
BUILTIN_HANDLER(F_EmitterGetVX) { SetRValueReal(result, Audio_EmitterGetVelocity(QVGI32(args, 0)).x); }
BUILTIN_HANDLER(F_EmitterGetVY) { SetRValueReal(result, Audio_EmitterGetVelocity(QVGI32(args, 0)).y); }
BUILTIN_HANDLER(F_EmitterGetVZ) { SetRValueReal(result, Audio_EmitterGetVelocity(QVGI32(args, 0)).z); }
BUILTIN_HANDLER(F_EmitterGetGain) { SetRValueReal(result, Audio_EmitterGetGain(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_EmitterGetPitch) { SetRValueReal(result, Audio_EmitterGetPitch(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_EmitterGetListenerMask) {
  SetRValueInt32(result, static_cast<int32_t>(Audio_EmitterGetListenerMask(QVGI32(args, 0))));
}
BUILTIN_HANDLER(F_EmitterSetListenerMask) {
  const uint32_t mask = QVGU32(args, 1);
  Audio_EmitterSetListenerMask(QVGI32(args, 0), mask);
}

// The optional gain, offset, pitch and listener mask after the required
// arguments: read only when one to four of them are given; an undefined one
// is skipped.
void ReadOptional(SoundPlayParams& p, int32_t argc, RValue* args, int32_t first) {
  // With first = 3, as for audio_play_sound, argc 5 gives extra = 2, so only gain (argument 3) and
  // offset (argument 4) are considered. An argc of 8 gives extra = 5, and then none of the
  // optional values is read, not even the first four.
  const int32_t extra = argc - first;
  if (extra < 1 || extra > 4) return;
  // The index is compared with extra before args is touched, so no slot past the passed arguments
  // is inspected. A skipped value keeps what p already holds: the default, or a mask set earlier
  // by the caller.
  auto given = [&](int32_t i) { return i < extra && GetRValueKind(&args[first + i]) != VALUE_UNDEFINED; };
  // Tested from mask down to gain to continue the last-to-first order. Gain, offset and pitch pass
  // through their Audio_Limit functions before they are stored; the mask is stored as read.
  if (given(3)) p.listenerMask = QVGU32(args, first + 3);
  if (given(2)) p.pitch = Audio_LimitPitch(QVGR(args, first + 2));
  if (given(1)) p.startOffset = Audio_LimitOffset(QVGR(args, first + 1));
  if (given(0)) p.gain = Audio_LimitGain(QVGR(args, first));
}

// Where a positional play builtin keeps its required arguments: the sound
// reference, the loop flag and the priority; the others are its own.
struct PlayShape {
  // Used only in the error message for too few arguments, so it should match the name in the
  // registration table.
  const char* name;
  // Serves twice: as the smallest accepted argc, and as the index at which the optional arguments
  // start.
  int32_t required;
  // Copied into SoundPlayParams::kind. The shapes below use 0 for the plain builtin, 1 for the one
  // with a position and 2 for the one with an emitter.
  int32_t kind;
  // Argument indices, each below required. An index named by none of the three goes to the
  // builtin's readOwn. The order here is sound, loop, priority, which differs from the script's
  // order in some builtins, so take care when filling a shape.
  int32_t sound, loop, priority;
};

// Reads the required arguments last to first (the builtin's own through
// readOwn), then the optional four, and plays.
template <typename ReadOwn>
void PlayFrom(const PlayShape& shape, RValue* result, int32_t argc, RValue* args, ReadOwn readOwn) {
  // The play builtins are registered with an argument count of -1 and check argc themselves. This
  // has to come before the loop, which reads every index below required. On refusal nothing is
  // played and result is left alone.
  if (argc < shape.required) {
    QVError("%s requires at least %d arguments", shape.name, shape.required);
    return;
  }
  // Starting from the defaults means that a builtin has to fill in only the fields its arguments
  // cover.
  SoundPlayParams p = SoundPlayParams_Defaults();
  p.kind = shape.kind;
  // For audio_play_sound_on this runs i = 3 (priority), 2 (loop), 1 (sound), then 0, which matches
  // none of the three and reaches readOwn as the emitter index.
  for (int32_t i = shape.required - 1; i >= 0; --i) {
    if (i == shape.priority) p.priority = QVGR(args, i);
    else if (i == shape.loop) p.loop = QVGB(args, i) ? 1 : 0;
    else if (i == shape.sound) p.soundId = QVGRef(args, i, RefKind::Sound);
    else readOwn(p, args, i);
  }
  // Must follow the loop: readOwn may already have put the emitter's mask in p, and a mask given
  // by the script has to replace it.
  ReadOptional(p, argc, args, shape.required);
  SetRValueReal(result, Audio_SoundPlay(p));
}

BUILTIN_HANDLER(F_PlaySound) {
  // Script order is sound, priority, loop, hence 0, 2, 1 in the shape's sound, loop, priority
  // fields. These cover all three required arguments, so the empty readOwn is never called.
  static constexpr PlayShape kShape{"audio_play_sound", 3, 0, 0, 2, 1};
  PlayFrom(kShape, result, argc, args, [](SoundPlayParams&, RValue*, int32_t) {});
}

BUILTIN_HANDLER(F_PlaySoundOn) {
  // Script order is emitter, sound, loop, priority. Only index 0 is left for readOwn, which is why
  // the lambda ignores the index it is given.
  static constexpr PlayShape kShape{"audio_play_sound_on", 4, 2, 1, 2, 3};
  PlayFrom(kShape, result, argc, args, [](SoundPlayParams& p, RValue* a, int32_t) {
    // The emitter's mask stands unless the optional one is given.
    p.emitterIndex = QVGI32(a, 0);
    // An emitter that does not exist leaves the default mask in place, but its index is still
    // passed on to Audio_SoundPlay.
    if (Audio_EmitterExists(p.emitterIndex)) p.listenerMask = Audio_EmitterGetListenerMask(p.emitterIndex);
  });
}

BUILTIN_HANDLER(F_PlaySoundAt) {
  // Sound is argument 0, loop 7 and priority 8, which leaves arguments 1 to 6 for the lambda.
  static constexpr PlayShape kShape{"audio_play_sound_at", 9, 1, 0, 7, 8};
  PlayFrom(kShape, result, argc, args, [](SoundPlayParams& p, RValue* a, int32_t i) {
    // Lists the targets of arguments 1 to 6 in script order, so i - 1 selects the field: i = 4
    // gives place[3], the reference distance. If the shape's indices change, this list and the
    // offset must change with them.
    float* const place[] = {&p.x, &p.y, &p.z, &p.referenceDistance, &p.maxDistance, &p.falloffFactor};
    *place[i - 1] = static_cast<float>(QVGR(a, i));
  });
}

BUILTIN_HANDLER(F_PlaySoundExt) {
  // The kind has to be checked before pObj is used, since the payload is an object only for
  // VALUE_OBJECT. All play settings then come from the struct, without PlayFrom or ReadOptional.
  if (GetRValueKind(&args[0]) != VALUE_OBJECT) {
    QVError("Error: audio_play_sound_ext -> argument must be a struct");
    return;
  }
  SetRValueReal(result, Audio_SoundPlay(Audio_PlayParamsFromStruct(args[0].pObj)));
}

BUILTIN_HANDLER(F_FalloffSetModel) { Audio_EngineSetFalloffModel(static_cast<uint32_t>(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_StopSound) { Audio_SoundStop(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_PauseSound) { Audio_SoundPause(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_ResumeSound) { Audio_SoundResume(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_PauseAll) { Audio_SoundPauseAll(); }
BUILTIN_HANDLER(F_ResumeAll) { Audio_SoundResumeAll(); }
BUILTIN_HANDLER(F_StopAll) { Audio_SoundStopAll(false); }
// This and the neighbouring sound queries answer a real 1 or 0, not a bool as audio_emitter_exists
// does, so scripts see a different value kind.
BUILTIN_HANDLER(F_IsPlaying) { SetRValueReal(result, Audio_SoundIsPlaying(QVGI32(args, 0)) ? 1.0 : 0.0); }
BUILTIN_HANDLER(F_IsPaused) { SetRValueReal(result, Audio_SoundIsPaused(QVGI32(args, 0)) ? 1.0 : 0.0); }

BUILTIN_HANDLER(F_Exists) {
  // Undefined, structs and references of other kinds name no sound, quietly.
  SetRValueReal(result, Audio_SoundExists(QVGRef(args, 0, RefKind::Sound, true)) ? 1.0 : 0.0);
}

// Asks the engine the same question as audio_exists, but reads the argument as a plain integer and
// not as a quiet sound reference.
BUILTIN_HANDLER(F_SoundIsPlayable) { SetRValueReal(result, Audio_SoundExists(QVGI32(args, 0)) ? 1.0 : 0.0); }
BUILTIN_HANDLER(F_GetType) { SetRValueReal(result, Audio_SoundGetType(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_GetName) { SetRValueString(result, Audio_SoundGetName(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SoundGetAsset) {
  const int32_t asset = Audio_SoundGetIdFromVoice(QVGI32(args, 0));
  // An asset of -1 means the voice has none; result is then left untouched, so no reference to
  // sound -1 reaches the script.
  if (asset != -1) SetRValueRef(result, RefKind::Sound, asset);
}

BUILTIN_HANDLER(F_SoundGain) {
  // Read in the order time, gain, index, from argument 2 down to argument 0, as in the emitter and
  // group gain builtins.
  const int32_t time = OptionalTime(argc, args);
  const float gain = QVGF(args, 1);
  Audio_SoundSetGain(QVGI32(args, 0), gain, static_cast<uint32_t>(time));
}
BUILTIN_HANDLER(F_SoundPitch) {
  const float pitch = QVGF(args, 1);
  Audio_SoundSetPitch(QVGI32(args, 0), pitch);
}
BUILTIN_HANDLER(F_SoundGetGain) { SetRValueReal(result, Audio_SoundGetGain(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SoundGetPitch) { SetRValueReal(result, Audio_SoundGetPitch(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SoundLength) { SetRValueReal(result, Audio_SoundGetDuration(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SoundSetTrackPosition) {
  // The track position is narrowed to float, while the loop start and loop end below reach the
  // engine as doubles.
  const float position = QVGF(args, 1);
  Audio_SoundSetPlaybackPosition(QVGI32(args, 0), position);
}
BUILTIN_HANDLER(F_SoundGetTrackPosition) { SetRValueReal(result, Audio_SoundGetPlaybackPosition(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SoundLoop) {
  const bool loop = QVGB(args, 1);
  Audio_LoopSetState(QVGI32(args, 0), loop);
}
BUILTIN_HANDLER(F_SoundGetLoop) { SetRValueBool(result, Audio_LoopGetState(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SoundLoopStart) {
  const double at = QVGR(args, 1);
  Audio_LoopSetStart(QVGI32(args, 0), at);
}
BUILTIN_HANDLER(F_SoundGetLoopStart) { SetRValueReal(result, Audio_LoopGetStart(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SoundLoopEnd) {
  const double at = QVGR(args, 1);
  Audio_LoopSetEnd(QVGI32(args, 0), at);
}
BUILTIN_HANDLER(F_SoundGetLoopEnd) { SetRValueReal(result, Audio_LoopGetEnd(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SoundGetListenerMask) {
  SetRValueInt32(result, static_cast<int32_t>(Audio_SoundGetListenerMask(QVGI32(args, 0))));
}
BUILTIN_HANDLER(F_SoundSetListenerMask) {
  const uint32_t mask = QVGU32(args, 1);
  Audio_SoundSetListenerMask(QVGI32(args, 0), mask);
}

// A constant answer: neither this nor audio_system_is_initialised asks the engine anything. Only
// audio_system_is_available reports its actual state.
BUILTIN_HANDLER(F_System) { SetRValueInt32(result, 1); }
BUILTIN_HANDLER(F_SystemIsAvailable) { SetRValueBool(result, Audio_EngineIsAvailable()); }
BUILTIN_HANDLER(F_SystemIsInitialised) { SetRValueBool(result, true); }
BUILTIN_HANDLER(F_ChannelNum) { Audio_EngineSetNumVoices(QVGI32(args, 0)); }

// The music builtins only write a line to the console. They raise no error and read no arguments,
// so a script that calls them carries on.
BUILTIN_HANDLER(F_PlayMusic) { ErrorConsole->Output("audio_play_music :: deprecated function\n"); }
BUILTIN_HANDLER(F_StopMusic) { ErrorConsole->Output("audio_stop_music :: deprecated function\n"); }
BUILTIN_HANDLER(F_PauseMusic) { ErrorConsole->Output("audio_pause_music :: deprecated function\n"); }
BUILTIN_HANDLER(F_ResumeMusic) { ErrorConsole->Output("audio_resume_music :: deprecated function\n"); }
BUILTIN_HANDLER(F_MusicGain) { ErrorConsole->Output("audio_music_gain :: deprecated function\n"); }
BUILTIN_HANDLER(F_MusicIsPlaying) {
  ErrorConsole->Output("audio_music_is_playing :: deprecated function\n");
  // A query needs an answer, so this one reports false explicitly where the other music builtins
  // leave result alone.
  SetRValueBool(result, false);
}

BUILTIN_HANDLER(F_GroupLoad) { SetRValueBool(result, Audio_GroupLoad(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_GroupUnload) { SetRValueBool(result, Audio_GroupUnload(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_GroupIsLoaded) { SetRValueBool(result, Audio_GroupIsLoaded(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_GroupLoadProgress) { SetRValueReal(result, Audio_GroupGetLoadProgress(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_GroupName) { SetRValueString(result, Audio_GroupGetName(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_GroupStopAll) { Audio_GroupStopAll(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_GroupSetGain) {
  const int32_t time = OptionalTime(argc, args);
  const float gain = QVGF(args, 1);
  Audio_GroupSetGain(QVGI32(args, 0), gain, time);
}
BUILTIN_HANDLER(F_GroupGetGain) { SetRValueReal(result, Audio_GroupGetGain(QVGI32(args, 0))); }

// A new array is the result before anything else, so a refusal answers it
// empty.
ScriptArray* ArrayResult(RValue* result) {
  // On a failed allocation result stays untouched and null is returned, so callers must test the
  // pointer before they fill the array.
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return nullptr;
  // From here result refers to the array, so items that the caller adds later through the returned
  // pointer show up in the script's answer.
  result->pArray = array;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  return array;
}

BUILTIN_HANDLER(F_GroupGetAssets) {
  ScriptArray* array = ArrayResult(result);
  // Read before the null test below, so a wrong kind of argument is still reported when no array
  // could be allocated.
  const std::vector<uint32_t> ids = Audio_GroupGetAssetIds(QVGI32(args, 0));
  // Each early return leaves the script with the empty array already stored in result. The resize
  // must succeed before items is indexed: for ids {4, 9} it makes two slots, which the loop then
  // fills in the engine's order.
  if (array == nullptr || ids.empty() || !ResizeRValueArray(array, static_cast<int32_t>(ids.size()))) return;
  for (size_t i = 0; i < ids.size(); ++i) SetRValueInt32(&array->items[i], static_cast<int32_t>(ids[i]));
}
BUILTIN_HANDLER(F_SoundGetAudioGroup) { SetRValueInt32(result, Audio_SoundGetGroupId(QVGI32(args, 0))); }

BUILTIN_HANDLER(F_CreateBufferSound) {
  int32_t v[6];
  // The six integers are read from last to first but passed on in script order. The new sound is
  // answered as a Sound reference, the kind that the play builtins read.
  for (int i = 5; i >= 0; --i) v[i] = QVGI32(args, i);
  SetRValueRef(result, RefKind::Sound, Audio_BufferSoundCreate(v[0], v[1], v[2], v[3], v[4], v[5]));
}
BUILTIN_HANDLER(F_FreeBufferSound) { SetRValueBool(result, Audio_BufferSoundFree(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_CreatePlayQueue) {
  const int32_t channels = QVGI32(args, 2), rate = QVGI32(args, 1);
  // The script passes buffer format settings as arguments 0, 1 and 2, read here as 2, 1, 0; the
  // final true is fixed and cannot be chosen by the script.
  SetRValueInt32(result, Audio_QueueCreate(QVGI32(args, 0), rate, channels, true));
}
BUILTIN_HANDLER(F_FreePlayQueue) { SetRValueBool(result, Audio_QueueFree(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_QueueSound) {
  const int32_t length = QVGI32(args, 3), offset = QVGI32(args, 2), buffer = QVGI32(args, 1);
  SetRValueInt32(result, Audio_QueueBuffer(QVGI32(args, 0), buffer, offset, length));
}

// Recording builtins in live-wallpaper mode report and then carry on.
void WallpaperReport(const char* name) {
  // Returns to the caller after reporting, so the handler still goes on to its engine call if
  // QVError itself returns.
  if (LiveWallpaperMode) QVError("Error :: %s invalid in a Live Wallpaper\n", name);
}
BUILTIN_HANDLER(F_StartRecording) {
  WallpaperReport("audio_start_recording");
  SetRValueInt32(result, Audio_InputStart(QVGI32(args, 0)));
}
BUILTIN_HANDLER(F_StopRecording) {
  WallpaperReport("audio_stop_recording");
  SetRValueInt32(result, Audio_InputStop(QVGI32(args, 0)));
}
BUILTIN_HANDLER(F_GetRecorderCount) {
  // Live-wallpaper mode answers 0 without a report and without asking the engine, so a script that
  // loops over the recorders has nothing to visit.
  SetRValueInt32(result, LiveWallpaperMode ? 0 : static_cast<int32_t>(Audio_InputGetCount()));
}
BUILTIN_HANDLER(F_GetRecorderInfo) {
  WallpaperReport("audio_get_recorder_info");
  SetRValueRef(result, RefKind::DsMap, Audio_InputGetInfo(QVGI32(args, 0)));
}

// Only a positive number counts as true: 1 gives true, while 0 and -1 both give false.
BUILTIN_HANDLER(F_CreateSyncGroup) { SetRValueInt32(result, Audio_SyncGroupCreate(QVGI32(args, 0) > 0)); }
BUILTIN_HANDLER(F_DestroySyncGroup) { Audio_SyncGroupFree(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_PlayInSyncGroup) {
  // The sound is read as a Sound reference, as in the play builtins, and before the group because
  // it has the higher index.
  const int32_t sound = QVGRef(args, 1, RefKind::Sound);
  SetRValueInt32(result, Audio_SyncGroupAddSound(QVGI32(args, 0), sound));
}
BUILTIN_HANDLER(F_StartSyncGroup) { Audio_SyncGroupPlay(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_PauseSyncGroup) { Audio_SyncGroupPause(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_ResumeSyncGroup) { Audio_SyncGroupResume(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_StopSyncGroup) { Audio_SyncGroupStop(QVGI32(args, 0)); }
BUILTIN_HANDLER(F_SyncGroupTrackPos) { SetRValueReal(result, Audio_SyncGroupGetPlaybackPosition(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SyncGroupDebug) {}
BUILTIN_HANDLER(F_SyncGroupIsPlaying) { SetRValueBool(result, Audio_SyncGroupIsPlaying(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_SyncGroupIsPaused) { SetRValueBool(result, Audio_SyncGroupIsPaused(QVGI32(args, 0))); }

BUILTIN_HANDLER(F_CreateStream) { SetRValueRef(result, RefKind::Sound, Audio_StreamCreate(QVGS(args, 0))); }
// Success is exactly 1 from the engine; any other answer becomes -1, not 0, so a script must
// compare the result and not test it for being nonzero.
BUILTIN_HANDLER(F_DestroyStream) { SetRValueReal(result, Audio_StreamFree(QVGI32(args, 0)) == 1 ? 1.0 : -1.0); }

// A bus argument: the payload of a struct of kind 26; null for anything else.
AudioBus* BusArgument(RValue* args, int32_t index) {
  const RValue* v = &args[index];
  // The order of the tests matters: the value kind shows that pObj is the payload, the null test
  // allows m_kind to be read, and m_kind is what justifies the unchecked static_cast below.
  if (GetRValueKind(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != OBJECT_KIND_AUDIO_BUS)
    return nullptr;
  return static_cast<AudioBus*>(v->pObj);
}

// A struct result; undefined when there is no object.
void SetStructResult(RValue* result, QVObjectBase* object) {
  // A null object leaves result as it came in, so the creating builtins need no failure branch of
  // their own.
  if (object != nullptr) SetRValueObject(result, object);
}

BUILTIN_HANDLER(F_BusCreate) { SetStructResult(result, Audio_BusCreate()); }
BUILTIN_HANDLER(F_EffectCreate) {
  // Registered with a count of -1 because the second argument is optional, so the handler has to
  // check for the first one itself.
  if (argc < 1) {
    QVError("audio_effect_create requires at least 1 argument");
    return;
  }
  QVObjectBase* init = nullptr;
  // A missing second argument and one that is not a struct are treated alike: init stays null and
  // nothing is reported.
  if (argc >= 2 && GetRValueKind(&args[1]) == VALUE_OBJECT) init = args[1].pObj;
  SetStructResult(result, Audio_EffectStructCreate(QVGI32(args, 0), init));
}
BUILTIN_HANDLER(F_EmitterBus) {
  const AudioBus* bus = BusArgument(args, 1);
  // Read even when the bus is null, so a wrong kind of emitter argument is still reported. An
  // argument that is not a bus then leaves the emitter's bus unchanged, quietly.
  const int32_t emitter = QVGI32(args, 0);
  if (bus != nullptr) Audio_EmitterSetBus(emitter, bus);
}
BUILTIN_HANDLER(F_EmitterGetBus) { SetStructResult(result, Audio_EmitterGetBus(QVGI32(args, 0))); }
BUILTIN_HANDLER(F_BusGetEmitters) {
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) return;
  // The array is stored before the bus is looked at, so an argument that is not a bus gets an
  // empty array as its answer.
  result->pArray = array;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  const AudioBus* bus = BusArgument(args, 0);
  if (bus == nullptr) return;
  const std::vector<uint32_t> ids = Audio_BusGetEmitterIds(bus);
  if (ids.empty() || !ResizeRValueArray(array, static_cast<int32_t>(ids.size()))) return;
  // The ids are stored as reals here, while audio_group_get_assets stores int32 values.
  for (size_t i = 0; i < ids.size(); ++i) SetRValueReal(&array->items[i], static_cast<int32_t>(ids[i]));
}
BUILTIN_HANDLER(F_BusClearEmitters) {
  // Does nothing, without a report, when the argument is not a bus.
  if (const AudioBus* bus = BusArgument(args, 0)) Audio_BusClearEmitters(bus);
}
BUILTIN_HANDLER(F_Debug) { Audio_EngineSetDebugMode(QVGB(args, 0)); }
// Stores a global flag and makes no engine call; nothing in these handlers reads it back.
BUILTIN_HANDLER(F_ThrowOnError) { g_AudioThrowOnError = QVGB(args, 0); }
BUILTIN_HANDLER(F_LinToDb) { SetRValueReal(result, Audio_LinToDb(QVGR(args, 0))); }
BUILTIN_HANDLER(F_DbToLin) { SetRValueReal(result, Audio_DbToLin(QVGR(args, 0))); }

}  // namespace

void Function_Sound_Register() {
  // Each entry is the script name, the handler and the argument count, with -1 for the builtins
  // that judge argc themselves. The handlers sit in an unnamed namespace, so this table is how
  // they are reached from outside. Being static, it outlives the call.
  static const FunctionEntry kFunctions[] = {
      {"audio_listener_position", F_ListenerPosition, 3},
      {"audio_listener_velocity", F_ListenerVelocity, 3},
      {"audio_listener_orientation", F_ListenerOrientation, 6},
      {"audio_emitter_create", F_EmitterCreate, 0},
      {"audio_emitter_free", F_EmitterFree, 1},
      {"audio_emitter_exists", F_EmitterExists, 1},
      {"audio_emitter_get_x", F_EmitterGetX, 1},
      {"audio_emitter_get_y", F_EmitterGetY, 1},
      {"audio_emitter_get_z", F_EmitterGetZ, 1},
      {"audio_emitter_position", F_EmitterPosition, 4},
      {"audio_emitter_get_vx", F_EmitterGetVX, 1},
      {"audio_emitter_get_vy", F_EmitterGetVY, 1},
      {"audio_emitter_get_vz", F_EmitterGetVZ, 1},
      {"audio_emitter_velocity", F_EmitterVelocity, 4},
      {"audio_emitter_falloff", F_EmitterFalloff, 4},
      {"audio_emitter_get_gain", F_EmitterGetGain, 1},
      {"audio_emitter_gain", F_EmitterGain, 2},
      {"audio_emitter_get_pitch", F_EmitterGetPitch, 1},
      {"audio_emitter_pitch", F_EmitterPitch, 2},
      {"audio_emitter_get_listener_mask", F_EmitterGetListenerMask, 1},
      {"audio_emitter_set_listener_mask", F_EmitterSetListenerMask, 2},
      {"audio_emitter_get_bus", F_EmitterGetBus, 1},
      {"audio_emitter_bus", F_EmitterBus, 2},
      {"audio_system", F_System, 0},
      {"audio_play_sound", F_PlaySound, -1},
      {"audio_play_sound_on", F_PlaySoundOn, -1},
      {"audio_play_sound_at", F_PlaySoundAt, -1},
      {"audio_play_sound_ext", F_PlaySoundExt, 1},
      {"audio_falloff_set_model", F_FalloffSetModel, 1},
      {"audio_stop_sound", F_StopSound, 1},
      {"audio_pause_sound", F_PauseSound, 1},
      {"audio_resume_sound", F_ResumeSound, 1},
      {"audio_pause_all", F_PauseAll, 0},
      {"audio_resume_all", F_ResumeAll, 0},
      {"audio_is_playing", F_IsPlaying, 1},
      {"audio_is_paused", F_IsPaused, 1},
      {"audio_exists", F_Exists, 1},
      {"audio_system_is_available", F_SystemIsAvailable, 0},
      {"audio_system_is_initialised", F_SystemIsInitialised, 0},
      {"audio_sound_is_playable", F_SoundIsPlayable, 1},
      {"audio_master_gain", F_MasterGain, 1},
      {"audio_get_type", F_GetType, 1},
      {"audio_channel_num", F_ChannelNum, 1},
      {"audio_play_music", F_PlayMusic, 2},
      {"audio_stop_music", F_StopMusic, 0},
      {"audio_pause_music", F_PauseMusic, 0},
      {"audio_resume_music", F_ResumeMusic, 0},
      {"audio_music_is_playing", F_MusicIsPlaying, 0},
      {"audio_music_gain", F_MusicGain, 2},
      {"audio_sound_gain", F_SoundGain, 2},
      {"audio_sound_pitch", F_SoundPitch, 2},
      {"audio_stop_all", F_StopAll, 0},
      {"audio_sound_length", F_SoundLength, 1},
      {"audio_listener_set_position", F_ListenerSetPosition, 4},
      {"audio_listener_set_velocity", F_ListenerSetVelocity, 4},
      {"audio_listener_set_orientation", F_ListenerSetOrientation, 7},
      {"audio_listener_get_data", F_ListenerGetData, 1},
      {"audio_set_master_gain", F_SetMasterGain, 2},
      {"audio_get_master_gain", F_GetMasterGain, 1},
      {"audio_sound_get_gain", F_SoundGetGain, 1},
      {"audio_sound_get_pitch", F_SoundGetPitch, 1},
      {"audio_get_name", F_GetName, 1},
      {"audio_sound_get_asset", F_SoundGetAsset, 1},
      {"audio_sound_set_track_position", F_SoundSetTrackPosition, 2},
      {"audio_sound_get_track_position", F_SoundGetTrackPosition, 1},
      {"audio_sound_loop", F_SoundLoop, 2},
      {"audio_sound_get_loop", F_SoundGetLoop, 1},
      {"audio_sound_loop_start", F_SoundLoopStart, 2},
      {"audio_sound_get_loop_start", F_SoundGetLoopStart, 1},
      {"audio_sound_loop_end", F_SoundLoopEnd, 2},
      {"audio_sound_get_loop_end", F_SoundGetLoopEnd, 1},
      {"audio_group_load", F_GroupLoad, 1},
      {"audio_group_unload", F_GroupUnload, 1},
      {"audio_group_is_loaded", F_GroupIsLoaded, 1},
      {"audio_group_load_progress", F_GroupLoadProgress, 1},
      {"audio_group_name", F_GroupName, 1},
      {"audio_group_stop_all", F_GroupStopAll, 1},
      {"audio_group_set_gain", F_GroupSetGain, 2},
      {"audio_group_get_gain", F_GroupGetGain, 1},
      {"audio_group_get_assets", F_GroupGetAssets, 1},
      {"audio_sound_get_audio_group", F_SoundGetAudioGroup, 1},
      {"audio_create_buffer_sound", F_CreateBufferSound, 6},
      {"audio_free_buffer_sound", F_FreeBufferSound, 1},
      {"audio_create_play_queue", F_CreatePlayQueue, 3},
      {"audio_free_play_queue", F_FreePlayQueue, 1},
      {"audio_queue_sound", F_QueueSound, 4},
      {"audio_start_recording", F_StartRecording, 1},
      {"audio_stop_recording", F_StopRecording, 1},
      {"audio_get_recorder_count", F_GetRecorderCount, 0},
      {"audio_get_recorder_info", F_GetRecorderInfo, 1},
      {"audio_sound_get_listener_mask", F_SoundGetListenerMask, 1},
      {"audio_sound_set_listener_mask", F_SoundSetListenerMask, 2},
      {"audio_get_listener_mask", F_GetListenerMask, 0},
      {"audio_set_listener_mask", F_SetListenerMask, 1},
      {"audio_get_listener_info", F_GetListenerInfo, 1},
      {"audio_get_listener_count", F_GetListenerCount, 0},
      {"audio_create_sync_group", F_CreateSyncGroup, 1},
      {"audio_destroy_sync_group", F_DestroySyncGroup, 1},
      {"audio_play_in_sync_group", F_PlayInSyncGroup, 4},
      {"audio_start_sync_group", F_StartSyncGroup, 1},
      {"audio_pause_sync_group", F_PauseSyncGroup, 1},
      {"audio_resume_sync_group", F_ResumeSyncGroup, 1},
      {"audio_stop_sync_group", F_StopSyncGroup, 1},
      {"audio_sync_group_get_track_pos", F_SyncGroupTrackPos, 1},
      {"audio_sync_group_debug", F_SyncGroupDebug, 1},
      {"audio_sync_group_is_playing", F_SyncGroupIsPlaying, 1},
      {"audio_sync_group_is_paused", F_SyncGroupIsPaused, 1},
      {"audio_create_stream", F_CreateStream, 1},
      {"audio_destroy_stream", F_DestroyStream, 1},
      {"audio_bus_create", F_BusCreate, 0},
      {"audio_effect_create", F_EffectCreate, -1},
      {"audio_bus_get_emitters", F_BusGetEmitters, 1},
      {"audio_bus_clear_emitters", F_BusClearEmitters, 1},
      {"audio_debug", F_Debug, 1},
      {"audio_throw_on_error", F_ThrowOnError, 1},
      {"lin_to_db", F_LinToDb, 1},
      {"db_to_lin", F_DbToLin, 1},
  };
  // Stops the build when an entry is added or dropped without updating the number, so a lost line
  // in the long table cannot go unnoticed.
  static_assert(sizeof kFunctions / sizeof kFunctions[0] == 117);
  Function_AddTable(kFunctions);
}
