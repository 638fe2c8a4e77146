#pragma once
// What a skeleton instance's slots show, by attachment name, and the region
// attachments an instance makes at run time on engine textures (its custom
// attachments, each with a one-page atlas of its own). Main thread.
#include <cstdint>

struct SkeletonInstance;
struct spAttachment;
struct spAtlas;
class CSprite;

// Shows the named attachment in the slot: the shown skin, then the other
// skins, then the custom attachments (only those when customOnly). No name
// clears the slot. Reports a missing skeleton or skin; unknown names do nothing.
void SkeletonInstance_SetAttachment(SkeletonInstance* instance, const char* slot, const char* name, bool customOnly);
// The name the slot shows; "" for a missing slot or none.
const char* SkeletonInstance_GetAttachment(const SkeletonInstance* instance, const char* slot);
// The name when any skin gives the slot that attachment (unless customOnly)
// or a custom attachment has it; null otherwise.
const char* SkeletonInstance_FindAttachment(const SkeletonInstance* instance, const char* slot, const char* name,
                                            bool customOnly);

// The geometry and colour of a custom attachment.
struct CustomAttachmentDesc {
  int32_t regionWidth, regionHeight;
  float u, v, u2, v2;
  float x, y, scaleX, scaleY, rotation;
  float r, g, b, a;  // 0 to 1
};
// A new custom attachment on the texture. An existing name is replaced when
// `replace` (every slot showing it switches); otherwise it is reported and
// the new one is appended after it.
void SkeletonInstance_CreateCustomAttachment(SkeletonInstance* instance, const char* name, const char* pageName,
                                             int16_t textureId, bool replace, const CustomAttachmentDesc& desc);
// As above with the colour as a value (red in the low byte) and an alpha, both clamped.
void SkeletonInstance_CreateCustomAttachmentColour(SkeletonInstance* instance, const char* name, const char* pageName,
                                                   int16_t textureId, bool replace, CustomAttachmentDesc desc,
                                                   uint32_t colour, float alpha);
// A custom attachment from a frame of a bitmap sprite (the frame taken modulo
// the frame count), placed by the origin.
void SkeletonSprite_CreateSpriteAttachment(SkeletonInstance* instance, const char* name, const CSprite* sprite,
                                           int32_t frame, float xOrigin, float yOrigin, float scaleX, float scaleY,
                                           float rotation, uint32_t colour, float alpha, bool replace);
// Clears the slots showing it and removes it; false when no custom attachment has the name.
bool SkeletonInstance_DestroyCustomAttachment(SkeletonInstance* instance, const char* name);
// Every slot showing `from` shows `to`.
void SkeletonInstance_ReplaceSlotAttachments(SkeletonInstance* instance, spAttachment* from, spAttachment* to);
// Makes a region attachment of another instance again on this one.
void SkeletonInstance_CopyCustomAttachment(SkeletonInstance* instance, const spAttachment* attachment,
                                           const spAtlas* atlas);
// Appends the pair; the instance owns both from then on.
void SkeletonInstance_AddCustomAttachment(SkeletonInstance* instance, spAttachment* attachment, spAtlas* atlas);
// Disposes a custom attachment's atlas with its page record (the texture stays its owner's).
void SkeletonCustomAtlas_Dispose(spAtlas* atlas);
