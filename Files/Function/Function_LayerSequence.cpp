// The builtins of sequence elements: placing a sequence on a layer, its
// transform, and the playback of the sequence instance the element owns.
#include <algorithm>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Object/Object_Event.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_FromRValue.h"
#include "Files/Sequence/Sequence_Instance.h"

namespace {

// What the sequence step reads: which parts of the element scripts changed.
constexpr uint64_t kChangedAngle = 0x100;
// Each change has a bit of its own, so several can be pending in m_dirtyFlags together.
constexpr uint64_t kChangedPosition = 0x4000;
constexpr uint64_t kChangedScale = 0x8000;
// The 1 is widened before the shift, since shifting a 32-bit int by 48 is undefined. The flags
// field must hold 64 bits for this one.
constexpr uint64_t kChangedHead = uint64_t{1} << 48;

// The downcast is right only because the lookup is asked for sequence elements; a failed lookup
// stays null through it.
CLayerSequenceElement* FindSequence(CRoom* room, RValue* args) {
  return static_cast<CLayerSequenceElement*>(LayerArgs_Element(room, args, 0, LAYER_ELEMENT_SEQUENCE));
}

// Common start of the builtins that take an element as argument 0. The result is preset before
// anything can fail, so a caller that gets null can simply return and leave the preset as the
// answer. A null does not say whether the count or the element was wrong.
CLayerSequenceElement* Element(RValue* result, const char* name, int32_t argc, RValue* args, int32_t wanted,
                               double preset = -1) {
  LayerResult_Number(result, preset);
  if (!LayerArgs_Count(name, argc, wanted)) return nullptr;
  return FindSequence(Layer_GetTargetRoom(), args);
}

// The element's instance when its index is usable.
SequenceInstance* InstanceOf(const CLayerSequenceElement* e) {
  // Accepts null, so an element lookup can be passed straight in. An element can exist while this
  // still gives null.
  return e != nullptr ? SequenceInstance_Get(e->m_instanceIndex) : nullptr;
}

// Joins the element and instance lookups for builtins that need nothing from the element itself.
// Null covers a wrong count, a missing element and an element without a usable instance.
SequenceInstance* Instance(RValue* result, const char* name, int32_t argc, RValue* args, int32_t wanted,
                           double preset = -1) {
  return InstanceOf(Element(result, name, argc, args, wanted, preset));
}

// The instance must not be null. The sequence can be, so callers test the result before reading
// its length.
CSequence* SequenceOf(const SequenceInstance* instance) { return g_Sequences.Get(instance->m_sequenceIndex); }

// The transform setters report a missing element on the error console.
CLayerSequenceElement* Transform(RValue* result, const char* name, int32_t argc, RValue* args) {
  CLayerSequenceElement* e = Element(result, name, argc, args, 2);
  // Element returns null for a wrong count as well; the argc test keeps this message for the case
  // where the count was right and the element was missing.
  if (e == nullptr && argc == 2) ErrorConsole->Output("%s() - invalid sequence element specified", name);
  return e;
}

// The elements whose destroy event runs (nested when one destroys another).
std::vector<int32_t> s_DestroyEventsRunning;

// Compares ids rather than pointers, because the element may be gone by the time its event
// returns.
bool DestroyEventRunning(int32_t id) {
  return std::find(s_DestroyEventsRunning.begin(), s_DestroyEventsRunning.end(), id) != s_DestroyEventsRunning.end();
}

// Also left by a script exception.
struct DestroyEventScope {
  explicit DestroyEventScope(int32_t id) { s_DestroyEventsRunning.push_back(id); }
  // Removing the last entry is correct because the scopes nest: an inner destroy event ends before
  // the outer one.
  ~DestroyEventScope() { s_DestroyEventsRunning.pop_back(); }
  // A copy would pop a second time and take an outer event's id off the list.
  DestroyEventScope(const DestroyEventScope&) = delete;
  DestroyEventScope& operator=(const DestroyEventScope&) = delete;
};

}  // namespace

// Checks the layer and the sequence first and allocates last, so a failed argument leaves no
// element behind that belongs to no layer.
void F_LayerSequenceCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_sequence_create", argc, 4)) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    QVError("layer_sequence_create() - could not find specified layer in current room");
    return;
  }
  // The argument goes in as a whole value, not as a number, and only the index of the sequence
  // found is kept in the element.
  const CSequence* sequence = Sequence_FromRValue(&args[3]);
  if (sequence == nullptr) {
    QVError("layer_sequence_create() - couldn't find specified sequence\n");
    return;
  }
  CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
  if (e == nullptr) return;  // reported by the allocator
  e->m_x = static_cast<float>(QVGR(args, 1));
  e->m_y = static_cast<float>(QVGR(args, 2));
  e->m_sequenceIndex = sequence->m_index;
  // Position and sequence are set before the element joins the layer, so it is never listed half
  // filled. No playback instance is assigned in this function.
  LayerResult_Number(result, LayerArgs_AddElement(room, layer, e));
}

// Runs the destroy event first, while element and instance still exist, and then removes the
// element. In the running room the removal is queued; in another room it happens at once.
void F_LayerSequenceDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_sequence_destroy", argc, 1)) return;
  CRoom* room = Layer_GetTargetRoom();
  // The id is kept because it outlives the pointer: it keys the list of running events and serves
  // the lookup in the other-room case.
  const int32_t id = QVGI32(args, 0);
  CLayerSequenceElement* e = FindSequence(room, args);
  // A destroy event that destroys its own element does not run again, and
  // what it did to the element is seen afterwards: it is looked up anew.
  if (SequenceInstance* instance = InstanceOf(e); instance != nullptr && !DestroyEventRunning(id)) {
    // If the event of element 7 calls this builtin on 7 again, the inner call finds 7 in the list,
    // skips the event and goes on to the removal. If it destroys element 8 instead, the list holds
    // 7 and 8 until the inner event ends.
    DestroyEventScope running(id);
    SequenceInstance_PerformEvent(room, instance, EVENT_DESTROY);
    // Script code has just run, so the old pointer may no longer be valid.
    e = FindSequence(room, args);
  }
  if (!LayerArgs_IsRunning(room)) {
    // Another room's element of that id goes whatever its kind.
    Layer_DeleteElement(room, id, true, false);
    return;
  }
  // Null here means that no sequence element had this id, or that the event left none to find.
  if (e != nullptr) Layer_QueueElementDelete(e);
}

// Answers for one layer: an element that sits on a different layer of the room counts as not
// existing.
void F_LayerSequenceExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, 0);
  if (!LayerArgs_Count("layer_sequence_exists", argc, 2)) return;
  const CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  // An undefined id answers 0 before QVGI32 would have to convert it.
  if (layer == nullptr || GetRValueKind(&args[1]) == VALUE_UNDEFINED) return;
  LayerResult_Number(result, LayerArgs_ListHolds(layer, QVGI32(args, 1), LAYER_ELEMENT_SEQUENCE) ? 1 : 0);
}

// A placement setter: the value stored and the change the step re-evaluates for.
void SetPlacement(RValue* result, const char* name, int32_t argc, RValue* args, float CLayerSequenceElement::*field,
                  uint64_t change) {
  if (auto* e = Transform(result, name, argc, args)) {
    // The member pointer picks the field, so the x, y, angle and scale setters share this one
    // body.
    e->*field = QVGF(args, 1);
    // Flags are added, not assigned, so earlier changes stay pending. Setting x and then the angle
    // leaves 0x4100. The flag is raised even if the value is the same as before.
    e->m_dirtyFlags |= change;
  }
}
// Shares its flag with layer_sequence_y, so a change of either coordinate marks the position as a
// whole.
void F_LayerSequenceX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetPlacement(result, "layer_sequence_x", argc, args, &CLayerSequenceElement::m_x, kChangedPosition);
}
void F_LayerSequenceY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetPlacement(result, "layer_sequence_y", argc, args, &CLayerSequenceElement::m_y, kChangedPosition);
}
void F_LayerSequenceAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetPlacement(result, "layer_sequence_angle", argc, args, &CLayerSequenceElement::m_angle, kChangedAngle);
}
// Both scale setters raise the same flag, as with the position.
void F_LayerSequenceXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetPlacement(result, "layer_sequence_xscale", argc, args, &CLayerSequenceElement::m_xScale, kChangedScale);
}
void F_LayerSequenceYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetPlacement(result, "layer_sequence_yscale", argc, args, &CLayerSequenceElement::m_yScale, kChangedScale);
}

// Moves the playback head, kept within the sequence. It needs the element as well as the instance,
// since the head lives in the instance and the change flag in the element.
void F_LayerSequenceHeadpos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayerSequenceElement* e = Element(result, "layer_sequence_headpos", argc, args, 2);
  SequenceInstance* instance = InstanceOf(e);
  if (instance == nullptr) return;
  float p = QVGF(args, 1);
  // Written as a negated test so that a value that is no number also becomes 0.
  if (!(p > 0.0f)) p = 0.0f;
  // For a length of 60, a request of 75 ends at 60 and one of 60 stays there. When the sequence
  // cannot be found there is no upper limit.
  if (const CSequence* sequence = SequenceOf(instance); sequence != nullptr && !(p < sequence->m_length))
    p = sequence->m_length;
  // Both positions must match to skip the work: if only the current one does, the last one still
  // has to be brought in line.
  if (instance->m_headPosition == p && instance->m_lastHeadPosition == p) return;
  // Setting both leaves no distance between the last and the current position after a jump.
  instance->m_headPosition = instance->m_lastHeadPosition = p;
  e->m_dirtyFlags |= kChangedHead;
}

// Keeps only the sign: 5 gives 1 and -0.2 gives -1. Zero, or a value that is no number, leaves the
// direction unchanged.
void F_LayerSequenceHeaddir(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SequenceInstance* instance = Instance(result, "layer_sequence_headdir", argc, args, 2);
  if (instance == nullptr) return;
  const float value = QVGF(args, 1);
  if (value > 0.0f) instance->m_headDirection = 1.0f;
  else if (value < 0.0f) instance->m_headDirection = -1.0f;
}

void F_LayerSequencePause(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SequenceInstance* instance = Instance(result, "layer_sequence_pause", argc, args, 1);
  SequenceInstance_Pause(instance);
}

// Resumes a paused instance and rewinds one that has finished. One stopped midway keeps its head
// position.
void F_LayerSequencePlay(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SequenceInstance* instance = Instance(result, "layer_sequence_play", argc, args, 1);
  if (instance == nullptr) return;
  SequenceInstance_Resume(instance);
  if (instance->m_finished != 1) return;
  // A finished sequence starts again: forwards from its start, backwards
  // from one frame before its end.
  if (!(instance->m_headDirection < 0.0f)) {
    instance->m_headPosition = instance->m_lastHeadPosition = 0.0f;
  } else if (const CSequence* sequence = SequenceOf(instance)) {
    // With a length of 60 the head starts at 59. If the sequence is missing, the head stays put
    // and only the finished mark is cleared.
    instance->m_headPosition = instance->m_lastHeadPosition = sequence->m_length - 1.0f;
  }
  // Left at 1, the next play call would rewind a sequence that is already running again.
  instance->m_finished = 0;
}

// Stored without limits, apart from the direction, which layer_sequence_headdir sets.
void F_LayerSequenceSpeedscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (SequenceInstance* instance = Instance(result, "layer_sequence_speedscale", argc, args, 2))
    instance->m_speedScale = QVGF(args, 1);
}

// Reads from the element alone, so it answers even when there is no usable instance. An x of -1
// looks the same as a missing element.
void F_LayerSequenceGetX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Element(result, "layer_sequence_get_x", argc, args, 1)) LayerResult_Number(result, e->m_x);
}
void F_LayerSequenceGetY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Element(result, "layer_sequence_get_y", argc, args, 1)) LayerResult_Number(result, e->m_y);
}
void F_LayerSequenceGetAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Element(result, "layer_sequence_get_angle", argc, args, 1)) LayerResult_Number(result, e->m_angle);
}
void F_LayerSequenceGetXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Element(result, "layer_sequence_get_xscale", argc, args, 1)) LayerResult_Number(result, e->m_xScale);
}
void F_LayerSequenceGetYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Element(result, "layer_sequence_get_yscale", argc, args, 1)) LayerResult_Number(result, e->m_yScale);
}
// Needs the playback instance, unlike the placement getters: an element without one leaves -1.
void F_LayerSequenceGetHeadpos(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (SequenceInstance* instance = Instance(result, "layer_sequence_get_headpos", argc, args, 1))
    LayerResult_Number(result, instance->m_headPosition);
}
// The preset is 1 here, so a missing element or instance reads as playing forwards.
void F_LayerSequenceGetHeaddir(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (SequenceInstance* instance = Instance(result, "layer_sequence_get_headdir", argc, args, 1, 1))
    LayerResult_Number(result, instance->m_headDirection);
}
// Gives the sequence object, not its index. The two null tests are separate because an instance
// can refer to a sequence that is not found.
void F_LayerSequenceGetSequence(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SequenceInstance* instance = Instance(result, "layer_sequence_get_sequence", argc, args, 1);
  if (CSequence* sequence = instance != nullptr ? SequenceOf(instance) : nullptr) SetRValueObject(result, sequence);
}
// Gives the instance object itself, not a copy of its values.
void F_LayerSequenceGetInstance(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (SequenceInstance* instance = Instance(result, "layer_sequence_get_instance", argc, args, 1))
    SetRValueObject(result, instance);
}
// Three answers are possible: 1 paused, 0 not paused, -1 when no instance was found.
void F_LayerSequenceIsPaused(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (SequenceInstance* instance = Instance(result, "layer_sequence_is_paused", argc, args, 1))
    LayerResult_Number(result, instance->m_paused != 0 ? 1 : 0);
}
void F_LayerSequenceIsFinished(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (SequenceInstance* instance = Instance(result, "layer_sequence_is_finished", argc, args, 1))
    LayerResult_Number(result, instance->m_finished != 0 ? 1 : 0);
}
void F_LayerSequenceGetSpeedscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (SequenceInstance* instance = Instance(result, "layer_sequence_get_speedscale", argc, args, 1))
    LayerResult_Number(result, instance->m_speedScale);
}
// The length belongs to the sequence, so it takes one more lookup than the other playback getters
// and stays -1 if that fails.
void F_LayerSequenceGetLength(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SequenceInstance* instance = Instance(result, "layer_sequence_get_length", argc, args, 1);
  if (const CSequence* sequence = instance != nullptr ? SequenceOf(instance) : nullptr)
    LayerResult_Number(result, sequence->m_length);
}

// Takes the index of a sequence, not an element id, and looks through the whole target room
// instead of one layer.
void F_SequenceInstanceExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueBool(result, false);
  if (!LayerArgs_Count("sequence_instance_exists", argc, 1)) return;
  const int32_t sequence = QVGI32(args, 0);
  CRoom* room = Layer_GetTargetRoom();
  if (room == nullptr) return;
  for (int32_t i = 0; i < room->sequenceElementIds.count; ++i) {
    // The id list may name an element that the lookup does not find; such entries are skipped.
    const CLayerElement* e = Layer_FindElementById(room, room->sequenceElementIds.items[i], nullptr);
    // Only a sequence element has a sequence to compare (one waiting for its removal still counts).
    if (e == nullptr || (e->m_type & LAYER_ELEMENT_KIND_MASK) != LAYER_ELEMENT_SEQUENCE) continue;
    // Compares the index held by the element, so an element without a playback instance counts
    // too. The first match is enough.
    if (static_cast<const CLayerSequenceElement*>(e)->m_sequenceIndex == sequence) {
      SetRValueBool(result, true);
      return;
    }
  }
}
