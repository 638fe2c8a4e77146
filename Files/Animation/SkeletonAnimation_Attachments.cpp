/*
 * Switches what a skeleton's slots show and builds region attachments at run time on engine
 * textures. Every creation path, whether it starts from raw values, a packed colour, a sprite
 * frame or another instance's attachment, ends in SkeletonInstance_CreateCustomAttachment, which
 * makes a small atlas, lets the runtime's loader build a region from it and then fills in geometry
 * and colour. Attachments and their atlases sit in two parallel arrays on the instance under one
 * count, so an index must mean the same pair in both. Slots point straight at attachments, so
 * replacing or destroying one moves the slots off it first.
 */
#include "Files/Animation/SkeletonAnimation_Attachments.h"

#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "skel/Atlas.h"
#include "skel/Attachment.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonData.h"

namespace {

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The list index of the first custom attachment of that name; -1 when none.
int32_t FindCustom(const SkeletonInstance* instance, const char* name) {
  // A null instance or name counts as not found, which is why
  // SkeletonInstance_DestroyCustomAttachment needs no null check of its own.
  if (instance == nullptr || name == nullptr) return -1;
  for (int32_t i = 0; i < instance->customAttachmentCount; ++i) {
    const spAttachment* a = instance->customAttachments[i];
    // Names may repeat, since creating without replace appends beside an existing one. The lower
    // index wins, and the later twin can be found by name only once the first is destroyed.
    if (a != nullptr && a->name != nullptr && std::strcmp(a->name, name) == 0) return i;
  }
  return -1;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Takes one byte per channel, red lowest, and ignores the top byte because alpha comes separately.
// For example 0x0080FF gives r = 255/255 = 1, g = 128/255 = about 0.5 and b = 0.
void SplitColour(CustomAttachmentDesc* desc, uint32_t colour, float alpha) {
  desc->r = Clamp01(static_cast<float>(colour & 0xFF) / 255.0f);
  desc->g = Clamp01(static_cast<float>((colour >> 8) & 0xFF) / 255.0f);
  desc->b = Clamp01(static_cast<float>((colour >> 16) & 0xFF) / 255.0f);
  desc->a = Clamp01(alpha);
}

// The atlas region keeps this pointer, so it needs a copy that outlives the caller's text. The
// text must not be null; the result is null when the allocation fails.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(QV_ALLOC(n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

// One page on the engine texture, one region of the given place on it.
spAtlas* MakeAtlas(const char* name, const char* pageName, int16_t textureId, const CustomAttachmentDesc& d) {
  auto* record = static_cast<AtlasPageTexture*>(QV_CALLOC(sizeof(AtlasPageTexture)));
  auto* atlas = static_cast<spAtlas*>(QV_CALLOC(sizeof(spAtlas)));
  spAtlasRegion* region = spAtlasRegion_create();
  char* regionName = CopyText(name);
  // All four allocations are tried before any is checked, so this one branch can release whichever
  // of them succeeded.
  if (record == nullptr || atlas == nullptr || region == nullptr || regionName == nullptr) {
    QV_FREE(record);
    QV_FREE(atlas);
    if (region != nullptr) spAtlasRegion_free(region);
    QV_FREE(regionName);
    return nullptr;
  }
  record->texturePageEntry = nullptr;
  // The record only refers to the texture by id: SkeletonCustomAtlas_Dispose frees the record and
  // does nothing to the texture.
  record->textureId = textureId;
  record->borrowed = 1;
  spAtlasPage* page = spAtlasPage_create(atlas, OrEmpty(pageName));
  // The texture is fetched for its size only. Without one the page is 0 by 0 and the atlas is
  // still built, as the region's texture coordinates come from the descriptor.
  const CTexture* texture = GR_Texture_GetForDraw(textureId, true, false, true, false);
  page->width = texture != nullptr ? texture->width : 0;
  page->height = texture != nullptr ? texture->height : 0;
  page->next = nullptr;
  page->rendererObject = record;
  region->name = regionName;
  region->x = region->y = 0;
  // Packed and original size are equal, and the offsets and degrees below are zero, so the runtime
  // treats the region as neither trimmed nor turned.
  region->width = region->originalWidth = d.regionWidth;
  region->height = region->originalHeight = d.regionHeight;
  region->u = d.u;
  region->v = d.v;
  region->u2 = d.u2;
  region->v2 = d.v2;
  region->offsetX = region->offsetY = 0;
  region->index = 0;
  region->degrees = 0;
  region->page = page;
  region->next = nullptr;
  // One page and one region are the whole atlas. SkeletonInstance_CopyCustomAttachment relies on
  // that when it reads only the two list heads.
  atlas->pages = page;
  atlas->regions = region;
  return atlas;
}

// Compares pointers, not names, so a slot showing a different attachment of the same name keeps
// it.
void ClearSlotsShowing(SkeletonInstance* instance, const spAttachment* attachment) {
  spSkeleton* skeleton = instance->skeleton;
  if (skeleton == nullptr) return;
  for (int i = 0; i < skeleton->slotCount; ++i)
    if (skeleton->slots[i] != nullptr && skeleton->slots[i]->attachment == attachment)
      spSlot_setAttachment(skeleton->slots[i], nullptr);
}

}  // namespace

void SkeletonCustomAtlas_Dispose(spAtlas* atlas) {
  if (atlas == nullptr) return;
  // The page record is ours; the page hook frees records only while sprite data is freed.
  for (spAtlasPage* page = atlas->pages; page != nullptr; page = page->next) {
    QV_FREE(page->rendererObject);
    // Cleared before spAtlas_dispose so that nothing run from there can reach the freed record.
    page->rendererObject = nullptr;
  }
  spAtlas_dispose(atlas);
}

// The first hit ends the search, so a skin attachment hides a custom one of the same name in that
// slot; customOnly is the way to reach the custom one.
void SkeletonInstance_SetAttachment(SkeletonInstance* instance, const char* slot, const char* name, bool customOnly) {
  spSkeleton* skeleton = instance != nullptr ? instance->skeleton : nullptr;
  if (skeleton == nullptr) {
    ErrorConsole->Output("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                         OrEmpty(name), OrEmpty(slot));
    return;
  }
  // This holds even for customOnly and for a null name, so no slot changes here while the skeleton
  // has no skin.
  if (skeleton->skin == nullptr) {
    ErrorConsole->Output("Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                         OrEmpty(name), OrEmpty(slot));
    return;
  }
  spSlot* s = SkeletonInstance_FindSlot(instance, slot);
  if (s == nullptr) return;
  if (name == nullptr) {
    if (s->attachment != nullptr) spSlot_setAttachment(s, nullptr);
    return;
  }
  // Skins file their attachments by slot index and name together. Custom attachments carry no
  // slot, so the same one can be shown in any slot.
  const int index = s->data->index;
  if (!customOnly) {
    if (spAttachment* a = spSkin_getAttachment(skeleton->skin, index, name)) {
      spSlot_setAttachment(s, a);
      return;
    }
    const spSkeletonData* data = skeleton->data;
    for (int k = 0; data != nullptr && k < data->skinCount; ++k) {
      // The current skin was tried above. With skins A, B and C and B shown, the order is B, A, C.
      if (data->skins[k] == nullptr || data->skins[k] == skeleton->skin) continue;
      if (spAttachment* a = spSkin_getAttachment(data->skins[k], index, name)) {
        spSlot_setAttachment(s, a);
        return;
      }
    }
  }
  const int32_t custom = FindCustom(instance, name);
  if (custom >= 0) spSlot_setAttachment(s, instance->customAttachments[custom]);
}

// The text returned is the attachment's own name and not a copy, so it should not be kept past a
// replace or destroy of that attachment.
const char* SkeletonInstance_GetAttachment(const SkeletonInstance* instance, const char* slot) {
  const spSlot* s = SkeletonInstance_FindSlot(instance, slot);
  return s != nullptr && s->attachment != nullptr ? OrEmpty(s->attachment->name) : "";
}

// Hands back the caller's own pointer as a yes. It reads the instance's skeletonData and not the
// posed skeleton, so it can answer where SkeletonInstance_SetAttachment would report a missing
// skeleton or skin.
const char* SkeletonInstance_FindAttachment(const SkeletonInstance* instance, const char* slot, const char* name,
                                            bool customOnly) {
  if (instance == nullptr || name == nullptr) return nullptr;
  const spSkeletonData* data = instance->skeletonData;
  if (!customOnly && data != nullptr) {
    const spSlotData* slotData = slot != nullptr ? spSkeletonData_findSlot(data, slot) : nullptr;
    // An unknown or null slot becomes -1, which is no slot's index, so only the custom search
    // below can still succeed.
    const int index = slotData != nullptr ? slotData->index : -1;
    for (int k = 0; k < data->skinCount; ++k)
      if (data->skins[k] != nullptr && spSkin_getAttachment(data->skins[k], index, name) != nullptr) return name;
  }
  return FindCustom(instance, name) >= 0 ? name : nullptr;
}

// The count rises only after both arrays have grown. On failure it stays as it was, which is how a
// caller can tell that the pair was not taken and is still its own to release.
void SkeletonInstance_AddCustomAttachment(SkeletonInstance* instance, spAttachment* attachment, spAtlas* atlas) {
  if (instance == nullptr) return;
  const int32_t n = instance->customAttachmentCount + 1;
  auto* attachments =
      static_cast<spAttachment**>(MemoryManager::Realloc(instance->customAttachments, sizeof(spAttachment*) * n, __FILE__, __LINE__, false));
  if (attachments == nullptr) return;
  // Stored at once, because the old block may already be gone even if the second Realloc then
  // fails.
  instance->customAttachments = attachments;
  auto* atlases =
      static_cast<spAtlas**>(MemoryManager::Realloc(instance->customAttachmentAtlases, sizeof(spAtlas*) * n, __FILE__, __LINE__, false));
  if (atlases == nullptr) return;
  instance->customAttachmentAtlases = atlases;
  attachments[n - 1] = attachment;
  atlases[n - 1] = atlas;
  instance->customAttachmentCount = n;
}

void SkeletonInstance_ReplaceSlotAttachments(SkeletonInstance* instance, spAttachment* from, spAttachment* to) {
  spSkeleton* skeleton = instance != nullptr ? instance->skeleton : nullptr;
  // A null `from` would match every empty slot, so it is refused. A null `to` is passed on and
  // empties the matching slots.
  if (skeleton == nullptr || from == nullptr) return;
  for (int i = 0; i < skeleton->slotCount; ++i) {
    spSlot* slot = skeleton->slots[i];
    if (slot == nullptr || slot->attachment != from) continue;
    // A different attachment drops the keyed vertices and restarts the time.
    spSlot_setAttachment(slot, to);
    slot->attachmentTime = skeleton->time;
  }
}

// The new atlas and attachment are finished before anything existing is touched, so a failure on
// the way leaves the listed and shown attachments as they were.
void SkeletonInstance_CreateCustomAttachment(SkeletonInstance* instance, const char* name, const char* pageName,
                                             int16_t textureId, bool replace, const CustomAttachmentDesc& desc) {
  if (instance == nullptr || name == nullptr) return;
  int32_t replaced = -1;
  const int32_t existing = FindCustom(instance, name);
  if (existing >= 0 && replace) replaced = existing;
  // After the report `replaced` is still -1, so the new attachment takes the append path while
  // lookups go on finding the older one.
  if (existing >= 0 && !replace) QVError("Custom attachment with name '%s' already exists", name);
  spAtlas* atlas = MakeAtlas(name, pageName, textureId, desc);
  if (atlas == nullptr) return;
  spAttachmentLoader* loader = spAtlasAttachmentLoader_create(atlas);
  spSkin* skin = instance->skeletonData != nullptr && instance->skeletonData->skinCount > 0
                     ? instance->skeletonData->skins[0]
                     : nullptr;
  // The name is passed both as attachment name and as path. The atlas loader looks the region up
  // by path and finds it because MakeAtlas gave the region the same name.
  spAttachment* made = loader != nullptr
                           ? spAttachmentLoader_createAttachment(loader, skin, spAttachmentType::Region, name, name)
                           : nullptr;
  // The loader serves for this one attachment. The atlas has to stay, since the attachment refers
  // to its region; that is why the two are stored as a pair.
  spAttachmentLoader_dispose(loader);
  if (made == nullptr) {
    SkeletonCustomAtlas_Dispose(atlas);
    return;
  }
  auto* region = reinterpret_cast<spRegionAttachment*>(made);
  region->width = static_cast<float>(desc.regionWidth);
  region->height = static_cast<float>(desc.regionHeight);
  region->x = desc.x;
  region->y = desc.y;
  region->scaleX = desc.scaleX;
  region->scaleY = desc.scaleY;
  region->rotation = desc.rotation;
  region->color = {desc.r, desc.g, desc.b, desc.a};
  // Works out the corner offsets from size, position, scale and rotation, so it must follow the
  // assignments above or the corners would not reflect them.
  spRegionAttachment_updateOffset(region);
  if (replaced < 0) {
    // SkeletonInstance_AddCustomAttachment returns nothing, so an unchanged count is the sign that
    // it failed.
    const int32_t before = instance->customAttachmentCount;
    SkeletonInstance_AddCustomAttachment(instance, made, atlas);
    if (instance->customAttachmentCount == before) {  // out of memory
      spAttachment_release(made);
      SkeletonCustomAtlas_Dispose(atlas);
    }
    return;
  }
  // The slots switch while the old attachment is still alive, and only then are its atlas and the
  // attachment released. The new pair takes the same index, so count and order stay.
  spAttachment* old = instance->customAttachments[replaced];
  SkeletonInstance_ReplaceSlotAttachments(instance, old, made);
  SkeletonCustomAtlas_Dispose(instance->customAttachmentAtlases[replaced]);
  instance->customAttachmentAtlases[replaced] = atlas;
  spAttachment_release(old);
  instance->customAttachments[replaced] = made;
}

// Whatever colour desc held is overwritten. It is passed by value, so the caller's descriptor
// keeps its own.
void SkeletonInstance_CreateCustomAttachmentColour(SkeletonInstance* instance, const char* name, const char* pageName,
                                                   int16_t textureId, bool replace, CustomAttachmentDesc desc,
                                                   uint32_t colour, float alpha) {
  SplitColour(&desc, colour, alpha);
  SkeletonInstance_CreateCustomAttachment(instance, name, pageName, textureId, replace, desc);
}

void SkeletonSprite_CreateSpriteAttachment(SkeletonInstance* instance, const char* name, const CSprite* sprite,
                                           int32_t frame, float xOrigin, float yOrigin, float scaleX, float scaleY,
                                           float rotation, uint32_t colour, float alpha, bool replace) {
  if (sprite == nullptr) return;
  // The smaller count keeps the index inside the entries when the two differ.
  const int32_t frames = sprite->m_frameCount < sprite->m_entryCount ? sprite->m_frameCount : sprite->m_entryCount;
  // Without a frame there is nothing to take modulo.
  if (sprite->m_entries == nullptr || frames <= 0) {
    ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->m_name));
    return;
  }
  // The remainder of a negative number is negative in C++, so frames is added before the second
  // modulo. With 4 frames, -1 gives -1 + 4 = 3, and 6 gives 2 + 4 = 6, then 2.
  const int32_t index = ((frame % frames) + frames) % frames;
  const TexturePageEntry* entry = sprite->m_entries[index];
  if (entry == nullptr) {
    ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n", OrEmpty(sprite->m_name));
    return;
  }
  const CTexture* texture = GR_Texture_GetForDraw(entry->texturePage, true, false, true, false);
  // Without a texture both factors are 0, so all four texture coordinates become 0.
  const float tw = texture != nullptr ? texture->reciprocalWidth : 0.0f;
  const float th = texture != nullptr ? texture->reciprocalHeight : 0.0f;
  // A crop is only reported; the attachment is still made from the source rectangle.
  if (entry->sourceWidth != entry->frameWidth || entry->sourceHeight != entry->frameHeight)
    ErrorConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                         OrEmpty(sprite->m_name));
  CustomAttachmentDesc desc = {};
  desc.regionWidth = entry->sourceWidth;
  desc.regionHeight = entry->sourceHeight;
  // Pixels times the reciprocal texture size give 0 to 1 coordinates: sourceX 128 and sourceWidth
  // 64 on a 512 wide texture give u = 0.25 and u2 = 192/512 = 0.375.
  desc.u = entry->sourceX * tw;
  desc.v = entry->sourceY * th;
  desc.u2 = (entry->sourceX + entry->sourceWidth) * tw;
  desc.v2 = (entry->sourceY + entry->sourceHeight) * th;
  desc.x = xOrigin - entry->targetX;
  desc.y = yOrigin - entry->targetY;
  desc.scaleX = scaleX;
  desc.scaleY = scaleY;
  desc.rotation = rotation;
  SkeletonInstance_CreateCustomAttachmentColour(instance, name, sprite->m_name, entry->texturePage, replace, desc,
                                                colour, alpha);
}

bool SkeletonInstance_DestroyCustomAttachment(SkeletonInstance* instance, const char* name) {
  const int32_t i = FindCustom(instance, name);
  if (i < 0) return false;
  spAttachment* attachment = instance->customAttachments[i];
  // Slots let go first; otherwise they would keep pointing at a released attachment.
  ClearSlotsShowing(instance, attachment);
  SkeletonCustomAtlas_Dispose(instance->customAttachmentAtlases[i]);
  spAttachment_release(attachment);
  // Both arrays close the gap alike so that pairs stay aligned. With 5 entries and i = 1, rest is
  // 3 and entries 2 to 4 move to 1 to 3; for the last entry rest is 0 and nothing moves. Indices
  // held from before the call may no longer fit.
  const int32_t rest = instance->customAttachmentCount - i - 1;
  std::memmove(&instance->customAttachments[i], &instance->customAttachments[i + 1], sizeof(spAttachment*) * rest);
  std::memmove(&instance->customAttachmentAtlases[i], &instance->customAttachmentAtlases[i + 1],
               sizeof(spAtlas*) * rest);
  --instance->customAttachmentCount;
  return true;
}

// Rebuilds from values instead of sharing pointers, so each instance owns its own atlas and
// attachment and only the texture id is common. Anything but a region attachment is ignored.
void SkeletonInstance_CopyCustomAttachment(SkeletonInstance* instance, const spAttachment* attachment,
                                           const spAtlas* atlas) {
  if (attachment == nullptr || attachment->type != spAttachmentType::Region || atlas == nullptr) return;
  const auto* region = reinterpret_cast<const spRegionAttachment*>(attachment);
  const spAtlasPage* page = atlas->pages;
  const spAtlasRegion* r = atlas->regions;
  const auto* record = page != nullptr ? static_cast<const AtlasPageTexture*>(page->rendererObject) : nullptr;
  if (r == nullptr || record == nullptr) return;
  // The initialiser is positional and must follow the field order of CustomAttachmentDesc. Size
  // and texture coordinates come from the atlas region, placement and colour from the attachment.
  CustomAttachmentDesc desc = {r->width, r->height, r->u, r->v, r->u2, r->v2, region->x, region->y, region->scaleX,
                               region->scaleY, region->rotation, region->color.r, region->color.g, region->color.b,
                               region->color.a};
  // With replace false, a name already present on the target is reported and the copy is appended
  // after it.
  SkeletonInstance_CreateCustomAttachment(instance, attachment->name, page->name,
                                          static_cast<int16_t>(record->textureId), false, desc);
}
