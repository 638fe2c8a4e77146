#pragma once
// Texture atlases: pages (one image each) and the named regions cut from
// them, read from the atlas text laid out in skel/FORMAT.md.
#include <cstdint>

enum class spPageFormat : uint8_t { Alpha, Intensity, LuminanceAlpha, RGB565, RGBA4444, RGB888, RGBA8888 };
enum class spPageFilter : uint8_t {
  Nearest, Linear, MipMap, MipMapNearestNearest, MipMapLinearNearest, MipMapNearestLinear, MipMapLinearLinear
};
enum class spPageWrap : uint8_t { ClampToEdge, Repeat };

struct spAtlas;

struct spAtlasPage {
  const spAtlas* atlas;
  char* name;
  spPageFormat format;
  spPageFilter minFilter, magFilter;
  spPageWrap uWrap, vWrap;
  int width, height;
  bool pma;
  void* rendererObject;  // the host's, set by _spAtlasPage_createTexture
  spAtlasPage* next;
};

struct spAtlasRegion {
  char* name;  // from the engine allocator; freed with the atlas
  int x, y, width, height;  // width and height unrotated
  float u, v, u2, v2;
  int offsetX, offsetY;
  int originalWidth, originalHeight;
  int index;
  int degrees;  // 0, 90, 180 or 270
  int* splits;  // 4 values or none
  int* pads;  // 4 values or none
  spAtlasPage* page;
  spAtlasRegion* next;
};

struct spAtlas {
  spAtlasPage* pages;
  spAtlasRegion* regions;
  void* rendererObject;
};

// Reads exactly `length` bytes of `text`; no terminator is needed. Each page
// goes through _spAtlasPage_createTexture with path = dir followed by the
// page name, once its block is read. Null for a malformed text, with the
// reason in spAtlas_lastError().
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject);
// Each page passes through _spAtlasPage_disposeTexture before it is freed.
void spAtlas_dispose(spAtlas* atlas);
// The first region of that name, or null.
spAtlasRegion* spAtlas_lookupRegion(const spAtlas* atlas, const char* name);
// The last failure of spAtlas_create on this thread ("" when none yet).
const char* spAtlas_lastError();

// A page of its own name, zero elsewhere; not linked into `atlas`.
spAtlasPage* spAtlasPage_create(const spAtlas* atlas, const char* name);
void spAtlasPage_free(spAtlasPage* page);
spAtlasRegion* spAtlasRegion_create();
void spAtlasRegion_free(spAtlasRegion* region);

// The host supplies these two (the engine, or a test's fakes).
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* page);
