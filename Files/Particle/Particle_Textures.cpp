#include "Files/Particle/Particle_Textures.h"

#include "Files/Graphics/Graphics_ImageBundle.h"

int32_t g_ParticleShapeTextures[kParticleShapeCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {
ParticleTextureMaker s_Maker = nullptr;
}  // namespace

void Particle_SetTextureMaker(ParticleTextureMaker maker) { s_Maker = maker; }

void Particle_CreateTextures() {
  for (int32_t i = 0; i < kParticleShapeCount; ++i) {
    g_ParticleShapeTextures[i] = -1;
    const uint8_t* image = nullptr;
    uint32_t size = 0;
    if (s_Maker != nullptr && ImageBundle_Entry(i, &image, &size)) g_ParticleShapeTextures[i] = s_Maker(image, size);
  }
}
