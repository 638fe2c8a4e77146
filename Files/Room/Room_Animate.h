#pragma once
// The per-step animation of the current room's layers: scrolling layers and
// the frames of their background, sprite and tilemap elements.
#include <cstdint>

// One pass over the current room's layers (nothing without a room).
void Room_AnimateLayers();

// A background's image index after one step: speed type 1 counts frames per
// step, any other frames per second at fps; then one wrap by the frame count.
float Layer_StepBackgroundIndex(float index, float speed, int32_t speedType, float fps, int32_t frames);
// A sprite element's image index after one step at the sprite's playback
// speed (per step when its speed type is not 0, else per second at fps).
float Layer_StepSpriteIndex(float index, float elementSpeed, float playbackSpeed, int32_t speedType, float fps,
                            int32_t frames);
// A tilemap's animation frame time after one step: frames of frameLength
// microseconds at fps, wrapped at the tile set's frame count.
float Layer_StepTilemapFrame(float frameTime, int64_t frameLength, int32_t frames, float fps);
