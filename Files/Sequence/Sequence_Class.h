#pragma once
// The sequence family's base and the sequence asset. Every family object is
// a collected script object carrying change serials; a sequence (object
// kind 8) holds its settings, a tree of tracks, a message-event and a moment
// keyframe store and eight event slots. Main thread only.
#include <cstdint>
#include <vector>

#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_HashMaps.h"

struct PackageView;

// The process-wide change counter of the sequence-family objects: starts at
// 1 and only grows; taking a serial reads it and stores it plus 1. 64 bits
// wide, so heavy property setting never wraps it in any run.
extern int64_t g_SequenceChangeSerial;
inline int64_t Sequence_TakeSerial() { return g_SequenceChangeSerial++; }

// The sequence and curve objects: engine structs the collector frees by
// deleting them, tracking their changes by serials. A new object counts as
// changed at its construction serial.
class SequenceObjectBase : public SelfDeletingObject {
 public:
  SequenceObjectBase(uint32_t kind, const char* className);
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
  // dataType: the keyframe type whose keys hold this class (0: none).
  explicit SequenceKeyframeData(int32_t dataType = 0);
  // The script interface: class "SequenceKeyframeData", its prototype and
  // the "channel" property. The base's constructor leaves it to the class
  // built; every derived class attaches its own.
  virtual void InitPrototype();

  int32_t channel = -1;  // -1: no channel
  const int32_t type;  // a key of this keyframe type is the only one to hold it
};

class SequenceTrack;
class SequenceKeyframeStoreBase;
class CSequence;

// A key of a sprite's frames track: from start for length (in sequence
// frames) the sprite shows image.
struct SpriteFramesKey {
  float start;
  float length;
  float image;
};

// A sprite sequence's frames keys as seen through the store of its first
// track, a sprite-frames track: key i by value, in frame order. Adding a key
// at the frame of another is refused; the first key added makes the track.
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
  // The eight event members, in slot order; the package binds the first seven.
  static constexpr int32_t kEventCount = 8;
  static const char* const kEventNames[kEventCount];

  CSequence();
  ~CSequence() override;
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  // Maps an event (0 to 6) to the function of that name when it exists.
  void AddEventFunction(int32_t event, const char* functionName);
  // Puts a top-level track at the front of the list.
  void AddTrack(SequenceTrack* track);
  bool HasMessages() const;

  int32_t m_index = 0;  // the table slot (a package sequence: its chunk entry)
  char* m_name = nullptr;  // owned
  int32_t m_loopmode = 0;  // 0 once, 1 loop, 2 ping-pong
  float m_playbackSpeed = 30.0f;
  int32_t m_playbackSpeedType = 0;  // 0 frames per second, 1 per game frame
  float m_length = 0.0f;  // frames
  float m_xorigin = 0.0f, m_yorigin = 0.0f;
  float m_volume = 1.0f;
  // The record's two reserved reals: the sequence's width and height, which
  // only flex-panel sequence elements read.
  float m_reserved[2] = {0.0f, 0.0f};
  float Width() const { return m_reserved[0]; }
  float Height() const { return m_reserved[1]; }
  uint8_t m_createdInIDE = 0;  // from the package: sequence_destroy refuses it
  SequenceKeyframeStoreBase* m_messageEventKeyframes = nullptr;  // marked by the sequence
  SequenceKeyframeStoreBase* m_momentKeyframes = nullptr;
  SequenceTrack* m_firstTrack = nullptr;  // the top-level list, through the tracks' sibling links
  SequenceTrack* m_lastTrack = nullptr;
  uint32_t m_eventFunctionCount = 0;  // named event entries of the record
  SequenceFunctionMap m_eventFunctions;  // event index -> function id
  // A sprite's own sequence: the store of its first track when that is a
  // sprite-frames track.
  bool m_hasSpriteFrames = false;
  SequenceKeyframeStoreBase* m_spriteFramesStore = nullptr;
  SpriteFramesKeys m_spriteFrames{this};
};

template <typename T>
struct AssetObjectTable {
  std::vector<T*> slots;  // null: empty slot; the size is the capacity
  int32_t live = 0;
  int32_t count() const { return static_cast<int32_t>(slots.size()); }
  T* Get(int32_t index) const { return index >= 0 && index < count() ? slots[static_cast<size_t>(index)] : nullptr; }
};
using SequenceTableRecord = AssetObjectTable<CSequence>;
