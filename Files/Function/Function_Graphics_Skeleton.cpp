// Builtins that drive the skeleton animation of the calling instance: its
// tracks, track frames and positions, mixes, animation lengths and event
// frames, its bounding boxes and the slots under a point, and the skin it
// shows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Bounds.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_HitTest.h"
#include "Files/Base/Common.h"
#include "Files/Animation/SkeletonSkin.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Graphics_SkeletonSelf.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Platform/FrameClock.h"
#include "Platform/MemoryManager.h"
#include "skel/AnimationState.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonBounds.h"
#include "skel/SkeletonData.h"

namespace {

// Lets scripts read and change the skeleton animation of the instance that calls them. A typical
// handler first stores a default result, then fetches the skeleton of self, checks argc, and only
// then reads arguments and calls the SkeletonInstance routines, so an early return still leaves a
// defined answer. Handlers that report a track's time first bring the skeleton up to the frame the
// instance shows, because image_index and the track time are separate state. Frame counts and
// positions are measured at the game speed through TrackFrames. Coordinates are stored relative to
// the instance, and its position is added or subtracted at the boundary.
SkeletonInstance* SkeletonOfSelf(CInstance* self) { return SkeletonBuiltin_SelfSkeleton(self); }

// A speed past the 32-bit range (game_set_speed takes any) saturates.
int32_t WholeFps() { return DoubleToInt32Sat(Timing_GetGameSpeed()); }

// The frame self shows, so the track is read where the instance is.
void BringUpToDate(SkeletonInstance* skeleton, CInstance* self) {
  const CSprite* sprite = Sprite_Get(self->i_spriteindex);
  // The pending advance is passed by address, so the update can change the instance's own value as
  // well as read it.
  SkeletonInstance_UpdateFromInstance(skeleton, self, sprite, self->GetImageIndex(), &self->i_pendingFrameAdvance,
                                      self->i_imagescalex, self->i_imagescaley, self->i_imageangle);
}

// The length of the track's animation in whole frames of the game speed
// (not the sprite's); 0 without an animation. A length from the package
// too large for a count saturates rather than wrapping.
int32_t TrackFrames(const SkeletonInstance* skeleton, int32_t track) {
  const spTrackEntry* entry = SkeletonInstance_GetTrack(skeleton, track);
  if (entry == nullptr || entry->animation == nullptr) return 0;
  // The null argument stands for no sprite, which makes the frame time follow the game speed. A
  // duration of 2 with a frame time of 0.25 gives 8 frames.
  const float frames = entry->animation->duration / SkeletonInstance_GetFrameTime(nullptr);
  // Written as a negated comparison so that NaN, for instance from 0 divided by 0, also ends up as
  // 0. An animation shorter than one frame counts as 0 too.
  if (!(frames >= 1.0f)) return 0;
  // As a float this limit is 2147483648, one more than an int32_t can hold, so equality has to
  // saturate as well before the cast.
  if (frames >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(frames);
}

// Shared by the plain and the ext builtin. The plain form takes a name and an optional loop flag
// and works on track 0; the ext form has the track between them. They also differ in the result of
// an early return: 0 for the plain form, -1 for ext.
void SetAnimationOnTrack(RValue* result, CInstance* self, int32_t argc, RValue* args, bool ext) {
  SetRValueReal(result, ext ? -1.0 : 0.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  // The position of the loop flag is also the number of required arguments before it: 1 for the
  // plain form, 2 for ext. Leaving the flag out means looping.
  const int32_t loopArg = ext ? 2 : 1;
  if (skeleton == nullptr || argc < loopArg) return;
  const char* name = QVGS(args, 0);
  const int32_t track = ext ? QVGI32(args, 1) : 0;
  const bool loop = argc > loopArg ? QVGB(args, loopArg) : true;
  const bool mixing = SkeletonInstance_SetAnimation(skeleton, name, track, loop, self);
  // Only track 0 is tied to image_index; starting an animation on another track must not rewind
  // the instance.
  if (track == 0 && !mixing) {
    // No cross-fade: the animation starts over with image_index.
    self->i_imageindex = 0.0f;
    // The unused advance goes as well, or a step left from the old animation could move the new
    // one off its first frame.
    self->i_pendingFrameAdvance = 0.0f;
    spTrackEntry* entry = SkeletonInstance_GetTrack(skeleton, 0);
    // The track is rewound only when the game speed gives a positive whole number of frames per
    // second; image_index has been reset either way.
    if (entry != nullptr && WholeFps() > 0) {
      entry->trackTime = 0.0f;
      skeleton->dirty = 1;
    }
  }
  // Reaching this point gives 1. The value from SetAnimation only decides the rewind above and is
  // not reported to the script.
  SetRValueReal(result, 1.0);
}

}  // namespace

// self can be null or an object of another kind, so the kind tag is read through the base class
// before any instance member is touched.
bool SkeletonBuiltin_IsInstance(const CInstance* self) {
  return self != nullptr && static_cast<const QVObjectBase*>(self)->m_kind == OBJECT_KIND_INSTANCE;
}

// The context is set first, even for a self that is then turned down. Callers must test for null,
// which covers both a self that is no instance and an instance without a skeleton.
SkeletonInstance* SkeletonBuiltin_SelfSkeleton(CInstance* self) {
  QVGInstanceContext(self);
  return SkeletonBuiltin_IsInstance(self) ? self->GetSkeletonAnimation() : nullptr;
}

CSprite* SkeletonBuiltin_Sprite(RValue* args, int32_t index, int32_t* spriteIndex) {
  const int32_t at = QVGRefChecked(args, index, RefKind::Sprite, g_SpriteTable.count,
                                   reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  // The index is handed out before the lookup, so the caller has it even if no sprite comes back.
  if (spriteIndex != nullptr) *spriteIndex = at;
  return Sprite_Get(at);
}

BUILTIN_HANDLER(F_SkeletonAnimationSet) { SetAnimationOnTrack(result, self, argc, args, false); }

BUILTIN_HANDLER(F_SkeletonAnimationSetExt) { SetAnimationOnTrack(result, self, argc, args, true); }

BUILTIN_HANDLER(F_SkeletonAnimationGet) {
  CreateRValueString(result, "");
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr) return;
  // The track is read only when exactly one argument is given; any other count means track 0.
  const int32_t track = argc == 1 ? QVGI32(args, 0) : 0;
  const spTrackEntry* entry = SkeletonInstance_GetTrack(skeleton, track);
  if (entry == nullptr || entry->animation == nullptr) return;
  // The empty string stored as the default is released before the name replaces it.
  FreeRValue(result);
  CreateRValueString(result, entry->animation->name);
}

BUILTIN_HANDLER(F_SkeletonAnimationGetDuration) {
  SetRValueReal(result, 0.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  SetRValueReal(result, SkeletonInstance_GetAnimationDuration(skeleton, QVGS(args, 0)));
}

BUILTIN_HANDLER(F_SkeletonAnimationGetFrames) {
  SetRValueReal(result, 0.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  SetRValueReal(result, SkeletonInstance_GetAnimationFrames(skeleton, QVGS(args, 0)));
}

// The result is 0 on every path, so a script cannot tell from it whether a track was cleared. With
// the track alone, there is no reset and the mix is 0.
BUILTIN_HANDLER(F_SkeletonAnimationClear) {
  SetRValueReal(result, 0.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  const int32_t track = QVGI32(args, 0);
  const bool reset = argc > 1 ? QVGB(args, 1) : false;
  const float mix = argc > 2 ? QVGF(args, 2) : 0.0f;
  SkeletonInstance_ClearTrack(skeleton, track, reset, mix);
}

BUILTIN_HANDLER(F_SkeletonAnimationMix) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 3) return;
  const char* from = QVGS(args, 0);
  const char* to = QVGS(args, 1);
  SkeletonInstance_SetMix(skeleton, from, to, QVGF(args, 2));
  SetRValueReal(result, 1.0);
}

BUILTIN_HANDLER(F_SkeletonAnimationGetFrame) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  const int32_t track = QVGI32(args, 0);
  // Without this the frame would be the one from the last update, not the one image_index now
  // stands for.
  BringUpToDate(skeleton, self);
  SetRValueReal(result, SkeletonInstance_GetTrackFrame(skeleton, track));
}

BUILTIN_HANDLER(F_SkeletonAnimationSetFrame) {
  SetRValueReal(result, 0.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 2) return;
  const int32_t track = QVGI32(args, 0);
  SkeletonInstance_SetTrackFrame(skeleton, track, QVGF(args, 1));
}

BUILTIN_HANDLER(F_SkeletonAnimationIsLooping) {
  SetRValueBool(result, false);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  // The loop flag does not depend on time, so the skeleton need not be brought up to date first.
  const spTrackEntry* entry = SkeletonInstance_GetTrack(skeleton, QVGI32(args, 0));
  SetRValueBool(result, entry != nullptr && entry->loop);
}

BUILTIN_HANDLER(F_SkeletonAnimationIsFinished) {
  SetRValueBool(result, false);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  const int32_t track = QVGI32(args, 0);
  BringUpToDate(skeleton, self);
  const spTrackEntry* entry = SkeletonInstance_GetTrack(skeleton, track);
  // A looping track never counts as finished. Otherwise the end itself is included: with a
  // duration of 2, a track time of 2 is finished and 1.9 is not.
  SetRValueBool(result, entry != nullptr && entry->animation != nullptr && !entry->loop &&
                            entry->trackTime >= entry->animation->duration);
}

// Gives the place in the animation as a fraction from 0 to 1, or -1 for a negative track or one
// without a whole frame of animation.
BUILTIN_HANDLER(F_SkeletonAnimationGetPosition) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  const int32_t track = QVGI32(args, 0);
  BringUpToDate(skeleton, self);
  if (track < 0) return;
  const int32_t frames = TrackFrames(skeleton, track);
  if (frames == 0) return;
  // The frame is cut to a whole number before the division, so the answer moves in steps: frame
  // 9.7 of 10 gives 0.9.
  const double frame = std::trunc(SkeletonInstance_GetTrackFrame(skeleton, track));
  SetRValueReal(result, std::clamp(frame / frames, 0.0, 1.0));
}

BUILTIN_HANDLER(F_SkeletonAnimationSetPosition) {
  SetRValueReal(result, 0.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 2) return;
  const int32_t track = QVGI32(args, 0);
  double position = QVGF(args, 1);
  if (!std::isfinite(position)) return;  // no fraction to keep
  // Only the fraction counts, and negative values wrap round: 2.25 becomes 0.25, -0.25 becomes
  // 0.75, and 1 becomes 0, the start.
  position -= std::trunc(position);
  if (position < 0.0) position += 1.0;
  const int32_t frames = TrackFrames(skeleton, track);
  // This also protects the clamp below, whose upper bound would be -1, under its lower bound, with
  // no frames.
  if (frames <= 0) return;
  // With 10 frames, 0.75 gives frame 7. The clamp matters for a tiny negative position: adding 1
  // can round to exactly 1, which would give frame 10 instead of 9.
  const int32_t frame = std::clamp(static_cast<int32_t>(frames * position), 0, frames - 1);
  SkeletonInstance_SetTrackFrame(skeleton, track, static_cast<float>(frame));
}

BUILTIN_HANDLER(F_SkeletonAnimationGetEventFrames) {
  // An array holding just -1 is the answer when no frames are found; it is freed before the real
  // array takes its place.
  MakeRealArrayResult(result, {-1.0});
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 2) return;
  const char* event = QVGS(args, 1);
  const char* animation = QVGS(args, 0);
  int32_t count = 0;
  float* frames = SkeletonInstance_GetEventFrames(skeleton, animation, event, &count);
  if (frames == nullptr) return;
  FreeRValue(result);
  MakeRealArrayResult(result, frames, count);
  // The frame buffer belongs to this function once GetEventFrames returns it, and is freed after
  // the result has been built from it.
  MemoryManager::Free(frames);
}

BUILTIN_HANDLER(F_SkeletonGetMinMax) {
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  float box[4];
  if (skeleton == nullptr || !SkeletonInstance_GetMinMax(skeleton, &box[0], &box[1], &box[2], &box[3])) {
    MakeRealArrayResult(result, {0.0, 0.0, 0.0, 0.0});
    return;
  }
  const double x = self->i_x, y = self->i_y;
  // The box is relative to the instance: with the instance at (100, 200), a box of -10, -20, 10, 0
  // becomes 90, 180, 110, 200.
  MakeRealArrayResult(result, {x + box[0], y + box[1], x + box[2], y + box[3]});
}

BUILTIN_HANDLER(F_SkeletonGetNumBounds) {
  SetRValueReal(result, 0.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr) return;
  SetRValueReal(result, SkeletonInstance_GetNumBounds(skeleton));
}

BUILTIN_HANDLER(F_SkeletonGetBounds) {
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  const char* name = nullptr;
  int32_t points = 0;
  // No skeleton or no argument becomes index -1. The code after the test uses both the skeleton
  // and the index, so it relies on GetBound returning false in those cases.
  const int32_t index = skeleton != nullptr && argc >= 1 ? QVGI32(args, 0) : -1;
  if (!SkeletonInstance_GetBound(skeleton, index, &name, &points, nullptr)) {
    MakeMixedArrayResult(result, {{0.0, nullptr}, {0.0, ""}});
    return;
  }
  // GetBound has just posed the boxes: the polygon is read in place.
  const spBoundsPolygon* polygon = skeleton->rotatedBounds->polygons[index];
  ScriptArray* array = NewResultArray(result);
  // The layout is the point count, the name, then x and y for each point: 4 points take 10
  // elements.
  if (array == nullptr || !ResizeRValueArray(array, 2 + 2 * points)) return;
  // Only the number is written here and in the loop, not the kind, so these elements must already
  // be reals after the resize.
  array->items[0].val = points;
  SetRValueString(&array->items[1], name != nullptr ? name : "");
  const double x = self->i_x, y = self->i_y;
  for (int32_t i = 0; i < points; ++i) {
    // Point i lands at 2 + 2i and 3 + 2i, so point 3 fills elements 8 and 9.
    array->items[2 + 2 * i].val = x + polygon->vertices[2 * i];
    array->items[3 + 2 * i].val = y + polygon->vertices[2 * i + 1];
  }
}

// The answer is the list: the result is left undefined.
BUILTIN_HANDLER(F_SkeletonFindSlot) {
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 3) return;
  const int32_t index = QVGI32(args, 2);
  const CDsList* named = FindDsList(index);
  if (named == nullptr) return;
  // An index can be used again by a later list, so the serial is kept to recognise this very one
  // after the pose.
  const uint64_t serial = named->serial;
  CSprite* sprite = Sprite_Get(self->i_spriteindex);
  if (sprite == nullptr || sprite->m_type != kSpriteSkeleton) return;
  const float y = QVGF(args, 1);
  const float x = QVGF(args, 0);
  const float frames = SkeletonInstance_GetFrameCount(skeleton, sprite);
  float frame = self->GetImageIndex();
  // image_index may lie outside the animation: 12.5 with 10 frames becomes 2.5. Without frames
  // there is nothing to wrap by.
  if (frames > 0.0f) frame = WrapFloat(frame, frames);
  // The pose runs the owner's Animation Update event, which may destroy the
  // list and make another at its index: the hits are gathered apart and go
  // only into the list named, while it stands.
  CDsList hits;
  // The point is given relative to the instance, while scale and angle are passed separately for
  // the pose.
  SkeletonInstance_FindSlotsAtPoint(sprite->m_skeleton, self, &hits, frame, self->i_imagescalex, self->i_imagescaley,
                                    self->i_imageangle, x - self->i_x, y - self->i_y);
  CDsList* list = DsFindSame(DsTables.lists, index, serial);
  if (list == nullptr) return;
  // Clearing waits until the search is done, so the earlier returns leave the script's list as it
  // was, while a search without hits leaves it empty.
  list->Clear();
  for (int32_t i = 0; i < hits.m_Size; ++i) list->Add(&hits.m_Elements.items[i]);
}

BUILTIN_HANDLER(F_SkeletonCollisionDrawSet) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  skeleton->drawCollision = QVGB(args, 0) ? 1 : 0;
  SetRValueReal(result, 1.0);
}

BUILTIN_HANDLER(F_SkeletonSkinSet) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  if (skeleton == nullptr || argc < 1) return;
  // The kind tag has to match before the cast to SkeletonSkin. Any other argument is read as the
  // name of a skin.
  if (GetRValueKind(&args[0]) == VALUE_OBJECT && args[0].pObj != nullptr &&
      args[0].pObj->m_kind == OBJECT_KIND_SKELETON_SKIN) {
    SkeletonInstance_SetSkinObject(skeleton, static_cast<SkeletonSkin*>(args[0].pObj));
    return;
  }
  SkeletonInstance_SetSkin(skeleton, QVGS(args, 0));
  SetRValueReal(result, 1.0);
}

BUILTIN_HANDLER(F_SkeletonSkinGet) {
  CreateRValueString(result, "");
  SkeletonInstance* skeleton = SkeletonOfSelf(self);
  // A skeleton can be without a skin, in which case the empty string stays as the answer.
  if (skeleton == nullptr || skeleton->skeleton == nullptr || skeleton->skeleton->skin == nullptr) return;
  FreeRValue(result);
  CreateRValueString(result, skeleton->skeleton->skin->name);
}

// Builds a skin from a name and an array of skin names. The result stays undefined unless a skin
// object comes back.
BUILTIN_HANDLER(F_SkeletonSkinCreate) {
  SetRValueUndefined(result);
  QVGInstanceContext(self);
  if (argc < 2) return;
  const char* name = QVGS(args, 0);
  if (GetRValueKind(&args[1]) != VALUE_ARRAY || args[1].pArray == nullptr) {
    QVError("skeleton_skin_create argument 2 incorrect type (%s) expecting an Array", GetRValueKindName(&args[1]));
    return;
  }
  const ScriptArray* array = args[1].pArray;
  std::vector<const char*> names;
  names.reserve(static_cast<size_t>(array->length));
  for (int32_t i = 0; i < array->length; ++i) {
    const RValue* element = &array->items[i];
    if (GetRValueKind(element) != VALUE_STRING) {
      QVError("skeleton_skin_create argument 2 [array element %d] incorrect type (%s) expecting a String", i,
              GetRValueKindName(element));
      // When the error call returns, a wrong element is left out and the rest are still used, so
      // names can be shorter than the array.
      continue;
    }
    const char* text = RValueStringText(element);
    // The vector holds pointers to text it does not own, so the strings in the array must stay
    // alive until CreateSkin has run.
    names.push_back(text != nullptr ? text : "");
  }
  // The skeleton is looked up after the arguments are checked, so a wrong type is reported even
  // for a self without one. The context was already set above, hence no call to SkeletonOfSelf.
  SkeletonInstance* skeleton = SkeletonBuiltin_IsInstance(self) ? self->GetSkeletonAnimation() : nullptr;
  if (skeleton == nullptr) return;
  SkeletonSkin* object =
      SkeletonInstance_CreateSkin(skeleton, name, names.data(), static_cast<int32_t>(names.size()));
  if (object != nullptr) SetRValueObject(result, object);
}
