#pragma once
// Sequences and animation curves as the asset registry and their builtins
// see them: script objects held in two tables, each slot an object or null.
// An object in a table is a collector root; leaving the table unroots it.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"

struct PackageView;

// The sequence and curve objects: engine structs the collector frees by
// deleting them.
class SequenceObject : public QVObjectBase {
 public:
  SequenceObject(uint32_t kind, const char* className) : QVObjectBase(0, DEFAULT_KIND_UNSET, kind) {
    m_class = className;
  }
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;
};

// A track of a sequence, of a type code from 1 to 19; instance keyframes name
// objects, sequence keyframes play other sequences.
class CSequenceTrack : public SequenceObject {
 public:
  CSequenceTrack(int32_t type, const char* className);
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;

  int32_t m_type;
  std::vector<CSequenceTrack*> m_subTracks;  // kept alive by this track's marking
  std::vector<int32_t> m_instanceObjects;  // object index of each instance keyframe
  std::vector<int32_t> m_playedSequences;  // sequence index of each sequence keyframe
};

// A keyframe or its data: a plain engine struct of its class.
class CSequenceKeyframePart : public SequenceObject {
 public:
  CSequenceKeyframePart(uint32_t kind, int32_t type, const char* className);
  int32_t m_type;
};

// A key of a sprite's frames track: from start for length (in sequence
// frames) the sprite shows image.
struct SpriteFramesKey {
  float start;
  float length;
  float image;
};

class CSequence : public SequenceObject {
 public:
  CSequence();
  ~CSequence() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Takes the name of a "SEQN" record (its first field).
  void LoadFromChunk(const uint8_t* record, const uint8_t* base);
  // The playback fields, mode and origin of the record's fixed part.
  void LoadFixedPart(const uint8_t* record);

  char* m_name = nullptr;  // owned
  int32_t m_index = -1;  // the table slot; negative when unused
  uint8_t m_createdInIDE = 0;
  float m_playbackSpeed = 60.0f;
  int32_t m_playbackSpeedType = 0;
  float m_length = 0.0f;  // frames
  float m_xorigin = 0.0f, m_yorigin = 0.0f;
  int32_t m_loopmode = 0;  // 0 once, 1 loop, 2 ping-pong
  bool m_hasMessages = false;  // the message-event store holds keys
  // A sprite's own sequence: its first track's frames keys, by start.
  bool m_hasSpriteFrames = false;
  std::vector<SpriteFramesKey> m_spriteFrames;
  std::vector<CSequenceTrack*> m_tracks;  // kept alive by the sequence's marking
};

// A sequence being played (the object a sequence element runs).
class CSequenceInstance : public SequenceObject {
 public:
  CSequenceInstance();
  int32_t m_sequenceIndex = -1;
  // Object overrides: object index -> instance id, in the order applied.
  std::vector<std::pair<int32_t, int32_t>> m_overrides;
};

template <typename T>
struct AssetObjectTable {
  std::vector<T*> slots;  // null: empty slot
  int32_t live = 0;
  int32_t count() const { return static_cast<int32_t>(slots.size()); }
  T* Get(int32_t index) const { return index >= 0 && index < count() ? slots[static_cast<size_t>(index)] : nullptr; }
};
using SequenceTableRecord = AssetObjectTable<CSequence>;
extern SequenceTableRecord g_Sequences;

// A new empty sequence in the first free slot (its index set), rooted; null
// when memory ran out.
CSequence* Sequence_New(SequenceTableRecord* table);
// Empties the slot of the object and unroots it; false when it is in no slot.
bool Sequence_Remove(SequenceTableRecord* table, CSequence* sequence);
// The distinct object indices the instance keyframes of the tracks name,
// searching sub-tracks and played sequences, in the order first met.
void Sequence_CollectObjects(const std::vector<CSequenceTrack*>& tracks, std::vector<int32_t>& out);
// The override of an object in a playing sequence instance (the last one
// for an object wins).
void SequenceInstance_OverrideObject(CSequenceInstance* instance, const std::vector<CSequenceTrack*>& tracks,
                                     int32_t objectIndex, int32_t instanceId, int32_t unused);
void Sequence_ListIds(std::vector<int32_t>& out);
// Readies the sequences for the first room: false when a track of one plays
// a sequence the table does not hold.
bool Room_Prepare();
// Unroots and forgets every sequence (a new package starts empty).
void Sequence_FreeAll();

// The sequence evaluation stack: the sequences being evaluated, innermost last.
struct SequenceEvalStack {
  int32_t count = 0;
  int32_t capacity = 0;
  CSequence** sequences = nullptr;
  void Push(CSequence* sequence);
  void Pop() {
    if (count > 0) --count;
  }
};
extern SequenceEvalStack g_SequenceEvalStack;
