#pragma once
// Image animation and timelines, once per update.
class CInstance;

// Advances the image index by the sprite's speed (or the image speed alone
// without a sprite); a wrap past either end runs Animation End.
void AdvanceInstanceImage(CInstance* instance);
// Moves the playhead of a sprite whose frames are a sequence to p, wrapped
// by the sequence's playback mode, and shows the frame there; running past
// an end runs Animation End.
void UpdateAnimation(CInstance* instance, bool fromImageIndex, float p);
// Runs the moments each running timeline passes in this step.
void UpdateTimelines();
