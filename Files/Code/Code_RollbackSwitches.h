#pragma once
// Process-wide switches that a rollback game sets and the variable,
// instance, layer and removal code consults. They live on this floor so the
// code that reads them needs nothing from the rollback layer above.
#include <cstdint>

// Above 0 while managed instances must not change; the message says why and
// stays after the counter drops back.
extern int32_t ManagedObjectGuard;
constexpr int kManagedObjectGuardMessageSize = 256;
extern char ManagedObjectGuardMessage[kManagedObjectGuardMessageSize];
// Replaces the message (cut to fit); null restores "No error".
void ManagedObjectGuard_SetMessage(const char* text);

// On while a rollback game exists: variable writes into managed instances
// are checked.
extern uint8_t RollbackActive;

// On while a sync-test rollback game exists: a managed instance's
// destruction waits until its frame is confirmed.
extern uint8_t DeferredManagedDestruction;

// The rollback game's current and confirmed frame, kept up to date by the
// game flow; deferred removal compares with them.
struct RollbackFrameCopies {
  static int64_t Current();
  static int64_t Confirmed();
  static void SetCurrent(int64_t frame);
  static void SetConfirmed(int64_t frame);
};
