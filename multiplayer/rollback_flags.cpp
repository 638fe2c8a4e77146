/*
 * Holds the rollback switches at their idle values and copies each reason into a fixed buffer,
 * cutting it after 255 characters.
 */
#include "multiplayer/rollback_flags.h"

#include <cstdio>

int32_t RollbackReadOnlyDepth = 0;
char RollbackReasonText[kRollbackReasonTextSize] = "No error";
uint8_t RollbackManagedChecks = 0;
uint8_t RollbackSessionRunning = 0;
uint8_t RollbackInDrawOrDestroyBeforeStart = 0;
int32_t RollbackPendingDestroyCount = 0;

void Rollback_SetReasonText(const char* text) {
  snprintf(RollbackReasonText, sizeof(RollbackReasonText), "%s", text != nullptr ? text : "No error");
}
