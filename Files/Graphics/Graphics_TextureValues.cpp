// Texture values of scripts (declared in Graphics_TextureArg.h): where each
// page entry handed to a script was held, so a value read back is trusted
// without being dereferenced.
#include "Files/Graphics/Graphics_TextureArg.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

bool IsTableId(int64_t id) { return id >= 0 && id < g_Textures.count(); }

// Where a page entry handed to a script was held: its asset table, the
// asset's index and the frame. A texture value from a script is trusted when
// it was handed out and that place still holds it, which reads the tables
// only and takes constant time; an entry that moved is searched for once.
struct HeldAt {
  TextureHolder holder;
  int32_t index, frame;
};
std::unordered_map<const TexturePageEntry*, HeldAt>& HandedOut() {
  static auto* handed = new std::unordered_map<const TexturePageEntry*, HeldAt>();
  return *handed;
}
size_t s_PruneAt = 1024;

bool StillHeld(const TexturePageEntry* e, const HeldAt& at) {
  switch (at.holder) {
    case TextureHolder::kSprite: {
      if (at.index < 0 || at.index >= g_SpriteTable.count) return false;
      const CSprite* s = g_SpriteTable.sprites[at.index];
      return s != nullptr && s->m_entries != nullptr && at.frame >= 0 && at.frame < s->m_entryCount &&
             s->m_entries[at.frame] == e;
    }
    case TextureHolder::kFont:
      return at.index >= 0 && at.index < g_Fonts.count && g_Fonts.fonts[at.index] != nullptr &&
             g_Fonts.fonts[at.index]->pageEntry == e;
    case TextureHolder::kTileset:
      return at.index >= 0 && at.index < g_Backgrounds.count && g_Backgrounds.backgrounds[at.index] != nullptr &&
             g_Backgrounds.backgrounds[at.index]->pageEntry == e;
  }
  return false;
}

// Every asset searched: where the entry is held now.
bool FindHolder(const TexturePageEntry* e, HeldAt* at) {
  for (int32_t i = 0; i < g_SpriteTable.count; ++i) {
    const CSprite* s = g_SpriteTable.sprites[i];
    if (s == nullptr || s->m_entries == nullptr) continue;
    for (int32_t k = 0; k < s->m_entryCount; ++k)
      if (s->m_entries[k] == e) {
        *at = {TextureHolder::kSprite, i, k};
        return true;
      }
  }
  for (int32_t i = 0; i < g_Fonts.count; ++i)
    if (g_Fonts.fonts[i] != nullptr && g_Fonts.fonts[i]->pageEntry == e) {
      *at = {TextureHolder::kFont, i, 0};
      return true;
    }
  for (int32_t i = 0; i < g_Backgrounds.count; ++i)
    if (g_Backgrounds.backgrounds[i] != nullptr && g_Backgrounds.backgrounds[i]->pageEntry == e) {
      *at = {TextureHolder::kTileset, i, 0};
      return true;
    }
  return false;
}

}  // namespace

void Texture_HandOut(const TexturePageEntry* e, TextureHolder holder, int32_t index, int32_t frame) {
  if (e == nullptr) return;
  auto& handed = HandedOut();
  handed[e] = {holder, index, frame};
  if (handed.size() < s_PruneAt) return;
  for (auto it = handed.begin(); it != handed.end();)
    it = StillHeld(it->first, it->second) ? std::next(it) : handed.erase(it);
  s_PruneAt = std::max<size_t>(1024, 2 * handed.size());
}

bool Texture_IsLiveEntry(const TexturePageEntry* entry) {
  if (entry == nullptr) return false;
  auto& handed = HandedOut();
  const auto it = handed.find(entry);
  if (it != handed.end() && StillHeld(entry, it->second)) return true;
  // Not handed out, or moved since: searched once, then known where it is.
  HeldAt now;
  if (!FindHolder(entry, &now)) {
    if (it != handed.end()) handed.erase(it);
    return false;
  }
  Texture_HandOut(entry, now.holder, now.index, now.frame);
  return true;
}

TextureArg Texture_ReadArg(RValue* args, int index) {
  TextureArg t;
  const bool pointer = GetRValueKind(&args[index]) == VALUE_PTR;
  const int64_t raw = QVGPtrOrInt(args, index);
  if (pointer && raw != -1 && !IsTableId(raw)) {
    auto* e = reinterpret_cast<TexturePageEntry*>(static_cast<intptr_t>(raw));
    if (Texture_IsLiveEntry(e)) {
      t.entry = e;
      t.id = e->texturePage;
      t.known = true;
    }
    return t;
  }
  t.known = raw == -1 || IsTableId(raw);
  t.id = t.known ? static_cast<int32_t>(raw) : -1;
  return t;
}

void Texture_SetEntryResult(RValue* result, TexturePageEntry* entry) {
  result->kind = VALUE_PTR;
  result->flags = 0;
  result->ptr = entry;
}
void Texture_SetIdResult(RValue* result, int64_t id) {
  result->kind = VALUE_PTR;
  result->flags = 0;
  result->v64 = id;
}

