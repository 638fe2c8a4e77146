#pragma once
// Sequences for the drawing tests: a real sequence in the table with a tree
// of tracks and their keyframe stores, and beside it the evaluation nodes an
// evaluation would leave (filled by hand: each node's matrix a translation
// and scale, its colours and overrides as the test sets them), played by a
// sequence instance for one layer element.
#include <cstring>
#include <vector>

#include "Files/Room/Room_Layers.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Platform/MemoryManager.h"
#include "support/SequenceWorld.h"

namespace test {

struct TrackSpec {
  int32_t type = 11;
  float x = 0.0f, y = 0.0f, scale = 1.0f;  // the node's matrix
  int32_t sprite = -1;  // a graphic track: one key over the whole sequence showing it
  int32_t sequence = -1;  // a sequence track: one key over the whole sequence showing it
  const char* text = nullptr;  // a text track: one key with the text
  bool hidden = false, disabled = false;
  bool node = true;  // false: the evaluation left this track without a node
  std::vector<TrackSpec> children;
};

inline TrackSpec Graphic(int32_t sprite, float x = 0.0f, float y = 0.0f) {
  TrackSpec t;
  t.type = 1;
  t.sprite = sprite;
  t.x = x;
  t.y = y;
  return t;
}
inline TrackSpec Part(int32_t type, std::vector<TrackSpec> children) {
  TrackSpec t;
  t.type = type;
  t.children = std::move(children);
  return t;
}
// A clip-mask track with its mask and subject parts.
inline TrackSpec ClipMask(std::vector<TrackSpec> mask, std::vector<TrackSpec> subject) {
  return Part(8, {Part(9, std::move(mask)), Part(10, std::move(subject))});
}

inline void SetNodeMatrix(SequenceEvalNode* node, float x, float y, float xs, float ys) {
  const float m[16] = {xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
  for (int i = 0; i < 16; ++i) node->matrix[i] = m[i];
}

// Nodes are collected objects: they live while the instance marks them.
class SequenceDrawTree {
 public:
  // A sequence of the length (frames) and speed (frames per second).
  CSequence* NewSequence(const std::vector<TrackSpec>& tracks, SequenceEvalNode** firstNode, float length = 60.0f,
                         float speed = 30.0f) {
    CSequence* s = Sequence_New(&g_Sequences);
    s->m_length = length;
    s->m_playbackSpeed = speed;
    SequenceEvalNode* node = BuildList(tracks, nullptr, s, length);
    if (firstNode != nullptr) *firstNode = node;
    return s;
  }

  // An element on the layer playing the sequence from the nodes at the head.
  CLayerSequenceElement* Play(CSequence* s, SequenceEvalNode* root, float head = 0.0f) {
    SequenceInstance* instance = SequenceInstance_New();
    instance->m_sequenceIndex = s->m_index;
    instance->m_activeTracks = root;
    instance->m_headPosition = instance->m_lastHeadPosition = head;
    auto* e = new CLayerSequenceElement();
    e->m_instanceIndex = instance->m_index;
    e->m_sequenceIndex = s->m_index;
    e->m_layer = &layer;
    elements.push_back(e);
    return e;
  }

  // The tracks made, in the order of their specs (depth first), and their nodes (null: none).
  std::vector<SequenceTrack*> tracks;
  std::vector<SequenceEvalNode*> nodes;
  CLayer layer;
  std::vector<CLayerSequenceElement*> elements;

  ~SequenceDrawTree() {
    for (CLayerSequenceElement* e : elements) delete e;
    SequenceInstance_FreeAll();
  }

 private:
  static bool HasNode(const TrackSpec& t) {
    return t.node && !t.disabled && !((t.type >= 3 && t.type <= 6) || t.type == 19);
  }

  SequenceTrack* Make(const TrackSpec& spec, float length, SequenceEvalNode** node) {
    SequenceTrack* track = SequenceTrack_New(spec.type);
    if (spec.hidden) track->AddAttribute(new TrackHiddenAttribute());
    if (spec.disabled) track->AddAttribute(new TrackDisabledAttribute());
    if (spec.sprite >= 0) AddKey<SequenceGraphicKeyframeData>(track, 0.0f, length)->spriteIndex = spec.sprite;
    if (spec.sequence >= 0) AddKey<SequenceSequenceKeyframeData>(track, 0.0f, length)->sequenceIndex = spec.sequence;
    if (spec.text != nullptr) {
      auto* d = AddKey<SequenceTextKeyframeData>(track, 0.0f, length);
      d->text = static_cast<char*>(MemoryManager::Alloc(strlen(spec.text) + 1, __FILE__, __LINE__, true));
      strcpy(d->text, spec.text);
    }
    tracks.push_back(track);
    *node = nullptr;
    if (HasNode(spec)) {
      *node = new SequenceEvalNode();
      (*node)->track = track;
      SetNodeMatrix(*node, spec.x, spec.y, spec.scale, spec.scale);
    }
    nodes.push_back(*node);
    return track;
  }

  // Makes the specs' tracks under the parent (null: the sequence's list) and
  // gives the first node of their sibling list.
  SequenceEvalNode* BuildList(const std::vector<TrackSpec>& specs, SequenceTrack* parent, CSequence* s, float length) {
    std::vector<SequenceTrack*> made;
    SequenceEvalNode *first = nullptr, *last = nullptr;
    for (const TrackSpec& spec : specs) {
      SequenceEvalNode* node = nullptr;
      SequenceTrack* track = Make(spec, length, &node);
      SequenceEvalNode* children = BuildList(spec.children, track, s, length);
      if (node != nullptr) {
        node->firstChild = children;
        (last != nullptr ? last->nextSibling : first) = node;
        last = node;
      }
      made.push_back(track);
    }
    // Lists link at the front: the last one first keeps the spec order.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (parent != nullptr) parent->AddChild(*it);
      else s->AddTrack(*it);
    }
    return first;
  }
};

}  // namespace test
