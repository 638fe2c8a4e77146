#pragma once
// Bones read and written through ds_maps: the setup values a sprite's
// instances share, and one instance's pose in room coordinates. Each finds
// the map under the data-structure lock and holds it for the whole read or
// write. Main thread.
#include <cstdint>

struct SkeletonInstance;
class CDsMap;

// Where the owner stands: the state routines turn skeleton space by
// -angle (degrees) and move it to (x, y).
struct SkeletonOwnerPlace {
  double x, y, angle;
};

// True when the bone and the map exist. Get clears the map first; Set reads
// only the keys present and leaves the rest.
bool SkeletonInstance_GetBoneData(const SkeletonInstance* instance, const char* bone, int32_t map);
bool SkeletonInstance_SetBoneData(SkeletonInstance* instance, const char* bone, int32_t map);
bool SkeletonInstance_GetBoneState(const SkeletonInstance* instance, const SkeletonOwnerPlace& owner, const char* bone,
                                   int32_t map);
bool SkeletonInstance_SetBoneState(SkeletonInstance* instance, const SkeletonOwnerPlace& owner, const char* bone,
                                   int32_t map);
// Writes the key's number to out only when the key holds a number.
void SkeletonBone_ReadMapNumber(const CDsMap* map, const char* key, float* out);
