// Which skeleton a skeleton-sprite draw shows, posed at the requested frame.
#include <cmath>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Attachments.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Draw.h"
#include "Files/Animation/SkeletonSkin.h"
#include "skel/AnimationState.h"
#include "skel/SkeletonBounds.h"

namespace {

// A skeleton instance made for one call (only when asked to) and destroyed at its end.
class TemporarySkeleton {
 public:
  TemporarySkeleton(bool wanted, const SkeletonSpriteData* data)
      : m_instance(wanted ? SkeletonInstance_New(data) : nullptr) {}
  ~TemporarySkeleton() { SkeletonInstance_DeleteTemporary(m_instance); }
  // A copy would delete the same instance a second time.
  TemporarySkeleton(const TemporarySkeleton&) = delete;
  TemporarySkeleton& operator=(const TemporarySkeleton&) = delete;
  SkeletonInstance* get() const { return m_instance; }

 private:
  SkeletonInstance* m_instance;
};

// Gives an empty string rather than null, so callers can pass the result straight to strcmp; an
// empty track then differs from any real animation name.
const char* TrackZeroName(const SkeletonInstance* instance) {
  const spTrackEntry* entry = SkeletonInstance_GetTrack(instance, 0);
  return entry != nullptr && entry->animation != nullptr && entry->animation->name != nullptr ? entry->animation->name
                                                                                               : "";
}

const char* SkinName(const SkeletonInstance* instance) {
  const spSkeleton* s = instance->skeleton;
  return s != nullptr && s->skin != nullptr && s->skin->name != nullptr ? s->skin->name : "";
}

// The hook that finds an instance's skeleton may be unset; that counts as having no skeleton.
SkeletonInstance* OwnSkeleton(CInstance* instance) {
  return instance != nullptr && SkeletonOwner.skeleton != nullptr ? SkeletonOwner.skeleton(instance) : nullptr;
}

}  // namespace

// If the event target has a skeleton of its own, that one is drawn with the animation and skin it
// already has. Otherwise the draw goes to SkeletonSprite_DrawFrame without instance or names,
// which means a temporary skeleton in the data's first animation and default skin.
void SkeletonSprite_Draw(SkeletonSpriteData* data, uint32_t colour, CSprite* sprite, float frame, float x, float y,
                         float xscale, float yscale, float angle, float alpha) {
  if (SkeletonInstance* own = OwnSkeleton(SkeletonEventTarget)) {
    spBone_setYDown(true);
    // An own instance without a skeleton draws nothing; it does not fall back to a temporary one.
    if (own->skeleton == nullptr) return;
    SkeletonInstance_Update(own, SkeletonEventTarget, sprite, frame, xscale, yscale, angle);
    SkeletonInstance_Draw(data, own->skeleton, colour, x, y, alpha, angle);
    if (own->drawCollision != 0) SkeletonBounds_DrawOutline(own->rotatedBounds, x, y);
    return;
  }
  SkeletonSprite_DrawFrame(data, nullptr, nullptr, colour, nullptr, sprite, frame, x, y, xscale, yscale, angle, alpha);
}

// Animation and skin changes made here stay on an instance that has its own skeleton; only a
// temporary one is thrown away after the draw. The temporary is built only when there is no own
// skeleton.
void SkeletonSprite_DrawFrame(SkeletonSpriteData* data, const char* animation, const char* skin, uint32_t colour,
                              CInstance* instance, CSprite* sprite, float frame, float x, float y, float xscale,
                              float yscale, float angle, float alpha) {
  // Set before anything is posed, since the runtime reads this switch when it computes world
  // transforms.
  spBone_setYDown(true);
  SkeletonInstance* own = OwnSkeleton(instance);
  TemporarySkeleton temporary(own == nullptr, data);
  SkeletonInstance* s = own != nullptr ? own : temporary.get();
  if (s == nullptr || s->skeleton == nullptr) return;
  // Kept to tell below whether the calls in between switched the animation.
  const spAnimation* before = s->currentAnimation;
  if (animation != nullptr) {
    // Set only when track 0 plays something else, so drawing with the same name frame after frame
    // does not restart the animation.
    if (strcmp(TrackZeroName(s), animation) != 0) SkeletonInstance_SetAnimation(s, animation, 0, true, nullptr);
  } else if (s->skeletonData != nullptr && s->skeletonData->animationCount > 0) {
    SkeletonInstance_SetAnimation(s, nullptr, 0, true, nullptr);
  }
  if (skin != nullptr) {
    // A matching name leaves the skin and the slots' current attachments alone. That includes a
    // script-made skin object of that name, which SkeletonInstance_SetSkin would drop.
    if (strcmp(SkinName(s), skin) != 0) SkeletonInstance_SetSkin(s, skin);
  } else {
    SkeletonInstance_SetSkin(s, nullptr);
  }
  // SkeletonInstance_SetAnimation marks the instance dirty only for a switch without a mix; this
  // covers a switch that blends as well.
  if (s->currentAnimation != before) s->dirty = 1;
  SkeletonInstance_Update(s, nullptr, sprite, frame, xscale, yscale, angle);
  SkeletonInstance_Draw(data, s->skeleton, colour, x, y, alpha, angle);
}

// Turns a time in seconds into a frame, then poses a temporary skeleton there. If one frame lasts
// 1/30 s, a 2 second animation has 60 frames, and a time of 0.5 gives 0.25 * 60 + 0.5 = 15.5,
// floored to frame 15.
void SkeletonSprite_DrawAtTime(SkeletonSpriteData* data, const char* animation, const char* skin, uint32_t colour,
                               float time, float x, float y, float xscale, float yscale, float angle, float alpha) {
  spBone_setYDown(true);
  TemporarySkeleton temporary(true, data);
  SkeletonInstance* s = temporary.get();
  if (s == nullptr || s->skeleton == nullptr) return;
  SkeletonInstance_SetAnimation(s, animation, 0, true, nullptr);
  SkeletonInstance_SetSkin(s, skin);
  const spTrackEntry* entry = SkeletonInstance_GetTrack(s, 0);
  float frame = 0.0f;
  // With nothing on track 0, as after an unknown animation name, the frame stays 0.
  if (entry != nullptr && entry->animation != nullptr && s->currentAnimation != nullptr) {
    const float frames = entry->animation->duration / SkeletonInstance_GetFrameTime(nullptr);
    const float duration = s->currentAnimation->duration;
    // A zero-length animation shows its first frame.
    if (duration > 0.0f) frame = std::floor(time / duration * frames + 0.5f);
  }
  SkeletonInstance_Update(s, nullptr, nullptr, frame, xscale, yscale, angle);
  SkeletonInstance_Draw(data, s->skeleton, colour, x, y, alpha, angle);
}

// Works on a copy so that the source keeps its own animation, skin and attachments whatever is
// asked for here.
void SkeletonSprite_DrawInstanceCopy(SkeletonSpriteData* data, const SkeletonInstance* source, const char* animation,
                                     const char* skin, uint32_t colour, float frame, float x, float y, float xscale,
                                     float yscale, float angle, float alpha) {
  spBone_setYDown(true);
  if (source == nullptr || source->skeleton == nullptr) return;
  SkeletonInstance* copy = SkeletonInstance_Copy(source);
  if (copy == nullptr) return;
  if (copy->skeleton != nullptr) {
    SkeletonInstance_SetAnimation(copy, animation, 0, true, nullptr);
    SkeletonInstance_SetSkin(copy, skin);
    {
      // A drawn copy raises no events of its own.
      SkeletonEventTargetScope muted(nullptr);
      SkeletonInstance_Update(copy, nullptr, nullptr, frame, xscale, yscale, angle);
    }
    // The skin change put the setup attachments back: show source's custom ones
    // again, and empty what source shows empty.
    const spSkeleton* shown = source->skeleton;
    // Runs after the update, so what the source shows also has the last word over the posed
    // animation. Slots are matched by name.
    for (int i = 0; i < shown->slotCount; ++i) {
      const spSlot* slot = shown->slots[i];
      if (slot == nullptr || slot->data == nullptr) continue;
      if (slot->attachment != nullptr) {
        SkeletonInstance_SetAttachment(copy, slot->data->name, slot->attachment->name, true);
      } else if (const spSlot* mine = SkeletonInstance_FindSlot(copy, slot->data->name);
                 mine != nullptr && mine->attachment != nullptr) {
        SkeletonInstance_SetAttachment(copy, slot->data->name, nullptr, true);
      }
    }
    SkeletonInstance_Draw(data, copy->skeleton, colour, x, y, alpha, angle);
  }
  // Also reached when the copy has no skeleton, so every copy made is deleted.
  SkeletonInstance_DeleteTemporary(copy);
}

// Poses a temporary skeleton and draws only the outline of its bounds, not the skeleton. The
// bounds belong to that temporary, so they must be drawn before the function ends.
void SkeletonSprite_DrawCollision(SkeletonSpriteData* data, const char* animation, CSprite* sprite, float frame,
                                  float x, float y, float xscale, float yscale, float angle) {
  spBone_setYDown(true);
  TemporarySkeleton temporary(true, data);
  SkeletonInstance* s = temporary.get();
  if (s == nullptr || s->skeleton == nullptr) return;
  SkeletonInstance_SetAnimation(s, animation, 0, true, nullptr);
  SkeletonInstance_Update(s, nullptr, sprite, frame, xscale, yscale, angle);
  SkeletonBounds_DrawOutline(s->rotatedBounds, x, y);
}
