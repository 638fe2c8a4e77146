// The drawing methods of a sprite: pick the frame, test the view frustum,
// dispatch by kind, and hand bitmap frames to the textured-quad draws.
#include "Files/Sprite/Sprite_Draw.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Profile.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Sprite/NineSlice.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Sprite/Sprite_VectorDraw.h"
#include "Platform/MathConstants.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr double kWholeLimit = 9.0e15;  // well inside int64_t, where whole parts convert exactly
constexpr const char* kNineSliceRefused =
    "This function can't be used to draw sprites that have nine-slice drawing enabled";

// The remainder of a whole frame number, made non-negative.
int32_t Wrap(double whole, int32_t count) {
  // fmod of an infinity is NaN, and converting NaN to an integer is undefined, so non-finite input
  // becomes frame 0. count must be above 0; the callers return earlier for sprites without frames.
  if (!std::isfinite(whole)) return 0;
  double r = std::fmod(whole, static_cast<double>(count));
  // fmod keeps the sign of its first argument: -1 with 4 frames leaves -1, and adding 4 gives
  // frame 3.
  if (r < 0) r += count;
  return static_cast<int32_t>(r);
}

bool IsVector(const CSprite& s) { return s.m_type == kSpriteVector || s.m_type == kSpriteVector2; }

bool NineSliceOn(const CSprite& s) { return s.m_nineSliceSettings != nullptr && s.m_nineSliceSettings->enabled; }

// The frame's entry, or null when the page is not loaded (or the frame has no slot).
TexturePageEntry* EntryOf(const CSprite& s, int32_t frame) {
  return frame >= 0 && frame < s.m_entryCount ? s.m_entries[frame] : nullptr;
}

int32_t TextureOf(const CSprite& s, int32_t frame) {
  // A frame without a slot yields -1. Nothing is printed here; callers report a failure only when
  // the draw they pass it to returns false.
  return frame >= 0 && frame < s.m_textureCount ? s.m_textures[frame] : -1;
}

void Failed(const CSprite& s, int32_t path) {
  if (path == 0) {
    ErrorConsole->Output("Error attempting to draw sprite %s\n", s.m_name != nullptr ? s.m_name : "");
  } else {
    ErrorConsole->Output("Error attempting to draw sprite (%d) %s\n", path, s.m_name != nullptr ? s.m_name : "");
  }
}

// A tiled draw that drew nothing is reported once for each path and cause:
// a draw repeated every frame would otherwise say the same thing each time.
void TiledFailed(const CSprite& s, int32_t path, TiledRefusal why) {
  // Path 17 uses bits 8 and up, path 16 the bits below: cause 1 sets bit 9 or bit 1. That holds
  // only while causes stay under 8. The flags sit in g_Display and not in the sprite, so after one
  // sprite has reported a path and cause, another failing in the same way prints nothing.
  const uint32_t bit = 1u << (static_cast<uint32_t>(why) + (path == 17 ? 8u : 0u));
  if ((g_Display.tiledFailuresReported & bit) != 0) return;
  g_Display.tiledFailuresReported |= bit;
  Failed(s, path);
}

// The frame's entry; null (reported) when its page is not loaded.
TexturePageEntry* LoadedEntry(const CSprite& s, int32_t frame) {
  TexturePageEntry* entry = EntryOf(s, frame);
  if (entry == nullptr)
    ErrorConsole->Output("Error: Texture page for %s is not loaded\n", s.m_name != nullptr ? s.m_name : "");
  return entry;
}

// The forms that cannot stretch slices refuse nine-slice sprites.
bool RefusedForNineSlice(const CSprite& s) {
  if (!NineSliceOn(s)) return false;
  QVError("%s", kNineSliceRefused);
  return true;
}

// The radius scaled by the larger scale, as fmax of the two magnitudes (a
// NaN gives the other) without its library call.
float CullRadius(float r, float xscale, float yscale) {
  // With r = 10 and scales -2 and 1 the magnitudes are 20 and 10, giving 20; the sign of a
  // mirrored scale must not shrink the circle.
  const float a = std::fabs(r * xscale), b = std::fabs(r * yscale);
  return b > a || std::isnan(a) ? b : a;
}

// Whether the sprite's circle may be seen; skeleton sprites are never culled.
bool MayBeSeen(const CSprite& s, float x, float y, float radius) {
  // Because skeleton sprites pass here, culling cannot hold back the pending frame offset that
  // DrawInstanceSkeleton takes.
  if (g_SpriteCullDisabled != 0 || s.m_type == kSpriteSkeleton) return true;
  const float point[3] = {x, y, GR_Depth};
  return IsSphereVisible(point, true, radius);
}

// The bitmap draw of one frame at full transform; entryPath and texturePath
// name the failure messages (0: the unnumbered one).
void DrawFrameExt(const CSprite& s, int32_t frame, float xo, float yo, float x, float y, float xs, float ys,
                  float angle, uint32_t colour, float alpha, int32_t entryPath, int32_t texturePath) {
  const float radians = angle * kDegToRadF;
  // A null m_entries means the frames are drawn from m_textures, otherwise from entries on texture
  // pages. The two forms report failure under their own path numbers, and a missing entry has its
  // message from LoadedEntry.
  if (s.m_entries == nullptr) {
    if (!GR_Texture_DrawExt(TextureOf(s, frame), colour, xo, yo, x, y, xs, ys, radians, alpha)) Failed(s, texturePath);
    return;
  }
  TexturePageEntry* entry = LoadedEntry(s, frame);
  if (entry == nullptr) return;
  if (!GR_TPE_DrawExt(entry, colour, xo, yo, x, y, xs, ys, radians, alpha)) Failed(s, entryPath);
}

// The untransformed bitmap draw (white, the current draw alpha).
void DrawFrameSimple(const CSprite& s, int32_t frame, float x, float y, int32_t entryPath, int32_t texturePath) {
  // The simple draws take no origin, so it is subtracted here; without rotation or scale that is
  // enough to put the origin at x, y.
  const float left = x - static_cast<float>(s.m_xorigin), top = y - static_cast<float>(s.m_yorigin);
  if (s.m_entries == nullptr) {
    if (!GR_Texture_Draw(TextureOf(s, frame), left, top)) Failed(s, texturePath);
    return;
  }
  TexturePageEntry* entry = LoadedEntry(s, frame);
  if (entry == nullptr) return;
  if (!GR_TPE_Draw(entry, left, top)) Failed(s, entryPath);
}

// A skeleton sprite drawn for an instance takes the instance's pending
// frame offset once.
void DrawInstanceSkeleton(CSprite* s, CInstance* inst, float xs, float ys, float angle, uint32_t colour, float alpha) {
  const float index = inst->GetImageIndex() + inst->i_pendingFrameAdvance;
  // Cleared before drawing, so a second draw of the instance adds 0 unless something sets the
  // offset again.
  inst->i_pendingFrameAdvance = 0.0f;
  // A named object, so the target stays in place until the draw below has returned.
  SkeletonEventTargetScope target(inst);
  SkeletonSprite_Draw(s->m_skeleton, colour, s, index, inst->i_x, inst->i_y, xs, ys, angle, alpha);
}

// The identity world matrix leaves a finite point and the radius as they
// are (a non-finite coordinate times its zeros would make the point NaN).
bool IdentityOnFinitePoint(const float* m, const float* point) {
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]) &&
         std::memcmp(m, kIdentity, sizeof kIdentity) == 0;
}

}  // namespace

bool IsSphereVisible(const float* point, bool applyWorld, float radius) {
  float p[3] = {point[0], point[1], point[2]};
  if (applyWorld && !IdentityOnFinitePoint(g_MatrixBlock.m[kMatrixWorld], point)) {
    const float* m = g_MatrixBlock.m[kMatrixWorld];
    // The longest column: sqrt is monotonic, so one root of the largest
    // square is the largest root; a NaN square is passed over, as fmax
    // passes over a NaN length.
    float square = 0.0f;
    for (int c = 0; c < 3; ++c) {
      // m is laid out for a row vector, with the translation in m[12] to m[14]. A world scale of
      // 2, 3 and 1 gives squares 4, 9 and 1, so a radius of 10 becomes 30.
      const float s = m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c];
      if (s > square) square = s;
    }
    radius *= std::sqrt(square);
    for (int c = 0; c < 3; ++c) p[c] = point[0] * m[c] + point[1] * m[4 + c] + point[2] * m[8 + c] + m[12 + c];
  }
  const float* planes = GR_View_GetFrustum();
  for (int i = 0; i < 6; ++i) {
    const float* q = planes + 4 * i;
    // q[0] to q[2] are the plane's normal and q[3] its offset, so the sum is the signed distance
    // when normals have unit length. With radius 10, distance -4 stays visible and -12 does not. A
    // NaN makes the comparison false and so counts as visible, and a sphere near a corner may pass
    // all six planes although it is outside.
    if (q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] < -radius) return false;
  }
  return true;
}

// Rounds down and wraps into 0 to m_frameCount - 1, so an index may run past the end or go
// negative. With 4 frames 5.7 gives 1 and -0.5 gives 3.
int32_t CSprite::FrameOf(float imageIndex) const {
  if (m_frameCount <= 0) return 0;
  // Mostly already a frame number, else a whole number of frames past one:
  // floor and remainder in integers give what the double forms give.
  const double index = imageIndex;
  if (index >= 0.0 && index < static_cast<double>(m_frameCount)) return static_cast<int32_t>(index);
  if (index > -kWholeLimit && index < kWholeLimit) {
    auto whole = static_cast<int64_t>(index);
    // The cast cuts towards zero, so a negative fraction lands one too high: -0.5 becomes 0 and is
    // lowered to -1, whose remainder with 4 frames is -1 and then 3.
    if (static_cast<double>(whole) > index) --whole;
    const auto r = static_cast<int32_t>(whole % m_frameCount);
    return r < 0 ? r + m_frameCount : r;
  }
  // Reached by values of huge size and by NaN, which fails both range tests.
  return Wrap(std::floor(static_cast<double>(imageIndex)), m_frameCount);
}

// The order of the kind tests matters: vector and skeleton sprites go to their own code before the
// nine-slice settings are looked at.
void CSprite::DrawExt(float imageIndex, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                      float alpha) {
  if (m_frameCount <= 0) return;
  // For a sprite with a sequence a negative index draws nothing. FrameOf would wrap it to a valid
  // frame, so it is tested first.
  if (m_sequence != nullptr && imageIndex < 0) return;
  const int32_t frame = FrameOf(imageIndex);
  ProfilerScope section(PROFILE_ENGINE, PROFILE_SPRITE_DRAW);
  const float r = static_cast<float>(m_cullRadius);
  if (!MayBeSeen(*this, x, y, CullRadius(r, xscale, yscale))) return;
  if (IsVector(*this)) {
    VectorSprite_DrawFrame(this, frame, colour, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y,
                           xscale, yscale, angle, alpha);
    return;
  }
  if (m_type == kSpriteSkeleton) {
    // The skeleton gets the unwrapped index with its fraction, not the whole frame.
    SkeletonSprite_Draw(m_skeleton, colour, this, imageIndex, x, y, xscale, yscale, angle, alpha);
    return;
  }
  if (NineSliceOn(*this)) {
    // Nine-slice takes a target size and not a scale: a width of 32 at xscale 2 asks for 64. The
    // flag is false here and true in DrawStretched.
    NineSlice_Draw(m_nineSliceSettings, colour, frame, this, false, x, y, m_width * xscale, m_height * yscale, angle,
                   alpha);
    return;
  }
  DrawFrameExt(*this, frame, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, xscale, yscale, angle,
               colour, alpha, 0, 0);
}

void CSprite::DrawExtOnLayer(CInstance* inst) {
  if (m_frameCount <= 0 || inst == nullptr) return;
  ProfilerScope section(PROFILE_ENGINE, PROFILE_SPRITE_DRAW);
  const float xs = inst->i_imagescalex, ys = inst->i_imagescaley;
  const float r = static_cast<float>(m_cullRadius);
  if (!MayBeSeen(*this, inst->i_x, inst->i_y, CullRadius(r, xs, ys))) return;
  if (m_type == kSpriteSkeleton) {
    // Comes before the image index is read below, since DrawInstanceSkeleton reads it itself and
    // adds the pending offset.
    DrawInstanceSkeleton(this, inst, xs, ys, inst->i_imageangle, inst->i_imageblend, inst->i_imagealpha);
    return;
  }
  const int32_t frame = FrameOf(inst->GetImageIndex());
  if (IsVector(*this)) {
    VectorSprite_DrawFrame(this, frame, inst->i_imageblend, static_cast<float>(m_xorigin),
                           static_cast<float>(m_yorigin), inst->i_x, inst->i_y, xs, ys, inst->i_imageangle,
                           inst->i_imagealpha);
    return;
  }
  if (NineSliceOn(*this)) {
    NineSlice_Draw(m_nineSliceSettings, inst->i_imageblend, frame, this, false, inst->i_x, inst->i_y, m_width * xs,
                   m_height * ys, inst->i_imageangle, inst->i_imagealpha);
    return;
  }
  DrawFrameExt(*this, frame, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), inst->i_x, inst->i_y, xs, ys,
               inst->i_imageangle, inst->i_imageblend, inst->i_imagealpha, 3, 4);
}

void CSprite::Draw(float imageIndex, float x, float y) {
  if (m_frameCount <= 0) return;
  if (m_sequence != nullptr && imageIndex < 0) return;
  const int32_t frame = m_type == kSpriteSkeleton ? 0 : FrameOf(imageIndex);
  ProfilerScope section(PROFILE_ENGINE, PROFILE_SPRITE_DRAW_SIMPLE);
  if (!MayBeSeen(*this, x, y, static_cast<float>(m_cullRadius))) return;
  if (IsVector(*this)) {
    VectorSprite_DrawFrame(this, frame, kWhite, static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), x, y, 1,
                           1, 0, 1);
    return;
  }
  if (m_type == kSpriteSkeleton) {
    SkeletonSprite_Draw(m_skeleton, kWhite, this, imageIndex, x, y, 1, 1, 0, 1);
    return;
  }
  if (NineSliceOn(*this)) {
    NineSlice_Draw(m_nineSliceSettings, kWhite, frame, this, false, x, y, static_cast<float>(m_width),
                   static_cast<float>(m_height), 0, 1);
    return;
  }
  // The vector, skeleton and nine-slice branches pass alpha 1, while this one leaves it to the
  // current draw alpha.
  DrawFrameSimple(*this, frame, x, y, 7, 6);
}

// Cuts the index towards zero where the other methods round down: with 4 frames -1.5 gives frame 3
// here and frame 2 through FrameOf. Replacing the Wrap calls with FrameOf would change which frame
// negative indices show.
void CSprite::DrawOnLayer(CInstance* inst) {
  if (m_frameCount <= 0 || inst == nullptr) return;
  ProfilerScope section(PROFILE_ENGINE, PROFILE_SPRITE_DRAW_SIMPLE);
  if (!MayBeSeen(*this, inst->i_x, inst->i_y, static_cast<float>(m_cullRadius))) return;
  if (m_type == kSpriteSkeleton) {
    DrawInstanceSkeleton(this, inst, 1, 1, 0, kWhite, 1);
    return;
  }
  const float index = inst->GetImageIndex();
  if (IsVector(*this)) {
    VectorSprite_DrawFrame(this, Wrap(std::trunc(static_cast<double>(index)), m_frameCount), kWhite,
                           static_cast<float>(m_xorigin), static_cast<float>(m_yorigin), inst->i_x, inst->i_y, 1, 1, 0,
                           1);
    return;
  }
  if (NineSliceOn(*this)) {
    // The remainder is taken before the fraction is dropped, so -0.5 with 4 frames becomes 3.5 and
    // frame 3, where the vector and plain branches give frame 0. Non-finite input gives 0 in all
    // three.
    double wrapped = std::fmod(static_cast<double>(index), static_cast<double>(m_frameCount));
    if (wrapped < 0) wrapped += m_frameCount;
    NineSlice_Draw(m_nineSliceSettings, kWhite, std::isfinite(wrapped) ? static_cast<int32_t>(wrapped) : 0, this, false,
                   inst->i_x, inst->i_y, static_cast<float>(m_width), static_cast<float>(m_height), 0, 1);
    return;
  }
  // Truncated, not floored: -0.5 is frame 0.
  DrawFrameSimple(*this, Wrap(std::trunc(static_cast<double>(index)), m_frameCount), inst->i_x, inst->i_y, 9, 8);
}

void CSprite::DrawStretched(float imageIndex, float x, float y, float width, float height, uint32_t colour,
                            float alpha) {
  // One negated condition, so a NaN width or height also returns. The sprite's own size must be
  // above 0 because it divides below.
  if (!(m_frameCount > 0 && width > 0 && height > 0 && m_width > 0 && m_height > 0)) return;
  if (m_sequence != nullptr && imageIndex < 0) return;
  const int32_t frame = FrameOf(imageIndex);
  if (IsVector(*this)) {
    VectorSprite_DrawFrame(this, frame, colour, 0, 0, x, y, width / static_cast<float>(m_width),
                           height / static_cast<float>(m_height), 0, alpha);
    return;
  }
  if (NineSliceOn(*this)) {
    NineSlice_Draw(m_nineSliceSettings, colour, frame, this, true, x, y, width, height, 0, alpha);
    return;
  }
  // The origin is 0, so x, y is the top left corner whatever the sprite's origin. A sprite 50 wide
  // stretched to 100 gets xscale 2.
  DrawFrameExt(*this, frame, 0, 0, x, y, width / static_cast<float>(m_width), height / static_cast<float>(m_height), 0,
               colour, alpha, 10, 11);
}

void CSprite::DrawPart(float imageIndex, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha) {
  if (m_frameCount <= 0 || m_type != kSpriteBitmap) return;
  if (m_sequence != nullptr && imageIndex < 0) return;
  if (RefusedForNineSlice(*this)) return;
  const int32_t frame = FrameOf(imageIndex);
  if (m_entries == nullptr) {
    if (!GR_Texture_DrawPart(TextureOf(*this, frame), colour, left, top, width, height, x, y, xscale, yscale, 0, alpha))
      Failed(*this, 13);
    return;
  }
  TexturePageEntry* entry = LoadedEntry(*this, frame);
  if (entry == nullptr) return;
  // The draw below has no result that is looked at, so a page whose texture cannot be had is found
  // and reported here first.
  if (GR_Texture_GetForDraw(entry->texturePage, false, false, false, true) == nullptr) {
    Failed(*this, 12);
    return;
  }
  GR_TPE_DrawPart(entry, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha);
}

void CSprite::DrawGeneral(float imageIndex, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                          float alpha) {
  if (m_frameCount <= 0 || m_type != kSpriteBitmap) return;
  if (m_sequence != nullptr && imageIndex < 0) return;
  if (RefusedForNineSlice(*this)) return;
  const int32_t frame = FrameOf(imageIndex);
  const double a = static_cast<double>(angle) * kPi / 180.0;
  const double w = static_cast<double>(width) * xscale, h = static_cast<double>(height) * yscale;
  // The part's middle after turning about its top left corner, with y growing downwards. For w =
  // 100 and h = 50 it is x + 50, y + 25 at angle 0 and x + 25, y - 50 at 90 degrees. A negative
  // scale makes w or h negative and moves the centre to the other side.
  const float centre[3] = {static_cast<float>(x + (w * std::cos(a) + h * std::sin(a)) / 2),
                           static_cast<float>(y + (h * std::cos(a) - w * std::sin(a)) / 2), GR_Depth};
  // Half the diagonal reaches the corners at any angle: 30 by 40 gives 25. m_cullRadius would not
  // do, as the part's size comes from the caller.
  if (g_SpriteCullDisabled == 0 && !IsSphereVisible(centre, true, static_cast<float>(std::sqrt(w * w + h * h) / 2)))
    return;
  const float radians = angle * kDegToRadF;
  if (m_entries == nullptr) {
    if (!GR_Texture_DrawGeneral(TextureOf(*this, frame), c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale,
                                radians, alpha))
      Failed(*this, 15);
    return;
  }
  TexturePageEntry* entry = LoadedEntry(*this, frame);
  if (entry == nullptr) return;
  if (!GR_TPE_DrawGeneral(entry, c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale, radians, alpha))
    Failed(*this, 14);
}

// The nine-slice refusal is the one thing this adds to DrawTiledFrame, which does not look at
// those settings. The first two tests are repeated here so that a call drawing nothing anyway
// raises no error.
void CSprite::DrawTiled(float imageIndex, bool htile, bool vtile, float x, float y, float xscale, float yscale,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                        float alpha) {
  if (m_frameCount <= 0) return;
  if (m_sequence != nullptr && imageIndex < 0) return;
  if (RefusedForNineSlice(*this)) return;
  DrawTiledFrame(imageIndex, htile, vtile, x, y, xscale, yscale, areaLeft, areaTop, areaWidth, areaHeight, colour,
                 alpha);
}

void CSprite::DrawTiledFrame(float imageIndex, bool htile, bool vtile, float x, float y, float xscale, float yscale,
                             float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                             float alpha) {
  if (m_frameCount <= 0) return;
  if (m_sequence != nullptr && imageIndex < 0) return;
  if (m_type == kSpriteSkeleton) return;
  const int32_t frame = FrameOf(imageIndex);
  // The two vector kinds share VectorSprite_DrawFrame elsewhere but have separate tiling
  // functions, so IsVector is not enough here.
  if (m_type == kSpriteVector) {
    VectorSprite_DrawTiledSWF(this, frame, htile, vtile, colour, x, y, xscale, yscale, areaLeft, areaTop, areaWidth,
                              areaHeight, alpha);
    return;
  }
  if (m_type == kSpriteVector2) {
    VectorSprite_DrawTiledVector(this, frame, htile, vtile, colour, x, y, xscale, yscale, areaLeft, areaTop, areaWidth,
                                 areaHeight, alpha);
    return;
  }
  const auto xo = static_cast<float>(m_xorigin), yo = static_cast<float>(m_yorigin);
  if (m_entries == nullptr) {
    // Left unset: the draw has to fill it whenever it returns false, and it is read only then.
    TiledRefusal why;
    if (!GR_Texture_DrawTiled(TextureOf(*this, frame), htile, vtile, colour, xo, yo, x, y, xscale, yscale, areaLeft,
                              areaTop, areaWidth, areaHeight, alpha, &why))
      TiledFailed(*this, 17, why);
    return;
  }
  TexturePageEntry* entry = LoadedEntry(*this, frame);
  if (entry == nullptr) return;
  TiledRefusal why;
  // Unlike the texture form, this call takes no area rectangle, so the area arguments have no
  // effect for page entries.
  if (!GR_TPE_DrawTiled(entry, htile, vtile, colour, xo, yo, x, y, xscale, yscale, alpha, &why))
    TiledFailed(*this, 16, why);
}

void CSprite::DrawPos(float imageIndex, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      float alpha) {
  // Only page entries can be drawn to four free corners here; a sprite without them draws nothing
  // and prints nothing. Neither the kind nor the frustum is tested.
  if (m_frameCount <= 0 || m_entries == nullptr) return;
  if (m_sequence != nullptr && imageIndex < 0) return;
  if (RefusedForNineSlice(*this)) return;
  TexturePageEntry* entry = LoadedEntry(*this, FrameOf(imageIndex));
  if (entry == nullptr) return;
  if (!GR_TPE_DrawPos(entry, x1, y1, x2, y2, x3, y3, x4, y4, alpha)) Failed(*this, 5);
}
