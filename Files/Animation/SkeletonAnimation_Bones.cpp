/*
 * Copies bone values between a skeleton instance and ds_maps, either the setup values in the
 * bone's data or the live pose of one instance's bone. Each Get and Set finds the bone by name,
 * takes the data-structure lock, finds the map and then copies key by key. The state routines also
 * convert between skeleton space and the room using the owner's place, and the state setter runs
 * that conversion backwards to turn a wanted room position into the bone's local x and y.
 */
#include "Files/Animation/SkeletonAnimation_Bones.h"

#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/RValue.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Platform/MathConstants.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonData.h"

namespace {

// The first bone of that name wins. A bone returned here has non-null data, which the callers rely
// on when they dereference it unchecked.
spBone* FindBone(const SkeletonInstance* instance, const char* name) {
  const spSkeleton* skeleton = instance != nullptr ? instance->skeleton : nullptr;
  if (skeleton == nullptr || skeleton->bones == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < skeleton->boneCount; ++i) {
    spBone* bone = skeleton->bones[i];
    if (bone != nullptr && bone->data != nullptr && bone->data->name != nullptr && std::strcmp(bone->data->name, name) == 0)
      return bone;
  }
  return nullptr;
}

void AddNumber(CDsMap* map, const char* key, double value) { CDsMap::AddFromC(map, key, nullptr, value); }

void AddText(CDsMap* map, const char* key, const char* text) { CDsMap::AddFromC(map, key, text != nullptr ? text : "", 0); }

// The turn by -angle: cos and sin of it in single precision, from the
// single-precision pi.
struct Turn {
  float c, s;
};
// For an owner angle of 90, c is about 0 and s is -1, so a bone at (10, 0) lands at (0, -10) from
// the owner.
Turn TurnOf(double angle) {
  const double r = -angle * static_cast<double>(kPiF) / 180.0;
  return {static_cast<float>(std::cos(r)), static_cast<float>(std::sin(r))};
}

// The bone's world position in the room.
void RoomPosition(const spBone& bone, const SkeletonOwnerPlace& owner, const Turn& t, double* x, double* y) {
  *x = t.c * bone.worldX - t.s * bone.worldY + owner.x;
  *y = t.s * bone.worldX + t.c * bone.worldY + owner.y;
}

}  // namespace

// `out` doubles as the default, since it stays untouched when the key is absent or not a number.
// That lets the setters pass live fields directly.
void SkeletonBone_ReadMapNumber(const CDsMap* map, const char* key, float* out) {
  if (map == nullptr || key == nullptr || out == nullptr) return;
  const DsMapPair* pair = map->FindString(key);
  if (pair == nullptr) return;
  // Only numbers are read: a text or a structure keeps what was there.
  switch (GetRValueKind(&pair->value)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      *out = static_cast<float>(RValueToReal(&pair->value));
      break;
    default:
      break;
  }
}

bool SkeletonInstance_GetBoneData(const SkeletonInstance* instance, const char* bone, int32_t map) {
  const spBone* b = FindBone(instance, bone);
  if (b == nullptr) return false;
  DsLockScope lock(g_DsLock);
  CDsMap* m = FindDsMap(map);
  if (m == nullptr) return false;
  // Cleared only once bone and map are both found, so a failed call leaves the map's contents
  // alone.
  m->Clear();
  const spBoneData& d = *b->data;
  AddNumber(m, "length", d.length);
  AddNumber(m, "x", d.x);
  AddNumber(m, "y", d.y);
  AddNumber(m, "angle", d.rotation);
  AddNumber(m, "xscale", d.scaleX);
  AddNumber(m, "yscale", d.scaleY);
  // A root bone gets an empty parent here, whereas SkeletonInstance_GetBoneState leaves the key
  // out.
  AddText(m, "parent", d.parent != nullptr ? d.parent->name : "");
  return true;
}

// Writes the setup data and not the bone's live pose fields. The "parent" key written by the
// getter is not read back.
bool SkeletonInstance_SetBoneData(SkeletonInstance* instance, const char* bone, int32_t map) {
  spBone* b = FindBone(instance, bone);
  if (b == nullptr) return false;
  DsLockScope lock(g_DsLock);
  const CDsMap* m = FindDsMap(map);
  if (m == nullptr) return false;
  spBoneData& d = *b->data;
  SkeletonBone_ReadMapNumber(m, "length", &d.length);
  SkeletonBone_ReadMapNumber(m, "x", &d.x);
  SkeletonBone_ReadMapNumber(m, "y", &d.y);
  SkeletonBone_ReadMapNumber(m, "angle", &d.rotation);
  SkeletonBone_ReadMapNumber(m, "xscale", &d.scaleX);
  SkeletonBone_ReadMapNumber(m, "yscale", &d.scaleY);
  return true;
}

bool SkeletonInstance_GetBoneState(const SkeletonInstance* instance, const SkeletonOwnerPlace& owner, const char* bone,
                                   int32_t map) {
  const spBone* b = FindBone(instance, bone);
  if (b == nullptr) return false;
  DsLockScope lock(g_DsLock);
  CDsMap* m = FindDsMap(map);
  if (m == nullptr) return false;
  // The world values below come from the bone's matrix as it stands; nothing here recomputes it
  // from the local fields.
  const Turn t = TurnOf(owner.angle);
  m->Clear();
  AddNumber(m, "x", b->x);
  AddNumber(m, "y", b->y);
  AddNumber(m, "angle", b->rotation);
  AddNumber(m, "xscale", b->scaleX);
  AddNumber(m, "yscale", b->scaleY);
  double wx = 0, wy = 0;
  RoomPosition(*b, owner, t, &wx, &wy);
  AddNumber(m, "worldX", wx);
  AddNumber(m, "worldY", wy);
  // (a, c) and (b, d) are the directions of the bone's x and y axes, so atan2 gives each axis its
  // angle and the root of the squares its scale. With a = 0 and c = 2 the x axis is at 90 degrees
  // with scale 2; an owner angle of 30 makes worldAngleX 60.
  AddNumber(m, "worldAngleX", std::atan2(b->c, b->a) * kRadToDegF - owner.angle);
  AddNumber(m, "worldAngleY", std::atan2(b->d, b->b) * kRadToDegF - owner.angle);
  AddNumber(m, "worldScaleX", std::sqrt(b->a * b->a + b->c * b->c));
  AddNumber(m, "worldScaleY", std::sqrt(b->b * b->b + b->d * b->d));
  AddNumber(m, "appliedAngle", b->appliedRotation);
  if (b->parent != nullptr && b->parent->data != nullptr) AddText(m, "parent", b->parent->data->name);
  return true;
}

// Angle and scales are written straight through. The position comes from the world keys if they
// ask for a move, and from the local x and y keys otherwise.
bool SkeletonInstance_SetBoneState(SkeletonInstance* instance, const SkeletonOwnerPlace& owner, const char* bone,
                                   int32_t map) {
  spBone* b = FindBone(instance, bone);
  if (b == nullptr) return false;
  DsLockScope lock(g_DsLock);
  const CDsMap* m = FindDsMap(map);
  if (m == nullptr) return false;
  SkeletonBone_ReadMapNumber(m, "angle", &b->rotation);
  SkeletonBone_ReadMapNumber(m, "xscale", &b->scaleX);
  SkeletonBone_ReadMapNumber(m, "yscale", &b->scaleY);
  const Turn t = TurnOf(owner.angle);
  double roomX = 0, roomY = 0;
  RoomPosition(*b, owner, t, &roomX, &roomY);
  // Preloaded with the present place, so a missing world key means no move along that room axis.
  float worldX = static_cast<float>(roomX), worldY = static_cast<float>(roomY);
  SkeletonBone_ReadMapNumber(m, "worldX", &worldX);
  SkeletonBone_ReadMapNumber(m, "worldY", &worldY);
  // Back to skeleton space: the turn by +angle is the transpose of the turn by -angle.
  const double dx = worldX - owner.x, dy = worldY - owner.y;
  const double lx = t.c * dx + t.s * dy, ly = -t.s * dx + t.c * dy;
  // The tolerance absorbs the rounding of the trip to room space and back, so a map filled by the
  // getter with only x or y edited still counts as a local change. Once the world place differs by
  // more, the x and y keys are ignored.
  if (std::fabs(lx - b->worldX) < 0.01 && std::fabs(ly - b->worldY) < 0.01) {
    SkeletonBone_ReadMapNumber(m, "x", &b->x);
    SkeletonBone_ReadMapNumber(m, "y", &b->y);
    return true;
  }
  // Solved in the parent's frame; a root's frame is the skeleton's place and
  // scale, as the runtime poses it (its own matrix would measure the move
  // from where it already is).
  double pa, pb = 0.0, pc = 0.0, pd, px, py;
  if (const spBone* parent = b->parent) {
    pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d, px = parent->worldX, py = parent->worldY;
  } else {
    const spSkeleton* skeleton = b->skeleton;
    pa = skeleton->scaleX;
    // Must carry the same sign the runtime uses when posing, or a root would move the wrong way
    // vertically.
    pd = spBone_yDown() ? -skeleton->scaleY : skeleton->scaleY;
    px = skeleton->x, py = skeleton->y;
  }
  const double det = pa * pd - pb * pc;
  if (det == 0.0) return true;  // no inverse: the local place stays
  const double inv = 1.0 / det;
  // Applies the inverse of the parent's 2 by 2 matrix to the offset from the parent. With pa = pd
  // = 2, pb = pc = 0 and an offset of (10, 6), det is 4 and the local place is (20/4, 12/4) = (5,
  // 3). Only x and y change; worldX and worldY keep their old values here.
  const double ex = lx - px, ey = ly - py;
  b->x = static_cast<float>((ex * pd - ey * pb) * inv);
  b->y = static_cast<float>((ey * pa - ex * pc) * inv);
  return true;
}
