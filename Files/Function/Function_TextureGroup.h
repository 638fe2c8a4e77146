#pragma once
// The texture and texture group builtins of the resource group.
#include <cstdint>

#include "Files/Code/Code_Function.h"

struct RValue;
class CInstance;

// One texture made resident with its GPU objects (group: the texture's
// group); false when only a lent placeholder was given.
bool Texture_Prefetch(int32_t id, int32_t* group);
// One texture's GPU objects dropped (made again on next use).
void Texture_Flush(int32_t id);

BUILTIN_HANDLER(F_TextureIsReady);
BUILTIN_HANDLER(F_TexturePrefetch);
BUILTIN_HANDLER(F_TextureFlush);
BUILTIN_HANDLER(F_TextureGroupGetTextures);
BUILTIN_HANDLER(F_TextureGroupGetSprites);
BUILTIN_HANDLER(F_TextureGroupGetFonts);
BUILTIN_HANDLER(F_TextureGroupGetTilesets);
BUILTIN_HANDLER(F_TextureGroupGetNames);
BUILTIN_HANDLER(F_TextureGroupLoad);
BUILTIN_HANDLER(F_TextureGroupUnload);
BUILTIN_HANDLER(F_TextureGroupGetStatus);
BUILTIN_HANDLER(F_TextureGroupSetMode);
BUILTIN_HANDLER(F_TextureGroupExists);
BUILTIN_HANDLER(F_TextureDebugMessages);
