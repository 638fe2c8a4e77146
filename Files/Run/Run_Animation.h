#pragma once
// Image animation and timelines, once per update.
class CInstance;

// Advances the image index by the sprite's speed (or the image speed alone
// without a sprite); a wrap past either end runs Animation End.
void AdvanceInstanceImage(CInstance* instance);
// Runs the moments each running timeline passes in this step.
void UpdateTimelines();
