#pragma once
// The layer group of builtins: layers, their elements, tile maps and tile
// words, registered in their fixed order by the one registrar.

// Called once at start-up, at the end of the "Pellum.." group.
void InitLayerFunctions();
