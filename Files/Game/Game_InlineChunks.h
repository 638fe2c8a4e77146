#pragma once
// The chunks the full pass walks itself and hands record by record to their
// owners: sounds, audio groups and data, sequences, effect definitions,
// embedded images, particle systems and the feature list; and the texture
// pages with the rewrite of the texture-page entries. Main thread only.
#include <cstdint>

struct PackageView;

// Each checks every count and offset its reader follows; false refuses the
// package.
bool InlineChunk_Check(uint32_t tag, const PackageView& image, uint32_t body, uint32_t length);

void EffectDefinitions_LoadChunk(const PackageView& image, uint32_t body);
void EmbeddedImages_LoadChunk(const PackageView& image, uint32_t body);
void Features_LoadChunk(const PackageView& image, uint32_t body);
// Texture pages; the texture-page entries of tpagBody (0: none seen) get
// texture ids in place of page numbers.
bool Texture_LoadChunk(const PackageView& image, uint32_t body, uint32_t tpagBody);

// The embedded-image table: points into the package image.
struct EmbeddedImage {
  const char* name;
  const uint8_t* pageEntry;  // a texture-page entry, or null
};
struct EmbeddedImageTable {
  int32_t count = 0;
  EmbeddedImage* entries = nullptr;  // owned array
};
extern EmbeddedImageTable g_EmbeddedImages;
// The first entry whose name contains the text; null when none.
const EmbeddedImage* EmbeddedImage_Find(const char* text);
// The page entry of the first image containing "fallbacktexture", or null;
// set after the whole walk, with the texture table's fallback page.
extern const uint8_t* g_FallbackTexture;
void TextureGroup_FindFallbackTexture();

// The page-to-texture map of the last texture chunk.
struct TexturePageMap {
  int32_t count = 0;
  int32_t* ids = nullptr;  // owned
};
extern TexturePageMap g_TexturePageMap;

// The feature names of "FEAT" (pointers into the image, null for none).
struct FeatureList {
  int32_t count = 0;
  const char** names = nullptr;  // owned array
};
extern FeatureList g_Features;

// Forgets what these readers filled (the stores' own owners are reset too).
void InlineChunks_Free();
