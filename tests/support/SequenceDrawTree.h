#pragma once
// Sequences for the drawing tests: a real sequence in the table with a tree
// of tracks and their keyframe stores, each shape's place and scale also
// written as its "position" and "scale" parameter tracks, played by a
// sequence instance for one layer element. Its nodes come either from the
// sequence step (Evaluate) or, for shapes no evaluation makes (a track
// left without a node, node fields set by hand), filled by hand beside the
// tracks: each node's matrix a translation and scale.
#include <cstring>
#include <vector>

#include "Files/Room/Room_Layers.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Platform/MemoryManager.h"
#include "support/SequenceWorld.h"

namespace test {

struct TrackShape {
  int32_t type = 11;
  float x = 0.0f, y = 0.0f, scale = 1.0f;  // the node's matrix (and parameter tracks)
  int32_t sprite = -1;  // a graphic track: one key over the whole sequence showing it
  int32_t sequence = -1;  // a sequence track: one key over the whole sequence showing it
  const char* text = nullptr;  // a text track: one key with the text
  bool hidden = false, disabled = false;
  bool node = true;  // false: the hand-filled tree leaves this track without a node
  std::vector<TrackShape> children;
};

inline TrackShape Graphic(int32_t sprite, float x = 0.0f, float y = 0.0f) {
  TrackShape t;
  t.type = 1;
  t.sprite = sprite;
  t.x = x;
  t.y = y;
  return t;
}
inline TrackShape Part(int32_t type, std::vector<TrackShape> children) {
  TrackShape t;
  t.type = type;
  t.children = std::move(children);
  return t;
}
// A clip-mask track with its mask and subject parts.
inline TrackShape ClipMask(std::vector<TrackShape> mask, std::vector<TrackShape> subject) {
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
  CSequence* NewSequence(const std::vector<TrackShape>& tracks, SequenceEvalNode** firstNode, float length = 60.0f,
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

  // The element's nodes made again by the sequence step in evaluate-only
  // mode, as the layer walk asks before a draw; the hand-filled ones go.
  // Gives the first node made.
  SequenceEvalNode* Evaluate(CLayerSequenceElement* e) {
    SequenceInstance* instance = SequenceInstance_Get(e->m_instanceIndex);
    instance->m_activeTracks = nullptr;
    e->m_dirtyFlags = 1;
    SequenceInstance_Step(nullptr, e, true);
    return instance->m_activeTracks;
  }

  // The tracks made, in the order of their shapes (depth first; parameter
  // tracks left out), and their hand-filled nodes (null: none).
  std::vector<SequenceTrack*> tracks;
  std::vector<SequenceEvalNode*> nodes;
  CLayer layer;
  std::vector<CLayerSequenceElement*> elements;

  ~SequenceDrawTree() {
    for (CLayerSequenceElement* e : elements) delete e;
    SequenceInstance_FreeAll();
  }

 private:
  static bool HasNode(const TrackShape& t) {
    return t.node && !t.disabled && !((t.type >= 3 && t.type <= 6) || t.type == 19);
  }

  SequenceTrack* Make(const TrackShape& shape, float length, SequenceEvalNode** node) {
    SequenceTrack* track = SequenceTrack_New(shape.type);
    if (shape.hidden) track->AddAttribute(new TrackHiddenAttribute());
    if (shape.disabled) track->AddAttribute(new TrackDisabledAttribute());
    if (shape.sprite >= 0) AddKey<SequenceGraphicKeyframeData>(track, 0.0f, length)->spriteIndex = shape.sprite;
    if (shape.sequence >= 0) AddKey<SequenceSequenceKeyframeData>(track, 0.0f, length)->sequenceIndex = shape.sequence;
    if (shape.text != nullptr) {
      auto* d = AddKey<SequenceTextKeyframeData>(track, 0.0f, length);
      d->text = static_cast<char*>(MemoryManager::Alloc(strlen(shape.text) + 1, __FILE__, __LINE__, true));
      strcpy(d->text, shape.text);
    }
    if (shape.x != 0.0f || shape.y != 0.0f) AddParameter(track, "position", shape.x, shape.y, length);
    if (shape.scale != 1.0f) AddParameter(track, "scale", shape.scale, shape.scale, length);
    tracks.push_back(track);
    *node = nullptr;
    if (HasNode(shape)) {
      *node = new SequenceEvalNode();
      (*node)->track = track;
      SetNodeMatrix(*node, shape.x, shape.y, shape.scale, shape.scale);
    }
    nodes.push_back(*node);
    return track;
  }

  // A real parameter track of two channels under the track, one key over the sequence.
  static void AddParameter(SequenceTrack* track, const char* name, float a, float b, float length) {
    SequenceTrack* parameter = SequenceTrack_New(3);
    parameter->SetName(name);
    SequenceTrack_SubTypeFromName(parameter);
    test::AddRealKey(parameter, 0.0f, length, {a, b});
    track->AddChild(parameter);
  }

  // Makes the shapes' tracks under the parent (null: the sequence's list) and
  // gives the first node of their sibling list.
  SequenceEvalNode* BuildList(const std::vector<TrackShape>& shapes, SequenceTrack* parent, CSequence* s,
                              float length) {
    std::vector<SequenceTrack*> made;
    SequenceEvalNode *first = nullptr, *last = nullptr;
    for (const TrackShape& shape : shapes) {
      SequenceEvalNode* node = nullptr;
      SequenceTrack* track = Make(shape, length, &node);
      SequenceEvalNode* children = BuildList(shape.children, track, s, length);
      if (node != nullptr) {
        node->firstChild = children;
        (last != nullptr ? last->nextSibling : first) = node;
        last = node;
      }
      made.push_back(track);
    }
    // Lists link at the front: the last one first keeps the shape order.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      if (parent != nullptr) parent->AddChild(*it);
      else s->AddTrack(*it);
    }
    return first;
  }
};

}  // namespace test
