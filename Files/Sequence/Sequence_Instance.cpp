/*
 * Keeps the table of playing sequence instances and moves them forward one step at a time.
 * SequenceInstance_StepAll walks the running room's sequence elements; for each,
 * SequenceInstance_Step finds the instance by its table index, makes the track objects the first
 * time, moves and wraps the head, evaluates the tracks and collects crossed keys. The collected
 * events wait in shared pending lists and fire once the walk is over. A table slot and a collector
 * root go together: SequenceInstance_New sets both and SequenceInstance_Unregister undoes both.
 */
#include "Files/Sequence/Sequence_Instance.h"

#include <cmath>
#include <vector>

#include "Files/Code/Code_Args.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Events.h"
#include "Files/Sound/Audio_Bus.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Platform/FrameClock.h"
#include "Platform/MathConstants.h"
#include "Platform/Matrix.h"
#include "Files/Code/RValue.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/Object/Object_Lists.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Platform/MemoryManager.h"

SequenceInstanceTable g_SequenceInstances;

SequenceInstance::SequenceInstance() : SequenceObjectBase(OBJECT_KIND_SEQUENCE_INSTANCE, "SequenceInstance") {
  SequenceInstance_InitPrototype(this);
}

SequenceInstance::~SequenceInstance() {
  // Freed by the collector: its voices end with it, through the guarded calls.
  SequenceInstance_FreeVoiceMap(this);
  SequenceInstanceTable& t = g_SequenceInstances;
  // An unregistered instance has index -1 and skips this, so live is not lowered twice for one
  // slot.
  if (m_index >= 0 && m_index < t.capacity && t.slots[m_index] == this) {
    t.slots[m_index] = nullptr;
    t.freed.Freed(m_index);
    t.live -= 1;
  }
}

bool SequenceInstance::Mark(uint32_t* bitmap, int32_t bitmapSize) {
  if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
  if (CSequence* sequence = g_Sequences.Get(m_sequenceIndex)) GC_AddToMarkList(sequence, false);
  if (m_activeTracks != nullptr) GC_AddToMarkList(m_activeTracks, false);
  for (int32_t i = 0; m_instanceMap.slots != nullptr && i < m_instanceMap.capacity; ++i) {
    // Hash 0 marks an empty map slot. A record may also hold no instance, or an id whose instance
    // can no longer be found; neither adds anything to the mark list.
    if (m_instanceMap.slots[i].hash == 0 || m_instanceMap.slots[i].value.instanceId < 0) continue;
    if (CInstance* shown = Instance_FindById(m_instanceMap.slots[i].value.instanceId)) GC_AddToMarkList(shown, false);
  }
  return true;
}

SequenceInstance* SequenceInstance_New() {
  SequenceInstanceTable& t = g_SequenceInstances;
  // The capacity runs 0, 1, 2, 4, 8. If the array cannot grow, the old one stays in use and null
  // is returned.
  if (t.live == t.capacity) {
    const int32_t grown = t.capacity == 0 ? 1 : t.capacity * 2;
    void* mem = MemoryManager::Realloc(t.slots, sizeof(SequenceInstance*) * static_cast<uint64_t>(grown), __FILE__,
                                       __LINE__, false);
    if (mem == nullptr) return nullptr;
    t.slots = static_cast<SequenceInstance**>(mem);
    // Realloc leaves the added part unset, and the slot search below takes null to mean free.
    for (int32_t k = t.capacity; k < grown; ++k) t.slots[k] = nullptr;
    t.capacity = grown;
  }
  auto* instance = new SequenceInstance();
  if (instance == nullptr) return nullptr;
  // The lowest free slot, at the same cost however many instances there are;
  // one is free as live is below the capacity.
  int32_t slot = t.freed.Lowest(t.scanned, [&t](int32_t i) { return t.slots[i] == nullptr; });
  // No emptied slot can be reused, so the search goes on from scanned and moves it past the slot
  // taken. The last loop ends because live is below the capacity.
  if (slot < 0) {
    while (t.scanned < t.capacity && t.slots[t.scanned] != nullptr) ++t.scanned;
    slot = t.scanned < t.capacity ? t.scanned++ : 0;
    while (t.slots[slot] != nullptr) ++slot;
  }
  t.slots[slot] = instance;
  t.live += 1;
  instance->m_index = slot;
  GC_CreateRootSet();
  GC_AddRoot(instance);
  return instance;
}

SequenceInstance* SequenceInstance_Get(int32_t index) {
  const SequenceInstanceTable& t = g_SequenceInstances;
  return index >= 0 && index < t.capacity ? t.slots[index] : nullptr;
}

void SequenceInstance_Unregister(SequenceInstance* instance) {
  if (instance == nullptr) return;
  SequenceInstanceTable& t = g_SequenceInstances;
  if (instance->m_index >= 0 && instance->m_index < t.capacity && t.slots[instance->m_index] == instance) {
    t.slots[instance->m_index] = nullptr;
    t.freed.Freed(instance->m_index);
    t.live -= 1;
  }
  // The destructor reads -1 as nothing to clear, and SequenceInstance_Step notices by the changed
  // index that a Create event tore the instance down.
  instance->m_index = -1;
  GC_RemoveRoot(instance);
}

void SequenceInstance_FreeAll() {
  SequenceInstanceTable& t = g_SequenceInstances;
  for (int32_t k = 0; k < t.capacity; ++k)
    if (t.slots[k] != nullptr) SequenceInstance_Unregister(t.slots[k]);
  // The array goes only after the loop, since SequenceInstance_Unregister still reads and writes
  // its slots.
  MemoryManager::Free(t.slots);
  t = SequenceInstanceTable{};
}

float Sequence_PerStepSpeed(float playbackSpeed, double gameSpeed) {
  // Written as a negation so that a NaN game speed gives 0 too. A speed of 30 at game speed 60
  // gives 0.5 per step.
  if (!(gameSpeed > 0.0)) return 0.0f;
  return static_cast<float>(static_cast<double>(playbackSpeed) / gameSpeed);
}

void Sequence_WrapPlayhead(const CSequence* sequence, float* head, float* direction, bool* ended, bool* wrapped) {
  if (sequence == nullptr) return;
  *ended = false;
  const float length = sequence->m_length;
  const float h = *head;
  switch (sequence->m_loopmode) {
    case 0:
      // One-shot play holds the head between 0 and length. It ends only when heading for the bound
      // it met, so a head at 0 going forwards is not finished before it starts.
      if (h > 0.0f) {
        if (h < length) return;
        *head = length;
        if (*direction > 0.0f) *ended = *wrapped = true;
      } else {
        *head = 0.0f;
        if (*direction < 0.0f) *ended = *wrapped = true;
      }
      return;
    case 1:
      if (h >= 0.0f && h < length) return;
      *wrapped = true;
      // fmod keeps the sign of its first argument, so length is added and fmod taken again. With
      // length 10, -1 becomes 9 and 12 becomes 2. A length of 0 leaves the head alone.
      if (length > 0.0f) {
        const double l = length;
        *head = static_cast<float>(std::fmod(std::fmod(static_cast<double>(h), l) + l, l));
      }
      return;
    case 2: {
      if (h >= 0.0f && h < length) return;
      // Ping-pong play: n counts the whole lengths in the distance from 0, and an odd n means the
      // way back. With length 10, a head of 12 gives n = 1 and a = 2, so 8 heading backwards; -3
      // gives 3 heading forwards. The direction follows from n, not from its old value.
      double a = std::fabs(static_cast<double>(h));
      // A length of 0 has no bounce count: the head stays, heading forwards.
      int64_t n = 0;
      if (length > 0.0f) {
        const double l = length;
        n = static_cast<int64_t>(a / l);
        a = std::fmod(std::fmod(a, l) + l, l);
      }
      const bool odd = (n & 1) != 0;
      *head = odd ? static_cast<float>(static_cast<double>(length) - a) : static_cast<float>(a);
      *direction = odd ? -1.0f : 1.0f;
      *wrapped = true;
      return;
    }
    default: return;
  }
}

namespace {

void Identity(float* m) {
  // Indices 0, 5, 10 and 15 are the diagonal.
  for (int32_t k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
}

// T(-origin) x S x R x T(x, y).
void LocalMatrix(float* out, float x, float y, float xscale, float yscale, float angle, float xorigin, float yorigin) {
  float t1[16], s[16], r[16], t2[16], ts[16], tsr[16];
  Identity(t1);
  // With row vectors the translation sits in elements 12 and 13. Moving the origin to 0 first
  // makes it the pivot of scale and rotation, and it ends up at (x, y).
  t1[12] = -xorigin;
  t1[13] = -yorigin;
  Identity(s);
  s[0] = xscale;
  s[5] = yscale;
  Identity(r);
  // The signs of the sines make 90 degrees turn (1, 0) into (0, -1), which is upwards where y
  // grows downwards.
  const float a = angle * kDegToRadF;
  r[0] = r[5] = std::cos(a);
  r[1] = -std::sin(a);
  r[4] = std::sin(a);
  Identity(t2);
  t2[12] = x;
  t2[13] = y;
  MatrixMultiply(ts, t1, s);
  MatrixMultiply(tsr, ts, r);
  MatrixMultiply(out, tsr, t2);
}

using OnPath = SequenceEvalPathScope;

// Hands over each occupied record by reference, so the callback can change it in place.
template <typename F>
void ForEachVoice(SequenceInstance* instance, F each) {
  EvalPathMap<SequenceVoice>& map = instance->m_voiceMap;
  for (int32_t i = 0; map.slots != nullptr && i < map.capacity; ++i)
    if (map.slots[i].hash != 0) each(map.slots[i].value);
}

}  // namespace

void Sequence_ComposeTransform(float* m, float x, float y, float xscale, float yscale, float angle, float xorigin,
                               float yorigin) {
  float local[16], before[16];
  LocalMatrix(local, x, y, xscale, yscale, angle, xorigin, yorigin);
  // The product is written into m, so its old value is copied out first to be the left factor.
  for (int32_t k = 0; k < 16; ++k) before[k] = m[k];
  MatrixMultiply(m, before, local);
}

void SequenceInstance_ElementMatrix(const CSequence* sequence, const CLayerSequenceElement* element,
                                    const CLayer* layer, float* out) {
  Identity(out);
  const float xo = sequence != nullptr ? sequence->m_xorigin : 0.0f;
  const float yo = sequence != nullptr ? sequence->m_yorigin : 0.0f;
  const float lx = layer != nullptr ? layer->m_xoffset : 0.0f;
  const float ly = layer != nullptr ? layer->m_yoffset : 0.0f;
  // Exact comparisons: the multiplications are skipped only when their result would be the
  // identity already in out.
  const bool plain = xo == 0.0f && yo == 0.0f && element->m_x == 0.0f && element->m_y == 0.0f &&
                     element->m_angle == 0.0f && element->m_xScale == 1.0f && element->m_yScale == 1.0f && lx == 0.0f &&
                     ly == 0.0f;
  if (plain) return;
  // The layer offset joins the final translation, so the element's scale and angle do not affect
  // it.
  LocalMatrix(out, element->m_x + lx, element->m_y + ly, element->m_xScale, element->m_yScale, element->m_angle, xo,
              yo);
}

void SequenceInstance_StopAudio(SequenceInstance* instance) {
  ForEachVoice(instance, [](SequenceVoice& v) {
    if (!g_NoAudio) {
      Audio_SoundStop(v.voice);
      // A bus of the track's own (its effects) lets go of its emitters with the play.
      if (SequenceVoice_OwnsEmitter(v))
        if (const AudioBus* bus = Audio_EmitterGetBus(v.emitter); bus != nullptr && bus != g_MainAudioBus)
          Audio_BusClearEmitters(bus);
    }
    // Done with audio off as well. The record and its emitter stay in the map; only the voice is
    // forgotten.
    v.voice = -1;
  });
}

bool SequenceInstance_Step(CRoom*, CLayerSequenceElement* element, bool evaluateOnly) {
  SequenceInstance* instance = SequenceInstance_Get(element->m_instanceIndex);
  if (instance == nullptr) return true;
  // A paused instance that has not started still gets through, so its track objects are made
  // although the head stays put. Any dirty flag overrides all three skips.
  if (element->m_dirtyFlags == 0 &&
      (evaluateOnly || (instance->m_paused && instance->m_started) || instance->m_finished))
    return true;
  const double gameSpeed = Timing_GetGameSpeed();
  instance->m_wrapped = 0;
  CLayer* layer = element->m_layer;
  if (!instance->m_started) {
    if (CSequence* first = g_Sequences.Get(instance->m_sequenceIndex)) {
      // Set before the Create events run, so a step entered again from one of them does not make
      // the track objects twice.
      instance->m_started = 1;
      const int32_t index = instance->m_index;
      {
        // This scope closes with the block, so the sequence is off the path again before the scope
        // further down puts it on.
        OnPath onPath(first);
        SequenceInstance_CreateTrackInstances(instance, first->m_firstTrack, -1, -1,
                                              layer != nullptr ? layer->m_id : -1);
        // The instances' Create events may have removed the element (with
        // its layer), which tears its instance down: then the step ends
        // here, and no emitter is made for what is gone.
        if (instance->m_index != index) return false;
        SequenceInstance_CreateEmitters(instance, first->m_firstTrack);
      }
      // Read again because the Create events ran since it was first taken; the sequence is looked
      // up anew below for the same reason.
      layer = element->m_layer;
    }
    instance->m_started = 1;
  }
  CSequence* sequence = g_Sequences.Get(instance->m_sequenceIndex);
  if (sequence == nullptr) return true;
  OnPath onPath(sequence);
  // Taken before the advance, so the last and current positions describe this step's movement.
  instance->m_lastHeadPosition = instance->m_headPosition;
  const bool moving = !evaluateOnly && !instance->m_paused && !instance->m_finished;
  if (moving) {
    float speed = sequence->m_playbackSpeed;
    // Type 0 is a speed in frames per second; other types are used as they are. A speed of 30 at
    // game speed 60, scale 2 and direction -1 moves the head by -1.
    if (sequence->m_playbackSpeedType == 0) speed = Sequence_PerStepSpeed(speed, gameSpeed);
    instance->m_headPosition = (instance->m_speedScale * instance->m_headDirection) * speed + instance->m_headPosition;
  }
  bool ended = false, wrapped = false;
  // Also runs when the head did not advance, so a position set outside the timeline is corrected
  // before the tracks are evaluated.
  Sequence_WrapPlayhead(sequence, &instance->m_headPosition, &instance->m_headDirection, &ended, &wrapped);
  instance->m_wrapped = wrapped ? 1 : 0;
  float matrix[16];
  SequenceInstance_ElementMatrix(sequence, element, layer, matrix);
  Sequence_EvaluateTracks(instance, element, matrix);
  if (moving) SequenceInstance_CollectEvents(instance, element->m_id, gameSpeed);
  // Comes after evaluation and collection, so the final position is still applied and its keys are
  // still collected.
  if (ended) {
    SequenceInstance_DetachTrackInstances(instance);
    SequenceInstance_StopAudio(instance);
  }
  // Worked out anew each time: a finished one-shot whose head was set back inside the timeline,
  // with a dirty flag raised, becomes unfinished here and moves again from the next step.
  instance->m_finished = ended ? 1 : 0;
  element->m_dirtyFlags = 0;
  return true;
}

void SequenceInstance_StepAll() {
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) return;
  // Only the counts are reset; the arrays are kept for reuse.
  g_PendingMessageEvents.count = 0;
  g_PendingMoments.count = 0;
  // The Create events of the instances a first step makes may remove
  // elements (a removal moves the last id into its place): the ids are taken
  // first and each element found again; one added meanwhile steps next time.
  const std::vector<int32_t> ids(room->sequenceElementIds.items,
                                 room->sequenceElementIds.items + room->sequenceElementIds.count);
  for (const int32_t id : ids) {
    CLayerElement* e = Layer_FindElementById(room, id, nullptr);
    if (e == nullptr || (e->m_type & LAYER_ELEMENT_KIND_MASK) != LAYER_ELEMENT_SEQUENCE) continue;
    SequenceInstance_Step(room, static_cast<CLayerSequenceElement*>(e), false);
  }
  // Fired after the whole walk, so handlers run when the elements have reached this step's
  // positions. Messages go before moments.
  FireSequenceMessageEvents();
  FireMomentEvents();
}

void SequenceInstance_Pause(SequenceInstance* instance) {
  if (instance == nullptr || instance->m_paused) return;
  instance->m_paused = 1;
  if (!g_NoAudio)
    ForEachVoice(instance, [](SequenceVoice& v) {
      if (!Audio_SoundIsPaused(v.voice)) Audio_SoundPause(v.voice);
    });
  // Not tied to the audio switch: the track instances are let go even when there is no sound to
  // pause.
  SequenceInstance_DetachTrackInstances(instance);
}

void SequenceInstance_Resume(SequenceInstance* instance) {
  if (instance == nullptr || !instance->m_paused) return;
  // From here the next step moves the head again.
  instance->m_paused = 0;
  if (!g_NoAudio)
    ForEachVoice(instance, [](SequenceVoice& v) {
      if (Audio_SoundIsPaused(v.voice)) Audio_SoundResume(v.voice);
    });
}

void Room_AddSequenceLayer(CRoom* room, const int32_t* list) {
  if (room == nullptr || list == nullptr || list[0] < 1) return;
  CLayer* layer = Layer_Create(room, 0, "Sequence", LAYER_TYPE_ROOM);
  if (layer == nullptr) return;
  layer->m_visible = 1;
  // Entry 0 is the count, so the indices start at 1: the list 2, 5, 7 asks for sequences 5 and 7.
  // An index that names no sequence is skipped.
  for (int32_t k = 1; k <= list[0]; ++k) {
    if (g_Sequences.Get(list[k]) == nullptr) continue;
    CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
    // The layer and the elements added so far stay in the room.
    if (e == nullptr) return;
    e->m_x = e->m_y = 0.0f;
    e->m_sequenceIndex = list[k];
    // With -1 SequenceInstance_Get gives null, so a step passes over the element until it is given
    // an instance.
    e->m_instanceIndex = -1;
    Layer_AddElement(room, layer, e, false);
  }
}
