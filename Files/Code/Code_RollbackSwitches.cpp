/*
 * Holds the storage behind the rollback switches; the two frame numbers stay private to this unit
 * and are reached through RollbackFrameCopies.
 */
#include "Files/Code/Code_RollbackSwitches.h"

#include <cstdio>

int32_t ManagedObjectGuard = 0;
char ManagedObjectGuardMessage[kManagedObjectGuardMessageSize] = "No error";
uint8_t RollbackActive = 0;
uint8_t DeferredManagedDestruction = 0;

namespace {
int64_t s_CurrentFrame = 0;
int64_t s_ConfirmedFrame = 0;
}  // namespace

void ManagedObjectGuard_SetMessage(const char* text) {
  // The "%s" keeps percent signs in the text literal, and snprintf cuts it to 255 characters plus
  // the NUL.
  snprintf(ManagedObjectGuardMessage, sizeof(ManagedObjectGuardMessage), "%s", text != nullptr ? text : "No error");
}

int64_t RollbackFrameCopies::Current() { return s_CurrentFrame; }
int64_t RollbackFrameCopies::Confirmed() { return s_ConfirmedFrame; }
void RollbackFrameCopies::SetCurrent(int64_t frame) { s_CurrentFrame = frame; }
void RollbackFrameCopies::SetConfirmed(int64_t frame) { s_ConfirmedFrame = frame; }
