// The script properties of sequence instances, and the table that gives a
// track its parameter kind from its name.
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Track.h"

namespace {

SequenceInstance* Of(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_SEQUENCE_INSTANCE ? static_cast<SequenceInstance*>(self)
                                                                          : nullptr;
}

// A whole-property read (an index is refused).
template <typename F>
RValue* Read(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F read) {
  SequenceInstance* s = Of(self);
  if (s == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  read(s, result);
  return result;
}

// A whole-property write of args[0]; the index rides in args[1].
template <typename F>
RValue* Write(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F write) {
  SequenceInstance* s = Of(self);
  if (s == nullptr || args == nullptr || args[0] == nullptr || !Sequence_WholeAccess(argc, args, 1)) return result;
  write(s, args[0]);
  return result;
}

float Real(RValue* v) { return static_cast<float>(QVGR(v, 0)); }

RValue* GetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) {
    if (CSequence* sequence = g_Sequences.Get(s->m_sequenceIndex)) Sequence_SetStruct(r, sequence);
    else SetRValueReal(r, s->m_sequenceIndex);
  });
}
RValue* SetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) {
    CSequence* chosen = nullptr;
    if (GetRValueKind(v) == VALUE_OBJECT) {
      if (v->pObj == nullptr) return ErrorConsole->Output("sequence property - invalid sequence specified\n");
      if (v->pObj->m_kind != OBJECT_KIND_SEQUENCE)
        return ErrorConsole->Output("sequence property - specified object is not a sequence\n");
      chosen = static_cast<CSequence*>(v->pObj);
    } else {
      chosen = g_Sequences.Get(QVGI32(v, 0));
      if (chosen == nullptr) return ErrorConsole->Output("sequence property - specified sequence does not exist\n");
    }
    s->m_sequenceIndex = chosen->m_index;
    GC_WriteBarrier(s, chosen);
    ErrorConsole->Output("setting sequence ID %d!!!\n", chosen->m_index);
  });
}
RValue* GetHeadPosition(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_headPosition); });
}
RValue* SetHeadPosition(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) {
    float head = Real(v);
    if (!(head > 0.0f)) head = 0.0f;
    if (const CSequence* sequence = g_Sequences.Get(s->m_sequenceIndex))
      if (!(head < sequence->m_length)) head = sequence->m_length;
    s->m_headPosition = s->m_lastHeadPosition = head;
  });
}
RValue* GetHeadDirection(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_headDirection); });
}
RValue* SetHeadDirection(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) {
    const float d = Real(v);
    if (d > 0.0f) s->m_headDirection = 1.0f;
    else if (d < 0.0f) s->m_headDirection = -1.0f;
  });
}
RValue* GetSpeedScale(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_speedScale); });
}
RValue* SetSpeedScale(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) { s->m_speedScale = Real(v); });
}
RValue* GetVolume(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_volume); });
}
RValue* SetVolume(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) {
    const float volume = Real(v);
    s->m_volume = volume > 0.0f ? volume : 0.0f;
  });
}
RValue* GetPaused(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_paused ? 1 : 0); });
}
RValue* GetFinished(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args,
              [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_finished ? 1 : 0); });
}
// The instance's evaluation nodes, in list order; none exist until the
// tracks are evaluated.
RValue* GetActiveTracks(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  if (SequenceInstance* s = Of(self)) SequenceEvalNode_SetListValue(result, s->m_activeTracks);
  return result;
}

bool PlaysInstance(const CLayerElement* e, const SequenceInstance* s) {
  return e != nullptr && (e->m_type & LAYER_ELEMENT_KIND_MASK) == LAYER_ELEMENT_SEQUENCE &&
         static_cast<const CLayerSequenceElement*>(e)->m_instanceIndex == s->m_index;
}

RValue* GetElementId(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance* s, RValue* r) {
    CRoom* room = Room_GetCurrent();
    if (room != nullptr && s->m_elementId != -1 &&
        PlaysInstance(Layer_FindElementById(room, s->m_elementId, nullptr), s))
      return SetRValueReal(r, s->m_elementId);
    s->m_elementId = -1;
    if (room != nullptr)
      for (CLayer* layer = room->layerContainers.layers.head; layer != nullptr && s->m_elementId == -1;
           layer = layer->m_flink)
        for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink)
          if (PlaysInstance(e, s)) {
            s->m_elementId = e->m_id;
            break;
          }
    SetRValueReal(r, s->m_elementId);
  });
}
RValue* GetAsyncLoad(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance*, RValue* r) { SetRValueReal(r, g_CurrentAsyncMap); });
}
RValue* GetEventData(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Read(self, result, argc, args, [](SequenceInstance*, RValue* r) { SetRValueReal(r, EventDataMap); });
}

template <typename G>
void* Fn(G g) {
  return reinterpret_cast<void*>(g);
}

const QVObjectBase::NativeProperty kInstanceProperties[] = {
    {"sequence", Fn(&GetSequence), Fn(&SetSequence)},
    {"headPosition", Fn(&GetHeadPosition), Fn(&SetHeadPosition)},
    {"headDirection", Fn(&GetHeadDirection), Fn(&SetHeadDirection)},
    {"speedScale", Fn(&GetSpeedScale), Fn(&SetSpeedScale)},
    {"volume", Fn(&GetVolume), Fn(&SetVolume)},
    {"paused", Fn(&GetPaused), nullptr},
    {"finished", Fn(&GetFinished), nullptr},
    {"activeTracks", Fn(&GetActiveTracks), nullptr},
    {"elementID", Fn(&GetElementId), nullptr},
    {"async_load", Fn(&GetAsyncLoad), nullptr},
    {"event_data", Fn(&GetEventData), nullptr},
};
QVObjectBase* s_InstancePrototype = nullptr;

}  // namespace

void SequenceInstance_InitPrototype(SequenceInstance* instance) {
  QVObjectBase::InitNativeStruct(instance, &s_InstancePrototype, "SequenceInstance", "SequenceInstancePrototype",
                                 kInstanceProperties,
                                 static_cast<int32_t>(sizeof kInstanceProperties / sizeof kInstanceProperties[0]));
}

void SequenceTrack_SubTypeFromName(SequenceTrack* track) {
  if (track != nullptr) track->m_subType = Sequence_ParameterKindOfName(track->m_name);
}

namespace {

SequenceTrack* TrackOf(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<SequenceTrack*>(self) : nullptr;
}

template <typename F>
RValue* ReadTrack(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F read) {
  SequenceTrack* t = TrackOf(self);
  if (t == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  read(t, result);
  return result;
}
template <typename F>
RValue* WriteTrack(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F write) {
  SequenceTrack* t = TrackOf(self);
  if (t == nullptr || args == nullptr || args[0] == nullptr || !Sequence_WholeAccess(argc, args, 1)) return result;
  write(t, args[0]);
  return result;
}

RValue* GetType(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) { SetRValueReal(r, t->m_type); });
}
RValue* GetName(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args,
                   [](SequenceTrack* t, RValue* r) { SetRValueString(r, t->m_name != nullptr ? t->m_name : ""); });
}
RValue* SetName(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) {
    t->SetName(QVGS(v, 0));
    SequenceTrack_SubTypeFromName(t);
  });
}
RValue* GetSubType(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) { SetRValueReal(r, t->m_subType); });
}
RValue* GetTraits(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) { SetRValueInt32(r, t->m_traits); });
}
RValue* SetTraits(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) { t->m_traits = QVGI32(v, 0); });
}
RValue* GetChildTracks(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) {
    std::vector<QVObjectBase*> children;
    for (SequenceTrack* c = t->m_firstChild; c != nullptr; c = c->m_next) children.push_back(c);
    Sequence_SetStructArray(r, children.data(), static_cast<int32_t>(children.size()));
  });
}

// Present attribute: the flag reads false.
template <int32_t kKind>
RValue* GetFlag(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args,
                   [](SequenceTrack* t, RValue* r) { SetRValueReal(r, t->HasAttribute(kKind) ? 0 : 1); });
}
template <int32_t kKind>
RValue* SetFlag(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) {
    const bool on = QVGB(v, 0);
    if (on == !t->HasAttribute(kKind)) return;
    if (!on) {
      if (kKind == TrackAttribute::kHidden) t->AddAttribute(new TrackHiddenAttribute());
      else t->AddAttribute(new TrackDisabledAttribute());
      return;
    }
    if (auto* slot = t->m_attributes->Find(kKind)) {
      delete slot->value;
      t->m_attributes->Remove(kKind);
    }
  });
}
RValue* GetLinked(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args,
                   [](SequenceTrack* t, RValue* r) { SetRValueReal(r, t->LinkedTrack() != nullptr ? 1 : 0); });
}
RValue* GetLinkedTrack(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) {
    if (SequenceTrack* linked = t->LinkedTrack()) Sequence_SetStruct(r, linked);
    else SetRValueReal(r, -1);
  });
}
RValue* GetKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) {
    SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(t);
    if (store == nullptr) return SetRValueReal(r, -1);
    Sequence_SetStructArray(r, reinterpret_cast<QVObjectBase* const*>(store->keys), store->count);
  });
}

const QVObjectBase::NativeProperty kTrackProperties[] = {
    {"type", Fn(&GetType), nullptr},
    {"name", Fn(&GetName), Fn(&SetName)},
    {"subType", Fn(&GetSubType), nullptr},
    {"traits", Fn(&GetTraits), Fn(&SetTraits)},
    {"tracks", Fn(&GetChildTracks), nullptr},
    {"visible", Fn(&GetFlag<TrackAttribute::kHidden>), Fn(&SetFlag<TrackAttribute::kHidden>)},
    {"enabled", Fn(&GetFlag<TrackAttribute::kDisabled>), Fn(&SetFlag<TrackAttribute::kDisabled>)},
    {"linked", Fn(&GetLinked), nullptr},
    {"linkedTrack", Fn(&GetLinkedTrack), nullptr},
    {"keyframes", Fn(&GetKeyframes), nullptr},
};

RValue* GetInterpolation(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadTrack(self, result, argc, args, [](SequenceTrack* t, RValue* r) {
    auto* sampled = dynamic_cast<SampledTrack*>(t);
    SetRValueReal(r, sampled != nullptr ? sampled->m_interpolation : 0);
  });
}
RValue* SetInterpolation(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteTrack(self, result, argc, args, [](SequenceTrack* t, RValue* v) {
    auto* sampled = dynamic_cast<SampledTrack*>(t);
    if (sampled == nullptr) return;
    const int32_t mode = QVGI32(v, 0);
    if (mode == SampledTrack::kStep || mode == SampledTrack::kLinear) sampled->m_interpolation = mode;
    else
      ErrorConsole->Output("Trying to set interpolation property of track to out-of-bounds value %f\n",
                           static_cast<double>(mode));
  });
}
const QVObjectBase::NativeProperty kInterpolationProperty[] = {
    {"interpolation", Fn(&GetInterpolation), Fn(&SetInterpolation)}};

}  // namespace

const QVObjectBase::NativeProperty* SequenceTrack_BaseProperties() { return kTrackProperties; }
const QVObjectBase::NativeProperty* SequenceTrack_InterpolationProperty() { return kInterpolationProperty; }
