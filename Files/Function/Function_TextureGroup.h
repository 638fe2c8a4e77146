#pragma once
// The texture and texture group builtins of the resource group.
#include <cstdint>

struct RValue;
class CInstance;

// One texture made resident with its GPU objects (group: the texture's
// group); false when only a lent placeholder was given.
bool Texture_Prefetch(int32_t id, int32_t* group);
// One texture's GPU objects dropped (made again on next use).
void Texture_Flush(int32_t id);

#define TEXTUREGROUP_BUILTIN(name) \
  void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
TEXTUREGROUP_BUILTIN(F_TextureIsReady);
TEXTUREGROUP_BUILTIN(F_TexturePrefetch);
TEXTUREGROUP_BUILTIN(F_TextureFlush);
TEXTUREGROUP_BUILTIN(F_TextureGroupGetTextures);
TEXTUREGROUP_BUILTIN(F_TextureGroupGetSprites);
TEXTUREGROUP_BUILTIN(F_TextureGroupGetFonts);
TEXTUREGROUP_BUILTIN(F_TextureGroupGetTilesets);
TEXTUREGROUP_BUILTIN(F_TextureGroupGetNames);
TEXTUREGROUP_BUILTIN(F_TextureGroupLoad);
TEXTUREGROUP_BUILTIN(F_TextureGroupUnload);
TEXTUREGROUP_BUILTIN(F_TextureGroupGetStatus);
TEXTUREGROUP_BUILTIN(F_TextureGroupSetMode);
TEXTUREGROUP_BUILTIN(F_TextureGroupExists);
TEXTUREGROUP_BUILTIN(F_TextureDebugMessages);
#undef TEXTUREGROUP_BUILTIN
