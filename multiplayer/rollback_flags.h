#pragma once
// The rollback session's switches that variable writes consult: while a
// session manages objects, a managed instance may only change outside the
// read-only phases (draw events, before the game has started).
#include <cstdint>

// Above 0 while managed objects may not change.
extern int32_t RollbackReadOnlyDepth;

// Why managed objects are read-only right now; printed with the refusal.
constexpr int kRollbackReasonTextSize = 256;
extern char RollbackReasonText[kRollbackReasonTextSize];

// On while a rollback game session is set up.
extern uint8_t RollbackManagedChecks;

// On while a rollback session runs (no session exists yet).
extern uint8_t RollbackSessionRunning;
// On inside a draw or destroy event before the rollback start event.
extern uint8_t RollbackInDrawOrDestroyBeforeStart;
// Managed instances marked for the session to destroy later.
extern int32_t RollbackPendingDestroyCount;

// The reasons the read-only phases give.
constexpr const char* kRollbackReasonBeforeStart = "Managed object can't be changed before the game has started";
constexpr const char* kRollbackReasonDrawEvent = "Managed object can't be changed during the draw event";

// Sets the reason text (cut to fit); null restores "No error".
void Rollback_SetReasonText(const char* text);
