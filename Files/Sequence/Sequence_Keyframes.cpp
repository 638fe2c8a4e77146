#include "Files/Sequence/Sequence_Keyframes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Platform/MemoryManager.h"

namespace {

// Keyframe-data class by keyframe type (index = type).
const char* const kDataClasses[20] = {nullptr,
                                      "SequenceGraphicKeyframeData",
                                      "SequenceAudioKeyframeData",
                                      "SequenceRealKeyframeData",
                                      "SequenceColourKeyframeData",
                                      "SequenceBoolKeyframeData",
                                      "SequenceStringKeyframeData",
                                      "SequenceSequenceKeyframeData",
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      "SequenceSpriteFramesKeyframeData",
                                      "SequenceInstanceKeyframeData",
                                      "SequenceMessageEventKeyframeData",
                                      "SequenceKeyframeData",
                                      "SequenceTextKeyframeData",
                                      "SequenceParticleKeyframeData",
                                      "SequenceAudioEffectKeyframeData"};

// The index an accessor was called with; the whole-variable mark when none.
int64_t AccessIndex(int32_t argc, RValue** args, int32_t at) {
  if (argc + 1 <= at || args == nullptr || args[at] == nullptr) return ARRAY_INDEX_NONE;
  const RValue* arg = args[at];
  switch (GetRValueKind(arg)) {
    case VALUE_INT64: return arg->v64;
    case VALUE_INT32: return arg->v32;
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<int64_t>(arg->val);
    default: return ARRAY_INDEX_NONE;
  }
}

SequenceKeyframeBase* KeyOf(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_KEYFRAME ? static_cast<SequenceKeyframeBase*>(self) : nullptr;
}

// The keyframe's own properties are no arrays: an indexed access is refused.
bool WholeAccess(int32_t argc, RValue** args, int32_t at) {
  if (AccessIndex(argc, args, at) == ARRAY_INDEX_NONE) return true;
  QVError("trying to index a property which is not an array");
  return false;
}

void SetStruct(RValue* out, QVObjectBase* object) {
  out->pObj = object;
  out->flags = 0;
  out->kind = VALUE_OBJECT;
}

template <typename Field>
RValue* GetField(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, Field field) {
  SequenceKeyframeBase* key = KeyOf(self);
  if (key == nullptr || !WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  field(key, result);
  return result;
}

template <typename Field>
RValue* SetField(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, Field field) {
  SequenceKeyframeBase* key = KeyOf(self);
  if (key == nullptr || args == nullptr || args[0] == nullptr || !WholeAccess(argc, args, 1)) return result;
  field(key, args[0]);
  key->MarkChanged();
  return result;
}

RValue* GetFrame(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return GetField(self, result, argc, args, [](SequenceKeyframeBase* k, RValue* r) { SetRValueReal(r, k->frame); });
}
RValue* SetFrame(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return SetField(self, result, argc, args,
                  [](SequenceKeyframeBase* k, RValue* v) { k->frame = static_cast<float>(RValueToReal(v)); });
}
RValue* GetLength(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return GetField(self, result, argc, args, [](SequenceKeyframeBase* k, RValue* r) { SetRValueReal(r, k->length); });
}
RValue* SetLength(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return SetField(self, result, argc, args,
                  [](SequenceKeyframeBase* k, RValue* v) { k->length = static_cast<float>(RValueToReal(v)); });
}
RValue* GetStretch(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return GetField(self, result, argc, args,
                  [](SequenceKeyframeBase* k, RValue* r) { SetRValueReal(r, k->stretch ? 1.0 : 0.0); });
}
RValue* SetStretch(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return SetField(self, result, argc, args,
                  [](SequenceKeyframeBase* k, RValue* v) { k->stretch = RValueToReal(v) > 0.5; });
}
RValue* GetDisabled(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return GetField(self, result, argc, args,
                  [](SequenceKeyframeBase* k, RValue* r) { SetRValueReal(r, k->disabled ? 1.0 : 0.0); });
}
RValue* SetDisabled(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return SetField(self, result, argc, args,
                  [](SequenceKeyframeBase* k, RValue* v) { k->disabled = RValueToReal(v) > 0.5; });
}

// "channels" reads as the keyframe's data structs sorted by channel number
// (ties in slot order); an index picks an entry in slot order.
RValue* GetChannels(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceKeyframeBase* key = KeyOf(self);
  if (key == nullptr) return result;
  std::vector<SequenceKeyframeData*> entries;
  if (key->channels != nullptr)
    key->channels->ForEach([&](int32_t, SequenceKeyframeData* data) { entries.push_back(data); });
  const auto n = static_cast<int32_t>(entries.size());
  const int64_t index = AccessIndex(argc, args, 0);
  if (index != ARRAY_INDEX_NONE) {
    if (index < 0 || index >= n) {
      QVError("trying to access index %d from an array with %d elements", static_cast<int32_t>(index), n);
      return result;
    }
    FreeRValue(result);
    SetStruct(result, entries[static_cast<size_t>(index)]);
    return result;
  }
  std::stable_sort(entries.begin(), entries.end(), [](const SequenceKeyframeData* a, const SequenceKeyframeData* b) {
    return a->channel < b->channel;
  });
  FreeRValue(result);
  ScriptArray* array = AllocScriptArray();
  if (array == nullptr) {
    SetRValueUndefined(result);
    return result;
  }
  result->pArray = array;
  result->flags = 0;
  result->kind = VALUE_ARRAY;
  if (n == 0 || !ResizeRValueArray(array, n)) return result;
  for (int32_t i = 0; i < n; ++i) SetStruct(&array->items[i], entries[static_cast<size_t>(i)]);
  return result;
}

// Writing "channels" replaces the map: each data struct goes in under its
// own channel number at the time of the write, a later one replacing an
// earlier one of the same channel.
RValue* SetChannels(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  SequenceKeyframeBase* key = KeyOf(self);
  if (key == nullptr || args == nullptr || args[0] == nullptr) return result;
  if (AccessIndex(argc, args, 1) != ARRAY_INDEX_NONE) {
    QVError("Can't currently set an individual element of the channels property");
    return result;
  }
  if (GetRValueKind(args[0]) != VALUE_ARRAY || args[0]->pArray == nullptr) return result;
  const ScriptArray* array = args[0]->pArray;
  if (array->length > 0 && array->items == nullptr) {
    QVError("Invalid array passed to channels property");
    return result;
  }
  for (int32_t i = 0; i < array->length; ++i) {
    const RValue* e = &array->items[i];
    if (GetRValueKind(e) != VALUE_OBJECT || e->pObj == nullptr || e->pObj->m_kind != OBJECT_KIND_KEYFRAME_DATA) {
      QVError("Entry %d in array passed to channels property is not an keyframe channel", i);
      return result;
    }
  }
  if (key->channels == nullptr) {
    auto* map = new KeyframeChannelMap(1);
    if (map == nullptr || !map->Init()) {
      delete map;
      return result;
    }
    key->channels = map;
  }
  key->channels->Clear(true, true);
  for (int32_t i = 0; i < array->length; ++i) {
    auto* data = static_cast<SequenceKeyframeData*>(array->items[i].pObj);
    if (key->channels->Insert(data->channel, data)) GC_WriteBarrier(key, data);
  }
  return result;
}

const QVObjectBase::NativeProperty kKeyframeProperties[] = {
    {"frame", reinterpret_cast<void*>(&GetFrame), reinterpret_cast<void*>(&SetFrame)},
    {"length", reinterpret_cast<void*>(&GetLength), reinterpret_cast<void*>(&SetLength)},
    {"stretch", reinterpret_cast<void*>(&GetStretch), reinterpret_cast<void*>(&SetStretch)},
    {"disabled", reinterpret_cast<void*>(&GetDisabled), reinterpret_cast<void*>(&SetDisabled)},
    {"channels", reinterpret_cast<void*>(&GetChannels), reinterpret_cast<void*>(&SetChannels)},
};
QVObjectBase* s_KeyframePrototype = nullptr;

SequenceKeyframeStoreBase* StoreOf(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_KEYFRAME_STORE ? static_cast<SequenceKeyframeStoreBase*>(self)
                                                                       : nullptr;
}

RValue* GetKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  if (SequenceKeyframeStoreBase* store = StoreOf(self)) Sequence_ReadKeyframeList(result, store, true, argc, args);
  return result;
}

RValue* SetKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  if (SequenceKeyframeStoreBase* store = StoreOf(self)) Sequence_WriteKeyframeList(store, argc, args, "");
  return result;
}

void FreeChannelMap(KeyframeChannelMap* map) { delete map; }

}  // namespace

const char* KeyframeType_DataClass(int32_t type) { return type >= 0 && type < 20 ? kDataClasses[type] : nullptr; }

SequenceKeyframeBase::SequenceKeyframeBase(int32_t keyType)
    : SequenceObjectBase(OBJECT_KIND_KEYFRAME, nullptr), type(keyType) {
  QVObjectBase::InitNativeStruct(this, &s_KeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype",
                                 kKeyframeProperties, 5);
  auto* map = new KeyframeChannelMap(1);
  if (map != nullptr && map->Init()) channels = map;
  else delete map;
}

SequenceKeyframeBase::~SequenceKeyframeBase() { AdoptChannels(nullptr); }

void SequenceKeyframeBase::AdoptChannels(KeyframeChannelMap* map) {
  if (channels != nullptr && channels != map) FreeChannelMap(channels);
  channels = map;
}

bool SequenceKeyframeBase::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (channels != nullptr)
    channels->ForEach([](int32_t, SequenceKeyframeData* data) { GC_AddToMarkList(data, false); });
  return true;
}

void SequenceKeyframeBase::Refresh() {
  if (channels == nullptr) return;
  const int64_t reference = changeSerial;
  channels->ForEach([&](int32_t, SequenceKeyframeData* data) {
    if (data != nullptr && data->HasChangedSince(reference) && data->changeSerial > changeSerial)
      changeSerial = data->changeSerial;
  });
}

SequenceKeyframeStoreBase::SequenceKeyframeStoreBase(int32_t keyType)
    : SequenceObjectBase(OBJECT_KIND_KEYFRAME_STORE, nullptr), type(keyType) {
  RValue self;
  SetStruct(&self, this);
  JS_InitStructObject(&self);
  m_class = "SequenceKeyframeStore";
  if (QVObjectBase* accessor = AllocPropertyObject(this, &GetKeyframes, &SetKeyframes))
    QVObjectBase::AddObject(this, "keyframes", accessor, 0);
}

SequenceKeyframeStoreBase::~SequenceKeyframeStoreBase() {
  // The keys belong to the collector.
  MemoryManager::Free(keys);
  keys = nullptr;
  count = capacity = 0;
}

bool SequenceKeyframeStoreBase::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  const bool marked = QVObjectBase::Mark(bitmap, bitmapSize);
  if (!marked) return marked;
  for (int32_t i = 0; i < count; ++i)
    if (keys[i] != nullptr) GC_AddToMarkList(keys[i], false);
  return marked;
}

void SequenceKeyframeStoreBase::Refresh() {
  // Every key is compared with the serial held on entry.
  const int64_t reference = changeSerial;
  for (int32_t i = 0; i < count; ++i) {
    SequenceKeyframeBase* key = keys[i];
    if (key != nullptr && key->HasChangedSince(reference) && key->changeSerial > changeSerial)
      changeSerial = key->changeSerial;
  }
}

bool SequenceKeyframeStoreBase::AddKeyframe(bool keyStretch, KeyframeChannelMap* keyChannels, float keyFrame,
                                            float keyLength) {
  int32_t at = count;
  for (int32_t i = 0; i < count; ++i) {
    if (keys[i]->frame == keyFrame) return false;
    if (at == count && keys[i]->frame > keyFrame) at = i;
  }
  // Everything is allocated before the count moves, so a failure leaves the
  // store as it was.
  if (count + 1 > capacity) {
    const int32_t grown = capacity == 0 ? 1 : capacity * 2;
    auto* bigger = static_cast<SequenceKeyframeBase**>(MemoryManager::CheckedAlloc(
        sizeof(SequenceKeyframeBase*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true));
    if (bigger == nullptr) return false;
    if (count > 0) std::memcpy(bigger, keys, sizeof(SequenceKeyframeBase*) * static_cast<size_t>(count));
    MemoryManager::Free(keys);
    keys = bigger;
    capacity = grown;
  }
  SequenceKeyframeBase* key = NewKeyframe();
  if (key == nullptr) return false;
  key->stretch = keyStretch;
  key->frame = keyFrame;
  key->length = keyLength;
  if (keyChannels != nullptr) {
    key->AdoptChannels(keyChannels);
    keyChannels->ForEach([key](int32_t, SequenceKeyframeData* data) {
      if (data != nullptr) GC_WriteBarrier(key, data);
    });
  }
  std::memmove(keys + at + 1, keys + at, sizeof(SequenceKeyframeBase*) * static_cast<size_t>(count - at));
  keys[at] = key;
  ++count;
  GC_WriteBarrier(this, key);
  key->MarkChanged();
  MarkChanged();
  return true;
}

bool SequenceKeyframeStoreBase::AddRealKeyframe(const StoredKeyframe& record, KeyframeChannelMap* keyChannels) {
  if (!AddKeyframe(record.stretch != 0, keyChannels, record.frame, record.length)) return false;
  if (type != 3 || keyChannels == nullptr) return true;
  keyChannels->ForEach([this](int32_t, SequenceKeyframeData* data) {
    const auto* real = static_cast<const SequenceRealKeyframeData*>(data);
    if (AnimationCurve* curve = real != nullptr ? g_AnimCurves.Get(real->curveIndex) : nullptr) GC_WriteBarrier(this, curve);
  });
  return true;
}

namespace {
template <int32_t kType>
SequenceKeyframeStoreBase* MakeStore() {
  return new SequenceKeyframeStore<kType>();
}
template <int32_t kType>
SequenceKeyframeBase* MakeKey() {
  return new SequenceKeyframe<kType>();
}
}  // namespace

SequenceKeyframeStoreBase* SequenceKeyframeStore_New(int32_t type) {
  switch (type) {
    case 1: return MakeStore<1>();
    case 2: return MakeStore<2>();
    case 3: return MakeStore<3>();
    case 4: return MakeStore<4>();
    case 5: return MakeStore<5>();
    case 6: return MakeStore<6>();
    case 7: return MakeStore<7>();
    case 13: return MakeStore<13>();
    case 14: return MakeStore<14>();
    case 15: return MakeStore<15>();
    case 16: return MakeStore<16>();
    case 17: return MakeStore<17>();
    case 18: return MakeStore<18>();
    case 19: return MakeStore<19>();
    default: return nullptr;
  }
}

SequenceKeyframeBase* SequenceKeyframe_New(int32_t type) {
  switch (type) {
    case 1: return MakeKey<1>();
    case 2: return MakeKey<2>();
    case 3: return MakeKey<3>();
    case 4: return MakeKey<4>();
    case 5: return MakeKey<5>();
    case 6: return MakeKey<6>();
    case 7: return MakeKey<7>();
    case 13: return MakeKey<13>();
    case 14: return MakeKey<14>();
    case 15: return MakeKey<15>();
    case 16: return MakeKey<16>();
    case 17: return MakeKey<17>();
    case 18: return MakeKey<18>();
    case 19: return MakeKey<19>();
    default: return nullptr;
  }
}

KeyframeChannelMap::Slot* Keyframe_GetFirstChannel(const SequenceKeyframeBase* key) {
  if (key == nullptr || key->channels == nullptr || key->channels->slots == nullptr) return nullptr;
  for (int32_t i = 0; i < key->channels->capacity; ++i)
    if ((key->channels->slots[i].hash & 0x80000000u) == 0 && key->channels->slots[i].hash != 0)
      return &key->channels->slots[i];
  return nullptr;
}
