/*
 * Builds a skeleton from data it does not own, works out the order in which bones and constraints
 * must be placed, and turns local poses into world transforms by running that order.
 * spSkeleton_create allocates the parts and ends with spSkeleton_updateCache, which decides what
 * is active and fills updateCache with steps. spSkeleton_updateWorldTransform replays them through
 * spBone_updateWorldTransformWith and spConstraint_apply. The steps depend on the skin, so
 * spSkeleton_setSkin rebuilds them.
 */
#include "skel/Skeleton.h"

#include <atomic>
#include <cstdint>
#include <cmath>

#include "Platform/MathConstants.h"
#include "skel/SkelMemory.h"

namespace {
// Read again as each bone is placed, so a change halfway through an update can leave one skeleton
// with mixed axes.
std::atomic<bool> g_yDown{false};
}  // namespace

void spBone_setYDown(bool yDown) { g_yDown.store(yDown, std::memory_order_relaxed); }
bool spBone_yDown() { return g_yDown.load(std::memory_order_relaxed); }

void spBone_resetToSetup(spBone* bone) {
  const spBoneData* d = bone->data;
  bone->x = d->x;
  bone->y = d->y;
  bone->rotation = d->rotation;
  bone->scaleX = d->scaleX;
  bone->scaleY = d->scaleY;
  bone->shearX = d->shearX;
  bone->shearY = d->shearY;
}

// The bone's local transform on its parent's world transform (or the
// skeleton's place for the root), taking of the parent what its inherit mode says.
void spBone_updateWorldTransformWith(spBone* bone, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY) {
  // Recording the inputs as applied lets a caller pose the bone with other values without touching
  // its own local pose, which the next update starts from again.
  bone->ax = x, bone->ay = y, bone->appliedRotation = rotation;
  bone->ascaleX = scaleX, bone->ascaleY = scaleY, bone->ashearX = shearX, bone->ashearY = shearY;
  bone->appliedValid = true;
  float rotationX = (rotation + shearX) * kDegToRadF;
  // The y axis is a quarter turn past x: cos(r + 90) = -sin r and sin(r + 90)
  // = cos r, so an unturned bone is exactly the identity.
  float rotationY = (rotation + shearY) * kDegToRadF;
  float la = cosf(rotationX) * scaleX, lb = -sinf(rotationY) * scaleY;
  float lc = sinf(rotationX) * scaleX, ld = cosf(rotationY) * scaleY;
  const spSkeleton* skeleton = bone->skeleton;
  const spBone* parent = bone->parent;
  // A root ignores its inherit mode. With y down, skeleton scale 1, skeleton y 100 and bone y 10,
  // worldY is 10 * -1 + 100 = 90.
  if (!parent) {
    float sx = skeleton->scaleX, sy = spBone_yDown() ? -skeleton->scaleY : skeleton->scaleY;
    bone->a = la * sx;
    bone->b = lb * sx;
    bone->c = lc * sy;
    bone->d = ld * sy;
    bone->worldX = x * sx + skeleton->x;
    bone->worldY = y * sy + skeleton->y;
    return;
  }
  float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
  // The position goes through the whole parent matrix in every mode; inherit changes only a, b, c
  // and d.
  bone->worldX = pa * x + pb * y + parent->worldX;
  bone->worldY = pc * x + pd * y + parent->worldY;
  float sx = skeleton->scaleX, sy = spBone_yDown() ? -skeleton->scaleY : skeleton->scaleY;
  // Normal returns early because the parent's matrix already carries the skeleton's scale from the
  // root down. The other modes break to the lines after the switch, which put that scale on the
  // result.
  switch (bone->data->inherit) {
    case spBoneInherit::Normal:
      bone->a = pa * la + pb * lc;
      bone->b = pa * lb + pb * ld;
      bone->c = pc * la + pd * lc;
      bone->d = pc * lb + pd * ld;
      return;
    case spBoneInherit::OnlyTranslation:
      bone->a = la, bone->b = lb, bone->c = lc, bone->d = ld;
      break;
    case spBoneInherit::NoRotationOrReflection: {
      // The parent's scale and shear without its turn (or mirror).
      float s = pa * pa + pc * pc, parentRotation;
      // Rebuilds the parent's axes from its x axis; fabs drops a mirror. For a parent turned 90
      // degrees with scales 2 and 3 and a skeleton scale of 1, pa is 0, pc 2 and s = 6 / 4 = 1.5,
      // so pb is 3, pd 0 and parentRotation 90. An unturned child ends with a = 3, d = 2 and b = c
      // = 0: the stretch stays where it lies in the world, the turn is gone.
      if (s > 0.0001f) {
        s = std::fabs(pa * pd - pb * pc) / s;
        pa /= sx;
        pc /= sy;
        pb = pc * s;
        pd = pa * s;
        parentRotation = atan2f(pc, pa) * kRadToDegF;
      } else {
        pa = 0;
        pc = 0;
        parentRotation = 90 - atan2f(pd, pb) * kRadToDegF;
      }
      float rx = (rotation + shearX - parentRotation) * kDegToRadF;
      float ry = (rotation + shearY - parentRotation) * kDegToRadF;
      la = cosf(rx) * scaleX, lb = -sinf(ry) * scaleY;
      lc = sinf(rx) * scaleX, ld = cosf(ry) * scaleY;
      bone->a = pa * la - pb * lc;
      bone->b = pa * lb - pb * ld;
      bone->c = pc * la + pd * lc;
      bone->d = pc * lb + pd * ld;
      break;
    }
    case spBoneInherit::NoScale:
    case spBoneInherit::NoScaleOrReflection: {
      // The parent's turn applied to the bone's own rotation, at unit length.
      float radians = rotation * kDegToRadF;
      float cosine = cosf(radians), sine = sinf(radians);
      float za = (pa * cosine + pb * sine) / sx, zc = (pc * cosine + pd * sine) / sy;
      float s = sqrtf(za * za + zc * zc);
      // A zero length must not be divided by: it would turn the whole matrix into NaN.
      if (s > 0.00001f) s = 1 / s;
      za *= s;
      zc *= s;
      s = sqrtf(za * za + zc * zc);
      // The sign of s decides which way the y axis points. A negative determinant means a mirror,
      // but the skeleton's own flip makes it negative too, so only a mismatch counts: with y down
      // and skeleton scales of 1, an unmirrored parent gives true on both sides and s stays
      // positive.
      if (bone->data->inherit == spBoneInherit::NoScale && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))) s = -s;
      float r = atan2f(zc, za);
      float zb = -sinf(r) * s, zd = cosf(r) * s;
      float shearXr = shearX * kDegToRadF, shearYr = shearY * kDegToRadF;
      la = cosf(shearXr) * scaleX, lb = -sinf(shearYr) * scaleY;
      lc = sinf(shearXr) * scaleX, ld = cosf(shearYr) * scaleY;
      bone->a = za * la + zb * lc;
      bone->b = za * lb + zb * ld;
      bone->c = zc * la + zd * lc;
      bone->d = zc * lb + zd * ld;
      break;
    }
  }
  bone->a *= sx;
  bone->b *= sx;
  bone->c *= sy;
  bone->d *= sy;
}

// Inverts the parent frame to get the local matrix, then splits that into rotation, scale and y
// shear. It is for a bone whose world transform was changed directly.
void spBone_updateAppliedTransform(spBone* bone) {
  // Set before the early return below, so a collapsed parent frame also leaves the bone marked as
  // valid.
  bone->appliedValid = true;
  const spSkeleton* skeleton = bone->skeleton;
  // The root's parent frame is the skeleton's place and scale.
  float pa, pb = 0, pc = 0, pd, px, py;
  if (const spBone* parent = bone->parent) {
    pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d, px = parent->worldX, py = parent->worldY;
  } else {
    pa = skeleton->scaleX, pd = spBone_yDown() ? -skeleton->scaleY : skeleton->scaleY;
    px = skeleton->x, py = skeleton->y;
  }
  float det = pa * pd - pb * pc;
  // A collapsed parent frame has no inverse: the applied values stay.
  if (det == 0) return;
  float pid = 1 / det;
  float dx = bone->worldX - px, dy = bone->worldY - py;
  bone->ax = (dx * pd - dy * pb) * pid;
  bone->ay = (dy * pa - dx * pc) * pid;
  float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
  float ra = ia * bone->a - ib * bone->c, rb = ia * bone->b - ib * bone->d;
  float rc = id * bone->c - ic * bone->a, rd = id * bone->d - ic * bone->b;
  // Four matrix numbers cannot fix five values, so x shear is taken as 0 and its effect goes into
  // the others. For ra 0, rb -3, rc 2, rd 0: x scale 2, determinant 6, y scale 6 / 2 = 3, y shear
  // atan2(0, 6) = 0, rotation atan2(2, 0) = 90. A mirror shows as a negative y scale.
  bone->ashearX = 0;
  bone->ascaleX = sqrtf(ra * ra + rc * rc);
  if (bone->ascaleX > 0.0001f) {
    float rdet = ra * rd - rb * rc;
    bone->ascaleY = rdet / bone->ascaleX;
    bone->ashearY = atan2f(ra * rb + rc * rd, rdet) * kRadToDegF;
    bone->appliedRotation = atan2f(rc, ra) * kRadToDegF;
  } else {
    bone->ascaleX = 0;
    bone->ascaleY = sqrtf(rb * rb + rd * rd);
    bone->ashearY = 0;
    bone->appliedRotation = 90 - atan2f(rd, rb) * kRadToDegF;
  }
}

namespace {

bool IsVertexAttachment(const spAttachment* a) {
  return a && (a->type == spAttachmentType::Mesh || a->type == spAttachmentType::LinkedMesh ||
               a->type == spAttachmentType::BoundingBox || a->type == spAttachmentType::Clipping ||
               a->type == spAttachmentType::Path);
}

}  // namespace

void spSlot_setAttachment(spSlot* slot, spAttachment* attachment) {
  // Setting the attachment already shown neither restarts its time nor drops its deform.
  if (slot->attachment == attachment) return;
  // Attachments that share deform keys (a linked mesh and its parent) keep the deform.
  bool sameKeys = IsVertexAttachment(slot->attachment) && IsVertexAttachment(attachment) &&
                  spVertexAttachment_deformKey(reinterpret_cast<const spVertexAttachment*>(slot->attachment)) ==
                      spVertexAttachment_deformKey(reinterpret_cast<const spVertexAttachment*>(attachment));
  slot->attachment = attachment;
  slot->attachmentTime = slot->bone->skeleton->time;
  // Only the count is cleared; the buffer stays with the slot until spSkeleton_dispose.
  if (!sameKeys) slot->deformCount = 0;
}

void spSlot_resetToSetup(spSlot* slot) {
  slot->color = slot->data->color;
  // Cleared here as well because spSlot_setAttachment returns early when the setup attachment is
  // already showing, and the deform would survive the reset.
  slot->deformCount = 0;
  if (slot->darkColor && slot->data->darkColor) *slot->darkColor = *slot->data->darkColor;
  const spSkeleton* skeleton = slot->bone->skeleton;
  spSlot_setAttachment(slot, slot->data->attachmentName ? spSkeleton_lookupAttachment(
                                                              skeleton, slot->data->index, slot->data->attachmentName)
                                                        : nullptr);
}

// Allocations are zero-filled, so skin, time, deform buffers and update cache start as null or 0.
// The order matters: slots look up bones, constraints look up both, and the cache needs all three.
// World transforms are placeholders until the first spSkeleton_updateWorldTransform.
spSkeleton* spSkeleton_create(spSkeletonData* data) {
  auto* skeleton = SkelNew<spSkeleton>();
  skeleton->data = data;
  skeleton->scaleX = skeleton->scaleY = 1;
  skeleton->color = {1, 1, 1, 1};
  skeleton->boneCount = data->boneCount;
  skeleton->bones = SkelNew<spBone*>(size_t(data->boneCount));
  // Data indices are used directly as array positions, so a bone's or slot's index must equal its
  // place in the data. A parent with a higher index than its child would still read as null here.
  for (int i = 0; i < data->boneCount; i++) {
    spBoneData* boneData = data->bones[i];
    auto* bone = SkelNew<spBone>();
    bone->data = boneData;
    bone->skeleton = skeleton;
    // The reader puts parents first.
    bone->parent = boneData->parent ? skeleton->bones[boneData->parent->index] : nullptr;
    bone->a = bone->d = 1;
    spBone_resetToSetup(bone);
    skeleton->bones[i] = bone;
  }
  skeleton->root = skeleton->boneCount ? skeleton->bones[0] : nullptr;
  skeleton->slotCount = data->slotCount;
  skeleton->slots = SkelNew<spSlot*>(size_t(data->slotCount));
  skeleton->drawOrder = SkelNew<spSlot*>(size_t(data->slotCount));
  for (int i = 0; i < data->slotCount; i++) {
    auto* slot = SkelNew<spSlot>();
    slot->data = data->slots[i];
    slot->bone = skeleton->bones[slot->data->boneData->index];
    if (slot->data->darkColor) slot->darkColor = SkelNew<spColor>();
    skeleton->slots[i] = slot;
  }
  skeleton->constraintCount = data->constraintCount;
  skeleton->constraints = SkelNew<spConstraint*>(size_t(data->constraintCount));
  for (int i = 0; i < data->constraintCount; i++) {
    spConstraintData* cd = data->constraints[i];
    auto* c = SkelNew<spConstraint>();
    c->data = cd;
    c->boneCount = cd->boneCount;
    c->bones = SkelNew<spBone*>(size_t(cd->boneCount));
    for (int b = 0; b < cd->boneCount; b++) c->bones[b] = skeleton->bones[cd->bones[b]->index];
    switch (cd->type) {
      case spConstraintType::Ik:
        c->target = skeleton->bones[reinterpret_cast<spIkConstraintData*>(cd)->target->index];
        break;
      case spConstraintType::Transform:
        c->target = skeleton->bones[reinterpret_cast<spTransformConstraintData*>(cd)->target->index];
        break;
      case spConstraintType::Path:
        c->targetSlot = skeleton->slots[reinterpret_cast<spPathConstraintData*>(cd)->target->index];
        break;
    }
    spConstraint_resetToSetup(c);
    skeleton->constraints[i] = c;
  }
  spSkeleton_setSlotsToSetupPose(skeleton);
  spSkeleton_updateCache(skeleton);
  return skeleton;
}

// The data, skins and attachments are only pointed to and are not freed. Elements go before the
// arrays that lead to them.
void spSkeleton_dispose(spSkeleton* skeleton) {
  if (!skeleton) return;
  for (int i = 0; i < skeleton->boneCount; i++) MemoryManager::Free(skeleton->bones[i]);
  for (int i = 0; i < skeleton->slotCount; i++) {
    MemoryManager::Free(skeleton->slots[i]->darkColor);
    MemoryManager::Free(skeleton->slots[i]->deform);
    MemoryManager::Free(skeleton->slots[i]);
  }
  for (int i = 0; i < skeleton->constraintCount; i++) {
    MemoryManager::Free(skeleton->constraints[i]->bones);
    MemoryManager::Free(skeleton->constraints[i]->scratch);
    MemoryManager::Free(skeleton->constraints[i]);
  }
  MemoryManager::Free(skeleton->constraints);
  MemoryManager::Free(skeleton->bones);
  MemoryManager::Free(skeleton->slots);
  MemoryManager::Free(skeleton->drawOrder);
  MemoryManager::Free(skeleton->updateCache);
  MemoryManager::Free(skeleton);
}

namespace {

// Writes the steps into the skeleton's updateCache. The bones' sorted flag is the working state:
// false means the bone must be placed before anything reads it. SortConstraint places what a
// constraint needs, adds the constraint, then clears the flag below the bones it moved, so they
// are placed again when next needed or at the end of Build.
struct CacheBuilder {
  spSkeleton* skeleton;
  const int* childStart;  // boneCount + 1 offsets into children
  const int* children;  // each bone's children, by bone index
  spBone** stack;  // scratch of boneCount: ancestors to place, bones to reset
  bool resets;  // place the bones a constraint moved again after it
  size_t work, budget;  // steps added and bones visited, and their limit
  bool over = false;

  void Add(spBone* bone, spConstraint* constraint) {
    work++;
    if (skeleton->updateCacheCount == skeleton->updateCacheCapacity) {
      int capacity = skeleton->updateCacheCapacity ? skeleton->updateCacheCapacity * 2 : 16;
      MemoryManager::ReallocPtr(reinterpret_cast<void*&>(skeleton->updateCache), sizeof(spUpdateStep) * size_t(capacity),
                                __FILE__, __LINE__);
      skeleton->updateCacheCapacity = capacity;
    }
    skeleton->updateCache[skeleton->updateCacheCount++] = {bone, constraint};
  }

  // The bone after every ancestor not yet placed.
  void SortBone(spBone* bone) {
    // Climbs to the nearest placed bone, then unwinds. For root, arm, hand with none placed, the
    // stack holds hand, arm, root and the steps come out as root, arm, hand. Inactive bones count
    // as sorted from the start, so they get no step.
    int n = 0;
    for (spBone* b = bone; b && !b->sorted; b = b->parent) stack[n++] = b;
    while (n > 0) {
      spBone* b = stack[--n];
      b->sorted = true;
      Add(b, nullptr);
    }
  }

  // The posed bones below `top` are placed again after a constraint moved it.
  void SortReset(const spBone* top) {
    // Clears flags over the whole subtree but adds no steps. Bones form a tree, so each is pushed
    // at most once and the stack stays within boneCount. An inactive child ends its branch, since
    // those below it are inactive too.
    int n = 0;
    stack[n++] = const_cast<spBone*>(top);
    while (n > 0 && !over) {
      const int index = stack[--n]->data->index;
      for (int c = childStart[index]; c < childStart[index + 1]; c++) {
        spBone* child = skeleton->bones[children[c]];
        if (!child->active) continue;
        child->sorted = false;
        stack[n++] = child;
        if (++work > budget) over = true;
      }
    }
  }

  void SortConstraint(spConstraint* c) {
    if (c->target) SortBone(c->target);
    if (c->targetSlot) {
      SortBone(c->targetSlot->bone);
      // A weighted path follows the bones it is weighted to.
      const spSkin* skins[2] = {skeleton->skin, skeleton->data->defaultSkin};
      // Every path the slot could show counts, not just the current one, because
      // spSlot_setAttachment does not rebuild the cache.
      for (const spSkin* skin : skins) {
        for (int e = 0; skin && e < skin->entryCount; e++) {
          const spSkinSlotEntry& entry = skin->entries[e];
          if (entry.slotIndex != c->targetSlot->data->index || entry.attachment->type != spAttachmentType::Path)
            continue;
          const auto* path = reinterpret_cast<const spVertexAttachment*>(entry.attachment);
          for (int b = 0; path->bones && b < path->boneCount;) {
            // The list holds, per vertex, a count and then that many bone indices: 2, 4, 7, 1, 5
            // is one vertex on bones 4 and 7 and the next on bone 5. Here boneCount is the length
            // of the whole list, so the inner bound also stops a run that claims too many.
            int n = path->bones[b++];
            for (int end = b + n; b < end && b < path->boneCount; b++)
              if (path->bones[b] >= 0 && path->bones[b] < skeleton->boneCount) SortBone(skeleton->bones[path->bones[b]]);
          }
        }
      }
    }
    // Each bone is placed again below its parent after whatever moved it
    // last; a two-bone chain's child is posed by the constraint itself.
    int sortedBones = c->data->type == spConstraintType::Ik ? 1 : c->boneCount;
    for (int b = 0; b < sortedBones; b++) SortBone(c->bones[b]);
    Add(nullptr, c);
    if (resets)
      for (int b = 0; b < c->boneCount && !over; b++) SortReset(c->bones[b]);
    // SortReset may have cleared the flag of a posed bone lying below another. Left so, that bone
    // would get a later step that overwrites the constraint's result with its plain local pose.
    for (int b = 0; b < c->boneCount; b++) c->bones[b]->sorted = true;
    if (work > budget) over = true;
  }

  // Constraints by order, then every bone left; false when the budget ran out.
  bool Build(spConstraint* const* order, int active) {
    skeleton->updateCacheCount = 0;
    for (int i = 0; i < skeleton->boneCount; i++) skeleton->bones[i]->sorted = !skeleton->bones[i]->active;
    work = 0;
    over = false;
    for (int i = 0; i < active && !over; i++) SortConstraint(order[i]);
    // The cache is only partly filled at this point, so the caller must build again.
    if (over) return false;
    for (int i = 0; i < skeleton->boneCount; i++) SortBone(skeleton->bones[i]);
    return true;
  }
};

}  // namespace

// The limit grows in line with the data, while resets can grow as bones times constraints. With
// 5000 bones under one root and 1000 constraints each posing that root, resets would visit about 5
// million bones; units is 5000 + 1000 + 1000 = 7000 and the budget 16 * 7000 + 65536 = 177536.
size_t spSkeleton_cacheBudget(const spSkeletonData* data) {
  size_t units = size_t(data->boneCount) + size_t(data->constraintCount);
  for (int i = 0; i < data->constraintCount; i++) units += size_t(data->constraints[i]->boneCount);
  return 16 * units + 65536;
}

void spSkeleton_updateCache(spSkeleton* skeleton) {
  // A skin-only bone is posed while the skin lists it, and so is every
  // bone above it; a bone under one that is not posed is not posed either.
  for (int i = 0; i < skeleton->boneCount; i++) skeleton->bones[i]->active = !skeleton->bones[i]->data->skinRequired;
  if (const spSkin* skin = skeleton->skin) {
    // A skin of other data may list bones this skeleton does not have.
    for (int i = 0; i < skin->boneCount; i++) {
      const int index = skin->bones[i]->index;
      if (index < 0 || index >= skeleton->boneCount) continue;
      // Going up to the root matters: the next pass would switch the bone off again if an ancestor
      // stayed inactive.
      for (spBone* bone = skeleton->bones[index]; bone; bone = bone->parent) bone->active = true;
    }
  }
  for (int i = 0; i < skeleton->boneCount; i++) {
    spBone* bone = skeleton->bones[i];
    // Parents come first, so theirs is already settled.
    if (bone->parent && !bone->parent->active) bone->active = false;
  }
  // Constraints by order (the data's order among equals); a skin-only one
  // while the skin lists it, and only when everything it reads and poses is posed.
  const int n = skeleton->constraintCount;
  spConstraint** order = SkelNew<spConstraint*>(size_t(n) + 1);
  int active = 0;
  for (int i = 0; i < n; i++) {
    spConstraint* c = skeleton->constraints[i];
    bool on = !c->data->skinRequired || spSkin_hasConstraint(skeleton->skin, c->data);
    if (c->target && !c->target->active) on = false;
    if (c->targetSlot && !c->targetSlot->bone->active) on = false;
    for (int b = 0; b < c->boneCount; b++)
      if (!c->bones[b]->active) on = false;
    c->active = on;
    if (!on) continue;
    // Insertion sort; the strict > keeps equals in place, so A, B, C with orders 1, 0, 1 become B,
    // A, C.
    int at = active++;
    while (at > 0 && order[at - 1]->data->order > c->data->order) {
      order[at] = order[at - 1];
      at--;
    }
    order[at] = c;
  }
  // Each bone's children, for the resets.
  const int boneCount = skeleton->boneCount;
  // Counts are written two places on, so after the running sum childStart[p + 1] is where bone p's
  // children begin, and filling moves it to where they end. With bones 1 and 2 under 0, and 3
  // under 1, the first four entries go from 0 0 2 1 to 0 0 2 3 and end as 0 2 3 3, with children 1
  // 2 3: bone 0 owns places 0 and 1, bone 1 place 2.
  int* childStart = SkelNew<int>(size_t(boneCount) + 2);
  int* children = SkelNew<int>(size_t(boneCount) + 1);
  for (int i = 0; i < boneCount; i++)
    if (const spBone* parent = skeleton->bones[i]->parent) childStart[parent->data->index + 2]++;
  for (int i = 0; i < boneCount; i++) childStart[i + 2] += childStart[i + 1];
  for (int i = 0; i < boneCount; i++)
    if (const spBone* parent = skeleton->bones[i]->parent) children[childStart[parent->data->index + 1]++] = i;
  CacheBuilder builder{skeleton, childStart, children, SkelNew<spBone*>(size_t(boneCount) + 1), true, 0,
                       spSkeleton_cacheBudget(skeleton->data)};
  skeleton->updateCacheReduced = false;
  if (!builder.Build(order, active)) {
    // Too many bones placed again: each once, every constraint after what it reads.
    skeleton->updateCacheReduced = true;
    // Build starts the count over, so the partial steps are replaced. With no flags cleared, a
    // bone gets at most one step; one placed before a constraint that moves its parent keeps that
    // earlier placing.
    builder.resets = false;
    builder.budget = SIZE_MAX;
    builder.Build(order, active);
  }
  MemoryManager::Free(order);
  MemoryManager::Free(childStart);
  MemoryManager::Free(children);
  MemoryManager::Free(builder.stack);
}

void spSkeleton_updateWorldTransform(spSkeleton* skeleton) {
  // Covers all bones, not just those with steps: a two-bone chain's child may have no step of its
  // own, and its applied values would be left from the last update.
  for (int i = 0; i < skeleton->boneCount; i++) {
    spBone* bone = skeleton->bones[i];
    bone->ax = bone->x, bone->ay = bone->y, bone->appliedRotation = bone->rotation;
    bone->ascaleX = bone->scaleX, bone->ascaleY = bone->scaleY;
    bone->ashearX = bone->shearX, bone->ashearY = bone->shearY;
    bone->appliedValid = true;
  }
  for (int i = 0; i < skeleton->updateCacheCount; i++) {
    const spUpdateStep& step = skeleton->updateCache[i];
    if (step.bone) {
      // A bone may come up several times; each time it starts from its own local pose and picks up
      // its parent's newest world transform. Inactive bones have no step and keep their old one.
      spBone* b = step.bone;
      spBone_updateWorldTransformWith(b, b->x, b->y, b->rotation, b->scaleX, b->scaleY, b->shearX, b->shearY);
    } else {
      spConstraint_apply(step.constraint);
    }
  }
}

// Slots and world transforms stay as they are: spSkeleton_setSlotsToSetupPose resets the slots,
// and the world follows at the next update.
void spSkeleton_resetBones(spSkeleton* skeleton) {
  for (int i = 0; i < skeleton->boneCount; i++) spBone_resetToSetup(skeleton->bones[i]);
  for (int i = 0; i < skeleton->constraintCount; i++) spConstraint_resetToSetup(skeleton->constraints[i]);
}

// Searches constraints of every type together, and the first match in the data's order wins.
spConstraint* spSkeleton_findConstraint(const spSkeleton* skeleton, const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < skeleton->constraintCount; i++)
    if (strcmp(skeleton->constraints[i]->data->name, name) == 0) return skeleton->constraints[i];
  return nullptr;
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* skeleton) {
  for (int i = 0; i < skeleton->slotCount; i++) {
    // The draw order goes back to the data's slot order too.
    skeleton->drawOrder[i] = skeleton->slots[i];
    spSlot_resetToSetup(skeleton->slots[i]);
  }
}

spAttachment* spSkeleton_lookupAttachment(const spSkeleton* skeleton, int slotIndex, const char* name) {
  if (!name) return nullptr;
  if (spAttachment* a = spSkin_getAttachment(skeleton->skin, slotIndex, name)) return a;
  return spSkin_getAttachment(skeleton->data->defaultSkin, slotIndex, name);
}

void spSkeleton_setSkin(spSkeleton* skeleton, spSkin* skin) {
  // Setting the same skin again does nothing, so after a change to that skin's bones or
  // constraints spSkeleton_updateCache must be called directly.
  if (skeleton->skin == skin) return;
  skeleton->skin = skin;
  if (skin) {
    // Slots for which the new skin has nothing keep what they show, even an attachment of the
    // previous skin. With a null skin, that holds for all slots.
    for (int i = 0; i < skeleton->slotCount; i++) {
      spSlot* slot = skeleton->slots[i];
      if (!slot->data->attachmentName) continue;
      if (spAttachment* a = spSkin_getAttachment(skin, i, slot->data->attachmentName)) spSlot_setAttachment(slot, a);
    }
  }
  // Needed for a null skin too, since the active bones and constraints and the paths to follow
  // depend on it.
  spSkeleton_updateCache(skeleton);
}
