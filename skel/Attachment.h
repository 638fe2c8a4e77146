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
void spAttachment_release(spAttachment* attachment);
// A new attachment of one reference with copies of everything the original
// owns; the atlas region, a linked mesh's parent and a clip's end slot stay
// shared. Null for null.
spAttachment* spAttachment_copy(const spAttachment* attachment);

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
spRegionAttachment* spRegionAttachment_make(const char* name);
// The region's place and turn become the attachment's texture coordinates.
void spRegionAttachment_placeOnRegion(spRegionAttachment* attachment, spAtlasRegion* region);
// Recomputes `offset` from the attachment's own values and the region's.
void spRegionAttachment_updateOffset(spRegionAttachment* attachment);
// Writes the four corners through `bone`'s world transform, each as x, y at
// vertices[offset + i * stride].
void spRegionAttachment_computeWorldVertices(const spRegionAttachment* attachment, const spBone* bone,
                                             float* vertices, int offset, int stride);

struct spSlot;

// Vertices in bone space. Unweighted: x, y per vertex on the slot's bone.
// Weighted: per vertex, `bones` holds the count of bones then each bone's
// index, and `vertices` x, y and weight for each of those bones.
struct spVertexAttachment {
  spAttachment super;
  int* bones;
  int boneCount;  // entries in `bones`
  float* vertices;
  int vertexCount;  // entries in `vertices`
  int worldCoordinateCount;  // x and y of every vertex
  // Whose deform keys this attachment takes: null for its own (a linked
  // mesh may take its parent's).
  const spVertexAttachment* deformAttachment;
};
// The attachment whose deform keys `attachment` takes.
const spVertexAttachment* spVertexAttachment_deformKey(const spVertexAttachment* attachment);
// Floats a deform of the attachment holds: 2 per vertex, or 2 per weight.
int spVertexAttachment_deformLength(const spVertexAttachment* attachment);
// Writes `count` world coordinates starting at coordinate `start` (both
// counted in floats, x and y apart), each vertex at worldVertices[offset +
// i * stride]. The slot's deform is used when it holds one of the right length.
void spVertexAttachment_computeWorldVertices(const spVertexAttachment* attachment, const spSlot* slot, int start,
                                             int count, float* worldVertices, int offset, int stride);

struct spMeshAttachment {
  spVertexAttachment super;
  char* path;
  spAtlasRegion* region;  // the atlas's; not owned
  float* meshUVs;  // 0..1 inside the region, upright, per vertex
  float* uvs;  // in the page, per vertex
  unsigned short* triangles;
  int triangleCount;  // entries in `triangles`
  int hullCount;
  int* edges;
  int edgeCount;
  float width, height;
  spColor color;
  spMeshAttachment* parentMesh;  // a linked mesh's source of vertices; not owned
};
spMeshAttachment* spMeshAttachment_make(const char* name);
// `uvs` from `meshUVs` on the region.
void spMeshAttachment_placeOnRegion(spMeshAttachment* mesh);
// A linked mesh takes a copy of its parent's vertices, weights and
// triangles, and keeps its own region.
void spMeshAttachment_linkTo(spMeshAttachment* mesh, spMeshAttachment* parent);
// A new linked mesh of one reference made from `mesh`: its region, path,
// colour and size, the geometry of its parent (of `mesh` itself when it is
// not linked), and the deform keys `mesh` takes.
spMeshAttachment* spMeshAttachment_newLinkedMesh(spMeshAttachment* mesh);

struct spBoundingBoxAttachment {
  spVertexAttachment super;
  spColor color;
};

struct spSlotData;

struct spClippingAttachment {
  spVertexAttachment super;
  spSlotData* endSlot;  // clipping stops after this slot; null: at the end
  spColor color;
};

struct spPointAttachment {
  spAttachment super;
  float x, y, rotation;
  spColor color;
};

struct spPathAttachment {
  spVertexAttachment super;
  float* lengths;
  int lengthCount;
  bool closed, constantSpeed;
  spColor color;
};

struct spSkin;

// Makes attachments for the JSON reader.
struct spAttachmentLoader {
  const spAtlas* atlas;
  char* error;  // the last failure's text, or null
};
spAttachmentLoader* spAtlasAttachmentLoader_create(const spAtlas* atlas);
void spAttachmentLoader_dispose(spAttachmentLoader* loader);
// A new attachment with one reference, or null with `loader->error` set
// (a region or mesh whose region the atlas lacks).
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path);
