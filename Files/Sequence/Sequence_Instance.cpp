#include "Files/Sequence/Sequence_Instance.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Platform/MemoryManager.h"

SequenceInstanceTable g_SequenceInstances;

namespace {

// The tables start with room for 8 entries.
constexpr size_t kTableStart = 8;

SequenceInstance* Of(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_SEQUENCE_INSTANCE ? static_cast<SequenceInstance*>(self)
                                                                          : nullptr;
}


template <typename F>
RValue* Read(QVObjectBase* self, RValue* result, F read) {
  if (SequenceInstance* s = Of(self)) read(s, result);
  return result;
}

template <typename F>
RValue* Write(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F write) {
  SequenceInstance* s = Of(self);
  if (s != nullptr && argc > 0 && args != nullptr && args[0] != nullptr) write(s, args[0]);
  return result;
}

#define FLOAT_PROPERTY(Name, field)                                                                   \
  RValue* Get##Name(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {           \
    return Read(self, result, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->field); });    \
  }                                                                                                   \
  RValue* Set##Name(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) { \
    return Write(self, result, argc, args,                                                            \
                 [](SequenceInstance* s, RValue* v) { s->field = static_cast<float>(QVGR(v, 0)); });  \
  }

FLOAT_PROPERTY(HeadPosition, m_headPosition)
FLOAT_PROPERTY(HeadDirection, m_headDirection)
FLOAT_PROPERTY(SpeedScale, m_speedScale)
FLOAT_PROPERTY(Volume, m_volume)
#undef FLOAT_PROPERTY

RValue* GetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  return Read(self, result, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_sequenceIndex); });
}
RValue* SetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return Write(self, result, argc, args, [](SequenceInstance* s, RValue* v) { s->m_sequenceIndex = QVGI32(v, 0); });
}
RValue* GetPaused(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  return Read(self, result, [](SequenceInstance* s, RValue* r) { SetRValueBool(r, s->m_paused != 0); });
}
RValue* GetFinished(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  return Read(self, result, [](SequenceInstance* s, RValue* r) { SetRValueBool(r, s->m_finished != 0); });
}
RValue* GetElementId(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t, RValue**) {
  return Read(self, result, [](SequenceInstance* s, RValue* r) { SetRValueReal(r, s->m_elementId); });
}
// The evaluated tracks, the asynchronous map and the event data belong to
// the sequence player; until it runs they read as undefined.
RValue* GetNothing(QVObjectBase*, QVObjectBase*, RValue* result, int32_t, RValue**) {
  SetRValueUndefined(result);
  return result;
}

template <typename G>
void* Fn(G g) {
  return reinterpret_cast<void*>(g);
}

const QVObjectBase::NativeProperty kProperties[] = {
    {"sequence", Fn(&GetSequence), Fn(&SetSequence)},
    {"headPosition", Fn(&GetHeadPosition), Fn(&SetHeadPosition)},
    {"headDirection", Fn(&GetHeadDirection), Fn(&SetHeadDirection)},
    {"speedScale", Fn(&GetSpeedScale), Fn(&SetSpeedScale)},
    {"volume", Fn(&GetVolume), Fn(&SetVolume)},
    {"paused", Fn(&GetPaused), nullptr},
    {"finished", Fn(&GetFinished), nullptr},
    {"activeTracks", Fn(&GetNothing), nullptr},
    {"elementID", Fn(&GetElementId), nullptr},
    {"async_load", Fn(&GetNothing), nullptr},
    {"event_data", Fn(&GetNothing), nullptr},
};
QVObjectBase* s_Prototype = nullptr;

const char* EventName(int32_t event) {
  switch (event) {
    case 0: return "event_create";
    case 1: return "event_destroy";
    case 3: return "event_step";
    case 12: return "event_clean_up";
    default: return nullptr;
  }
}

}  // namespace

SequenceInstance::SequenceInstance() : SequenceObjectBase(OBJECT_KIND_SEQUENCE_INSTANCE, "SequenceInstance") {
  m_instances.reserve(kTableStart);
  m_sounds.reserve(kTableStart);
  m_particleSystems.reserve(kTableStart);
  QVObjectBase::InitNativeStruct(this, &s_Prototype, "SequenceInstance", "SequenceInstancePrototype", kProperties,
                                 static_cast<int32_t>(sizeof kProperties / sizeof kProperties[0]));
}

SequenceInstance::~SequenceInstance() {
  SequenceInstanceTable& t = g_SequenceInstances;
  if (m_index >= 0 && m_index < t.capacity && t.slots[m_index] == this) {
    t.slots[m_index] = nullptr;
    t.live -= 1;
  }
}

SequenceInstance* SequenceInstance_New() {
  SequenceInstanceTable& t = g_SequenceInstances;
  if (t.live == t.capacity) {
    const int32_t grown = t.capacity == 0 ? 1 : t.capacity * 2;
    void* mem = MemoryManager::Realloc(t.slots, sizeof(SequenceInstance*) * static_cast<uint64_t>(grown), __FILE__,
                                       __LINE__, false);
    if (mem == nullptr) return nullptr;
    t.slots = static_cast<SequenceInstance**>(mem);
    for (int32_t k = t.capacity; k < grown; ++k) t.slots[k] = nullptr;
    t.capacity = grown;
  }
  auto* instance = new SequenceInstance();
  if (instance == nullptr) return nullptr;
  int32_t slot = 0;
  while (t.slots[slot] != nullptr) ++slot;
  t.slots[slot] = instance;
  t.live += 1;
  instance->m_index = slot;
  GC_CreateRootSet();
  GC_AddRoot(instance);
  return instance;
}

SequenceInstance* SequenceInstance_Get(int32_t index) {
  const SequenceInstanceTable& t = g_SequenceInstances;
  return index >= 0 && index < t.capacity ? t.slots[index] : nullptr;
}

void SequenceInstance_Unregister(SequenceInstance* instance) {
  if (instance == nullptr) return;
  SequenceInstanceTable& t = g_SequenceInstances;
  if (instance->m_index >= 0 && instance->m_index < t.capacity && t.slots[instance->m_index] == instance) {
    t.slots[instance->m_index] = nullptr;
    t.live -= 1;
  }
  instance->m_index = -1;
  GC_RemoveRoot(instance);
}

void SequenceInstance_PerformEvent(CRoom*, SequenceInstance* instance, int32_t event) {
  if (instance == nullptr) return;
  CSequence* sequence = g_Sequences.Get(instance->m_sequenceIndex);
  const char* name = EventName(event);
  if (sequence == nullptr || name == nullptr) return;
  const RValue* method = QVObjectBase::FindMember(sequence, name);
  if (method == nullptr || GetRValueKind(method) != VALUE_OBJECT || method->pObj == nullptr ||
      method->pObj->m_kind != OBJECT_KIND_FUNCTION)
    return;
  RValue result;
  SetRValueUndefined(&result);
  CallBoundMethod(instance, instance, &result, method, 0, nullptr);
  FreeRValue(&result);
}

void SequenceInstance_FreeAll() {
  SequenceInstanceTable& t = g_SequenceInstances;
  for (int32_t k = 0; k < t.capacity; ++k)
    if (t.slots[k] != nullptr) SequenceInstance_Unregister(t.slots[k]);
  MemoryManager::Free(t.slots);
  t = SequenceInstanceTable{};
}

void SequenceInstance_OverrideObject(SequenceInstance* instance, const CSequence*, int32_t objectIndex,
                                     int32_t instanceId, int32_t) {
  if (instance == nullptr) return;
  for (auto& entry : instance->m_overrides) {
    if (entry.first == objectIndex) {
      entry.second = instanceId;
      return;
    }
  }
  instance->m_overrides.emplace_back(objectIndex, instanceId);
}
