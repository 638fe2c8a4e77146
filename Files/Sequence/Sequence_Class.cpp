#include "Files/Sequence/Sequence_Class.h"

#include <algorithm>

#include "Files/Code/Code_Error.h"
#include "Files/Game/Game_Package.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Platform/MemoryManager.h"

SequenceTableRecord g_Sequences;
SequenceEvalStack g_SequenceEvalStack;

namespace {
bool MarkTracks(const std::vector<CSequenceTrack*>& tracks) {
  for (CSequenceTrack* track : tracks)
    if (track != nullptr) GC_AddToMarkList(track, false);
  return true;
}
}  // namespace

int64_t g_SequenceChangeSerial = 1;

SequenceObjectBase::SequenceObjectBase(uint32_t kind, const char* className)
    : QVObjectBase(0, DEFAULT_KIND_UNSET, kind) {
  m_class = className;
  changeSerial = refreshSerial = Sequence_TakeSerial();
}

void SequenceObjectBase::Free(bool pooled) {
  FreeSlots(pooled, nullptr);
  delete this;
}
void SequenceObjectBase::FreeDeferred(bool pooled, GCFreeBatch* batch) {
  FreeSlots(pooled, batch);
  delete this;
}

void SequenceObjectBase::Refresh() {}

bool SequenceObjectBase::HasChangedSince(int64_t serial) {
  if (refreshSerial < g_SequenceChangeSerial) {
    Refresh();
    refreshSerial = g_SequenceChangeSerial;
  }
  return serial < changeSerial;
}

void SequenceObjectBase::MarkChanged() { changeSerial = Sequence_TakeSerial(); }

namespace {

QVObjectBase* s_KeyframeDataPrototype = nullptr;

RValue* GetChannel(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // A property read whole (the index argument, when given, is the
  // whole-variable mark): any other index is refused.
  if (argc > 0 && args != nullptr && args[0] != nullptr) {
    const RValue* arg = args[0];
    int64_t index = 0;
    switch (GetRValueKind(arg)) {
      case VALUE_INT64: index = arg->v64; break;
      case VALUE_INT32: index = arg->v32; break;
      case VALUE_REAL:
      case VALUE_BOOL: index = static_cast<int64_t>(arg->val); break;
      default: break;
    }
    if (index != INT32_MIN) {
      QVError("trying to index a property which is not an array");
      return result;
    }
  }
  FreeRValue(result);
  SetRValueReal(result, self != nullptr && self->m_kind == OBJECT_KIND_KEYFRAME_DATA
                            ? static_cast<SequenceKeyframeData*>(self)->channel
                            : -1);
  return result;
}

const QVObjectBase::NativeProperty kKeyframeDataProperties[] = {
    {"channel", reinterpret_cast<void*>(&GetChannel), nullptr},
};

}  // namespace

SequenceKeyframeData::SequenceKeyframeData() : SequenceObjectBase(OBJECT_KIND_KEYFRAME_DATA, nullptr) {}

void SequenceKeyframeData::InitScriptInterface() {
  QVObjectBase::InitNativeStruct(this, &s_KeyframeDataPrototype, "SequenceKeyframeData",
                                 "SequenceKeyframeDataPrototype", kKeyframeDataProperties, 1);
}

CSequenceKeyframeDataPart::CSequenceKeyframeDataPart(int32_t type, const char* className)
    : m_type(type), m_className(className) {}

void CSequenceKeyframeDataPart::InitScriptInterface() {
  // Until its own class is built: the base's interface under this class's name.
  SequenceKeyframeData::InitScriptInterface();
  m_class = m_className;
}

CSequenceTrack::CSequenceTrack(int32_t type, const char* className)
    : SequenceObjectBase(OBJECT_KIND_SEQUENCE_TRACK, className), m_type(type) {}
bool CSequenceTrack::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  return QVObjectBase::Mark(bitmap, bitmapSize) && MarkTracks(m_subTracks);
}

CSequence::CSequence() : SequenceObjectBase(OBJECT_KIND_SEQUENCE, "Sequence") {}
CSequence::~CSequence() { MemoryManager::Free(m_name); }
bool CSequence::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (m_spriteFramesStore != nullptr) GC_AddToMarkList(m_spriteFramesStore, false);
  return MarkTracks(m_tracks);
}

void CSequence::LoadFromChunk(const uint8_t* record, const uint8_t* base) {
  const uint32_t name = ReadLE32(record);
  MemoryManager::Free(m_name);
  m_name = name != 0 ? MemoryManager::StrDup(reinterpret_cast<const char*>(base + name)) : nullptr;
}

void CSequence::LoadFixedPart(const uint8_t* record) {
  m_loopmode = ReadLEI32(record + 4);
  m_playbackSpeed = ReadLEF32(record + 8);
  m_playbackSpeedType = ReadLEI32(record + 12);
  m_length = ReadLEF32(record + 16);
  // Whole pixels in the record, kept as floats.
  m_xorigin = static_cast<float>(ReadLEI32(record + 20));
  m_yorigin = static_cast<float>(ReadLEI32(record + 24));
}

CSequence* Sequence_New(SequenceTableRecord* table) {
  auto* sequence = new CSequence();
  if (sequence == nullptr) return nullptr;
  auto slot = std::find(table->slots.begin(), table->slots.end(), nullptr);
  if (slot == table->slots.end()) {
    // Doubles when full, so slots found later are free ones.
    const size_t old = table->slots.size();
    table->slots.resize(old == 0 ? 1 : old * 2, nullptr);
    slot = table->slots.begin() + static_cast<std::ptrdiff_t>(old);
  }
  *slot = sequence;
  sequence->m_index = static_cast<int32_t>(slot - table->slots.begin());
  ++table->live;
  GC_AddRoot(sequence);
  return sequence;
}

bool Sequence_Remove(SequenceTableRecord* table, CSequence* sequence) {
  auto slot = std::find(table->slots.begin(), table->slots.end(), sequence);
  if (sequence == nullptr || slot == table->slots.end()) return false;
  *slot = nullptr;
  --table->live;
  GC_RemoveRoot(sequence);
  return true;
}

namespace {
void Collect(const std::vector<CSequenceTrack*>& tracks, std::vector<int32_t>& out, std::vector<int32_t>& visiting) {
  for (const CSequenceTrack* track : tracks) {
    if (track == nullptr) continue;
    for (int32_t object : track->m_instanceObjects)
      if (std::find(out.begin(), out.end(), object) == out.end()) out.push_back(object);
    Collect(track->m_subTracks, out, visiting);
    for (int32_t played : track->m_playedSequences) {
      const CSequence* sequence = g_Sequences.Get(played);
      // A sequence that plays itself (directly or further down) is walked once.
      if (sequence == nullptr || std::find(visiting.begin(), visiting.end(), played) != visiting.end()) continue;
      visiting.push_back(played);
      Collect(sequence->m_tracks, out, visiting);
      visiting.pop_back();
    }
  }
}
}  // namespace

void Sequence_CollectObjects(const std::vector<CSequenceTrack*>& tracks, std::vector<int32_t>& out) {
  std::vector<int32_t> visiting;
  Collect(tracks, out, visiting);
}

void SequenceInstance_OverrideObject(SequenceInstance* instance, const std::vector<CSequenceTrack*>&,
                                     int32_t objectIndex, int32_t instanceId, int32_t) {
  if (instance == nullptr) return;
  for (auto& entry : instance->m_overrides) {
    if (entry.first == objectIndex) {
      entry.second = instanceId;
      return;
    }
  }
  instance->m_overrides.emplace_back(objectIndex, instanceId);
}

namespace {
bool PlayedSequencesExist(const std::vector<CSequenceTrack*>& tracks) {
  for (const CSequenceTrack* track : tracks) {
    if (track == nullptr) continue;
    for (int32_t played : track->m_playedSequences)
      if (g_Sequences.Get(played) == nullptr) return false;
    if (!PlayedSequencesExist(track->m_subTracks)) return false;
  }
  return true;
}
}  // namespace

bool Room_Prepare() {
  // Played sequences are checked where they are named, not followed, so a
  // sequence that plays itself ends the walk.
  for (const CSequence* sequence : g_Sequences.slots)
    if (sequence != nullptr && !PlayedSequencesExist(sequence->m_tracks)) return false;
  return true;
}

void Sequence_ListIds(std::vector<int32_t>& out) {
  for (const CSequence* s : g_Sequences.slots)
    if (s != nullptr && s->m_index >= 0) out.push_back(s->m_index);
}

void Sequence_FreeAll() {
  for (CSequence* s : g_Sequences.slots)
    if (s != nullptr) GC_RemoveRoot(s);
  g_Sequences = SequenceTableRecord{};
  g_SequenceEvalStack.count = 0;
}

void SequenceEvalStack::Push(CSequence* sequence) {
  if (count == capacity) {
    const int32_t grown = capacity == 0 ? 1 : capacity * 2;
    void* block =
        MemoryManager::Realloc(sequences, sizeof(CSequence*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false);
    if (block == nullptr) return;
    sequences = static_cast<CSequence**>(block);
    capacity = grown;
  }
  sequences[count++] = sequence;
}
