// Builtins that draw skeleton sprites outside an instance's own draw, the
// two switches over slot blend modes, and the lists of what a skeleton
// sprite's data names.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Draw.h"
#include "Files/Animation/SkeletonAnimation_Lists.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Graphics_SkeletonSelf.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Lists.h"

namespace {

// The eleven arguments of a skeleton draw: those passed, then undefined, so
// a short call never reads past the caller's array.
class DrawArgs {
 public:
  // The count is clamped before it sizes the copy: argc 4 copies values 0 to 3 and sets 4 to 10 to
  // undefined, argc 14 copies the first eleven, and zero or a negative count copies nothing.
  // Readers can therefore index 0 to 10 whatever the script passed.
  DrawArgs(int32_t argc, const RValue* args) {
    const int32_t passed = std::clamp(argc, 0, kCount);
    // A bytewise copy takes over no ownership, so the values stay the caller's and may be used
    // only while its argument array lives. The test also keeps args from being touched when
    // nothing was passed.
    if (passed > 0) std::memcpy(static_cast<void*>(m_values), args, sizeof(RValue) * static_cast<size_t>(passed));
    for (int32_t i = passed; i < kCount; ++i) SetRValueUndefined(&m_values[i]);
  }
  RValue* get() { return m_values; }

 private:
  static constexpr int32_t kCount = 11;
  RValue m_values[kCount];  // borrowed: never freed here
};

// A skeleton sprite with skeleton data, or null (the reference error for a bad index).
CSprite* SkeletonSpriteArg(RValue* args, int32_t* index = nullptr) {
  // The sprite index goes out through the optional pointer, for a caller that must compare it with
  // an instance's own sprite. A sprite of another type, or one without skeleton data, gives null
  // here with no message of its own.
  CSprite* sprite = SkeletonBuiltin_Sprite(args, 0, index);
  if (sprite == nullptr || sprite->m_type != kSpriteSkeleton || sprite->m_skeleton == nullptr) return nullptr;
  return sprite;
}

// Arguments 1 to 10 of the three frame draws, read from the last one down.
struct DrawPlace {
  // The two strings are bare pointers that the struct does not own, so a DrawPlace is meant to be
  // used up within the builtin call that read it.
  float alpha, rot, yscale, xscale, y, x, frame;
  uint32_t colour;
  const char* skin;
  const char* animation;
};
// Separate statements fix the order of the conversions. As arguments of one call they would run in
// an order C++ leaves unspecified, and with several bad arguments the first one to be converted
// could vary.
DrawPlace ReadDrawPlace(RValue* v) {
  DrawPlace p;
  p.alpha = QVGF(v, 10);
  // The signed value is reinterpreted bit for bit, so -1 becomes 0xFFFFFFFF.
  p.colour = static_cast<uint32_t>(QVGI32(v, 9));
  p.rot = QVGF(v, 8);
  p.yscale = QVGF(v, 7);
  p.xscale = QVGF(v, 6);
  p.y = QVGF(v, 5);
  p.x = QVGF(v, 4);
  p.frame = QVGF(v, 3);
  p.skin = QVGS(v, 2);
  p.animation = QVGS(v, 1);
  return p;
}

using ListFill = void (*)(const SkeletonSpriteData*, CDsList*);

// The five sprite list builtins; `shown` names the builtin in the not-a-skeleton error.
void ListFromSprite(RValue* result, int32_t argc, RValue* args, const char* shown, ListFill fill, bool slotData) {
  // -1 is set first so that each early return reports it. The four name lists pass slotData as
  // false and keep -1 even after a fill; the slot data list alone turns it into 1.
  SetRValueReal(result, -1.0);
  if (argc < 2) return;
  const CSprite* sprite = SkeletonBuiltin_Sprite(args, 0);
  // A null sprite takes this branch too, so a bad index is answered with this error as well as the
  // reference error.
  if (sprite == nullptr || sprite->m_type != kSpriteSkeleton) {
    QVError("%s: Sprite is not a Skeleton", shown);
    return;
  }
  // The list is looked up after the sprite has passed, so a wrong sprite is reported even when the
  // list id is wrong too. An unknown list ends the call without a message here.
  CDsList* list = FindDsList(QVGI32(args, 1));
  if (list == nullptr) return;
  // Without loaded skeleton data the list is left as it was, yet with slotData set the result
  // still becomes 1.
  if (sprite->m_skeleton != nullptr && sprite->m_skeleton->skeletonData != nullptr) fill(sprite->m_skeleton, list);
  if (slotData) SetRValueReal(result, 1.0);
}

}  // namespace

// The result stays -1 whether or not something was drawn, as in the three other draws below; a
// script can't tell success from it.
BUILTIN_HANDLER(F_DrawSkeleton) {
  SetRValueReal(result, -1.0);
  DrawArgs a(argc, args);
  RValue* v = a.get();
  // SkeletonSpriteArg fills this in, and the comparison with self's sprite index then decides
  // whether self is passed as owner. For a sprite other than self's, or a caller that is not an
  // instance, the owner is null.
  int32_t index = -1;
  CSprite* sprite = SkeletonSpriteArg(v, &index);
  if (sprite == nullptr) return;
  // Self's own sprite is drawn from self's skeleton, which keeps the change.
  CInstance* owner = SkeletonBuiltin_IsInstance(self) && self->i_spriteindex == index ? self : nullptr;
  const DrawPlace p = ReadDrawPlace(v);
  SkeletonSprite_DrawFrame(sprite->m_skeleton, p.animation, p.skin, p.colour, owner, sprite, p.frame, p.x, p.y,
                           p.xscale, p.yscale, p.rot, p.alpha);
}

// Takes the same eleven arguments as F_DrawSkeleton but passes no owner, so self plays no part and
// its sprite index isn't needed.
BUILTIN_HANDLER(F_DrawSkeletonTime) {
  SetRValueReal(result, -1.0);
  DrawArgs a(argc, args);
  RValue* v = a.get();
  CSprite* sprite = SkeletonSpriteArg(v);
  if (sprite == nullptr) return;
  const DrawPlace p = ReadDrawPlace(v);  // its frame is the time
  SkeletonSprite_DrawAtTime(sprite->m_skeleton, p.animation, p.skin, p.colour, p.frame, p.x, p.y, p.xscale, p.yscale,
                            p.rot, p.alpha);
}

// Argument 0 is an instance id here, not a sprite. The sprite comes from the instance found, while
// arguments 1 to 10 keep the layout ReadDrawPlace expects.
BUILTIN_HANDLER(F_DrawSkeletonInstance) {
  SetRValueReal(result, -1.0);
  DrawArgs a(argc, args);
  RValue* v = a.get();
  const int32_t id = QVGI32(v, 0);
  // A negative id is not looked up at all and ends in the same message as an id that matches no
  // instance.
  CInstance* target = id >= 0 ? Instance_FindById(id) : nullptr;
  if (target == nullptr) {
    ErrorConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  const SkeletonInstance* source = target->GetSkeletonAnimation();
  if (source == nullptr) {
    ErrorConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  CSprite* sprite = Sprite_Get(target->i_spriteindex);
  // The target's skeleton and its current sprite are checked separately, because the draw needs
  // both: the sprite's skeleton data and the instance's skeleton as the source.
  if (sprite == nullptr || sprite->m_type != kSpriteSkeleton || sprite->m_skeleton == nullptr) return;
  const DrawPlace p = ReadDrawPlace(v);
  SkeletonSprite_DrawInstanceCopy(sprite->m_skeleton, source, p.animation, p.skin, p.colour, p.frame, p.x, p.y,
                                  p.xscale, p.yscale, p.rot, p.alpha);
}

// There is no skin argument, so everything after the animation sits one place lower than in
// ReadDrawPlace: frame is 2, x is 3 and rotation is 7. That is why the shared reader can't be
// used.
BUILTIN_HANDLER(F_DrawSkeletonCollision) {
  SetRValueReal(result, -1.0);
  DrawArgs a(argc, args);
  RValue* v = a.get();
  CSprite* sprite = SkeletonSpriteArg(v);
  if (sprite == nullptr) return;
  QVGI32(v, 8);  // the colour is read but the outline takes the drawing colour
  // Declarators in one declaration are evaluated from left to right, so arguments 7 down to 3 are
  // read in that order, last to first as in ReadDrawPlace.
  const float rot = QVGF(v, 7), yscale = QVGF(v, 6), xscale = QVGF(v, 5), y = QVGF(v, 4), x = QVGF(v, 3);
  const float frame = QVGF(v, 2);
  const char* animation = QVGS(v, 1);
  SkeletonSprite_DrawCollision(sprite->m_skeleton, animation, sprite, frame, x, y, xscale, yscale, rot);
}

// The flag is global and stays set for later draws until it is changed again. A call without
// arguments leaves it alone, and the result is not written.
BUILTIN_HANDLER(F_DrawEnableSkeletonBlendmodes) {
  if (argc >= 1) SkeletonBlendModesEnabled = QVGB(args, 0);
}
BUILTIN_HANDLER(F_DrawGetEnableSkeletonBlendmodes) { SetRValueBool(result, SkeletonDraw_BlendModesEnabled()); }
BUILTIN_HANDLER(F_DrawEnableSkeletonBlendOverride) {
  if (argc >= 1) SkeletonBlendOverride = QVGB(args, 0);
}
BUILTIN_HANDLER(F_DrawGetEnableSkeletonBlendOverride) { SetRValueBool(result, SkeletonDraw_BlendOverride()); }

BUILTIN_HANDLER(F_SkeletonAnimationList) {
  ListFromSprite(result, argc, args, "skeleton_animation_list", SkeletonSprite_ListAnimations, false);
}
BUILTIN_HANDLER(F_SkeletonSkinList) {
  ListFromSprite(result, argc, args, "skeleton_skin_list", SkeletonSprite_ListSkins, false);
}
BUILTIN_HANDLER(F_SkeletonBoneList) {
  ListFromSprite(result, argc, args, "skeleton_bone_list", SkeletonSprite_ListBones, false);
}
BUILTIN_HANDLER(F_SkeletonSlotList) {
  ListFromSprite(result, argc, args, "skeleton_slot_list", SkeletonSprite_ListSlots, false);
}
BUILTIN_HANDLER(F_SkeletonSlotData) {
  ListFromSprite(result, argc, args, "skeleton_slot_map", SkeletonSprite_ListSlotData, true);
}

// Works on the calling instance instead of a sprite, so the list is argument 0. The result is 1
// once the list has been passed on, and -1 without a skeleton, an argument or a known list.
BUILTIN_HANDLER(F_SkeletonSlotDataInstance) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 1) return;
  CDsList* list = FindDsList(QVGI32(args, 0));
  if (list == nullptr) return;
  SkeletonInstance_GetSlotDataList(skeleton, list);
  SetRValueReal(result, 1.0);
}
