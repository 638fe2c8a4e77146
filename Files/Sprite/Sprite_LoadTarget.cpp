/*
 * Keeps frames handed over by loaders in a table beside the sprites, keyed by sprite pointer.
 * Taking or clearing frees what the table held for that sprite, and a final sweep frees the rest,
 * so an entry lasts until one of these runs.
 */
#include "Files/Sprite/Sprite_LoadTarget.h"

#include <map>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

struct LoadedFrames {
  SpriteFrameSource frames;
  int32_t cullRadius = 0;
};
std::map<const CSprite*, LoadedFrames> s_Loaded;

void FreeFrames(LoadedFrames& f) {
  for (int32_t i = 0; i < f.frames.entryCount; ++i) MemoryManager::Free(f.frames.entries[i]);
  MemoryManager::Free(f.frames.entries);
  GR_Texture_Free(f.frames.textureId);
}

void DropFrames(const CSprite* sprite) {
  auto it = s_Loaded.find(sprite);
  if (it == s_Loaded.end()) return;
  FreeFrames(it->second);
  s_Loaded.erase(it);
}

}  // namespace

void Sprite_ClearForLoad(CSprite* sprite) {
  DropFrames(sprite);
  sprite->m_width = sprite->m_height = 0;
  sprite->m_frameCount = 0;
  sprite->m_xorigin = sprite->m_yorigin = 0;
}

void Sprite_TakeFrames(CSprite* sprite, const SpriteFrameSource& frames, int32_t cullRadius) {
  // The old frames are freed first, so the ones passed in must not be those already held.
  DropFrames(sprite);
  s_Loaded[sprite] = LoadedFrames{frames, cullRadius};
}

int32_t Sprite_FirstFrameTexture(int32_t index) {
  const CSprite* sprite = Sprite_Get(index);
  auto it = s_Loaded.find(sprite);
  if (sprite == nullptr || it == s_Loaded.end()) return -1;
  const SpriteFrameSource& f = it->second.frames;
  // The first entry's page wins over the shared texture id, which is used when there is no such
  // entry.
  return f.entryCount > 0 && f.entries[0] != nullptr ? f.entries[0]->texturePage : f.textureId;
}

void Sprite_FreeLoadedFrames() {
  for (auto& [sprite, frames] : s_Loaded) FreeFrames(frames);
  s_Loaded.clear();
}
