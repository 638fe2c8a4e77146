#include "skel/Attachment.h"

#include <cmath>
#include <cstdio>

#include "Platform/MathConstants.h"
#include "skel/Skeleton.h"
#include "skel/SkelMemory.h"

namespace {
float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
}  // namespace

void spColor_clamp(spColor* color) {
  color->r = Clamp01(color->r);
  color->g = Clamp01(color->g);
  color->b = Clamp01(color->b);
  color->a = Clamp01(color->a);
}

void spAttachment_dispose(spAttachment* attachment) {
  if (!attachment || --attachment->refCount > 0) return;
  if (attachment->type == spAttachmentType::Region)
    MemoryManager::Free(reinterpret_cast<spRegionAttachment*>(attachment)->path);
  MemoryManager::Free(attachment->name);
  MemoryManager::Free(attachment);
}

spRegionAttachment* spRegionAttachment_create(const char* name) {
  auto* attachment = SkelNew<spRegionAttachment>();
  attachment->super = {SkelCopy(name), spAttachmentType::Region, 1};
  attachment->scaleX = attachment->scaleY = 1;
  attachment->color = {1, 1, 1, 1};
  return attachment;
}

void spRegionAttachment_setRegion(spRegionAttachment* attachment, spAtlasRegion* region) {
  attachment->region = region;
  attachment->regionOffsetX = float(region->offsetX);
  attachment->regionOffsetY = float(region->offsetY);
  attachment->regionWidth = float(region->width);
  attachment->regionHeight = float(region->height);
  attachment->regionOriginalWidth = float(region->originalWidth);
  attachment->regionOriginalHeight = float(region->originalHeight);
  float* uv = attachment->uvs;
  const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
  if (region->degrees == 90) {
    // Stored turned a quarter clockwise: the image's top edge lies along the right.
    const float turned[8] = {u, v, u2, v, u2, v2, u, v2};
    memcpy(uv, turned, sizeof turned);
  } else {
    const float upright[8] = {u, v2, u, v, u2, v, u2, v2};
    memcpy(uv, upright, sizeof upright);
  }
}

void spRegionAttachment_updateOffset(spRegionAttachment* a) {
  // A region trimmed by the packer keeps its place inside the original size.
  float originalWidth = a->regionOriginalWidth > 0 ? a->regionOriginalWidth : a->width;
  float originalHeight = a->regionOriginalHeight > 0 ? a->regionOriginalHeight : a->height;
  float regionScaleX = a->width / originalWidth * a->scaleX;
  float regionScaleY = a->height / originalHeight * a->scaleY;
  float left = -a->width / 2 * a->scaleX + a->regionOffsetX * regionScaleX;
  float bottom = -a->height / 2 * a->scaleY + a->regionOffsetY * regionScaleY;
  float regionWidth = a->region ? a->regionWidth : originalWidth;
  float regionHeight = a->region ? a->regionHeight : originalHeight;
  float right = left + regionWidth * regionScaleX;
  float top = bottom + regionHeight * regionScaleY;
  float radians = a->rotation * kDegToRadF;
  float cosine = cosf(radians), sine = sinf(radians);
  const float corners[4][2] = {{left, bottom}, {left, top}, {right, top}, {right, bottom}};
  for (int i = 0; i < 4; i++) {
    a->offset[i * 2] = corners[i][0] * cosine - corners[i][1] * sine + a->x;
    a->offset[i * 2 + 1] = corners[i][0] * sine + corners[i][1] * cosine + a->y;
  }
}

void spRegionAttachment_computeWorldVertices(const spRegionAttachment* attachment, const spBone* bone,
                                             float* vertices, int offset, int stride) {
  for (int i = 0; i < 4; i++) {
    float ox = attachment->offset[i * 2], oy = attachment->offset[i * 2 + 1];
    float* out = vertices + offset + i * stride;
    out[0] = ox * bone->a + oy * bone->b + bone->worldX;
    out[1] = ox * bone->c + oy * bone->d + bone->worldY;
  }
}

spAttachmentLoader* spAtlasAttachmentLoader_create(const spAtlas* atlas) {
  auto* loader = SkelNew<spAttachmentLoader>();
  loader->atlas = atlas;
  return loader;
}

void spAttachmentLoader_dispose(spAttachmentLoader* loader) {
  if (!loader) return;
  MemoryManager::Free(loader->error);
  MemoryManager::Free(loader);
}

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin*, spAttachmentType type,
                                                  const char* name, const char* path) {
  MemoryManager::Free(loader->error);
  loader->error = nullptr;
  if (type != spAttachmentType::Region) return nullptr;
  spAtlasRegion* region = spAtlas_lookupRegion(loader->atlas, path);
  if (!region) {
    int n = snprintf(nullptr, 0, "Region not found in atlas: %s", path);
    loader->error = static_cast<char*>(QV_ALLOC(size_t(n) + 1));
    snprintf(loader->error, size_t(n) + 1, "Region not found in atlas: %s", path);
    return nullptr;
  }
  spRegionAttachment* attachment = spRegionAttachment_create(name);
  spRegionAttachment_setRegion(attachment, region);
  return &attachment->super;
}
