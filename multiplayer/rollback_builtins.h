#pragma once
// The rollback builtins, registered at start-up in the builtin table's order.
#include <cstdint>

void Rollback_AddBuiltins();
// Player id -> the mock inputs a local sync test reads for that player.
void RollbackMockInputs_Clear();
