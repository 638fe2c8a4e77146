/*
 * Collects the keys a sequence head crosses and runs the scripts attached to them in a separate,
 * later step. Collecting appends message keys, sprite message keys and moments to three global
 * lists; the Fire functions then go through them, sending each message as a broadcast event and
 * calling each moment's function on its instance. Firing does not empty the lists;
 * SequenceEvents_Reset frees them. The event methods a sequence defines, such as its step and
 * create methods, are called directly and do not pass through the lists.
 */
#include "Files/Sequence/Sequence_Events.h"

#include <cstdio>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"

PendingMessageList g_PendingMessageEvents;
PendingMessageList g_PendingSpriteEvents;
PendingMomentList g_PendingMoments;

namespace {

// A null result means that sequences have no method for the event, and
// SequenceInstance_PerformEventAll then does nothing.
const char* MethodName(int32_t type, int32_t number) {
  if (type == EVENT_STEP) {
    switch (number) {
      case 0: return "event_step";
      case 1: return "event_step_begin";
      case 2: return "event_step_end";
      default: return nullptr;
    }
  }
  if (type == EVENT_OTHER && number == ASYNC_EVENT_SYSTEM) return "event_async_system";
  if (type == EVENT_OTHER && number == EVENT_OTHER_BROADCAST_MESSAGE) return "event_broadcast_message";
  return nullptr;
}

// A member that is missing or holds something other than a function counts as no method, so
// scripts may store other values under an event's name without an error.
FunctionObject* MethodOf(const RValue* value) {
  if (value == nullptr || GetRValueKind(value) != VALUE_OBJECT || value->pObj == nullptr ||
      value->pObj->m_kind != OBJECT_KIND_FUNCTION)
    return nullptr;
  return static_cast<FunctionObject*>(value->pObj);
}

// The method runs on the instance, whatever self it was made bound to.
void RunMethod(SequenceInstance* instance, FunctionObject* method) {
  // The old bound self is released before it is overwritten, or its reference would be lost. The
  // change stays on the method object after the call.
  FreeRValue(&method->m_boundSelf);
  SetRValueReal(&method->m_boundSelf, 0.0);
  method->ForgetEntry();
  RValue result;
  // The result must be a valid value before the call and is freed after it; what an event method
  // returns is not used.
  SetRValueUndefined(&result);
  CallMethod(instance, instance, &result, method, 0, nullptr);
  FreeRValue(&result);
}

void RunNamed(SequenceInstance* instance, const char* name) {
  // The method is looked up on the sequence but runs on the instance, so the instances of one
  // sequence share its methods.
  CSequence* sequence = g_Sequences.Get(instance->m_sequenceIndex);
  if (sequence == nullptr || name == nullptr) return;
  if (FunctionObject* method = MethodOf(QVObjectBase::FindMember(sequence, name))) RunMethod(instance, method);
}

// The strings of a message key's first channel.
const SequenceMessageEventKeyframeData* MessagesOf(const SequenceKeyframeBase* key) {
  if (key == nullptr) return nullptr;
  KeyframeChannelMap::Slot* slot = Keyframe_GetFirstChannel(key);
  if (slot == nullptr || slot->value == nullptr) return nullptr;
  return dynamic_cast<const SequenceMessageEventKeyframeData*>(slot->value);
}

// The event's map lives for this broadcast only, also when a script throws;
// a map the script made at its index stays.
void Broadcast(const char* eventType, int32_t elementId, const char* message) {
  EventDataMap = CreateDsMap(3, "event_type", 0.0, eventType, "element_id", static_cast<double>(elementId), nullptr,
                             "message", 0.0, message != nullptr ? message : "");
  // The hold is taken before any script runs, so that release acts on this map and not on whatever
  // EventDataMap means by then.
  const DsMapHold hold = DsMap_Hold(EventDataMap);
  auto release = [&hold] {
    DsMap_DestroyHeld(hold, true);
    EventDataMap = -1;
  };
  try {
    // Sequence instances hear the message first, then objects, both while the same map is in
    // place.
    SequenceInstance_PerformEventAll(EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE);
    Object_RunEventPass(EVENT_OTHER, EVENT_OTHER_BROADCAST_MESSAGE, EventPass_Begin());
  } catch (...) {
    // The map is released before the exception goes on, so the caller does not see a stale
    // EventDataMap.
    release();
    throw;
  }
  release();
}

void FireMessages(PendingMessageList& list, const char* eventType) {
  for (int32_t i = 0; i < list.count; ++i) {
    // Scripts run inside the loop, so the entry is copied and the count read anew on each turn. An
    // entry appended by a script is reached in the same run.
    const PendingMessageEvent entry = list.entries[i];
    const SequenceMessageEventKeyframeData* data = MessagesOf(entry.keyframe);
    if (data == nullptr) continue;
    // Each string of a key is a broadcast of its own: a key with three strings runs the event
    // three times.
    for (int32_t m = 0; m < data->eventCount; ++m) Broadcast(eventType, entry.elementId, data->events[m]);
  }
}

// One movement of a head, from one position to another, with what is needed to turn the sequence's
// speed into frames per step. Message keys and moments of an instance are searched with the same
// values.
struct Crossing {
  const CSequence* sequence;
  double gameSpeed;
  float speedScale;
  float direction;
  bool wrapped;
  float from;
  float to;
};

template <typename F>
void ForEachCrossed(const SequenceKeyframeStoreBase* store, const Crossing& c, F each) {
  if (store == nullptr || store->GetCount() == 0) return;
  const CSequence* s = c.sequence;
  float speed = s->m_playbackSpeed;
  // Speed type 0 depends on the game speed and is converted to a speed per step; other types are
  // used as they stand.
  if (s->m_playbackSpeedType == 0) speed = Sequence_PerStepSpeed(s->m_playbackSpeed, c.gameSpeed);
  // A scale of 0 counts as no scale at all, leaving the speed unchanged.
  if (c.speedScale != 0.0f) speed *= c.speedScale;
  float direction = c.direction;
  // A negative speed is turned into a positive one with the direction reversed, so two reversals
  // play forwards again.
  if (speed < 0.0f) {
    direction = -direction;
    speed = -speed;
  }
  KeyframeRanges ranges;
  // The search takes the inverse of the speed, that is steps per frame: a speed of 0.5 is passed
  // as 2.
  if (!store->FindKeyframesInRange(s->m_loopmode, &ranges, true, c.wrapped, 1.0f / speed, s->m_length, c.from, c.to,
                                   direction))
    return;
  for (int32_t r = 0; r < 2; ++r) {
    const int32_t first = ranges.start[r], last = ranges.end[r];
    if (first == -1) continue;
    // Ranges include both ends and may run downwards, so keys are visited in the order the head
    // met them: a range from 4 to 2 visits 4, 3, 2.
    const int32_t step = first <= last ? 1 : -1;
    for (int32_t k = first;; k += step) {
      if (k >= 0 && k < store->count) each(store->keys[k]);
      // The end is tested after the visit, so a range with equal ends still visits its one key.
      if (k == last) break;
    }
  }
}

}  // namespace

bool PendingMessageList_Append(SequenceKeyframeBase* keyframe, int32_t elementId) {
  return g_PendingMessageEvents.Append({keyframe, elementId});
}
bool PendingSpriteMessageList_Append(SequenceKeyframeBase* keyframe, int32_t elementId) {
  return g_PendingSpriteEvents.Append({keyframe, elementId});
}
bool PendingMomentList_Append(SequenceKeyframeBase* keyframe, SequenceInstance* instance) {
  return g_PendingMoments.Append({keyframe, instance});
}

void SequenceInstance_PerformEventAll(int32_t type, int32_t number) {
  CRoom* room = Room_GetCurrent();
  const char* name = MethodName(type, number);
  if (room == nullptr || name == nullptr) return;
  // A method may add or remove elements (a removal moves the last id into
  // its place): the ids are taken first and each element found again; one
  // added meanwhile waits for the next pass.
  const std::vector<int32_t> ids(room->sequenceElementIds.items,
                                 room->sequenceElementIds.items + room->sequenceElementIds.count);
  for (const int32_t id : ids) {
    CLayerElement* e = Layer_FindElementById(room, id, nullptr);
    if (e == nullptr || (e->m_type & LAYER_ELEMENT_KIND_MASK) != LAYER_ELEMENT_SEQUENCE) continue;
    SequenceInstance* instance = SequenceInstance_Get(static_cast<CLayerSequenceElement*>(e)->m_instanceIndex);
    // Paused and finished instances are passed over. This is asked just before each call, so an
    // instance paused by an earlier method in the same pass is skipped too.
    if (instance == nullptr || instance->m_paused || instance->m_finished) continue;
    RunNamed(instance, name);
  }
}

// Runs the method for one instance whether or not it is paused or finished, unlike
// SequenceInstance_PerformEventAll. Events without a name in the switch are ignored.
void SequenceInstance_PerformEvent(CRoom*, SequenceInstance* instance, int32_t event) {
  if (instance == nullptr) return;
  const char* name = nullptr;
  switch (event) {
    case EVENT_CREATE: name = "event_create"; break;
    case EVENT_DESTROY: name = "event_destroy"; break;
    case EVENT_STEP: name = "event_step"; break;
    case EVENT_CLEAN_UP: name = "event_clean_up"; break;
    default: return;
  }
  RunNamed(instance, name);
}

void SequenceInstance_CollectEvents(SequenceInstance* instance, int32_t elementId, double gameSpeed) {
  const CSequence* s = g_Sequences.Get(instance->m_sequenceIndex);
  if (s == nullptr) return;
  // The search covers the way from the last head position to the current one, so the head must
  // already have moved for this step and the last position must not yet be overwritten.
  const Crossing c{s,
                   gameSpeed,
                   instance->m_speedScale,
                   instance->m_headDirection,
                   instance->m_wrapped != 0,
                   instance->m_lastHeadPosition,
                   instance->m_headPosition};
  ForEachCrossed(s->m_messageEventKeyframes, c,
                 [elementId](SequenceKeyframeBase* key) { PendingMessageList_Append(key, elementId); });
  ForEachCrossed(s->m_momentKeyframes, c,
                 [instance](SequenceKeyframeBase* key) { PendingMomentList_Append(key, instance); });
}

void CollectSpriteMessageEvents(const CSequence* sequence, int32_t id, double gameSpeed, double speedScale,
                                double direction, double lastHead, double head) {
  if (sequence == nullptr) return;
  const Crossing c{sequence,
                   gameSpeed,
                   static_cast<float>(speedScale),
                   static_cast<float>(direction),
                   false,
                   static_cast<float>(lastHead),
                   static_cast<float>(head)};
  ForEachCrossed(sequence->m_messageEventKeyframes, c,
                 [id](SequenceKeyframeBase* key) { PendingSpriteMessageList_Append(key, id); });
}

void FireSequenceMessageEvents() { FireMessages(g_PendingMessageEvents, "sequence event"); }
void FireSpriteMessageEvents() { FireMessages(g_PendingSpriteEvents, "sprite event"); }

void FireMomentEvents() {
  for (int32_t i = 0; i < g_PendingMoments.count; ++i) {
    const PendingMoment entry = g_PendingMoments.entries[i];
    // Entries without a key or an instance are skipped, as there is nothing to call or nothing to
    // run it on.
    if (entry.keyframe == nullptr || entry.instance == nullptr) continue;
    // An earlier moment may have removed this one's element.
    if (SequenceInstance_Get(entry.instance->m_index) != entry.instance) continue;
    KeyframeChannelMap::Slot* slot = Keyframe_GetFirstChannel(entry.keyframe);
    if (slot == nullptr || slot->value == nullptr) continue;
    // A moment's function is the "event" member of the key's first channel value; if it is not a
    // function, the moment passes silently.
    if (FunctionObject* method = MethodOf(QVObjectBase::FindMember(slot->value, "event")))
      RunMethod(entry.instance, method);
  }
}

// Drops what was collected and not yet fired, so messages and moments still waiting are lost.
void SequenceEvents_Reset() {
  g_PendingMessageEvents.Free();
  g_PendingSpriteEvents.Free();
  g_PendingMoments.Free();
}
