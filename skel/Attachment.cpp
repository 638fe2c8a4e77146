/*
 * Builds, copies, places and frees the things a slot can show, and turns their local corners or
 * vertices into world coordinates. The type tag in the common head decides which struct a pointer
 * is cast to, which works because that head is the first member of each attachment struct. The
 * loader makes a bare attachment; sizes, vertices and offsets are filled in afterwards, and then
 * the corners or texture coordinates have to be derived from them again. World coordinates are
 * computed on request from the current bones and go to the caller's buffer, not into the
 * attachment.
 */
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

namespace {
// Leaves both pointers as they were, so a caller must either free the attachment next, as release
// does, or assign both fields anew, as linkTo does.
void FreeVertices(spVertexAttachment* v) {
  MemoryManager::Free(v->bones);
  MemoryManager::Free(v->vertices);
}
}  // namespace

void spAttachment_release(spAttachment* attachment) {
  // Null is ignored. With two holders the count goes from 2 to 1 and nothing is freed; the next
  // call takes it to 0 and goes on.
  if (!attachment || --attachment->refCount > 0) return;
  switch (attachment->type) {
    case spAttachmentType::Region:
      MemoryManager::Free(reinterpret_cast<spRegionAttachment*>(attachment)->path);
      break;
    case spAttachmentType::Mesh:
    // A linked mesh holds its own copies of the geometry, so it is freed just like a plain mesh.
    // The region, the parent mesh and the deform source are borrowed pointers and are left alone.
    case spAttachmentType::LinkedMesh: {
      auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
      FreeVertices(&mesh->super);
      MemoryManager::Free(mesh->path);
      MemoryManager::Free(mesh->meshUVs);
      MemoryManager::Free(mesh->uvs);
      MemoryManager::Free(mesh->triangles);
      MemoryManager::Free(mesh->edges);
      break;
    }
    case spAttachmentType::Path:
      MemoryManager::Free(reinterpret_cast<spPathAttachment*>(attachment)->lengths);
      FreeVertices(reinterpret_cast<spVertexAttachment*>(attachment));
      break;
    case spAttachmentType::BoundingBox:
    case spAttachmentType::Clipping:
      FreeVertices(reinterpret_cast<spVertexAttachment*>(attachment));
      break;
    case spAttachmentType::Point:
      break;
  }
  // The name belongs to the common head, so it is freed here for whichever type it was, and before
  // the struct that holds the pointer.
  MemoryManager::Free(attachment->name);
  MemoryManager::Free(attachment);
}

spRegionAttachment* spRegionAttachment_make(const char* name) {
  auto* attachment = SkelNew<spRegionAttachment>();
  attachment->super = {SkelCopy(name), spAttachmentType::Region, 1};
  attachment->scaleX = attachment->scaleY = 1;
  attachment->color = {1, 1, 1, 1};
  return attachment;
}

// Copies the region's measures and picks the texture corners, but does not touch `offset`;
// spRegionAttachment_updateOffset has to run afterwards for the new measures to show in the
// corners.
void spRegionAttachment_placeOnRegion(spRegionAttachment* attachment, spAtlasRegion* region) {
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
    // Lower left, upper left, upper right, lower right: v2 is the bottom edge of the image, so the
    // lower corners take v2 and the upper ones v.
    const float upright[8] = {u, v2, u, v, u2, v, u2, v2};
    memcpy(uv, upright, sizeof upright);
  }
}

void spRegionAttachment_updateOffset(spRegionAttachment* a) {
  // A region trimmed by the packer keeps its place inside the original size.
  float originalWidth = a->regionOriginalWidth > 0 ? a->regionOriginalWidth : a->width;
  float originalHeight = a->regionOriginalHeight > 0 ? a->regionOriginalHeight : a->height;
  // Attachment units per region pixel. With width 100, an original width of 50, a packed width of
  // 40, an x offset of 5 and scale 1, this is 2; left is then -50 + 10 = -40 and right is -40 + 80
  // = 40.
  float regionScaleX = a->width / originalWidth * a->scaleX;
  float regionScaleY = a->height / originalHeight * a->scaleY;
  float left = -a->width / 2 * a->scaleX + a->regionOffsetX * regionScaleX;
  float bottom = -a->height / 2 * a->scaleY + a->regionOffsetY * regionScaleY;
  // Without a region there is nothing trimmed, so the quad spans the full original size instead of
  // the packed one.
  float regionWidth = a->region ? a->regionWidth : originalWidth;
  float regionHeight = a->region ? a->regionHeight : originalHeight;
  float right = left + regionWidth * regionScaleX;
  float top = bottom + regionHeight * regionScaleY;
  float radians = a->rotation * kDegToRadF;
  float cosine = cosf(radians), sine = sinf(radians);
  // The same corner order as the texture coordinates in `uvs`; changing one without the other
  // would turn or mirror the picture. Scale is already in these numbers, so what follows is
  // rotation and then the move by x and y.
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
    // `offset` and `stride` count floats, and two floats are written per corner. With offset 0 and
    // stride 8 the corners land at 0, 8, 16 and 24, leaving the floats between them for other
    // vertex data.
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

// The atlas is borrowed and stays; the error text is the loader's own, so a caller who wants to
// keep the message must copy it first.
void spAttachmentLoader_dispose(spAttachmentLoader* loader) {
  if (!loader) return;
  MemoryManager::Free(loader->error);
  MemoryManager::Free(loader);
}

const spVertexAttachment* spVertexAttachment_deformKey(const spVertexAttachment* attachment) {
  // Follows one step, not a chain. That is enough for meshes from spMeshAttachment_newLinkedMesh,
  // which stores a key that has already been resolved.
  return attachment->deformAttachment ? attachment->deformAttachment : attachment;
}

int spVertexAttachment_deformLength(const spVertexAttachment* attachment) {
  // A weighted entry is x, y and weight, and a deform moves x and y but not the weight. Four
  // weights are 12 floats in `vertices` and 8 in a deform.
  return attachment->bones ? attachment->vertexCount / 3 * 2 : attachment->vertexCount;
}

void spVertexAttachment_computeWorldVertices(const spVertexAttachment* attachment, const spSlot* slot, int start,
                                             int count, float* worldVertices, int offset, int stride) {
  const float* v = attachment->vertices;
  // A deform of another length belongs to another attachment.
  const float* deform =
      slot->deformCount > 0 && slot->deformCount == spVertexAttachment_deformLength(attachment) ? slot->deform : nullptr;
  if (!attachment->bones) {
    // For unweighted vertices the deform holds whole positions that replace the setup ones; in the
    // weighted loop below it holds differences that are added.
    if (deform) v = deform;
    const spBone* bone = slot->bone;
    for (int i = start, w = offset; i < start + count; i += 2, w += stride) {
      float x = v[i], y = v[i + 1];
      worldVertices[w] = x * bone->a + y * bone->b + bone->worldX;
      worldVertices[w + 1] = x * bone->c + y * bone->d + bone->worldY;
    }
    return;
  }
  // Skip the weights of the vertices before `start`.
  const int* bones = attachment->bones;
  // `b` walks the bone list and `f` the weights, and they advance at different rates. If `bones`
  // starts 2, 0, 3 for the first vertex, a start of 2 skips to b = 3 and f = 6. `start` must be
  // even, as coordinates come in pairs.
  int b = 0, f = 0;
  for (int i = 0; i < start; i += 2) {
    int n = bones[b];
    b += n + 1;
    f += n * 3;
  }
  // Bone indices are looked up in the slot's own skeleton, so one attachment can serve several
  // skeletons without holding bone pointers.
  spBone* const* skeletonBones = slot->bone->skeleton->bones;
  const int boneCount = slot->bone->skeleton->boneCount;
  for (int i = start, w = offset; i < start + count; i += 2, w += stride) {
    float wx = 0, wy = 0;
    int n = bones[b++];
    for (int end = b + n; b < end; b++, f += 3) {
      // Weighted to a bone the skeleton lacks (an attachment of other data): no pull.
      if (bones[b] < 0 || bones[b] >= boneCount) continue;
      const spBone* bone = skeletonBones[bones[b]];
      float x = v[f], y = v[f + 1], weight = v[f + 2];
      if (deform) {
        // `f` is a multiple of 3 here, so f / 3 is the weight's number: f = 6 is weight 2, whose
        // deform pair starts at 4.
        x += deform[f / 3 * 2];
        y += deform[f / 3 * 2 + 1];
      }
      wx += (x * bone->a + y * bone->b + bone->worldX) * weight;
      wy += (x * bone->c + y * bone->d + bone->worldY) * weight;
    }
    worldVertices[w] = wx;
    worldVertices[w + 1] = wy;
  }
}

spMeshAttachment* spMeshAttachment_make(const char* name) {
  auto* mesh = SkelNew<spMeshAttachment>();
  mesh->super.super = {SkelCopy(name), spAttachmentType::Mesh, 1};
  mesh->color = {1, 1, 1, 1};
  return mesh;
}

// Reads `meshUVs` and leaves it unchanged, so this can run again whenever the region changes.
// `worldCoordinateCount` must be set first, because it sizes the new array. Without a region the
// coordinates pass through as they are.
void spMeshAttachment_placeOnRegion(spMeshAttachment* mesh) {
  int n = mesh->super.worldCoordinateCount;
  MemoryManager::Free(mesh->uvs);
  mesh->uvs = SkelNew<float>(size_t(n));
  if (!mesh->meshUVs) return;
  const spAtlasRegion* r = mesh->region;
  float u = r ? r->u : 0, v = r ? r->v : 0;
  float across = r ? r->u2 - u : 1, down = r ? r->v2 - v : 1;
  bool turned = r && r->degrees == 90;
  for (int i = 0; i < n; i += 2) {
    float s = mesh->meshUVs[i], t = mesh->meshUVs[i + 1];
    // A region turned a quarter clockwise has the image's top along its right.
    mesh->uvs[i] = turned ? u + (1 - t) * across : u + s * across;
    mesh->uvs[i + 1] = turned ? v + s * down : v + t * down;
  }
}

namespace {
// Copies bytes, so T must be a plain type. A null source or a count of zero or less gives null
// rather than an empty block.
template <typename T>
T* CopyOf(const T* from, int count) {
  if (!from || count <= 0) return nullptr;
  T* to = SkelNew<T>(size_t(count));
  memcpy(to, from, sizeof(T) * size_t(count));
  return to;
}
}  // namespace

// The old arrays are freed before the parent's are read, so `parent` must be a different mesh. The
// result is a snapshot: later changes to the parent's arrays don't reach it until this is called
// again.
void spMeshAttachment_linkTo(spMeshAttachment* mesh, spMeshAttachment* parent) {
  mesh->parentMesh = parent;
  FreeVertices(&mesh->super);
  MemoryManager::Free(mesh->meshUVs);
  MemoryManager::Free(mesh->triangles);
  MemoryManager::Free(mesh->edges);
  const spVertexAttachment& from = parent->super;
  mesh->super.bones = CopyOf(from.bones, from.boneCount);
  mesh->super.boneCount = from.boneCount;
  mesh->super.vertices = CopyOf(from.vertices, from.vertexCount);
  mesh->super.vertexCount = from.vertexCount;
  mesh->super.worldCoordinateCount = from.worldCoordinateCount;
  mesh->meshUVs = CopyOf(parent->meshUVs, from.worldCoordinateCount);
  mesh->triangles = CopyOf(parent->triangles, parent->triangleCount);
  mesh->triangleCount = parent->triangleCount;
  mesh->edges = CopyOf(parent->edges, parent->edgeCount);
  mesh->edgeCount = parent->edgeCount;
  mesh->hullCount = parent->hullCount;
  // Comes last because it needs the copied `meshUVs` and coordinate count. The parent's `uvs` are
  // not copied, as they are for the parent's region.
  spMeshAttachment_placeOnRegion(mesh);
}

spMeshAttachment* spMeshAttachment_newLinkedMesh(spMeshAttachment* mesh) {
  spMeshAttachment* link = spMeshAttachment_make(mesh->super.super.name);
  link->super.super.type = spAttachmentType::LinkedMesh;
  link->region = mesh->region;
  link->path = SkelCopy(mesh->path);
  link->color = mesh->color;
  link->width = mesh->width;
  link->height = mesh->height;
  // When `mesh` has no deform source of its own this is `mesh` itself, so a deform keyed to it
  // also drives the link.
  link->super.deformAttachment = spVertexAttachment_deformKey(&mesh->super);
  // Linking to the parent's parent keeps links one level deep: a link made from a link points at
  // the same source mesh.
  spMeshAttachment_linkTo(link, mesh->parentMesh != nullptr ? mesh->parentMesh : mesh);
  return link;
}

spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* loader, spSkin*, spAttachmentType type,
                                                  const char* name, const char* path) {
  // Each call drops the previous error text first, so a pointer to it must not be kept across
  // calls.
  MemoryManager::Free(loader->error);
  loader->error = nullptr;
  spAtlasRegion* region = nullptr;
  if (type == spAttachmentType::Region || type == spAttachmentType::Mesh || type == spAttachmentType::LinkedMesh) {
    region = spAtlas_lookupRegion(loader->atlas, path);
    if (!region) {
      // The first snprintf writes nothing and returns the length without the terminator, hence the
      // extra 1 in the allocation.
      int n = snprintf(nullptr, 0, "Region not found in atlas: %s", path);
      loader->error = static_cast<char*>(QV_ALLOC(size_t(n) + 1));
      snprintf(loader->error, size_t(n) + 1, "Region not found in atlas: %s", path);
      return nullptr;
    }
  }
  spAttachment* made;
  switch (type) {
    case spAttachmentType::Region: {
      spRegionAttachment* attachment = spRegionAttachment_make(name);
      spRegionAttachment_placeOnRegion(attachment, region);
      return &attachment->super;
    }
    case spAttachmentType::Mesh:
    case spAttachmentType::LinkedMesh: {
      spMeshAttachment* mesh = spMeshAttachment_make(name);
      mesh->super.super.type = type;
      // The texture coordinates can't be made yet, as the mesh has no vertices. They come once the
      // geometry is set, through spMeshAttachment_placeOnRegion or spMeshAttachment_linkTo.
      mesh->region = region;
      return &mesh->super.super;
    }
    case spAttachmentType::BoundingBox:
      made = &SkelNew<spBoundingBoxAttachment>()->super.super;
      break;
    case spAttachmentType::Clipping:
      made = &SkelNew<spClippingAttachment>()->super.super;
      break;
    case spAttachmentType::Path:
      made = &SkelNew<spPathAttachment>()->super.super;
      break;
    case spAttachmentType::Point:
    default:
      made = &SkelNew<spPointAttachment>()->super;
      break;
  }
  *made = {SkelCopy(name), type, 1};
  return made;
}

namespace {
// A shallow copy: its pointers are still the original's. Each owned one must be replaced by a copy
// before the duplicate is released, or the same block would be freed twice.
template <typename T>
T* Duplicate(const T* from) {
  T* to = SkelNew<T>();
  memcpy(static_cast<void*>(to), from, sizeof(T));
  return to;
}

void CopyVertices(spVertexAttachment* to) {
  to->bones = CopyOf(to->bones, to->boneCount);
  to->vertices = CopyOf(to->vertices, to->vertexCount);
}
}  // namespace

// An owned pointer added to an attachment struct needs a line here and in spAttachment_release.
spAttachment* spAttachment_copy(const spAttachment* attachment) {
  if (!attachment) return nullptr;
  spAttachment* copy = nullptr;
  switch (attachment->type) {
    case spAttachmentType::Region: {
      auto* region = Duplicate(reinterpret_cast<const spRegionAttachment*>(attachment));
      region->path = SkelCopy(region->path);
      copy = &region->super;
      break;
    }
    case spAttachmentType::Mesh:
    case spAttachmentType::LinkedMesh: {
      // The deform source is copied as it stands. If it is null, the copy answers to its own
      // deform keys and not to those of the original, unlike a new linked mesh.
      auto* mesh = Duplicate(reinterpret_cast<const spMeshAttachment*>(attachment));
      CopyVertices(&mesh->super);
      mesh->path = SkelCopy(mesh->path);
      mesh->meshUVs = CopyOf(mesh->meshUVs, mesh->super.worldCoordinateCount);
      mesh->uvs = CopyOf(mesh->uvs, mesh->super.worldCoordinateCount);
      mesh->triangles = CopyOf(mesh->triangles, mesh->triangleCount);
      mesh->edges = CopyOf(mesh->edges, mesh->edgeCount);
      copy = &mesh->super.super;
      break;
    }
    case spAttachmentType::BoundingBox: {
      auto* box = Duplicate(reinterpret_cast<const spBoundingBoxAttachment*>(attachment));
      CopyVertices(&box->super);
      copy = &box->super.super;
      break;
    }
    case spAttachmentType::Clipping: {
      auto* clip = Duplicate(reinterpret_cast<const spClippingAttachment*>(attachment));
      CopyVertices(&clip->super);
      copy = &clip->super.super;
      break;
    }
    case spAttachmentType::Path: {
      auto* path = Duplicate(reinterpret_cast<const spPathAttachment*>(attachment));
      CopyVertices(&path->super);
      path->lengths = CopyOf(path->lengths, path->lengthCount);
      copy = &path->super.super;
      break;
    }
    case spAttachmentType::Point:
      copy = &Duplicate(reinterpret_cast<const spPointAttachment*>(attachment))->super;
      break;
  }
  if (!copy) return nullptr;
  copy->name = SkelCopy(attachment->name);
  // The duplicate carried over the original's count, which says nothing about holders of the copy.
  copy->refCount = 1;
  return copy;
}
