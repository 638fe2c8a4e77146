#pragma once
// The sequence instances that play sequences for layer elements: the script
// struct "SequenceInstance" (object kind 9) with its 11 properties, the
// process-wide table that holds (and roots) them, and their events. Main
// thread only.
#include <cstdint>
#include <vector>

#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Object.h"
#include "Platform/FreeSlots.h"

struct CRoom;
struct CLayer;
struct CLayerSequenceElement;

// The instance that shows one instance-track channel entry: created by the
// sequence (owned, destroyed on release) or handed over by a script.
struct SequenceTrackInstance {
  SequenceKeyframeData* keyframeData = nullptr;
  int32_t objectIndex = -1;  // to instantiate; -1 when none is pending
  int32_t instanceId = -1;  // -1 when none
  uint8_t owned = 0;
};
// The emitter of one audio-track channel entry and the voice it plays.
struct SequenceVoice {
  int32_t voice = -1;
  int32_t direction = 1;
  int32_t emitter = -1;
  // The emitter's creation serial: a script may free it and get the index
  // back for its own, which the sequence then leaves alone.
  uint64_t emitterSerial = 0;
};
// The particle system one particle track runs on one path, and the
// keyframe datum it was made for (null before the first).
struct SequenceParticleSystem {
  SequenceKeyframeData* keyframeData = nullptr;
  int32_t system = -1;
  uint64_t serial = 0;  // the system's creation serial, as for the emitter
};
// Whether the object of the record is still the one the sequence made.
bool SequenceVoice_OwnsEmitter(const SequenceVoice& voice);
bool SequenceParticleSystem_Owned(const SequenceParticleSystem& record);

class SequenceKeyframeData;
class SequenceTrack;
class SequenceEvalNode;

class SequenceInstance : public SequenceObjectBase {
 public:
  SequenceInstance();
  ~SequenceInstance() override;
  // Its sequence, its evaluation nodes and the live instances its instance
  // tracks show.
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;

  int32_t m_index = -1;  // the table slot; -1 before registration
  int32_t m_sequenceIndex = -1;
  float m_headPosition = 0.0f;
  float m_lastHeadPosition = 0.0f;
  float m_headDirection = 1.0f;
  float m_speedScale = 1.0f;
  float m_volume = 1.0f;
  uint8_t m_paused = 0;
  uint8_t m_finished = 0;
  uint8_t m_started = 0;  // the first step made the track objects
  uint8_t m_wrapped = 0;  // the latest step wrapped, reflected or ended the head
  int32_t m_elementId = -1;  // the element it plays for, as last found
  SequenceEvalNode* m_activeTracks = nullptr;  // the first evaluation node; none until tracks are evaluated
  // Keyed by the evaluation path of the channel entry, so one entry reached
  // through two nested keys has two records.
  EvalPathMap<SequenceVoice> m_voiceMap;
  EvalPathMap<SequenceTrackInstance> m_instanceMap;
  EvalPathMap<SequenceParticleSystem> m_particleSystemMap;
};

// Gives an instance the shared prototype of its eleven properties.
void SequenceInstance_InitPrototype(SequenceInstance* instance);

// Slots by index (null: free) and the number held. Plain storage with no
// destructor: rooms freed while the process exits still find it.
struct SequenceInstanceTable {
  SequenceInstance** slots = nullptr;
  int32_t capacity = 0;
  int32_t live = 0;
  // Slots emptied below scanned; those from it up were never searched.
  FreeSlots freed;
  int32_t scanned = 0;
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
// The instance tracks of the sequence showing objectIndex show replacement
// instead: an instance id (above 9999) at once, an object index from the
// next creation walk on; the owned instance replaced is destroyed. Pushes
// the sequence itself, on a path of its own while another walk is under way.
void SequenceInstance_OverrideObject(SequenceInstance* instance, const CSequence* sequence, int32_t objectIndex,
                                     int32_t replacement, int32_t unused);
// Every slot emptied (a new game, tests).
void SequenceInstance_FreeAll();

// The head advance of one step for a playback speed in frames per second:
// speed / gameSpeed, and 0 when the game speed is 0 or below (such a game
// does not move its sequences rather than sending them to infinity).
float Sequence_PerStepSpeed(float playbackSpeed, double gameSpeed);
// Keeps the head on the timeline by the sequence's loop mode. ended is
// cleared first and set when a one-shot play reaches the end it heads for;
// wrapped is only ever set. Nothing for a null sequence.
void Sequence_WrapPlayhead(const CSequence* sequence, float* head, float* direction, bool* ended, bool* wrapped);
// m = m x local, local = T(-origin) x S(scale) x R(angle in degrees) x T(x, y);
// row-major, row vectors.
void Sequence_ComposeTransform(float* m, float x, float y, float xscale, float yscale, float angle, float xorigin,
                               float yorigin);
// The matrix that places the element's sequence: the identity unless an
// origin, position, angle, scale or layer offset says otherwise.
void SequenceInstance_ElementMatrix(const CSequence* sequence, const CLayerSequenceElement* element,
                                    const CLayer* layer, float* out);
// One element's step: advance (unless evaluateOnly, paused or finished),
// wrap, evaluate, collect the crossed keys; a set re-evaluation request
// overrides the skips. False when the Create events of the instances its
// first step makes removed the element: the caller no longer has it.
bool SequenceInstance_Step(CRoom* room, CLayerSequenceElement* element, bool evaluateOnly);
// Every sequence element of the running room, then their messages and moments.
void SequenceInstance_StepAll();
// A new visible layer "Sequence" at depth 0 in the room (when the list holds
// any index) with an element, not yet set up, for each index that names a
// sequence; list: a count, then that many indices.
void Room_AddSequenceLayer(CRoom* room, const int32_t* list);
void SequenceInstance_Pause(SequenceInstance* instance);
void SequenceInstance_Resume(SequenceInstance* instance);
// The sounds of the instance stopped (the end of a one-shot play).
void SequenceInstance_StopAudio(SequenceInstance* instance);
// The first step's walks over the tracks from first (the path holds the
// sequences above): instances for instance-track entries (filter -1: none
// replaced; -3 or an object index: those entries get replacement), on the
// layer of layerId (-1: at depth 0); emitters for audio-track entries.
void SequenceInstance_CreateTrackInstances(SequenceInstance* instance, SequenceTrack* first, int32_t filter,
                                           int32_t replacement, int32_t layerId);
void SequenceInstance_CreateEmitters(SequenceInstance* instance, SequenceTrack* first);
// The track instances let go of the sequence; the records keep their ids.
void SequenceInstance_DetachTrackInstances(SequenceInstance* instance);
// As detach, and the owned ones destroyed; the records lose their ids.
void SequenceInstance_ReleaseTrackInstances(SequenceInstance* instance);
// Voices stopped and emitters freed (audio off: the records stay).
void SequenceInstance_FreeEmitters(SequenceInstance* instance);
void SequenceInstance_FreeParticleSystems(SequenceInstance* instance);
// Every voice stopped, every emitter freed, the map emptied.
void SequenceInstance_FreeVoiceMap(SequenceInstance* instance);
// The evaluation of the instance's tracks at its head for the element,
// placed by matrix (Sequence_Evaluate.cpp).
void Sequence_EvaluateTracks(SequenceInstance* instance, CLayerSequenceElement* element, const float* matrix);
