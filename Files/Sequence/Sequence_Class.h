#pragma once
// Sequences and animation curves as the asset registry and their builtins
// see them: script objects held in two tables, each slot an object or null.
// An object in a table is a collector root; leaving the table unroots it.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"

struct PackageView;

// The process-wide change counter of the sequence-family objects: starts at
// 1 and only grows; taking a serial reads it and stores it plus 1. 64 bits
// wide, so heavy property setting never wraps it in any run.
extern int64_t g_SequenceChangeSerial;
inline int64_t Sequence_TakeSerial() { return g_SequenceChangeSerial++; }

// The sequence and curve objects: engine structs the collector frees by
// deleting them, tracking their changes by serials. A new object counts as
// changed at its construction serial.
class SequenceObjectBase : public QVObjectBase {
 public:
  SequenceObjectBase(uint32_t kind, const char* className);
  void Free(bool pooled) override;
  void FreeDeferred(bool pooled, GCFreeBatch* batch) override;
  // Containers raise changeSerial to their newest changed child's; the
  // default watches nothing.
  virtual void Refresh();
  // Runs Refresh at most once per counter value, then answers whether the
  // object changed after serial.
  virtual bool HasChangedSince(int64_t serial) final;
  virtual void MarkChanged() final;

  int64_t changeSerial;  // the newest change known
  int64_t refreshSerial;  // the counter value of the last refresh
};

// The base of every keyframe-data class: object kind 16 and a channel.
class SequenceKeyframeData : public SequenceObjectBase {
 public:
  SequenceKeyframeData();
  // The script interface: class "SequenceKeyframeData", its prototype and
  // the "channel" property. The constructor leaves it to the class built.
  virtual void InitScriptInterface();

  int32_t channel = -1;  // -1: no channel
};

// A track of a sequence, of a type code from 1 to 19; instance keyframes name
// objects, sequence keyframes play other sequences.
class CSequenceTrack : public SequenceObjectBase {
 public:
  CSequenceTrack(int32_t type, const char* className);
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;

  int32_t m_type;
  std::vector<CSequenceTrack*> m_subTracks;  // kept alive by this track's marking
  std::vector<int32_t> m_instanceObjects;  // object index of each instance keyframe
  std::vector<int32_t> m_playedSequences;  // sequence index of each sequence keyframe
};

// Keyframe data of a track type whose own class is still a plain one: the
// keyframe-data base with that class name.
class CSequenceKeyframeDataPart : public SequenceKeyframeData {
 public:
  CSequenceKeyframeDataPart(int32_t type, const char* className);
  void InitScriptInterface() override;
  int32_t m_type;
  const char* m_className;
};

// A key of a sprite's frames track: from start for length (in sequence
// frames) the sprite shows image.
struct SpriteFramesKey {
  float start;
  float length;
  float image;
};

class SequenceKeyframeStoreBase;
class CSequence;

// A sprite sequence's frames keys as seen through its sprite-frames store
// (type 13): key i by value, in frame order. Adding a key at the frame of
// another is refused.
class SpriteFramesKeys {
 public:
  explicit SpriteFramesKeys(CSequence* owner) : m_owner(owner) {}
  SpriteFramesKey operator[](size_t index) const;
  size_t size() const;
  bool empty() const { return size() == 0; }
  void clear();
  bool push_back(const SpriteFramesKey& key);

 private:
  CSequence* m_owner;
};

class CSequence : public SequenceObjectBase {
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
  // A sprite's own sequence: its first track's frames keys, by start, in a
  // sprite-frames store made with the first key.
  bool m_hasSpriteFrames = false;
  SequenceKeyframeStoreBase* m_spriteFramesStore = nullptr;  // kept alive by the sequence's marking
  SpriteFramesKeys m_spriteFrames{this};
  std::vector<CSequenceTrack*> m_tracks;  // kept alive by the sequence's marking
};

class SequenceInstance;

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
void SequenceInstance_OverrideObject(SequenceInstance* instance, const std::vector<CSequenceTrack*>& tracks,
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
