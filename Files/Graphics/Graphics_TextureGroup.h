#pragma once
// Texture groups: the sets of texture pages a game's author grouped, with the
// sprites, fonts and tile sets drawn from them. Package groups come from the
// "TGIN" chunk; groups added at run time take slots from a free-slot stack.
// Main thread only; the free-slot stack changes under the texture loader's lock.
#include <cstdint>
#include <vector>

class IBuffer;
struct PackageView;

constexpr int32_t kTextureGroupDefault = 0;  // pages inside the package
constexpr int32_t kTextureGroupDynamic = 1;  // pages in files beside the game
constexpr int32_t kTextureGroupAdded = 3;  // made by texturegroup_add
// The package page number of a texture of an added group.
constexpr int32_t kAddedGroupTexture = -2;

struct TextureGroup {
  const char* name = nullptr;  // a package text; owned for groups added at run time
  const char* directory = nullptr;  // folder of a dynamic group's files; empty or null: the game folder
  char** fileNames = nullptr;  // added groups: one owned name per texture, null where a buffer gives it
  IBuffer** buffers = nullptr;  // added groups: one per texture, null where a file gives it
  const char* extension = nullptr;  // appended to a dynamic group's file names as it stands
  int32_t kind = kTextureGroupDefault;
  // Made at run time (TextureGroup_Alloc): its name, extension and arrays are
  // its own. Never taken from the kind a package writes.
  bool owned = false;
  uint8_t inUse = 0;
  uint8_t loaded = 0;  // every texture has its own device texture
  uint8_t fetched = 0;  // and every one is resident on the GPU
  uint8_t failed = 0;  // a texture of the group failed to load
  // Package page numbers until the texture chunk maps them to texture ids.
  std::vector<int32_t> textures;
  std::vector<int32_t> sprites, fonts, tilesets;
};

struct TextureGroupTable {
  std::vector<TextureGroup> groups;
  int32_t usedCount = 0;
  // Indices for groups added at run time; entry i starts out holding i.
  std::vector<int32_t> freeSlots;
  int32_t count() const { return static_cast<int32_t>(groups.size()); }
};
extern TextureGroupTable g_TextureGroups;

// What deleting an added group does to the assets it lists; each may be null
// until its owner installs it.
struct TextureGroupAssetHooks {
  void (*deleteSprite)(int32_t sprite) = nullptr;
  void (*deleteFont)(int32_t font) = nullptr;
  void (*deleteTileset)(int32_t tileset) = nullptr;
};
extern TextureGroupAssetHooks g_TextureGroupAssets;

// Checks every count and offset the reader follows; false refuses the
// package (also for a version above 1).
bool TextureGroup_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
bool TextureGroup_LoadChunk(const PackageView& image, uint32_t body);
// Page numbers below pageCount become the ids the pages received.
void TextureGroup_RemapTextures(const int32_t* pageIds, int32_t pageCount);
// Each listed texture learns its group and whether it loads on demand.
void TextureGroup_StampTextures();

TextureGroup* TextureGroup_Get(int32_t index);
// Letter case of ASCII letters ignored; index (optional) -1 when none.
TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index = nullptr);
TextureGroup* TextureGroup_FindByTexture(int32_t textureId, int32_t* index = nullptr);
void TextureGroup_UpdateState(int32_t index);

// A free id (the table grows by 5 when none is left); an id still in use is
// reported and passed over, never overwritten.
TextureGroup* TextureGroup_Alloc(int32_t* index);
// An added group goes: its queued loads, device textures and texture-table
// slots, its buffers' references and its owned arrays; then, with the
// loader's lock released again, its sprites, fonts and tile sets.
bool TextureGroup_Delete(int32_t index);

// Frees what added groups own and empties the table.
void TextureGroup_FreeAll();
