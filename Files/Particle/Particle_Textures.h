#pragma once
// The particle shape textures, made from the built-in images at start-up:
// entries 0 to 13 of the image table in the shape order (pixel, disk,
// square, line, star, circle, ring, sphere, flare, spark, explosion, cloud,
// smoke, snow).
#include <cstdint>

constexpr int32_t kParticleShapeCount = 14;

// Makes a texture of an encoded image ("RAW " or PNG); -1 when it cannot.
using ParticleTextureMaker = int32_t (*)(const uint8_t* image, uint32_t size);
// The graphics device installs its maker (null removes it).
void Particle_SetTextureMaker(ParticleTextureMaker maker);

// Texture ids by shape; -1 where none could be made (no device yet).
extern int32_t g_ParticleShapeTextures[kParticleShapeCount];

void Particle_CreateTextures();
