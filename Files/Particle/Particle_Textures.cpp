/*
 * Creates and frees the device textures for the particle shapes and the room drawing through two
 * installed function pointers, and separately links embedded images to shapes by name. A maker has
 * to be installed before Particle_CreateTextures runs, since without one that call only frees. The
 * shape index ties the tables together: it selects the texture slot, the image name and the
 * embedded entry.
 */
#include "Files/Particle/Particle_Textures.h"

#include <cstring>
#include <vector>

#include "Files/Game/Game_InlineChunks.h"
#include "Files/Graphics/Graphics_ImageBundle.h"
#include "Files/Graphics/Graphics_Texture.h"

DeviceTexture* g_ParticleShapeTextures[kParticleTextureCount] = {};
DeviceTexture* g_RoomDrawTexture = nullptr;
const TexturePageEntry* g_ParticleShapeImages[kParticleShapeCount] = {};

namespace {
ParticleTextureMaker s_Maker = nullptr;
ParticleTextureFreer s_Freer = nullptr;

// Indexed by shape, so the order has to match the shape numbering of g_ParticleShapeTextures.
constexpr const char* kShapeImageNames[kParticleShapeCount] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square",    "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere",    "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

DeviceTexture* MakeBuiltin(int32_t image) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  return ImageBundle_Entry(image, &data, &size) ? s_Maker(data, size) : nullptr;
}

void PutU32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}
}  // namespace

// Existing textures are left alone. Particle_FreeTextures uses whichever freer is installed when
// it runs, so free the textures before removing or replacing it; with a null freer their pointers
// are merely dropped.
void Particle_SetTextureMaker(ParticleTextureMaker maker, ParticleTextureFreer freer) {
  s_Maker = maker;
  s_Freer = freer;
}

void Particle_CreateTextures() {
  Particle_FreeTextures();
  if (s_Maker == nullptr) return;
  ImageBundle_MakeCurrent();
  for (int32_t i = 0; i < kParticleShapeCount; ++i) g_ParticleShapeTextures[i] = MakeBuiltin(i + 1);
  g_RoomDrawTexture = MakeBuiltin(16);
  constexpr uint32_t kSide = 64;
  // Static because the maker may decode the image only at the first draw, so the bytes have to
  // outlive this call.
  static std::vector<uint8_t> white;
  if (white.empty()) {
    // A 16-byte header plus 64 * 64 pixels of 4 bytes makes 16400 bytes. The 0xFF fill gives
    // opaque white, and the header is then written over the front.
    white.assign(16 + kSide * kSide * 4, 0xFF);
    std::memcpy(white.data(), "RAW ", 4);
    PutU32(&white[4], kSide);
    PutU32(&white[8], kSide);
    PutU32(&white[12], 0);
  }
  g_ParticleShapeTextures[kParticleWhiteTexture] = s_Maker(white.data(), static_cast<uint32_t>(white.size()));
}

void Particle_FreeTextures() {
  for (DeviceTexture*& t : g_ParticleShapeTextures) {
    if (t != nullptr && s_Freer != nullptr) s_Freer(t);
    t = nullptr;
  }
  if (g_RoomDrawTexture != nullptr && s_Freer != nullptr) s_Freer(g_RoomDrawTexture);
  g_RoomDrawTexture = nullptr;
}

void Particle_BindShapeImages() {
  for (int32_t i = 0; i < kParticleShapeCount; ++i) {
    g_ParticleShapeImages[i] = nullptr;
    for (int32_t e = 0; e < g_EmbeddedImages.count; ++e) {
      const EmbeddedImage& image = g_EmbeddedImages.entries[e];
      if (image.name == nullptr || std::strcmp(image.name, kShapeImageNames[i]) != 0) continue;
      // Page entries are 16-bit fields: one off their alignment is not used.
      if (reinterpret_cast<uintptr_t>(image.pageEntry) % alignof(TexturePageEntry) == 0)
        g_ParticleShapeImages[i] = reinterpret_cast<const TexturePageEntry*>(image.pageEntry);
      // The first match ends the search, so a misaligned entry leaves the shape null even when a
      // later image has the same name.
      break;
    }
  }
}
