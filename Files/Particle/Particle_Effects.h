#pragma once
// The ready-made effects: twelve kinds of particle burst in three sizes,
// made in a given system from 35 engine-owned types that each call
// configures afresh. Two shared systems, one below and one above the
// instances, survive room changes. Per-step quantities scale with the game
// speed so an effect looks the same at any speed. Main thread only.
#include <cstdint>

struct CLayer;

constexpr float kEffectBelowDepth = 50.0f;
constexpr float kEffectAboveDepth = -15000.0f;

// Makes the two shared systems (when missing) and the effect types (when missing).
void Effect_Init();
// Kind 0 .. 11 (others make nothing); size 0 small, 2 large, else medium.
void Effect_Create(int32_t system, int32_t kind, int32_t size, uint32_t colour, float x, float y);
void Effect_Clear();
// 1 up to 30 frames per second; above, 30 over the game speed while the game
// keeps up (the speed over the measured rate below 1.2), else 30 over the
// measured rate.
float Effect_GetSpeedFactor();
float Effect_SpeedFactorFor(double gameSpeed, int32_t measuredFps);
// The layer's own effect system, made on the layer when it names none that lives.
int32_t Effect_LayerSystem(CLayer* layer);
