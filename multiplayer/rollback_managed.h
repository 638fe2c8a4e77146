#pragma once
// Managed instances in a rollback game: which are saved and in which order,
// how the room's managed instances are put back as a snapshot had them, the
// guard that keeps them unchanged while the game may not touch them, and the
// check for references that a snapshot cannot keep.
#include <cstdint>
#include <vector>

class IBuffer;
class CInstance;
struct RollbackDeserializer;

// The guard's messages.
constexpr const char* kManagedGuardBeforeStart = "Managed object can't be changed before the game has started";
constexpr const char* kManagedGuardDrawEvent = "Managed object can't be changed during the draw event";
// Raising writes the message and adds 1; lowering takes the 1 away and
// leaves the message.
void ManagedObjectGuard_Raise(const char* message);
void ManagedObjectGuard_Lower();

// Managed, not marked for deletion, not awaiting a deferred destruction.
bool IsLiveManagedInstance(const CInstance* instance);
// The room's live managed instances in the all-instances walk order.
std::vector<CInstance*> CollectLiveManagedInstances();

// Writes s32 count and each record; the id list is a new engine-allocator
// block (count, then the ids) of idListLength bytes. False at the first
// instance that failed to encode.
bool WriteManagedInstances(IBuffer* buffer, uint8_t** idList, int32_t* idListLength, int32_t* count);
// Brings the room's managed instances back to the section at the buffer's
// position; idList may be null (a received snapshot: all are made anew).
bool RestoreManagedInstances(IBuffer* buffer, const uint8_t* idList, int32_t idListLength);
// Onto the layer its layer id names, when that layer exists and is not the
// one holding it.
void PlaceInstanceOnItsLayer(CInstance* instance);
// A new instance of the current room decoded from the next record.
CInstance* CreateInstanceForState(IBuffer* buffer, RollbackDeserializer* d);
// Every record decoded into a new instance that belongs to no room; the
// caller frees them with FreeDetachedInstances.
bool ReadDetachedInstances(IBuffer* buffer, std::vector<CInstance*>* out);
void FreeDetachedInstances(std::vector<CInstance*>* instances);

// Logs a warning for each reference held by a persistent managed instance
// to an instance that is not one of the room's live managed instances.
void CheckInstanceReferences();
