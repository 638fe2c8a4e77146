#pragma once
// Sequences built in code and evaluated for one instance: makers of
// tracks and parameter tracks, and an evaluation at a chosen head that
// runs as the instance step does (the sequence on the path, the track
// objects made on the first call), checks that the path is left empty and
// then forces a full collection.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "support/SequenceWorld.h"

namespace test {

class SequenceEvalWorld : public SequenceWorld {
 protected:
  void TearDown() override {
    SequenceInstance_FreeAll();
    SequenceWorld::TearDown();
  }

  static CSequence* NewSequence(float length, int32_t mode = 0, float speed = 0.0f, int32_t speedType = 1) {
    CSequence* s = Sequence_New(&g_Sequences);
    s->m_length = length;
    s->m_loopmode = mode;
    s->m_playbackSpeed = speed;
    s->m_playbackSpeedType = speedType;
    return s;
  }
  // A track of the type at the end of the sequence's top level or of the
  // parent's children (both lists take new tracks at the front, so the
  // list is rebuilt in call order).
  static SequenceTrack* Append(CSequence* s, SequenceTrack* parent, int32_t type, const char* name = nullptr) {
    SequenceTrack* t = SequenceTrack_New(type);
    if (name != nullptr) {
      t->SetName(name);
      SequenceTrack_SubTypeFromName(t);
    }
    SequenceTrack* first = parent != nullptr ? parent->m_firstChild : s->m_firstTrack;
    std::vector<SequenceTrack*> order;
    for (SequenceTrack* at = first; at != nullptr; at = at->m_next) order.push_back(at);
    order.push_back(t);
    if (parent != nullptr) {
      parent->m_firstChild = parent->m_lastChild = nullptr;
      for (auto it = order.rbegin(); it != order.rend(); ++it) parent->AddChild(*it);
    } else {
      s->m_firstTrack = s->m_lastTrack = nullptr;
      for (auto it = order.rbegin(); it != order.rend(); ++it) s->AddTrack(*it);
    }
    return t;
  }
  // A real parameter track with keys {start, length, value} on channels 0
  // up to `channels` (channel c holds value + c x step).
  static SequenceRealTrack* Real(CSequence* s, SequenceTrack* parent, const char* name,
                                 std::initializer_list<std::array<float, 3>> keys, int32_t channels = 1,
                                 float step = 1.0f) {
    auto* t = static_cast<SequenceRealTrack*>(Append(s, parent, 3, name));
    for (const auto& k : keys) {
      std::vector<float> values;
      for (int32_t c = 0; c < channels; ++c) values.push_back(k[2] + static_cast<float>(c) * step);
      test::AddRealKey(t, k[0], k[1], values);
    }
    return t;
  }
  // A colour parameter track with one key over the sequence holding colour
  // (0xAABBGGRR) on its four channels.
  static SequenceColourTrack* Colour(CSequence* s, SequenceTrack* parent, const char* name, uint32_t colour) {
    auto* t = static_cast<SequenceColourTrack*>(Append(s, parent, 4, name));
    auto* map = new KeyframeChannelMap(1);
    map->Init();
    for (int32_t c = 0; c < 4; ++c) {
      auto* d = static_cast<SequenceColourKeyframeData*>(SequenceKeyframeData_New(4));
      d->channel = c;
      d->colour = colour;
      map->Insert(c, d);
    }
    t->GetKeyframeStore()->AddKeyframe(true, map, 0, 1);
    return t;
  }

  SequenceInstance* Play(CSequence* s) {
    SequenceInstance* i = SequenceInstance_New();
    i->m_sequenceIndex = s->m_index;
    return i;
  }
  // One evaluation at head t coming from tPrevious.
  void Evaluate(SequenceInstance* i, float t, float tPrevious, CLayerSequenceElement* element = nullptr,
                const float* matrix = nullptr) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    i->m_headPosition = t;
    i->m_lastHeadPosition = tPrevious;
    i->m_headDirection = t < tPrevious ? -1.0f : 1.0f;
    {
      CSequence* s = g_Sequences.Get(i->m_sequenceIndex);
      SequenceEvalPathScope onPath(s);
      if (!i->m_started) {
        i->m_started = 1;
        SequenceInstance_CreateTrackInstances(i, s->m_firstTrack, -1, -1, -1);
        SequenceInstance_CreateEmitters(i, s->m_firstTrack);
      }
      Sequence_EvaluateTracks(i, element, matrix != nullptr ? matrix : kIdentity);
    }
    EXPECT_EQ(g_SequenceEvalPath.count, 0) << "the evaluation left its path behind";
    GC_Collect(4);
  }
  void Evaluate(SequenceInstance* i, float t) { Evaluate(i, t, t); }

  // The k-th node of a list.
  static SequenceEvalNode* NodeAt(SequenceEvalNode* first, int32_t k) {
    for (; first != nullptr && k > 0; --k) first = first->nextSibling;
    return first;
  }
};

}  // namespace test
