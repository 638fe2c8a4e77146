/*
 * Gives scripts their named properties on keyframes, keyframe stores and keyframe data. Tables of
 * name, getter and setter are attached to one shared prototype per class, while a store gets its
 * "keyframes" accessor as a member of its own. Accessors first check the kind of the object they
 * are called on and leave the result untouched when it does not fit. Setters check the value
 * before changing anything, and the field setters then call MarkChanged on the key or datum.
 * Wherever a setter stores a reference to a collected object, a write barrier follows.
 */
#include "Files/Sequence/Sequence_KeyframeProperties.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Platform/MemoryManager.h"

namespace {

// The tables hold accessors as plain void pointers, so the compiler cannot notice a wrong
// signature. Every function passed through here must keep the five parameters the other accessors
// have.
template <typename G>
void* Fn(G g) {
  return reinterpret_cast<void*>(g);
}

// The array of a write, or null when the value is none (nothing changes);
// *broken when it has a count but no element storage.
const ScriptArray* ArrayOf(const RValue* v, bool* broken) {
  *broken = false;
  // Null covers both a value that is no array and an array value without storage; SetColour has to
  // tell these two apart afterwards.
  if (GetRValueKind(v) != VALUE_ARRAY || v->pArray == nullptr) return nullptr;
  *broken = v->pArray->length > 0 && v->pArray->items == nullptr;
  return v->pArray;
}

// Leaves *array null whenever the elements cannot be filled, and callers must test it before
// writing any. If the array itself could not be made, the result is undefined; if only the resize
// failed, the result still holds the array. A count of 0 is a success with nothing to fill.
void SetNewArray(RValue* out, ScriptArray** array, int32_t count) {
  FreeRValue(out);
  *array = AllocScriptArray();
  if (*array == nullptr) return SetRValueUndefined(out);
  out->pArray = *array;
  out->flags = 0;
  out->kind = VALUE_ARRAY;
  if (count > 0 && !ResizeRValueArray(*array, count)) *array = nullptr;
}

// ---- keyframes ----

SequenceKeyframeBase* KeyOf(QVObjectBase* self) {
  // The kind tag is what makes the static_cast valid; any other object, or none, gives null.
  return self != nullptr && self->m_kind == OBJECT_KIND_KEYFRAME ? static_cast<SequenceKeyframeBase*>(self) : nullptr;
}

// Shared frame of the keyframe getters. The old result is freed only after all checks have passed,
// so a refused access hands back the result as it came in.
template <typename Field>
RValue* GetKeyField(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, Field field) {
  SequenceKeyframeBase* key = KeyOf(self);
  if (key == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  field(key, result);
  return result;
}

// Shared frame of the keyframe setters. The written value is args[0], so an element index could
// only start at argument 1, whereas getters look for it at 0. MarkChanged comes after the field is
// written, so whatever reacts to it finds the new value.
template <typename Field>
RValue* SetKeyField(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, Field field) {
  SequenceKeyframeBase* key = KeyOf(self);
  if (key == nullptr || args == nullptr || args[0] == nullptr || !Sequence_WholeAccess(argc, args, 1)) return result;
  field(key, args[0]);
  key->MarkChanged();
  return result;
}

RValue* GetFrame(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return GetKeyField(self, result, argc, args, [](SequenceKeyframeBase* k, RValue* r) { SetRValueReal(r, k->frame); });
}
// Script numbers are doubles but the field is a float, so a frame of 0.1 reads back as about
// 0.1000000015.
RValue* SetFrame(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return SetKeyField(self, result, argc, args,
                     [](SequenceKeyframeBase* k, RValue* v) { k->frame = static_cast<float>(RValueToReal(v)); });
}
RValue* GetLength(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return GetKeyField(self, result, argc, args, [](SequenceKeyframeBase* k, RValue* r) { SetRValueReal(r, k->length); });
}
RValue* SetLength(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return SetKeyField(self, result, argc, args,
                     [](SequenceKeyframeBase* k, RValue* v) { k->length = static_cast<float>(RValueToReal(v)); });
}
// Flags are handed to scripts as the numbers 1 and 0, not as a boolean kind.
RValue* GetStretch(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return GetKeyField(self, result, argc, args,
                     [](SequenceKeyframeBase* k, RValue* r) { SetRValueReal(r, k->stretch ? 1.0 : 0.0); });
}
RValue* SetStretch(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return SetKeyField(self, result, argc, args,
                     [](SequenceKeyframeBase* k, RValue* v) { k->stretch = RValueToBool(v); });
}
RValue* GetDisabled(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return GetKeyField(self, result, argc, args,
                     [](SequenceKeyframeBase* k, RValue* r) { SetRValueReal(r, k->disabled ? 1.0 : 0.0); });
}
RValue* SetDisabled(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return SetKeyField(self, result, argc, args,
                     [](SequenceKeyframeBase* k, RValue* v) { k->disabled = RValueToBool(v); });
}

// "channels" reads as the keyframe's data sorted by channel number (ties in
// slot order); an index picks an entry in slot order.
RValue* GetChannels(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Suppose the slots hold data of channels 2, 0 and 1. Reading the whole property gives 0, 1, 2,
  // yet index 0 picks the datum of channel 2, because the indexed path returns before the sort. A
  // keyframe without a map reads as a list of no entries.
  SequenceKeyframeBase* key = KeyOf(self);
  if (key == nullptr) return result;
  std::vector<QVObjectBase*> entries;
  if (key->channels != nullptr)
    key->channels->ForEach([&](int32_t, SequenceKeyframeData* data) { entries.push_back(data); });
  const auto n = static_cast<int32_t>(entries.size());
  if (Sequence_AccessIndex(argc, args, 0) != ARRAY_INDEX_NONE) {
    Sequence_ReadStructList(result, entries.data(), n, argc, args);
    return result;
  }
  // Sorting goes by the number each datum carries now. Writing "channel" on a datum alters that
  // number without moving the datum to another slot, so it can differ from the key it is stored
  // under.
  std::stable_sort(entries.begin(), entries.end(), [](const QVObjectBase* a, const QVObjectBase* b) {
    return static_cast<const SequenceKeyframeData*>(a)->channel < static_cast<const SequenceKeyframeData*>(b)->channel;
  });
  Sequence_SetStructArray(result, entries.data(), n);
  return result;
}

// A moment is read by its members alone, so a moment key also holds plain
// data of the base class.
bool Holds(const SequenceKeyframeBase* key, const SequenceKeyframeData* data) {
  return data->type == key->type || (key->type == SequenceKeyframeStoreBase::kMomentType && data->type == 0);
}

// Writing "channels" replaces the map: each datum goes in under its own
// channel number at the time of the write, a later one replacing an earlier
// one of the same channel. Only data of the key's own class are taken: the
// track's readers know its data by its type.
RValue* SetChannels(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Works in two passes: the first checks every entry, the second changes the map. An unfit entry
  // therefore ends the write with an error while the keyframe still has all its old channels.
  SequenceKeyframeBase* key = KeyOf(self);
  if (key == nullptr || args == nullptr || args[0] == nullptr) return result;
  if (Sequence_AccessIndex(argc, args, 1) != ARRAY_INDEX_NONE) {
    QVError("Can't currently set an individual element of the channels property");
    return result;
  }
  bool broken = false;
  const ScriptArray* array = ArrayOf(args[0], &broken);
  if (array == nullptr) return result;
  if (broken) {
    QVError("Invalid array passed to channels property");
    return result;
  }
  for (int32_t i = 0; i < array->length; ++i) {
    const RValue* e = &array->items[i];
    // The kind has to be tested before the cast, as Holds reads fields that only keyframe data
    // have.
    if (GetRValueKind(e) != VALUE_OBJECT || e->pObj == nullptr || e->pObj->m_kind != OBJECT_KIND_KEYFRAME_DATA ||
        !Holds(key, static_cast<const SequenceKeyframeData*>(e->pObj))) {
      QVError("Entry %d in array passed to channels property is not an keyframe channel", i);
      return result;
    }
  }
  // A keyframe may have no map yet. If the new one cannot be set up, it is deleted and the
  // keyframe stays without one.
  if (key->channels == nullptr) {
    auto* map = new KeyframeChannelMap(1);
    if (map == nullptr || !map->Init()) {
      delete map;
      return result;
    }
    key->channels = map;
  }
  // An empty array passes the checks and ends here with a cleared map, which is how a script
  // removes all channels.
  key->channels->Clear(true, true);
  for (int32_t i = 0; i < array->length; ++i) {
    auto* data = static_cast<SequenceKeyframeData*>(array->items[i].pObj);
    // Data of channels 0, 1 and 0 leave two entries, with the third datum under channel 0. A datum
    // that could not be inserted is skipped and needs no barrier, since the map does not refer to
    // it.
    if (auto* slot = key->channels->Find(data->channel)) slot->value = data;
    else if (!key->channels->Insert(data->channel, data)) continue;
    GC_WriteBarrier(key, data);
  }
  key->MarkChanged();
  return result;
}

// The names are what scripts write, so renaming one breaks scripts that use it.
// SequenceKeyframe_AttachPrototype takes the count from the table, so a new row needs no other
// change.
const QVObjectBase::NativeProperty kKeyframeProperties[] = {
    {"frame", Fn(&GetFrame), Fn(&SetFrame)},          {"length", Fn(&GetLength), Fn(&SetLength)},
    {"stretch", Fn(&GetStretch), Fn(&SetStretch)},    {"disabled", Fn(&GetDisabled), Fn(&SetDisabled)},
    {"channels", Fn(&GetChannels), Fn(&SetChannels)},
};
// One holder for all keyframes: its address goes to InitNativeStruct with each key, so they share
// a single prototype.
QVObjectBase* s_KeyframePrototype = nullptr;

SequenceKeyframeStoreBase* StoreOf(QVObjectBase* self) {
  return self != nullptr && self->m_kind == OBJECT_KIND_KEYFRAME_STORE ? static_cast<SequenceKeyframeStoreBase*>(self)
                                                                       : nullptr;
}

// Whole reads and indexed reads are both left to Sequence_ReadKeyframeList, which is why the
// arguments are passed on unchecked.
RValue* GetStoreKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  if (SequenceKeyframeStoreBase* store = StoreOf(self)) Sequence_ReadKeyframeList(result, store, true, argc, args);
  return result;
}
RValue* SetStoreKeyframes(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  if (SequenceKeyframeStoreBase* store = StoreOf(self)) Sequence_WriteKeyframeList(store, argc, args, "");
  return result;
}

// ---- keyframe data ----

template <typename D>
D* DataOf(QVObjectBase* self) {
  // The kind tag covers all data classes, so the dynamic_cast is what separates them. D may also
  // be the base or the curve class in between, which lets one accessor serve several classes.
  return self != nullptr && self->m_kind == OBJECT_KIND_KEYFRAME_DATA ? dynamic_cast<D*>(self) : nullptr;
}

// A getter borrowed for a datum of another class finds no D and returns the result unchanged,
// without an error.
template <typename D, typename F>
RValue* ReadData(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F read) {
  D* d = DataOf<D>(self);
  if (d == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  FreeRValue(result);
  read(d, result);
  return result;
}

// write answers whether it changed the datum.
template <typename D, typename F>
RValue* WriteData(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, F write) {
  // Only a true answer from write leads to MarkChanged, so a value that was refused does not count
  // as a change.
  D* d = DataOf<D>(self);
  if (d == nullptr || args == nullptr || args[0] == nullptr || !Sequence_WholeAccess(argc, args, 1)) return result;
  if (write(d, args[0])) d->MarkChanged();
  return result;
}

// A whole-number field read as a number and written through the int
// conversion.
#define DATA_INT(Name, Class, field)                                                                           \
  RValue* Get##Name(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {          \
    return ReadData<Class>(self, result, argc, args, [](Class* d, RValue* r) { SetRValueReal(r, d->field); }); \
  }                                                                                                            \
  RValue* Set##Name(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {          \
    return WriteData<Class>(self, result, argc, args, [](Class* d, RValue* v) {                                \
      d->field = QVGI32(v, 0);                                                                                 \
      return true;                                                                                             \
    });                                                                                                        \
  }
// "channel" is declared on the base class and thus works on every kind of datum. The indices are
// stored as converted, without a look at the resource tables, so whoever reads them must cope with
// an index that names nothing.
DATA_INT(Channel, SequenceKeyframeData, channel)
DATA_INT(SpriteIndex, SequenceGraphicKeyframeData, spriteIndex)
DATA_INT(SoundIndex, SequenceAudioKeyframeData, soundIndex)
DATA_INT(EmitterIndex, SequenceAudioKeyframeData, emitterIndex)
DATA_INT(PlaybackMode, SequenceAudioKeyframeData, playbackMode)
DATA_INT(ImageIndex, SequenceSpriteFramesKeyframeData, imageIndex)
DATA_INT(ObjectIndex, SequenceInstanceKeyframeData, objectIndex)
DATA_INT(TextOrigin, SequenceTextKeyframeData, origin)
DATA_INT(FontIndex, SequenceTextKeyframeData, fontIndex)
DATA_INT(ParticleSystemIndex, SequenceParticleKeyframeData, particleSystemIndex)
#undef DATA_INT

void DetachCurve(SequenceCurveKeyframeData* d) {
  // All three fields are reset together. HasCurve() looks at the index and the pointer while
  // Curve() looks at the flag first, so a field left behind would make them disagree.
  d->hasEmbeddedCurve = 0;
  d->curveIndex = -1;
  d->embeddedCurve = nullptr;
}

// "value" of real and audio-effect data: a constant from now on.
template <typename D>
RValue* GetCurvedValue(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Reads the stored constant even while a curve is attached; SetCurve does not touch it, so the
  // number can be one the curve has since taken over from.
  return ReadData<D>(self, result, argc, args, [](D* d, RValue* r) { SetRValueReal(r, d->value); });
}
template <typename D>
RValue* SetCurvedValue(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Writing a constant drops any curve, embedded or from the table. A script that wants both must
  // write "value" first and "curve" second.
  return WriteData<D>(self, result, argc, args, [](D* d, RValue* v) {
    d->value = static_cast<float>(QVGR(v, 0));
    DetachCurve(d);
    return true;
  });
}

RValue* GetCurve(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Tries the embedded curve, then the table, and answers -1 when there is neither, so scripts
  // must be ready for a number in place of a struct.
  return ReadData<SequenceCurveKeyframeData>(self, result, argc, args, [](SequenceCurveKeyframeData* d, RValue* r) {
    if (d->hasEmbeddedCurve != 0 && d->embeddedCurve != nullptr) return Sequence_SetStruct(r, d->embeddedCurve);
    if (AnimationCurve* named = g_AnimCurves.Get(d->curveIndex)) return Sequence_SetStruct(r, named);
    SetRValueReal(r, -1);
  });
}
// A curve of the table is held by index, any other by reference.
RValue* SetCurve(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Accepts a curve struct or a number naming a curve of the table. An object of another kind
  // leaves curve null and is reported like an unknown index, with the datum unchanged.
  return WriteData<SequenceCurveKeyframeData>(self, result, argc, args, [](SequenceCurveKeyframeData* d, RValue* v) {
    AnimationCurve* curve = nullptr;
    if (GetRValueKind(v) == VALUE_OBJECT) {
      if (v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_ANIMCURVE) curve = static_cast<AnimationCurve*>(v->pObj);
    } else {
      curve = g_AnimCurves.Get(QVGI32(v, 0));
    }
    if (curve == nullptr) {
      QVError("Invalid curve passed to curve property of keyframe channel");
      return false;
    }
    // Carrying an index is not enough: the table must still hold this very curve at that place.
    // Otherwise the index would lead to a different curve or to none, so the curve is held by
    // reference instead.
    if (curve->m_index != -1 && g_AnimCurves.Get(curve->m_index) == curve) {
      d->curveIndex = curve->m_index;
      d->embeddedCurve = nullptr;
      d->hasEmbeddedCurve = 0;
    } else {
      d->curveIndex = -1;
      d->embeddedCurve = curve;
      d->hasEmbeddedCurve = 1;
    }
    // Needed in both cases, because Mark reaches table curves through the index as well as
    // embedded ones through the pointer.
    GC_WriteBarrier(d, curve);
    return true;
  });
}

// A component of 0 to 1 as a byte: negative and NaN give 0, anything past
// the unsigned range saturates before the low 8 bits are kept.
uint32_t ColourByte(RValue* v) {
  // Fractions are dropped, not rounded: 0.5 gives 127.5 and then 127, while 1 gives exactly 255.
  const double scaled = RValueToReal(v) * 255.0;
  // Written as a negated comparison because every comparison with NaN is false; a plain test for
  // scaled <= 0 would let NaN through to the integer conversion.
  if (!(scaled > 0.0)) return 0;
  // Converting a double outside the range of uint32_t is undefined in C++, so such values are
  // caught before the cast.
  if (scaled >= 4294967295.0) return 0xFFu;
  return static_cast<uint32_t>(scaled) & 0xFFu;
}

// The colour as [alpha, red, green, blue], each 0 to 1.
RValue* GetColour(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // The stored word is 0xAABBGGRR while the array starts with alpha, so the bytes are picked in
  // the order 3, 0, 1, 2. For example 0x80FF0000 reads as about [0.502, 0, 0, 1], and index 3
  // alone gives the blue 1.
  auto* d = DataOf<SequenceColourKeyframeData>(self);
  if (d == nullptr) return result;
  const uint32_t c = d->colour;
  const float components[4] = {static_cast<float>(c >> 24) / 255.0f, static_cast<float>(c & 0xFFu) / 255.0f,
                               static_cast<float>((c >> 8) & 0xFFu) / 255.0f,
                               static_cast<float>((c >> 16) & 0xFFu) / 255.0f};
  const int64_t index = Sequence_AccessIndex(argc, args, 0);
  if (index != ARRAY_INDEX_NONE) {
    // The index is still 64 bits wide here, so the range test sees the full value; it is narrowed
    // only for the message.
    if (index < 0 || index > 3) {
      QVError("trying to access index %d from an array with 4 elements", static_cast<int32_t>(index));
      return result;
    }
    FreeRValue(result);
    SetRValueReal(result, components[index]);
    return result;
  }
  ScriptArray* array = nullptr;
  SetNewArray(result, &array, 4);
  if (array != nullptr)
    for (int32_t i = 0; i < 4; ++i) SetRValueReal(&array->items[i], components[i]);
  return result;
}
RValue* SetColour(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Takes either four components or a packed number. The array [1, 1, 0.5, 0] becomes alpha 255,
  // red 255, green 127 and blue 0, stored as 0xFF007FFF. An array of any other length is refused
  // and the old colour stays.
  return WriteData<SequenceColourKeyframeData>(self, result, argc, args, [](SequenceColourKeyframeData* d, RValue* v) {
    bool broken = false;
    if (const ScriptArray* array = ArrayOf(v, &broken)) {
      if (broken || array->length != 4) {
        QVError("Invalid array passed to color property");
        return false;
      }
      const uint32_t alpha = ColourByte(&array->items[0]);
      const uint32_t red = ColourByte(&array->items[1]);
      const uint32_t green = ColourByte(&array->items[2]);
      const uint32_t blue = ColourByte(&array->items[3]);
      d->colour = red | green << 8 | blue << 16 | alpha << 24;
    } else if (GetRValueKind(v) == VALUE_ARRAY) {
      // Reached only for an array value that has no array behind it; converting it as a number
      // would be meaningless, so nothing changes.
      return false;
    } else {
      // Goes through 64 bits because an opaque colour such as 0xFF000000, or 4278190080, does not
      // fit a signed 32-bit integer.
      d->colour = static_cast<uint32_t>(QVGI64(v, 0));
    }
    // As with "value", a constant colour replaces any curve; the refused cases have returned
    // before this point and keep theirs.
    DetachCurve(d);
    return true;
  });
}

RValue* GetBool(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadData<SequenceBoolKeyframeData>(
      self, result, argc, args, [](SequenceBoolKeyframeData* d, RValue* r) { SetRValueReal(r, d->value ? 1 : 0); });
}
RValue* SetBool(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteData<SequenceBoolKeyframeData>(self, result, argc, args, [](SequenceBoolKeyframeData* d, RValue* v) {
    // Stored as exactly 0 or 1, whatever the script passed.
    d->value = QVGB(v, 0) ? 1 : 0;
    return true;
  });
}

// An owned text replaced by a copy of any value as text.
void ReplaceText(char** text, RValue* v) {
  // The copy is made before the old text is freed, so a value whose text still lies in the old
  // buffer is read in time. The new text belongs to the datum, whose destructor releases it.
  char* copy = DuplicateString(QVGS(v, 0));
  MemoryManager::Free(*text);
  *text = copy;
}

RValue* GetString(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadData<SequenceStringKeyframeData>(self, result, argc, args, [](SequenceStringKeyframeData* d, RValue* r) {
    // A datum that was never given a text holds null, which is swapped for a literal so that
    // SetRValueString gets a real pointer.
    SetRValueString(r, d->value != nullptr ? d->value : "");
  });
}
RValue* SetString(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteData<SequenceStringKeyframeData>(self, result, argc, args, [](SequenceStringKeyframeData* d, RValue* v) {
    ReplaceText(&d->value, v);
    return true;
  });
}

RValue* GetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Looks the sequence up at the time of the read, so an index whose sequence is gone reads as -1.
  return ReadData<SequenceSequenceKeyframeData>(self, result, argc, args,
                                                [](SequenceSequenceKeyframeData* d, RValue* r) {
                                                  if (CSequence* s = g_Sequences.Get(d->sequenceIndex))
                                                    return Sequence_SetStruct(r, s);
                                                  SetRValueReal(r, -1);
                                                });
}
RValue* SetSequence(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // Accepts a sequence struct or a number, as SetCurve does for curves, but keeps only the index:
  // there is no embedded form for a sequence.
  return WriteData<SequenceSequenceKeyframeData>(
      self, result, argc, args, [](SequenceSequenceKeyframeData* d, RValue* v) {
        CSequence* chosen = nullptr;
        if (GetRValueKind(v) == VALUE_OBJECT) {
          if (v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_SEQUENCE) chosen = static_cast<CSequence*>(v->pObj);
        } else {
          chosen = g_Sequences.Get(QVGI32(v, 0));
        }
        if (chosen == nullptr) {
          QVError("Invalid sequence passed to sequence property of keyframe channel");
          return false;
        }
        d->sequenceIndex = chosen->m_index;
        // The datum stores no pointer, yet its Mark lists the sequence found through the index.
        // The barrier announces that link just as it would a direct reference.
        GC_WriteBarrier(d, chosen);
        return true;
      });
}

// Works on the object directly instead of through ReadData, because ReadData refuses indexed
// access and "events" allows reading a single entry.
RValue* GetEvents(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  auto* d = DataOf<SequenceMessageEventKeyframeData>(self);
  if (d == nullptr) return result;
  auto text = [d](int32_t i) { return d->events[i] != nullptr ? d->events[i] : ""; };
  const int64_t index = Sequence_AccessIndex(argc, args, 0);
  if (index != ARRAY_INDEX_NONE) {
    // With two events, 0 and 1 are valid; a negative index or 2 raises the error and leaves the
    // result alone.
    if (index < 0 || index >= d->eventCount) {
      QVError("Trying to access entry %d in an array with %d elements", static_cast<int32_t>(index), d->eventCount);
      return result;
    }
    SetRValueString(result, text(static_cast<int32_t>(index)));
    return result;
  }
  ScriptArray* array = nullptr;
  // Without events the script gets an array of length 0, not undefined.
  SetNewArray(result, &array, d->eventCount);
  if (array != nullptr)
    for (int32_t i = 0; i < d->eventCount; ++i) CreateRValueString(&array->items[i], text(i));
  return result;
}
// Replaces the whole list or nothing: all entries are checked before the datum is touched, and a
// write to a single element is refused with an error.
RValue* SetEvents(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  auto* d = DataOf<SequenceMessageEventKeyframeData>(self);
  if (d == nullptr || args == nullptr || args[0] == nullptr) return result;
  if (Sequence_AccessIndex(argc, args, 1) != ARRAY_INDEX_NONE) {
    QVError("Can't currently set an individual element of the events property");
    return result;
  }
  bool broken = false;
  const ScriptArray* array = ArrayOf(args[0], &broken);
  if (array == nullptr) return result;
  if (broken) {
    QVError("Invalid array passed to events property");
    return result;
  }
  // Holds borrowed pointers into the script's strings. That suffices because the datum's SetEvents
  // copies them before this function returns.
  std::vector<const char*> texts;
  for (int32_t i = 0; i < array->length; ++i) {
    const RValue* e = &array->items[i];
    // Numbers are not converted here, unlike for "text" or a string "value", which take any value
    // as text.
    if (GetRValueKind(e) != VALUE_STRING || e->pRefString == nullptr || e->pRefString->text == nullptr) {
      QVError("Entry %d in array passed to events property is not a string", i);
      return result;
    }
    texts.push_back(e->pRefString->text);
  }
  // An empty array arrives as count 0 and clears the events. A failed allocation answers false, so
  // the unchanged datum is not marked.
  if (d->SetEvents(texts.data(), static_cast<int32_t>(texts.size()))) d->MarkChanged();
  return result;
}

RValue* GetText(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadData<SequenceTextKeyframeData>(self, result, argc, args, [](SequenceTextKeyframeData* d, RValue* r) {
    SetRValueString(r, d->text != nullptr ? d->text : "");
  });
}
RValue* SetText(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteData<SequenceTextKeyframeData>(self, result, argc, args, [](SequenceTextKeyframeData* d, RValue* v) {
    // Accepts any value: ReplaceText converts it to text, so a script may assign a number
    // directly.
    ReplaceText(&d->text, v);
    return true;
  });
}
RValue* GetWrap(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return ReadData<SequenceTextKeyframeData>(
      self, result, argc, args, [](SequenceTextKeyframeData* d, RValue* r) { SetRValueReal(r, d->wrap ? 1 : 0); });
}
RValue* SetWrap(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteData<SequenceTextKeyframeData>(self, result, argc, args, [](SequenceTextKeyframeData* d, RValue* v) {
    d->wrap = QVGB(v, 0) ? 1 : 0;
    return true;
  });
}
// Stored whole, read as whether it is set.
RValue* GetWrapMode(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // A stored 2 therefore reads as 1, and a script that reads the property and writes it back
  // changes the stored mode.
  return ReadData<SequenceTextKeyframeData>(self, result, argc, args, [](SequenceTextKeyframeData* d, RValue* r) {
    SetRValueReal(r, d->wrapMode != 0 ? 1 : 0);
  });
}
RValue* SetWrapMode(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteData<SequenceTextKeyframeData>(self, result, argc, args, [](SequenceTextKeyframeData* d, RValue* v) {
    d->wrapMode = QVGI32(v, 0);
    return true;
  });
}
// The two alignments share one word: horizontal in the low byte, vertical
// in the next.
template <int kShift>
RValue* GetAlignment(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  // With an alignment of 0x0102, shift 0 yields the horizontal 2 and shift 8 the vertical 1.
  return ReadData<SequenceTextKeyframeData>(self, result, argc, args, [](SequenceTextKeyframeData* d, RValue* r) {
    SetRValueInt32(r, static_cast<int32_t>((d->alignment >> kShift) & 0xFFu));
  });
}
template <int kShift>
RValue* SetAlignment(QVObjectBase* self, QVObjectBase*, RValue* result, int32_t argc, RValue** args) {
  return WriteData<SequenceTextKeyframeData>(self, result, argc, args, [](SequenceTextKeyframeData* d, RValue* v) {
    // Cut to one byte so that a large or negative number cannot spill into the neighbouring
    // alignment; -1 is stored as 255 and read back as that.
    const auto byte = static_cast<uint32_t>(QVGI32(v, 0)) & 0xFFu;
    // Clears the one byte and keeps the rest. Setting the vertical alignment of 0x0102 to 2 leaves
    // 0x0002 after the mask and gives 0x0202, with the horizontal 2 intact.
    d->alignment = (d->alignment & ~(0xFFu << kShift)) | byte << kShift;
    return true;
  });
}

// Each class is attached with a single table, so the shared "channel" row has to be repeated in
// every one of them.
#define CHANNEL \
  { "channel", Fn(&GetChannel), Fn(&SetChannel) }

// Serves plain data of the base class and moments too, since the moment's InitPrototype calls the
// base version.
const QVObjectBase::NativeProperty kBaseData[] = {CHANNEL};
const QVObjectBase::NativeProperty kGraphicData[] = {CHANNEL,
                                                     {"spriteIndex", Fn(&GetSpriteIndex), Fn(&SetSpriteIndex)}};
const QVObjectBase::NativeProperty kAudioData[] = {CHANNEL,
                                                   {"soundIndex", Fn(&GetSoundIndex), Fn(&SetSoundIndex)},
                                                   {"emitterIndex", Fn(&GetEmitterIndex), Fn(&SetEmitterIndex)},
                                                   {"playbackMode", Fn(&GetPlaybackMode), Fn(&SetPlaybackMode)}};
// "value" needs one template instance per class because the field belongs to each class
// separately, while "curve" uses fields of the common curve class and shares one pair of
// functions.
const QVObjectBase::NativeProperty kRealData[] = {
    CHANNEL,
    {"value", Fn(&GetCurvedValue<SequenceRealKeyframeData>), Fn(&SetCurvedValue<SequenceRealKeyframeData>)},
    {"curve", Fn(&GetCurve), Fn(&SetCurve)}};
const QVObjectBase::NativeProperty kAudioEffectData[] = {CHANNEL,
                                                         {"value", Fn(&GetCurvedValue<SequenceAudioEffectKeyframeData>),
                                                          Fn(&SetCurvedValue<SequenceAudioEffectKeyframeData>)},
                                                         {"curve", Fn(&GetCurve), Fn(&SetCurve)}};
// Both spellings lead to the same functions and the same field, so they must be changed together.
const QVObjectBase::NativeProperty kColourData[] = {CHANNEL,
                                                    {"color", Fn(&GetColour), Fn(&SetColour)},
                                                    {"colour", Fn(&GetColour), Fn(&SetColour)},
                                                    {"curve", Fn(&GetCurve), Fn(&SetCurve)}};
const QVObjectBase::NativeProperty kBoolData[] = {CHANNEL, {"value", Fn(&GetBool), Fn(&SetBool)}};
const QVObjectBase::NativeProperty kStringData[] = {CHANNEL, {"value", Fn(&GetString), Fn(&SetString)}};
const QVObjectBase::NativeProperty kSequenceData[] = {CHANNEL, {"sequence", Fn(&GetSequence), Fn(&SetSequence)}};
const QVObjectBase::NativeProperty kSpriteFramesData[] = {CHANNEL,
                                                          {"imageIndex", Fn(&GetImageIndex), Fn(&SetImageIndex)}};
const QVObjectBase::NativeProperty kInstanceData[] = {CHANNEL,
                                                      {"objectIndex", Fn(&GetObjectIndex), Fn(&SetObjectIndex)}};
const QVObjectBase::NativeProperty kMessageEventData[] = {CHANNEL, {"events", Fn(&GetEvents), Fn(&SetEvents)}};
// The template argument is the shift into the shared alignment word: 8 for the vertical byte, 0
// for the horizontal one.
const QVObjectBase::NativeProperty kTextData[] = {CHANNEL,
                                                  {"text", Fn(&GetText), Fn(&SetText)},
                                                  {"wrap", Fn(&GetWrap), Fn(&SetWrap)},
                                                  {"wrapMode", Fn(&GetWrapMode), Fn(&SetWrapMode)},
                                                  {"alignmentV", Fn(&GetAlignment<8>), Fn(&SetAlignment<8>)},
                                                  {"alignmentH", Fn(&GetAlignment<0>), Fn(&SetAlignment<0>)},
                                                  {"origin", Fn(&GetTextOrigin), Fn(&SetTextOrigin)},
                                                  {"fontIndex", Fn(&GetFontIndex), Fn(&SetFontIndex)}};
const QVObjectBase::NativeProperty kParticleData[] = {
    CHANNEL, {"particleSystemIndex", Fn(&GetParticleSystemIndex), Fn(&SetParticleSystemIndex)}};
#undef CHANNEL

// Each class's prototype holder.
QVObjectBase* s_Base = nullptr;
// Every class needs a holder of its own; two classes sharing one would also share a prototype, and
// with it the wrong properties.
QVObjectBase* s_Graphic = nullptr;
QVObjectBase* s_Audio = nullptr;
QVObjectBase* s_Real = nullptr;
QVObjectBase* s_AudioEffect = nullptr;
QVObjectBase* s_Colour = nullptr;
QVObjectBase* s_Bool = nullptr;
QVObjectBase* s_String = nullptr;
QVObjectBase* s_Sequence = nullptr;
QVObjectBase* s_SpriteFrames = nullptr;
QVObjectBase* s_Instance = nullptr;
QVObjectBase* s_MessageEvent = nullptr;
QVObjectBase* s_Text = nullptr;
QVObjectBase* s_Particle = nullptr;

// The row count is deduced from the array type, so it cannot drift from the table when properties
// are added or removed.
template <size_t N>
void Attach(QVObjectBase* data, QVObjectBase** holder, const char* className, const char* prototypeName,
            const QVObjectBase::NativeProperty (&table)[N]) {
  Sequence_AttachPrototype(data, {holder, className, prototypeName, table, static_cast<int32_t>(N)});
}

}  // namespace

// Unlike the data classes, keyframes go to InitNativeStruct directly, with the table and holder
// kept for them above.
void SequenceKeyframe_AttachPrototype(SequenceKeyframeBase* key) {
  QVObjectBase::InitNativeStruct(key, &s_KeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype",
                                 kKeyframeProperties, static_cast<int32_t>(std::size(kKeyframeProperties)));
}

// The accessor is created anew for each store and added as a member, so there is no shared
// prototype to extend here. If it cannot be allocated, the store remains usable from native code
// but lacks "keyframes" for scripts.
void SequenceKeyframeStore_AddKeyframesMember(SequenceKeyframeStoreBase* store) {
  RValue self;
  Sequence_SetStruct(&self, store);
  JS_InitStructObject(&self);
  store->m_class = "SequenceKeyframeStore";
  if (QVObjectBase* accessor = AllocPropertyObject(store, &GetStoreKeyframes, &SetStoreKeyframes))
    QVObjectBase::AddObject(store, "keyframes", accessor, 0);
}

// Also runs as the first step for moments, so a property added to the base table appears on them
// as well.
void SequenceKeyframeData::InitPrototype() {
  Attach(this, &s_Base, "SequenceKeyframeData", "SequenceKeyframeDataPrototype", kBaseData);
}
// The pattern for every data class: its own holder, its own two names and its own table. A new
// class needs all of these, plus the call from its constructor.
void SequenceGraphicKeyframeData::InitPrototype() {
  Attach(this, &s_Graphic, "SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype", kGraphicData);
}
void SequenceAudioKeyframeData::InitPrototype() {
  Attach(this, &s_Audio, "SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype", kAudioData);
}
void SequenceRealKeyframeData::InitPrototype() {
  Attach(this, &s_Real, "SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype", kRealData);
}
// Offers the same property names as real data, but must not borrow that table: its "value"
// accessors cast to the real class and would find nothing on this datum.
void SequenceAudioEffectKeyframeData::InitPrototype() {
  Attach(this, &s_AudioEffect, "SequenceAudioEffectKeyframeData", "SequenceAudioEffectKeyframeDataPrototype",
         kAudioEffectData);
}
void SequenceColourKeyframeData::InitPrototype() {
  Attach(this, &s_Colour, "SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype", kColourData);
}
void SequenceBoolKeyframeData::InitPrototype() {
  Attach(this, &s_Bool, "SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype", kBoolData);
}
void SequenceStringKeyframeData::InitPrototype() {
  Attach(this, &s_String, "SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype", kStringData);
}
void SequenceSequenceKeyframeData::InitPrototype() {
  Attach(this, &s_Sequence, "SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype", kSequenceData);
}
// The imageIndex offered here is the number ImageFromSpriteSequence hands to an instance whose
// image follows its sprite's sequence.
void SequenceSpriteFramesKeyframeData::InitPrototype() {
  Attach(this, &s_SpriteFrames, "SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype",
         kSpriteFramesData);
}
// Sequence_EvaluateInstanceTrack finds its instances through the owner's map and does not read
// objectIndex, so writing the property does not by itself swap an instance that already exists.
void SequenceInstanceKeyframeData::InitPrototype() {
  Attach(this, &s_Instance, "SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype", kInstanceData);
}
void SequenceMessageEventKeyframeData::InitPrototype() {
  Attach(this, &s_MessageEvent, "SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype",
         kMessageEventData);
}
void SequenceTextKeyframeData::InitPrototype() {
  Attach(this, &s_Text, "SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype", kTextData);
}
// Sequence_EvaluateParticleTrack recognises a change by the datum's address, not by this index, so
// it keeps a running system when only particleSystemIndex is rewritten with another asset.
void SequenceParticleKeyframeData::InitPrototype() {
  Attach(this, &s_Particle, "SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype", kParticleData);
}
