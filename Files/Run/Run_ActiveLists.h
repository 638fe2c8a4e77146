#pragma once
// Applies the changes queued during a phase to the lists the passes walk:
// activation, object changes, depth changes, particle depths, removals.
void UpdateActiveLists();
