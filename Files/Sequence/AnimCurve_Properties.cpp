// The script properties of curve points, curve channels and curves.
#include <cstring>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Platform/MemoryManager.h"

namespace {

using Getter = RValue* (*)(QVObjectBase*, QVObjectBase*, RValue*, int32_t, RValue**);

// The null self and the kind are settled in one test, so callers only need to check the result for
// null. The cast is unchecked at run time and rests on the kind: a caller must name the kind that
// belongs to T.
template <typename T>
T* As(QVObjectBase* self, uint32_t kind) {
  return self != nullptr && self->m_kind == kind ? static_cast<T*>(self) : nullptr;
}

// A whole-value read of a field of T.
template <typename T, uint32_t kKind, typename Read>
RValue* Get(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, Read read) {
  T* object = As<T>(self, kKind);
  // A refused access returns before anything is written, so the caller's result keeps what it
  // held.
  if (object == nullptr || !Sequence_WholeAccess(argc, args, 0)) return result;
  // The old content of the result is released only once the read is certain to go ahead, because
  // read overwrites it.
  FreeRValue(result);
  read(object, result);
  return result;
}

// A whole-value write of a field of T: the value is args[0], an index args[1].
template <typename T, uint32_t kKind, typename Write>
RValue* Set(QVObjectBase* self, RValue* result, int32_t argc, RValue** args, Write write) {
  T* object = As<T>(self, kKind);
  // args[0] is tested before the write because the callbacks read it without a check of their own.
  if (object == nullptr || args == nullptr || args[0] == nullptr || !Sequence_WholeAccess(argc, args, 1)) return result;
  write(object, args[0]);
  return result;
}

// A value without text leaves the name null, which ReadName reports as undefined. The copy is made
// before the old name is freed, so a text that lay in the old storage would still be read whole.
void SetName(char** name, const RValue* value) {
  const char* text = RValueStringText(value);
  char* copy = text != nullptr ? MemoryManager::StrDup(text) : nullptr;
  MemoryManager::Free(*name);
  *name = copy;
}

// A missing name reads as undefined, not as an empty string, so a script can tell the two apart.
void ReadName(const char* name, RValue* out) {
  if (name != nullptr) SetRValueString(out, name);
  else SetRValueUndefined(out);
}

// An array property's read: the whole array new on every read, or one entry.
template <typename E>
RValue* GetArray(const std::vector<E*>& items, RValue* result, int32_t argc, RValue** args) {
  // The index of a read sits at argument 0. A write has its value there, so TakeArray looks at
  // argument 1 instead.
  const int64_t index = Sequence_AccessIndex(argc, args, 0);
  const auto n = static_cast<int32_t>(items.size());
  if (index == ARRAY_INDEX_NONE) {
    // A vector of E* can't be passed as an array of base pointers, so the entries are converted
    // one by one. The list itself is never handed out; a script changes it by assigning a whole
    // array back.
    std::vector<QVObjectBase*> objects(items.begin(), items.end());
    Sequence_SetStructArray(result, objects.data(), n);
    return result;
  }
  // With 3 entries, index 2 is the last one accepted; 3 and -1 raise the error and leave the
  // result as it was.
  if (index < 0 || index >= n) {
    QVError("Trying to access entry %d in an array with %d elements", static_cast<int32_t>(index), n);
    return result;
  }
  FreeRValue(result);
  Sequence_SetStruct(result, items[static_cast<size_t>(index)]);
  return result;
}

// An array property's write: whole arrays only, every entry of the kind,
// else nothing changes. False when refused or ignored.
template <typename E>
bool TakeArray(int32_t argc, RValue** args, uint32_t kind, const char* property, const char* entryMessage,
               std::vector<E*>* out) {
  if (args == nullptr || args[0] == nullptr) return false;
  if (Sequence_AccessIndex(argc, args, 1) != ARRAY_INDEX_NONE) {
    QVError("Can't currently set an individual element of the %s property", property);
    return false;
  }
  // A value that is no array is ignored without a message, whereas a bad entry inside an array is
  // reported.
  if (GetRValueKind(args[0]) != VALUE_ARRAY || args[0]->pArray == nullptr) return false;
  const ScriptArray* array = args[0]->pArray;
  // An array of length 0 may have null items: it passes, and an empty list is taken, which is how
  // a script clears the property.
  if (array->length > 0 && array->items == nullptr) {
    QVError("Invalid array passed to %s property", property);
    return false;
  }
  // The whole array is checked before out is touched. If entry 1 of 3 has the wrong kind, the
  // message names entry 1 and the object keeps its old list.
  for (int32_t i = 0; i < array->length; ++i) {
    const RValue* e = &array->items[i];
    if (GetRValueKind(e) != VALUE_OBJECT || e->pObj == nullptr || e->pObj->m_kind != kind) {
      QVError(entryMessage, i);
      return false;
    }
  }
  out->clear();
  // The cast relies on the kind test above, so the kind passed in has to be the one of E. Null
  // entries were refused there too.
  for (int32_t i = 0; i < array->length; ++i) out->push_back(static_cast<E*>(array->items[i].pObj));
  return true;
}

constexpr uint32_t kPoint = OBJECT_KIND_ANIMCURVE_POINT;
constexpr uint32_t kChannel = OBJECT_KIND_ANIMCURVE_CHANNEL;
constexpr uint32_t kCurve = OBJECT_KIND_ANIMCURVE;

RValue* GetPosX(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Get<CurvePoint, kPoint>(s, r, argc, args, [](CurvePoint* p, RValue* o) { SetRValueReal(o, p->posx); });
}
RValue* SetPosX(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Set<CurvePoint, kPoint>(s, r, argc, args, [](CurvePoint* p, RValue* v) {
    // The value is kept as a float, so a script that writes 0.1 reads back roughly 0.100000001.
    p->posx = static_cast<float>(RValueToReal(v));
    // Only the point is stamped. The channels that hold it are not known here; they find the newer
    // stamp when they refresh and rebuild their samples then.
    p->MarkChanged();
  });
}
RValue* GetValue(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Get<CurvePoint, kPoint>(s, r, argc, args, [](CurvePoint* p, RValue* o) { SetRValueReal(o, p->value); });
}
RValue* SetValue(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Set<CurvePoint, kPoint>(s, r, argc, args, [](CurvePoint* p, RValue* v) {
    p->value = static_cast<float>(RValueToReal(v));
    // As with posx, the stamp is what makes the channels holding this point drop their old
    // samples.
    p->MarkChanged();
  });
}

RValue* GetChannelName(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Get<AnimationCurveChannel, kChannel>(s, r, argc, args,
                                              [](AnimationCurveChannel* c, RValue* o) { ReadName(c->m_name, o); });
}
RValue* SetChannelName(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Set<AnimationCurveChannel, kChannel>(s, r, argc, args, [](AnimationCurveChannel* c, RValue* v) {
    SetName(&c->m_name, v);
    // A rename keeps the table: only a stale one is rebuilt.
    c->GetSamples();
    // The stamp has to be raised after GetSamples. With a point at 12 and the channel at 10,
    // marking first would lift the channel to 13, and the point's change would no longer look
    // newer than the table.
    c->MarkChanged();
  });
}
RValue* GetType(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Get<AnimationCurveChannel, kChannel>(s, r, argc, args,
                                              [](AnimationCurveChannel* c, RValue* o) { SetRValueReal(o, c->m_type); });
}
RValue* SetType(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Set<AnimationCurveChannel, kChannel>(s, r, argc, args, [](AnimationCurveChannel* c, RValue* v) {
    // No range test is needed: 1 is Catmull-Rom, 2 is Bezier, and another number, such as 5, gives
    // a linear curve.
    c->m_type = RValueToInt32(v);
    // The samples depend on the type, so the table has to go, unlike on a rename.
    c->Invalidate();
  });
}
RValue* GetIterations(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Get<AnimationCurveChannel, kChannel>(
      s, r, argc, args, [](AnimationCurveChannel* c, RValue* o) { SetRValueReal(o, c->m_iterations); });
}
RValue* SetIterations(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Set<AnimationCurveChannel, kChannel>(s, r, argc, args, [](AnimationCurveChannel* c, RValue* v) {
    c->m_iterations = RValueToInt32(v);
    // The iteration count shapes the samples too, so a new count also discards the table.
    c->Invalidate();
  });
}
RValue* GetPoints(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  auto* c = As<AnimationCurveChannel>(s, kChannel);
  // This bypasses Get, which turns indexed access away; GetArray serves both the whole list and a
  // single entry.
  return c != nullptr ? GetArray(c->m_points, r, argc, args) : r;
}
RValue* SetPoints(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  auto* c = As<AnimationCurveChannel>(s, kChannel);
  std::vector<CurvePoint*> points;
  // When TakeArray refuses, the channel is not touched at all. Otherwise SetPoints does the write
  // barriers and empties the table, so nothing more is needed here.
  if (c != nullptr &&
      TakeArray(argc, args, kPoint, "points", "Entry %d in array passed to points property is not a point", &points))
    c->SetPoints(std::move(points));
  return r;
}

RValue* GetCurveName(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Get<AnimationCurve, kCurve>(s, r, argc, args, [](AnimationCurve* c, RValue* o) { ReadName(c->m_name, o); });
}
RValue* SetCurveName(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  return Set<AnimationCurve, kCurve>(s, r, argc, args, [](AnimationCurve* c, RValue* v) {
    SetName(&c->m_name, v);
    // Called for its effect, with the answer dropped: a curve behind the counter first takes in
    // the stamps of its channels, and only then does MarkChanged put the rename on top.
    c->HasChangedSince(c->changeSerial);
    c->MarkChanged();
  });
}
RValue* GetChannels(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  auto* c = As<AnimationCurve>(s, kCurve);
  return c != nullptr ? GetArray(c->m_channels, r, argc, args) : r;
}
RValue* SetChannels(QVObjectBase* s, QVObjectBase*, RValue* r, int32_t argc, RValue** args) {
  auto* c = As<AnimationCurve>(s, kCurve);
  std::vector<AnimationCurveChannel*> channels;
  // The same path as for points: the new list replaces the old one only if all its entries are
  // channels.
  if (c != nullptr && TakeArray(argc, args, kChannel, "channels",
                                "Entry %d in array passed to channels property is not an animation curve channel",
                                &channels))
    c->SetChannels(std::move(channels));
  return r;
}

// The conversion to Getter makes the compiler reject a function with another signature, which the
// reinterpret_cast alone would let through. Setters have the same signature and pass through here
// as well.
template <typename F>
void* Fn(F f) {
  return reinterpret_cast<void*>(static_cast<Getter>(f));
}

// The row counts of these three tables are written out by hand in the AttachPrototype calls below,
// so a new row needs its count raised there.
const QVObjectBase::NativeProperty kPointProperties[] = {
    {"posx", Fn(GetPosX), Fn(SetPosX)},
    {"value", Fn(GetValue), Fn(SetValue)},
};
const QVObjectBase::NativeProperty kChannelProperties[] = {
    {"name", Fn(GetChannelName), Fn(SetChannelName)},
    {"type", Fn(GetType), Fn(SetType)},
    {"iterations", Fn(GetIterations), Fn(SetIterations)},
    {"points", Fn(GetPoints), Fn(SetPoints)},
};
const QVObjectBase::NativeProperty kCurveProperties[] = {
    {"name", Fn(GetCurveName), Fn(SetCurveName)},
    {"channels", Fn(GetChannels), Fn(SetChannels)},
};

// One prototype pointer per class, shared by all its objects and passed by address.
QVObjectBase* s_PointPrototype = nullptr;
QVObjectBase* s_ChannelPrototype = nullptr;
QVObjectBase* s_CurvePrototype = nullptr;

}  // namespace

// The overloads are picked by the static type of the pointer, so a call through a base pointer
// won't compile.
void AnimCurve_AttachPrototype(CurvePoint* point) {
  Sequence_AttachPrototype(point, {&s_PointPrototype, "CurvePoint", "CurvePointPrototype", kPointProperties, 2});
}
void AnimCurve_AttachPrototype(AnimationCurveChannel* channel) {
  Sequence_AttachPrototype(channel, {&s_ChannelPrototype, "AnimationCurveChannel", "AnimationCurveChannelPrototype",
                                     kChannelProperties, 4});
}
void AnimCurve_AttachPrototype(AnimationCurve* curve) {
  Sequence_AttachPrototype(curve, {&s_CurvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurveProperties, 2});
}
