#pragma once
// The particle textures, made at start-up once the graphics device exists:
// entries 0 to 13 the shapes (pixel, disk, square, line, star, circle, ring,
// sphere, flare, spark, explosion, cloud, smoke, snow) from built-in images
// 1 to 14, entry 14 a plain white one. The shape images a package embeds
// ("pt_shape_pixel" ... "pt_shape_snow") are drawn in their place.
#include <cstdint>

struct DeviceTexture;
struct TexturePageEntry;

constexpr int32_t kParticleShapeCount = 14;
constexpr int32_t kParticleTextureCount = 15;
constexpr int32_t kParticleWhiteTexture = 14;

// Makes a device texture of an encoded image ("RAW " or PNG), decoded when
// first drawn (the image outlives it); null when it cannot. The particle
// textures stay out of the texture table, so the package's pages keep
// their ids.
using ParticleTextureMaker = DeviceTexture* (*)(const uint8_t* image, uint32_t size);
using ParticleTextureFreer = void (*)(DeviceTexture* texture);
// The graphics device installs its maker and freer (null removes them).
void Particle_SetTextureMaker(ParticleTextureMaker maker, ParticleTextureFreer freer);

// Null where none could be made (no device yet).
extern DeviceTexture* g_ParticleShapeTextures[kParticleTextureCount];
// Built-in image 16, made for the room drawing; null when none.
extern DeviceTexture* g_RoomDrawTexture;

void Particle_CreateTextures();
void Particle_FreeTextures();

// The embedded shape images by shape: texture-page entries inside the
// package image, null where the package has none.
extern const TexturePageEntry* g_ParticleShapeImages[kParticleShapeCount];
// After the embedded images are read: the first image of each shape's name.
void Particle_BindShapeImages();
