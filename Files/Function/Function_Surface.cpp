/*
 * Implements the script builtins for surfaces: creating, sizing, targeting, reading back, saving,
 * copying and drawing them. A handler reads its arguments by index, resolves the surface argument
 * to an id or record, and passes the work to the GR_Surface and Graphics calls, leaving its answer
 * in result. The small helpers in the unnamed namespace hold what several handlers share, such as
 * the error report for a missing surface. Target slots, depth state and a pending application
 * surface resize live in g_Surfaces, which the handlers read or change directly. The draw handlers
 * go through DrawSource, which must be prepared before its id is used and must outlive the draw
 * call.
 */
#include "Files/Function/Function_Surface.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_PixelValue.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Tint and size defaults: kWhite stands in where a script call gives no colour, and kLargestResize
// bounds F_SurfaceResize only.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kLargestResize = 8192;
constexpr const char* kMissing = "Trying to use non-existing surface.";

// Releases whatever result holds before writing the number, so a handler may set a default first
// and overwrite it later.
void Real(RValue* result, double d) {
  FreeRValue(result);
  SetRValueReal(result, d);
}
// Gives the script a typed surface reference rather than a bare number; an id of -1 is passed
// through as it is.
void SurfaceRef(RValue* result, int32_t id) {
  FreeRValue(result);
  SetRValueRef(result, RefKind::Surface, id);
}
int32_t SurfaceArg(RValue* args, int index) { return QVGRef(args, index, RefKind::Surface); }
// Brings the global alpha from 0..255 to 0..1, for example 51 becomes 0.2. Builtins without an
// alpha argument use it.
float DrawAlpha() { return static_cast<float>(g_DrawAlpha) / 255.0f; }

void LogGraphicsEvent(const char* format, int32_t a, int32_t b = 0, int32_t c = 0) {
  // Costs nothing but the test outside debug mode. All three integers are passed on each call, so
  // a format may use fewer of them, as the "Free surface" line does.
  if (Game_DebugMode()) Debug_LogEvent(4, format, a, b, c);
}

// Takes plain RGBA8 or anything numbered from R16Float up to RGBA32Float. The range test depends
// on the numeric order of the format constants, so a constant placed between those two becomes
// accepted here as well.
bool AcceptedFormat(int32_t format) {
  return format == kSurfaceRGBA8Unorm || (format >= kSurfaceR16Float && format <= kSurfaceRGBA32Float);
}

// The record of argument 0, or null after the missing-surface report.
const CSurface* ExistingSurface(RValue* args, int index = 0) {
  // Index 0 is the default; CopySurface passes 3 as well, to find its source. Callers must test
  // for null, but need not report the error again.
  const CSurface* s = GR_Surface_FindRecord(SurfaceArg(args, index));
  if (s == nullptr) QVError("%s", kMissing);
  return s;
}

// Follows the record's colour texture id to the GPU object. Either the texture or its GPU object
// may be missing, so callers stop on null before they read any size or format.
DeviceTexture* ColourTexture(const CSurface* s) {
  CTexture* t = GR_Texture_GetForDraw(s->colourTexture, false, false, false, true);
  return t != nullptr ? t->gpuObject : nullptr;
}

// One texel in the layout its format stores it in.
bool ReadRawTexel(DeviceTexture* t, int32_t x, int32_t y, uint8_t raw[16]) {
  const int32_t format = t->format;
  if (format == kSurfaceR16Float || format == kSurfaceR32Float || format == kSurfaceRGBA16Float ||
      format == kSurfaceRGBA32Float) {
    float f[4] = {};
    if (!Graphics::ReadTexelFloats(t, x, y, f)) return false;
    // One-channel formats take only f[0]; the others take all four floats.
    const int32_t channels = format == kSurfaceR16Float || format == kSurfaceR32Float ? 1 : 4;
    for (int32_t i = 0; i < channels; ++i) {
      // Half formats are narrowed again and placed 2 bytes apart, so channel 3 of RGBA16Float
      // starts at byte 6; full floats are 4 bytes apart, which puts it at byte 12.
      if (format == kSurfaceR16Float || format == kSurfaceRGBA16Float) {
        const uint16_t h = FloatToHalf(f[i]);
        __builtin_memcpy(raw + 2 * i, &h, 2);
      } else {
        __builtin_memcpy(raw + 4 * i, &f[i], 4);
      }
    }
    return true;
  }
  // ReadPixels hands over a buffer that has to be freed here; the value is copied out first.
  uint32_t* p = Graphics::ReadPixels(t, x, y, 1, 1);
  if (p == nullptr) return false;
  const uint32_t v = *p;
  MemoryManager::Free(p);
  // Red is in the low byte: 0x80402010 gives r 0x10, g 0x20, b 0x40 and a 0x80.
  const uint32_t r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
  switch (format) {
    case kSurfaceRGBA4Unorm: {  // 4 bits a channel: alpha, red, green, blue from the top
      // Dividing by 17 maps 0..255 onto 0..15, since 255 / 17 is 15. Alpha 255, red 136, green 0
      // and blue 17 become 15, 8, 0 and 1, packed as 0xF801.
      const auto n = static_cast<uint16_t>((a / 17) << 12 | (r / 17) << 8 | (g / 17) << 4 | (b / 17));
      __builtin_memcpy(raw, &n, 2);
      return true;
    }
    case kSurfaceR8Unorm: raw[0] = static_cast<uint8_t>(r); return true;
    case kSurfaceRG8Unorm:
      raw[0] = static_cast<uint8_t>(r);
      raw[1] = static_cast<uint8_t>(g);
      return true;
    // Other formats keep the 32-bit value just as it was read.
    default: __builtin_memcpy(raw, &v, 4); return true;
  }
}

// surface_getpixel_ext's answer; false (the number 0) when nothing was read.
bool PixelValue(RValue* result, RValue* args) {
  // The 0 is set before anything can fail, so each early return leaves a valid number in result.
  Real(result, 0.0);
  const CSurface* s = ExistingSurface(args);
  if (s == nullptr) return false;
  DeviceTexture* t = ColourTexture(s);
  if (t == nullptr) return false;
  if (!AcceptedFormat(t->format)) {
    QVError("F_SurfaceGetPixelExt trying to get pixel from surface with unsupported format %s",
            GR_Surface_FormatName(t->format));
    return false;
  }
  // Cleared because narrow formats fill only the first bytes.
  uint8_t raw[16] = {};
  if (!ReadRawTexel(t, QVGI32(args, 1), QVGI32(args, 2), raw)) return false;
  return PixelToRValue(result, raw, t->format);
}

// Shared by the whole and the part save; who only names the builtin in the format error. Problems
// end the call without a file, and only a missing surface or a wrong format is reported here.
void SaveSurface(RValue* args, bool part, const char* who) {
  const CSurface* s = ExistingSurface(args);
  if (s == nullptr) return;
  DeviceTexture* t = ColourTexture(s);
  if (t == nullptr) return;
  // Only RGBA8 is written, because the pixels go to the PNG writer as 32-bit values with no
  // conversion in between.
  if (t->format != kSurfaceRGBA8Unorm) {
    QVError("%s: surface format is %s but must be %s", who, GR_Surface_FormatName(t->format), "surface_rgba8unorm");
    return;
  }
  const int32_t id = static_cast<int32_t>(s->id);
  int32_t x = 0, y = 0, w = GR_Surface_GetWidth(id), h = GR_Surface_GetHeight(id);
  // The file name is argument 1, so the rectangle starts at argument 2. Without part, the full
  // surface size set above is used.
  if (part) {
    x = QVGI32(args, 2);
    y = QVGI32(args, 3);
    w = QVGI32(args, 4);
    h = QVGI32(args, 5);
    // Clipped to the surface first: the file holds only pixels it has.
    if (!ClipCapturePart(&x, &y, &w, &h, t->width, t->height)) return;
  }
  const char* name = QVGS(args, 1);
  uint32_t* pixels = Graphics::ReadPixels(t, x, y, w, h);
  if (pixels == nullptr) return;
  // Without a name nothing is written, yet the buffer is still released below.
  if (name != nullptr) write_png_file(name, pixels, w, h);
  MemoryManager::Free(pixels);
}

// Into the current target, without blending or the depth test.
void Blit(DeviceTexture* to, int32_t x, int32_t y, DeviceTexture* from, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // The push and pop bracket the two state changes, so the caller's blending and depth settings
  // return after the copy. An early return added between them would leave the stack unbalanced.
  RenderStateManager::PushState();
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  RenderStateManager::SetRenderState(RS_ZENABLE, 0);
  Graphics::BlitRect(to, static_cast<float>(x), static_cast<float>(y), from, static_cast<float>(sx),
                     static_cast<float>(sy), static_cast<float>(w), static_cast<float>(h));
  RenderStateManager::PopState(false);
}

// Arguments 0 to 2 are the destination and its position, argument 3 the source, and 4 to 7 the
// source rectangle of the part form. The destination is checked first, so when both are missing
// only that one is reported.
void CopySurface(RValue* args, bool part) {
  const CSurface* destination = ExistingSurface(args, 0);
  if (destination == nullptr) return;
  const CSurface* source = ExistingSurface(args, 3);
  if (source == nullptr) return;
  // The ids are taken now because the later target calls work with ids, not records.
  const auto destinationId = static_cast<int32_t>(destination->id), sourceId = static_cast<int32_t>(source->id);
  const int32_t x = QVGI32(args, 1), y = QVGI32(args, 2);
  // The default is the whole source, read from its top left corner.
  int32_t sx = 0, sy = 0, w = GR_Surface_GetWidth(sourceId), h = GR_Surface_GetHeight(sourceId);
  if (part) {
    sx = QVGI32(args, 4);
    sy = QVGI32(args, 5);
    w = QVGI32(args, 6);
    h = QVGI32(args, 7);
  }
  DeviceTexture* from = ColourTexture(source);
  DeviceTexture* to = ColourTexture(destination);
  if (from == nullptr || to == nullptr) return;
  // A surface copied onto itself would be sampled while it is the target:
  // the pixels go through a surface of their own first.
  int32_t temporary = -1;
  if (from == to) {
    // The temporary has the size and format of the source, so the copied texels keep their layout.
    temporary = GR_Surface_Create(from->width, from->height, -1, from->format);
    const CSurface* copy = GR_Surface_FindRecord(temporary);
    DeviceTexture* copyTexture = copy != nullptr ? ColourTexture(copy) : nullptr;
    // If the temporary cannot be looked up or targeted, the copy is given up; it is still freed
    // when an id was handed out.
    if (copyTexture == nullptr || !GR_Surface_SetTarget(0, temporary, -1)) {
      if (temporary >= 0) GR_Surface_Free(temporary, true);
      return;
    }
    // The rectangle moves to the corner of the temporary, so the source offset becomes 0
    // afterwards. Copying 32x32 from (100, 50) to (10, 10) first fills (0, 0) of the temporary,
    // then reads from there.
    Blit(copyTexture, 0, 0, from, sx, sy, w, h);
    GR_Surface_ResetTarget();
    from = copyTexture;
    sx = sy = 0;
  }
  // ResetTarget runs only after a SetTarget that succeeded; otherwise it would take down a target
  // set by someone else.
  if (GR_Surface_SetTarget(0, destinationId, -1)) {
    Blit(to, x, y, from, sx, sy, w, h);
    GR_Surface_ResetTarget();
  }
  if (temporary >= 0) GR_Surface_Free(temporary, true);
}

// What a draw builtin draws from: the surface, or, while the surface is a
// colour target being drawn into, a copy of it (a target sampled while it
// is written gives undefined pixels).
class DrawSource {
 public:
  DrawSource() = default;
  // Not copyable, because the destructor frees the temporary surface and two owners would free it
  // twice.
  DrawSource(const DrawSource&) = delete;
  DrawSource& operator=(const DrawSource&) = delete;
  ~DrawSource() {
    if (temporary_ >= 0) GR_Surface_Free(temporary_, true);
  }
  // False (after the missing-surface report) when there is nothing to draw.
  bool Prepare(RValue* args) {
    // Call this once per object: a second call could overwrite temporary_ and lose the first copy.
    // After false the destructor still releases a temporary that was already made.
    const CSurface* s = ExistingSurface(args);
    if (s == nullptr) return false;
    id_ = static_cast<int32_t>(s->id);
    bool bound = false;
    // Looks through all the colour slots, not just slot 0, since any of them may be the one being
    // written. The depth target plays no part in this test.
    for (int32_t slot : g_Surfaces.slots) bound = bound || slot == id_;
    if (!bound) return true;
    DeviceTexture* from = ColourTexture(s);
    if (from == nullptr) return false;
    temporary_ = GR_Surface_Create(from->width, from->height, -1, from->format);
    const CSurface* copy = GR_Surface_FindRecord(temporary_);
    DeviceTexture* to = copy != nullptr ? ColourTexture(copy) : nullptr;
    if (to == nullptr || !GR_Surface_SetTarget(0, temporary_, -1)) return false;
    Blit(to, 0, 0, from, 0, 0, from->width, from->height);
    // The script's own target has to be current again before the caller draws.
    GR_Surface_ResetTarget();
    // From here on id() and record() refer to the copy, so callers need not know which surface
    // they draw.
    id_ = temporary_;
    return true;
  }
  int32_t id() const { return id_; }
  const CSurface* record() const { return GR_Surface_FindRecord(id_); }

 private:
  // id_ is what gets drawn and is not owned; temporary_ is owned and stays -1 unless a copy was
  // made.
  int32_t id_ = -1;
  int32_t temporary_ = -1;
};

void DrawTiled(RValue* args, bool ext) {
  const CRoom* room = Room_GetCurrent();
  // Tiling covers the room's area, so without a room there is nothing to fill. This is tested
  // before Prepare, which spares a needless copy.
  if (room == nullptr) return;
  DrawSource source;
  if (!source.Prepare(args)) return;
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  // The plain form draws at scale 1, in white and with the global alpha; the ext form takes all of
  // these from arguments 3 to 6.
  const float xs = ext ? QVGF(args, 3) : 1.0f, ys = ext ? QVGF(args, 4) : 1.0f;
  const uint32_t colour = ext ? QVGU32(args, 5) : kWhite;
  const float alpha = ext ? QVGF(args, 6) : DrawAlpha();
  GR_Surface_DrawTiled(source.id(), colour, alpha, x, y, xs, ys, ext, static_cast<float>(room->width),
                       static_cast<float>(room->height));
}

}  // namespace

BUILTIN_HANDLER(F_SurfaceCreate) {
  // A call that ends in an error answers the number 0, while a refused size further down answers a
  // surface reference of -1.
  Real(result, 0.0);
  if (!ArgsAtLeast(argc, 2, "surface_create")) return;
  const int32_t w = QVGI32(args, 0), h = QVGI32(args, 1);
  if (w <= 0 || h <= 0) {
    QVError("Can't create a surface with either a width or height with a value less than or equal to zero");
    return;
  }
  // Only a format given by the script is checked for support; the default is used without asking.
  const int32_t format = argc > 2 ? QVGI32(args, 2) : kSurfaceRGBA8Unorm;
  if (argc > 2 && !GR_Surface_FormatIsSupported(format)) {
    // Tells a known format the device lacks from a number that is no accepted format at all.
    if (AcceptedFormat(format)) QVError("Platform doesn't support surface created with format %d\n", format);
    else QVError("Surface can't be created with format %d\n", format);
    return;
  }
  // The device would refuse a texture past its largest size: no surface.
  const int32_t largest = g_Display.maxTextureSize;
  // With a limit of 4096, a 5000x100 request skips creation and gives -1. The event below is
  // logged in that case too.
  const int32_t id = w > largest || h > largest ? -1 : GR_Surface_Create(w, h, -1, format);
  SurfaceRef(result, id);
  LogGraphicsEvent("Create %ix%i surface (id %i)", w, h, id);
}

BUILTIN_HANDLER(F_SurfaceCreateExt) {
  QVError("surface_create_ext() not supported");
  Real(result, -1.0);
}

BUILTIN_HANDLER(F_SurfaceFormatIsSupported) {
  const int32_t format = QVGI32(args, 0);
  // Both tests must pass: a format the device could handle still gives 0 when it is not an
  // accepted one.
  Real(result, AcceptedFormat(format) && GR_Surface_FormatIsSupported(format) ? 1.0 : 0.0);
}

BUILTIN_HANDLER(F_SurfaceFree) {
  // Undefined is let through silently, before it could reach the reference conversion.
  if (GetRValueKind(&args[0]) == VALUE_UNDEFINED) return;
  const int32_t id = SurfaceArg(args, 0);
  if (id < 0) return;
  // A surface on the target stack is kept, as freeing it would leave the stack naming a surface
  // that is gone.
  if (GR_Surface_IsInUse(id)) {
    QVError(
        "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
        "stack.");
    return;
  }
  GR_Surface_Free(id, false);  // the application surface stays
  LogGraphicsEvent("Free surface (id %i)", id);
}

BUILTIN_HANDLER(F_SurfaceExists) {
  // Any value that is not a surface simply names none.
  Real(result, GR_Surface_Exists(QVGRef(args, 0, RefKind::Surface, true)) ? 1.0 : 0.0);
}

BUILTIN_HANDLER(F_SurfaceResize) {
  const int32_t id = SurfaceArg(args, 0), w = QVGI32(args, 1), h = QVGI32(args, 2);
  // Sizes from 1 to 8192 pass. This comes before the application surface case, so the pending size
  // stored there is within range too.
  if (w < 1 || h < 1 || w > kLargestResize || h > kLargestResize) {
    QVError("Invalid surface dimensions");
    return;
  }
  if (id == ApplicationSurfaceId) {
    // Only recorded here, not carried out. The script gets 1 at once, before the surface has its
    // new size.
    g_Surfaces.appResizePending = true;
    g_Surfaces.appResizeWidth = w;
    g_Surfaces.appResizeHeight = h;
    Real(result, 1.0);
    return;
  }
  if (GR_Surface_FindRecord(id) == nullptr) {
    QVError("Surface does not exist");
    return;
  }
  if (!GR_Surface_Resize(id, w, h)) return;
  Real(result, 1.0);
  LogGraphicsEvent("Resize surface to %ix%i (id %i)", w, h, id);
}

BUILTIN_HANDLER(F_SurfaceGetWidth) { Real(result, GR_Surface_GetWidth(SurfaceArg(args, 0))); }
BUILTIN_HANDLER(F_SurfaceGetHeight) { Real(result, GR_Surface_GetHeight(SurfaceArg(args, 0))); }
BUILTIN_HANDLER(F_SurfaceGetTexture) {
  const CSurface* s = GR_Surface_FindRecord(SurfaceArg(args, 0));
  FreeRValue(result);
  // A missing surface gives -1 without an error, unlike F_SurfaceHasDepth, which reports it.
  SetRValueInt64(result, s != nullptr ? s->colourTexture : -1);
}
BUILTIN_HANDLER(F_SurfaceGetTextureDepth) {
  const CSurface* s = GR_Surface_FindRecord(SurfaceArg(args, 0));
  FreeRValue(result);
  SetRValueInt64(result, s != nullptr ? s->depthTexture : -1);
}
BUILTIN_HANDLER(F_SurfaceHasDepth) {
  const CSurface* s = GR_Surface_FindRecord(SurfaceArg(args, 0));
  FreeRValue(result);
  if (s == nullptr) {
    QVError("surface_has_depth() - surface does not exist!");
    SetRValueBool(result, false);
    return;
  }
  SetRValueBool(result, s->depthTexture != -1);
}
BUILTIN_HANDLER(F_SurfaceGetFormat) { Real(result, GR_Surface_GetFormat(SurfaceArg(args, 0))); }

BUILTIN_HANDLER(F_SurfaceSetTarget) {
  if (!ArgsAtLeast(argc, 1, "surface_set_target")) return;
  const int32_t id = SurfaceArg(args, 0);
  // Without a second argument the surface supplies its own depth buffer.
  const int32_t depth = argc > 1 ? SurfaceArg(args, 1) : id;
  Real(result, GR_Surface_SetTarget(0, id, depth) ? 1.0 : 0.0);
}

BUILTIN_HANDLER(F_SurfaceSetTargetExt) {
  const int32_t slot = QVGI32(args, 0);
  // This form passes no depth surface, only -1.
  Real(result, GR_Surface_SetTarget(slot, SurfaceArg(args, 1), -1) ? 1.0 : 0.0);
}

BUILTIN_HANDLER(F_SurfaceResetTarget) { Real(result, GR_Surface_ResetTarget() ? 1.0 : 0.0); }

BUILTIN_HANDLER(F_SurfaceGetTarget) { Real(result, g_Surfaces.slots[0]); }

BUILTIN_HANDLER(F_SurfaceGetTargetExt) {
  // The unsigned cast lets one comparison reject both ends: -1 turns into 4294967295, which is
  // above 3, and gives -1.
  const auto slot = static_cast<uint32_t>(QVGI32(args, 0));
  Real(result, slot <= 3 ? g_Surfaces.slots[slot] : -1);
}

BUILTIN_HANDLER(F_SurfaceGetTargetDepth) { Real(result, g_Surfaces.depth); }

// The script's flag is the reverse of the stored one, so both this setter and the getter below
// invert it.
BUILTIN_HANDLER(F_SurfaceDepthDisable) { g_Surfaces.depthEnabled = !QVGB(args, 0); }
BUILTIN_HANDLER(F_SurfaceGetDepthDisable) { Real(result, g_Surfaces.depthEnabled ? 0.0 : 1.0); }

BUILTIN_HANDLER(F_SurfaceGetPixelExt) { PixelValue(result, args); }

// As the _ext form without alpha: a colour keeps its low 24 bits, an array
// its first three channels.
BUILTIN_HANDLER(F_SurfaceGetPixel) {
  // On failure result already holds 0 and is left that way.
  if (!PixelValue(result, args)) return;
  if (GetRValueKind(result) == VALUE_ARRAY) {
    ResizeRValueArray(result->pArray, 3);
    return;
  }
  // The mask drops the top byte, so 0xFF0000FF becomes 255. The value is read before Real releases
  // result, because arguments are evaluated first.
  Real(result, static_cast<double>(static_cast<uint32_t>(result->val) & 0xFFFFFFu));
}

BUILTIN_HANDLER(F_SurfaceSave) { SaveSurface(args, false, "F_SurfaceSave"); }
BUILTIN_HANDLER(F_SurfaceSavePart) { SaveSurface(args, true, "F_SurfaceSavePart"); }
BUILTIN_HANDLER(F_SurfaceCopy) { CopySurface(args, false); }
BUILTIN_HANDLER(F_SurfaceCopyPart) { CopySurface(args, true); }

BUILTIN_HANDLER(F_ShaderEnableCornerId) { g_CornerIdEnabled = QVGB(args, 0); }

// In the draw handlers below, source lives until the handler returns, so a temporary copy is freed
// only after the draw call.
BUILTIN_HANDLER(F_DrawSurface) {
  DrawSource source;
  // The record can be used without a null test, since Prepare has just found one under this id.
  if (source.Prepare(args))
    GR_Texture_DrawExt(source.record()->colourTexture, kWhite, 0.0f, 0.0f, QVGF(args, 1), QVGF(args, 2), 1.0f, 1.0f,
                       0.0f, DrawAlpha());
}
BUILTIN_HANDLER(F_DrawSurfaceExt) {
  DrawSource source;
  // Scripts give colour and alpha last, as arguments 6 and 7, whereas the draw call wants the
  // colour right after the id.
  if (source.Prepare(args))
    GR_Surface_DrawExt(source.id(), QVGU32(args, 6), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                       QVGF(args, 5), QVGF(args, 7));
}
BUILTIN_HANDLER(F_DrawSurfaceStretched) {
  DrawSource source;
  if (source.Prepare(args))
    GR_Surface_DrawStretched(source.id(), kWhite, QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                             DrawAlpha());
}
BUILTIN_HANDLER(F_DrawSurfaceStretchedExt) {
  DrawSource source;
  if (source.Prepare(args))
    GR_Surface_DrawStretched(source.id(), QVGU32(args, 5), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                             QVGF(args, 6));
}
BUILTIN_HANDLER(F_DrawSurfacePart) {
  DrawSource source;
  // The part is drawn unscaled; the ext form below reads both scales from arguments 7 and 8.
  if (source.Prepare(args))
    GR_Surface_DrawPart(source.id(), kWhite, QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4), QVGF(args, 5),
                        QVGF(args, 6), 1.0f, 1.0f, DrawAlpha());
}
BUILTIN_HANDLER(F_DrawSurfacePartExt) {
  DrawSource source;
  if (source.Prepare(args))
    GR_Surface_DrawPart(source.id(), QVGU32(args, 9), QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4),
                        QVGF(args, 5), QVGF(args, 6), QVGF(args, 7), QVGF(args, 8), QVGF(args, 10));
}
BUILTIN_HANDLER(F_DrawSurfaceGeneral) {
  DrawSource source;
  // The four colours are arguments 10 to 13 and go ahead of the nine floats 1 to 9; alpha is
  // argument 14.
  if (source.Prepare(args))
    GR_Surface_DrawGeneral(source.id(), QVGU32(args, 10), QVGU32(args, 11), QVGU32(args, 12), QVGU32(args, 13),
                           QVGF(args, 1), QVGF(args, 2), QVGF(args, 3), QVGF(args, 4), QVGF(args, 5), QVGF(args, 6),
                           QVGF(args, 7), QVGF(args, 8), QVGF(args, 9), QVGF(args, 14));
}
BUILTIN_HANDLER(F_DrawSurfaceTiled) { DrawTiled(args, false); }
BUILTIN_HANDLER(F_DrawSurfaceTiledExt) { DrawTiled(args, true); }
