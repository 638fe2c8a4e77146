#pragma once
// A clean sequence family per test: the object layer, the sequence and
// curve tables and the evaluation path emptied before and after; and small
// makers of keyed tracks.
#include <initializer_list>
#include <vector>

#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "support/GCTestSupport.h"

namespace test {

class SequenceWorld : public gctest::CollectorTest {
 protected:
  void SetUp() override {
    ForgetTables();
    gctest::CollectorTest::SetUp();
    GC_CreateRootSet();
  }
  void TearDown() override {
    ForgetTables();
    GC_DestroyRootSet();
    gctest::CollectorTest::TearDown();
  }
  static void ForgetTables() {
    Sequence_FreeAll();
    AnimCurve_FreeAll();
  }
};

// An accessor property of the object's prototype read, and written.
inline RValue ReadProperty(QVObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NONE) {
  RValue out;
  SetRValueUndefined(&out);
  GetAccessorProperty(&out, QVObjectBase::FindMember(object->m_prototype, name), object, index);
  return out;
}
inline void WriteProperty(QVObjectBase* object, const char* name, RValue* value, int32_t index = ARRAY_INDEX_NONE) {
  SetAccessorProperty(QVObjectBase::FindMember(object->m_prototype, name), value, object, index);
}

// A channel map of capacity 1 holding the data under their channels.
inline KeyframeChannelMap* ChannelMap(std::initializer_list<SequenceKeyframeData*> data) {
  auto* map = new KeyframeChannelMap(1);
  map->Init();
  for (SequenceKeyframeData* d : data) map->Insert(d->channel, d);
  return map;
}

// Adds a key holding one datum of the track's type on channel 0.
template <typename Data>
Data* AddKey(SequenceTrack* track, float start, float length, bool stretch = false) {
  auto* data = static_cast<Data*>(SequenceKeyframeData_New(track->m_type));
  data->channel = 0;
  KeyframeChannelMap* map = ChannelMap({data});
  if (!track->GetKeyframeStore()->AddKeyframe(stretch, map, start, length)) delete map;
  return data;
}

// Adds a key to a real track with one datum a channel: values[c] on channel c.
inline void AddRealKey(SequenceTrack* track, float start, float length, const std::vector<float>& values,
                       bool stretch = false) {
  auto* map = new KeyframeChannelMap(1);
  map->Init();
  for (size_t c = 0; c < values.size(); ++c) {
    auto* d = static_cast<SequenceRealKeyframeData*>(SequenceKeyframeData_New(3));
    d->channel = static_cast<int32_t>(c);
    d->value = values[c];
    map->Insert(d->channel, d);
  }
  if (!track->GetKeyframeStore()->AddKeyframe(stretch, map, start, length)) delete map;
}

}  // namespace test
