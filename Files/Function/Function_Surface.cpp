#include "Files/Function/Function_Surface.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_TBitmap.h"

namespace {

constexpr uint32_t REFID_SURFACE = 0x8000004;
constexpr uint32_t kWhite = 0xFFFFFF;

#define SURFACE_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args)

void Real(RValue* result, double d) {
  FreeRValue(result);
  SetRValueReal(result, d);
}
void SurfaceRef(RValue* result, int32_t id) {
  FreeRValue(result);
  SetRValueRef(result, REFID_SURFACE, id);
}
int32_t SurfaceArg(RValue* args, int index) { return QVGRef(args, index, REFID_SURFACE); }
float DrawAlpha() { return static_cast<float>(g_DrawAlpha) / 255.0f; }

}  // namespace

SURFACE_BUILTIN(F_SurfaceCreate) {
  if (!ArgsAtLeast(argc, 2, "surface_create")) return;
  const int32_t w = QVGI32(args, 0), h = QVGI32(args, 1);
  const int32_t format = argc > 2 ? QVGI32(args, 2) : kSurfaceRGBA8Unorm;
  if (w <= 0 || h <= 0 || !GR_Surface_FormatIsSupported(format)) {
    Real(result, -1.0);
    return;
  }
  const int32_t id = GR_Surface_Create(w, h, -1, format);
  if (id < 0) Real(result, -1.0);
  else SurfaceRef(result, id);
}

SURFACE_BUILTIN(F_SurfaceFree) {
  (void)result;
  (void)argc;
  GR_Surface_Free(SurfaceArg(args, 0), false);
}

SURFACE_BUILTIN(F_SurfaceExists) {
  (void)argc;
  // Any value that is not a surface simply names none.
  const int32_t id = QVGRef(args, 0, REFID_SURFACE, true);
  Real(result, GR_Surface_Exists(id) ? 1.0 : 0.0);
}

SURFACE_BUILTIN(F_SurfaceResize) {
  (void)argc;
  const int32_t id = SurfaceArg(args, 0), w = QVGI32(args, 1), h = QVGI32(args, 2);
  Real(result, w > 0 && h > 0 && GR_Surface_Resize(id, w, h) ? 1.0 : 0.0);
}

SURFACE_BUILTIN(F_SurfaceGetWidth) {
  (void)argc;
  Real(result, GR_Surface_GetWidth(SurfaceArg(args, 0)));
}
SURFACE_BUILTIN(F_SurfaceGetHeight) {
  (void)argc;
  Real(result, GR_Surface_GetHeight(SurfaceArg(args, 0)));
}
SURFACE_BUILTIN(F_SurfaceGetTexture) {
  (void)argc;
  Real(result, GR_Surface_GetTexture(SurfaceArg(args, 0)));
}
SURFACE_BUILTIN(F_SurfaceGetFormat) {
  (void)argc;
  Real(result, GR_Surface_GetFormat(SurfaceArg(args, 0)));
}

SURFACE_BUILTIN(F_SurfaceSetTarget) {
  if (!ArgsAtLeast(argc, 1, "surface_set_target")) return;
  const int32_t id = SurfaceArg(args, 0);
  const int32_t depth = argc > 1 ? SurfaceArg(args, 1) : id;
  Real(result, GR_Surface_SetTarget(0, id, depth) ? 1.0 : 0.0);
}

SURFACE_BUILTIN(F_SurfaceSetTargetExt) {
  (void)argc;
  const int32_t slot = QVGI32(args, 0);
  Real(result, GR_Surface_SetTarget(slot, SurfaceArg(args, 1), -1) ? 1.0 : 0.0);
}

SURFACE_BUILTIN(F_SurfaceResetTarget) {
  (void)argc;
  (void)args;
  Real(result, GR_Surface_ResetTarget() ? 1.0 : 0.0);
}

SURFACE_BUILTIN(F_SurfaceGetTarget) {
  (void)argc;
  (void)args;
  const int32_t id = g_Surfaces.slots[0];
  if (id < 0) Real(result, -1.0);
  else SurfaceRef(result, id);
}

SURFACE_BUILTIN(F_SurfaceGetTargetExt) {
  (void)argc;
  const int32_t slot = QVGI32(args, 0);
  const int32_t id = slot >= 0 && slot < 4 ? g_Surfaces.slots[slot] : -1;
  if (id < 0) Real(result, -1.0);
  else SurfaceRef(result, id);
}

SURFACE_BUILTIN(F_SurfaceDepthDisable) {
  (void)result;
  (void)argc;
  g_Surfaces.depthEnabled = !QVGB(args, 0);
}
SURFACE_BUILTIN(F_SurfaceGetDepthDisable) {
  (void)argc;
  (void)args;
  Real(result, g_Surfaces.depthEnabled ? 0.0 : 1.0);
}

SURFACE_BUILTIN(F_SurfaceGetPixel) {
  (void)argc;
  Real(result, 0.0);
  TBitmap* b = GR_Surface_Screenshot_Part(SurfaceArg(args, 0), QVGI32(args, 1), QVGI32(args, 2), 1, 1);
  if (b == nullptr) return;
  uint8_t* row = nullptr;
  int32_t rowBytes = 0;
  b->Lock(0, &row, &rowBytes);
  // The texture's bytes are R, G, B, A; a colour has red in the low byte.
  if (row != nullptr) Real(result, row[0] | row[1] << 8 | row[2] << 16);
  b->Unlock();
  delete b;
}

SURFACE_BUILTIN(F_DrawSurface) {
  (void)result;
  (void)argc;
  GR_Surface_DrawExt(SurfaceArg(args, 0), kWhite, QVGF(args, 1), QVGF(args, 2), 1.0f, 1.0f, 0.0f, DrawAlpha());
}
SURFACE_BUILTIN(F_DrawSurfaceExt) {
  (void)result;
  (void)argc;
  GR_Surface_DrawExt(SurfaceArg(args, 0), QVGU32(args, 6), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                     QVGF(args, 5), QVGF(args, 7));
}
SURFACE_BUILTIN(F_DrawSurfaceStretched) {
  (void)result;
  (void)argc;
  GR_Surface_DrawStretched(SurfaceArg(args, 0), kWhite, QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                           DrawAlpha());
}
SURFACE_BUILTIN(F_DrawSurfaceStretchedExt) {
  (void)result;
  (void)argc;
  GR_Surface_DrawStretched(SurfaceArg(args, 0), QVGU32(args, 5), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3),
                           QVGF(args, 4), QVGF(args, 6));
}
SURFACE_BUILTIN(F_DrawSurfacePart) {
  (void)result;
  (void)argc;
  GR_Surface_DrawPart(SurfaceArg(args, 0), kWhite, QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                      QVGF(args, 5), QVGF(args, 6), 1.0f, 1.0f, DrawAlpha());
}
SURFACE_BUILTIN(F_DrawSurfacePartExt) {
  (void)result;
  (void)argc;
  GR_Surface_DrawPart(SurfaceArg(args, 0), QVGU32(args, 9), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                      QVGF(args, 5), QVGF(args, 6), QVGF(args, 7), QVGF(args, 8), QVGF(args, 10));
}
SURFACE_BUILTIN(F_DrawSurfaceGeneral) {
  (void)result;
  (void)argc;
  GR_Surface_DrawGeneral(SurfaceArg(args, 0), QVGU32(args, 10), QVGU32(args, 11), QVGU32(args, 12), QVGU32(args, 13),
                         QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4), QVGF(args, 5), QVGF(args, 6),
                         QVGF(args, 7), QVGF(args, 8), QVGF(args, 9), QVGF(args, 14));
}
SURFACE_BUILTIN(F_DrawSurfaceTiled) {
  (void)result;
  (void)argc;
  GR_Surface_DrawTiled(SurfaceArg(args, 0), kWhite, QVGF(args, 1), QVGF(args, 2), 1.0f, 1.0f, DrawAlpha());
}
SURFACE_BUILTIN(F_DrawSurfaceTiledExt) {
  (void)result;
  (void)argc;
  GR_Surface_DrawTiled(SurfaceArg(args, 0), QVGU32(args, 5), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                       QVGF(args, 6));
}
