/*
 * Builds and maintains the keyframes of a sequence track: an ordered store of keys, each key
 * owning a map from channel number to a data object. A store and its keys share one type number,
 * which picks the template instance the two factories create. AddKeyframe is where a key enters
 * the ordered array, takes over its channel map and is reported to the garbage collector. Mark
 * then keeps keys and data alive by walking from store to key to data, and Refresh carries newer
 * change serials up the same path.
 */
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
#include "Files/Sequence/Sequence_KeyframeProperties.h"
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

void FreeChannelMap(KeyframeChannelMap* map) { delete map; }

}  // namespace

// Both bounds are tested before the table is indexed, so a negative type or one of 20 and above
// gives null. So do the gaps in the table: 0 and 8 to 12.
const char* KeyframeType_DataClass(int32_t type) { return type >= 0 && type < 20 ? kDataClasses[type] : nullptr; }

// The new map becomes the key's own only once Init succeeds; otherwise it is deleted. Code that
// reads channels therefore tests it for null first.
SequenceKeyframeBase::SequenceKeyframeBase(int32_t keyType)
    : SequenceObjectBase(OBJECT_KIND_KEYFRAME, nullptr), type(keyType) {
  SequenceKeyframe_AttachPrototype(this);
  auto* map = new KeyframeChannelMap(1);
  if (map != nullptr && map->Init()) channels = map;
  else delete map;
}

SequenceKeyframeBase::~SequenceKeyframeBase() { AdoptChannels(nullptr); }

// Takes ownership of map and deletes the one held before, unless both are the same pointer, which
// would leave the key holding freed memory. Passing null just releases the current map, as the
// destructor does. No write barrier is issued here, so a caller handing over a filled map must
// report its data itself, as AddKeyframe does.
void SequenceKeyframeBase::AdoptChannels(KeyframeChannelMap* map) {
  if (channels != nullptr && channels != map) FreeChannelMap(channels);
  channels = map;
}

// Queues the channel data only when the base Mark returns true; on false the children are left
// alone.
bool SequenceKeyframeBase::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (channels != nullptr)
    channels->ForEach([](int32_t, SequenceKeyframeData* data) { GC_AddToMarkList(data, false); });
  return true;
}

// Raises the key's serial to the highest found among its data and the curves they use. With the
// key at 5 and data at 9 and 7, both reported as changed since 5, the result is 9 whichever is
// visited first.
void SequenceKeyframeBase::Refresh() {
  if (channels == nullptr) return;
  // Held fixed because changeSerial may rise during the walk; each object is compared with the
  // value on entry.
  const int64_t reference = changeSerial;
  auto take = [&](SequenceObjectBase* o) {
    if (o->HasChangedSince(reference) && o->changeSerial > changeSerial) changeSerial = o->changeSerial;
  };
  channels->ForEach([&](int32_t, SequenceKeyframeData* data) {
    if (data == nullptr) return;
    take(data);
    // A real or audio-effect value drawn from a registered curve changes
    // when the curve's points do; an embedded curve is the data's own.
    if (data->type == TRACK_TYPE_REAL || data->type == TRACK_TYPE_AUDIO_EFFECT)
      if (AnimationCurve* curve = g_AnimCurves.Get(static_cast<SequenceCurveKeyframeData*>(data)->curveIndex))
        take(curve);
  });
}

SequenceKeyframeStoreBase::SequenceKeyframeStoreBase(int32_t keyType)
    : SequenceObjectBase(OBJECT_KIND_KEYFRAME_STORE, nullptr), type(keyType) {
  SequenceKeyframeStore_AddKeyframesMember(this);
}

// Frees just the pointer array.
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

// Inserts a key so that frames stay strictly ascending, which the keyframe searches rely on.
// Returns false for a frame already taken or a failed allocation. Ownership of keyChannels passes
// to the key only on success; after false the map still belongs to the caller.
bool SequenceKeyframeStoreBase::AddKeyframe(bool keyStretch, KeyframeChannelMap* keyChannels, float keyFrame,
                                            float keyLength) {
  // Starts as "append" and becomes the index of the first key with a later frame. Adding 15 to
  // frames 0, 10, 20 gives 2; adding 20 is refused.
  int32_t at = count;
  for (int32_t i = 0; i < count; ++i) {
    if (keys[i]->frame == keyFrame) return false;
    if (at == count && keys[i]->frame > keyFrame) at = i;
  }
  // Everything is allocated before the count moves, so a failure leaves the
  // store as it was.
  if (count + 1 > capacity) {
    // Capacity runs 1, 2, 4, 8, so repeated adds seldom reallocate.
    const int32_t grown = capacity == 0 ? 1 : capacity * 2;
    auto* bigger = static_cast<SequenceKeyframeBase**>(MemoryManager::CheckedAlloc(
        sizeof(SequenceKeyframeBase*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, true));
    if (bigger == nullptr) return false;
    // The first growth has no old array, and memcpy must not be given a null pointer even for zero
    // bytes.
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
    // Replaces the map made by the key's constructor, which is deleted here.
    key->AdoptChannels(keyChannels);
    keyChannels->ForEach([key](int32_t, SequenceKeyframeData* data) {
      if (data != nullptr) GC_WriteBarrier(key, data);
    });
  }
  // Opens a gap at the insertion index. memmove is needed because source and destination overlap;
  // an append moves zero bytes.
  std::memmove(keys + at + 1, keys + at, sizeof(SequenceKeyframeBase*) * static_cast<size_t>(count - at));
  keys[at] = key;
  ++count;
  GC_WriteBarrier(this, key);
  key->MarkChanged();
  MarkChanged();
  return true;
}

// Adds the key, then reports to the collector the registered curves its data refer to, with the
// store as the referring object. A false result means no key was added; data without a registered
// curve still gives true.
bool SequenceKeyframeStoreBase::AddRealKeyframe(const StoredKeyframe& record, KeyframeChannelMap* keyChannels) {
  if (!AddKeyframe(record.stretch != 0, keyChannels, record.frame, record.length)) return false;
  if (type != TRACK_TYPE_REAL || keyChannels == nullptr) return true;
  keyChannels->ForEach([this](int32_t, SequenceKeyframeData* data) {
    // The cast relies on the type check above: only a real track's map is taken to hold this data
    // class.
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

// The type is a template argument, so a runtime number has to be turned into a constant case by
// case. The cases match the named entries of kDataClasses and those of SequenceKeyframe_New; a new
// type needs adding in all three places.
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

// Returns the first occupied slot in table order, which need not be the lowest channel number. The
// result points into the key's own map, so it must not outlive that map. Null means no key, no
// map, no slots or no occupied slot.
KeyframeChannelMap::Slot* Keyframe_GetFirstChannel(const SequenceKeyframeBase* key) {
  if (key == nullptr || key->channels == nullptr || key->channels->slots == nullptr) return nullptr;
  // A slot counts as occupied when its hash is nonzero and the top bit is clear, so the scan
  // covers the whole capacity and skips the rest.
  for (int32_t i = 0; i < key->channels->capacity; ++i)
    if ((key->channels->slots[i].hash & 0x80000000u) == 0 && key->channels->slots[i].hash != 0)
      return &key->channels->slots[i];
  return nullptr;
}
