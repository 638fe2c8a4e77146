#pragma once
// Attachments: what a slot shows. Reference-counted: the creator holds the
// first reference, a skin entry takes over the reference it is given.
#include "skel/Atlas.h"

struct spColor {
  float r, g, b, a;
};
// Each channel into 0..1.
void spColor_clamp(spColor* color);

enum class spAttachmentType : uint8_t { Region, BoundingBox, Mesh, LinkedMesh, Path, Point, Clipping };

struct spAttachment {
  char* name;
  spAttachmentType type;
  int refCount;
};
// Drops one reference; the last frees the attachment.
void spAttachment_dispose(spAttachment* attachment);

struct spBone;

struct spRegionAttachment {
  spAttachment super;
  char* path;
  float x, y, scaleX, scaleY, rotation, width, height;
  spColor color;
  spAtlasRegion* region;  // the atlas's; not owned
  // From the region: its offset and packed and original sizes.
  float regionOffsetX, regionOffsetY, regionWidth, regionHeight, regionOriginalWidth, regionOriginalHeight;
  // The four corners in bone space, x then y each, lower left, upper left,
  // upper right, lower right; their texture coordinates in the same order.
  float offset[8];
  float uvs[8];
};
spRegionAttachment* spRegionAttachment_create(const char* name);
// The region's place and turn become the attachment's texture coordinates.
void spRegionAttachment_setRegion(spRegionAttachment* attachment, spAtlasRegion* region);
// Recomputes `offset` from the attachment's own values and the region's.
void spRegionAttachment_updateOffset(spRegionAttachment* attachment);
// Writes the four corners through `bone`'s world transform, each as x, y at
// vertices[offset + i * stride].
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* attachment, const spBone* bone,
                                             float* vertices, int offset, int stride);

struct spSkin;

// Makes attachments for the JSON reader.
struct spAttachmentLoader {
  const spAtlas* atlas;
  char* error;  // the last failure's text, or null
};
spAttachmentLoader* spAtlasAttachmentLoader_create(const spAtlas* atlas);
void spAttachmentLoader_dispose(spAttachmentLoader* loader);
// A new attachment with one reference, or null with `loader->error` set.
// Types this runtime does not make yet give null without an error.
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path);
