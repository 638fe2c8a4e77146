// The sprite drawing builtins: they check and convert their arguments and
// hand the draw to the sprite.
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

// Null has to be tested before the kind is read. The instance fields used below, such as
// i_spriteindex, may be read only after this has returned true.
bool IsInstance(const CInstance* self) { return self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE; }
// Scales the global byte to the 0 to 1 range the sprite draws take: 255 gives 1.0 and 128 gives
// about 0.502.
float DrawAlpha() { return static_cast<float>(g_DrawAlpha) / 255.0f; }
// Goes through a signed 32-bit read and keeps the bits, so a negative number turns into a colour
// with its high bits set.
uint32_t Col(RValue* args, int index) { return static_cast<uint32_t>(QVGI32(args, index)); }

// The sub-image (an instance's own for a negative one) and the sprite of
// arguments 1 and 0; null after "Unable to render sprite" when there is none.
struct SpriteArg {
  CSprite* sprite = nullptr;
  int32_t index = -1;
  float subimg = 0.0f;
  // The sub-image is read before the sprite. Passing report as false leaves out the message for a
  // missing sprite, for builtins that stay quiet or have their own wording; callers must still
  // test sprite for null.
  SpriteArg(CInstance* self, RValue* args, bool report = true) {
    subimg = QVGF(args, 1);
    // Passing -1 from an instance draws that instance's current image. When the caller isn't an
    // instance, the negative value goes on to the draw unchanged.
    if (IsInstance(self) && subimg < 0.0f) subimg = self->GetImageIndex();
    // The resolved index is kept next to the sprite so that F_DrawSpriteExt can compare it with
    // the instance's own sprite index.
    index = QVGRefChecked(args, 0, RefKind::Sprite, g_SpriteTable.count,
                          reinterpret_cast<void* const*>(g_SpriteTable.sprites));
    sprite = Sprite_Get(index);
    if (sprite == nullptr && report) QVError("Unable to render sprite %d\n", index);
  }
};

bool IsVector(const CSprite* s) { return s->m_type == kSpriteVector || s->m_type == kSpriteVector2; }
bool IsSkeleton(const CSprite* s) { return s->m_type == kSpriteSkeleton; }

// Vector and skeleton sprites refused with the builtin's name.
bool Refused(const CSprite* s, const char* name) {
  // Returns true when the caller must not draw. The sprite is dereferenced, so callers test it for
  // null first in the same condition.
  if (IsVector(s)) QVError("%s: not supported for vector sprites", name);
  else if (IsSkeleton(s)) QVError("%s: not supported for skeleton based sprites", name);
  else return false;
  return true;
}
// Skeleton sprites only warned about: the draw goes on.
void Warned(const CSprite* s, const char* name) {
  if (IsSkeleton(s)) QVError("%s: not supported for skeleton based sprites", name);
}

void DrawTiled(CInstance* self, RValue* args, bool ext) {
  const CRoom* room = g_CurrentRoom;
  // Without a current room there is no size to tile over, so the call ends before any argument is
  // converted or any error is raised.
  if (room == nullptr) return;
  SpriteArg a(self, args);
  if (a.sprite == nullptr) return;
  Warned(a.sprite, ext ? "draw_sprite_tiled_ext" : "draw_sprite_tiled");
  const float x = QVGF(args, 2), y = QVGF(args, 3);
  // The plain form uses arguments 0 to 3 alone. Scale, colour and alpha at 4 to 7 are read in the
  // ext form, and each conditional keeps the plain form from reading past what it was given.
  const float xs = ext ? QVGF(args, 4) : 1.0f, ys = ext ? QVGF(args, 5) : 1.0f;
  const uint32_t colour = ext ? Col(args, 6) : 0xFFFFFF;
  // The ext form's alpha replaces the global draw alpha and is not multiplied with it; the part
  // and stretched draws choose in the same way.
  const float alpha = ext ? QVGF(args, 7) : DrawAlpha();
  a.sprite->DrawTiled(a.subimg, true, true, x, y, xs, ys, 0.0f, 0.0f, static_cast<float>(room->width),
                      static_cast<float>(room->height), colour, alpha);
}

void DrawPart(CInstance* self, RValue* args, bool ext) {
  // Reporting is off, so a missing sprite ends this draw without the "Unable to render sprite"
  // message, unlike the tiled and stretched draws.
  SpriteArg a(self, args, false);
  if (a.sprite == nullptr || Refused(a.sprite, ext ? "draw_sprite_part_ext" : "draw_sprite_part")) return;
  const float left = QVGF(args, 2), top = QVGF(args, 3), w = QVGF(args, 4), h = QVGF(args, 5);
  const float x = QVGF(args, 6), y = QVGF(args, 7);
  // The part rectangle and position fill arguments 2 to 7 in both forms, which puts the ext values
  // at 8 to 11.
  const float xs = ext ? QVGF(args, 8) : 1.0f, ys = ext ? QVGF(args, 9) : 1.0f;
  const uint32_t colour = ext ? Col(args, 10) : 0xFFFFFF;
  const float alpha = ext ? QVGF(args, 11) : DrawAlpha();
  a.sprite->DrawPart(a.subimg, left, top, w, h, x, y, xs, ys, colour, alpha);
}

void DrawStretched(CInstance* self, RValue* args, bool ext) {
  SpriteArg a(self, args);
  if (a.sprite == nullptr) return;
  // A skeleton sprite raises the error but is still passed to DrawStretched, whereas DrawPart
  // stops at it.
  Warned(a.sprite, ext ? "draw_sprite_stretched_ext" : "draw_sprite_stretched");
  const float x = QVGF(args, 2), y = QVGF(args, 3), w = QVGF(args, 4), h = QVGF(args, 5);
  const uint32_t colour = ext ? Col(args, 6) : 0xFFFFFF;
  const float alpha = ext ? QVGF(args, 7) : DrawAlpha();
  a.sprite->DrawStretched(a.subimg, x, y, w, h, colour, alpha);
}

}  // namespace

// Arguments 0 to 2 are the centre and argument 3 is the radius, each read as a double and narrowed
// to float.
void F_SphereIsVisible(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const float point[3] = {static_cast<float>(QVGR(args, 0)), static_cast<float>(QVGR(args, 1)),
                          static_cast<float>(QVGR(args, 2))};
  SetRValueBool(result, IsSphereVisible(point, false, static_cast<float>(QVGR(args, 3))));
}

void F_DrawSelf(RValue*, CInstance* self, CInstance*, int32_t, RValue*) {
  if (!IsInstance(self)) return;
  CSprite* sprite = Sprite_Get(self->i_spriteindex);
  if (sprite == nullptr) return;
  // The extra is added to the image index for this one draw and then cleared. With index 2 and
  // extra 1 the first call draws 3, and a second call straight after it draws 2 again. If there is
  // no sprite, the extra is kept.
  const float subimg = self->GetImageIndex() + static_cast<float>(self->i_imageindexExtra);
  self->i_imageindexExtra = 0;
  // The scope object has to outlive the draw, so it is a named local: it names self as the target
  // until the function returns.
  SkeletonEventTargetScope target(self);
  sprite->DrawExt(subimg, self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley, self->i_imageangle,
                  self->i_imageblend, self->i_imagealpha);
}

void F_DrawSprite(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  SpriteArg a(self, args);
  if (a.sprite == nullptr) return;
  a.sprite->Draw(a.subimg, QVGF(args, 2), QVGF(args, 3));
}

void F_DrawSpriteExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  SpriteArg a(self, args);
  if (a.sprite == nullptr) return;
  // Self becomes the target only if it is an instance drawing its own sprite. For another sprite,
  // or a caller that is no instance, the target is null, so the draw isn't tied to self.
  SkeletonEventTargetScope target(IsInstance(self) && self->i_spriteindex == a.index ? self : nullptr);
  const float x = QVGF(args, 2), y = QVGF(args, 3), xs = QVGF(args, 4), ys = QVGF(args, 5), rot = QVGF(args, 6);
  const uint32_t colour = Col(args, 7);
  a.sprite->DrawExt(a.subimg, x, y, xs, ys, rot, colour, QVGF(args, 8));
}

void F_DrawSpritePos(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  // The general message is turned off because this builtin gives its own wording just below.
  SpriteArg a(self, args, false);
  if (a.sprite == nullptr) {
    QVError("Trying to draw non-existing sprite.");
    return;
  }
  if (Refused(a.sprite, "draw_sprite_pos")) return;
  float p[8];
  // Arguments 2 to 9 are four x and y pairs, passed on in the order given; alpha follows at 10.
  for (int k = 0; k < 8; ++k) p[k] = QVGF(args, 2 + k);
  a.sprite->DrawPos(a.subimg, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], QVGF(args, 10));
}

// The plain form needs arguments 0 to 7 and the ext form 0 to 11. The count isn't checked in these
// handlers.
void F_DrawSpritePart(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) { DrawPart(self, args, false); }
void F_DrawSpritePartExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) { DrawPart(self, args, true); }

void F_DrawSpriteGeneral(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  SpriteArg a(self, args, false);
  if (a.sprite == nullptr || Refused(a.sprite, "draw_sprite_general")) return;
  float f[9];
  // Nine numbers come from arguments 2 to 10, then four colours from 11 to 14 and alpha from 15.
  // Changing the loop bound would shift what the colour reads have to start from.
  for (int k = 0; k < 9; ++k) f[k] = QVGF(args, 2 + k);
  const uint32_t c1 = Col(args, 11), c2 = Col(args, 12), c3 = Col(args, 13), c4 = Col(args, 14);
  a.sprite->DrawGeneral(a.subimg, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], c1, c2, c3, c4, QVGF(args, 15));
}

// The plain form reads arguments 0 to 5, and the ext form adds colour at 6 and alpha at 7.
void F_DrawSpriteStretched(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  DrawStretched(self, args, false);
}
void F_DrawSpriteStretchedExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) {
  DrawStretched(self, args, true);
}
void F_DrawSpriteTiled(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) { DrawTiled(self, args, false); }
void F_DrawSpriteTiledExt(RValue*, CInstance* self, CInstance*, int32_t, RValue* args) { DrawTiled(self, args, true); }
