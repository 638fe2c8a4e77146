#pragma once
// The sequence instances that play sequences for layer elements: the script
// struct "SequenceInstance" (object kind 9) with its 11 properties, the
// process-wide table that holds (and roots) them, and their events. Main
// thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "Files/Sequence/Sequence_Manager.h"

struct CRoom;

// An instance the sequence drives.
struct SequenceDrivenInstance {
  int32_t id = -1;
  uint8_t madeBySequence = 0;
  uint8_t active = 0;
};
// A sound a track plays: its voice and its emitter.
struct SequenceSound {
  int32_t sound = -1;
  int32_t emitter = -1;
  uint8_t active = 0;
};
// A particle system a track made, with the block it owns.
struct SequenceParticleSystem {
  int32_t system = -1;
  void* owned = nullptr;  // freed with the entry
  uint8_t active = 0;
};

class SequenceInstance : public SequenceObjectBase {
 public:
  SequenceInstance();
  ~SequenceInstance() override;

  int32_t m_index = -1;  // the table slot; -1 before registration
  int32_t m_sequenceIndex = -1;
  float m_headPosition = 0.0f;
  float m_lastHeadPosition = 0.0f;
  float m_headDirection = 1.0f;
  float m_speedScale = 1.0f;
  float m_volume = 1.0f;
  uint8_t m_paused = 0;
  uint8_t m_finished = 0;
  int32_t m_elementId = -1;  // the element it plays for
  std::vector<SequenceDrivenInstance> m_instances;
  std::vector<SequenceSound> m_sounds;
  std::vector<SequenceParticleSystem> m_particleSystems;
  // Object overrides: object index -> instance id, in the order applied.
  std::vector<std::pair<int32_t, int32_t>> m_overrides;
};

// Slots by index (null: free) and the number held. Plain storage with no
// destructor: rooms freed while the process exits still find it.
struct SequenceInstanceTable {
  SequenceInstance** slots = nullptr;
  int32_t capacity = 0;
  int32_t live = 0;
};
extern SequenceInstanceTable g_SequenceInstances;

// A new instance in the first free slot (the capacity doubles from 1 when
// full), rooted while the table holds it; null when it could not be made.
SequenceInstance* SequenceInstance_New();
// The instance of a slot, or null.
SequenceInstance* SequenceInstance_Get(int32_t index);
// Empties its slot and lets the collector have it.
void SequenceInstance_Unregister(SequenceInstance* instance);
// Runs the event method (0 create, 1 destroy, 3 step, 12 clean-up) that the
// instance's sequence holds; nothing for a null instance or no method.
void SequenceInstance_PerformEvent(CRoom* room, SequenceInstance* instance, int32_t event);
// The override of an object in a playing sequence instance (the last one
// for an object wins).
void SequenceInstance_OverrideObject(SequenceInstance* instance, const CSequence* sequence, int32_t objectIndex,
                                     int32_t instanceId, int32_t unused);
// Every slot emptied (a new game, tests).
void SequenceInstance_FreeAll();
