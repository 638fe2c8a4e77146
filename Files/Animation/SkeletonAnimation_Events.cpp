// Event keys passed during an update reach the target instance at once, as
// its animation event with the values in the map event_data names.
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/EventNumbers.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "skel/AnimationState.h"

CInstance* SkeletonEventTarget = nullptr;
bool SkeletonEventsSuppressed = false;

namespace {

// The map is gone by the time the event is over, also when a script throws
// or destroyed it itself; a map the script made at its index stays.
void ReleaseEventMap(int32_t* slot, const DsMapHold& hold) {
  DsMap_DestroyHeld(hold, true);
  *slot = -1;
}

}  // namespace

void SkeletonInstance_EventListener(spAnimationState*, spEventType type, spTrackEntry* entry, spEvent* event) {
  if (type != SP_ANIMATION_EVENT || event == nullptr || event->data == nullptr) return;
  CInstance* target = SkeletonEventTarget;
  if (target == nullptr || SkeletonEventsSuppressed) return;
  int32_t* slot = SkeletonOwner.eventData;
  if (slot == nullptr || SkeletonOwner.runOtherEvent == nullptr) return;
  // An earlier event of this apply may have destroyed the instance.
  if (SkeletonOwner.isGone != nullptr && SkeletonOwner.isGone(target)) return;
  const spEventData* data = event->data;
  const char* text = event->stringValue != nullptr ? event->stringValue
                     : data->stringValue != nullptr ? data->stringValue
                                                    : "";
  const double track = entry != nullptr ? static_cast<double>(entry->trackIndex) : 0.0;
  *slot = CreateDsMap(5, "name", 0.0, data->name != nullptr ? data->name : "", "track", track, nullptr, "integer",
                      static_cast<double>(event->intValue), nullptr, "float", static_cast<double>(event->floatValue),
                      nullptr, "string", 0.0, text);
  const DsMapHold hold = DsMap_Hold(*slot);
  try {
    SkeletonOwner.runOtherEvent(target, EVENT_OTHER_ANIMATION_EVENT);
  } catch (...) {
    ReleaseEventMap(slot, hold);
    throw;
  }
  ReleaseEventMap(slot, hold);
}
