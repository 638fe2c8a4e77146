// Builtins over the slots and bones of the calling instance's skeleton: the
// attachment each slot shows, attachments made from bitmap sprite frames,
// slot tints, and bone setup values and poses exchanged through ds_maps.
#include <cstdint>

#include "Files/Animation/SkeletonAnimation_Attachments.h"
#include "Files/Animation/SkeletonAnimation_Bones.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Lists.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Graphics_SkeletonSelf.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// All four bytes are full, which stands for no tint when the caller gives no colour.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Strings, undefined and other kinds give false, so F_SkeletonAttachmentSet converts to an integer
// only after the kind is known to be numeric.
bool IsNumber(const RValue* v) {
  const int32_t kind = GetRValueKind(v);
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// The create and replace builtins, with or without their colour arguments.
void CreateAttachment(RValue* result, CInstance* self, int32_t argc, RValue* args, bool colour, bool replace) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  // The minimum count follows from the layout, 8 without colour and 10 with it. Extra arguments
  // are ignored, so a plain call with ten values still uses white and full alpha.
  if (skeleton == nullptr || argc < (colour ? 10 : 8)) return;
  const CSprite* sprite = SkeletonBuiltin_Sprite(args, 1);
  const int32_t frame = QVGI32(args, 2);
  if (sprite == nullptr || frame < 0) return;
  if (sprite->m_type != kSpriteBitmap) {
    // A sprite without a name prints as an empty string, because %s must not be given a null
    // pointer.
    ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
                           sprite->m_name != nullptr ? sprite->m_name : "");
    return;
  }
  // Arguments 8 and 9 are read in the colour form alone. In the plain form the count check vouches
  // for indexes up to 7, so reading them unconditionally could run past the array.
  const float alpha = colour ? QVGF(args, 9) : 1.0f;
  const uint32_t tint = colour ? static_cast<uint32_t>(QVGI32(args, 8)) : kWhite;
  const float rotation = QVGF(args, 7), yscale = QVGF(args, 6), xscale = QVGF(args, 5);
  const float yorigin = QVGF(args, 4), xorigin = QVGF(args, 3);
  const char* name = QVGS(args, 0);
  SkeletonSprite_CreateSpriteAttachment(skeleton, name, sprite, frame, xorigin, yorigin, xscale, yscale, rotation,
                                        tint, alpha, replace);
  // Set after the create call without asking for its outcome; 1 says that the arguments were
  // accepted.
  SetRValueReal(result, 1.0);
}

// The State pair also needs the owner's position and angle, which the Data pair does without.
enum class BoneWork { GetData, SetData, GetState, SetState };

// There are three outcomes: -1 when the caller has no skeleton or gave fewer than two arguments, 0
// when the bone function reports failure, and 1 when it succeeds.
void ExchangeBone(RValue* result, CInstance* self, int32_t argc, RValue* args, BoneWork work) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 2) return;
  // The map is passed on as an id and not looked up here, so an id that matches no map is left to
  // the bone functions to handle.
  const int32_t map = QVGI32(args, 1);
  const char* bone = QVGS(args, 0);
  // Reading self is allowed here because a non-null skeleton has already shown that self is an
  // instance.
  const SkeletonOwnerPlace place = {self->i_x, self->i_y, self->i_imageangle};
  bool done = false;
  switch (work) {
    case BoneWork::GetData: done = SkeletonInstance_GetBoneData(skeleton, bone, map); break;
    case BoneWork::SetData: done = SkeletonInstance_SetBoneData(skeleton, bone, map); break;
    case BoneWork::GetState: done = SkeletonInstance_GetBoneState(skeleton, place, bone, map); break;
    case BoneWork::SetState: done = SkeletonInstance_SetBoneState(skeleton, place, bone, map); break;
  }
  SetRValueReal(result, done ? 1.0 : 0.0);
}

}  // namespace

// The second argument chooses between three forms: a string names an attachment, the number -1
// passes a null name, and anything else is taken as a sprite. The order matters, since -1 must be
// caught before it is looked up as a sprite index.
BUILTIN_HANDLER(F_SkeletonAttachmentSet) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 2) return;
  const char* slot = QVGS(args, 0);
  RValue* shown = &args[1];
  if (GetRValueKind(shown) == VALUE_STRING) {
    SkeletonInstance_SetAttachment(skeleton, slot, QVGS(args, 1), false);
  } else if (IsNumber(shown) && RValueToInt64(shown) == -1) {
    SkeletonInstance_SetAttachment(skeleton, slot, nullptr, false);
  } else if (const CSprite* sprite = SkeletonBuiltin_Sprite(args, 1)) {
    // A sprite is shown under its own name, made into an attachment once.
    const char* name = sprite->m_name != nullptr ? sprite->m_name : "";
    // The first call for a sprite finds nothing and creates the attachment from sub-image 0, with
    // the sprite's own origin, scale 1, no rotation and no tint. Later calls find it by name and
    // skip straight to setting it. An attachment the slot already has under that name is used as
    // it is.
    if (SkeletonInstance_FindAttachment(skeleton, slot, name, false) == nullptr)
      SkeletonSprite_CreateSpriteAttachment(skeleton, name, sprite, 0, static_cast<float>(sprite->m_xorigin),
                                            static_cast<float>(sprite->m_yorigin), 1.0f, 1.0f, 0.0f, kWhite, 1.0f,
                                            false);
    SkeletonInstance_SetAttachment(skeleton, slot, name, false);
  }
  // Reached from all three forms, and also when the sprite argument was bad, so 1 doesn't confirm
  // that the slot changed.
  SetRValueReal(result, 1.0);
}

BUILTIN_HANDLER(F_SkeletonAttachmentGet) {
  // The empty string is written first so that a caller without a skeleton, a missing argument and
  // an empty slot name all leave a string in the result.
  CreateRValueString(result, "");
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 1) return;
  const char* name = SkeletonInstance_GetAttachment(skeleton, QVGS(args, 0));
  if (name[0] == '\0') return;
  // The result already holds the empty string made above, which has to be released before a new
  // string overwrites it.
  FreeRValue(result);
  CreateRValueString(result, name);
}

// The two flags of these four wrappers are colour, then replace.
BUILTIN_HANDLER(F_SkeletonAttachmentCreate) { CreateAttachment(result, self, argc, args, false, false); }
BUILTIN_HANDLER(F_SkeletonAttachmentCreateColour) { CreateAttachment(result, self, argc, args, true, false); }
BUILTIN_HANDLER(F_SkeletonAttachmentReplace) { CreateAttachment(result, self, argc, args, false, true); }
BUILTIN_HANDLER(F_SkeletonAttachmentReplaceColour) { CreateAttachment(result, self, argc, args, true, true); }

// The result is not written on any path; a name that can't be destroyed shows up on the error
// console alone.
BUILTIN_HANDLER(F_SkeletonAttachmentDestroy) {
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 1) return;
  const char* name = QVGS(args, 0);
  if (!SkeletonInstance_DestroyCustomAttachment(skeleton, name))
    ErrorConsole->Output("skeleton_attachment_destroy: Attempted to destroy non-existant attachment '%s'\n", name);
}

BUILTIN_HANDLER(F_SkeletonAttachmentExists) {
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 1) return;
  // The search passes no slot, unlike the one in F_SkeletonAttachmentSet, which asks about the
  // slot being set. Without a skeleton or an argument the result keeps what it held before the
  // call.
  SetRValueBool(result, SkeletonInstance_FindAttachment(skeleton, nullptr, QVGS(args, 0), true) != nullptr);
}

// Colour and alpha are stored by two separate calls on the same slot. All three arguments are
// required up front, so a short call changes neither.
BUILTIN_HANDLER(F_SkeletonSlotColourSet) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 3) return;
  const char* slot = QVGS(args, 0);
  SkeletonInstance_SetSlotColour(skeleton, slot, static_cast<uint32_t>(QVGI32(args, 1)));
  SkeletonInstance_SetSlotAlpha(skeleton, slot, QVGF(args, 2));
  SetRValueReal(result, 1.0);
}

// This getter and the alpha getter below answer -1 when there is no skeleton or no slot name;
// otherwise the slot's value replaces it.
BUILTIN_HANDLER(F_SkeletonSlotColourGet) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 1) return;
  SetRValueReal(result, SkeletonInstance_GetSlotColour(skeleton, QVGS(args, 0)));
}

BUILTIN_HANDLER(F_SkeletonSlotAlphaGet) {
  SetRValueReal(result, -1.0);
  SkeletonInstance* skeleton = SkeletonBuiltin_SelfSkeleton(self);
  if (skeleton == nullptr || argc < 1) return;
  SetRValueReal(result, SkeletonInstance_GetSlotAlpha(skeleton, QVGS(args, 0)));
}

// All four take the bone name as argument 0 and the map id as argument 1.
BUILTIN_HANDLER(F_SkeletonBoneDataGet) { ExchangeBone(result, self, argc, args, BoneWork::GetData); }
BUILTIN_HANDLER(F_SkeletonBoneDataSet) { ExchangeBone(result, self, argc, args, BoneWork::SetData); }
BUILTIN_HANDLER(F_SkeletonBoneStateGet) { ExchangeBone(result, self, argc, args, BoneWork::GetState); }
BUILTIN_HANDLER(F_SkeletonBoneStateSet) { ExchangeBone(result, self, argc, args, BoneWork::SetState); }
