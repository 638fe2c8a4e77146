/*
 * Holds the connection state texts, indexed by the service's state number.
 */
#include "multiplayer/rollback_constants.h"

const char* const kRollbackConnectionStateNames[kRollbackConnectionStateCount] = {"INTERRUPTED", "RESUMED",
                                                                                  "DISCONNECTED"};
