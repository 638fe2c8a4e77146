/*
 * Gives scripts access to animation curves and sequences: finding, creating, testing and
 * destroying them, evaluating curve channels, and making tracks, keyframes and points. The
 * builtins write a default result first, then turn the first argument into an object pointer where
 * they take one, and replace the default only on success. An object may arrive as a struct, whose
 * kind is checked before any cast, or as an index or reference looked up in g_AnimCurves or
 * g_Sequences. The table at the end binds script names to these handlers, and AnimCurve_Functions
 * hands it out.
 */
#include <cstring>
#include <iterator>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Object/Object_Type.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Track.h"

namespace {

// Puts an object into the result. The old content is released first, because overwriting the union
// would lose whatever it held. The kind is written along with the pointer, so the value is never
// left as a number with an object inside.
void SetObject(RValue* result, QVObjectBase* object) {
  FreeRValue(result);
  result->pObj = object;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

// Returns the object only if the value is a struct of exactly this kind. The static_casts in this
// code rely on that test. Null stands for a non-object, an empty pointer and a wrong kind alike,
// so callers cannot tell these apart.
QVObjectBase* StructOf(const RValue* v, uint32_t kind) {
  if (GetRValueKind(v) != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != kind) return nullptr;
  return v->pObj;
}

// Looks up an argument that is not a struct, passing the table's current count as the bound for
// the index check. It works for both tables because it needs only count() and Get().
template <typename Table>
auto* SlotArg(RValue* args, RefKind refType, const Table& table) {
  const int32_t index = QVGRefChecked(args, 0, refType, table.count(), nullptr);
  return table.Get(index);
}

// A struct of the wrong kind gives null here and is not tried as an index. Struct arguments skip
// the table, so a curve is accepted this way whether or not it has a slot.
AnimationCurve* AnimCurve_FromArg(RValue* args) {
  if (GetRValueKind(&args[0]) == VALUE_OBJECT)
    return static_cast<AnimationCurve*>(StructOf(&args[0], OBJECT_KIND_ANIMCURVE));
  return SlotArg(args, RefKind::AnimCurve, g_AnimCurves);
}

// Same as for curves, with one more form: a string is looked up as a sequence name. The string
// test must come before SlotArg, which would treat the value as an index.
CSequence* Sequence_FromArg(RValue* args) {
  if (GetRValueKind(&args[0]) == VALUE_OBJECT) return static_cast<CSequence*>(StructOf(&args[0], OBJECT_KIND_SEQUENCE));
  if (GetRValueKind(&args[0]) == VALUE_STRING) return Sequence_FindByName(&g_Sequences, QVGS(args, 0));
  return SlotArg(args, RefKind::Sequence, g_Sequences);
}

void F_AnimCurveGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 1) {
    QVError("animcurve_get() - requires a curve ID");
    return;
  }
  AnimationCurve* curve = AnimCurve_FromArg(args);
  if (curve == nullptr) QVError("animcurve_get() - specified curve not valid");
  else SetObject(result, curve);
}

void F_AnimCurveGetChannel(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 2) {
    QVError("animcurve_get_channel() - wrong number of arguments");
    return;
  }
  AnimationCurve* curve;
  if (GetRValueKind(&args[0]) == VALUE_OBJECT) {
    curve = static_cast<AnimationCurve*>(StructOf(&args[0], OBJECT_KIND_ANIMCURVE));
    if (curve == nullptr) {
      QVError("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
      return;
    }
  } else {
    curve = g_AnimCurves.Get(QVGI32(args, 0));
    // An index without a curve leaves the result at -1 with no message, unlike a bad struct, which
    // is reported above.
    if (curve == nullptr) return;
  }
  if (GetRValueKind(&args[1]) == VALUE_STRING) {
    const char* name = QVGS(args, 1);
    for (AnimationCurveChannel* channel : curve->m_channels) {
      // Slots and names may be null, so both are tested before strcmp. The comparison is exact,
      // including case, and the first match wins.
      if (channel != nullptr && channel->m_name != nullptr && strcmp(channel->m_name, name) == 0) {
        SetObject(result, channel);
        return;
      }
    }
    // No channel has this name: the result stays -1 and no error is raised.
    return;
  }
  const int32_t index = QVGI32(args, 1);
  // The size is cast to signed so that a negative index compares correctly. With three channels, 0
  // to 2 are accepted, while -1 and 3 are reported.
  if (index < 0 || index >= static_cast<int32_t>(curve->m_channels.size())) {
    QVError("animcurve_get_channel() - specified channel index out of range");
    return;
  }
  AnimationCurveChannel* channel = curve->m_channels[static_cast<size_t>(index)];
  if (channel == nullptr) QVError("animcurve_get_channel() - specified channel is invalid");
  else SetObject(result, channel);
}

void F_AnimCurveGetChannelIndex(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 2) {
    QVError("animcurve_get_channel_index() - wrong number of arguments");
    return;
  }
  AnimationCurve* curve = AnimCurve_FromArg(args);
  if (curve == nullptr) {
    QVError("animcurve_get() - specified curve not valid");
    return;
  }
  if (GetRValueKind(&args[1]) != VALUE_STRING) {
    QVError("animcurve_get_channel() - second parameter must be channel name");
    return;
  }
  const char* name = QVGS(args, 1);
  for (size_t i = 0; i < curve->m_channels.size(); ++i) {
    const AnimationCurveChannel* channel = curve->m_channels[i];
    if (channel != nullptr && channel->m_name != nullptr && strcmp(channel->m_name, name) == 0) {
      // The position counts empty slots too, so it can be passed to animcurve_get_channel as it
      // is. With an empty slot 0 and the match in slot 1, the answer is 1.
      SetRValueReal(result, static_cast<double>(i));
      return;
    }
  }
}

void F_AnimCurveChannelEvaluate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Errors here answer 0 and not the -1 used by the other builtins.
  SetRValueReal(result, 0.0);
  if (argc != 2) {
    QVError("animcurve_channel_evaluate() - wrong number of arguments");
    return;
  }
  auto* channel = static_cast<AnimationCurveChannel*>(StructOf(&args[0], OBJECT_KIND_ANIMCURVE_CHANNEL));
  if (channel == nullptr) {
    QVError("animcurve_channel_evaluate() - first parameter is not valid animation curve channel");
    return;
  }
  SetRValueReal(result, channel->Evaluate(QVGF(args, 1)));
}

void F_AnimCurveCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, -1.0);
  AnimationCurve* curve = AnimCurve_New();
  if (curve == nullptr) QVError("animcurve_create() - could not create new curve");
  else SetObject(result, curve);
}

void F_SequenceCreate(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, -1.0);
  CSequence* sequence = Sequence_New(&g_Sequences);
  if (sequence == nullptr) QVError("sequence_create() - could not create new sequence");
  else SetObject(result, sequence);
}

void F_AnimCurveDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 1) QVError("animcurve_destroy() - requires a curve ID or object");
  // Too many arguments are only reported and the first is still used; with none there is nothing
  // to read, so the call ends here.
  if (argc < 1) return;
  AnimationCurve* curve = AnimCurve_FromArg(args);
  // The order of tests matters: the flag can be read only once the curve is known to exist, and
  // only curves not made in the IDE reach the removal.
  if (curve == nullptr) QVError("animcurve_destroy() - specified curve not valid");
  else if (curve->m_createdInIDE) QVError("animcurve_destroy() - can't delete a curve created in the IDE");
  else AnimCurve_Remove(curve);
}

void F_SequenceDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 1) QVError("sequence_destroy() - requires a sequence ID or object");
  if (argc < 1) return;
  CSequence* sequence = Sequence_FromArg(args);
  // Follows the same order as animcurve_destroy: existence, then the IDE flag, then deletion from
  // g_Sequences.
  if (sequence == nullptr) QVError("sequence_destroy() - specified sequence not valid");
  else if (sequence->m_createdInIDE) QVError("sequence_destroy() - can't delete a sequence created in the IDE");
  else Sequence_Delete(&g_Sequences, sequence);
}

void F_SequenceGet(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 1) QVError("sequence_get() - requires a sequence ID");
  if (argc < 1) return;
  CSequence* sequence = Sequence_FromArg(args);
  if (sequence == nullptr) QVError("sequence_get() - specified sequence not valid");
  else SetObject(result, sequence);
}

// Answers without raising errors of its own, as a missing object is a normal outcome here. Each
// kind of argument has its own test, and a string goes through the integer conversion rather than
// a name lookup.
template <typename Table>
bool SlotExists(RValue* args, uint32_t objectKind, RefKind refType, const Table& table) {
  const RValue* a = &args[0];
  switch (GetRValueKind(a)) {
    case VALUE_OBJECT: {
      const QVObjectBase* object = StructOf(a, objectKind);
      if (object == nullptr) return false;
      // A struct counts as existing only if this very pointer is in a slot. Being of the right
      // kind is not enough, so a struct that has no slot gives false.
      for (const auto* slot : table.slots)
        if (slot == object) return true;
      return false;
    }
    case VALUE_UNDEFINED: return false;
    // The reference's type is compared before its index is used; otherwise a sequence reference
    // with index 3 would match curve 3.
    case VALUE_REF: return RefTypeOf(a) == refType && table.Get(RefIndexOf(a)) != nullptr;
    default: return table.Get(QVGI32(args, 0)) != nullptr;
  }
}

void F_AnimCurveExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 1) {
    QVError("animcurve_exists() - requires an animcurve ID or struct");
    return;
  }
  SetRValueReal(result, SlotExists(args, OBJECT_KIND_ANIMCURVE, RefKind::AnimCurve, g_AnimCurves) ? 1.0 : 0.0);
}

void F_SequenceExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 1) {
    QVError("sequence_exists() - requires a sequence ID or struct");
    return;
  }
  SetRValueReal(result, SlotExists(args, OBJECT_KIND_SEQUENCE, RefKind::Sequence, g_Sequences) ? 1.0 : 0.0);
}

void F_AnimCurveChannelNew(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, -1.0);
  // The new channel belongs to no curve yet. The result receives the pointer, and this function
  // keeps no other.
  if (auto* channel = new AnimationCurveChannel()) SetObject(result, channel);
}

void F_AnimCurvePointNew(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueReal(result, -1.0);
  if (auto* point = new CurvePoint()) SetObject(result, point);
}

// The keyframe-data class a script may make, by keyframe type: audio-effect
// keyframes (19) are not made by the factories.
const char* ScriptKeyframeDataClass(int32_t type) {
  return type == TRACK_TYPE_AUDIO_EFFECT ? nullptr : KeyframeType_DataClass(type);
}

// The factories' shared steps: the count check goes on with the first
// argument; an unknown type code gives -1 after the message.
int32_t FactoryType(RValue* result, int32_t argc, RValue* args, const char* countMessage) {
  SetRValueReal(result, -1.0);
  if (argc != 1) QVError("%s", countMessage);
  // Without an argument the type becomes -1, and the caller puts that through the same type lookup
  // as any other code.
  return argc >= 1 ? QVGI32(args, 0) : -1;
}

void F_SequenceTrackNew(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t type = FactoryType(result, argc, args, "sequencetrack_new() - requires a type parameter");
  // Track types have their own test, so the exclusion of audio-effect keyframes does not apply to
  // tracks.
  if (SequenceTrack_TypeName(type) == nullptr) {
    QVError("Unsupported track type");
    return;
  }
  if (SequenceTrack* track = SequenceTrack_New(type)) SetObject(result, track);
}

void F_SequenceKeyframeNew(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t type = FactoryType(result, argc, args, "sequencekeyframe_new() - requires a type parameter");
  // A keyframe exists for every type that has keyframe data.
  if (ScriptKeyframeDataClass(type) == nullptr) {
    QVError("Unsupported keyframe type");
    return;
  }
  if (SequenceKeyframeBase* key = SequenceKeyframe_New(type)) SetObject(result, key);
}

void F_SequenceKeyframeDataNew(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const int32_t type = FactoryType(result, argc, args, "sequencekeyframedata_new() - requires a type parameter");
  // The class name serves only as a yes or no here; the object itself is made from the type code.
  const char* cls = ScriptKeyframeDataClass(type);
  if (cls == nullptr) {
    QVError("Unsupported keyframe type");
    return;
  }
  if (SequenceKeyframeData* data = SequenceKeyframeData_New(type)) SetObject(result, data);
}

void F_SequenceGetObjects(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 1) {
    QVError("sequence_get_objects() - wrong number of arguments");
    return;
  }
  const CSequence* sequence = Sequence_FromArg(args);
  if (sequence == nullptr) return;
  const std::vector<int32_t> objects = Sequence_GetObjects(sequence);
  ScriptArray* array = NewResultArray(result);
  // The result array already exists at this point, so a sequence without objects yields an empty
  // array and not -1. The resize must succeed before the loop below writes to items.
  if (array == nullptr || objects.empty() || !ResizeRValueArray(array, static_cast<int32_t>(objects.size()))) return;
  for (size_t i = 0; i < objects.size(); ++i) SetRValueRef(&array->items[i], RefKind::Object, objects[i]);
}

void F_SequenceInstanceOverrideObject(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  if (argc != 3) {
    QVError("sequence_instance_override_object() - wrong number of arguments");
    return;
  }
  auto* instance = static_cast<SequenceInstance*>(StructOf(&args[0], OBJECT_KIND_SEQUENCE_INSTANCE));
  if (instance == nullptr) {
    QVError("sequence_instance_override_object() - specified sequence instance is not valid");
    return;
  }
  // The instance stores only an index, so its sequence is looked up again for each call. If that
  // slot is empty, the call ends without a message.
  CSequence* sequence = g_Sequences.Get(instance->m_sequenceIndex);
  if (sequence == nullptr) return;
  const int32_t object = QVGRefChecked(args, 1, RefKind::Object, ObjectTypeTable.count, nullptr);
  const int32_t id = QVGI32(args, 2);
  // The result is not updated afterwards, so a script sees -1 on success as well as on failure.
  SequenceInstance_OverrideObject(instance, sequence, object, id, -1);
}

// Each row holds the script name, the handler and the number of arguments. The handlers that take
// arguments also check the count themselves, so a changed number must be changed in both places.
constexpr FunctionEntry kAnimCurveFunctions[] = {
    {"animcurve_get", F_AnimCurveGet, 1},
    {"animcurve_get_channel", F_AnimCurveGetChannel, 2},
    {"animcurve_get_channel_index", F_AnimCurveGetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_AnimCurveChannelEvaluate, 2},
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"animcurve_create", F_AnimCurveCreate, 0},
    {"animcurve_destroy", F_AnimCurveDestroy, 1},
    {"animcurve_exists", F_AnimCurveExists, 1},
    {"animcurve_channel_new", F_AnimCurveChannelNew, 0},
    {"animcurve_point_new", F_AnimCurvePointNew, 0},
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1},
    {"sequence_keyframedata_new", F_SequenceKeyframeDataNew, 1},
    {"sequence_track_new", F_SequenceTrackNew, 1},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
};

}  // namespace

// The table has static storage, so the returned pointer stays valid after the call. The count
// comes from the array itself and follows when a row is added.
FunctionBlock AnimCurve_Functions() {
  return {kAnimCurveFunctions, static_cast<int32_t>(std::size(kAnimCurveFunctions))};
}
